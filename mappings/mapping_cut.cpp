// Cutting a font down to one codepage: 256 glyphs in the codepage's order,
// each labelled with the Unicode values the codepage gives its code.
#include <cstring>

#include "mappings.h"

namespace {

constexpr std::uint32_t codepage_chars = 256;

bool names_a_character(const psf_mapping *map, std::uint32_t code) {
  const std::uint32_t *list = map->pm_lists[code];
  return list != nullptr && psf_unicode_banned(list[0]) == PSF_E_OK;
}

// Copies glyph `from` of font into glyph `to` of cut, each row cut or padded
// to cut's row length (the two have the same cell, so it is the same).
void copy_glyph(const psf_file *font, std::uint32_t from, psf_file *cut, std::uint32_t to) {
  const std::uint32_t size =
      cut->psf_charlen < font->psf_charlen ? cut->psf_charlen : font->psf_charlen;
  std::memcpy(cut->psf_data + std::size_t{to} * cut->psf_charlen,
              font->psf_data + std::size_t{from} * font->psf_charlen, size);
}

}  // namespace

int psf_cut_to_codepage(const psf_file *font, const psf_mapping *map, psf_file *cut,
                        bool missing[256]) {
  if ((font->psf_flags & PSF_FLAG_UNICODE) == 0) return PSF_E_NOTUNICODE;
  int rc = psf_file_create(cut, font->psf_width, font->psf_height, codepage_chars, 1);
  if (rc != PSF_E_OK) return rc;
  for (std::uint32_t code = 0; code < codepage_chars; ++code) {
    std::int32_t glyph = -1;
    const auto code16 = static_cast<std::uint16_t>(code);
    const bool found = psf_unicode_lookupmap(font, map, code16, &glyph, nullptr) == PSF_E_OK &&
                       glyph >= 0 && static_cast<std::uint32_t>(glyph) < font->psf_length;
    if (found) copy_glyph(font, static_cast<std::uint32_t>(glyph), cut, code);
    missing[code] = !found && names_a_character(map, code);
    rc = psf_unicode_label(cut, code16, map, code16);
    if (rc != PSF_E_OK) return rc;
  }
  return PSF_E_OK;
}
