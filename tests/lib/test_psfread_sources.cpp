// The reader over each kind of source: memory areas and regular files, whose
// Unicode tables are taken in blocks, and sources of unknown size (pipes),
// whose bitmap area grows as the bytes arrive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "psf_fixtures.h"

namespace {

using namespace fixtures;

constexpr std::uint32_t first_unsized_area = 1u << 20;

// A PSF2 file of 8-pixel-wide glyphs whose table gives glyph g the code point
// first + g, and every third glyph a sequence as well.
Bytes psf2_file(std::uint32_t length, std::uint32_t height, std::uint32_t first) {
  Font font;
  EXPECT_EQ(psf_file_create(&font.f, 8, height, length, 1), PSF_E_OK);
  const Bytes bitmaps = pattern(std::size_t{length} * height);
  std::memcpy(font.f.psf_data, bitmaps.data(), bitmaps.size());
  for (std::uint32_t g = 0; g < length; ++g) {
    font.add(static_cast<std::uint16_t>(g), {first + g});
    if (g % 3 == 0) font.add(static_cast<std::uint16_t>(g), {PSF_SEQUENCE_MARK, 0x41, 0x301});
  }
  const Written written =
      write_font(&font.f, static_cast<std::uint32_t>(bitmaps.size()) + 16 * length + 64);
  EXPECT_EQ(written.result, PSF_E_OK);
  return written.bytes;
}

// Everything a read font holds.
struct Contents {
  std::uint32_t length = 0, charlen = 0, flags = 0;
  Bytes bitmaps;
  std::vector<Values> lists;
  bool operator==(const Contents &) const = default;
};

Contents contents_of(const Font &font) {
  Contents c{font.f.psf_length, font.f.psf_charlen, font.f.psf_flags, font.bitmaps(), {}};
  for (std::uint32_t g = 0; g < font.f.psf_length && font.f.psf_dirents != nullptr; ++g)
    c.lists.push_back(font.list(g));
  return c;
}

int read_unsized(psf_file *font, const Bytes &file) {
  psfio io;
  psfio_memory_reader(&io, font, file.data(), static_cast<std::uint32_t>(file.size()));
  io.len_known = false;
  return psf_read(&io);
}

// Reads the bytes through a pipe, which tells no size.
int read_from_pipe(psf_file *font, const Bytes &file) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < file.size()) {
      const ssize_t n = write(fds[1], file.data() + done, file.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  });
  std::FILE *fp = fdopen(fds[0], "rb");
  const int rc = psf_file_read(font, fp);
  while (std::fgetc(fp) != EOF) {
  }  // lets the writer finish
  writer.join();
  std::fclose(fp);
  return rc;
}

// Reads file from a memory area, an unsized stream and a pipe: all three give
// the same font. Returns its contents and keeps the piped font in *piped.
Contents expect_same_from_every_source(const Bytes &file, Font *piped) {
  Font sized;
  EXPECT_EQ(sized.read(file), PSF_E_OK);
  const Contents want = contents_of(sized);
  Font unsized;
  EXPECT_EQ(read_unsized(&unsized.f, file), PSF_E_OK);
  EXPECT_EQ(contents_of(unsized), want);
  EXPECT_EQ(read_from_pipe(&piped->f, file), PSF_E_OK);
  EXPECT_EQ(contents_of(*piped), want);
  return want;
}

TEST(PsfReadSources, UnsizedSourceGrowsAreaToTheWholeFont) {
  const Bytes file = psf2_file(2500, 700, 0x100);  // 1.75 MB of bitmaps
  Font piped;
  const Contents want = expect_same_from_every_source(file, &piped);
  EXPECT_GT(want.bitmaps.size(), first_unsized_area);
}

// A header that promises 4 GB on a source of a few bytes takes no more than
// the first area; the font then holds as many glyphs as that area.
TEST(PsfReadSources, HostileHeaderOnUnsizedSourceTakesLittle) {
  Bytes file = psf2_header({.length = 0xFFFF, .charlen = 0x10000, .height = 8});
  append(file, pattern(100));
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped);
    Font font;
    errno = 0;
    EXPECT_EQ(piped ? read_from_pipe(&font.f, file) : read_unsized(&font.f, file), PSF_E_ERRNO);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(font.f.psf_charlen, 0x10000u);
    EXPECT_LE(std::uint64_t{font.f.psf_length} * font.f.psf_charlen, first_unsized_area);
    ASSERT_NE(font.f.psf_data, nullptr);
    EXPECT_EQ(Bytes(font.f.psf_data, font.f.psf_data + 100), pattern(100));
  }
}

// An area that cannot grow gives PSF_E_NOMEM; the font keeps what it holds.
TEST(PsfReadSources, UnsizedAreaThatCannotGrow) {
  const Bytes file = psf2_file(2500, 700, 0x100);
  Font font;
  AllocFailGuard guard(2);  // the bitmaps' first area is allocation 1
  EXPECT_EQ(read_unsized(&font.f, file), PSF_E_NOMEM);
  EXPECT_EQ(std::uint64_t{font.f.psf_length} * font.f.psf_charlen, 1497u * 700);
  EXPECT_EQ(font.bitmaps(), Bytes(file.begin() + 32, file.begin() + 32 + 1497 * 700));
}

// A PSF2 file of many glyphs of one byte; glyph 1000 k lists U+4000 + k, the
// others nothing.
Bytes many_glyphs(std::uint32_t length) {
  Bytes file = psf2_header({.flags = 1, .length = length, .charlen = 1, .height = 1});
  append(file, pattern(length));
  for (std::uint32_t g = 0; g < length; ++g) {
    const std::uint32_t code = 0x4000 + g / 1000;  // three bytes of UTF-8
    if (g % 1000 == 0) {
      append(file, {static_cast<std::uint8_t>(0xE0 | code >> 12),
                    static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<std::uint8_t>(0x80 | (code & 0x3F))});
    }
    file.push_back(0xFF);
  }
  return file;
}

constexpr std::uint32_t first_unsized_heads = 1u << 17;

// The directory's list heads grow with the glyphs of an unsized source too.
TEST(PsfReadSources, UnsizedSourceGrowsDirectoryToTheWholeFont) {
  const Bytes file = many_glyphs(300000);
  Font piped;
  expect_same_from_every_source(file, &piped);
  // The index made during the read covers the heads added on the way.
  EXPECT_NE(piped.f.psf_index, nullptr);
  std::int32_t glyph = -1;
  EXPECT_EQ(psf_unicode_lookup(&piped.f, 0x4000 + 250, &glyph), PSF_E_OK);
  EXPECT_EQ(glyph, 250000);
}

// A header that promises a billion glyphs without bitmaps, on a source of a
// few bytes, gets list heads for the first of them only.
TEST(PsfReadSources, HostileGlyphCountOnUnsizedSourceTakesLittle) {
  Bytes file =
      psf2_header({.flags = 1, .length = 0x40000000, .charlen = 0, .height = 0, .width = 0});
  append(file, Bytes(10, 0xFF));
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped);
    Font font;
    EXPECT_EQ(piped ? read_from_pipe(&font.f, file) : read_unsized(&font.f, file), PSF_E_UNIDIR);
    EXPECT_EQ(font.f.psf_length, first_unsized_heads);
    EXPECT_TRUE(font.list(first_unsized_heads - 1).empty());
  }
  Font sized;
  EXPECT_EQ(sized.read(file), PSF_E_UNIDIR);  // a sized source refuses it at once
  EXPECT_EQ(sized.f.psf_length, 0u);
}

// Every allocation of an unsized read failing in turn gives PSF_E_NOMEM and
// leaves a font whose areas hold what its header values say: it can be
// written without reading past any of them.
TEST(PsfReadSources, EveryFailedAllocationOfUnsizedReadLeavesAConsistentFont) {
  const Bytes file = many_glyphs(300000);
  unsigned long allocations = 0;
  {
    Font font;
    psf_alloc_fail_at(0);
    ASSERT_EQ(read_unsized(&font.f, file), PSF_E_OK);
    allocations = psf_alloc_count();
  }
  for (unsigned long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    Font font;
    {
      AllocFailGuard guard(n);
      ASSERT_EQ(read_unsized(&font.f, file), PSF_E_NOMEM);
    }
    if (font.f.psf_dirents == nullptr) continue;  // a directory not made: only to be deleted
    EXPECT_LE(font.f.psf_length, 300000u);
    EXPECT_EQ(write_font(&font.f, 1u << 22).result, PSF_E_OK);
  }
}

// Fonts one after the other in one file are read one after the other: the
// table taken in blocks leaves the file just after its end mark.
TEST(PsfReadSources, RegularFileIsLeftAtTheEndOfTheTable) {
  const Bytes first = psf2_file(20000, 1, 0x400);  // a table of many blocks
  const Bytes second = psf2_file(300, 4, 0x20);
  Bytes file = first;
  append(file, second);
  append(file, {'x', 'y', 'z'});
  testsupport::TempDir dir;
  const std::string path = dir.file("fonts");
  testsupport::write_file(path, file);

  Font want_first, want_second;
  ASSERT_EQ(want_first.read(first), PSF_E_OK);
  ASSERT_EQ(want_second.read(second), PSF_E_OK);

  std::FILE *fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  Font font;
  ASSERT_EQ(psf_file_read(&font.f, fp), PSF_E_OK);
  EXPECT_EQ(contents_of(font), contents_of(want_first));
  EXPECT_EQ(std::ftell(fp), static_cast<long>(first.size()));
  ASSERT_EQ(psf_file_read(&font.f, fp), PSF_E_OK);
  EXPECT_EQ(contents_of(font), contents_of(want_second));
  EXPECT_EQ(std::fgetc(fp), 'x');
  std::fclose(fp);
}

TEST(PsfReadSources, MemoryStreamStopsAtTheEndOfTheTable) {
  Bytes file = psf2_file(40, 2, 0x20);
  const std::size_t font_size = file.size();
  append(file, {1, 2, 3, 4, 5});
  for (bool len_known : {true, false}) {
    Font font;
    psfio io;
    psfio_memory_reader(&io, &font.f, file.data(), static_cast<std::uint32_t>(file.size()));
    io.len_known = len_known;
    ASSERT_EQ(psf_read(&io), PSF_E_OK);
    EXPECT_EQ(io.array_len, 5);
    EXPECT_EQ(io.array_ptr, file.data() + font_size);
    if (len_known) {
      EXPECT_EQ(io.known_len, 5);
    }
  }
}

// A table cut short fails alike from every source and keeps the entries
// read before the cut.
TEST(PsfReadSources, TableCutShortFailsAlikeEverywhere) {
  Bytes file = psf2_file(9000, 1, 0x400);
  file.resize(file.size() - 7000);
  Font from_memory;
  EXPECT_EQ(from_memory.read(file), PSF_E_UNIDIR);
  const Contents want = contents_of(from_memory);
  EXPECT_FALSE(want.lists[1000].empty());
  EXPECT_TRUE(want.lists[8999].empty());

  testsupport::TempDir dir;
  const std::string path = dir.file("cut");
  testsupport::write_file(path, file);
  std::FILE *fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  Font from_file;
  EXPECT_EQ(psf_file_read(&from_file.f, fp), PSF_E_UNIDIR);
  std::fclose(fp);
  EXPECT_EQ(contents_of(from_file), want);

  Font from_pipe;
  EXPECT_EQ(read_from_pipe(&from_pipe.f, file), PSF_E_UNIDIR);
  EXPECT_EQ(contents_of(from_pipe), want);
}

}  // namespace
