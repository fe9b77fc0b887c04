// Picking a codepage's glyphs from a font's bytes. The mapping's values are
// marked as wanted first; one pass over the Unicode table then checks every
// entry as the reader would (so a broken table fails the same way) and
// records, for each wanted value, the first glyph that lists it among its
// single code points. The glyph of a character code is that of the first of
// its values found, as psf_unicode_lookupmap chooses.
#include "psfpick.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "psfalloc.h"
#include "psfformat.h"
#include "psfio_internal.h"
#include "psfread_internal.h"
#include "psfucs_internal.h"

namespace {

constexpr std::uint32_t bmp_size = 0x10000;
constexpr std::size_t wanted_words = bmp_size / 64;
constexpr std::uint32_t codes = 256;

// ---------------------------------------------------------------------------
// The values a mapping can ask for

// Whether a lookup of the value can find anything: refused values never are,
// and the sequence marker ends the single code points it would be among.
bool can_be_found(std::uint32_t value) {
  return value != PSF_SEQUENCE_MARK && !psf_code_point_refused(value);
}

bool allocate_tables(psf_pick *pick) {
  if (pick->pp_wanted == nullptr)
    pick->pp_wanted = static_cast<std::uint32_t *>(psf_calloc(bmp_size, sizeof(std::uint32_t)));
  if (pick->pp_wanted_bits == nullptr)
    pick->pp_wanted_bits =
        static_cast<std::uint64_t *>(psf_calloc(wanted_words, sizeof(std::uint64_t)));
  return pick->pp_wanted != nullptr && pick->pp_wanted_bits != nullptr;
}

bool add_other(psf_pick *pick, std::uint32_t value) {
  if (pick->pp_others_count == pick->pp_others_capacity) {
    const std::uint32_t more = pick->pp_others_capacity == 0 ? 16 : 2 * pick->pp_others_capacity;
    auto *grown = static_cast<psf_pick_other *>(
        psf_realloc(pick->pp_others, std::size_t{more} * sizeof(psf_pick_other)));
    if (grown == nullptr) return false;
    pick->pp_others = grown;
    pick->pp_others_capacity = more;
  }
  pick->pp_others[pick->pp_others_count++] = {value, 0};
  return true;
}

// Insertion sort without duplicates: mappings ask for few values beyond the BMP.
void sort_others(psf_pick *pick) {
  psf_pick_other *others = pick->pp_others;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < pick->pp_others_count; ++i) {
    const psf_pick_other item = others[i];
    std::uint32_t at = kept;
    while (at > 0 && others[at - 1].ppo_value > item.ppo_value)
      --at;
    if (at > 0 && others[at - 1].ppo_value == item.ppo_value) continue;
    for (std::uint32_t j = kept; j > at; --j)
      others[j] = others[j - 1];
    others[at] = item;
    ++kept;
  }
  pick->pp_others_count = kept;
}

psf_pick_other *find_other(const psf_pick *pick, std::uint32_t value) {
  std::uint32_t low = 0;
  std::uint32_t high = pick->pp_others_count;
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (pick->pp_others[mid].ppo_value < value) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < pick->pp_others_count && pick->pp_others[low].ppo_value == value
             ? &pick->pp_others[low]
             : nullptr;
}

// Calls f for every value of the mapping's lists that a lookup can find.
template <typename F>
void for_each_value(const psf_mapping *map, F f) {
  for (std::uint32_t code = 0; code < codes; ++code) {
    const std::uint32_t *value = map->pm_lists[code];
    for (; value != nullptr && *value != PSF_MAP_END; ++value) {
      if (*value != PSF_MAP_SECONDARY && can_be_found(*value)) f(*value);
    }
  }
}

bool mark_wanted(psf_pick *pick, const psf_mapping *map) {
  bool ok = true;
  pick->pp_others_count = 0;
  for_each_value(map, [&](std::uint32_t value) {
    if (value < bmp_size) {
      pick->pp_wanted[value] = 1;
      pick->pp_wanted_bits[value >> 6] |= std::uint64_t{1} << (value & 63);
    } else if (ok) {
      ok = add_other(pick, value);
    }
  });
  sort_others(pick);
  return ok;
}

void unmark_wanted(psf_pick *pick, const psf_mapping *map) {
  for_each_value(map, [&](std::uint32_t value) {
    if (value < bmp_size) {
      pick->pp_wanted[value] = 0;
      pick->pp_wanted_bits[value >> 6] = 0;
    }
  });
  pick->pp_others_count = 0;
}

// The glyph found for a value, or -1.
std::int32_t found_glyph(const psf_pick *pick, std::uint32_t value) {
  if (value < bmp_size) {
    const std::uint32_t state = pick->pp_wanted[value];
    return state >= 2 ? static_cast<std::int32_t>(state - 2) : -1;
  }
  const psf_pick_other *other = find_other(pick, value);
  return other != nullptr && other->ppo_state != 0 ? static_cast<std::int32_t>(other->ppo_state - 1)
                                                   : -1;
}

void choose_glyphs(psf_pick *pick, const psf_mapping *map) {
  for (std::uint32_t code = 0; code < codes; ++code) {
    const std::uint32_t *value = map->pm_lists[code];
    for (; value != nullptr && *value != PSF_MAP_END; ++value) {
      if (*value == PSF_MAP_SECONDARY || !can_be_found(*value)) continue;
      const std::int32_t glyph = found_glyph(pick, *value);
      if (glyph >= 0) {
        pick->pp_glyph[code] = glyph;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The table scan

// Records a single code point of a glyph when it is wanted and not found yet;
// glyphs come in ascending order, so the first to list it keeps it.
template <bool others>
inline void offer(psf_pick *pick, std::uint32_t value, std::uint32_t glyph) {
  if (value < bmp_size) {
    if (((pick->pp_wanted_bits[value >> 6] >> (value & 63)) & 1) != 0 &&
        pick->pp_wanted[value] == 1)
      pick->pp_wanted[value] = glyph + 2;
  } else if (others) {
    psf_pick_other *other = find_other(pick, value);
    if (other != nullptr && other->ppo_state == 0) other->ppo_state = glyph + 1;
  }
}

// A UTF-8 form of the given length at p, its length - 1 continuation bytes
// checked; false for a form the reader refuses.
inline bool decode_utf8(const std::uint8_t *p, int length, std::uint32_t *value) {
  std::int32_t decoded = 0;
  if (psf_utf8_value(p[0], p + 1, length, &decoded) != PSF_E_OK) return false;
  *value = static_cast<std::uint32_t>(decoded);
  return true;
}

// Skips a glyph's sequences up to and past its end byte; null for a broken
// or cut-off table.
const std::uint8_t *skip_sequences_psf2(const std::uint8_t *p, const std::uint8_t *end) {
  while (p != end) {
    const std::uint8_t lead = *p;
    if (lead == psf2_end_byte) return p + 1;
    if (lead < 0x80 || lead == psf2_sequence_byte) {
      ++p;
      continue;
    }
    const int length = psf_utf8_length(lead);
    std::uint32_t ignored = 0;
    if (length == 0 || end - p < length || !decode_utf8(p, length, &ignored)) return nullptr;
    p += length;
  }
  return nullptr;
}

// One glyph's entries: its single code points offered, its sequences
// skipped; the position after its end byte, or null for a broken table.
template <bool others>
const std::uint8_t *scan_glyph_psf2(psf_pick *pick, const std::uint8_t *p, const std::uint8_t *end,
                                    std::uint32_t glyph) {
  while (p != end) {
    const std::uint8_t lead = *p;
    std::uint32_t value = lead;
    if (lead < 0x80) {
      ++p;
    } else if (lead == psf2_end_byte) {
      return p + 1;
    } else if (lead == psf2_sequence_byte) {
      return skip_sequences_psf2(p + 1, end);
    } else {
      const int length = psf_utf8_length(lead);
      if (length == 0 || end - p < length || !decode_utf8(p, length, &value)) return nullptr;
      p += length;
      // The marker's value in UTF-8 starts a sequence just as the byte does.
      if (value == PSF_SEQUENCE_MARK) return skip_sequences_psf2(p, end);
    }
    offer<others>(pick, value, glyph);
  }
  return nullptr;
}

template <bool others>
const std::uint8_t *scan_psf2(psf_pick *pick, const std::uint8_t *p, const std::uint8_t *end,
                              std::uint32_t length) {
  for (std::uint32_t glyph = 0; glyph < length && p != nullptr; ++glyph)
    p = scan_glyph_psf2<others>(pick, p, end, glyph);
  return p;
}

const std::uint8_t *scan_psf1(psf_pick *pick, const std::uint8_t *p, const std::uint8_t *end,
                              std::uint32_t length) {
  for (std::uint32_t glyph = 0; glyph < length; ++glyph) {
    bool singles = true;
    for (;;) {
      if (end - p < 2) return nullptr;
      const std::uint32_t value = p[0] | (std::uint32_t{p[1]} << 8);
      p += 2;
      if (value == psf1_end_word) break;
      if (value == PSF_SEQUENCE_MARK) singles = false;
      if (singles) offer<false>(pick, value, glyph);
    }
  }
  return p;
}

// The end of the table, or null when psf_read would refuse it.
const std::uint8_t *scan_table(psf_pick *pick, const std::uint8_t *table, const std::uint8_t *end) {
  if (pick->pp_magic == PSF1_MAGIC) return scan_psf1(pick, table, end, pick->pp_length);
  if (pick->pp_others_count != 0) return scan_psf2<true>(pick, table, end, pick->pp_length);
  return scan_psf2<false>(pick, table, end, pick->pp_length);
}

// ---------------------------------------------------------------------------
// Whole fonts

void clear_result(psf_pick *pick) {
  pick->pp_magic = 0;
  pick->pp_flags = 0;
  pick->pp_length = 0;
  pick->pp_charlen = 0;
  pick->pp_height = 0;
  pick->pp_width = 0;
  pick->pp_data = nullptr;
  for (std::int32_t &glyph : pick->pp_glyph)
    glyph = -1;
}

void release_view(psf_pick *pick) {
  if (pick->pp_map != nullptr) munmap(pick->pp_map, pick->pp_map_size);
  pick->pp_map = nullptr;
  pick->pp_map_size = 0;
  psf_file_delete(&pick->pp_font);
}

// Scans the table for the mapping's values; *table_end is set to where the
// table ends.
int pick_from_table(psf_pick *pick, const std::uint8_t *table, const std::uint8_t *end,
                    const psf_mapping *map, const std::uint8_t **table_end) {
  // Without a mapping nothing is wanted, but the table is checked all the same.
  if (!allocate_tables(pick)) return PSF_E_NOMEM;
  int err = map == nullptr || mark_wanted(pick, map) ? PSF_E_OK : PSF_E_NOMEM;
  if (err == PSF_E_OK) {
    *table_end = scan_table(pick, table, end);
    if (*table_end == nullptr) {
      err = PSF_E_UNIDIR;
    } else if (map != nullptr) {
      choose_glyphs(pick, map);
    }
  }
  if (map != nullptr) unmark_wanted(pick, map);
  return err;
}

// psf_pick_memory, giving also the number of bytes the font takes.
int pick_bytes(psf_pick *pick, const std::uint8_t *data, std::size_t size, const psf_mapping *map,
               std::size_t *used) {
  clear_result(pick);
  // The memory reader's count is a signed 32-bit one.
  if (size > INT32_MAX) size = INT32_MAX;
  psfio io;
  psfio_memory_reader(&io, nullptr, data, static_cast<std::uint32_t>(size));
  psf_header h{};
  int err = psf_read_header(&io, &h);
  if (err == PSF_E_OK) err = psf_check_header(&io, h);
  if (err != PSF_E_OK) return err;
  // The checks above make sure the bitmaps and the end marks fit.
  const std::size_t extra = psf_extra_header_bytes(h);
  const std::size_t header = static_cast<std::size_t>(io.array_ptr - data);
  const std::size_t bitmaps = header + (extra < size - header ? extra : size - header);
  const std::size_t table = bitmaps + std::size_t{h.length} * h.charlen;
  pick->pp_magic = h.magic;
  pick->pp_flags = h.flags;
  pick->pp_length = h.length;
  pick->pp_charlen = h.charlen;
  pick->pp_height = h.height;
  pick->pp_width = h.width;
  pick->pp_data = data + bitmaps;
  *used = table;
  if ((h.flags & PSF_FLAG_UNICODE) == 0) return PSF_E_OK;
  const std::uint8_t *table_end = nullptr;
  err = pick_from_table(pick, data + table, data + size, map, &table_end);
  if (err == PSF_E_OK) *used = static_cast<std::size_t>(table_end - data);
  return err;
}

// The stream path: the reader itself, then the lookups.
int pick_through_reader(psf_pick *pick, std::FILE *fp, const psf_mapping *map) {
  clear_result(pick);
  const int err = psf_file_read(&pick->pp_font, fp);
  if (err != PSF_E_OK) return err;
  const psf_file &font = pick->pp_font;
  pick->pp_magic = font.psf_magic;
  pick->pp_flags = font.psf_flags;
  pick->pp_length = font.psf_length;
  pick->pp_charlen = font.psf_charlen;
  pick->pp_height = font.psf_height;
  pick->pp_width = font.psf_width;
  pick->pp_data = font.psf_data;
  for (std::uint32_t code = 0; code < codes && map != nullptr; ++code) {
    std::int32_t glyph = -1;
    if (psf_unicode_lookupmap(&font, map, static_cast<std::uint16_t>(code), &glyph, nullptr) ==
        PSF_E_OK)
      pick->pp_glyph[code] = glyph;
  }
  return PSF_E_OK;
}

// The bytes of a regular file from its read position on: mapped, or read
// into the buffer when it cannot be mapped. False when they cannot be had.
bool view_file(psf_pick *pick, std::FILE *fp, off_t position, off_t file_size,
               const std::uint8_t **data) {
  const auto size = static_cast<std::size_t>(file_size);
  void *map = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(fp), 0) : MAP_FAILED;
  if (map != MAP_FAILED) {
    pick->pp_map = map;
    pick->pp_map_size = size;
    *data = static_cast<const std::uint8_t *>(map) + position;
    return true;
  }
  psf_buffer *bytes = &pick->pp_bytes;
  const auto left = static_cast<std::size_t>(file_size - position);
  if (bytes->pb_capacity < left) {
    auto *grown = static_cast<std::uint8_t *>(psf_realloc(bytes->pb_data, left));
    if (grown == nullptr) return false;
    bytes->pb_data = grown;
    bytes->pb_capacity = left;
  }
  bytes->pb_size = std::fread(bytes->pb_data, 1, left, fp);
  *data = bytes->pb_data;
  return bytes->pb_size == left;
}

}  // namespace

void psf_pick_new(psf_pick *pick) {
  clear_result(pick);
  pick->pp_wanted = nullptr;
  pick->pp_wanted_bits = nullptr;
  pick->pp_others = nullptr;
  pick->pp_others_count = 0;
  pick->pp_others_capacity = 0;
  psf_buffer_new(&pick->pp_bytes);
  pick->pp_map = nullptr;
  pick->pp_map_size = 0;
  psf_file_new(&pick->pp_font);
}

void psf_pick_delete(psf_pick *pick) {
  release_view(pick);
  psf_free(pick->pp_wanted);
  psf_free(pick->pp_wanted_bits);
  psf_free(pick->pp_others);
  psf_buffer_delete(&pick->pp_bytes);
  psf_pick_new(pick);
}

int psf_pick_memory(psf_pick *pick, const std::uint8_t *data, std::size_t size,
                    const psf_mapping *map) {
  std::size_t used = 0;
  return pick_bytes(pick, data, size, map, &used);
}

int psf_pick_file(psf_pick *pick, std::FILE *fp, const psf_mapping *map, psf_gzip_error *gzip) {
  release_view(pick);
  *gzip = {PSF_GZ_OK, nullptr, 0};
  if (psf_gzip_detect(fp)) {
    clear_result(pick);
    const int status = psf_gzip_inflate(fp, &pick->pp_bytes, gzip);
    if (status == PSF_GZ_NOMEM) return PSF_E_NOMEM;
    if (status != PSF_GZ_OK) return PSF_E_NOTPSF;
    return psf_pick_memory(pick, pick->pp_bytes.pb_data, pick->pp_bytes.pb_size, map);
  }
  struct stat info;
  const off_t position = ftello(fp);
  if (fstat(fileno(fp), &info) != 0 || !S_ISREG(info.st_mode) || position < 0 ||
      info.st_size - (position < info.st_size ? position : info.st_size) > INT32_MAX)
    return pick_through_reader(pick, fp, map);
  const off_t file_size = info.st_size > position ? info.st_size : position;
  const std::uint8_t *data = nullptr;
  if (!view_file(pick, fp, position, file_size, &data)) {
    release_view(pick);
    if (fseeko(fp, position, SEEK_SET) != 0) return PSF_E_ERRNO;
    return pick_through_reader(pick, fp, map);
  }
  std::size_t used = 0;
  const int err =
      pick_bytes(pick, data, static_cast<std::size_t>(file_size - position), map, &used);
  // Where psf_file_read would have left the stream; after a failure the
  // stream is not read on.
  if (err == PSF_E_OK && fseeko(fp, position + static_cast<off_t>(used), SEEK_SET) != 0)
    return PSF_E_ERRNO;
  return err;
}
