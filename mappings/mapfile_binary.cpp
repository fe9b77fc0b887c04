// Binary map files: a 128-byte header with the magic and a value count, then
// the lists of codes 0 to 255, each ended by 0xFFFF, as little-endian 32-bit
// values.
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "mappings_internal.h"

namespace {

constexpr std::size_t header_size = 128;
constexpr std::size_t count_offset = 64;
// Compared with bytes 0 to 24 as one NUL-terminated string.
constexpr char magic[] = "VORNDALE CODEPAGE MAP\r\n\x1a";
static_assert(sizeof magic == 25);

bool read_value(std::FILE *fp, std::uint32_t *value) {
  std::uint8_t bytes[4];
  if (std::fread(bytes, 1, sizeof bytes, fp) != sizeof bytes) return false;
  *value = peek4(bytes);
  return true;
}

// Walks the lists of codes 0 to 255 from the current position of fp. Without
// a mapping it only counts the values they take; with one it also stores them
// into the value area of `room` values and points each code's list at its
// start. When the data ends early, every code still open gets a terminator.
// Data is read only while the area keeps room for those terminators, so a
// file that changed since it was counted cannot overrun the area either;
// room is never below 256, the least that the lists can take.
std::size_t walk_lists(std::FILE *fp, psf_mapping *map, std::size_t room) {
  std::uint32_t *area = map != nullptr ? cp_values(map) : nullptr;
  std::size_t used = 0;
  bool data_left = true;
  unsigned code = 0;
  while (code <= 255) {
    std::uint32_t value = PSF_MAP_END;
    const std::size_t open_lists = 256 - code;
    if (data_left && room - used > open_lists) data_left = read_value(fp, &value);
    if (!data_left) value = PSF_MAP_END;
    if (area != nullptr) area[used] = value;
    ++used;
    if (value == PSF_MAP_END && ++code <= 255 && map != nullptr) {
      map->pm_lists[code] = area + used;
    }
  }
  return used;
}

psf_mapping *load_binary(std::FILE *fp, const char *name) {
  std::uint8_t header[header_size];
  if (std::fread(header, 1, header_size, fp) != header_size) return nullptr;
  if (std::memcmp(header, magic, sizeof magic) != 0) return nullptr;

  // The area holds exactly what the lists take, whatever the header's count:
  // no list reaches a value beyond them, and a few bytes of file must not
  // claim gigabytes. A count beyond what cp_alloc takes is still refused.
  if (peek4(header + count_offset) > INT_MAX) return nullptr;
  const std::size_t values = walk_lists(fp, nullptr, SIZE_MAX);
  if (values > INT_MAX) return nullptr;
  if (std::fseek(fp, static_cast<long>(header_size), SEEK_SET) != 0) return nullptr;

  const int slot = cp_alloc(static_cast<int>(values), name);
  if (slot < 0) return nullptr;
  walk_lists(fp, codepages[slot], values);
  return codepages[slot];
}

}  // namespace

psf_mapping *psf_load_cp2(const char *path, const char *name) {
  if (cp_free_slot() < 0) return nullptr;
  std::FILE *fp = std::fopen(path, "rb");
  if (fp == nullptr) return nullptr;
  psf_mapping *map = load_binary(fp, name);
  std::fclose(fp);
  return map;
}
