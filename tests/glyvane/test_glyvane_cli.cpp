// The glyvane program run as a user would: arguments, standard streams and
// files, exit status, messages, and the bundled sample fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "glyvane_harness.h"
#include "psflib.h"

namespace {

// glyvane's help text as the program prints it when invoked as name.
std::string cnv_help_for(const std::string &name) {
  // The program runs with no arguments besides --help, empty standard input and no working folder
  // given. Only its standard output is kept; the exit status is not checked.
  return testsupport::run_program(GLYVANE_PATH, {"--help"}, "", "", name).out;
}

using glyvane_test::Bytes;
using glyvane_test::convert;
using glyvane_test::kWorkedExample;
using testsupport::TempDir;

#ifdef GLYVANE_PATH

// Each case runs in a fresh folder whose out.psf holds "old contents" beforehand. A case that must
// not write therefore expects those old bytes, and out is empty when the font goes to the file.
struct CliCase {
  const char *name;
  std::vector<std::string> args;           // run in a folder holding out.psf
  std::optional<std::string> description;  // in.txt, when there is one
  std::string input;                       // the standard input
  int status;
  Bytes out;                     // the standard output
  std::string err;               // the standard error
  std::optional<Bytes> written;  // out.psf afterwards; none when removed
};

// The expected fonts come from the in-process converter, so the program must write exactly what
// glyvane_convert writes for each pair of format flags: neither flag gives PSF2, and giving both
// flags is its own case.
TEST(GlyvaneCli, RunsAsAUserWould) {
  const Bytes psf2 = convert(kWorkedExample).out;
  const Bytes psf1 = convert(kWorkedExample, true, false).out;
  const Bytes both = convert(kWorkedExample, true, true).out;
  const std::string old = "old contents";
  const Bytes old_bytes(old.begin(), old.end());
  const std::string help = cnv_help_for("glyvane");
  const std::string worked = kWorkedExample;
  // The options are accepted with -, -- or / in front and after the file names. Every failure
  // exits with 1 and leaves out.psf as it was, while a third name only draws a warning and the
  // conversion still happens.
  const CliCase cases[] = {
      {"stdin to stdout", {}, std::nullopt, worked, 0, psf2, "", old_bytes},
      {"file to file", {"in.txt", "out.psf"}, worked, "", 0, {}, "", psf2},
      {"file to stdout", {"in.txt"}, worked, "", 0, psf2, "", old_bytes},
      {"psf1", {"-psf1", "in.txt", "out.psf"}, worked, "", 0, {}, "", psf1},
      {"psf1 after the names", {"in.txt", "out.psf", "/PSF1"}, worked, "", 0, {}, "", psf1},
      {"psf1 with a value",
       {"--psf1=x", "in.txt", "out.psf"},
       worked,
       "",
       1,
       {},
       "glyvane: Option psf1 takes no value\n",
       old_bytes},
      {"psf2", {"--psf2", "in.txt", "out.psf"}, worked, "", 0, {}, "", psf2},
      {"both", {"-psf2", "-psf1", "in.txt", "out.psf"}, worked, "", 0, {}, "", both},
      {"third name",
       {"in.txt", "out.psf", "extra"},
       worked,
       "",
       0,
       {},
       "glyvane: This program takes two filenames, so 'extra' is ignored.\n",
       psf2},
      {"help",
       {"-h", "in.txt", "out.psf"},
       worked,
       "",
       0,
       Bytes(help.begin(), help.end()),
       "",
       old_bytes},
      {"unknown option",
       {"-x", "in.txt", "out.psf"},
       worked,
       "",
       1,
       {},
       "glyvane: Unknown option: x\n",
       old_bytes},
      {"invalid description",
       {"in.txt", "out.psf"},
       "%PSF1\n",
       "",
       1,
       {},
       "Line 1: Unexpected % line\nglyvane: Invalid input format\n",
       old_bytes},
      {"empty description",
       {"in.txt", "out.psf"},
       "",
       "",
       1,
       {},
       "glyvane: Attempt to save an empty file\n",
       old_bytes},
      {"invalid standard input",
       {},
       std::nullopt,
       "%PSF2\nWidth: 8\n%\n",
       1,
       {},
       "glyvane: Version not set\n",
       old_bytes},
      {"missing input",
       {"missing.txt", "out.psf"},
       std::nullopt,
       "",
       1,
       {},
       "missing.txt: No such file or directory\n",
       old_bytes},
  };
  for (const CliCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // This is written before the run so that an unwritten out.psf shows up as the old bytes.
    testsupport::write_file(dir.file("out.psf"), old);
    if (c.description) testsupport::write_file(dir.file("in.txt"), *c.description);
    auto run =
        testsupport::run_program(GLYVANE_PATH, c.args, c.input, dir.path().string(), "glyvane");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), c.out);
    EXPECT_EQ(run.err, c.err);
    const bool exists = std::filesystem::exists(dir.file("out.psf"));
    EXPECT_EQ(exists, c.written.has_value());
    if (exists && c.written) {
      EXPECT_EQ(testsupport::read_file(dir.file("out.psf")), *c.written);
    }
  }
}

// Each sample description compiles cleanly into a 256-glyph font whose
// printable ASCII glyphs are drawn, distinct and listed under their own code.
TEST(GlyvaneCli, SampleFontsCompile) {
  struct Sample {
    const char *file;
    std::uint32_t height;
  };
  // Each sample is compiled by the program itself, and the result is read back with the library to
  // check its header fields and glyphs.
  for (const Sample sample : {Sample{"sample-8x8.txt", 8}, Sample{"sample-8x16.txt", 16}}) {
    const std::uint32_t height = sample.height;
    SCOPED_TRACE(sample.file);
    TempDir dir;
    auto run = testsupport::run_program(
        GLYVANE_PATH, {std::string(GLYVANE_SAMPLE_DIR) + "/" + sample.file, dir.file("font.psf")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Bytes data = testsupport::read_file(dir.file("font.psf"));
    psf_file font;
    psf_file_new(&font);
    ASSERT_EQ(psf_memory_read(&font, data.data(), static_cast<std::uint32_t>(data.size())),
              PSF_E_OK);
    EXPECT_EQ(font.psf_length, 256u);
    EXPECT_EQ(font.psf_width, 8u);
    EXPECT_EQ(font.psf_height, height);
    EXPECT_EQ(font.psf_flags, 1u);
    // At width 8 each row is one byte, so glyph k is the height bytes starting at k * height.
    auto glyph = [&](std::uint32_t code) {
      return Bytes(font.psf_data + code * height, font.psf_data + (code + 1) * height);
    };
    const Bytes blank(height, 0);
    for (std::uint32_t code = 0; code < 256; ++code) {
      SCOPED_TRACE(code);
      const bool printable = code >= 0x20 && code <= 0x7E;
      std::int32_t found = -1;
      // The lookup succeeds exactly for 0x20 to 0x7E, and each such value must be found at its own
      // code.
      EXPECT_EQ(psf_unicode_lookup(&font, code, &found) == PSF_E_OK, printable);
      if (printable) {
        EXPECT_EQ(found, static_cast<std::int32_t>(code));
      }
      // Only the space and the non-printable codes may be blank.
      EXPECT_EQ(glyph(code) == blank, !printable || code == 0x20);
      // Each printable glyph from 0x21 on is compared with every earlier one, so any two identical
      // glyphs fail; the space is left out because it is blank.
      for (std::uint32_t other = 0x21; printable && other < code; ++other)
        EXPECT_NE(glyph(code), glyph(other)) << "same as " << other;
    }
    psf_file_delete(&font);
  }
}

#endif  // GLYVANE_PATH

}  // namespace
