// Lookups through the code point index against a plain scan of the
// directory, on random fonts changed in every way a directory can change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "psf_fixtures.h"
#include "psfalloc.h"
#include "psflib.h"
#include "psfucs_internal.h"

namespace {

using fixtures::AllocFailGuard;
using fixtures::Bytes;
using fixtures::Font;
using fixtures::Values;

// The lookup rule written out: the lowest glyph below psf_length whose
// entries before its first sequence marker hold the code point.
int reference_lookup(const psf_file &font, std::uint32_t code_point, std::int32_t *glyph) {
  if ((font.psf_flags & PSF_FLAG_UNICODE) == 0 || font.psf_dirents == nullptr)
    return PSF_E_NOTUNICODE;
  if (psf_unicode_banned(code_point) != PSF_E_OK) return PSF_E_BANNED;
  for (std::uint32_t g = 0; g < font.psf_length; ++g) {
    for (const psf_unicode_dirent *n = font.psf_dirents[g];
         n != nullptr && n->ud_token != PSF_SEQUENCE_MARK; n = n->ud_next) {
      if (n->ud_token == code_point) {
        *glyph = static_cast<std::int32_t>(g);
        return PSF_E_OK;
      }
    }
  }
  return PSF_E_NOTFOUND;
}

// Code points drawn from a small pool, so that glyphs share them, with some
// beyond the BMP, some refused and now and then a sequence marker.
class RandomValues {
 public:
  explicit RandomValues(unsigned seed) : rng_(seed) {}
  std::uint32_t next() {
    const std::uint32_t pick = rng_() % 100;
    if (pick < 8) return PSF_SEQUENCE_MARK;
    if (pick < 10) return 0xFDD0 + rng_() % 0x20;  // refused
    if (pick < 20) return 0x10000 + rng_() % 300;  // beyond the BMP
    return 0x20 + rng_() % 600;
  }
  std::uint32_t below(std::uint32_t n) { return rng_() % n; }

 private:
  std::mt19937 rng_;
};

// Every code point the random fonts can hold, a few they cannot, and refused ones.
std::vector<std::uint32_t> probes() {
  std::vector<std::uint32_t> codes;
  for (std::uint32_t c = 0; c < 0x300; ++c)
    codes.push_back(c);
  for (std::uint32_t c = 0x10000; c < 0x10140; ++c)
    codes.push_back(c);
  for (std::uint32_t c : {0xFDD0u, 0xFFFEu, 0xFFFFu, 0x1FFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu})
    codes.push_back(c);
  return codes;
}

void expect_lookups_match(const psf_file &font) {
  for (std::uint32_t code : probes()) {
    std::int32_t want = -1;
    std::int32_t got = -1;
    const int want_rc = reference_lookup(font, code, &want);
    ASSERT_EQ(psf_unicode_lookup(&font, code, &got), want_rc) << std::hex << code;
    if (want_rc == PSF_E_OK) {
      ASSERT_EQ(got, want) << std::hex << code;
    }
  }
}

void add_random(Font &font, RandomValues &values, int count) {
  for (int i = 0; i < count; ++i) {
    const auto glyph = static_cast<std::uint16_t>(values.below(font.f.psf_length));
    const std::uint32_t value = values.next();
    const int rc = psf_unicode_add(&font.f, glyph, value);
    ASSERT_EQ(rc, psf_unicode_banned(value) == PSF_E_OK ? PSF_E_OK : PSF_E_BANNED);
  }
}

TEST(PsfIndex, LookupsMatchScanWhileDirectoryChanges) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    RandomValues values(seed);
    Font font;
    ASSERT_EQ(psf_file_create(&font.f, 8, 8, 300 + 200 * seed, 1), PSF_E_OK);
    add_random(font, values, 1500);
    expect_lookups_match(font.f);  // builds the index

    // Additions after the index exists, with enough beyond the BMP to make
    // its hash table grow.
    add_random(font, values, 1500);
    for (std::uint32_t i = 0; i < 200; ++i)
      ASSERT_EQ(psf_unicode_add(&font.f, static_cast<std::uint16_t>(i), 0x20000 + i), PSF_E_OK);
    expect_lookups_match(font.f);

    // Deletions, sequence markers included, which turn members into singles.
    for (int i = 0; i < 300; ++i) {
      const auto glyph = static_cast<std::uint16_t>(values.below(font.f.psf_length));
      const std::uint32_t value = i % 5 == 0 ? PSF_SEQUENCE_MARK : values.next();
      psf_unicode_delete(&font.f, glyph, value);
      if (i % 50 == 0) expect_lookups_match(font.f);
    }
    expect_lookups_match(font.f);

    // The PSF1 conversion replaces the list heads and drops glyphs.
    ASSERT_EQ(psf_force_v1(&font.f), PSF_E_OK);
    expect_lookups_match(font.f);

    // A new directory starts empty.
    ASSERT_EQ(psf_file_create_unicode(&font.f), PSF_E_OK);
    expect_lookups_match(font.f);
    add_random(font, values, 200);
    expect_lookups_match(font.f);
  }
}

TEST(PsfIndex, ReadFontLookupsMatchScan) {
  RandomValues values(99);
  Font made;
  ASSERT_EQ(psf_file_create(&made.f, 8, 8, 700, 1), PSF_E_OK);
  add_random(made, values, 3000);
  const fixtures::Written written = fixtures::write_font(&made.f);
  ASSERT_EQ(written.result, PSF_E_OK);

  Font font;
  ASSERT_EQ(font.read(written.bytes), PSF_E_OK);
  expect_lookups_match(font.f);
  // Reading again replaces the directory the index was made from.
  ASSERT_EQ(font.read(written.bytes), PSF_E_OK);
  expect_lookups_match(font.f);
}

// Tables written byte by byte, for the index the reader makes as it fills
// the directory.

void put_utf8(Bytes &out, std::uint32_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<std::uint8_t>(value));
    return;
  }
  int length = value < 0x800 ? 2 : value < 0x10000 ? 3 : value < 0x200000 ? 4 : 5;
  out.push_back(static_cast<std::uint8_t>((0xFF00u >> length) | (value >> (6 * (length - 1)))));
  for (int i = length - 2; i >= 0; --i)
    out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> (6 * i)) & 0x3F)));
}

// The lists of a random table: shared, refused and beyond-BMP values and
// sequences from RandomValues, now and then an empty list, and in PSF2 the
// sequence marker also spelt as the UTF-8 form of U+FFFE.
std::vector<Values> random_lists(unsigned seed, std::uint32_t length, bool psf1) {
  RandomValues values(seed);
  std::vector<Values> lists(length);
  for (Values &list : lists) {
    for (std::uint32_t i = 0, n = values.below(6); i < n; ++i) {
      std::uint32_t value = values.next();
      if (psf1) value &= 0xFFFF;
      if (psf1 && value == 0xFFFF) value = 0x41;  // the end word
      list.push_back(value);
    }
  }
  return lists;
}

Bytes table_file(const std::vector<Values> &lists, bool psf1) {
  const auto length = static_cast<std::uint32_t>(lists.size());
  Bytes file =
      psf1 ? fixtures::psf1_header(length == 512 ? 3 : 2, 1)
           : fixtures::psf2_header({.flags = 1, .length = length, .charlen = 1, .height = 1});
  fixtures::append(file, fixtures::pattern(length));
  for (std::size_t g = 0; g < lists.size(); ++g) {
    for (std::uint32_t value : lists[g]) {
      if (psf1) {
        fixtures::put16(file, value);
      } else if (value == PSF_SEQUENCE_MARK && g % 2 == 0) {
        file.push_back(0xFE);
      } else {
        put_utf8(file, value);
      }
    }
    if (psf1) {
      fixtures::put16(file, 0xFFFF);
    } else {
      file.push_back(0xFF);
    }
  }
  return file;
}

// The nodes of the lists and of the free list, against the pool's counts.
void expect_pool_consistent(const psf_file &font) {
  if (font.psf_dirents == nullptr) return;
  std::uint32_t blocks = 0;
  for (const psf_unicode_block *b = font.psf_dirents_blocks; b != nullptr; b = b->ub_prev)
    ++blocks;
  std::uint32_t listed = 0;
  for (std::uint32_t g = 0; g < font.psf_length; ++g) {
    for (const psf_unicode_dirent *n = font.psf_dirents[g]; n != nullptr; n = n->ud_next)
      ++listed;
  }
  std::uint32_t free_nodes = 0;
  for (const psf_unicode_dirent *n = font.psf_dirents_free; n != nullptr; n = n->ud_next)
    ++free_nodes;
  EXPECT_EQ(listed, font.psf_dirents_used);
  EXPECT_EQ(free_nodes, font.psf_dirents_nfree);
  EXPECT_EQ(listed + free_nodes, blocks * PSF_DIRENTS_PER_BLOCK);
}

int read_table(Font &font, const Bytes &file, bool sized) {
  psfio io;
  psfio_memory_reader(&io, &font.f, file.data(), static_cast<std::uint32_t>(file.size()));
  io.len_known = sized;
  return psf_read(&io);
}

// The reader hands over an index made as it filled the lists: lookups find
// what a scan finds, on tables with sequences, refused values, values many
// glyphs share, values beyond the BMP and empty lists, read whole, cut
// short, and from a source that does not tell its size.
TEST(PsfIndex, IndexMadeWhileReadingMatchesScan) {
  struct Case {
    unsigned seed;
    std::uint32_t length;
    bool psf1;
  };
  for (const Case c :
       {Case{21, 256, true}, Case{22, 512, true}, Case{23, 300, false}, Case{24, 3000, false}}) {
    for (const bool sized : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.seed << (sized ? " sized" : " unsized"));
      const std::vector<Values> lists = random_lists(c.seed, c.length, c.psf1);
      const Bytes file = table_file(lists, c.psf1);
      Font font;
      ASSERT_EQ(read_table(font, file, sized), PSF_E_OK);
      EXPECT_NE(font.f.psf_index, nullptr);
      expect_pool_consistent(font.f);
      expect_lookups_match(font.f);
      // The index stays in step with what is added after the read.
      RandomValues more(c.seed + 100);
      add_random(font, more, 100);
      expect_lookups_match(font.f);

      // A table cut short keeps the lists read before the cut, and their index.
      const Bytes cut(file.begin(), file.end() - static_cast<std::ptrdiff_t>(file.size() / 3));
      Font partial;
      ASSERT_EQ(read_table(partial, cut, sized), PSF_E_UNIDIR);
      expect_pool_consistent(partial.f);
      expect_lookups_match(partial.f);
    }
  }
}

// Each allocation of the read failing in turn gives PSF_E_NOMEM; the
// directory left behind has consistent counts and lookups that match a scan.
// In the last table every entry lies beyond the BMP, so that node blocks run
// out just after a value has gone into the index's hash table.
TEST(PsfIndex, EveryFailedReadAllocationLeavesLookupsRight) {
  std::vector<Values> beyond_bmp(300);
  for (std::uint32_t g = 0; g < beyond_bmp.size(); ++g)
    beyond_bmp[g] = {0x10000 + g % 250, 0x10000 + (g + 1) % 250};
  const struct {
    const char *name;
    Bytes file;
  } cases[] = {{"PSF1", table_file(random_lists(31, 512, true), true)},
               {"PSF2", table_file(random_lists(32, 400, false), false)},
               {"PSF2 beyond the BMP", table_file(beyond_bmp, false)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    unsigned long allocations = 0;
    {
      Font font;
      psf_alloc_fail_at(0);
      ASSERT_EQ(read_table(font, c.file, true), PSF_E_OK);
      allocations = psf_alloc_count();
    }
    ASSERT_GE(allocations, 4u);  // bitmaps, heads, index, node blocks
    for (unsigned long n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(n);
      Font font;
      {
        AllocFailGuard guard(n);
        ASSERT_EQ(read_table(font, c.file, true), PSF_E_NOMEM);
      }
      if (font.f.psf_dirents == nullptr) continue;  // no directory: only to be deleted
      expect_pool_consistent(font.f);
      expect_lookups_match(font.f);
    }
  }
}

// Without memory for the index a lookup scans, with the same results; the
// index comes once memory is there again.
TEST(PsfIndex, FailedIndexAllocationChangesNoResult) {
  RandomValues values(7);
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 8, 8, 400, 1), PSF_E_OK);
  add_random(font, values, 2000);
  for (std::uint32_t code : probes()) {
    SCOPED_TRACE(code);
    std::int32_t want = -1;
    std::int32_t got = -1;
    const int want_rc = reference_lookup(font.f, code, &want);
    AllocFailGuard guard(1);
    ASSERT_EQ(psf_unicode_lookup(&font.f, code, &got), want_rc);
    if (want_rc == PSF_E_OK) {
      ASSERT_EQ(got, want);
    }
    ASSERT_EQ(font.f.psf_index, nullptr);
  }
  expect_lookups_match(font.f);
  EXPECT_NE(font.f.psf_index, nullptr);

  // Free nodes for what follows, so that only the index allocates.
  constexpr std::uint32_t extra = 600;
  for (std::uint32_t i = 0; i < extra; ++i)
    ASSERT_EQ(psf_unicode_add(&font.f, 399, 0x30000 + i), PSF_E_OK);
  for (std::uint32_t i = 0; i < extra; ++i)
    ASSERT_EQ(psf_unicode_delete(&font.f, 399, 0x30000 + i), PSF_E_OK);
  expect_lookups_match(font.f);
  ASSERT_GE(font.f.psf_dirents_nfree, extra);

  // Growing the hash table fails: the index is dropped, results stay right.
  {
    AllocFailGuard guard(1);
    for (std::uint32_t i = 0; i < extra; ++i)
      ASSERT_EQ(psf_unicode_add(&font.f, static_cast<std::uint16_t>(i % 400), 0x30000 + i),
                PSF_E_OK);
    EXPECT_EQ(font.f.psf_index, nullptr);
  }
  expect_lookups_match(font.f);
}

// Each allocation of the index build failing in turn leaves results alone.
TEST(PsfIndex, EveryFailedBuildAllocationFallsBackToScan) {
  RandomValues values(11);
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 8, 8, 300, 1), PSF_E_OK);
  add_random(font, values, 1500);
  std::int32_t glyph = -1;
  psf_alloc_fail_at(0);
  psf_unicode_lookup(&font.f, 0x41, &glyph);
  psf_unicode_lookup(&font.f, 0x10005, &glyph);  // makes the hash table
  const unsigned long allocations = psf_alloc_count();
  ASSERT_GE(allocations, 2u);  // the index and its hash table
  for (unsigned long n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(psf_unicode_add(&font.f, 0, 0x41), PSF_E_OK);
    ASSERT_EQ(psf_unicode_delete(&font.f, 0, 0x41), PSF_E_OK);  // drops the index
    AllocFailGuard guard(n);
    expect_lookups_match(font.f);
  }
}

TEST(PsfIndex, MappingLookupsMatchScan) {
  RandomValues values(5);
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 8, 8, 500, 1), PSF_E_OK);
  add_random(font, values, 2500);
  std::vector<std::vector<std::uint32_t>> lists(256);
  psf_mapping map{"random", {}};
  for (std::size_t code = 0; code < 256; ++code) {
    for (std::uint32_t i = 0, n = values.below(4); i < n; ++i)
      lists[code].push_back(values.next() == PSF_SEQUENCE_MARK ? PSF_MAP_SECONDARY : values.next());
    lists[code].push_back(PSF_MAP_END);
    map.pm_lists[code] = code % 17 == 0 ? nullptr : lists[code].data();
  }
  for (std::uint16_t code = 0; code < 256; ++code) {
    std::int32_t want_glyph = -1;
    std::uint32_t want_value = 0;
    int want_rc = PSF_E_NOTFOUND;
    for (const std::uint32_t *v = map.pm_lists[code]; v != nullptr && *v != PSF_MAP_END; ++v) {
      if (*v != PSF_MAP_SECONDARY && reference_lookup(font.f, *v, &want_glyph) == PSF_E_OK) {
        want_rc = PSF_E_OK;
        want_value = *v;
        break;
      }
    }
    std::int32_t glyph = -1;
    std::uint32_t value = 0;
    ASSERT_EQ(psf_unicode_lookupmap(&font.f, &map, code, &glyph, &value), want_rc) << code;
    if (want_rc == PSF_E_OK) {
      EXPECT_EQ(glyph, want_glyph) << code;
      EXPECT_EQ(value, want_value) << code;
    }
  }
}

// A font of 65536 glyphs with a list each, looked up for every code point of
// the BMP.
TEST(PsfIndex, EveryCodePointOfALargeFont) {
  constexpr std::uint32_t length = 65536;
  Font font;
  ASSERT_EQ(psf_file_create(&font.f, 8, 1, length, 1), PSF_E_OK);
  // Glyph g lists the code point length - 1 - g, except that every 100th
  // glyph repeats the code point of the glyph before it.
  auto repeats = [](std::uint32_t glyph) { return glyph % 100 == 99; };
  for (std::uint32_t g = 0; g < length; ++g) {
    const std::uint32_t code = repeats(g) ? length - g : length - 1 - g;
    const int rc = psf_unicode_add32(&font.f, g, code);
    ASSERT_EQ(rc, psf_unicode_banned(code) == PSF_E_OK ? PSF_E_OK : PSF_E_BANNED);
  }
  for (std::uint32_t code = 0; code < length; ++code) {
    const std::uint32_t owner = length - 1 - code;
    int want = PSF_E_OK;
    if (psf_unicode_banned(code) != PSF_E_OK) {
      want = PSF_E_BANNED;
    } else if (code == PSF_SEQUENCE_MARK || repeats(owner)) {
      want = PSF_E_NOTFOUND;
    }
    std::int32_t glyph = -1;
    ASSERT_EQ(psf_unicode_lookup(&font.f, code, &glyph), want) << code;
    if (want == PSF_E_OK) {
      ASSERT_EQ(static_cast<std::uint32_t>(glyph), owner) << code;
    }
  }
}

}  // namespace

namespace {

// Edits that a caller may make to the lists itself, each followed by
// psf_unicode_changed; lookups then follow the lists as they stand.
TEST(PsfIndex, DirectEditsAreFollowedOnceAnnounced) {
  using Edit = void (*)(psf_file *);
  const Edit edits[] = {
      // Moves glyph 1's first node to the front of glyph 3's list.
      [](psf_file *f) {
        psf_unicode_dirent *node = f->psf_dirents[1];
        f->psf_dirents[1] = node->ud_next;
        node->ud_next = f->psf_dirents[3];
        f->psf_dirents[3] = node;
      },
      // Swaps the lists of glyphs 0 and 2.
      [](psf_file *f) {
        psf_unicode_dirent *head = f->psf_dirents[0];
        f->psf_dirents[0] = f->psf_dirents[2];
        f->psf_dirents[2] = head;
      },
      // Rewrites a value in place, one beyond the BMP included.
      [](psf_file *f) {
        f->psf_dirents[0]->ud_token = 0x44;
        f->psf_dirents[2]->ud_next->ud_token = 0x10041;
      },
  };
  for (const Edit edit : edits) {
    Font font;
    ASSERT_EQ(psf_file_create(&font.f, 8, 8, 4, 1), PSF_E_OK);
    font.add(0, {0x41, 0x10040});
    font.add(1, {0x42, 0x43});
    font.add(2, {0x43, 0x10041, 0x41});
    font.add(3, {0x45});
    std::int32_t glyph = -1;
    for (std::uint32_t code : {0x41u, 0x10041u})
      ASSERT_EQ(psf_unicode_lookup(&font.f, code, &glyph), PSF_E_OK);  // makes the index
    edit(&font.f);
    psf_unicode_changed(&font.f);
    expect_lookups_match(font.f);
    for (std::uint32_t code : {0x41u, 0x42u, 0x43u, 0x44u, 0x10040u, 0x10041u}) {
      std::int32_t want = -1;
      const int expected = reference_lookup(font.f, code, &want);
      glyph = -1;
      EXPECT_EQ(psf_unicode_lookup(&font.f, code, &glyph), expected) << code;
      EXPECT_EQ(glyph, expected == PSF_E_OK ? want : -1) << code;
    }
  }
}

}  // namespace
