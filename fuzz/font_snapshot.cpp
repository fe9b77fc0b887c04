// A font record copied into plain values.
#include "font_snapshot.h"

namespace fuzz {

// Tokens of the glyph's Unicode chain in chain order; empty when the font has no directory,
// otherwise the glyph must be below psf_length.
std::vector<std::uint32_t> list_of(const psf_file &font, std::uint32_t glyph) {
  std::vector<std::uint32_t> list;
  if (font.psf_dirents == nullptr) return list;
  for (const psf_unicode_dirent *d = font.psf_dirents[glyph]; d != nullptr; d = d->ud_next)
    list.push_back(d->ud_token);
  return list;
}

FontSnapshot snapshot(const psf_file &font) {
  FontSnapshot shot{font.psf_magic,
                    font.psf_version,
                    font.psf_hdrlen,
                    font.psf_flags,
                    font.psf_length,
                    font.psf_charlen,
                    font.psf_height,
                    font.psf_width,
                    {},
                    {}};
  // Widened to size_t before multiplying; bitmaps stay empty when the area is zero or no data
  // exists.
  const std::size_t area = std::size_t{font.psf_length} * font.psf_charlen;
  if (area > 0 && font.psf_data != nullptr)
    shot.bitmaps.assign(font.psf_data, font.psf_data + area);
  // One list per glyph, so list index equals glyph number; no lists without the Unicode flag.
  if ((font.psf_flags & PSF_FLAG_UNICODE) != 0) {
    for (std::uint32_t glyph = 0; glyph < font.psf_length; ++glyph)
      shot.lists.push_back(list_of(font, glyph));
  }
  return shot;
}

}  // namespace fuzz
