// Deterministic inputs for the benchmarks: PSF2 fonts with a Unicode table,
// their file bytes, text font descriptions and CPI models built as the
// codepage file builder builds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpi.h"
#include "psflib.h"

namespace bench {

inline constexpr std::uint32_t kFullBmp = 0x10000;
inline constexpr std::uint32_t kCellWidth = 8;
inline constexpr std::uint32_t kCellHeights[] = {16, 14, 8};

// The code point glyph `glyph` stands for in a font of `count` glyphs: in a
// font of the whole BMP glyph i is U+i; a smaller font holds the blocks the
// built-in codepages draw from first, so that they find most characters.
std::uint32_t glyph_code_point(std::uint32_t count, std::uint32_t glyph);

// A glyph's Unicode list in list order (PSF_SEQUENCE_MARK starts a sequence):
// the code point, now and then a sequence as well; values a directory cannot
// hold (surrogates, non-characters) become a duplicate, a sequence alone or a
// code point beyond the BMP.
std::vector<std::uint32_t> glyph_entries(std::uint32_t count, std::uint32_t glyph);

// One row byte of a glyph: pseudo-random, blank for the space characters.
std::uint8_t glyph_row(std::uint32_t code_point, std::uint32_t height, std::uint32_t row);

// Owns a psf_file and releases it.
class Font {
 public:
  Font() { psf_file_new(&font_); }
  ~Font() { psf_file_delete(&font_); }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;
  psf_file *get() { return &font_; }

 private:
  psf_file font_;
};

// Fills font with `count` glyphs of 8 x height and their Unicode lists.
void make_font(psf_file *font, std::uint32_t count, std::uint32_t height);

// The font of make_font as PSF2 file bytes.
std::vector<std::uint8_t> font_file(std::uint32_t count, std::uint32_t height);

// The same font as a text font description.
std::string font_description(std::uint32_t count, std::uint32_t height);

// The Unicode text notation of each glyph's list.
std::vector<std::string> glyph_notations(std::uint32_t count);

// A CPI model in the FONT layout (made with cpi_new first): the first
// `codepages` built-in codepages, each with one screen font per cell height,
// every character drawn as the glyph of the whole-BMP font that its mapping
// finds first. False when memory runs out.
bool make_cpi_model(cpi_file *model, int codepages);

// Reports a failed setup or check on the standard error and counts it, so
// that the benchmark program ends with a failure status.
void fail(const std::string &what);
int failures();

}  // namespace bench
