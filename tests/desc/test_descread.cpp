// Reading text font descriptions: the fonts they give, the reports and the
// messages of refused descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "desc_harness.h"
#include "psfalloc.h"
#include "psflib.h"

namespace {

using desc_test::bitmaps;
using desc_test::Bytes;
using desc_test::concat;
using desc_test::convert;
using desc_test::header;
using desc_test::kWorkedExample;
using desc_test::psf2_header;

// The message of every refusal that also writes a line report to err; the header refusals below
// carry messages of their own and report nothing.
constexpr const char *kInvalid = "Invalid input format";

// Three glyphs of 8x2 with a Unicode table; sections start on line 8.
const std::string kSmall = header(1, 3, 8, 2);

// The PSF2 file of the worked example: a 32-byte little-endian header, 2 glyphs of 4 bytes, then
// the UTF-8 table, where 0xFF ends each glyph's list and U+0392 takes the two bytes 0xCE 0x92, for
// 46 bytes in all.
const Bytes kWorkedPsf2 = {
    0x72, 0xB5, 0x4A, 0x86, 0x00, 0x00, 0x00, 0x00,  // magic, version
    0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // header size 32, flags 1
    0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // 2 glyphs of 4 bytes
    0x04, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,  // height 4, width 8
    0x3C, 0x42, 0x7E, 0x42,                          // glyph 0
    0xFC, 0x42, 0x7C, 0x7E,                          // glyph 1
    0x41, 0xFF,                                      // U+0041
    0x42, 0xCE, 0x92, 0xFF,                          // U+0042, U+0392
};

// The worked example reshaped for PSF1: 256 glyphs of 4 bytes.
Bytes worked_psf1_body() {
  // The two drawn glyphs come first; PSF1 holds 256 glyphs here, so 254 blank glyphs are added,
  // for 256 * 4 = 1024 bytes.
  Bytes glyphs = {0x3C, 0x42, 0x7E, 0x42, 0xFC, 0x42, 0x7C, 0x7E};
  glyphs.resize(256 * 4, 0x00);
  return glyphs;
}

// Pixels as the rule gives them, one character at a time, against random
// drawings: widths that are and are not multiples of 8, rows split over
// lines, other characters between pixels, a pixel line that runs past the
// end of the glyph, and glyphs that keep the previous glyph's pixels.
TEST(DescRead, RandomDrawingsGiveTheirBits) {
  // A fixed seed keeps the drawings, and so any failure, the same from run to run.
  std::mt19937 rng(3);
  for (int width : {1, 7, 8, 9, 16, 20, 24}) {
    SCOPED_TRACE(width);
    const int height = 5;
    const int glyphs = 6;
    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::string text = header(0, glyphs, width, height);
    Bytes want(glyphs * height * row_bytes, 0);
    // working is never cleared between glyphs, because an unfinished bitmap keeps the previous
    // glyph's pixels.
    Bytes working(height * row_bytes, 0);
    for (int g = 0; g < glyphs; ++g) {
      // For glyph 3, only the first half of its pixels is drawn, e.g. 7 * 5 / 2 = 17 of 35, and
      // the rest stay as glyph 2 left them in working.
      const int drawn = g == 3 ? width * height / 2 : width * height;  // glyph 3 unfinished
      text += "Bitmap: ";
      for (int p = 0; p < drawn; ++p) {
        const bool ink = rng() % 2 == 0;
        // The byte holding pixel p. For width 9 (2 bytes a row) and p = 10, that is row 1, column
        // 1: at = 1 * 2 + 0 = 2, with mask 0x80 >> 1 = 0x40.
        const std::size_t at = (p / width) * row_bytes + (p % width) / 8;
        const auto mask = static_cast<std::uint8_t>(0x80 >> (p % width % 8));
        working[at] = static_cast<std::uint8_t>(ink ? working[at] | mask : working[at] & ~mask);
        text += ink ? '#' : '-';
        // A space, x or tab between pixels must be skipped by the reader, as the rule skips it.
        if (rng() % 11 == 0) text += " x\t"[rng() % 3];
        // No line feed follows the last pixel, so the overrun stays on the same line; once the
        // bitmap is complete, a line of bare pixels would be refused as not a Variable: Value
        // pair.
        if (rng() % 13 == 0 && p + 1 < drawn) text += '\n';
      }
      if (g != 3) text += "#-#-#-#-#-#-";  // past the glyph's end: ignored
      text += "\n%\n";
      // Each glyph stores the whole of working, so glyph 3's untouched second half holds glyph 2's
      // pixels.
      std::copy(working.begin(), working.end(), want.begin() + g * height * row_bytes);
    }
    auto result = convert(text);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(bitmaps(result.out, glyphs, height * row_bytes), want);
  }
}

TEST(DescRead, WorkedExampleGivesItsPsf2Bytes) {
  auto result = convert(kWorkedExample);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.out, kWorkedPsf2);
  // A font that is accepted writes no reports.
  EXPECT_EQ(result.err, "");

  // The last section's bitmap is complete, so the closing "%" changes nothing.
  std::string unclosed = kWorkedExample.substr(0, kWorkedExample.size() - 2);
  EXPECT_EQ(convert(unclosed).out, kWorkedPsf2);
}

TEST(DescRead, WorkedExampleWithPsf1GivesItsPsf1Bytes) {
  // The PSF1 table is UCS-2 little-endian, ended by 0xFFFF for each glyph: U+0392 is 0x92 0x03,
  // and each of the 254 added glyphs has only its end mark.
  Bytes table = {0x41, 0x00, 0xFF, 0xFF, 0x42, 0x00, 0x92, 0x03, 0xFF, 0xFF};
  table.resize(table.size() + 254 * 2, 0xFF);
  auto result = convert(kWorkedExample, true, false);
  ASSERT_TRUE(result.ok) << result.message;
  // The PSF1 header is the magic 0x36 0x04, mode 2 (a table and 256 glyphs), and 4 bytes a glyph.
  EXPECT_EQ(result.out, concat({{0x36, 0x04, 0x02, 0x04}, worked_psf1_body(), table}));
}

TEST(DescRead, WorkedExampleWithBothOptionsIsPsf2OfPsf1Shape) {
  // The table stays in PSF2 form, UTF-8 with 0xFF ends, only the glyph count grows to 256: 254
  // lone end marks follow the worked example's two lists.
  Bytes table = {0x41, 0xFF, 0x42, 0xCE, 0x92, 0xFF};
  table.resize(table.size() + 254, 0xFF);
  auto result = convert(kWorkedExample, true, true);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.out, concat({psf2_header(1, 256, 4, 4, 8), worked_psf1_body(), table}));
  // psf2 alone leaves the font as it is.
  EXPECT_EQ(convert(kWorkedExample, false, true).out, kWorkedPsf2);
}

TEST(DescRead, RefusedHeadersGiveTheirMessage) {
  // Each field whose value is empty is left out of the header, which is always closed by a "%"
  // line.
  auto make = [](const std::string &version, const std::string &flags, const std::string &width,
                 const std::string &height, const std::string &length) {
    std::string text = "%PSF2\n";
    if (!version.empty()) text += "Version: " + version + "\n";
    if (!flags.empty()) text += "Flags: " + flags + "\n";
    if (!width.empty()) text += "Width: " + width + "\n";
    if (!height.empty()) text += "Height: " + height + "\n";
    if (!length.empty()) text += "Length: " + length + "\n";
    return text + "%\n";
  };
  struct Case {
    std::string text;
    const char *message;
  };
  // The cases fix the order of the checks: every "not set" check comes before the checks of
  // values, Version before Width, and Width before Height. A value of -1 counts as not set, so
  // Length -1 gives "not set" while Length -2 gives the negative message.
  const Case cases[] = {
      {"", "Attempt to save an empty file"},
      {"// a comment only\n\n", "Attempt to save an empty file"},
      {"%PSF2\nVersion: 0\nFlags: 0\nWidth: 8\nHeight: 8\nLength: 1\n",
       "Attempt to save an empty file"},
      {"%STOP\n%PSF2\n", "Attempt to save an empty file"},
      {make("", "", "", "", ""), "Version not set"},
      {make("0", "", "8", "8", "1"), "Flags not set"},
      {make("0", "1", "", "8", "1"), "Width not set"},
      {make("0", "1", "8", "", "1"), "Height not set"},
      {make("0", "1", "8", "8", ""), "Length not set"},
      {make("-1", "1", "8", "8", "1"), "Version not set"},
      {make("0", "1", "8", "8", "-1"), "Length not set"},
      {make("1", "1", "8", "8", "1"), "Versions greater than 0 are not supported"},
      {make("1", "1", "0", "8", "1"), "Versions greater than 0 are not supported"},
      {make("0", "1", "0", "8", ""), "Length not set"},
      {make("0", "1", "0", "0", "1"), "Width must be greater than 0"},
      {make("0", "1", "-5", "8", "1"), "Width must be greater than 0"},
      {make("0", "1", "8", "0", "1"), "Height must be greater than 0"},
      {make("0", "1", "8", "-2", "1"), "Height must be greater than 0"},
      {make("0", "1", "8", "8", "-2"), "Length must not be negative"},
      {make("0", "1", "2147483647", "16", "1"), "Font is too large"},
      {make("0", "1", "8", "65536", "65536"), "Font is too large"},
      {make("0", "0", "2147483647", "1", "32"), "Font is too large"},
  };
  // Every refused header gives its message, with no report and no output.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto result = convert(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Bytes{});
  }
}

// Flags 2 gives no table and is written as flags 0. Width ends at 12, giving 2 bytes a row.
TEST(DescRead, AcceptsHeaderValuesAsPercentDReadsThem) {
  // Version -3 is accepted, a word after the number is ignored, a repeated
  // name keeps its last value, and a comment ends the value.
  auto result = convert(
      "%PSF2\nVersion: -3\nFlags:    2 // no table\nWidth: 8 pixels\nWidth: 12\n"
      "Height: 1\nLength: 1\n%\nBitmap: ##########-#\n");
  ASSERT_TRUE(result.ok) << result.message;
  // The 12 pixels ##########-# give 11111111 and then 1101 padded with 0000, so 0xFF 0xD0.
  EXPECT_EQ(result.out, concat({psf2_header(0, 1, 2, 1, 12), {0xFF, 0xD0}}));
}

TEST(DescRead, LinesTheStateDoesNotAllowAreReported) {
  struct Case {
    std::string text;
    const char *report;
  };
  const Case cases[] = {
      {"Version: 0\n", "Line 1: Unknown variable name 'Version'\n"},
      {"// comment\n%PSF1\n", "Line 2: Unexpected % line\n"},
      {"%\n", "Line 1: Unexpected % line\n"},
      {"\r\r\n", "Line 1: Not a Variable: Value pair\n"},
      {"%PSF2\nwidth: 8\n", "Line 2: Unknown variable name 'width'\n"},
      {"%PSF2\nWidth : 8\n", "Line 2: Unknown variable name 'Width '\n"},
      {"%PSF2\n  Width: 8\n", "Line 2: Unknown variable name '  Width'\n"},
      {"%PSF2\nWidth:8\n", "Line 2: Not a Variable: Value pair\n"},
      {"%PSF2\n\nHeight: 2147483648\n", "Line 3: Value of 'Height' is out of range\n"},
      {"%PSF2\nVersion: -2147483649\n", "Line 2: Value of 'Version' is out of range\n"},
      {kSmall + "Foo: 1\n", "Line 8: Unknown variable name 'Foo'\n"},
      {kSmall + "##\n", "Line 8: Not a Variable: Value pair\n"},
      {kSmall + "Bitmap:##\n", "Line 8: Not a Variable: Value pair\n"},
      {kSmall + "   \n", "Line 8: Not a Variable: Value pair\n"},
      {kSmall + "\r\r\n", "Line 8: Not a Variable: Value pair\n"},
      {kSmall + "Bitmap: ##\nUnicode: [41];\n", "Line 9: Unknown variable name 'Unicode'\n"},
      {kSmall + "Bitmap: ##\nBitmap: ##\n", "Line 9: Unknown variable name 'Bitmap'\n"},
      {kSmall + "Bitmap: ######## ########\n#\n", "Line 9: Not a Variable: Value pair\n"},
      {kSmall + "%\n\n// gap\n%PSF2 again\nx\n", "Line 12: Not a Variable: Value pair\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto result = convert(c.text);
    EXPECT_FALSE(result.ok);
    // Every such refusal gives the one message and no output, with the line in the report.
    EXPECT_EQ(result.message, kInvalid);
    EXPECT_EQ(result.err, c.report);
    EXPECT_EQ(result.out, Bytes{});
  }
}

TEST(DescRead, RefusedUnicodeTextsAreReportedWithTheirSectionLine) {
  struct Case {
    std::string text;
    const char *report;
    const char *message;
  };
  const Case cases[] = {
      {kSmall + "Unicode: [g1];\n%\n", "Line 9: Failed to decode [g1];\n",
       "Unicode string is not valid"},
      {kSmall + "Unicode: [41]; \n%\n", "Line 9: Failed to decode [41]; \n",
       "Unicode string is not valid"},
      {kSmall + "Unicode: [41];\t\n%\n", "Line 9: Failed to decode [41];\t\n",
       "Unicode string is not valid"},
      {kSmall + "Unicode: [0000ffff];\n%\n", "Line 9: Failed to decode [0000ffff];\n",
       "Code point is not permitted for interchange"},
      {header(0, 3, 8, 2) + "Unicode: [41];\n%\n", "Line 9: Failed to decode [41];\n",
       "Not a Unicode PSF file"},
      {kSmall + "%\n%\n%\nUnicode: [41];\nBitmap: ################\n%\n",
       "Line 13: Failed to decode [41];\n", "Character index out of range"},
      // At the end of the input the text is refused without a report.
      {kSmall + "Bitmap: ################\nUnicode: [g1];\n", "", "Unicode string is not valid"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto result = convert(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.err, c.report);
  }
}

TEST(DescRead, SectionsStoreTheirGlyphs) {
  struct Case {
    const char *name;
    std::string sections;
    Bytes glyphs;  // the three glyphs of kSmall, two bytes each
  };
  // Each glyph is two rows of 8 pixels. In the "rows across lines" case, the second row reads - -
  // - - # - # # through the other characters, which gives 0x0B. In the case of the second Bitmap
  // line, the "-" clears the top-left pixel of 0xFF, which gives 0x7F.
  const Case cases[] = {
      {"no sections", "", {0, 0, 0, 0, 0, 0}},
      {"fewer sections than glyphs", "Bitmap: ######## #-------\n%\n", {0xFF, 0x80, 0, 0, 0, 0}},
      {"rows across lines, other characters ignored",
       "Bitmap: \n####\n#### ---\n-#x\t-y#\r#\n%\n",
       {0xFF, 0x0B, 0, 0, 0, 0}},
      {"unfinished bitmap keeps the previous glyph's rows",
       "Bitmap: ######## ########\n%\nBitmap: --------\n%\n",
       {0xFF, 0xFF, 0x00, 0xFF, 0, 0}},
      {"section without bitmap copies the previous glyph",
       "Bitmap: #------- -------#\n%\n%\n",
       {0x80, 0x01, 0x80, 0x01, 0, 0}},
      {"first section without bitmap is blank",
       "%\nBitmap: ######## ########\n%\n",
       {0, 0, 0xFF, 0xFF, 0, 0}},
      {"unfinished last section is dropped",
       "Bitmap: ########\n%\nBitmap: -\n",
       {0xFF, 0x00, 0, 0, 0, 0}},
      {"finished last section needs no closing line",
       "%\nBitmap: ######## --------\n",
       {0, 0, 0xFF, 0x00, 0, 0}},
      {"STOP drops an unfinished bitmap and ends the input",
       "Bitmap: ########\n%STOP\n--------\nnonsense: x\n",
       {0, 0, 0, 0, 0, 0}},
      {"STOP keeps a finished bitmap",
       "Bitmap: ######## ########\n%STOP\nnonsense\n",
       {0xFF, 0xFF, 0, 0, 0, 0}},
      {"pixels after the last row are ignored",
       "Bitmap: ######## -------- ########\n%\n",
       {0xFF, 0x00, 0, 0, 0, 0}},
      {"blank line inside a bitmap adds nothing",
       "Bitmap: ########\n   \n--------\n%\n",
       {0xFF, 0x00, 0, 0, 0, 0}},
      {"second Bitmap line starts again at the top left",
       "Bitmap: ######## ########\nBitmap: -\n%\n",
       {0x7F, 0xFF, 0, 0, 0, 0}},
      {"extra sections are dropped",
       "%\n%\n%\nBitmap: ######## ########\n%\n%\n",
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto result = convert(header(0, 3, 8, 2) + c.sections);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.err, "");
    // Flags are 0 and the header is followed only by the six glyph bytes, since header(0, ...)
    // gives no table.
    EXPECT_EQ(result.out, concat({psf2_header(0, 3, 2, 2, 8), c.glyphs}));
  }
}

TEST(DescRead, UnicodeLinesOfASection) {
  struct Case {
    const char *name;
    int flags;
    std::string sections;
    Bytes table;  // after the bitmaps; empty when the font has none
  };
  // Table bytes: a sequence is 0xFE followed by its code points, so [41+30a] gives 0x41, then
  // U+030A in UTF-8 (0xCC 0x8A), and each glyph's list ends with 0xFF.
  const Case cases[] = {
      {"last Unicode line counts",
       1,
       "Unicode: [41];\nUnicode: [42];\n%\n",
       {0x42, 0xFF, 0xFF, 0xFF}},
      {"empty value cancels",
       1,
       "Unicode: [41];\nUnicode: \n%\nUnicode: [43];\n%\n",
       {0xFF, 0x43, 0xFF, 0xFF}},
      {"after the bitmap, sequence included",
       1,
       "Bitmap: ################\nUnicode: [41];[41+30a];\n%\n",
       {0x41, 0xFE, 0x41, 0xCC, 0x8A, 0xFF, 0xFF, 0xFF}},
      {"unfinished last section drops its list",
       1,
       "%\nUnicode: [41];\nBitmap: #\n",
       {0xFF, 0xFF, 0xFF}},
      {"Flags 3 writes flags 1", 3, "Unicode: [41];\n%\n", {0x41, 0xFF, 0xFF, 0xFF}},
      {"Flags 2 has no table", 2, "%\n", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto result = convert(header(c.flags, 3, 8, 2) + c.sections);
    ASSERT_TRUE(result.ok) << result.message;
    // 38 bytes is the 32-byte header and the three 2-byte glyphs; any table follows.
    ASSERT_GE(result.out.size(), 38u);
    EXPECT_EQ(Bytes(result.out.begin(), result.out.begin() + 32),
              psf2_header(c.table.empty() ? 0 : 1, 3, 2, 2, 8));
    EXPECT_EQ(Bytes(result.out.begin() + 38, result.out.end()), c.table);
  }
}

// Every line feed of text preceded by a carriage return.
std::string with_crlf(const std::string &text) {
  std::string crlf;
  for (char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

TEST(DescRead, CrLfLineEndsReadAsLineFeeds) {
  const std::string cases[] = {
      kWorkedExample,
      header(1, 3, 8, 2) + "Unicode: [41];[41+30a];\nBitmap: #-#-#-#- -#-#-#-#\n%\n" +
          "Unicode: [42];\nBitmap: ####\n####\n%\n",
      header(1, 3, 8, 2) + "Unicode: [41];\nBitmap: ########\n%STOP\n",
      header(1, 3, 8, 2) + "Bitmap: ########\n\nFoo: 1\n",
      header(1, 3, 8, 2) + "Unicode: [g1];\n%\n",
      "%PSF2\nVersion: 0\nWidth: 8 // a comment\n%\n",
  };
  for (const std::string &text : cases) {
    SCOPED_TRACE(text);
    // Refused texts are compared too, so that the reports and messages, line numbers included,
    // must not change under CRLF.
    auto plain = convert(text);
    auto crlf = convert(with_crlf(text));
    EXPECT_EQ(crlf.ok, plain.ok);
    EXPECT_EQ(crlf.message, plain.message);
    EXPECT_EQ(crlf.err, plain.err);
    EXPECT_EQ(crlf.out, plain.out);
  }
  EXPECT_EQ(convert(with_crlf(kWorkedExample)).out, kWorkedPsf2);

  // A carriage return that ends the input goes with it; one that is not
  // right before a line feed stays a character of the line.
  std::string last = kWorkedExample.substr(0, kWorkedExample.size() - 14) + "[00000392];\r";
  EXPECT_EQ(convert(last).out, kWorkedPsf2);
  // This carriage return is not right before a line feed, so it stays in the Unicode text and
  // makes it invalid.
  auto inner = convert(header(1, 3, 8, 2) + "Unicode: [41];\r;\n%\n");
  EXPECT_EQ(inner.message, "Unicode string is not valid");
}

TEST(DescRead, LongLineIsCutAfter1999Characters) {
  // 250 rows of 8 pixels: the line holds "Bitmap: " and 1991 of its 2492
  // pixels, so 9 pixels are still missing when it ends.
  const std::string text =
      header(0, 1, 8, 250) + "Bitmap: " + std::string(2492, '#') + "\n---------\n";
  auto result = convert(text + "%\n");
  ASSERT_TRUE(result.ok) << result.message;
  // 1991 pixels fill 248 rows and 7 pixels of row 248. The next line's first "-" ends that row as
  // 0xFE, and its other eight clear row 249.
  Bytes glyph(248, 0xFF);
  glyph.push_back(0xFE);
  glyph.push_back(0x00);
  EXPECT_EQ(bitmaps(result.out, 1, 250), glyph);

  auto numbered = convert(text + "Oops: 1\n");
  EXPECT_EQ(numbered.err, "Line 10: Unknown variable name 'Oops'\n");
}

TEST(DescRead, UnicodeBeyondGlyph65535IsRefused) {
  // The glyph index of the Unicode directory is 16 bits wide.
  std::string text = header(1, 65537, 1, 1);
  for (int section = 0; section < 65535; ++section)
    text += "%\n";
  text += "Unicode: [41];\n%\n";  // section 65535, closed on line 65544

  auto accepted = convert(text);
  ASSERT_TRUE(accepted.ok) << accepted.message;
  psf_file font;
  psf_file_new(&font);
  // Reading the written file back shows that the list landed on glyph 65535, the last index that
  // 16 bits hold.
  ASSERT_EQ(
      psf_memory_read(&font, accepted.out.data(), static_cast<std::uint32_t>(accepted.out.size())),
      PSF_E_OK);
  std::int32_t glyph = -1;
  EXPECT_EQ(psf_unicode_lookup(&font, 0x41, &glyph), PSF_E_OK);
  EXPECT_EQ(glyph, 65535);
  psf_file_delete(&font);

  auto at_section = convert(text + "Unicode: [42];\n%\n");
  EXPECT_EQ(at_section.message, "Character index out of range");
  EXPECT_EQ(at_section.err, "Line 65546: Failed to decode [42];\n");

  // Closed by the end of input with its 1x1 bitmap complete, the same list is refused without a
  // report.
  auto at_end = convert(text + "Unicode: [42];\nBitmap: #\n");
  EXPECT_EQ(at_end.message, "Character index out of range");
  EXPECT_EQ(at_end.err, "");
}

TEST(DescRead, EveryFailedAllocationGivesOutOfMemory) {
  for (bool from_memory : {false, true}) {
    SCOPED_TRACE(from_memory ? "memory" : "stream");
    // psf_alloc_fail_at(0) fails nothing, so this run counts the conversion's allocations.
    psf_alloc_fail_at(0);
    ASSERT_TRUE(desc_test::convert_from(kWorkedExample, from_memory, false, false).ok);
    const unsigned long allocations = psf_alloc_count();
    ASSERT_GT(allocations, 0u);
    for (unsigned long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(n);
      // Each allocation, from the first to the last, is made to fail in its own run, and the
      // setting is cleared right after so that the checks that follow allocate normally.
      psf_alloc_fail_at(n);
      auto result = desc_test::convert_from(kWorkedExample, from_memory, false, false);
      psf_alloc_fail_at(0);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.message, "Out of memory");
    }
    psf_alloc_fail_at(0);
  }
}

TEST(DescRead, PsfOneOfAnUnclosedHeaderIsAnEmptyFile) {
  // With no closing "%" the header gives no font, and the PSF1 option leaves the empty-file
  // message as it is.
  auto result = convert("%PSF2\nVersion: 0\n", true, false);
  EXPECT_EQ(result.message, "Attempt to save an empty file");
}

}  // namespace
