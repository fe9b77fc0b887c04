// The PSF reader: both versions with and without tables, refused headers,
// input cut short, bad tables, large fonts and every out-of-memory point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "psf_fixtures.h"

namespace {

using namespace fixtures;

// Compares every header and directory field by value, pointers included, so equality means a
// failed read neither replaced nor rewired the font's bitmaps, node pool or counters.
bool same_record(const psf_file &a, const psf_file &b) {
  return a.psf_magic == b.psf_magic && a.psf_version == b.psf_version &&
         a.psf_hdrlen == b.psf_hdrlen && a.psf_flags == b.psf_flags &&
         a.psf_length == b.psf_length && a.psf_charlen == b.psf_charlen &&
         a.psf_height == b.psf_height && a.psf_width == b.psf_width && a.psf_data == b.psf_data &&
         a.psf_dirents == b.psf_dirents && a.psf_dirents_free == b.psf_dirents_free &&
         a.psf_dirents_blocks == b.psf_dirents_blocks && a.psf_dirents_used == b.psf_dirents_used &&
         a.psf_dirents_nfree == b.psf_dirents_nfree;
}

// A font that already holds something, to show whether a failed read kept it.
struct HeldFont : Font {
  // Creates an 8-pixel-wide, 8-high font of 2 glyphs with a directory and gives glyph 1 one value
  // before taking the snapshot, so the snapshot's pointers and counters already include that node.
  HeldFont() {
    EXPECT_EQ(psf_file_create(&f, 8, 8, 2, 1), PSF_E_OK);
    add(1, {0x41});
    before = f;
  }
  // The list check catches changes inside the directory nodes, which the record comparison of
  // pointers alone cannot see.
  bool untouched() const { return same_record(f, before) && list(1) == Values{0x41}; }
  psf_file before;
};

// A memory read stream that, like a pipe, does not tell how much it holds.
int read_unsized(psf_file *font, const Bytes &file) {
  // Clearing len_known after the memory reader is set up makes psf_read treat the bytes as a
  // source of unknown length, so the pipe path is tested without a pipe.
  psfio io;
  psfio_memory_reader(&io, font, file.data(), static_cast<std::uint32_t>(file.size()));
  io.len_known = false;
  return psf_read(&io);
}

// Glyphs are 2 bytes each, so length 3 gives 6 bitmap bytes, matching pattern(6) below. With the
// default flags of 1 the table bytes follow the bitmaps; with bit 0 clear the test below expects
// no directory.
Bytes psf2_with_table(std::uint32_t length, const Bytes &table, std::uint32_t flags = 1) {
  Bytes file = psf2_header({.flags = flags, .length = length, .charlen = 2, .height = 2});
  append(file, pattern(2 * length));
  append(file, table);
  return file;
}

// Each 0xFFFF ends one glyph's list, giving a table in which every glyph lists nothing.
Bytes psf1_table_of_ends(std::uint32_t glyphs) {
  Bytes table;
  for (std::uint32_t i = 0; i < glyphs; ++i)
    put16(table, 0xFFFF);
  return table;
}

TEST(PsfRead, RefusesWhatIsNoPsfHeader) {
  Bytes psf2_short = psf2_header({});
  // Cut to 30 bytes, the header ends inside the fixed 32 bytes after which bitmaps start.
  psf2_short.resize(30);
  const Bytes cases[] = {
      {},
      {0x36, 0x04, 0x00},
      {0x00, 0x00, 0x00, 0x00},
      {0x72, 0xB5, 0x4A, 0x87},
      {0x37, 0x04, 0x00, 0x08},
      {0x72, 0xB5, 0x4A, 0x86, 0x00, 0x00},
      psf2_short,
  };
  // Each input must fail as not PSF and leave the held font as it was; the size labels which case
  // failed.
  for (const Bytes &file : cases) {
    HeldFont font;
    EXPECT_EQ(font.read(file), PSF_E_NOTPSF) << file.size();
    EXPECT_TRUE(font.untouched());
  }
}

TEST(PsfRead, RefusesUnknownVersions) {
  // Every PSF1 mode byte from 4 up is refused as a version. Bitmaps for 512 glyphs follow, so the
  // refusal cannot come from missing data.
  for (int mode = 4; mode <= 0xFF; ++mode) {
    HeldFont font;
    Bytes file = psf1_header(static_cast<std::uint8_t>(mode), 8);
    append(file, pattern(512 * 8));
    ASSERT_EQ(font.read(file), PSF_E_VERSION) << mode;
    EXPECT_TRUE(font.untouched());
  }
  HeldFont font;
  // A PSF2 header with version 1 is refused as well, before any bitmaps are looked for.
  EXPECT_EQ(font.read(psf2_header({.version = 1})), PSF_E_VERSION);
  EXPECT_TRUE(font.untouched());
}

// Mode 0 gives 256 glyphs with no table. The header's size byte sets both charlen and height, and
// width is always 8: 256 × 8 = 2048 bitmap bytes.
TEST(PsfRead, Psf1WithoutTable) {
  Font font;
  Bytes file = psf1_header(0x00, 8);
  append(file, pattern(2048));
  ASSERT_EQ(font.read(file), PSF_E_OK);
  EXPECT_EQ(font.f.psf_magic, PSF1_MAGIC);
  EXPECT_EQ(font.f.psf_version, 0u);
  EXPECT_EQ(font.f.psf_hdrlen, 4u);
  EXPECT_EQ(font.f.psf_flags, 0u);
  EXPECT_EQ(font.f.psf_length, 256u);
  EXPECT_EQ(font.f.psf_charlen, 8u);
  EXPECT_EQ(font.f.psf_height, 8u);
  EXPECT_EQ(font.f.psf_width, 8u);
  EXPECT_EQ(font.bitmaps(), pattern(2048));
  EXPECT_EQ(font.f.psf_dirents, nullptr);
}

// Mode 0x03 gives 512 glyphs and a table. In it 0xFFFE becomes PSF_SEQUENCE_MARK and 0xFFFF ends a
// glyph, so glyph 0 lists four values and glyph 1 lists two, one of them banned.
TEST(PsfRead, Psf1With512GlyphsAndTable) {
  Font font;
  Bytes file = psf1_header(0x03, 14);
  append(file, pattern(512 * 14));
  for (std::uint32_t value : {0x41u, 0xFFFEu, 0x42u, 0x43u, 0xFFFFu, 0xFDD0u, 0x44u, 0xFFFFu}) {
    put16(file, value);
  }
  append(file, psf1_table_of_ends(510));
  ASSERT_EQ(font.read(file), PSF_E_OK);
  EXPECT_EQ(font.f.psf_length, 512u);
  EXPECT_EQ(font.f.psf_charlen, 14u);
  EXPECT_EQ(font.f.psf_height, 14u);
  EXPECT_EQ(font.f.psf_flags, PSF_FLAG_UNICODE);
  EXPECT_EQ(font.bitmaps(), pattern(512 * 14));
  EXPECT_EQ(font.list(0), (Values{0x41, PSF_SEQUENCE_MARK, 0x42, 0x43}));
  EXPECT_EQ(font.list(1), Values{0x44});  // 0xFDD0 is dropped
  EXPECT_TRUE(font.list(511).empty());
  // Five nodes: four for glyph 0, the mark included, and one for glyph 1. The dropped value takes
  // none.
  EXPECT_EQ(font.f.psf_dirents_used, 5u);
}

// In a PSF2 table 0xFE becomes PSF_SEQUENCE_MARK and 0xFF ends a glyph's list. Values between them
// are UTF-8, and a banned value is skipped without failing the read.
TEST(PsfRead, Psf2TableWithSequencesAndDroppedValues) {
  const Bytes table = {0x41, 0xE2, 0x82, 0xAC, 0xFE, 0x65, 0xCC, 0x81, 0xFF,  // glyph 0
                       0xEF, 0xBF, 0xBF, 0xF0, 0x9F, 0x98, 0x80, 0xFF,        // glyph 1
                       0xFF};                                                 // glyph 2
  Font font;
  ASSERT_EQ(font.read(psf2_with_table(3, table)), PSF_E_OK);
  EXPECT_EQ(font.f.psf_magic, PSF2_MAGIC);
  EXPECT_EQ(font.list(0), (Values{0x41, 0x20AC, PSF_SEQUENCE_MARK, 0x65, 0x301}));
  EXPECT_EQ(font.list(1), Values{0x1F600});  // U+FFFF is dropped
  EXPECT_TRUE(font.list(2).empty());
  EXPECT_EQ(font.bitmaps(), pattern(6));
}

// Flag bits other than bit 0 are kept as read, and only bit 0 makes a directory. The second read
// into the same font replaces the first.
TEST(PsfRead, Psf2KeepsUnknownFlagsAndTableFlag) {
  Font font;
  ASSERT_EQ(font.read(psf2_with_table(1, {}, 0x6)), PSF_E_OK);
  EXPECT_EQ(font.f.psf_flags, 0x6u);
  EXPECT_EQ(font.f.psf_dirents, nullptr);
  ASSERT_EQ(font.read(psf2_with_table(1, {0xFF}, 0x7)), PSF_E_OK);
  EXPECT_EQ(font.f.psf_flags, 0x7u);
  EXPECT_NE(font.f.psf_dirents, nullptr);
}

// With hdrlen 40 the eight bytes after the fixed header are skipped and the bitmaps start at byte
// 40. The hdrlen is recorded as read.
TEST(PsfRead, Psf2LongerHeaderIsSkipped) {
  Bytes file = psf2_header({.length = 2, .hdrlen = 40});
  append(file, Bytes(8, 0xEE));
  append(file, pattern(16));
  Font font;
  ASSERT_EQ(font.read(file), PSF_E_OK);
  EXPECT_EQ(font.f.psf_hdrlen, 40u);
  EXPECT_EQ(font.bitmaps(), pattern(16));
}

// A hdrlen below 32 is recorded but does not move the bitmaps before the end of the fixed header.
TEST(PsfRead, Psf2ShorterHeaderReadsBitmapsAfter32Bytes) {
  Bytes file = psf2_header({.length = 2, .hdrlen = 20});
  append(file, pattern(16));
  Font font;
  ASSERT_EQ(font.read(file), PSF_E_OK);
  EXPECT_EQ(font.f.psf_hdrlen, 20u);
  EXPECT_EQ(font.bitmaps(), pattern(16));
}

// Glyph sizes whose products do not fit 32 bits (0x10000 × 0x10000) or whose charlen is below
// height × bytes per row (15 < 16 × 1, and 16 < 16 × 2 for width 9) are refused. This holds for
// sized and unsized sources, with an allocation count of zero.
TEST(PsfRead, RefusesImpossibleGlyphSizesBeforeAllocating) {
  const Psf2Header cases[] = {
      {.length = 0x10000, .charlen = 0x10000, .height = 1, .width = 1},
      {.length = 0xFFFFFFFF, .charlen = 2, .height = 1, .width = 1},
      {.length = 1, .charlen = 15, .height = 16, .width = 8},
      {.length = 1, .charlen = 16, .height = 16, .width = 9},
      {.length = 1, .charlen = 0xFFFFFFFF, .height = 0xFFFFFFFF, .width = 0xFFFFFFFF},
  };
  for (const Psf2Header &header : cases) {
    for (bool sized : {true, false}) {
      HeldFont font;
      // psf_alloc_fail_at(0) makes no allocation fail and starts the count the later check reads.
      psf_alloc_fail_at(0);
      const Bytes file = psf2_header(header);
      EXPECT_EQ(sized ? font.read(file) : read_unsized(&font.f, file), PSF_E_NOTPSF)
          << header.length << " " << header.charlen;
      EXPECT_EQ(psf_alloc_count(), 0u);
      EXPECT_TRUE(font.untouched());
    }
  }
}

// A charlen of 20 exceeds the 16 bytes that 16 rows of 8 pixels need; it is accepted and all 20
// bytes are kept.
TEST(PsfRead, AcceptsGlyphSizeLargerThanNeeded) {
  Bytes file = psf2_header({.length = 1, .charlen = 20, .height = 16, .width = 8});
  append(file, pattern(20));
  Font font;
  ASSERT_EQ(font.read(file), PSF_E_OK);
  EXPECT_EQ(font.bitmaps(), pattern(20));
}

// A sized source shorter than its header promises (2048 bitmap bytes wanted, 100 given; a hdrlen
// of 0xFFFFFFFF) fails with ENODATA before allocating. errno is first set to ENOENT to show the
// read writes it.
TEST(PsfRead, BitmapsBeyondKnownSourceAreRefusedBeforeAllocating) {
  Bytes psf1 = psf1_header(0x00, 8);
  append(psf1, pattern(100));
  Bytes huge_header = psf2_header({.hdrlen = 0xFFFFFFFF});
  append(huge_header, pattern(8));
  Bytes psf2 = psf2_header({.length = 3});
  append(psf2, pattern(23));
  for (const Bytes &file : {psf1, huge_header, psf2}) {
    HeldFont font;
    psf_alloc_fail_at(0);
    errno = ENOENT;
    EXPECT_EQ(font.read(file), PSF_E_ERRNO);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(psf_alloc_count(), 0u);
    EXPECT_TRUE(font.untouched());
  }
}

// An unsized source cannot be checked in advance, so the read allocates, keeps the 100 bytes that
// came and still reports the header's 256 glyphs.
TEST(PsfRead, BitmapsCutShortInUnsizedSourceKeepReadPart) {
  Bytes file = psf1_header(0x00, 8);
  append(file, pattern(100));
  Font font;
  errno = ENOENT;
  EXPECT_EQ(read_unsized(&font.f, file), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENODATA);
  EXPECT_EQ(font.f.psf_length, 256u);
  ASSERT_NE(font.f.psf_data, nullptr);
  EXPECT_EQ(Bytes(font.f.psf_data, font.f.psf_data + 100), pattern(100));

  // The header is cut 4 bytes into its extra 8, and the bitmaps it promises never arrive.
  Bytes short_header = psf2_header({.hdrlen = 40});
  short_header.resize(36);
  EXPECT_EQ(read_unsized(&font.f, short_header), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENODATA);
}

// Skipping the rest of a longer header has no failure of its own: a file that
// ends there fails only when bitmaps or table entries are still to come.
TEST(PsfRead, HeaderCutShortFailsOnlyWhereDataIsMissing) {
  // One cut-short header and the result expected from both sized and unsized sources.
  struct Case {
    Psf2Header header;
    int expected;
  };
  // Length 0 needs nothing after the header, however long hdrlen claims it is. A table of zero
  // glyphs needs no bytes either. Two zero-size glyphs need no bitmaps, but their end marks are
  // missing, which gives a table error. One real glyph needs bitmap bytes, which gives ENODATA.
  const Case cases[] = {
      {{.length = 0, .hdrlen = 40}, PSF_E_OK},
      {{.length = 0, .hdrlen = 0xFFFFFFFF}, PSF_E_OK},
      {{.flags = 1, .length = 0, .hdrlen = 40}, PSF_E_OK},
      {{.flags = 1, .length = 2, .charlen = 0, .height = 0, .width = 0, .hdrlen = 40},
       PSF_E_UNIDIR},
      {{.length = 1, .hdrlen = 40}, PSF_E_ERRNO},
  };
  for (const Case &c : cases) {
    Bytes file = psf2_header(c.header);
    file.resize(36);
    for (bool sized : {true, false}) {
      Font font;
      EXPECT_EQ(sized ? font.read(file) : read_unsized(&font.f, file), c.expected)
          << c.header.hdrlen << " " << c.header.length << (sized ? " sized" : " unsized");
      // On success the claimed hdrlen and flags are kept even though the header bytes were cut.
      if (c.expected == PSF_E_OK) {
        EXPECT_EQ(font.f.psf_hdrlen, c.header.hdrlen);
        EXPECT_EQ(font.f.psf_flags, c.header.flags);
      }
    }
  }
}

// Each table is shorter than one end byte per glyph: 3 or 0 bytes for 4 PSF2 glyphs, and 511 bytes
// for 256 PSF1 glyphs needing 512. Each is refused before allocating, while 4 bytes for 4 glyphs
// are accepted.
TEST(PsfRead, TableThatCannotFitIsRefusedBeforeAllocating) {
  Bytes psf1 = psf1_header(0x02, 1);
  append(psf1, pattern(256));
  append(psf1, psf1_table_of_ends(255));
  psf1.push_back(0xFF);
  const Bytes cases[] = {psf2_with_table(4, {0xFF, 0xFF, 0xFF}), psf2_with_table(4, {}), psf1};
  for (const Bytes &file : cases) {
    HeldFont font;
    psf_alloc_fail_at(0);
    EXPECT_EQ(font.read(file), PSF_E_UNIDIR);
    EXPECT_EQ(psf_alloc_count(), 0u);
    EXPECT_TRUE(font.untouched());
  }
  Font font;
  EXPECT_EQ(font.read(psf2_with_table(4, {0xFF, 0xFF, 0xFF, 0xFF})), PSF_E_OK);
}

// Each table fails after glyph 0's list is complete. Sized and unsized sources alike give
// PSF_E_UNIDIR and keep glyph 0's 0x41.
TEST(PsfRead, BadTablesGiveUnidirAndKeepWhatWasRead) {
  Bytes psf1 = psf1_header(0x02, 1);
  append(psf1, pattern(256));
  for (std::uint32_t value : {0x41u, 0xFFFFu})
    put16(psf1, value);
  append(psf1, psf1_table_of_ends(254));
  put16(psf1, 0x42);  // the last glyph's end mark is missing

  const Bytes cases[] = {
      psf2_with_table(2, {0x41, 0xFF, 0x80, 0xFF}),        // a continuation byte as lead
      psf2_with_table(2, {0x41, 0xFF, 0xE2, 0x82}),        // a form cut off by the end
      psf2_with_table(2, {0x41, 0xFF, 0xE2, 0x41, 0xFF}),  // a bad continuation byte
      psf2_with_table(2, {0x41, 0xFF, 0x42, 0x43}),        // no end mark
      psf1,
  };
  for (const Bytes &file : cases) {
    for (bool sized : {true, false}) {
      Font font;
      EXPECT_EQ(sized ? font.read(file) : read_unsized(&font.f, file), PSF_E_UNIDIR);
      EXPECT_EQ(font.list(0), Values{0x41});
    }
  }
}

// Bytes 0 to 65536 end glyphs 0 to 65536, so glyph 65537 gets 'A' and the pushed byte ends glyph
// 65538. The lookup returning 65537 shows glyph numbers are not cut to 16 bits.
TEST(PsfRead, TableOfFontBeyond65536GlyphsReachesEveryGlyph) {
  constexpr std::uint32_t length = 65537 + 2;
  Bytes table(length, 0xFF);
  table[65537] = 0x41;  // glyph 65537 lists 'A' ...
  table[65538] = 0xFF;
  table.push_back(0xFF);
  Bytes file = psf2_header({.flags = 1, .length = length, .charlen = 1, .height = 1, .width = 1});
  append(file, Bytes(length, 0));
  append(file, table);
  Font font;
  ASSERT_EQ(font.read(file), PSF_E_OK);
  EXPECT_EQ(font.list(65537), Values{0x41});
  EXPECT_TRUE(font.list(1).empty());  // ... not glyph 65537 mod 65536
  std::int32_t glyph = -1;
  ASSERT_EQ(psf_unicode_lookup(&font.f, 0x41, &glyph), PSF_E_OK);
  EXPECT_EQ(glyph, 65537);
}

// Every allocation of a read of a font with a table can fail; nothing leaks.
TEST(PsfRead, EveryAllocationFailureIsReported) {
  Bytes table;
  for (int glyph = 0; glyph < 40; ++glyph) {
    append(table, {static_cast<std::uint8_t>(0x20 + glyph), 0xFE, 0x41, 0x42, 0xFF});
  }
  const Bytes file = psf2_with_table(40, table);
  unsigned long allocations = 0;
  {
    Font font;
    psf_alloc_fail_at(0);
    ASSERT_EQ(font.read(file), PSF_E_OK);
    allocations = psf_alloc_count();
    EXPECT_EQ(font.f.psf_dirents_used, 160u);
  }
  ASSERT_GE(allocations, 7u);  // bitmaps, slots, five node blocks
  for (unsigned long failing = 1; failing <= allocations; ++failing) {
    HeldFont font;
    AllocFailGuard guard(failing);
    EXPECT_EQ(font.read(file), PSF_E_NOMEM) << failing;
    // Only a failure of the first allocation leaves the held font as it was; any later failure
    // leaves the new bitmaps and length in place.
    if (failing == 1) {
      EXPECT_TRUE(font.untouched());
    } else {
      EXPECT_EQ(font.f.psf_length, 40u);
      EXPECT_EQ(font.bitmaps(), pattern(80));
    }
  }
}

// A stdio stream that gives some bytes and then fails with EIO.
struct FailingSource {
  Bytes data;
  std::size_t pos = 0;
};

// Hands out up to size bytes per call. Once everything is given it fails with EIO instead of
// returning 0, so the stream reports an error rather than end-of-file.
ssize_t failing_read(void *cookie, char *buf, std::size_t size) {
  auto *source = static_cast<FailingSource *>(cookie);
  if (source->pos == source->data.size()) {
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(size, source->data.size() - source->pos);
  std::memcpy(buf, source->data.data() + source->pos, n);
  source->pos += n;
  return static_cast<ssize_t>(n);
}

// The read runs into the stream's error after 100 bitmap bytes. The result must be PSF_E_ERRNO
// with the system's EIO, not ENODATA.
TEST(PsfFileRead, ReadErrorKeepsSystemErrno) {
  FailingSource source{psf1_header(0x00, 8)};
  append(source.data, pattern(100));
  cookie_io_functions_t functions{failing_read, nullptr, nullptr, nullptr};
  std::FILE *fp = fopencookie(&source, "r", functions);
  ASSERT_NE(fp, nullptr);
  Font font;
  EXPECT_EQ(psf_file_read(&font.f, fp), PSF_E_ERRNO);
  EXPECT_EQ(errno, EIO);
  std::fclose(fp);
}

// The 104 bytes are written and the write end closed before reading, so the reader sees
// end-of-file after a short font.
TEST(PsfFileRead, PipeCutShortGivesNoData) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Bytes file = psf1_header(0x00, 8);
  append(file, pattern(100));
  ASSERT_EQ(write(fds[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fds[1]);
  std::FILE *fp = fdopen(fds[0], "rb");
  ASSERT_NE(fp, nullptr);
  Font font;
  errno = ENOENT;
  EXPECT_EQ(psf_file_read(&font.f, fp), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENODATA);
  EXPECT_EQ(font.f.psf_length, 256u);  // an unsized source is read until it ends
  std::fclose(fp);
}

// Four junk bytes come before the font and the stream is positioned past them. The read succeeds
// only because the available size is measured from the current position, not from the file's
// start.
TEST(PsfFileRead, RegularFileSizeCountsFromCurrentPosition) {
  testsupport::TempDir dir;
  const std::string path = dir.file("font.psf");
  Bytes file = {'j', 'u', 'n', 'k'};
  append(file, psf1_header(0x00, 8));
  append(file, pattern(2048));
  testsupport::write_file(path, file);

  std::FILE *fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(std::fseek(fp, 4, SEEK_SET), 0);
  Font font;
  EXPECT_EQ(psf_file_read(&font.f, fp), PSF_E_OK);
  EXPECT_EQ(font.bitmaps(), pattern(2048));

  // With the last bitmap byte gone, size minus position falls one short, so the read is refused
  // before allocating.
  file.resize(file.size() - 1);
  testsupport::write_file(path, file);
  // Clears the end-of-file state left by the first read before seeking back to the font.
  std::rewind(fp);
  std::clearerr(fp);
  ASSERT_EQ(std::fseek(fp, 4, SEEK_SET), 0);
  HeldFont held;
  psf_alloc_fail_at(0);
  EXPECT_EQ(psf_file_read(&held.f, fp), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENODATA);
  EXPECT_EQ(psf_alloc_count(), 0u);
  EXPECT_TRUE(held.untouched());
  std::fclose(fp);
}

}  // namespace
