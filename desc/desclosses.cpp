// What a font's text description cannot keep: the parts of a PSF file that
// have no place in the description, found before it is written so that the
// user can be told.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "descnotation.h"
#include "psfdesc.h"

namespace {

constexpr std::uint32_t description_max = 0x7FFFFFFF;  // header values are signed 32-bit

std::uint64_t row_bytes(const psf_file *font) {
  return (std::uint64_t{font->psf_width} + 7) / 8;
}

// Any set bit beyond the width in the last byte of a row.
bool padding_set(const psf_file *font) {
  const std::uint32_t used = font->psf_width % 8;
  if (used == 0 || font->psf_data == nullptr) return false;
  const auto padding = static_cast<std::uint8_t>(0xFFu >> used);
  const std::uint64_t bytes = row_bytes(font);
  for (std::uint64_t glyph = 0; glyph < font->psf_length; ++glyph) {
    const std::uint8_t *last = font->psf_data + glyph * font->psf_charlen + bytes - 1;
    for (std::uint32_t row = 0; row < font->psf_height; ++row, last += bytes)
      if ((*last & padding) != 0) return true;
  }
  return false;
}

// A list that no "Unicode" line can give: one of a glyph after 65535, or
// one too long for a line.
bool unicode_beyond_reach(const psf_file *font) {
  if (font->psf_dirents == nullptr) return false;
  for (std::uint32_t glyph = 0; glyph < font->psf_length; ++glyph) {
    const psf_unicode_dirent *list = font->psf_dirents[glyph];
    if (list != nullptr && (glyph > DESC_UNICODE_LAST_GLYPH || !desc_list_fits(list))) return true;
  }
  return false;
}

bool shape_unstated(const psf_file *font) {
  return font->psf_width == 0 || font->psf_width > description_max ||
         font->psf_height > description_max || font->psf_length > description_max;
}

struct loss_name {
  std::uint32_t flag;
  const char *text;
};

constexpr loss_name loss_names[] = {
    {PSF_TEXT_LOSES_HEADER, "the header bytes after the first 32"},
    {PSF_TEXT_LOSES_PADDING, "the set bits after the glyph width"},
    {PSF_TEXT_LOSES_GLYPH_BYTES, "the glyph bytes after the rows"},
    {PSF_TEXT_LOSES_FLAGS, "the flag bits other than bit 0"},
    {PSF_TEXT_LOSES_UNICODE, "the Unicode lists of glyphs after 65535 or too long for a line"},
    {PSF_TEXT_LOSES_SHAPE, "the glyph size"},
};

// "A text description does not keep a, b and c" for the flags set.
void describe(std::uint32_t losses, char (*text)[PSF_TEXT_LOSSES_SIZE]) {
  (*text)[0] = '\0';
  if (losses == 0) return;
  std::size_t used = 0;
  auto add = [&](const char *part) {
    const int n = std::snprintf(*text + used, PSF_TEXT_LOSSES_SIZE - used, "%s", part);
    if (n > 0) used = std::min(used + static_cast<std::size_t>(n), PSF_TEXT_LOSSES_SIZE - 1);
  };
  add("A text description does not keep ");
  int left = std::popcount(losses);
  for (const loss_name &loss : loss_names) {
    if ((losses & loss.flag) == 0) continue;
    add(loss.text);
    if (--left > 0) add(left == 1 ? " and " : ", ");
  }
}

}  // namespace

std::uint32_t psf_text_losses(const psf_file *font, char (*text)[PSF_TEXT_LOSSES_SIZE]) {
  std::uint32_t losses = 0;
  if (font->psf_magic != PSF1_MAGIC && font->psf_hdrlen > PSF2_HEADER_SIZE)
    losses |= PSF_TEXT_LOSES_HEADER;
  if (padding_set(font)) losses |= PSF_TEXT_LOSES_PADDING;
  if (font->psf_charlen > row_bytes(font) * font->psf_height) losses |= PSF_TEXT_LOSES_GLYPH_BYTES;
  if ((font->psf_flags & ~PSF_FLAG_UNICODE) != 0) losses |= PSF_TEXT_LOSES_FLAGS;
  if (unicode_beyond_reach(font)) losses |= PSF_TEXT_LOSES_UNICODE;
  if (shape_unstated(font)) losses |= PSF_TEXT_LOSES_SHAPE;
  if (text != nullptr) describe(losses, text);
  return losses;
}
