// pagoril as a program: the three layouts, built-in and file mappings, the
// options, the standard streams and list files, and the runs that fail.
#include <ostream>
#include <string>
#include <vector>

#include "pagoril_fixture.h"

namespace pagoril_test {
namespace {

// Every test starts with three fonts of heights 16, 14 and 8, each with its own salt so their
// glyphs differ (the 8-pixel one compiled with --psf1), and two mappings that send code c to the
// label of glyph 255 - c and of glyph 7c mod 256.
class PagorilCli : public PagorilTest {
 protected:
  void SetUp() override {
    font("f16.psf", {.height = 16, .salt = 1});
    font("f14.psf", {.height = 14, .salt = 2});
    font("f8.psf", {.height = 8, .salt = 3}, {"--psf1"});
    glyph_mapping("rev.txt", reversed);
    glyph_mapping("seven.txt", by_seven);
  }
  // Rebuilds the FontSpec that SetUp compiled for a height so expected glyphs can be computed; the
  // salts must match SetUp's (16 gives 1, 14 gives 2, any other height 3) or every glyph
  // comparison fails.
  static FontSpec font_of_height(int height) {
    return {.height = height, .salt = height == 16 ? 1 : height == 14 ? 2 : 3};
  }
};

// Options that pick a layout, with the header string and lead byte the reader must then report for
// the file.
struct Layout {
  std::vector<std::string> options;
  const char *format;
  std::uint8_t lead;
};

// Gives the test names their format string in place of raw bytes.
void PrintTo(const Layout &layout, std::ostream *os) {
  *os << layout.format;
}

class PagorilLayouts : public PagorilCli, public testing::WithParamInterface<Layout> {};

// A clean run prints nothing on either stream and writes one file holding both codepages.
TEST_P(PagorilLayouts, TwoCodepagesOfThreeFontsEach) {
  std::vector<std::string> args = GetParam().options;
  for (const char *arg : {"+437=rev.txt", "f16.psf", "f14.psf", "f8.psf", "+850=seven.txt",
                          "f16.psf", "f14.psf", "f8.psf", "ega.cpi"}) {
    args.push_back(arg);
  }
  const RunResult result = pagoril(args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");

  const cpi_reader::File file = cpi("ega.cpi");
  EXPECT_EQ(file.format, GetParam().format);
  EXPECT_EQ(file.lead, GetParam().lead);
  ASSERT_EQ(file.pages.size(), 2u);
  // Each codepage follows the mapping named in its own argument: 437 uses rev.txt, 850 seven.txt.
  const Expected orders[] = {reversed, by_seven};
  for (std::size_t n = 0; n < 2; ++n) {
    const cpi_reader::Codepage &page = file.pages[n];
    EXPECT_EQ(page.number, n == 0 ? 437 : 850);
    EXPECT_EQ(page.devtype, 1);
    // Without --device the device name is EGA, padded with spaces to eight characters.
    EXPECT_EQ(page.devname, "EGA     ");
    ASSERT_EQ(page.fonts.size(), 3u);
    // Fonts are found by height rather than by position, so the check does not depend on their
    // order inside a codepage.
    for (int height : {16, 14, 8}) {
      SCOPED_TRACE("codepage " + std::to_string(page.number) + ", height " +
                   std::to_string(height));
      expect_glyphs(font_of(page, height), font_of_height(height), orders[n]);
    }
  }
  // Both codepages use every glyph of the fonts once, so pooling finds
  // exactly 256 distinct characters.
  if (file.drfont()) {
    EXPECT_EQ(file.pooled, 256u);
  }
  // With no comment given, the file ends exactly where the reader's data ends.
  EXPECT_EQ(testsupport::read_file(path("ega.cpi")).size(), file.data_end);
}

// DRFONT is the one layout here whose lead byte is 0x7F; FONT and FONT.NT both lead with 0xFF.
INSTANTIATE_TEST_SUITE_P(AllLayouts, PagorilLayouts,
                         testing::Values(Layout{{}, "FONT   ", 0xFF},
                                         Layout{{"--nt"}, "FONT.NT", 0xFF},
                                         Layout{{"--drfont"}, "DRFONT ", 0x7F}));

TEST_F(PagorilCli, CodepageGivenTwiceCollectsItsFonts) {
  // Each font follows the mapping of the nearest codepage argument before it.
  const RunResult result = pagoril({"+437=rev.txt", "f8.psf", "+850=seven.txt", "f8.psf",
                                    "+437=seven.txt", "f16.psf", "out.cpi"});
  EXPECT_EQ(result.status, 0) << result.err;
  const cpi_reader::File file = cpi("out.cpi");
  ASSERT_EQ(file.pages.size(), 2u);
  EXPECT_EQ(file.pages[0].number, 437);
  EXPECT_EQ(file.pages[1].number, 850);
  ASSERT_EQ(file.pages[0].fonts.size(), 2u);
  expect_glyphs(font_of(file.pages[0], 8), font_of_height(8), reversed);
  expect_glyphs(font_of(file.pages[0], 16), font_of_height(16), by_seven);
}

TEST_F(PagorilCli, MappingNameOfAnyLength) {
  const std::string name(120, 'm');
  glyph_mapping(name + ".txt", reversed);
  // The argument is well over a hundred characters, and the mapping file must still be found and
  // used.
  const RunResult result = pagoril({"+437=" + name + ".txt", "f8.psf", "out.cpi"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const cpi_reader::File file = cpi("out.cpi");
  ASSERT_EQ(file.pages.size(), 1u);
  expect_glyphs(font_of(file.pages[0], 8), font_of_height(8), reversed);
}

// Without "=", +437 and +850 use built-in tables; glyphs 0 to 94 carry U+0020 to U+007E, so
// positions 0x20 to 0x7E must hold glyph p - 0x20 in both codepages.
TEST_F(PagorilCli, BuiltInMappingsByCodepageNumber) {
  // Printable ASCII, plus the two characters that CP437 and CP850 put at 0x9B.
  const FontSpec ascii{.labels = [](int k) {
    if (k < 95) return std::vector<std::uint32_t>{0x20u + static_cast<std::uint32_t>(k)};
    if (k == 100) return std::vector<std::uint32_t>{0xA2};  // cent sign
    if (k == 101) return std::vector<std::uint32_t>{0xF8};  // o with stroke
    return std::vector<std::uint32_t>{};
  }};
  font("ascii.psf", ascii);
  const RunResult result = pagoril({"+437", "ascii.psf", "+850", "ascii.psf", "out.cpi"});
  EXPECT_EQ(result.status, 0);
  // CP437 0xB0 is a shade block that the font lacks.
  EXPECT_NE(result.err.find("Warning: ascii.psf has no bitmap for U+2591\n"), std::string::npos)
      << result.err;
  const cpi_reader::File file = cpi("out.cpi");
  ASSERT_EQ(file.pages.size(), 2u);
  for (const cpi_reader::Codepage &page : file.pages) {
    ASSERT_EQ(page.fonts.size(), 1u);
    const cpi_reader::Font &f = page.fonts[0];
    for (int p = 0x20; p < 0x7F; ++p)
      EXPECT_EQ(f.glyph(p), glyph_bytes(ascii, p - 0x20)) << p;
    // A character the font lacks becomes an all-zero glyph of 8 bytes, one for each 8-pixel row.
    EXPECT_EQ(f.glyph(0xB0), Bytes(8, 0));
    // Position 0x9B picks glyph 100 under CP437 and glyph 101 under CP850.
    EXPECT_EQ(f.glyph(0x9B), glyph_bytes(ascii, page.number == 437 ? 100 : 101));
  }
}

TEST_F(PagorilCli, StandardInputAndOutput) {
  const Bytes f8 = testsupport::read_file(path("f8.psf"));
  const std::string f8_text(f8.begin(), f8.end());
  // The reference is built from named files; the piped and list-file runs must reproduce it byte
  // for byte.
  ASSERT_EQ(pagoril({"+437=rev.txt", "f16.psf", "f8.psf", "ref.cpi"}).status, 0);
  const Bytes reference = testsupport::read_file(path("ref.cpi"));

  // "-" names the standard input after "--" and in a list file, and "-" as
  // the last name the standard output.
  const RunResult piped = pagoril({"--", "+437=rev.txt", "f16.psf", "-", "-"}, f8_text);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), reference);

  // A list file is split at tabs, spaces and newlines; it holds the same arguments as the
  // reference run, so out.cpi must equal it and nothing goes to stdout.
  testsupport::write_file(path("list.txt"), "+437=rev.txt\tf16.psf  -\nout.cpi\n");
  const RunResult listed = pagoril({"@list.txt"}, f8_text);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(testsupport::read_file(path("out.cpi")), reference);
}

TEST_F(PagorilCli, StandardInputStaysOpenForTheNextFont) {
  // Two fonts sent one after the other: "-" given twice reads them in turn.
  const Bytes f16 = testsupport::read_file(path("f16.psf"));
  const Bytes f8 = testsupport::read_file(path("f8.psf"));
  std::string input(f16.begin(), f16.end());
  input.append(f8.begin(), f8.end());
  ASSERT_EQ(pagoril({"+437=rev.txt", "f16.psf", "f8.psf", "ref.cpi"}).status, 0);

  // The input holds f16 then f8; the first "-" must read only the first font and leave the second
  // for the next "-", so the result equals a build from the two files in that order.
  const RunResult result = pagoril({"--", "+437=rev.txt", "-", "-", "out.cpi"}, input);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(testsupport::read_file(path("out.cpi")), testsupport::read_file(path("ref.cpi")));
}

TEST_F(PagorilCli, VerboseListsCodepagesAndFiles) {
  // "--verbose" is honoured even after the output name; +5000 has no built-in table, so it draws
  // the warning.
  const RunResult result =
      pagoril({"+437=rev.txt", "f16.psf", "+5000", "f8.psf", "f14.psf", "out.cpi", "--verbose"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "Processing codepage 437\n"
            "Processing file: 'f16.psf'\n"
            "Warning: This program contains no mapping for codepage 5000.\n"
            "The first 256 characters of provided PSFs will be used.\n"
            "Processing file: 'f8.psf'\n"
            "Processing file: 'f14.psf'\n");
  // Without a mapping the fonts keep their own glyph order.
  const cpi_reader::File file = cpi("out.cpi");
  ASSERT_EQ(file.pages.size(), 2u);
  // Codepage 5000 holds only the 8 and 14 pixel fonts.
  for (int height : {8, 14}) {
    expect_glyphs(font_of(file.pages[1], height), font_of_height(height), same);
  }
}

// Options, checked in the file they give.
struct OptionCase {
  // Inserted after the first codepage and its font, so options are also read in the middle of the
  // arguments.
  std::vector<std::string> options;
  const char *format;
  const char *devname;
  // The text expected between the end of the data and the end of the file.
  std::string comment;
};

// Each option is cut to 30 characters so the 1200-character comment case does not flood the test
// name.
void PrintTo(const OptionCase &c, std::ostream *os) {
  for (const std::string &option : c.options)
    *os << option.substr(0, 30) << ' ';
}

class PagorilOptions : public PagorilCli, public testing::WithParamInterface<OptionCase> {};

TEST_P(PagorilOptions, ShapeTheFile) {
  std::vector<std::string> args = {"+437=rev.txt", "f8.psf", "+850=seven.txt", "f8.psf", "out.cpi"};
  args.insert(args.begin() + 2, GetParam().options.begin(), GetParam().options.end());
  const RunResult result = pagoril(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const Bytes bytes = testsupport::read_file(path("out.cpi"));
  const cpi_reader::File file = parse(bytes);
  EXPECT_EQ(file.format, GetParam().format);
  ASSERT_EQ(file.pages.size(), 2u);
  for (const cpi_reader::Codepage &page : file.pages)
    EXPECT_EQ(page.devname, GetParam().devname);
  ASSERT_LE(file.data_end, bytes.size());
  // Whatever follows the data is taken as the comment.
  EXPECT_EQ(std::string(bytes.begin() + file.data_end, bytes.end()), GetParam().comment);
}

// The cases show the device name cut to eight characters and padded with spaces, the last of a
// repeated option winning, "--", "-" and "/" prefixes with NT and DRFONT in any case, an empty
// --comment clearing an earlier one, and a 1200-character comment kept to 999 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagorilOptions,
    testing::Values(
        OptionCase{{}, "FONT   ", "EGA     ", ""},
        OptionCase{{"--device=VGA"}, "FONT   ", "VGA     ", ""},
        OptionCase{{"--device=ABCDEFGHIJ"}, "FONT   ", "ABCDEFGH", ""},
        OptionCase{{"--device="}, "FONT   ", "        ", ""},
        OptionCase{{"--device=ONE", "/device=TWO"}, "FONT   ", "TWO     ", ""},
        OptionCase{{"--NT"}, "FONT.NT", "EGA     ", ""},
        OptionCase{{"-Nt"}, "FONT.NT", "EGA     ", ""},
        OptionCase{{"/DRFONT"}, "DRFONT ", "EGA     ", ""},
        OptionCase{{"--comment=made by a test"}, "FONT   ", "EGA     ", "made by a test"},
        OptionCase{{"--comment=first", "--comment=second=2"}, "FONT   ", "EGA     ", "second=2"},
        OptionCase{{"--comment=x", "--comment="}, "FONT   ", "EGA     ", ""},
        OptionCase{{"--drfont", "--comment=" + std::string(1200, 'c')},
                   "DRFONT ",
                   "EGA     ",
                   std::string(999, 'c')}));

// Each help form, even after a complete set of arguments, prints the usage to stdout with status 0
// and builds nothing.
TEST_F(PagorilCli, HelpGoesToStandardOutputAndNamesEveryForm) {
  for (const char *help : {"-h", "-help", "/help", "--help"}) {
    SCOPED_TRACE(help);
    const RunResult result = pagoril({"+437", "f8.psf", "out.cpi", help});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // rfind at position 0 returns 0 only when the output starts with this line.
    EXPECT_EQ(result.out.rfind("Builds a .CPI codepage file from one or more .PSF fonts\n", 0), 0u);
    for (const char *form :
         {"+nnn ", "+nnn=mapping", "@listfile", "\n  --  ", "- writes to the",
          "- reads it from the standard input", "--quiet", "--codepages", "pagoril(1)"}) {
      EXPECT_NE(result.out.find(form), std::string::npos) << form;
    }
    EXPECT_FALSE(exists("out.cpi"));
  }
}

// Runs that fail: the message, status 1, and no output file left behind.
struct FailureCase {
  const char *name;
  std::vector<std::string> args;
  std::string err;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.name;
}

// One glyph of 256 pixels wide and one 256 pixels tall, each just past the 255 limit of a CPI
// font.
class PagorilFailures : public PagorilCli, public testing::WithParamInterface<FailureCase> {
 protected:
  void SetUp() override {
    PagorilCli::SetUp();
    font("wide.psf", {.width = 256, .length = 1, .unicode = false});
    font("tall.psf", {.height = 256, .length = 1, .unicode = false});
  }
};

// A failure gives status 1, exactly the expected stderr, nothing on stdout and no out.cpi.
TEST_P(PagorilFailures, LeaveNoOutputFile) {
  const RunResult result = pagoril(GetParam().args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, GetParam().err);
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(exists("out.cpi"));
}

// "verbose" and "device" must be given in lower case, unlike NT and DRFONT; FontTooTall shows the
// mapping warning printed before the size check fails; the lambda names each case after its name
// field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagorilFailures,
    testing::Values(
        FailureCase{"FontBeforeCodepage",
                    {"f8.psf", "+437=rev.txt", "out.cpi"},
                    "pagoril: No codepage specified for first PSF file.\n"},
        FailureCase{"DrfontAndNt",
                    {"--drfont", "+437=rev.txt", "f8.psf", "out.cpi", "--nt"},
                    "pagoril: Output format can't be both DRFONT and FONT.NT\n"},
        FailureCase{"MissingFont",
                    {"+437=rev.txt", "f8.psf", "missing.psf", "out.cpi"},
                    "missing.psf: No such file or directory\npagoril: Cannot open font file.\n"},
        FailureCase{"NotAPsfFont",
                    {"+437=rev.txt", "seven.txt", "out.cpi"},
                    "pagoril: seven.txt: File is not a PSF file\n"},
        FailureCase{"DrfontWithoutFonts",
                    {"--drfont", "+850", "out.cpi"},
                    "pagoril: Attempt to save an empty file\n"},
        FailureCase{"CodepageAbove65535",
                    {"+70000", "f8.psf", "out.cpi"},
                    "pagoril: Codepage number in '+70000' is too large (at most 65535)\n"},
        FailureCase{"FontTooWide",
                    {"+437=rev.txt", "wide.psf", "out.cpi"},
                    "pagoril: Font wide.psf is too large for a CPI file "
                    "(at most 255 by 255 pixels)\n"},
        FailureCase{"FontTooTall",
                    {"+5000", "tall.psf", "out.cpi"},
                    "Warning: This program contains no mapping for codepage 5000.\n"
                    "The first 256 characters of provided PSFs will be used.\n"
                    "pagoril: Font tall.psf is too large for a CPI file "
                    "(at most 255 by 255 pixels)\n"},
        FailureCase{"VerboseInCapitals",
                    {"+437", "f8.psf", "out.cpi", "--Verbose"},
                    "pagoril: Unknown option: Verbose\n"},
        FailureCase{"DeviceInCapitals",
                    {"--Device=x", "+437", "f8.psf", "out.cpi"},
                    "pagoril: Unknown option: Device\n"}),
    [](const auto &info) { return std::string(info.param.name); });

using Args = std::vector<std::string>;

// With no font given, each layout refuses with the same message, and so does a lone codepage
// argument with no output name.
TEST_F(PagorilCli, RunWithoutFontsWritesNothingInEveryLayout) {
  for (const Args &args : {Args{"+850", "out.cpi"}, Args{"--nt", "+850", "out.cpi"},
                           Args{"--drfont", "+850", "out.cpi"}, Args{"+437"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const RunResult result = pagoril(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pagoril: Attempt to save an empty file\n");
    EXPECT_FALSE(exists("out.cpi"));
  }
}

TEST_F(PagorilCli, MappingNamedAfterEqualsMustBeFound) {
  testsupport::write_file(path("bad.txt"), "A1 U+0041\n");
  struct Case {
    const char *arg;
    std::string err;
  };
  const Case cases[] = {
      {"+437=bad.txt",
       "bad.txt: File format error on line 1\nLine does not start with a '0'.\n"
       "pagoril: Codepage 437: mapping bad.txt is not a valid mapping file\n"},
      {"+437=cp850",
       "pagoril: Codepage 437: mapping cp850 is no built-in table or alias, and cannot be "
       "read as a file: No such file or directory\n"},
      {"+437=my850.txt",
       "pagoril: Codepage 437: mapping my850.txt is no built-in table or alias, and cannot be "
       "read as a file: No such file or directory\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arg);
    const RunResult result = pagoril({c.arg, "f8.psf", "out.cpi"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(exists("out.cpi"));
  }
  // Without "=", a codepage without a table keeps the fonts' own order.
  const RunResult unmapped = pagoril({"+5000", "f8.psf", "out.cpi"});
  EXPECT_EQ(unmapped.status, 0);
  EXPECT_EQ(unmapped.err,
            "Warning: This program contains no mapping for codepage 5000.\n"
            "The first 256 characters of provided PSFs will be used.\n");
}

}  // namespace
}  // namespace pagoril_test
