// Picking the glyphs of one codepage from a PSF font without building its
// Unicode directory: for each of the 256 character codes of a mapping, the
// glyph that psf_unicode_lookupmap would give on the font as psf_read reads
// it. Made for a program that reads many fonts, each for one codepage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "psfgzip.h"
#include "psflib.h"

// A code value that a mapping can ask for beyond the BMP, and what the
// table scan found for it.
struct psf_pick_other {
  std::uint32_t ppo_value;
  std::uint32_t ppo_state;  // 0: not found, else the glyph + 1
};

// The result of a pick and the buffers kept from one pick to the next. Made
// with psf_pick_new, released with psf_pick_delete; the pp_ fields above the
// line are the result, valid until the next pick or psf_pick_delete.
struct psf_pick {
  // The font's header values, as psf_read stores them in a psf_file.
  std::uint32_t pp_magic;
  std::uint32_t pp_flags;  // PSF_FLAG_UNICODE: the font has a Unicode table
  std::uint32_t pp_length;
  std::uint32_t pp_charlen;
  std::uint32_t pp_height;
  std::uint32_t pp_width;
  const std::uint8_t *pp_data;  // pp_length * pp_charlen bytes of bitmaps
  // For each character code: the glyph, or -1 when the mapping has no value
  // that the font lists (also for every code without a mapping or without a
  // Unicode table).
  std::int32_t pp_glyph[256];
  // --------------------------------------------------------------------
  // For each code point of the BMP: 0 when not wanted, 1 when wanted and not
  // found yet, else the glyph + 2. A bit set of the wanted ones, which the
  // table scan tests first.
  std::uint32_t *pp_wanted;
  std::uint64_t *pp_wanted_bits;
  psf_pick_other *pp_others;  // sorted by value
  std::uint32_t pp_others_count;
  std::uint32_t pp_others_capacity;
  psf_buffer pp_bytes;  // inflated or read bytes of the font
  void *pp_map;         // a regular file mapped into memory, or null
  std::size_t pp_map_size;
  psf_file pp_font;  // the font of a stream that can only be read in order
};

void psf_pick_new(psf_pick *pick);
void psf_pick_delete(psf_pick *pick);

// Picks from the bytes of a whole font file (data stays the caller's and
// pp_data points into it). map may be null. The result is what psf_read gives
// for a memory area of these bytes: PSF_E_OK, PSF_E_NOTPSF, PSF_E_VERSION,
// PSF_E_ERRNO (with errno ENODATA for bitmaps cut short), PSF_E_UNIDIR for a
// broken or short Unicode table, or PSF_E_NOMEM.
int psf_pick_memory(psf_pick *pick, const std::uint8_t *data, std::size_t size,
                    const psf_mapping *map);

// Picks from the font at the read position of fp: gzip data is inflated
// first (and the font read from the inflated bytes), a regular file is mapped
// into memory, any other stream is read with psf_file_read. The stream is
// left after the font's bytes as psf_file_read leaves it. The result is that
// of psf_file_read on the same stream; when gzip data cannot be inflated it
// is PSF_E_NOTPSF (PSF_E_NOMEM when out of memory) and *gzip tells why, which
// psf_gzip_message puts into words. Otherwise gzip->pge_status is PSF_GZ_OK.
int psf_pick_file(psf_pick *pick, std::FILE *fp, const psf_mapping *map, psf_gzip_error *gzip);
