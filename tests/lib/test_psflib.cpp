// The font record: the empty record, blank fonts, release, and round trips
// through memory and through files in both PSF versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "psf_fixtures.h"

namespace {

using namespace fixtures;

// The state that `psf_file_new` sets and that a delete or a failed create returns to: PSF2 magic,
// a 32-byte header, zero counts and null pointers.
void expect_empty(const psf_file &f) {
  EXPECT_EQ(f.psf_magic, PSF2_MAGIC);
  EXPECT_EQ(f.psf_version, 0u);
  EXPECT_EQ(f.psf_hdrlen, 32u);
  EXPECT_EQ(f.psf_flags, 0u);
  EXPECT_EQ(f.psf_length, 0u);
  EXPECT_EQ(f.psf_charlen, 0u);
  EXPECT_EQ(f.psf_height, 0u);
  EXPECT_EQ(f.psf_width, 0u);
  EXPECT_EQ(f.psf_data, nullptr);
  EXPECT_EQ(f.psf_dirents, nullptr);
  EXPECT_EQ(f.psf_dirents_free, nullptr);
  EXPECT_EQ(f.psf_dirents_blocks, nullptr);
  EXPECT_EQ(f.psf_dirents_used, 0u);
  EXPECT_EQ(f.psf_dirents_nfree, 0u);
  EXPECT_EQ(f.psf_index, nullptr);
}

// Filling with 0x5A first makes any field `psf_file_new` leaves unset show up in `expect_empty`.
TEST(PsfFile, NewRecordIsEmpty) {
  psf_file f;
  std::memset(&f, 0x5A, sizeof f);
  psf_file_new(&f);
  expect_empty(f);
}

// Width 12 takes 2 bytes per row, so `psf_charlen` is 2 × 10 = 20 and the bitmaps are 300 × 20 =
// 6000 zero bytes; a last argument of 0 gives flags 0 and no table.
TEST(PsfFile, CreateMakesBlankPsf2Font) {
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 12, 10, 300, 0), PSF_E_OK);
  EXPECT_EQ(font.f.psf_magic, PSF2_MAGIC);
  EXPECT_EQ(font.f.psf_hdrlen, 32u);
  EXPECT_EQ(font.f.psf_flags, 0u);
  EXPECT_EQ(font.f.psf_length, 300u);
  EXPECT_EQ(font.f.psf_charlen, 20u);
  EXPECT_EQ(font.f.psf_height, 10u);
  EXPECT_EQ(font.f.psf_width, 12u);
  EXPECT_EQ(font.bitmaps(), Bytes(6000, 0));
  EXPECT_EQ(font.f.psf_dirents, nullptr);
}

// Creating again on a record with a table drops its entries and sizes the new table to 20 glyphs,
// so glyph 19 can be added.
TEST(PsfFile, CreateWithTableReplacesOldContents) {
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 8, 8, 10, 1), PSF_E_OK);
  font.add(3, {0x41});
  ASSERT_EQ(psf_file_create(&font.f, 8, 16, 20, 1), PSF_E_OK);
  EXPECT_EQ(font.f.psf_flags, PSF_FLAG_UNICODE);
  EXPECT_EQ(font.f.psf_dirents_used, 0u);
  EXPECT_TRUE(font.list(3).empty());
  EXPECT_EQ(psf_unicode_add(&font.f, 19, 0x41), PSF_E_OK);
}

// Each case overflows 32 bits, for example 8 × 16 gives 16 bytes a glyph times 2^28 glyphs = 2^32.
// An allocation count of zero shows the create is refused before allocating, and the earlier font
// is released.
TEST(PsfFile, CreateRefusesSizesBeyond32Bits) {
  struct Case {
    std::uint32_t width, height, length;
  };
  const Case cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 1},  // bytes per glyph
      {0xFFFFFFFF, 0xFFFFFFFF, 0},  // bytes per glyph, even without glyphs
      {0xFFFFFFF8, 9, 1},           // nine rows of 2^29 - 1 bytes
      {8, 16, 0x10000000},          // the whole bitmap area: exactly 2^32
      {16, 0x8000, 0x10000},
  };
  for (const Case &c : cases) {
    Font font;
    ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_OK);
    psf_alloc_fail_at(0);
    EXPECT_EQ(psf_file_create(&font.f, c.width, c.height, c.length, 1), PSF_E_NOMEM) << c.width;
    EXPECT_EQ(psf_alloc_count(), 0u);
    expect_empty(font.f);
  }
}

// When the first allocation fails, the record stays empty. When the second or third fails, the
// bitmap area is already in the record.
TEST(PsfFile, CreateOutOfMemory) {
  {
    Font font;
    AllocFailGuard guard(1);
    EXPECT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_NOMEM);
    expect_empty(font.f);
  }
  for (unsigned long failing : {2ul, 3ul}) {
    Font font;
    AllocFailGuard guard(failing);
    EXPECT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_NOMEM);
    EXPECT_NE(font.f.psf_data, nullptr);  // released by psf_file_delete
  }
}

// Forty glyphs with one entry each give the table something to free before the record is emptied.
TEST(PsfFile, DeleteReleasesAndEmpties) {
  psf_file f;
  psf_file_new(&f);
  ASSERT_EQ(psf_file_create(&f, 8, 8, 40, 1), PSF_E_OK);
  for (std::uint16_t glyph = 0; glyph < 40; ++glyph) {
    ASSERT_EQ(psf_unicode_add(&f, glyph, 0x100u + glyph), PSF_E_OK);
  }
  psf_file_delete(&f);
  expect_empty(f);
  psf_file_delete(&f);  // an empty record can be deleted again
  expect_empty(f);
}

// Width 9 takes 2 bytes per row, so 5 rows make 10 bytes a glyph and 700 in all; the lists include
// sequences and a value far past Unicode.
TEST(PsfRoundTrip, MadeFontSurvivesPsf2) {
  Font made;
  ASSERT_EQ(psf_file_create(&made.f, 9, 5, 70, 1), PSF_E_OK);
  const Bytes bitmaps = pattern(70 * 10);
  std::copy(bitmaps.begin(), bitmaps.end(), made.f.psf_data);
  made.add(0, {0x41, 0x391});
  made.add(69, {0x1F600, PSF_SEQUENCE_MARK, 0x65, 0x301, PSF_SEQUENCE_MARK, 0x7FFFFFFE});
  const Written written = write_font(&made.f);
  ASSERT_EQ(written.result, PSF_E_OK);

  Font read;
  ASSERT_EQ(read.read(written.bytes), PSF_E_OK);
  EXPECT_EQ(read.f.psf_magic, made.f.psf_magic);
  EXPECT_EQ(read.f.psf_hdrlen, made.f.psf_hdrlen);
  EXPECT_EQ(read.f.psf_flags, made.f.psf_flags);
  EXPECT_EQ(read.f.psf_length, made.f.psf_length);
  EXPECT_EQ(read.f.psf_charlen, made.f.psf_charlen);
  EXPECT_EQ(read.f.psf_height, made.f.psf_height);
  EXPECT_EQ(read.f.psf_width, made.f.psf_width);
  EXPECT_EQ(read.bitmaps(), bitmaps);
  for (std::uint32_t glyph = 0; glyph < 70; ++glyph) {
    EXPECT_EQ(read.list(glyph), made.list(glyph)) << glyph;
  }
}

// Mode 0x03 gives 512 glyphs with a table; glyph 0's list repeats 0x41, and the rewrite must keep
// that duplicate and order. The PSF2 font has two 4-byte glyphs and a table in its own bytes.
TEST(PsfRoundTrip, FilesAreWrittenBackByteForByte) {
  Bytes psf1 = psf1_header(0x03, 6);
  append(psf1, pattern(512 * 6));
  for (std::uint32_t value : {0x41u, 0xFFFEu, 0x41u, 0x300u, 0xFFFFu})
    put16(psf1, value);
  for (int glyph = 1; glyph < 512; ++glyph)
    put16(psf1, 0xFFFF);

  Bytes psf2 = psf2_header({.flags = 1, .length = 2, .charlen = 4, .height = 2, .width = 16});
  append(psf2, pattern(8));
  append(psf2, {0xFF, 0xC3, 0xA9, 0xFE, 0x65, 0xCC, 0x81, 0xFF});

  for (const Bytes &file : {psf1, psf2}) {
    Font font;
    ASSERT_EQ(font.read(file), PSF_E_OK);
    const Written written = write_font(&font.f);
    ASSERT_EQ(written.result, PSF_E_OK);
    EXPECT_EQ(written.bytes, file);
  }
}

// The sequence mark is 0xFFFE as a PSF1 word but the single byte 0xFE in PSF2; the table starts
// after the 32-byte header and 256 × 8 bitmap bytes.
TEST(PsfRoundTrip, SequenceMarkChangesFormWithVersion) {
  Bytes psf1 = psf1_header(0x02, 8);
  append(psf1, pattern(256 * 8));
  for (std::uint32_t value : {0x41u, 0xFFFEu, 0x42u, 0x43u, 0xFFFFu})
    put16(psf1, value);
  for (int glyph = 1; glyph < 256; ++glyph)
    put16(psf1, 0xFFFF);

  Font font;
  ASSERT_EQ(font.read(psf1), PSF_E_OK);
  font.f.psf_magic = PSF2_MAGIC;
  font.f.psf_hdrlen = PSF2_HEADER_SIZE;
  const Written as_psf2 = write_font(&font.f);
  ASSERT_EQ(as_psf2.result, PSF_E_OK);
  const std::size_t table = 32 + 256 * 8;
  EXPECT_EQ(Bytes(as_psf2.bytes.begin() + table, as_psf2.bytes.begin() + table + 5),
            (Bytes{0x41, 0xFE, 0x42, 0x43, 0xFF}));

  Font back;
  ASSERT_EQ(back.read(as_psf2.bytes), PSF_E_OK);
  back.f.psf_magic = PSF1_MAGIC;
  back.f.psf_hdrlen = PSF1_HEADER_SIZE;
  const Written as_psf1 = write_font(&back.f);
  ASSERT_EQ(as_psf1.result, PSF_E_OK);
  EXPECT_EQ(as_psf1.bytes, psf1);
}

// Writing to a real file must give the same bytes as writing to memory, and reading it back must
// map 0x41 to glyph 65 again.
TEST(PsfRoundTrip, ThroughFiles) {
  testsupport::TempDir dir;
  const std::string path = dir.file("font.psf");
  Font made;
  ASSERT_EQ(psf_file_create(&made.f, 8, 16, 256, 1), PSF_E_OK);
  made.f.psf_data[17] = 0x81;
  made.add(65, {0x41});

  std::FILE *out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(psf_file_write(&made.f, out), PSF_E_OK);
  ASSERT_EQ(std::fclose(out), 0);
  EXPECT_EQ(testsupport::read_file(path), write_font(&made.f).bytes);

  std::FILE *in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  Font read;
  EXPECT_EQ(psf_file_read(&read.f, in), PSF_E_OK);
  std::fclose(in);
  EXPECT_EQ(read.bitmaps(), made.bitmaps());
  std::int32_t glyph = -1;
  ASSERT_EQ(psf_unicode_lookup(&read.f, 0x41, &glyph), PSF_E_OK);
  EXPECT_EQ(glyph, 65);
}

}  // namespace
