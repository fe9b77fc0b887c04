// CPI files where pagoril takes fonts: converting between layouts, adding and
// replacing codepages, taking one codepage; and --list, which shows what CPI
// files hold.
#include <string>
#include <vector>

#include "pagoril_fixture.h"

namespace pagoril_test {
namespace {

using Args = std::vector<std::string>;

// The fixture's SetUp builds ega.cpi, which every test reads as input. It holds codepage 437 with
// the rev.txt mapping and codepage 850 with the seven.txt mapping, and each codepage has the
// 16-row font f16 and the 8-row font f8.
class PagorilCpiInput : public PagorilTest {
 protected:
  void SetUp() override {
    font("f16.psf", {.height = 16, .salt = 1});
    font("f8.psf", {.height = 8, .salt = 3});
    font("g16.psf", {.height = 16, .salt = 9});
    glyph_mapping("rev.txt", reversed);
    glyph_mapping("seven.txt", by_seven);
    // Each "+N=file" opens a codepage that takes the fonts after it, up to the next "+", and the
    // last name is the output. The comment "two pages" is 9 bytes long, which --list reports
    // later.
    ASSERT_EQ(pagoril({"--comment=two pages", "+437=rev.txt", "f16.psf", "f8.psf", "+850=seven.txt",
                       "f16.psf", "f8.psf", "ega.cpi"})
                  .status,
              0);
  }
};

TEST_F(PagorilCpiInput, LayoutsConvertBothWays) {
  // ega.cpi was written without a layout option, so converting to DRFONT and back with no option
  // must give the same bytes again. Any difference means the conversion lost something.
  const RunResult to_drfont = pagoril({"--drfont", "ega.cpi", "dr.cpi"});
  ASSERT_EQ(to_drfont.status, 0) << to_drfont.err;
  EXPECT_EQ(to_drfont.err, "");
  EXPECT_EQ(cpi("dr.cpi").format, "DRFONT ");
  const RunResult back = pagoril({"dr.cpi", "back.cpi"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(testsupport::read_file(path("back.cpi")), testsupport::read_file(path("ega.cpi")));

  // FONT.NT gets the same round trip as DRFONT.
  const RunResult nt = pagoril({"--nt", "ega.cpi", "nt.cpi"});
  ASSERT_EQ(nt.status, 0) << nt.err;
  const RunResult from_nt = pagoril({"nt.cpi", "again.cpi"});
  ASSERT_EQ(from_nt.status, 0) << from_nt.err;
  EXPECT_EQ(testsupport::read_file(path("again.cpi")), testsupport::read_file(path("ega.cpi")));
}

TEST_F(PagorilCpiInput, CodepagesAreAddedReplacedOrTakenAlone) {
  // A CPI file given as input keeps its codepages. 850 is already there, so its 16-row font is
  // swapped for g16's, with a warning, and its 8-row font stays. 860 is new and becomes the third
  // page.
  const RunResult replaced =
      pagoril({"ega.cpi", "+850=seven.txt", "g16.psf", "+860=rev.txt", "f8.psf", "new.cpi"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.err, "Codepage 850 already has a 16x8 font; it will be replaced\n");
  const cpi_reader::File file = cpi("new.cpi");
  ASSERT_EQ(file.pages.size(), 3u);
  EXPECT_EQ(file.pages[2].number, 860);
  // Codepage 437 is not named in this run and stays exactly as it was in ega.cpi.
  expect_glyphs(font_of(file.pages[0], 16), {.height = 16, .salt = 1}, reversed);
  expect_glyphs(font_of(file.pages[1], 16), {.height = 16, .salt = 9}, by_seven);
  expect_glyphs(font_of(file.pages[1], 8), {.height = 8, .salt = 3}, by_seven);

  // A bare "+850" without a mapping, placed before a CPI file, takes that one codepage out of it.
  const RunResult alone = pagoril({"+850", "ega.cpi", "cp850.cpi"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const cpi_reader::File one = cpi("cp850.cpi");
  ASSERT_EQ(one.pages.size(), 1u);
  EXPECT_EQ(one.pages[0].number, 850);
  expect_glyphs(font_of(one.pages[0], 8), {.height = 8, .salt = 3}, by_seven);

  // Asking for a codepage the CPI file lacks ends with status 1 and writes no output.
  const RunResult missing = pagoril({"+852", "ega.cpi", "none.cpi"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "pagoril: CPI file ega.cpi holds no codepage 852\n");
  EXPECT_FALSE(exists("none.cpi"));
}

TEST_F(PagorilCpiInput, ListShowsEachFontOnALine) {
  ASSERT_EQ(pagoril({"--drfont", "ega.cpi", "dr.cpi"}).status, 0);
  const RunResult result = pagoril({"--list", "ega.cpi", "dr.cpi"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The FONT file lists each codepage's fonts 16 then 8, as stored, while the DRFONT file lists
  // 8x8 first. The DRFONT pool size is 256 x 16 + 256 x 8 = 4096 + 2048 = 6144 bytes.
  EXPECT_EQ(result.out,
            "ega.cpi: FONT layout, interleaved\n"
            "ega.cpi: comment of 9 bytes: two pages\n"
            "ega.cpi: codepage 437, device EGA      (screen): font 16x8, 256 characters\n"
            "ega.cpi: codepage 437, device EGA      (screen): font 8x8, 256 characters\n"
            "ega.cpi: codepage 850, device EGA      (screen): font 16x8, 256 characters\n"
            "ega.cpi: codepage 850, device EGA      (screen): font 8x8, 256 characters\n"
            "dr.cpi: DRFONT layout, interleaved, pool of 256 characters in 2 glyph blocks (6144 "
            "bytes)\n"
            "dr.cpi: comment of 9 bytes: two pages\n"
            "dr.cpi: codepage 437, device EGA      (screen): font 8x8, 256 characters\n"
            "dr.cpi: codepage 437, device EGA      (screen): font 16x8, 256 characters\n"
            "dr.cpi: codepage 850, device EGA      (screen): font 8x8, 256 characters\n"
            "dr.cpi: codepage 850, device EGA      (screen): font 16x8, 256 characters\n");
  // With --list every name is an input, so no file named "-" or anything else is written.
  EXPECT_FALSE(exists("-"));

  // These nine bytes begin like a FONT header and stop there, so listing must fail.
  testsupport::write_file(path("broken.cpi"), Bytes{0xFF, 'F', 'O', 'N', 'T', ' ', ' ', ' ', 0});
  const RunResult broken = pagoril({"--list", "broken.cpi"});
  EXPECT_EQ(broken.status, 1);
  // rfind(prefix, 0) == 0 checks only that the message starts with the file name, and leaves the
  // reason after it unchecked.
  EXPECT_EQ(broken.err.rfind("pagoril: CPI file broken.cpi: ", 0), 0u) << broken.err;
}

}  // namespace
}  // namespace pagoril_test
