// glyvane as the one-font converter, run as a user would: PSF and compressed
// PSF fonts in, PSF, the text description and pictures out, a font cut to a
// codepage (checked against what pagoril makes of the same font), a font
// taken from a CPI file, and the inputs and outputs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../cpi/cpi_reader.h"
#include "mappings.h"
#include "psflib.h"
#include "testsupport.h"

namespace {

using testsupport::Bytes;
using testsupport::gzip;
using testsupport::RunResult;
using testsupport::TempDir;

// A font written with the library: glyph k drawn from k (no two alike, none
// blank), labelled with labels[k] when a table is asked for.
Bytes make_font(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t> &labels,
                bool table = true) {
  // The font is written to a temporary stream and read back as bytes, so tests get exactly what
  // psf_file_write produces.
  psf_file font;
  psf_file_new(&font);
  const auto count = static_cast<std::uint32_t>(labels.size());
  EXPECT_EQ(psf_file_create(&font, width, height, count, table ? 1 : 0), PSF_E_OK);
  // row is the number of bytes per pixel row, so the bytes at r * row + row - 1 are the last byte
  // of each row.
  const std::uint32_t row = (width + 7) / 8;
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint8_t *glyph = font.psf_data + k * font.psf_charlen;
    glyph[0] = static_cast<std::uint8_t>(k + 1);
    // The 0x80 bit keeps the last byte nonzero, and k >> 8 tells apart glyphs whose first bytes
    // wrap to the same value: k = 0 and k = 256 both start with 1, but end with 0x80 and 0x81.
    glyph[font.psf_charlen - 1] = static_cast<std::uint8_t>((k >> 8) | 0x80);
    if (row > 1) glyph[1] = static_cast<std::uint8_t>(k >> 3);
    if (width % 8 != 0) {  // no ink beyond the width
      // This clears the bits past the width in each row's last byte. At width 12, 12 % 8 = 4 and
      // 0xFF00 >> 4 = 0x0FF0, which becomes 0xF0 as a byte and keeps four columns. At width 7 the
      // mask is 0xFE.
      const auto mask = static_cast<std::uint8_t>(0xFF00 >> (width % 8));
      for (std::uint32_t r = 0; r < height; ++r)
        glyph[r * row + row - 1] &= mask;
    }
    if (table) {
      // k is cast to 16 bits for psf_unicode_add, so glyph indexes here stay below 65536.
      EXPECT_EQ(psf_unicode_add(&font, static_cast<std::uint16_t>(k), labels[k]), 0);
    }
  }
  std::FILE *fp = std::tmpfile();
  EXPECT_EQ(psf_file_write(&font, fp), PSF_E_OK);
  psf_file_delete(&font);
  std::rewind(fp);
  Bytes bytes;
  for (int c; (c = std::getc(fp)) != EOF;)
    bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(fp);
  return bytes;
}

// Every value the codepages of the cross-check ask for, one glyph each; the
// values of every seventh glyph are left out, so that some positions stay
// blank.
std::vector<std::uint32_t> codepage_values() {
  // The set sorts the values and drops repeats across the codepages. The PSF_MAP_SECONDARY marker
  // itself is skipped, but the values after it are still taken; banned values are left out.
  std::set<std::uint32_t> values;
  for (const char *name : {"437", "850", "866", "737", "862", "864", "1252"}) {
    const psf_mapping *map = psf_find_mapping(name);
    for (int code = 0; code < 256; ++code)
      for (const std::uint32_t *v = map->pm_lists[code]; *v != PSF_MAP_END; ++v)
        if (*v != PSF_MAP_SECONDARY && psf_unicode_banned(*v) == PSF_E_OK) values.insert(*v);
  }
  std::vector<std::uint32_t> kept;
  std::size_t n = 0;
  // Sorted positions 3, 10, 17 and so on are dropped, which is one value in seven.
  for (std::uint32_t v : values)
    if (n++ % 7 != 3) kept.push_back(v);
  return kept;
}

// Each test gets its own temporary folder as the working folder of both programs, so relative file
// names there and the read and write helpers refer to the same files.
class GlyvaneDirections : public testing::Test {
 protected:
  std::string path(const std::string &name) const { return dir_.file(name); }
  RunResult glyvane(const std::vector<std::string> &args, const std::string &input = "") const {
    return testsupport::run_program(GLYVANE_PATH, args, input, dir_.path().string(), "glyvane");
  }
  RunResult pagoril(const std::vector<std::string> &args) const {
    return testsupport::run_program(PAGORIL_PATH, args, "", dir_.path().string(), "pagoril");
  }
  Bytes read(const std::string &name) const { return testsupport::read_file(path(name)); }
  void write(const std::string &name, const Bytes &bytes) const {
    testsupport::write_file(path(name), bytes);
  }

 private:
  TempDir dir_;
};

TEST_F(GlyvaneDirections, PsfFontsConvertAndComeBackFromTheirDescription) {
  std::vector<std::uint32_t> labels;
  // The first 200 glyphs get U+0020 upward, and the rest get U+1F6C8 to U+1F72B, above 16 bits.
  // Together with 300 glyphs and a 12-pixel width, the font needs PSF2.
  for (std::uint32_t k = 0; k < 300; ++k)
    labels.push_back(k < 200 ? 0x20 + k : 0x1F600 + k);
  const Bytes font = make_font(12, 10, labels);
  write("f.psf", font);
  write("f.psf.gz", gzip(font));

  for (const char *input : {"f.psf", "f.psf.gz"}) {
    SCOPED_TRACE(input);
    const RunResult same = glyvane({input, "out.psf"});
    EXPECT_EQ(same.status, 0) << same.err;
    // The gzip input must also give the uncompressed font, byte for byte.
    EXPECT_EQ(read("out.psf"), font);
    const RunResult text = glyvane({"--text", input, "f.txt"});
    EXPECT_EQ(text.status, 0) << text.err;
    const RunResult back = glyvane({"f.txt", "back.psf"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(read("back.psf"), font);
  }
  // The same through pipes: description on the standard output, read back
  // from the standard input.
  const RunResult text = glyvane({"--text", "f.psf"});
  ASSERT_EQ(text.status, 0);
  // U+0041 is the label of k = 0x21, which is 0x20 + 0x21.
  EXPECT_NE(text.out.find("Unicode: [00000041];"), std::string::npos);
  // "-" names the standard input as the input file.
  const RunResult back = glyvane({"-", "piped.psf"}, text.out);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(read("piped.psf"), font);
}

TEST_F(GlyvaneDirections, Psf1ConversionSaysWhatItCuts) {
  std::vector<std::uint32_t> labels;
  for (std::uint32_t k = 0; k < 600; ++k)
    labels.push_back(k == 7 ? 0x1F600 : 0x100 + k);
  write("f.psf", make_font(12, 8, labels));
  const RunResult result = glyvane({"--psf1", "f.psf", "out.psf"});
  EXPECT_EQ(result.status, 0);
  // Each limit gets its own warning, with counts taken from this font: 12 - 8 = 4 columns, 600 -
  // 512 = 88 glyphs, and the one label U+1F600.
  EXPECT_EQ(result.err,
            "Warning: PSF1 glyphs are 8 pixels wide: the 4 pixel columns right of the eighth are "
            "cut\n"
            "Warning: PSF1 holds at most 512 glyphs: the last 88 are dropped\n"
            "Warning: a PSF1 Unicode table holds 16-bit values: 1 values above U+FFFF (with the "
            "sequences they belong to) are left out\n");
  const Bytes out = read("out.psf");
  // 0x36 0x04 is the PSF1 magic. Mode 0x03 sets the 512-glyph and table bits, and 0x08 is the
  // glyph height.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x36, 0x04, 0x03, 0x08}));
}

TEST_F(GlyvaneDirections, Psf1FontsBecomePsf2UnlessAskedAndComeBackWithPsf1) {
  std::vector<std::uint32_t> labels;
  for (std::uint32_t k = 0; k < 256; ++k)
    labels.push_back(0x400 + k);
  write("f2.psf", make_font(8, 14, labels));
  ASSERT_EQ(glyvane({"--psf1", "f2.psf", "f1.psf"}).status, 0);
  const Bytes psf1 = read("f1.psf");
  // 256 glyphs 8 pixels wide with values below U+FFFF fit PSF1 without cuts.
  ASSERT_EQ(psf1[0], 0x36);

  ASSERT_EQ(glyvane({"f1.psf", "out.psf"}).status, 0);
  // 0x72 is the first byte of the PSF2 magic.
  EXPECT_EQ(read("out.psf")[0], 0x72) << "PSF2 is the default output";
  ASSERT_EQ(glyvane({"--text", "f1.psf", "f1.txt"}).status, 0);
  ASSERT_EQ(glyvane({"--psf1", "f1.txt", "back.psf"}).status, 0);
  EXPECT_EQ(read("back.psf"), psf1);
}

// The glyphs of a font cut to a codepage are, position by position, those
// that pagoril stores for that codepage from the same font.
TEST_F(GlyvaneDirections, CodepageCutMatchesPagoril) {
  write("f.psf", make_font(8, 16, codepage_values()));
  // In this mapping file, code 0x41 is labelled U+0391, while the glyph shown there is that of
  // U+0042.
  testsupport::write_file(path("map.txt"), "0x00-0xff idem\n0x41 U+0391 U*0042\n");
  for (const char *codepage : {"437", "850", "866", "737", "862", "864", "1252", "./map.txt"}) {
    SCOPED_TRACE(codepage);
    const RunResult cut = glyvane({std::string("--codepage=") + codepage, "f.psf", "cut.psf"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    // pagoril stores the same font under the same codepage into a CPI file, whose first page and
    // font are compared below.
    const RunResult cpi = pagoril({"--quiet", std::string("+1=") + codepage, "f.psf", "f.cpi"});
    ASSERT_EQ(cpi.status, 0) << cpi.err;

    const Bytes bytes = read("cut.psf");
    psf_file font;
    psf_file_new(&font);
    ASSERT_EQ(psf_memory_read(&font, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
    cpi_reader::File file;
    std::string error;
    ASSERT_TRUE(cpi_reader::parse(read("f.cpi"), file, error)) << error;
    const cpi_reader::Font &stored = file.pages.at(0).fonts.at(0);
    ASSERT_EQ(font.psf_length, 256u);
    for (int p = 0; p < 256; ++p) {
      // At width 8 and height 16, each glyph is 16 bytes.
      const Bytes glyph(font.psf_data + p * 16, font.psf_data + (p + 1) * 16);
      EXPECT_EQ(glyph, stored.glyph(p)) << "position " << p;
    }
    // The table names each position's characters: 0x41 of the mapping file
    // is labelled Alpha even though the font shows its secondary B there.
    const psf_mapping *map = psf_find_mapping(
        std::string(codepage).substr(std::string(codepage).rfind('/') + 1).c_str());
    if (map != nullptr) {
      EXPECT_EQ(font.psf_dirents[0x41]->ud_token, map->pm_lists[0x41][0]);
    }
    psf_file_delete(&font);
  }
  const RunResult listed = glyvane({"--codepage=./map.txt", "f.psf", "cut.psf"});
  // All the mapping file's notes must come on one line of standard error.
  EXPECT_EQ(std::count(listed.err.begin(), listed.err.end(), '\n'), 1) << "one line for all";
}

TEST_F(GlyvaneDirections, CodepageCutReportsBlanksOnceAndNeedsATable) {
  std::vector<std::uint32_t> labels;
  for (std::uint32_t k = 0x20; k < 0x7F; ++k)
    labels.push_back(k);
  write("ascii.psf", make_font(8, 8, labels));
  const RunResult cut = glyvane({"--codepage=CP367", "ascii.psf", "out.psf"});
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.err, "");
  const RunResult blanks = glyvane({"--codepage=8859-1", "ascii.psf", "out.psf"});
  EXPECT_EQ(blanks.status, 0);
  // rfind with position 0 checks that the message starts with this text, whatever codes it lists
  // after 02.
  EXPECT_EQ(blanks.err.rfind("Warning: 129 of the 256 characters of codepage 8859-1 have no glyph "
                             "in the font and stay blank: 00 01 02",
                             0),
            0u)
      << blanks.err;
  // The blank codes are gathered into a single warning line.
  EXPECT_EQ(std::count(blanks.err.begin(), blanks.err.end(), '\n'), 1);

  write("bare.psf", make_font(8, 8, labels, false));
  const RunResult bare = glyvane({"--codepage=437", "bare.psf", "out.psf"});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.err,
            "glyvane: The font has no Unicode table, so no codepage can be cut from it\n");
  const RunResult unknown = glyvane({"--codepage=cp999", "ascii.psf", "out.psf"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err,
            "glyvane: Codepage cp999: no built-in table, alias or readable mapping file of that "
            "name\n");
}

// A font put into a CPI file by pagoril and taken out again by glyvane: the
// glyphs pagoril placed, with the codepage's Unicode values.
TEST_F(GlyvaneDirections, FontComesBackOutOfACpiFile) {
  write("f.psf", make_font(8, 16, codepage_values()));
  write("g.psf", make_font(8, 8, codepage_values()));
  // The CPI file holds codepage 850 with the 16- and 8-line fonts and codepage 437 with the
  // 16-line one. The direct cut of f.psf to 850 then serves as the expected result.
  ASSERT_EQ(pagoril({"--quiet", "+850", "f.psf", "g.psf", "+437", "f.psf", "out.cpi"}).status, 0);
  ASSERT_EQ(glyvane({"--codepage=850", "f.psf", "cut.psf"}).status, 0);

  // CP850 finds the page stored as 850, and --height=16 picks f's font out of the two fonts on
  // that page.
  const RunResult taken = glyvane({"--codepage=CP850", "--height=16", "out.cpi", "x.psf"});
  EXPECT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(read("x.psf"), read("cut.psf"));

  const RunResult several = glyvane({"out.cpi", "x.psf"});
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.err,
            "glyvane: CPI file out.cpi holds several fonts (850: 16x8, 8x8; 437: 16x8); "
            "choose one with --codepage=N and --height=H (and --width=W where two share a "
            "height)\n");
}

TEST_F(GlyvaneDirections, PictureOfAFont) {
  std::vector<std::uint32_t> labels(20, 0x41);
  write("f.psf", make_font(7, 9, labels, false));
  const RunResult picture = glyvane({"--png", "--scale=3", "f.psf", "f.png"});
  EXPECT_EQ(picture.status, 0) << picture.err;
  const Bytes png = read("f.png");
  // This makes sure the file is long enough before its first eight bytes, the PNG signature, are
  // read.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
            (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // Writes to /dev/full fail with ENOSPC, so a write failure must produce status 1 and errno's
  // text.
  const RunResult full = glyvane({"--png", "f.psf", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "glyvane: No space left on device\n");
  const RunResult scale = glyvane({"--png", "--scale=17", "f.psf", "f.png"});
  EXPECT_EQ(scale.status, 1);
  EXPECT_EQ(scale.err, "glyvane: Option scale needs a number from 1 to 16 (scale=N)\n");
}

TEST_F(GlyvaneDirections, InputsOfNoKnownFormatAreRefusedByName) {
  write("junk.bin", Bytes{0x00, 0x01, 0x02, 0x03, 0xFE});
  const RunResult result = glyvane({"junk.bin", "out.psf"});
  EXPECT_EQ(result.status, 1);
  // The message must start with the file name and the list of formats; only its start is compared.
  EXPECT_EQ(result.err.rfind("glyvane: junk.bin: not a font glyvane reads (expected a text font "
                             "description, a PSF1 or PSF2 font, a CPI file, or a font FreeType "
                             "reads",
                             0),
            0u)
      << result.err;
  // A refused input must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(path("out.psf")));
}

TEST_F(GlyvaneDirections, BinaryFontsAreNotWrittenToATerminal) {
  write("f.psf", make_font(8, 8, {0x41}));
  // script gives the program a terminal as its standard output.
  const RunResult result = testsupport::run_program(
      "/usr/bin/script", {"-qec", std::string(GLYVANE_PATH) + " " + path("f.psf"), "/dev/null"});
  // A negative status is taken to mean that script could not be run.
  if (result.status < 0) GTEST_SKIP() << "script is not available";
  EXPECT_NE(result.out.find("Refusing to write a binary font to a terminal"), std::string::npos)
      << result.out;
  const RunResult text = testsupport::run_program(
      "/usr/bin/script",
      {"-qec", std::string(GLYVANE_PATH) + " --text " + path("f.psf"), "/dev/null"});
  // A text description may go to a terminal, so the PSF2 header line must appear.
  EXPECT_NE(text.out.find("%PSF2"), std::string::npos) << text.out;
}

}  // namespace
