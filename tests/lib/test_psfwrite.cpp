// The PSF writer: empty fonts, PSF1 padding and 16-bit limits, the PSF2
// header and table encoding, and output that runs out of room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "psf_fixtures.h"

namespace {

using namespace fixtures;

// A font made in memory, with the pattern as its bitmaps.
struct MadeFont : Font {
  // The tests expect a glyph size of ceil(width/8) times height, so 12 by 3 gives 6. All glyphs
  // are filled from one run of the fixture pattern, so the expected bitmaps are pattern() of the
  // same total length.
  MadeFont(std::uint32_t width, std::uint32_t height, std::uint32_t length, bool unicode) {
    EXPECT_EQ(psf_file_create(&f, width, height, length, unicode ? 1 : 0), PSF_E_OK);
    const Bytes bitmaps = pattern(static_cast<std::size_t>(length) * f.psf_charlen);
    std::copy(bitmaps.begin(), bitmaps.end(), f.psf_data);
  }
  // Switches the font to PSF1 by magic and header length alone. The bitmaps and table stay, so one
  // made font can be written in either form.
  void make_psf1() {
    f.psf_magic = PSF1_MAGIC;
    f.psf_hdrlen = PSF1_HEADER_SIZE;
  }
};

// PSF1 table values take two bytes each through put16, so {0x41, 0xFFFF} gives four bytes.
Bytes psf1_entries(const Values &values) {
  Bytes out;
  for (std::uint32_t value : values)
    put16(out, value);
  return out;
}

TEST(PsfWrite, EmptyFontsWriteNothing) {
  Font never_made;
  EXPECT_EQ(write_font(&never_made.f).result, PSF_E_EMPTY);
  EXPECT_TRUE(write_font(&never_made.f).bytes.empty());

  // A height of 0 makes 0-byte glyphs, and these count as empty just like a font that was never
  // created.
  MadeFont no_height(8, 0, 10, false);
  const Written written = write_font(&no_height.f);
  EXPECT_EQ(written.result, PSF_E_EMPTY);
  EXPECT_TRUE(written.bytes.empty());
}

TEST(PsfWrite, Psf1PadsTo256GlyphsWithTable) {
  MadeFont font(8, 8, 100, true);
  font.make_psf1();
  font.add(0, {0x41});
  const Written written = write_font(&font.f);
  ASSERT_EQ(written.result, PSF_E_OK);

  // PSF1 holds 256 or 512 glyphs. Here 100 glyphs of 8 bytes give 800 pattern bytes plus 156 blank
  // glyphs, and each of the 256 table slots ends with 0xFFFF.
  Bytes expected = psf1_header(0x02, 8);
  append(expected, pattern(800));
  append(expected, Bytes(156 * 8, 0));
  append(expected, psf1_entries({0x41, 0xFFFF}));
  for (int slot = 1; slot < 256; ++slot)
    append(expected, psf1_entries({0xFFFF}));
  EXPECT_EQ(written.bytes, expected);
}

TEST(PsfWrite, Psf1Pads300GlyphsTo512) {
  MadeFont font(8, 8, 300, false);
  font.make_psf1();
  const Written written = write_font(&font.f);
  ASSERT_EQ(written.result, PSF_E_OK);
  Bytes expected = psf1_header(0x01, 8);
  append(expected, pattern(2400));
  // 300 glyphs take the 512-glyph form, so 212 blank glyphs follow. There is no table, since the
  // font was made without one.
  append(expected, Bytes(212 * 8, 0));
  EXPECT_EQ(written.bytes, expected);
}

TEST(PsfWrite, Psf1KeepsFirst512GlyphsOfLargerFont) {
  MadeFont font(8, 2, 600, true);
  font.make_psf1();
  font.add(511, {0x41});
  font.add(512, {0x42});
  const Written written = write_font(&font.f);
  ASSERT_EQ(written.result, PSF_E_OK);
  // Only 512 glyphs are kept: 512 glyphs of 2 bytes make 1024 bytes. The 0x42 of glyph 512 is
  // lost, and 0x41 fills the last slot.
  Bytes expected = psf1_header(0x03, 2);
  append(expected, pattern(1024));
  for (int slot = 0; slot < 511; ++slot)
    append(expected, psf1_entries({0xFFFF}));
  append(expected, psf1_entries({0x41, 0xFFFF}));
  EXPECT_EQ(written.bytes, expected);
}

TEST(PsfWrite, Psf1LeavesOutEntriesBeyond16Bits) {
  MadeFont font(8, 1, 4, true);
  font.make_psf1();
  font.add(0, {0x41, 0x1F600, 0x42, PSF_SEQUENCE_MARK, 0x43, 0x10000, PSF_SEQUENCE_MARK, 0x44, 0x45,
               PSF_SEQUENCE_MARK, 0x46, 0x20000});
  font.add(1, {0x10000, PSF_SEQUENCE_MARK, 0x47});
  const Written written = write_font(&font.f);
  ASSERT_EQ(written.result, PSF_E_OK);
  // Lone values above 0xFFFF are skipped, and a sequence holding one is dropped whole along with
  // its 0xFFFE. Of glyph 0, only 0x41, 0x42 and the 0x44 0x45 sequence remain.
  Bytes expected = psf1_entries({0x41, 0x42, 0xFFFE, 0x44, 0x45, 0xFFFF, 0xFFFE, 0x47, 0xFFFF});
  for (int slot = 2; slot < 256; ++slot)
    append(expected, psf1_entries({0xFFFF}));
  // The 4-byte header comes first, then 256 glyphs of one byte each (8 wide, 1 high).
  const std::size_t table_start = 4 + 256;
  EXPECT_EQ(Bytes(written.bytes.begin() + table_start, written.bytes.end()), expected);
}

TEST(PsfWrite, Psf1RefusesGlyphsOfMoreThan255Bytes) {
  // The PSF1 glyph size is stored in one byte. A 256-byte glyph therefore fails with EOVERFLOW and
  // writes nothing, while 255 bytes still fits.
  MadeFont too_tall(8, 256, 2, false);
  too_tall.make_psf1();
  errno = 0;
  const Written written = write_font(&too_tall.f);
  EXPECT_EQ(written.result, PSF_E_ERRNO);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_TRUE(written.bytes.empty());

  MadeFont tallest(8, 255, 2, false);
  tallest.make_psf1();
  EXPECT_EQ(write_font(&tallest.f).result, PSF_E_OK);
}

TEST(PsfWrite, Psf1WidthOtherThan8KeepsGlyphSize) {
  MadeFont font(12, 3, 256, false);
  font.make_psf1();
  const Written written = write_font(&font.f);
  ASSERT_EQ(written.result, PSF_E_OK);
  // PSF1 stores no width, so a 12-wide glyph keeps 2 bytes a row, which is 6 bytes a glyph. With
  // 256 glyphs, no padding is needed.
  Bytes expected = psf1_header(0x00, 6);
  append(expected, pattern(256 * 6));
  EXPECT_EQ(written.bytes, expected);
}

TEST(PsfWrite, Psf2HeaderBitmapsAndTable) {
  MadeFont font(10, 3, 3, true);
  font.f.psf_flags |= 0x8;
  font.add(0, {0x41, 0x20AC, PSF_SEQUENCE_MARK, 0x65, 0x301});
  font.add(2, {0x1F600, 0xD800});
  const Written written = write_font(&font.f);
  ASSERT_EQ(written.result, PSF_E_OK);
  // The extra flag bit 0x8 is written alongside the table bit 0x1, giving 0x9.
  Bytes expected = psf2_header({.flags = 0x9, .length = 3, .charlen = 6, .height = 3, .width = 10});
  append(expected, pattern(18));
  // Each value is written as UTF-8, with FE before a sequence and FF after each glyph, so glyph 1
  // is a lone FF. 0xD800 is encoded as ED A0 80 rather than refused.
  append(expected, {0x41, 0xE2, 0x82, 0xAC, 0xFE, 0x65, 0xCC, 0x81, 0xFF, 0xFF, 0xF0, 0x9F, 0x98,
                    0x80, 0xED, 0xA0, 0x80, 0xFF});
  EXPECT_EQ(written.bytes, expected);
}

TEST(PsfWrite, Psf2AlwaysStates32ByteHeader) {
  Bytes file = psf2_header({.length = 2, .hdrlen = 40});
  append(file, Bytes(8, 0xEE));
  append(file, pattern(16));
  Font font;
  ASSERT_EQ(font.read(file), PSF_E_OK);
  const Written written = write_font(&font.f);
  ASSERT_EQ(written.result, PSF_E_OK);
  // The 8 bytes of 0xEE past the 32-byte header are skipped on reading and not written back, while
  // the font keeps the hdrlen of 40 that it was read with.
  Bytes expected = psf2_header({.length = 2});
  append(expected, pattern(16));
  EXPECT_EQ(written.bytes, expected);
  EXPECT_EQ(font.f.psf_hdrlen, 40u);
}

TEST(PsfWrite, Psf2ValueBeyondUtf8RangeFails) {
  MadeFont font(8, 1, 1, true);
  font.add(0, {0x80000000u});
  errno = 0;
  // 0x80000000 has no encoding here, so the write fails with EILSEQ.
  EXPECT_EQ(write_font(&font.f).result, PSF_E_ERRNO);
  EXPECT_EQ(errno, EILSEQ);
}

TEST(PsfWrite, OutputThatRunsOutFailsAtEveryLength) {
  for (bool psf1 : {false, true}) {
    MadeFont font(8, 2, 3, true);
    if (psf1) font.make_psf1();
    font.add(1, {0x41, PSF_SEQUENCE_MARK, 0x20AC});
    const Bytes full = write_font(&font.f).bytes;
    // For every room short of the full size, the write fails with ENOSPC. The first room bytes
    // already equal the full output, and the rest of the area, including four bytes past the full
    // size, keeps 0xAA.
    for (std::uint32_t room = 0; room < full.size(); ++room) {
      Bytes area(full.size() + 4, 0xAA);
      errno = 0;
      ASSERT_EQ(psf_memory_write(&font.f, area.data(), room), PSF_E_ERRNO) << room;
      EXPECT_EQ(errno, ENOSPC);
      EXPECT_TRUE(std::equal(full.begin(), full.begin() + room, area.begin()));
      EXPECT_TRUE(std::all_of(area.begin() + room, area.end(), [](auto b) { return b == 0xAA; }));
    }
    // An area of exactly the full size is enough to succeed.
    Bytes area(full.size());
    EXPECT_EQ(psf_memory_write(&font.f, area.data(), static_cast<std::uint32_t>(area.size())),
              PSF_E_OK);
    EXPECT_EQ(area, full);
  }
}

}  // namespace
