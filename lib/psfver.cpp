// Conversion between the two PSF versions: reshaping a font into what the PSF1
// format can hold (256 or 512 glyphs, 8 pixels wide, one byte per row), and
// marking a font as PSF2.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "psfalloc.h"
#include "psfindex.h"
#include "psflib.h"

namespace {

constexpr std::uint32_t kPsf1SmallCount = 256;
constexpr std::uint32_t kPsf1LargeCount = 512;
constexpr std::uint32_t kPsf1Width = 8;

std::uint32_t psf1_glyph_count(std::uint32_t length) {
  return length <= kPsf1SmallCount ? kPsf1SmallCount : kPsf1LargeCount;
}

// Gives every node of a dropped glyph's list back to the directory's pool.
void release_list(psf_file *font, psf_unicode_dirent *node) {
  while (node != nullptr) {
    psf_unicode_dirent *next = node->ud_next;
    node->ud_next = font->psf_dirents_free;
    font->psf_dirents_free = node;
    --font->psf_dirents_used;
    ++font->psf_dirents_nfree;
    node = next;
  }
}

// Hands the kept glyphs' lists over to heads (count slots) and frees the nodes
// of the glyphs beyond count.
void move_directory(psf_file *font, psf_unicode_dirent **heads, std::uint32_t count) {
  psf_unicode_dirent **old = font->psf_dirents;
  for (std::uint32_t i = 0; i < count; ++i)
    heads[i] = (old != nullptr && i < font->psf_length) ? old[i] : nullptr;
  if (old != nullptr) {
    for (std::uint32_t i = count; i < font->psf_length; ++i)
      release_list(font, old[i]);
  }
  psf_free(old);
  font->psf_dirents = heads;
  psf_index_drop(font);  // glyph numbers past count have gone
}

// Takes the first byte of each row of each kept glyph. Offsets are worked out
// in 64 bits and checked against the old area, so a record whose glyph size is
// smaller than its rows need leaves the missing bytes blank.
void copy_first_bytes(const psf_file *font, std::uint8_t *area, std::uint32_t count) {
  const std::uint64_t old_size = std::uint64_t{font->psf_length} * font->psf_charlen;
  const std::uint64_t row_bytes = (std::uint64_t{font->psf_width} + 7) / 8;
  const std::uint32_t kept = std::min(font->psf_length, count);
  const std::uint32_t height = font->psf_height;
  for (std::uint32_t glyph = 0; glyph < kept; ++glyph) {
    const std::uint64_t start = std::uint64_t{glyph} * font->psf_charlen;
    std::uint8_t *rows = area + std::size_t{glyph} * height;
    for (std::uint32_t row = 0; row < height; ++row) {
      const std::uint64_t source = start + row * row_bytes;
      if (source < old_size) rows[row] = font->psf_data[source];
    }
  }
}

}  // namespace

int psf_force_v1(psf_file *font) {
  if (font->psf_magic == PSF1_MAGIC) return PSF_E_OK;
  if (font->psf_data == nullptr || font->psf_height == 0) return PSF_E_EMPTY;

  const std::uint32_t count = psf1_glyph_count(font->psf_length);
  std::size_t area_size = 0;
  if (__builtin_mul_overflow(std::size_t{count}, std::size_t{font->psf_height}, &area_size))
    return PSF_E_NOMEM;
  auto *area = static_cast<std::uint8_t *>(psf_calloc(area_size, 1));
  if (area == nullptr) return PSF_E_NOMEM;

  if (font->psf_flags & PSF_FLAG_UNICODE) {
    auto **heads =
        static_cast<psf_unicode_dirent **>(psf_calloc(count, sizeof(psf_unicode_dirent *)));
    if (heads == nullptr) {
      psf_free(area);
      return PSF_E_NOMEM;
    }
    move_directory(font, heads, count);
  }

  copy_first_bytes(font, area, count);
  psf_free(font->psf_data);
  font->psf_data = area;

  font->psf_magic = PSF1_MAGIC;
  font->psf_version = 0;
  font->psf_hdrlen = PSF1_HEADER_SIZE;
  font->psf_length = count;
  font->psf_charlen = font->psf_height;
  font->psf_width = kPsf1Width;
  return PSF_E_OK;
}

int psf_force_v2(psf_file *font) {
  font->psf_magic = PSF2_MAGIC;
  font->psf_version = 0;
  font->psf_hdrlen = PSF2_HEADER_SIZE;
  return PSF_E_OK;
}
