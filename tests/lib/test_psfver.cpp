// Tests of the PSF version conversion: reshaping a font for PSF1 (glyph
// count, width, bitmaps, directory) and marking a font as PSF2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "psf_fixtures.h"
#include "psfalloc.h"
#include "psflib.h"
#include "testsupport.h"

namespace {

using List = std::vector<std::uint32_t>;
// Same sequence marker as in the list reader and writer tests.
constexpr std::uint32_t M = PSF_SEQUENCE_MARK;

using fixtures::Font;

// A byte that differs between glyphs, rows and byte columns, with low bits set.
std::uint8_t pattern(std::uint32_t glyph, std::uint32_t row, std::uint32_t column) {
  // Arithmetic wraps at 256. For example, pattern(99, 3, 0) = (3069 + 21 + 1) mod 256 = 19.
  return static_cast<std::uint8_t>(glyph * 31 + row * 7 + column * 101 + 1);
}

// Rows are stored at ceil(width / 8) bytes each, so width 12 uses 2 bytes and width 20 uses 3. The
// offset g * charlen + row * row_bytes + col assumes charlen covers all rows. An ASSERT in this
// helper leaves only the helper.
void create_patterned(psf_file *font, std::uint32_t width, std::uint32_t height,
                      std::uint32_t length, bool unicode) {
  ASSERT_EQ(psf_file_create(font, width, height, length, unicode ? 1 : 0), PSF_E_OK);
  const std::uint32_t row_bytes = (width + 7) / 8;
  for (std::uint32_t g = 0; g < length; ++g)
    for (std::uint32_t row = 0; row < height; ++row)
      for (std::uint32_t col = 0; col < row_bytes; ++col)
        font->psf_data[g * font->psf_charlen + row * row_bytes + col] = pattern(g, row, col);
}

void add_all(psf_file *font, std::uint16_t glyph, const List &values) {
  for (std::uint32_t v : values)
    ASSERT_EQ(psf_unicode_add(font, glyph, v), PSF_E_OK);
}

List list_of(const psf_file &font, std::uint32_t glyph) {
  List values;
  for (const psf_unicode_dirent *n = font.psf_dirents[glyph]; n != nullptr; n = n->ud_next)
    values.push_back(n->ud_token);
  return values;
}

// Counts the nodes on the free chain, so tests can check it against psf_dirents_nfree.
std::uint32_t free_list_length(const psf_file &font) {
  std::uint32_t count = 0;
  for (const psf_unicode_dirent *n = font.psf_dirents_free; n != nullptr; n = n->ud_next)
    ++count;
  return count;
}

// Blocks are chained from the newest through ub_prev.
std::uint32_t block_count(const psf_file &font) {
  std::uint32_t count = 0;
  for (const psf_unicode_block *b = font.psf_dirents_blocks; b != nullptr; b = b->ub_prev)
    ++count;
  return count;
}

// Checks the PSF1 shape and that each kept glyph's rows are the first bytes
// of its old rows, every other glyph blank.
void expect_psf1_bitmaps(const psf_file &font, std::uint32_t old_length) {
  EXPECT_EQ(font.psf_magic, PSF1_MAGIC);
  EXPECT_EQ(font.psf_version, 0u);
  EXPECT_EQ(font.psf_hdrlen, PSF1_HEADER_SIZE);
  EXPECT_EQ(font.psf_width, 8u);
  EXPECT_EQ(font.psf_charlen, font.psf_height);
  for (std::uint32_t g = 0; g < font.psf_length; ++g)
    for (std::uint32_t row = 0; row < font.psf_height; ++row) {
      const std::uint8_t want = g < old_length ? pattern(g, row, 0) : 0;
      ASSERT_EQ(font.psf_data[g * font.psf_height + row], want) << "glyph " << g << " row " << row;
    }
}

struct CountCase {
  std::uint32_t length;
  std::uint32_t converted;
};

// The count becomes 256 up to 256 glyphs and 512 above that, cutting glyphs past 512: 257 gives
// 512 and 600 gives 512. Kept glyphs keep their single value, and glyphs added as padding get
// empty lists.
TEST(ForceV1, GlyphCountBecomes256Or512) {
  const CountCase cases[] = {{1, 256}, {100, 256}, {256, 256}, {257, 512}, {512, 512}, {600, 512}};
  for (const CountCase &c : cases) {
    SCOPED_TRACE(c.length);
    Font font;
    create_patterned(&font.f, 8, 16, c.length, true);
    for (std::uint32_t g = 0; g < c.length; ++g)
      add_all(&font.f, g, {0x100 + g});
    ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
    EXPECT_EQ(font.f.psf_length, c.converted);
    EXPECT_EQ(font.f.psf_height, 16u);
    EXPECT_EQ(font.f.psf_flags, PSF_FLAG_UNICODE);
    expect_psf1_bitmaps(font.f, c.length);
    for (std::uint32_t g = 0; g < c.converted; ++g)
      ASSERT_EQ(list_of(font.f, g), g < c.length ? List{0x100 + g} : List{}) << "glyph " << g;
    EXPECT_EQ(font.f.psf_dirents_used, std::min(c.length, c.converted));
    // Used plus free nodes must equal 32 per block, so no node goes missing during the conversion.
    EXPECT_EQ(font.f.psf_dirents_used + font.f.psf_dirents_nfree, 32 * block_count(font.f));
  }
}

TEST(ForceV1, DroppedGlyphsGiveTheirNodesBack) {
  Font font;
  create_patterned(&font.f, 8, 8, 600, true);
  add_all(&font.f, 0, {0x41, M, 0x41, 0x30A});
  add_all(&font.f, 511, {0x42, 0x43});
  std::uint32_t dropped = 0;
  // Glyphs 512, 519, …, 596 are 13 glyphs of four nodes each, so dropped ends at 52.
  for (std::uint16_t g = 512; g < 600; g += 7) {
    add_all(&font.f, g, {0x1000u + g, M, 0x61, 0x308});
    dropped += 4;
  }
  const std::uint32_t used = font.f.psf_dirents_used;
  const std::uint32_t nfree = font.f.psf_dirents_nfree;
  const psf_unicode_block *blocks = font.f.psf_dirents_blocks;
  const std::uint32_t block_total = block_count(font.f);

  ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  EXPECT_EQ(font.f.psf_length, 512u);
  EXPECT_EQ(font.f.psf_dirents_used, used - dropped);
  EXPECT_EQ(font.f.psf_dirents_nfree, nfree + dropped);
  EXPECT_EQ(free_list_length(font.f), font.f.psf_dirents_nfree);
  // The block chain is the same one: nodes of dropped glyphs go to the free chain, and no block is
  // released or replaced.
  EXPECT_EQ(font.f.psf_dirents_blocks, blocks);
  EXPECT_EQ(list_of(font.f, 0), (List{0x41, M, 0x41, 0x30A}));
  EXPECT_EQ(list_of(font.f, 511), (List{0x42, 0x43}));

  // The freed nodes are reused before any new block is taken.
  for (std::uint32_t i = 0; i < dropped; ++i)
    add_all(&font.f, 1, {0x50});
  EXPECT_EQ(block_count(font.f), block_total);
  EXPECT_EQ(font.f.psf_dirents_nfree, nfree);
}

TEST(ForceV1, KeepsFirstByteOfEachRow) {
  // Widths of 1 and 5 use one byte per row, 12 and 16 use two, and 20 uses three. In every case
  // only the first byte of each row survives.
  for (std::uint32_t width : {1u, 5u, 8u, 12u, 16u, 20u}) {
    SCOPED_TRACE(width);
    Font font;
    create_patterned(&font.f, width, 6, 10, false);
    ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
    EXPECT_EQ(font.f.psf_length, 256u);
    expect_psf1_bitmaps(font.f, 10);
  }
}

// The row bytes are copied as they are: bits past the 5-pixel width are not cleared.
TEST(ForceV1, NarrowFontKeepsLowBits) {
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 5, 2, 1, 0), PSF_E_OK);
  font.f.psf_data[0] = 0xFF;
  font.f.psf_data[1] = 0x07;
  ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  EXPECT_EQ(font.f.psf_data[0], 0xFF);
  EXPECT_EQ(font.f.psf_data[1], 0x07);
}

TEST(ForceV1, FontWithoutTableKeepsNoDirectory) {
  Font font;
  create_patterned(&font.f, 8, 8, 300, false);
  // Set directly so the test can show the conversion leaves that bit alone.
  font.f.psf_flags = 0x4;  // bits other than the table flag are kept
  ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  EXPECT_EQ(font.f.psf_length, 512u);
  EXPECT_EQ(font.f.psf_flags, 0x4u);
  EXPECT_EQ(font.f.psf_dirents, nullptr);
  EXPECT_EQ(font.f.psf_dirents_blocks, nullptr);
  expect_psf1_bitmaps(font.f, 300);
}

// Rows are read at g * charlen + row * 2 but only within the 8-byte data area. Glyph 0 takes bytes
// at 0, 2, 4 and 6 (1, 3, 5, 7). Glyph 1 takes bytes at 4 and 6 (5, 7), and its rows at 8 and 10
// fall outside, so they stay 0.
TEST(ForceV1, ShortGlyphSizeReadsOnlyTheOldArea) {
  // A record whose glyph size is smaller than its rows need: 16 pixels wide,
  // 4 rows, but 4 bytes per glyph. Rows past the old area stay blank.
  Font font;
  font.f.psf_width = 16;
  font.f.psf_height = 4;
  font.f.psf_length = 2;
  font.f.psf_charlen = 4;
  font.f.psf_data = static_cast<std::uint8_t *>(psf_malloc(8));
  ASSERT_NE(font.f.psf_data, nullptr);
  for (std::uint8_t i = 0; i < 8; ++i)
    font.f.psf_data[i] = i + 1;
  ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  const std::uint8_t want[] = {1, 3, 5, 7, 5, 7, 0, 0};
  for (std::size_t i = 0; i < sizeof want; ++i)
    EXPECT_EQ(font.f.psf_data[i], want[i]) << i;
}

// The defaulted == compares field by field, so the data pointer shows whether the bitmap block was
// replaced.
struct Header {
  std::uint32_t magic, version, hdrlen, flags, length, charlen, height, width;
  const std::uint8_t *data;
  bool operator==(const Header &) const = default;
};

Header header_of(const psf_file &f) {
  return {f.psf_magic,   f.psf_version, f.psf_hdrlen, f.psf_flags, f.psf_length,
          f.psf_charlen, f.psf_height,  f.psf_width,  f.psf_data};
}

// Setting the PSF1 magic is enough for the font to stay as it is, though its width of 12 and its
// 300 glyphs are not PSF1 shape.
TEST(ForceV1, AlreadyPsf1IsLeftAlone) {
  Font font;
  create_patterned(&font.f, 12, 8, 300, true);
  font.f.psf_magic = PSF1_MAGIC;
  const Header before = header_of(font.f);
  psf_unicode_dirent **dirents = font.f.psf_dirents;
  EXPECT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  EXPECT_EQ(header_of(font.f), before);
  EXPECT_EQ(font.f.psf_dirents, dirents);
}

TEST(ForceV1, SecondCallChangesNothing) {
  Font font;
  create_patterned(&font.f, 12, 8, 100, true);
  ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  const Header once = header_of(font.f);
  psf_unicode_dirent **dirents = font.f.psf_dirents;
  EXPECT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  EXPECT_EQ(header_of(font.f), once);
  EXPECT_EQ(font.f.psf_dirents, dirents);
}

// One font has no data at all, the other has zero height. Both must be refused without changing
// any header field.
TEST(ForceV1, EmptyFontIsRefused) {
  Font never_created;
  Font zero_height;
  ASSERT_EQ(psf_file_create(&zero_height.f, 8, 0, 10, 1), PSF_E_OK);
  for (Font *font : {&never_created, &zero_height}) {
    const Header before = header_of(font->f);
    EXPECT_EQ(psf_force_v1(&font->f), PSF_E_EMPTY);
    EXPECT_EQ(header_of(font->f), before);
  }
}

// Everything a failed conversion must leave as it was.
struct Snapshot {
  Header header;
  psf_unicode_dirent **dirents;
  psf_unicode_dirent *free_head;
  std::uint32_t used, nfree;
  std::vector<std::uint8_t> bitmaps;
  std::vector<List> lists;
  bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot_of(const psf_file &f) {
  Snapshot s{header_of(f),
             f.psf_dirents,
             f.psf_dirents_free,
             f.psf_dirents_used,
             f.psf_dirents_nfree,
             {},
             {}};
  // Copies length * charlen bytes, so the comparison covers every bitmap byte, not only the
  // pointer.
  s.bitmaps.assign(f.psf_data, f.psf_data + std::size_t{f.psf_length} * f.psf_charlen);
  if (f.psf_dirents != nullptr)
    for (std::uint32_t g = 0; g < f.psf_length; ++g)
      s.lists.push_back(list_of(f, g));
  return s;
}

// Each failed allocation must leave the whole font as the one snapshot taken beforehand, so every
// attempt starts from the original font. The failure count shows the conversion takes two
// allocations with a table and one without.
TEST(ForceV1, OutOfMemoryLeavesFontAsBefore) {
  for (bool unicode : {false, true}) {
    SCOPED_TRACE(unicode);
    Font font;
    create_patterned(&font.f, 12, 8, 600, unicode);
    if (unicode) {
      add_all(&font.f, 3, {0x41, M, 0x42, 0x43});
      add_all(&font.f, 599, {0x44});
    }
    const Snapshot before = snapshot_of(font.f);
    unsigned long failures = 0;
    for (unsigned long n = 1;; ++n) {
      psf_alloc_fail_at(n);
      const int rc = psf_force_v1(&font.f);
      psf_alloc_fail_at(0);
      if (rc == PSF_E_OK) break;
      ASSERT_EQ(rc, PSF_E_NOMEM);
      ASSERT_EQ(snapshot_of(font.f), before) << "allocation " << n;
      ++failures;
    }
    EXPECT_EQ(failures, unicode ? 2u : 1u);
    EXPECT_EQ(font.f.psf_length, 512u);
  }
}

// Only magic, version (3 becomes 0) and header length change. The font keeps its 256 glyphs, its
// width of 8 and its data, so nothing is reshaped back.
TEST(ForceV2, MarksFontAsPsf2) {
  Font font;
  create_patterned(&font.f, 12, 8, 100, true);
  ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
  font.f.psf_version = 3;
  Header want = header_of(font.f);
  want.magic = PSF2_MAGIC;
  want.version = 0;
  want.hdrlen = PSF2_HEADER_SIZE;
  EXPECT_EQ(psf_force_v2(&font.f), PSF_E_OK);
  EXPECT_EQ(header_of(font.f), want);
  EXPECT_EQ(font.f.psf_length, 256u);
  EXPECT_EQ(font.f.psf_width, 8u);

  Font longer_header;
  // A header length that is too long is also set back to PSF2_HEADER_SIZE.
  longer_header.f.psf_hdrlen = 40;
  EXPECT_EQ(psf_force_v2(&longer_header.f), PSF_E_OK);
  EXPECT_EQ(longer_header.f.psf_hdrlen, PSF2_HEADER_SIZE);
}

TEST(ForceV2, WorksOnEmptyFont) {
  Font font;
  font.f.psf_magic = PSF1_MAGIC;
  font.f.psf_hdrlen = 4;
  EXPECT_EQ(psf_force_v2(&font.f), PSF_E_OK);
  EXPECT_EQ(font.f.psf_magic, PSF2_MAGIC);
  EXPECT_EQ(font.f.psf_version, 0u);
  EXPECT_EQ(font.f.psf_hdrlen, PSF2_HEADER_SIZE);
  EXPECT_EQ(font.f.psf_data, nullptr);
}

// Low byte first, so 0x212B is written as 0x2B, 0x21.
void put16(testsupport::Bytes *out, std::uint32_t value) {
  out->push_back(static_cast<std::uint8_t>(value & 0xFF));
  out->push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The file must be the four header bytes (the last one the 16-byte glyph size), then 256 * 16
// bitmap bytes, then, for each glyph, its tokens as 16-bit values ending in 0xFFFF. Reading the
// file back must restore the lists, the sequence included.
TEST(ForceV1, ConvertedFontWritesAsPsf1) {
  const std::vector<List> lists = {{0x41}, {}, {}, {}, {}, {0xC5, 0x212B}};
  Font font;
  create_patterned(&font.f, 12, 16, 100, true);
  for (std::uint16_t g = 0; g < lists.size(); ++g)
    add_all(&font.f, g, lists[g]);
  add_all(&font.f, 99, {0x42, M, 0x43, 0x301});
  ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);

  testsupport::TempDir dir;
  const std::string path = dir.file("font.psf");
  std::FILE *fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(psf_file_write(&font.f, fp), PSF_E_OK);
  ASSERT_EQ(std::fclose(fp), 0);
  const testsupport::Bytes file = testsupport::read_file(path);

  testsupport::Bytes want = {0x36, 0x04, 0x02, 16};
  want.insert(want.end(), font.f.psf_data, font.f.psf_data + 256 * 16);
  for (std::uint32_t g = 0; g < 256; ++g) {
    for (std::uint32_t v : list_of(font.f, g))
      put16(&want, v);
    put16(&want, 0xFFFF);
  }
  ASSERT_EQ(file, want);
  // Offset 4 + 99 * 16 + 3 = 1591 is row 3 of glyph 99, which must hold the first byte of that row
  // in the 12-pixel font.
  EXPECT_EQ(file[4 + 99 * 16 + 3], pattern(99, 3, 0));

  Font back;
  ASSERT_EQ(psf_memory_read(&back.f, file.data(), static_cast<std::uint32_t>(file.size())),
            PSF_E_OK);
  EXPECT_EQ(back.f.psf_magic, PSF1_MAGIC);
  EXPECT_EQ(back.f.psf_length, 256u);
  EXPECT_EQ(back.f.psf_width, 8u);
  EXPECT_EQ(back.f.psf_charlen, 16u);
  expect_psf1_bitmaps(back.f, 100);
  for (std::uint16_t g = 0; g < lists.size(); ++g)
    EXPECT_EQ(list_of(back.f, g), lists[g]);
  EXPECT_EQ(list_of(back.f, 99), (List{0x42, M, 0x43, 0x301}));
}

}  // namespace
