// The FreeType reader on fonts made from the same drawings in BDF, PCF, FNT
// and FON: every glyph's pixels and Unicode values, the encodings that give
// the values, the choice of size, the cell and the fonts it refuses.

#include <string>
#include <vector>

#include "ft_checks.h"

namespace ftfix {
namespace {

using testsupport::gzip;

// One expected glyph: its rows, packed at the test's width for comparison, and its Unicode values
// in list order.
struct ExpectedGlyph {
  std::vector<std::string> rows;
  std::vector<std::uint32_t> values;
};

// The header checks use ASSERT so a wrong count stops before glyph_bytes reads past the data. The
// expected height is taken from the first expected glyph's row count.
void expect_glyphs(const psf_file &font, std::uint32_t width,
                   const std::vector<ExpectedGlyph> &expected) {
  ASSERT_EQ(font.psf_magic, PSF2_MAGIC);
  ASSERT_EQ(font.psf_length, expected.size());
  ASSERT_EQ(font.psf_width, width);
  ASSERT_EQ(font.psf_height, expected.at(0).rows.size());
  ASSERT_NE(font.psf_flags & PSF_FLAG_UNICODE, 0u);
  for (std::uint32_t g = 0; g < expected.size(); ++g) {
    SCOPED_TRACE("glyph " + std::to_string(g));
    EXPECT_EQ(glyph_bytes(font, g), pack_rows(expected[g].rows, width));
    EXPECT_EQ(values_of(font, g), expected[g].values);
  }
}

// The Unicode fixture font in each format: one glyph per distinct drawing,
// in the order of its lowest code, Latin and Cyrillic A sharing a glyph.
struct FormatCase {
  const char *name;
  // Non-capturing lambdas convert to this function pointer; each call builds fresh bytes.
  Bytes (*make)();
};

// The .gz case is the same PCF gzip-compressed; the reader must take it just as it takes the plain
// one.
const FormatCase unicode_formats[] = {
    {"bdf", [] { return text_bytes(make_bdf(unicode_font())); }},
    {"pcf", [] { return make_pcf(unicode_font()); }},
    {"pcf.gz", [] { return gzip(make_pcf(unicode_font())); }},
};

// Six drawings give five glyphs. 0x41 and 0x410 share letter_a, so glyph 1 holds both values, and
// the glyphs follow their lowest codes: 0x20, 0x41, 0x42, 0x67, 0x2591.
TEST(FtReadFormats, UnicodeFontGivesEachDrawingOnceWithAllItsValues) {
  for (const FormatCase &c : unicode_formats) {
    SCOPED_TRACE(c.name);
    Outcome out;
    read_font(c.make(), out);
    ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
    EXPECT_TRUE(out.warnings.empty());
    expect_glyphs(out.font, 6,
                  {{blank, {0x20}},
                   {letter_a, {0x41, 0x410}},
                   {letter_b, {0x42}},
                   {letter_g, {0x67}},
                   {shade, {0x2591}}});
  }
}

TEST(FtReadFormats, ResultReplacesTheFontsContents) {
  Outcome out;
  // The font already holds other contents before the read; afterwards only the PCF's five glyphs
  // and its 8-pixel height remain.
  ASSERT_EQ(psf_file_create(&out.font, 8, 16, 300, 1), PSF_E_OK);
  read_font(make_pcf(unicode_font()), out);
  ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
  EXPECT_EQ(out.font.psf_length, 5u);
  EXPECT_EQ(out.font.psf_height, 8u);
}

// Fonts without a Unicode map: their declared encoding gives the values.
Font latin_cyrillic(const char *registry, const char *encoding) {
  Font font;
  font.registry = registry;
  font.encoding = encoding;
  font.glyphs = {{0x20, blank}, {0x41, letter_a}, {0xB0, letter_a}};
  return font;
}

// Same check for BDF and PCF: three drawings become two glyphs, and glyph 1 lists 0x41 then 0x410.
TEST(FtReadEncodings, BdfAndPcfCharsetGoThroughTheCodepageTable) {
  const Font font = latin_cyrillic("ISO8859", "5");  // 0xB0 is U+0410
  for (const Bytes &data : {text_bytes(make_bdf(font)), make_pcf(font)}) {
    Outcome out;
    read_font(data, out);
    ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
    EXPECT_TRUE(out.warnings.empty());
    expect_glyphs(out.font, 6, {{blank, {0x20}}, {letter_a, {0x41, 0x410}}});
  }
}

TEST(FtReadEncodings, VendorRegistryNamesACodepage) {
  Font font = latin_cyrillic("microsoft", "cp1251");  // 0xB0 is U+00B0 there
  // Drawing 0xB0 as the shade keeps it as its own glyph with value 0xB0, so A keeps only 0x41.
  font.glyphs[2] = {0xB0, shade};
  Outcome out;
  read_font(text_bytes(make_bdf(font)), out);
  ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
  expect_glyphs(out.font, 6, {{blank, {0x20}}, {letter_a, {0x41}}, {shade, {0xB0}}});
}

struct WinCharsetCase {
  std::uint8_t charset;
  std::uint32_t code;        // where the fixture puts the shade drawing
  std::uint32_t code_point;  // what that code is in the character set
};

// Each case puts A at 0x41, B at 0x42 and the shade at the case's code. make_fnt fills the codes
// from 0x43 up with blanks, which all merge into glyph 2, so four glyphs remain and 0x43 finds the
// blank.
TEST(FtReadEncodings, WindowsCharacterSetGivesTheValues) {
  const WinCharsetCase cases[] = {
      {204, 0xC0, 0x410},   // CP1251: Cyrillic A
      {255, 0xB0, 0x2591},  // OEM, taken as CP437: light shade
      {0, 0x80, 0x20AC},    // ANSI, CP1252: euro sign
      {161, 0xC1, 0x391},   // CP1253: Greek Alpha
      {238, 0xA3, 0x141},   // CP1250: L with stroke
  };
  for (const WinCharsetCase &c : cases) {
    SCOPED_TRACE("charset " + std::to_string(c.charset));
    Font font;
    font.glyphs = {{0x41, letter_a}, {0x42, letter_b}, {c.code, shade}};
    Outcome out;
    read_font(make_fnt(font, c.charset), out);
    ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
    EXPECT_TRUE(out.warnings.empty());
    // A, B, the shade and one blank glyph for every code between them.
    ASSERT_EQ(out.font.psf_length, 4u);
    EXPECT_EQ(values_of(out.font, 0), std::vector<std::uint32_t>{0x41});
    EXPECT_EQ(glyph_bytes(out.font, 0), pack_rows(letter_a, 6));
    EXPECT_EQ(glyph_bytes(out.font, 1), pack_rows(letter_b, 6));
    EXPECT_EQ(glyph_bytes(out.font, 2), pack_rows(blank, 6));
    ASSERT_EQ(glyph_of(out.font, c.code_point), 3);
    EXPECT_EQ(glyph_bytes(out.font, 3), pack_rows(shade, 6));
    EXPECT_EQ(glyph_of(out.font, 0x43), 2);
  }
}

// An unknown encoding: no table, each glyph at its code, and a warning.
TEST(FtReadEncodings, UnknownEncodingKeepsCodesWithoutTable) {
  struct Case {
    const char *name;
    Bytes data;
    // Drawing expected at code 0xB0: letter_a in the BDF made by latin_cyrillic, and shade in the
    // FNT.
    const std::vector<std::string> *at_b0;
    const char *warning;
  };
  Font fnt_font;
  fnt_font.glyphs = {{0x41, letter_a}, {0xB0, shade}};
  const Case cases[] = {
      {"bdf", text_bytes(make_bdf(latin_cyrillic("KOI8", "U"))), &letter_a,
       "Font's encoding KOI8-U is not known; its glyphs keep their codes and the font gets no "
       "Unicode table"},
      {"fnt", make_fnt(fnt_font, 2), &shade,
       "Font's Windows character set 2 is not known; its glyphs keep their codes and the font "
       "gets no Unicode table"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out;
    read_font(c.data, out);
    ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
    EXPECT_EQ(out.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(out.font.psf_flags & PSF_FLAG_UNICODE, 0u);
    // Without a table each glyph sits at its own code, so 0xB0 needs 0xB1 glyphs; codes with no
    // drawing, such as 0, are blank.
    ASSERT_EQ(out.font.psf_length, 0xB1u);
    EXPECT_EQ(glyph_bytes(out.font, 0x41), pack_rows(letter_a, 6));
    EXPECT_EQ(glyph_bytes(out.font, 0xB0), pack_rows(*c.at_b0, 6));
    EXPECT_EQ(glyph_bytes(out.font, 0x00), pack_rows(blank, 6));
  }
}

// A .fon with two sizes: the height chooses one, and without it the sizes
// are listed.
Font tall_font() {
  Font font;
  font.ascent = 8;
  font.descent = 2;
  std::vector<std::string> tall_a = letter_a;
  tall_a.insert(tall_a.begin(), {"......", "#....#"});
  font.glyphs = {{0x41, tall_a}, {0x42, tall_a}};
  font.glyphs[1].rows[0] = "######";
  return font;
}

// Two FNT fonts in one .fon: 6x8 first, then 6x10, both with charset 0.
Bytes two_size_fon() {
  Font small;
  small.glyphs = {{0x41, letter_a}, {0x42, letter_b}};
  return make_fon({make_fnt(small, 0), make_fnt(tall_font(), 0)});
}

TEST(FtReadSizes, SeveralSizesNeedAHeight) {
  Outcome out;
  read_font(two_size_fon(), out);
  // Without a height the read fails and names both sizes as width x height.
  EXPECT_EQ(out.rc, PSFFT_E_SIZE);
  EXPECT_EQ(out.error, "Font file has several sizes (6x8, 6x10); choose one with --height=H");
  EXPECT_EQ(out.font.psf_data, nullptr);
}

TEST(FtReadSizes, HeightChoosesTheFontOfTheFon) {
  struct Case {
    std::uint32_t height;
    std::vector<std::string> a_rows;
    std::vector<std::string> b_rows;
  };
  const Case cases[] = {{8, letter_a, letter_b},
                        {10, tall_font().glyphs[0].rows, tall_font().glyphs[1].rows}};
  // Height 8 picks the small font and 10 the tall one. Glyphs are found by code point, so the
  // check does not depend on glyph order.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    Outcome out;
    read_font(two_size_fon(), out, c.height);
    ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
    EXPECT_EQ(out.font.psf_height, c.height);
    EXPECT_EQ(glyph_bytes(out.font, static_cast<std::uint32_t>(glyph_of(out.font, 0x41))),
              pack_rows(c.a_rows, 6));
    EXPECT_EQ(glyph_bytes(out.font, static_cast<std::uint32_t>(glyph_of(out.font, 0x42))),
              pack_rows(c.b_rows, 6));
  }
}

TEST(FtReadSizes, MissingHeightListsTheSizes) {
  Outcome out;
  // Height 9 matches neither size; the error names the requested height and lists both sizes.
  read_font(two_size_fon(), out, 9);
  EXPECT_EQ(out.rc, PSFFT_E_SIZE);
  EXPECT_EQ(out.error, "Font file has no size of height 9 (sizes: 6x8, 6x10)");
}

// Proportional fonts: refused without a width, placed and cut with one.
Font proportional_font() {
  Font font;
  const std::vector<std::string> letter_i = {".#.", "...", "##.", ".#.",
                                             ".#.", "###", "...", "..."};
  // A 6-pixel A beside a 3-pixel i, so the advances differ.
  font.glyphs = {{0x41, letter_a}, {0x69, letter_i}};
  return font;
}

TEST(FtReadCell, ProportionalFontIsRefusedNamingTheWidestGlyph) {
  // BDF, PCF and FNT give the same refusal: advances from 3 to 6, with the widest glyph named by
  // its Unicode value.
  for (const Bytes &data : {text_bytes(make_bdf(proportional_font())),
                            make_pcf(proportional_font()), make_fnt(proportional_font(), 0)}) {
    Outcome out;
    read_font(data, out);
    EXPECT_EQ(out.rc, PSFFT_E_PROPORTIONAL);
    EXPECT_EQ(out.error,
              "Font is proportional: advances run from 3 to 6 pixels, the widest being U+0041 "
              "at 6; give the cell width with --width=W");
  }
}

TEST(FtReadCell, GivenWidthPlacesAndCutsGlyphs) {
  const std::vector<std::string> i_in_six = {".#....", "......", "##....", ".#....",
                                             ".#....", "###...", "......", "......"};
  const std::vector<std::string> a_in_four = {"..#.", ".#.#", "#...", "####",
                                              "#...", "#...", "....", "...."};
  const std::vector<std::string> i_in_four = {".#..", "....", "##..", ".#..",
                                              ".#..", "###.", "....", "...."};
  struct Case {
    std::uint32_t width;
    std::vector<std::string> a_rows, i_rows;
    std::vector<std::string> warnings;
  };
  // Width 6 puts the narrow i at the left with blank columns on its right and no warning. Width 4
  // cuts A's column 4, inked in rows 2 to 5, while i fits, so one glyph is reported.
  const Case cases[] = {
      {6, letter_a, i_in_six, {}},
      {4, a_in_four, i_in_four, {"1 glyph had pixels outside the 4x8 cell; those pixels were cut"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    Outcome out;
    read_font(text_bytes(make_bdf(proportional_font())), out, 0, c.width);
    ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
    EXPECT_EQ(out.warnings, c.warnings);
    expect_glyphs(out.font, c.width, {{c.a_rows, {0x41}}, {c.i_rows, {0x69}}});
  }
}

// Glyphs drawn beyond the cell, and one placed by its offsets inside it.
const char overflowing_bdf[] = R"(STARTFONT 2.1
FONT -test-over-medium-r-normal--8-80-75-75-C-60-ISO10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 8 10 0 -2
STARTPROPERTIES 4
FONT_ASCENT 6
FONT_DESCENT 2
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 3
STARTCHAR dot
ENCODING 46
DWIDTH 6 0
BBX 2 2 2 1
BITMAP
C0
C0
ENDCHAR
STARTCHAR wide
ENCODING 87
DWIDTH 6 0
BBX 8 1 0 0
BITMAP
FF
ENDCHAR
STARTCHAR tall
ENCODING 84
DWIDTH 6 0
BBX 1 8 0 0
BITMAP
80
80
80
80
80
80
80
80
ENDCHAR
ENDFONT
)";

// The dot's 2x2 box at x 2, one pixel above the baseline (row 6), lands on rows 3 and 4. The
// 8-wide bar at the baseline is cut to 6 columns on row 5. The 8-tall bar loses its two rows above
// the cell, so two glyphs are cut. Glyphs come out in code order, T before W, not in file order.
TEST(FtReadCell, InkOutsideTheCellIsCutWithOneWarning) {
  Outcome out;
  read_font(text_bytes(overflowing_bdf), out);
  ASSERT_EQ(out.rc, PSF_E_OK) << out.error;
  EXPECT_EQ(out.warnings, std::vector<std::string>{
                              "2 glyphs had pixels outside the 6x8 cell; those pixels were cut"});
  expect_glyphs(
      out.font, 6,
      {{{"......", "......", "......", "..##..", "..##..", "......", "......", "......"}, {0x2E}},
       {{"#.....", "#.....", "#.....", "#.....", "#.....", "#.....", "......", "......"}, {0x54}},
       {{"......", "......", "......", "......", "......", "######", "......", "......"}, {0x57}}});
}

// Inputs FreeType refuses: each fails with its own message, and the font
// given is left as it was.
struct BrokenCase {
  const char *name;
  Bytes data;
  int rc;
  const char *message;
};

// Variants of the fixtures: the Unicode BDF with its CHARS count raised, with its first glyph's
// rows removed, or cut short; a PCF cut to half its size; and an FNT cut to 200 bytes, past the
// 148-byte header but inside the low font's 438-byte character table.
std::vector<BrokenCase> broken_cases() {
  const std::string bdf = make_bdf(unicode_font());
  std::string lying = bdf;
  lying.replace(lying.find("CHARS 6"), 7, "CHARS 60000000");
  std::string short_bitmap = bdf;
  const std::size_t bitmap = short_bitmap.find("BITMAP\n") + 7;
  short_bitmap.erase(bitmap, short_bitmap.find("ENDCHAR", bitmap) - bitmap);
  Bytes pcf = make_pcf(unicode_font());
  pcf.resize(pcf.size() / 2);
  Bytes fnt = make_fnt(unicode_font_low(), 0);
  fnt.resize(200);
  return {
      {"not a font", text_bytes("hello, world\n"), PSFFT_E_FONT,
       "not a font FreeType can read (FreeType error 0x55: invalid stream operation)"},
      {"empty", {}, PSFFT_E_FONT, "Font file is empty"},
      {"bdf cut short", text_bytes(bdf.substr(0, bdf.find("ENDCHAR\nSTARTCHAR c66"))), PSFFT_E_FONT,
       "BDF font ends inside the glyph bitmap at line 32"},
      {"bdf cut between glyphs", text_bytes(bdf.substr(0, bdf.find("STARTCHAR c66"))), PSFFT_E_FONT,
       "BDF font ends at line 41 without ENDFONT"},
      {"bdf lies about its count", text_bytes(lying), PSFFT_E_FONT,
       "BDF font declares 60000000 glyphs (CHARS) but holds 6"},
      {"bdf glyph without rows", text_bytes(short_bitmap), PSFFT_E_FONT,
       "BDF glyph bitmap at line 17 has 0 rows where its BBX gives 8"},
      {"pcf cut short", pcf, PSFFT_E_FONT,
       "not a font FreeType can read (FreeType error 0x02: unknown file format)"},
      {"fnt cut short", fnt, PSFFT_E_FONT,
       "not a font FreeType can read (FreeType error 0x55: invalid stream operation)"},
  };
}

TEST(FtReadBroken, EachFailsCleanlyWithItsMessage) {
  for (const BrokenCase &c : broken_cases()) {
    SCOPED_TRACE(c.name);
    Outcome out;
    // A one-glyph, 8-wide font before the read; every failure must leave its length and width
    // unchanged.
    ASSERT_EQ(psf_file_create(&out.font, 8, 8, 1, 0), PSF_E_OK);
    read_font(c.data, out);
    EXPECT_EQ(out.rc, c.rc);
    EXPECT_EQ(out.error, c.message);
    EXPECT_EQ(out.font.psf_length, 1u);
    EXPECT_EQ(out.font.psf_width, 8u);
  }
}

}  // namespace
}  // namespace ftfix
