// Hostile inputs run through the programs: each gives a clear message (the
// one it gives now, recorded here) or a clean success, and stays within
// 256 MiB of address space and a time limit, however much the input claims.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "child_run.h"
#include "fixtures.h"

namespace reliability {
namespace {

using testsupport::Bytes;
using testsupport::TempDir;
using testsupport::write_file;

// 256ul << 20 is 268,435,456 bytes, the cap on each child's address space, so an input claiming
// gigabytes must fail or succeed without the program allocating that much.
constexpr unsigned long kAddressSpace = 256ul << 20;

enum class Program { glyvane, pagoril };

// One row of the table: the input, how it reaches the program, and the result expected from it.
struct HostileCase {
  const char *name;
  Program program;
  Bytes input;                    // the file named "input" in the run's folder
  std::vector<std::string> args;  // "input" and "out" are names in that folder
  bool through_pipe;              // the input comes on the standard input instead
  // Expected exit status; it also decides the last check, where status 0 requires the "out" file
  // to exist and any other status requires it to be absent.
  int status;
  std::string message;  // a line the standard error must hold; empty for none
  // Time limit for the child; the two 400000-entry cases lower it to 10 so that reading in more
  // than linear time fails.
  unsigned seconds = 20;
  // Defaulted so that rows which need no forbidden text can stop after the time limit or the
  // message.
  std::string absent = {};  // a text the standard error must not hold; empty for none
};

Bytes bytes_of(const std::string &text) {
  return testsupport::to_bytes(text);
}

// Takes a by value so it can append b in place and return a + b without changing the caller's
// bytes.
Bytes cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Concatenates times copies of piece; times 0 gives an empty result.
Bytes repeat(const Bytes &piece, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i)
    out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// A font of 256 blank 8-by-8 glyphs with a Unicode flag, followed by table.
Bytes psf2_with_table(const Bytes &table) {
  // 2048 is 256 glyphs of 8 one-byte rows, so the table starts right after the bitmaps.
  return cat(cat(psf2_header(1, 256, 8, 8, 8), Bytes(2048, 0)), table);
}

// A PSF1 header: magic 0x36 0x04, mode 0x02 (has a Unicode table, 256 glyphs) and 8 bytes per
// glyph, so 2048 zero bytes hold all bitmaps before the table.
Bytes psf1_with_table(const Bytes &table) {
  return cat(cat(Bytes{0x36, 0x04, 0x02, 0x08}, Bytes(2048, 0)), table);
}

// One 0xFF terminator for each glyph, closing the lists of glyphs that have no entries.
Bytes end_marks(std::size_t glyphs) {
  return Bytes(glyphs, 0xFF);
}

// A binary map whose header count may claim any number of values, while the body always holds 256
// pairs of a code and PSF_MAP_END: 128 + 256 * 8 = 2176 bytes, whatever the count.
Bytes binary_map(std::uint32_t count) {
  Bytes bytes = bytes_of("VORNDALE CODEPAGE MAP\r\n\x1a");
  bytes.resize(64, 0);
  put32(bytes, count);
  bytes.resize(128, 0);
  for (std::uint32_t code = 0; code < 256; ++code) {
    put32(bytes, code);
    put32(bytes, PSF_MAP_END);
  }
  return bytes;
}

// Length and height are strings so that a case can give values that no integer type holds, such as
// "99999999999".
std::string header_of(const std::string &length, const std::string &height) {
  return "%PSF2\nVersion: 0\nFlags: 1\nLength: " + length + "\nWidth: 8\nHeight: " + height +
         "\n%\n";
}

const std::vector<std::string> kFont = {"+437", "input", "out"};
// The "--" ends the options, so "-" is read as a file name meaning the standard input.
const std::vector<std::string> kFontFromPipe = {"+437", "--", "-", "out"};
const std::vector<std::string> kDescription = {"input", "out"};

std::vector<HostileCase> pagoril_cases() {
  // Glyph count times glyph size is 0xFFFF * 0xFFFF = 4,294,836,225 bytes, just under 2^32; the
  // reader must reach the end of the file before it allocates that much.
  const Bytes four_gib = psf2_header(0, 0xFFFF, 0xFFFF, 0xFF, 0xFF);
  // 0x100000 * 0x1000 is exactly 2^32, one past what 32 bits hold.
  const Bytes beyond_32_bits = psf2_header(0, 0x100000, 0x1000, 64, 64);
  // Eight spare bytes after the header so that its size field can claim more than the file holds.
  const Bytes huge_header = cat(psf2_header(0, 1, 1, 1, 8), Bytes(8, 0));
  Bytes huge_header_size = huge_header;
  // Bytes 8 to 11 of a PSF2 header are its header size, here 0xFFFFFFFF.
  huge_header_size[8] = huge_header_size[9] = huge_header_size[10] = huge_header_size[11] = 0xFF;
  // Fields in order: name, program, input, args, pipe, status, message, then an optional time
  // limit and forbidden text; pipe cases expect the file name "-" in their message.
  return {
      {"psf_promising_4_gib", Program::pagoril, four_gib, kFont, false, 1,
       "Font file input ends before the end of its glyphs"},
      {"psf_promising_4_gib_pipe", Program::pagoril, four_gib, kFontFromPipe, true, 1,
       "Font file - ends before the end of its glyphs"},
      {"psf_bitmaps_beyond_32_bits", Program::pagoril, beyond_32_bits, kFont, false, 1,
       "File is not a PSF file"},
      {"psf_bitmaps_beyond_32_bits_pipe", Program::pagoril, beyond_32_bits, kFontFromPipe, true, 1,
       "File is not a PSF file"},
      {"psf_count_times_size_overflows", Program::pagoril, psf2_header(0, 0x10000, 0x10000, 16, 8),
       kFont, false, 1, "File is not a PSF file"},
      {"psf_glyph_too_small_for_rows", Program::pagoril,
       cat(psf2_header(0, 256, 1, 16, 8), Bytes(256, 0)), kFont, false, 1,
       "File is not a PSF file"},
      {"psf_header_size_4_gib", Program::pagoril, huge_header_size, kFont, false, 1,
       "Font file input ends before the end of its glyphs"},
      {"psf_header_size_4_gib_pipe", Program::pagoril, huge_header_size, kFontFromPipe, true, 1,
       "Font file - ends before the end of its glyphs"},
      {"psf_4_gi_glyphs_of_no_bytes",
       Program::pagoril,
       psf2_header(0, 0xFFFFFFFF, 0, 0, 0),
       {"--drfont", "+437", "input", "out"},
       false,
       1,
       "Font file input has glyphs of 0 by 0 pixels: no CPI font can be made of it"},
      {"psf_glyphs_of_no_rows",
       Program::pagoril,
       psf2_header(0, 256, 0, 0, 8),
       {"--drfont", "+437", "input", "+850", "input", "out"},
       false,
       1,
       "Font file input has glyphs of 0 by 8 pixels: no CPI font can be made of it"},
      {"psf2_table_cut_short", Program::pagoril, psf2_with_table(repeat({0x41, 0xFF}, 10)), kFont,
       false, 1, "Font file input: its Unicode table is cut short or malformed"},
      {"psf2_table_cut_short_pipe", Program::pagoril, psf2_with_table(repeat({0x41, 0xFF}, 10)),
       kFontFromPipe, true, 1, "Font file -: its Unicode table is cut short or malformed"},
      {"psf2_table_without_end_marks", Program::pagoril, psf2_with_table(Bytes(300, 0x41)), kFont,
       false, 1, "Font file input: its Unicode table is cut short or malformed"},
      {"psf1_table_without_end_marks", Program::pagoril,
       psf1_with_table(repeat({0x41, 0x00}, 5000)), kFont, false, 1,
       "Font file input: its Unicode table is cut short or malformed"},
      {"psf2_overlong_utf8_accepted", Program::pagoril,
       psf2_with_table(cat({0xC0, 0x80, 0xFF}, end_marks(255))), kFont, false, 0, ""},
      {"psf2_six_byte_utf8_accepted", Program::pagoril,
       psf2_with_table(cat({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xFF}, end_marks(255))), kFont,
       false, 0, ""},
      {"psf2_continuation_byte_as_lead", Program::pagoril,
       psf2_with_table(cat({0x80, 0xFF}, end_marks(255))), kFont, false, 1,
       "Font file input: its Unicode table is cut short or malformed"},
      {"psf2_utf8_cut_by_end_of_file", Program::pagoril, psf2_with_table({0x41, 0xFF, 0xF4, 0x8F}),
       kFont, false, 1, "Font file input: its Unicode table is cut short or malformed"},
      // Each entry is appended at the end of its glyph's list; a table that
      // gives one glyph hundreds of thousands of entries must still read in
      // time linear in its size.
      {"psf2_one_glyph_with_400000_entries", Program::pagoril,
       psf2_with_table(cat(Bytes(400000, 0x41), end_marks(256))), kFont, false, 0, "", 10},
      {"psf1_one_glyph_with_400000_entries", Program::pagoril,
       psf1_with_table(cat(repeat({0x41, 0x00}, 400000), repeat({0xFF, 0xFF}, 256))), kFont, false,
       0, "", 10},
      // The value area holds what the lists take, not what the count claims.
      {"binary_map_count_2_gib_values",
       Program::pagoril,
       binary_map(0x7FFFFFFF),
       {"+437=./input", "font", "out"},
       false,
       0,
       "",
       20,
       "no mapping for codepage"},
      {"binary_map_count_4_gib_values",
       Program::pagoril,
       binary_map(0xFFFFFFFF),
       {"+437=./input", "font", "out"},
       false,
       1,
       "Line does not start with a '0'."},
      {"text_map_value_beyond_32_bits",
       Program::pagoril,
       bytes_of("0x41 U+FFFFFFFFFF\n"),
       {"+437=./input", "font", "out"},
       false,
       1,
       "'u+ffffffffff' is too large: a value has at most 32 bits (0xffffffff)."},
      {"text_map_range_beyond_32_bits",
       Program::pagoril,
       bytes_of("0x0-0xFFFFFFFFFFFF idem\n0x0-0xFFFFFFFF U+41\n0xFFFFFFFF idem\n"),
       {"+437=./input", "font", "out"},
       false,
       0,
       ""},
      {"text_map_line_of_60_kib",
       Program::pagoril,
       bytes_of("0x41 " + std::string(60000, '9')),
       {"+437=./input", "font", "out"},
       false,
       1,
       "Line does not start with a '0'."},
      {"list_file_line_of_60_kib",
       Program::pagoril,
       bytes_of(std::string(60000, 'x') + " font\n"),
       {"+437", "@input"},
       false,
       1,
       "File name too long"},
  };
}

std::vector<HostileCase> glyvane_cases() {
  // A fixed arithmetic pattern rather than random bytes, so every run gives the program the same
  // junk.
  Bytes junk(4096);
  for (std::size_t i = 0; i < junk.size(); ++i)
    junk[i] = static_cast<std::uint8_t>((i * 7919 + 13) >> 3);
  // The loop runs 65537 times, giving 65536 empty sections for glyphs 0 to 65535 and then a
  // section with a Unicode line for glyph 65536, inside the claimed length of 70000.
  std::string many_sections = header_of("70000", "1");
  for (int glyph = 0; glyph <= 65536; ++glyph)
    many_sections += glyph == 65536 ? "Unicode: [41];\n%\n" : "%\n";
  return {
      {"description_line_of_60_kib", Program::glyvane,
       bytes_of(header_of("1", "1") + "Bitmap: " + std::string(60000, '#') + "\n"), kDescription,
       false, 0, ""},
      {"description_name_of_60_kib", Program::glyvane,
       bytes_of("%PSF2\n" + std::string(60000, 'V') + ": 3\n"), kDescription, false, 1,
       "Line 2: Not a Variable: Value pair"},
      {"binary_junk_description", Program::glyvane, junk, kDescription, false, 1,
       "FreeType error 0x02: unknown file format)"},
      {"description_of_4_gib", Program::glyvane, bytes_of(header_of("1000000000", "4")),
       kDescription, false, 1, "Out of memory"},
      {"description_beyond_32_bits", Program::glyvane, bytes_of(header_of("2147483647", "3")),
       kDescription, false, 1, "Font is too large"},
      {"description_value_beyond_31_bits", Program::glyvane,
       bytes_of(header_of("99999999999", "3")), kDescription, false, 1,
       "Line 4: Value of 'Length' is out of range"},
      {"unicode_line_past_glyph_65535", Program::glyvane, bytes_of(many_sections), kDescription,
       false, 1, "Character index out of range"},
  };
}

// Googletest prints a failing parameter with this, so only the name is shown, never inputs of up
// to 800000 bytes.
void PrintTo(const HostileCase &c, std::ostream *os) {
  *os << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, ClearResultWithinMemoryAndTime) {
  const HostileCase &c = GetParam();
  // The 4 GB output of this case is only stopped by the address-space cap, so without the cap the
  // run would not be a hostile input but a disk filler.
  if (under_sanitizer && c.name == std::string("description_of_4_gib")) {
    // Without the address-space cap this run would write a 4 GB font.
    GTEST_SKIP() << "needs the address-space cap, which sanitizer builds cannot use";
  }
  // A fresh folder for each case; "font" is a valid 256-glyph font for the map cases that name it
  // as their font.
  TempDir dir;
  write_file(dir.file("input"), c.input);
  write_file(dir.file("font"), make_font(256, 8, 8, true));
  ChildLimits limits;
  limits.address_space = kAddressSpace;
  limits.seconds = c.seconds;
  // Running in the folder lets the relative names "input", "./input", "out" and "@input" resolve
  // there.
  limits.cwd = dir.path().string();
  const char *program = c.program == Program::glyvane ? GLYVANE_PATH : PAGORIL_PATH;
  const ChildResult result =
      run_child(program, c.args, c.through_pipe ? as_text(c.input) : "", limits);
  // A crash fails the case even if its status happens to match.
  EXPECT_FALSE(result.crashed()) << "signal " << result.signal << "\n" << result.err;
  EXPECT_EQ(result.status, c.status) << result.err;
  if (!c.message.empty()) {
    // The trailing newline makes the expected text end a line, so it cannot match as the start of
    // a longer message.
    EXPECT_NE(result.err.find(c.message + "\n"), std::string::npos) << result.err;
  }
  if (!c.absent.empty()) {
    EXPECT_EQ(result.err.find(c.absent), std::string::npos) << result.err;
  }
  // Failing runs must leave no partial output, and successful runs must have written it.
  EXPECT_EQ(std::filesystem::exists(dir.file("out")), c.status == 0);
}

// Used as each test's suffix, so names must be unique and use only letters, digits and
// underscores.
std::string case_name(const ::testing::TestParamInfo<HostileCase> &info) {
  return info.param.name;
}

// Both suites run the same test, one per table.
INSTANTIATE_TEST_SUITE_P(Pagoril, HostileInput, ::testing::ValuesIn(pagoril_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Glyvane, HostileInput, ::testing::ValuesIn(glyvane_cases()), case_name);

}  // namespace
}  // namespace reliability
