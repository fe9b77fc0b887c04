// The registry of loaded mappings and the block each loaded mapping lives in:
// the record, then its name with the NUL, then its value area, aligned for
// 32-bit values.
#include <climits>
#include <cstddef>
#include <cstring>

#include "mappings_internal.h"
#include "psfalloc.h"

// Static storage, so every slot starts null and cp_free_slot finds slot 0 first.
psf_mapping *codepages[CODEPAGE_SLOTS];
bool psf_mapping_memory_short = false;

namespace {

// The value area starts on a multiple of this, so its 32-bit values are aligned within the block.
constexpr std::size_t value_align = alignof(std::uint32_t);

// Offset of the value area behind a record and a name of name_size bytes.
bool value_area_offset(std::size_t name_size, std::size_t *offset) {
  std::size_t end;
  // Both additions are checked, so a huge name makes cp_alloc fail instead of allocating a short
  // block.
  if (__builtin_add_overflow(sizeof(psf_mapping), name_size, &end)) return false;
  if (__builtin_add_overflow(end, value_align - 1, &end)) return false;
  *offset = end - end % value_align;
  return true;
}

}  // namespace

int cp_free_slot() {
  for (int slot = 0; slot < CODEPAGE_SLOTS; ++slot) {
    if (codepages[slot] == nullptr) return slot;
  }
  return -1;
}

int cp_alloc(int count, const char *name) {
  const int slot = cp_free_slot();
  // Checked after the slot search; neither failure sets the memory flag.
  if (slot < 0 || count < 0) return -1;

  const std::size_t name_size = std::strlen(name) + 1;
  std::size_t offset, area_size, block_size;
  if (!value_area_offset(name_size, &offset) ||
      __builtin_mul_overflow(static_cast<std::size_t>(count), sizeof(std::uint32_t), &area_size) ||
      __builtin_add_overflow(offset, area_size, &block_size)) {
    return -1;
  }
  // Only a failed allocation sets psf_mapping_memory_short; size overflow returns -1 without it.
  auto *block = static_cast<unsigned char *>(psf_malloc(block_size));
  if (block == nullptr) {
    psf_mapping_memory_short = true;
    return -1;
  }

  auto *map = reinterpret_cast<psf_mapping *>(block);
  // The name copy sits directly behind the record, ahead of the value area.
  char *name_copy = reinterpret_cast<char *>(block + sizeof(psf_mapping));
  std::memcpy(name_copy, name, name_size);
  map->pm_name = name_copy;
  const auto *values = reinterpret_cast<const std::uint32_t *>(block + offset);
  for (auto &list : map->pm_lists)
    list = values;
  // The slot is taken only once the block is filled, so a failure leaves the registry unchanged.
  codepages[slot] = map;
  return slot;
}

std::uint32_t *cp_values(psf_mapping *map) {
  std::size_t offset = 0;
  // The result is ignored: the same name size already passed this computation in cp_alloc.
  value_area_offset(std::strlen(map->pm_name) + 1, &offset);  // fitted when allocated
  return reinterpret_cast<std::uint32_t *>(reinterpret_cast<unsigned char *>(map) + offset);
}

// Loaders call this on a counting pass, to size the area, and on pass 1, to store the values.
void addtoken(int pass, int *counter, std::uint32_t **cursor, std::uint32_t value) {
  if (pass == 1) {
    **cursor = value;
    ++*cursor;
  } else if (*counter < INT_MAX) {
    ++*counter;
  }
}

std::uint32_t peek4(const std::uint8_t *bytes) {
  // Byte 0 is the lowest: bytes 01 02 03 04 give 0x04030201.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

psf_mapping *psf_load_cp(const char *path, const char *name) {
  // The binary format is tried first; the text loader runs only when it gives null.
  if (psf_mapping *map = psf_load_cp2(path, name)) return map;
  return psf_load_uni(path, name);
}

bool psf_mapping_ran_out_of_memory(void) {
  return psf_mapping_memory_short;
}
