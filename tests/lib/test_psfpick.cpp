// Glyphs picked from font bytes against the reader followed by
// psf_unicode_lookupmap, on generated fonts and every built-in mapping; and
// the errors of broken fonts against psf_read's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "mappings.h"
#include "psf_fixtures.h"
#include "psflib.h"
#include "psfpick.h"

namespace {

using fixtures::Bytes;
using fixtures::Font;
using fixtures::Values;

// Owns a psf_pick and releases it.
struct Pick {
  // `psf_pick_new` and `psf_pick_delete` pair up; copying is deleted so the record is released
  // only once.
  Pick() { psf_pick_new(&p); }
  ~Pick() { psf_pick_delete(&p); }
  Pick(const Pick &) = delete;
  Pick &operator=(const Pick &) = delete;
  psf_pick p;
};

// Every value the built-in mappings ask for, so that generated fonts hold
// many of them, often more than once.
std::vector<std::uint32_t> mapping_values() {
  // Walks `builtin_codepages` up to its null entry and each non-null list up to PSF_MAP_END,
  // leaving out the PSF_MAP_SECONDARY marker.
  std::vector<std::uint32_t> values;
  for (const psf_mapping *const *map = builtin_codepages; *map != nullptr; ++map) {
    for (const std::uint32_t *list : (*map)->pm_lists) {
      for (; list != nullptr && *list != PSF_MAP_END; ++list) {
        if (*list != PSF_MAP_SECONDARY) values.push_back(*list);
      }
    }
  }
  return values;
}

// A mapping of the test's own: secondary values, refused ones, the marker and
// values beyond the BMP.
struct OwnMapping {
  std::vector<Values> lists;
  psf_mapping map{};
  // Lists sit at codes 0, 50, 100, 150 and 200, and the last is empty; every other code stays null
  // from `map{}`.
  OwnMapping() {
    lists = {{0x10041, PSF_MAP_SECONDARY, 0x41, PSF_MAP_END},
             {0xFDD0, 0x42, PSF_MAP_END},
             {PSF_SEQUENCE_MARK, 0x10FFFD, PSF_MAP_END},
             {0x1F600, 0x10042, 0x43, PSF_MAP_END},
             {PSF_MAP_END}};
    map.pm_name = "own";
    for (std::size_t code = 0; code < lists.size(); ++code)
      map.pm_lists[code * 50] = lists[code].data();
  }
};

// Encodes one value, adding a byte when `overlong` is set. For example, 0x41 overlong becomes
// length 3: continuation bytes 0x81 and 0x81, value 0, lead 0xE0.
void put_utf8(Bytes &out, std::uint32_t value, bool overlong) {
  if (value < 0x80 && !overlong) {
    out.push_back(static_cast<std::uint8_t>(value));
    return;
  }
  int length = 2;
  // Finds the shortest length whose 5L + 1 payload bits hold the value: 2 bytes hold 11 bits, 3
  // hold 16, and so on up to 6.
  while (length < 6 && value >> (5 * length + 1) != 0)
    ++length;
  if (overlong && length < 6) ++length;
  std::uint8_t form[6];
  for (int i = length - 1; i > 0; --i) {
    form[i] = static_cast<std::uint8_t>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  // 0xFF00 >> length leaves `length` one-bits above a zero in the low byte: length 2 gives 0xC0
  // and length 3 gives 0xE0.
  form[0] = static_cast<std::uint8_t>((0xFF00 >> length) | value);
  out.insert(out.end(), form, form + length);
}

// Random fonts whose lists draw on the mappings' values, duplicates, values
// beyond the BMP, refused values, sequences, the marker's value in UTF-8 and
// overlong forms.
class FontMaker {
 public:
  explicit FontMaker(unsigned seed) : rng_(seed), pool_(mapping_values()) {}

  // Glyphs are 16 bytes, 8 wide and 16 high, and each glyph's list ends with 0xFF.
  Bytes psf2(std::uint32_t length) {
    Bytes out = fixtures::psf2_header({PSF_FLAG_UNICODE, length, 16, 16, 8});
    fixtures::append(out, fixtures::pattern(std::size_t{length} * 16));
    for (std::uint32_t glyph = 0; glyph < length; ++glyph) {
      for (std::uint32_t value : entries()) {
        // The mark becomes the byte 0xFE three times in four; otherwise its value is UTF-8 encoded
        // like any other. One value in twenty is made overlong.
        if (value == PSF_SEQUENCE_MARK && below(4) != 0) {
          out.push_back(0xFE);
        } else {
          put_utf8(out, value, below(20) == 0);
        }
      }
      out.push_back(0xFF);
    }
    return out;
  }

  // Mode 3 gives 512 glyphs and mode 2 gives 256. Values past 0xFFFF are dropped, and 0xFFFF is
  // kept out because it ends a list, but 0xFFFE passes.
  Bytes psf1(bool large) {
    const std::uint32_t length = large ? 512 : 256;
    Bytes out = fixtures::psf1_header(large ? 3 : 2, 8);
    fixtures::append(out, fixtures::pattern(std::size_t{length} * 8));
    for (std::uint32_t glyph = 0; glyph < length; ++glyph) {
      for (std::uint32_t value : entries()) {
        if (value <= 0xFFFF && value != 0xFFFF) fixtures::put16(out, value);
      }
      fixtures::put16(out, 0xFFFF);
    }
    return out;
  }

  // `n` must be nonzero.
  std::uint32_t below(std::uint32_t n) { return rng_() % n; }

 private:
  // Gives 0 to 3 values. Out of 100: 60 come from the mappings' pool, 10 are the mark, 8 lie past
  // the BMP, 2 fall in 0xFDD0..0xFDEF, 2 are 0x1FFFF, 4 are 0x10041..0x10043, and 14 lie below
  // 0x3000.
  Values entries() {
    Values values;
    const std::uint32_t count = below(4);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t kind = below(100);
      if (kind < 60) {
        values.push_back(pool_[below(static_cast<std::uint32_t>(pool_.size()))]);
      } else if (kind < 70) {
        values.push_back(PSF_SEQUENCE_MARK);
      } else if (kind < 78) {
        values.push_back(0x10000 + below(0x100000));  // mostly beyond any mapping
      } else if (kind < 82) {
        values.push_back(kind < 80 ? 0xFDD0 + below(0x20) : 0x1FFFF);  // refused
      } else if (kind < 86) {
        values.push_back(0x10041 + below(3));  // asked for by OwnMapping
      } else {
        values.push_back(below(0x3000));
      }
    }
    return values;
  }

  std::mt19937 rng_;
  std::vector<std::uint32_t> pool_;
};

// The pick of each mapping agrees with the reader and the lookups.
void expect_same_glyphs(const Bytes &file, const psf_mapping *map) {
  // The header fields and bitmaps must match the reader's. Each of the 256 codes must give the
  // glyph `psf_unicode_lookupmap` finds, or -1 where that lookup fails.
  Font font;
  ASSERT_EQ(font.read(file), PSF_E_OK);
  Pick pick;
  ASSERT_EQ(psf_pick_memory(&pick.p, file.data(), file.size(), map), PSF_E_OK);
  EXPECT_EQ(pick.p.pp_magic, font.f.psf_magic);
  EXPECT_EQ(pick.p.pp_flags, font.f.psf_flags);
  EXPECT_EQ(pick.p.pp_length, font.f.psf_length);
  EXPECT_EQ(pick.p.pp_charlen, font.f.psf_charlen);
  EXPECT_EQ(pick.p.pp_height, font.f.psf_height);
  EXPECT_EQ(pick.p.pp_width, font.f.psf_width);
  const std::size_t bitmap_size = std::size_t{font.f.psf_length} * font.f.psf_charlen;
  EXPECT_EQ(Bytes(pick.p.pp_data, pick.p.pp_data + bitmap_size), font.bitmaps());
  for (std::uint16_t code = 0; code < 256; ++code) {
    std::int32_t glyph = -1;
    if (psf_unicode_lookupmap(&font.f, map, code, &glyph, nullptr) != PSF_E_OK) glyph = -1;
    ASSERT_EQ(pick.p.pp_glyph[code], glyph) << map->pm_name << " code " << code;
  }
}

// The sizes run from few glyphs to many, plus both PSF1 sizes. Each file is checked against every
// built-in mapping and against OwnMapping.
TEST(PsfPick, GlyphsMatchLookupsForEveryBuiltinMapping) {
  FontMaker maker(7);
  const OwnMapping own;
  std::vector<Bytes> files = {maker.psf2(40), maker.psf2(600), maker.psf2(3000), maker.psf1(false),
                              maker.psf1(true)};
  for (const Bytes &file : files) {
    for (const psf_mapping *const *map = builtin_codepages; *map != nullptr; ++map)
      expect_same_glyphs(file, *map);
    expect_same_glyphs(file, &own.map);
  }
}

// The same record is picked twice, and the glyphs must match the second font alone, so nothing
// from the first pick may remain.
TEST(PsfPick, OneRecordServesManyFonts) {
  FontMaker maker(3);
  Pick pick;
  const Bytes first = maker.psf2(500);
  const Bytes second = maker.psf2(500);
  const psf_mapping *map = builtin_codepages[0];
  ASSERT_EQ(psf_pick_memory(&pick.p, first.data(), first.size(), map), PSF_E_OK);
  ASSERT_EQ(psf_pick_memory(&pick.p, second.data(), second.size(), map), PSF_E_OK);
  Font font;
  ASSERT_EQ(font.read(second), PSF_E_OK);
  for (std::uint16_t code = 0; code < 256; ++code) {
    std::int32_t glyph = -1;
    if (psf_unicode_lookupmap(&font.f, map, code, &glyph, nullptr) != PSF_E_OK) glyph = -1;
    EXPECT_EQ(pick.p.pp_glyph[code], glyph) << code;
  }
}

// The plain font still gives its header. A font with a table but a null mapping leaves every code
// at -1.
TEST(PsfPick, FontWithoutTableOrMappingPicksNothing) {
  Bytes plain = fixtures::psf2_header({0, 300, 8, 8, 8});
  fixtures::append(plain, fixtures::pattern(300 * 8));
  FontMaker maker(5);
  const Bytes with_table = maker.psf2(300);
  Pick pick;
  ASSERT_EQ(psf_pick_memory(&pick.p, plain.data(), plain.size(), builtin_codepages[0]), PSF_E_OK);
  EXPECT_EQ(pick.p.pp_length, 300u);
  ASSERT_EQ(psf_pick_memory(&pick.p, with_table.data(), with_table.size(), nullptr), PSF_E_OK);
  for (std::int32_t glyph : pick.p.pp_glyph)
    EXPECT_EQ(glyph, -1);
}

// The result of psf_read on the same bytes, and errno for PSF_E_ERRNO.
struct Outcome {
  int result;
  int error;
};

// errno is cleared so that the value returned belongs to this read; it is kept only when the
// result is PSF_E_ERRNO.
Outcome read_outcome(const Bytes &file) {
  Font font;
  errno = 0;
  const int result = font.read(file);
  return {result, result == PSF_E_ERRNO ? errno : 0};
}

Outcome pick_outcome(const Bytes &file, const psf_mapping *map) {
  Pick pick;
  errno = 0;
  const int result = psf_pick_memory(&pick.p, file.data(), file.size(), map);
  return {result, result == PSF_E_ERRNO ? errno : 0};
}

void expect_same_outcome(const Bytes &file, const char *what) {
  const Outcome read = read_outcome(file);
  const Outcome picked = pick_outcome(file, builtin_codepages[0]);
  EXPECT_EQ(picked.result, read.result) << what;
  EXPECT_EQ(picked.error, read.error) << what;
}

// Each trial cuts the font at a random length shorter than the whole and sets one random byte to
// 0x80..0xFF. The pick must fail with the reader's result and errno.
TEST(PsfPick, BrokenFontsFailAsTheReaderFails) {
  FontMaker maker(11);
  const Bytes files[] = {maker.psf2(200), maker.psf1(false)};
  for (const Bytes &good : files) {
    for (int trial = 0; trial < 300; ++trial) {
      Bytes cut(good.begin(), good.begin() + maker.below(static_cast<std::uint32_t>(good.size())));
      expect_same_outcome(cut, "cut short");
      Bytes broken = good;
      const std::uint32_t at = maker.below(static_cast<std::uint32_t>(good.size()));
      broken[at] = static_cast<std::uint8_t>(0x80 + maker.below(0x80));
      expect_same_outcome(broken, "byte changed");
    }
  }
  const Bytes headers[] = {
      {},
      {0x36, 0x04, 0x07, 0x08},                               // PSF1 mode above 3
      fixtures::psf2_header({0, 1, 8, 8, 8, 32, 1}),          // version 1
      fixtures::psf2_header({PSF_FLAG_UNICODE, 4, 8, 8, 8}),  // nothing after it
      fixtures::psf2_header({0, 1, 1, 8, 8}),                 // glyphs smaller than their rows
  };
  for (const Bytes &header : headers)
    expect_same_outcome(header, "header");
}

// Two fonts are stored back to back. The first pick must stop at the first font's size, so the
// second pick starts on the PSF1 font.
TEST(PsfPick, RegularFileIsLeftWhereTheReaderLeavesIt) {
  testsupport::TempDir dir;
  FontMaker maker(13);
  const Bytes first = maker.psf2(300);
  const Bytes second = maker.psf1(false);
  Bytes both = first;
  fixtures::append(both, second);
  testsupport::write_file(dir.file("fonts"), both);
  std::FILE *fp = std::fopen(dir.file("fonts").c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  Pick pick;
  psf_gzip_error gzip;
  EXPECT_EQ(psf_pick_file(&pick.p, fp, builtin_codepages[3], &gzip), PSF_E_OK);
  EXPECT_EQ(gzip.pge_status, PSF_GZ_OK);
  EXPECT_EQ(ftello(fp), static_cast<off_t>(first.size()));
  EXPECT_EQ(psf_pick_file(&pick.p, fp, builtin_codepages[3], &gzip), PSF_E_OK);
  EXPECT_EQ(pick.p.pp_magic, PSF1_MAGIC);
  std::fclose(fp);
}

// A child process feeds the font through a pipe, a stream that cannot seek, and the glyphs and
// bitmaps must equal a pick from memory.
TEST(PsfPick, PipeGivesTheSameGlyphsAsMemory) {
  FontMaker maker(17);
  const Bytes file = maker.psf2(700);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child closes its read end and leaves with `_exit`, so it runs no exit handlers and
    // flushes no copied stdio buffers.
    close(fds[0]);
    const ssize_t written = write(fds[1], file.data(), file.size());
    _exit(written == static_cast<ssize_t>(file.size()) ? 0 : 1);
  }
  // The parent closes its write end so that the reader sees end of file once the child is done.
  close(fds[1]);
  std::FILE *fp = fdopen(fds[0], "rb");
  ASSERT_NE(fp, nullptr);
  Pick piped;
  Pick memory;
  psf_gzip_error gzip;
  EXPECT_EQ(psf_pick_file(&piped.p, fp, builtin_codepages[17], &gzip), PSF_E_OK);
  std::fclose(fp);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(psf_pick_memory(&memory.p, file.data(), file.size(), builtin_codepages[17]), PSF_E_OK);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(piped.p.pp_glyph[code], memory.p.pp_glyph[code]) << code;
  EXPECT_EQ(Bytes(piped.p.pp_data, piped.p.pp_data + 700 * 16),
            Bytes(memory.p.pp_data, memory.p.pp_data + 700 * 16));
}

}  // namespace
