// Which glyph each character position of a CPI font gets, and the warnings
// on the way: mapped and secondary values, missing glyphs, short and wide
// fonts, fonts without Unicode table, replaced cell sizes, and PSF fonts whose
// glyphs take more bytes than their cells need.
#include <ostream>
#include <string>
#include <vector>

#include "pagoril_fixture.h"

namespace pagoril_test {
namespace {

// GlyphCase is one row of the parameterised test. It holds the font to build, the mapping text for
// each code, the whole expected standard error, the font glyph expected at each position, and the
// character count of the CPI font.
struct GlyphCase {
  const char *name;
  FontSpec test_font;
  std::function<std::string(int)> mapping;
  std::string err;
  Expected expected;
  // This is 256, except when an unmapped font has fewer glyphs; then the CPI font keeps only that
  // many.
  int nchars;
};

// Primary values first, then secondary ones; values that the font lacks.
std::string mixed_items(int code) {
  // Glyph k of the test font is labelled kLabelBase + k. In case 0x42, U+0392 is missing, so the
  // secondary U*4E05 gives glyph 5. In case 0x43, the primary U+4E07 gives glyph 7 even though a
  // secondary is found too.
  switch (code) {
    case 0x41:
      return "U+0391";  // missing: warning
    case 0x42:
      return "U+0392 U*4E05";  // secondary found
    case 0x43:
      return "U+4E07 U*4E05";  // primary wins
    case 0x44:
      return "U*0391";  // only a missing secondary
    case 0x45:
      return "U+0005";  // printed with four digits
    case 0x46:
      return "U+1F600";  // and with more when needed
    case 0x47:
      return "U+0391 U+4E09";  // second primary found
    default:
      return "";  // empty list: blank, no warning
  }
}

// These are the expected glyphs for mixed_items: -1 where no listed value is found in the font,
// otherwise the index found. Position 0x47 gets glyph 9 from its second primary, and that missing
// first primary gets no warning.
int mixed_glyphs(int p) {
  switch (p) {
    case 0x42:
      return 5;
    case 0x43:
      return 7;
    case 0x47:
      return 9;
    default:
      return -1;
  }
}

// A 128-glyph font with a mapping still fills 256 positions and leaves the upper half blank
// without a warning. Without a Unicode table it warns twice and keeps only 128. A width of 12
// warns but is still used. A missing Unicode table ignores the reversed mapping and takes glyphs
// in font order.
const GlyphCase kCases[] = {
    {"FewerThan256GlyphsMapped",
     {.length = 128},
     [](int c) { return c < 128 ? label_item(c) : std::string(); },
     "",
     [](int p) { return p < 128 ? p : -1; },
     256},
    {"FewerThan256GlyphsUnmapped",
     {.length = 128, .unicode = false},
     label_item,
     "Warning: f.psf has fewer than 256 characters.\n"
     "Warning: File f.psf has no Unicode table.\nThe first 256 characters will be used.\n",
     same,
     128},
    {"WiderThan8",
     {.width = 12, .height = 10},
     label_item,
     "Warning: f.psf has a width of 12\n",
     same,
     256},
    {"NoUnicodeTable",
     {.unicode = false},
     [](int c) { return label_item(reversed(c)); },
     "Warning: File f.psf has no Unicode table.\nThe first 256 characters will be used.\n",
     same,
     256},
    {"PrimaryThenSecondary",
     {},
     mixed_items,
     "Warning: f.psf has no bitmap for U+0391\n"
     "Warning: f.psf has no bitmap for U+0005\n"
     "Warning: f.psf has no bitmap for U+1f600\n",
     mixed_glyphs,
     256},
    {"FiveHundredTwelveGlyphs",
     {.length = 512,
      .labels =
          [](int k) {
            // Only glyphs 256 to 511 carry labels, so position p must get glyph p + 256 and
            // nothing from the unlabelled first half.
            if (k < 256) return std::vector<std::uint32_t>{};
            return std::vector<std::uint32_t>{kLabelBase + static_cast<std::uint32_t>(k - 256)};
          }},
     label_item,
     "",
     [](int p) { return p + 256; },
     256},
};

// This lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const GlyphCase &c, std::ostream *os) {
  *os << c.name;
}

class PagorilGlyphChoice : public PagorilTest, public testing::WithParamInterface<GlyphCase> {};

TEST_P(PagorilGlyphChoice, FillsPositionsAndWarns) {
  const GlyphCase &c = GetParam();
  font("f.psf", c.test_font);
  mapping("map.txt", c.mapping);
  // The run uses one codepage, 437, with a single font, so exactly one page holding one font must
  // come out.
  const RunResult result = pagoril({"+437=map.txt", "f.psf", "out.cpi"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, c.err);
  const cpi_reader::File file = cpi("out.cpi");
  ASSERT_EQ(file.pages.size(), 1u);
  ASSERT_EQ(file.pages[0].fonts.size(), 1u);
  expect_glyphs(file.pages[0].fonts[0], c.test_font, c.expected, c.nchars);
}

// Test names are taken from each case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, PagorilGlyphChoice, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A later font of the same cell size replaces the earlier one, with a warning. The 16-row font in
// between is kept beside it.
TEST_F(PagorilTest, SecondFontOfACellSizeReplacesTheFirst) {
  const FontSpec first{.salt = 5}, tall{.height = 16}, second{.salt = 6};
  font("a.psf", first);
  font("t.psf", tall);
  font("b.psf", second);
  glyph_mapping("map.txt", reversed);
  const RunResult result = pagoril({"+437=map.txt", "a.psf", "t.psf", "b.psf", "out.cpi"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Codepage 437 already has a 8x8 font; it will be replaced\n");
  const cpi_reader::File file = cpi("out.cpi");
  ASSERT_EQ(file.pages.size(), 1u);
  ASSERT_EQ(file.pages[0].fonts.size(), 2u);
  expect_glyphs(font_of(file.pages[0], 8), second, reversed);
  expect_glyphs(font_of(file.pages[0], 16), tall, reversed);
}

// A PSF2 font whose glyphs are stored in more bytes than height rows of
// (width + 7) / 8 need; the rest of each glyph is filled with 0xEE. Glyph k
// is labelled U+4E00 + k.
Bytes padded_psf2(const FontSpec &test_font, std::uint32_t charlen) {
  // This builds a little-endian PSF2 file by hand, because the shared font helper gives no control
  // over the glyph size.
  Bytes file;
  auto put32 = [&file](std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
      file.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // These are the PSF2 magic, version 0, a 32-byte header and flags 1, which says a Unicode table
  // follows. The next four words are length, glyph size, height and width.
  for (std::uint32_t v : {0x864AB572u, 0u, 32u, 1u})
    put32(v);
  for (int v : {test_font.length, static_cast<int>(charlen), test_font.height, test_font.width}) {
    put32(static_cast<std::uint32_t>(v));
  }
  // Each glyph is padded to charlen with 0xEE. If pagoril copied the padding into a CPI glyph,
  // those bytes would show up as ink.
  for (int k = 0; k < test_font.length; ++k) {
    Bytes glyph = glyph_bytes(test_font, k);
    glyph.resize(charlen, 0xEE);
    file.insert(file.end(), glyph.begin(), glyph.end());
  }
  for (int k = 0; k < test_font.length; ++k) {
    // Three UTF-8 bytes cover values from U+0800 to U+FFFF. Each glyph's entry in the table ends
    // with 0xFF.
    const std::uint32_t value = kLabelBase + static_cast<std::uint32_t>(k);  // three UTF-8 bytes
    file.push_back(static_cast<std::uint8_t>(0xE0 | value >> 12));
    file.push_back(static_cast<std::uint8_t>(0x80 | (value >> 6 & 0x3F)));
    file.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x3F)));
    file.push_back(0xFF);
  }
  return file;
}

TEST_F(PagorilTest, GlyphsTakeTheirCellSizeWhateverThePsfGlyphSize) {
  // An 8x8 glyph needs 8 bytes, so charlen 11 adds 3 bytes of padding. A 12x6 glyph needs 2 bytes
  // x 6 rows = 12, so charlen 16 adds 4.
  const FontSpec narrow{.salt = 7}, wide{.width = 12, .height = 6, .salt = 8};
  testsupport::write_file(path("pad8.psf"), padded_psf2(narrow, 11));
  testsupport::write_file(path("pad12.psf"), padded_psf2(wide, 16));
  glyph_mapping("rev.txt", reversed);
  glyph_mapping("seven.txt", by_seven);
  for (const char *layout : {"--nt", "--drfont"}) {
    SCOPED_TRACE(layout);
    const RunResult result = pagoril({layout, "+437=rev.txt", "pad8.psf", "pad12.psf",
                                      "+850=seven.txt", "pad12.psf", "pad8.psf", "out.cpi"});
    EXPECT_EQ(result.status, 0);
    // The width warning comes once for each time pad12.psf is used, and it is used by both
    // codepages.
    EXPECT_EQ(result.err,
              "Warning: pad12.psf has a width of 12\nWarning: pad12.psf has a width of 12\n");
    const Bytes bytes = testsupport::read_file(path("out.cpi"));
    const cpi_reader::File file = parse(bytes);
    // data_end must equal the file size, so no bytes may trail the last font.
    EXPECT_EQ(file.data_end, bytes.size());
    ASSERT_EQ(file.pages.size(), 2u);
    expect_glyphs(font_of(file.pages[0], 8), narrow, reversed);
    // The wide font is found by its height of 6, and its cells hold only the 12 bytes each glyph
    // needs.
    expect_glyphs(font_of(file.pages[0], 6), wide, reversed);
    expect_glyphs(font_of(file.pages[1], 8), narrow, by_seven);
    expect_glyphs(font_of(file.pages[1], 6), wide, by_seven);
  }
}

}  // namespace
}  // namespace pagoril_test
