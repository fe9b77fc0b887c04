// Ordinary slips on pagoril's command line: a forgotten or misplaced output
// name, options written wrongly, broken or odd inputs. Each ends clearly, and
// no font, list or mapping file is ever lost.
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pagoril_fixture.h"

namespace pagoril_test {
namespace {

using Args = std::vector<std::string>;

// The fixture's SetUp makes the font f8.psf, the mapping rev.txt and the list file fonts.lst,
// which names f8.psf.
class PagorilSlips : public PagorilTest {
 protected:
  void SetUp() override {
    font("f8.psf", {.height = 8, .salt = 3});
    glyph_mapping("rev.txt", reversed);
    testsupport::write_file(path("fonts.lst"), "f8.psf\n");
  }
};

// This builds the expected refusal message, which is the same for fonts and mapping files apart
// from the name and the reason.
std::string refusal(const std::string &name, const std::string &reason) {
  return "pagoril: Refusing to overwrite " + name + ", " + reason +
         ": the last name is the CPI file to write (give - as the last name to write to the "
         "standard output)\n";
}

TEST_F(PagorilSlips, InputsAndFontsAreNeverOverwritten) {
  // zlib's gzFile writes a gzip copy of f8.psf, so one case sees gzip data in the place of the
  // output.
  gzFile gz = gzopen(path("f8.psf.gz").c_str(), "wb");
  const Bytes plain = testsupport::read_file(path("f8.psf"));
  gzwrite(gz, plain.data(), static_cast<unsigned>(plain.size()));
  gzclose(gz);
  // old.psf is a file this run does not read, but since it already holds a PSF font it is refused
  // as output.
  testsupport::write_file(path("old.psf"), plain);
  struct Case {
    Args args;
    std::string err;
    const char *kept;
  };
  // The last name is refused if it already holds a PSF font or gzip data, or if this run reads it
  // as a font, a mapping or a list. The list-file message says "the file to write" rather than
  // "the CPI file".
  const Case cases[] = {
      // The output name forgotten: the font would be the output.
      {{"+437", "f8.psf"}, refusal("f8.psf", "which holds a PSF font"), "f8.psf"},
      {{"+437", "f8.psf.gz"}, refusal("f8.psf.gz", "which holds gzip data"), "f8.psf.gz"},
      {{"+437", "f8.psf", "f8.psf"}, refusal("f8.psf", "which this run reads as a font"), "f8.psf"},
      {{"+437", "f8.psf", "old.psf"}, refusal("old.psf", "which holds a PSF font"), "old.psf"},
      {{"+437", "f8.psf", "f8.psf.gz"}, refusal("f8.psf.gz", "which holds gzip data"), "f8.psf.gz"},
      {{"+437=rev.txt", "f8.psf", "rev.txt"},
       refusal("rev.txt", "which this run reads as a mapping file"),
       "rev.txt"},
      {{"+437", "@fonts.lst", "fonts.lst"},
       "pagoril: Refusing to overwrite fonts.lst, which this run reads as a list file: the last "
       "name is the file to write (give - as the last name to write to the standard output)\n",
       "fonts.lst"},
  };
  // Each refused file is compared byte for byte before and after the run, to prove nothing was
  // written to it.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Bytes before = testsupport::read_file(path(c.kept));
    const RunResult result = pagoril(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(testsupport::read_file(path(c.kept)), before);
  }
  // The same fonts written to the standard output, as the message says.
  const RunResult to_stdout = pagoril({"+437", "f8.psf", "-"});
  // "-" as the last name writes the CPI file to standard output. The check skips the first byte
  // and compares the next seven.
  EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out.substr(1, 7), "FONT   ");
}

// Each bad option comes before arguments that would otherwise succeed, so the failure and the
// missing out.cpi can only come from the option.
TEST_F(PagorilSlips, OptionValuesAreGivenWhereTheyBelong) {
  struct Case {
    Args args;
    std::string err;
  };
  const Case cases[] = {
      {{"--drfont=no"}, "pagoril: Option drfont takes no value\n"},
      {{"--verbose=0"}, "pagoril: Option verbose takes no value\n"},
      {{"-nt="}, "pagoril: Option nt takes no value\n"},
      {{"--device"}, "pagoril: Option device needs a value (device=...)\n"},
      {{"--comment"}, "pagoril: Option comment needs a value (comment=...)\n"},
      {{"--dfront"}, "pagoril: Unknown option: dfront\n"},
  };
  for (const Case &c : cases) {
    // The option alone is used as the trace, since the other arguments are the same for every
    // case.
    SCOPED_TRACE(c.args.front());
    Args args = c.args;
    for (const char *name : {"+437", "f8.psf", "out.cpi"})
      args.push_back(name);
    const RunResult result = pagoril(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(exists("out.cpi"));
  }
}

TEST_F(PagorilSlips, BrokenInputsAreNamed) {
  std::filesystem::create_directory(path("folder"));
  const Bytes whole = testsupport::read_file(path("f8.psf"));
  testsupport::write_file(path("cut.psf"), Bytes(whole.begin(), whole.begin() + 100));
  // flat.psf declares glyphs 0 pixels wide, which no CPI font can take.
  testsupport::write_file(path("flat.psf"), testsupport::psf2_header(0, 256, 0, 0, 8));
  // tall.psf holds one glyph of 400 bytes plus the 400 zero bytes it needs. That passes every
  // check except DRFONT's limit of 255 bytes per glyph.
  Bytes tall = testsupport::psf2_header(0, 1, 400, 200, 16);
  tall.resize(tall.size() + 400, 0);
  testsupport::write_file(path("tall.psf"), tall);
  struct Case {
    Args args;
    std::string err;
  };
  const Case cases[] = {
      {{"+437", "rev.txt", "out.cpi"}, "pagoril: rev.txt: File is not a PSF file\n"},
      {{"+437", "folder", "out.cpi"}, "pagoril: Cannot read font file folder: Is a directory\n"},
      {{"+437", "cut.psf", "out.cpi"},
       "pagoril: Font file cut.psf ends before the end of its glyphs\n"},
      {{"+437", "flat.psf", "out.cpi"},
       "pagoril: Font file flat.psf has glyphs of 0 by 8 pixels: no CPI font can be made of "
       "it\n"},
      {{"--drfont", "+437", "tall.psf", "out.cpi"},
       "pagoril: Font file tall.psf has glyphs of 400 bytes: a DRFONT glyph holds at most 255 "
       "bytes (FONT and FONT.NT have no such limit)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult result = pagoril(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(exists("out.cpi"));
  }
  // The same 400-byte glyph is accepted in the default FONT layout, as the error message above
  // says.
  const RunResult font_layout = pagoril({"+437", "tall.psf", "out.cpi"});
  EXPECT_EQ(font_layout.status, 0) << font_layout.err;
}

TEST_F(PagorilSlips, LoneDashIsTheStandardInput) {
  const Bytes font = testsupport::read_file(path("f8.psf"));
  ASSERT_EQ(pagoril({"+437=rev.txt", "f8.psf", "ref.cpi"}).status, 0);
  // "-" as a font name reads the font from standard input, and the result must match the one from
  // the named file.
  const RunResult result =
      pagoril({"+437=rev.txt", "-", "out.cpi"}, std::string(font.begin(), font.end()));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(testsupport::read_file(path("out.cpi")), testsupport::read_file(path("ref.cpi")));
}

// The README's one-glyph font: its "A" goes to position 0x41 of codepage 437,
// the other positions stay blank.
TEST_F(PagorilSlips, MappedSmallFontFillsTheWholeCodepage) {
  // This text source is compiled to a.psf by the separate glyvane program. It is one 8x4 glyph
  // labelled U+0041.
  testsupport::write_file(
      path("a.txt"),
      "%PSF2\nVersion: 0\nFlags: 1\nLength: 1\nWidth: 8\nHeight: 4\n%\n"
      "Unicode: [00000041];\nBitmap: --####--\n-#----#-\n-######-\n-#----#-\n%\n");
  ASSERT_EQ(testsupport::run_program(GLYVANE_PATH, {path("a.txt"), path("a.psf")}).status, 0);
  // The blank-position warning still appears with --quiet.
  const RunResult result = pagoril({"--quiet", "+437", "a.psf", "out.cpi"});
  EXPECT_EQ(result.status, 0);
  // The count is 255 because the single glyph fills only position 0x41 of the 256.
  EXPECT_EQ(result.err,
            "Warning: a.psf: 255 of the 256 characters of codepage 437 have no glyph in this 4x8 "
            "font and stay blank\n");
  const cpi_reader::File file = cpi("out.cpi");
  ASSERT_EQ(file.pages.size(), 1u);
  const cpi_reader::Font &font = file.pages[0].fonts.at(0);
  EXPECT_EQ(font.nchars, 256);
  // Each row "--####--", "-#----#-", "-######-", "-#----#-" reads as bits 00111100, 01000010,
  // 01111110 and 01000010, which gives 0x3C, 0x42, 0x7E, 0x42.
  EXPECT_EQ(font.glyph(0x41), (Bytes{0x3C, 0x42, 0x7E, 0x42}));
  EXPECT_EQ(font.glyph(0x42), Bytes(4, 0));
}

// --codepages prints 48 lines, starting with the 8859-1 line and its aliases, and writes no file
// named "-".
TEST_F(PagorilSlips, CodepagesAreListedWithTheirAliases) {
  const RunResult result = pagoril({"--codepages"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("8859-1    ISO/IEC 8859-1, Latin-1, Western European; also CP819, "
                             "819, CP28591, 28591\n",
                             0),
            0u);
  EXPECT_NE(result.out.find("\nCP437     DOS, United States (the original IBM PC set)\n"),
            std::string::npos);
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 48);
  EXPECT_FALSE(exists("-"));
}

}  // namespace
}  // namespace pagoril_test
