// The Unicode directory: slots, the node pool, adding, deleting, lookups and
// codepage mappings, including out-of-memory paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "psfalloc.h"
#include "psflib.h"
#include "psfucs_internal.h"

namespace {

using Values = std::vector<std::uint32_t>;

// A font of the given glyph count, with a directory unless asked otherwise.
struct Font {
  // psf_length is set before the directory is made, because the slot count is derived from it.
  explicit Font(std::uint32_t length, bool unicode = true) {
    psf_file_new(&f);
    f.psf_length = length;
    if (unicode) {
      EXPECT_EQ(psf_file_create_unicode(&f), PSF_E_OK);
    }
  }
  // Copies are deleted so that only one object ever calls psf_file_delete on f.
  ~Font() { psf_file_delete(&f); }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;

  // Walks the glyph's chain from its slot through ud_next and returns values in stored order. It
  // needs a directory and a glyph below the slot count.
  Values list(std::uint32_t glyph) const {
    Values values;
    for (const psf_unicode_dirent *n = f.psf_dirents[glyph]; n != nullptr; n = n->ud_next) {
      values.push_back(n->ud_token);
    }
    return values;
  }
  // ASSERT inside a void helper ends the helper at the first failed add, not the whole test.
  void add(std::uint16_t glyph, const Values &values) {
    for (std::uint32_t value : values)
      ASSERT_EQ(psf_unicode_add(&f, glyph, value), PSF_E_OK);
  }
  // Counts blocks from the newest through ub_prev.
  int blocks() const {
    int count = 0;
    for (const psf_unicode_block *b = f.psf_dirents_blocks; b != nullptr; b = b->ub_prev)
      ++count;
    return count;
  }
  // Counts the nodes on the free list so tests can compare it with psf_dirents_nfree.
  int free_list_length() const {
    int count = 0;
    for (const psf_unicode_dirent *n = f.psf_dirents_free; n != nullptr; n = n->ud_next)
      ++count;
    return count;
  }

  psf_file f;
};

// Makes the nth allocation fail for its scope. The destructor switches failures off even when an
// ASSERT leaves the scope early.
class AllocFailGuard {
 public:
  explicit AllocFailGuard(unsigned long n) { psf_alloc_fail_at(n); }
  ~AllocFailGuard() { psf_alloc_fail_at(0); }
};

// By these cases the slot count is at least 256, rounds 257–511 up to 512, and equals the glyph
// count from 512 up, to 0xFFFFFFFF without overflow. For example, 300 gives 512 and 600 gives 600.
TEST(PsfUnicodeSlots, FollowGlyphCount) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 256},
                                                           {100, 256},
                                                           {256, 256},
                                                           {257, 512},
                                                           {300, 512},
                                                           {511, 512},
                                                           {512, 512},
                                                           {600, 600},
                                                           {70000, 70000},
                                                           {0x80000000u, 0x80000000u},
                                                           {0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto &[length, slots] : cases) {
    EXPECT_EQ(psf_unicode_slot_count(length), slots) << length;
  }
}

// A 100-glyph font still gets 256 slots, all empty, so slots 100–255 can be read.
TEST(PsfUnicodeSlots, PaddingSlotsOfSmallFontExistAndStayEmpty) {
  Font font(100);
  for (std::uint32_t slot = 0; slot < 256; ++slot)
    EXPECT_EQ(font.f.psf_dirents[slot], nullptr);
}

// A fresh block chains its nodes from the last down: node 31 points to 30 and so on, and node 0
// ends the chain. The block is freed as one allocation.
TEST(PsfUnicodeBuffer, ChainsNodesDownFromTheLast) {
  psf_unicode_block *block = psf_malloc_unicode_buffer();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->ub_prev, nullptr);
  const psf_unicode_dirent *node = &block->ub_nodes[PSF_DIRENTS_PER_BLOCK - 1];
  for (int i = PSF_DIRENTS_PER_BLOCK - 1; i > 0; --i) {
    ASSERT_EQ(node, &block->ub_nodes[i]);
    node = node->ud_next;
  }
  EXPECT_EQ(node, &block->ub_nodes[0]);
  EXPECT_EQ(node->ud_next, nullptr);
  psf_free(block);
}

// Create sets only bit 0 (0x80 becomes 0x81) and starts a pool of one block of 32 free nodes.
TEST(PsfUnicodeCreate, SetsFlagAndFreshPool) {
  Font font(10, false);
  font.f.psf_flags = 0x80;
  ASSERT_EQ(psf_file_create_unicode(&font.f), PSF_E_OK);
  EXPECT_EQ(font.f.psf_flags, 0x81u);
  EXPECT_EQ(font.f.psf_dirents_used, 0u);
  EXPECT_EQ(font.f.psf_dirents_nfree, 32u);
  EXPECT_EQ(font.free_list_length(), 32);
  EXPECT_EQ(font.blocks(), 1);
}

// Forty values had taken two blocks; recreating discards them and starts again with one block and
// nothing used.
TEST(PsfUnicodeCreate, ReplacesExistingDirectory) {
  Font font(10);
  font.add(3, Values(40, 0x41));
  ASSERT_EQ(psf_file_create_unicode(&font.f), PSF_E_OK);
  EXPECT_TRUE(font.list(3).empty());
  EXPECT_EQ(font.blocks(), 1);
  EXPECT_EQ(font.f.psf_dirents_used, 0u);
}

// With allocation 1 failing, no slots exist, so add reports no directory although the flag is set.
// With allocation 2 failing, the slots exist and add allocates the missing block itself.
TEST(PsfUnicodeCreate, OutOfMemoryLeavesDeletableDirectory) {
  for (unsigned long failing : {1ul, 2ul}) {
    Font font(10, false);
    AllocFailGuard guard(failing);
    EXPECT_EQ(psf_file_create_unicode(&font.f), PSF_E_NOMEM);
    EXPECT_NE(font.f.psf_flags & PSF_FLAG_UNICODE, 0u);
    EXPECT_EQ(psf_unicode_add(&font.f, 0, 0x41), failing == 1 ? PSF_E_NOTUNICODE : PSF_E_OK);
  }  // the font's destructor releases what was allocated
}

// Clears all five directory fields and only the Unicode flag bit. A second call on a font without
// a directory changes nothing.
TEST(PsfUnicodeDeleteDirectory, ClearsFieldsAndFlag) {
  Font font(10);
  font.f.psf_flags |= 0x40;
  font.add(1, {0x41, 0x42});
  psf_file_delete_unicode(&font.f);
  EXPECT_EQ(font.f.psf_flags, 0x40u);
  EXPECT_EQ(font.f.psf_dirents, nullptr);
  EXPECT_EQ(font.f.psf_dirents_free, nullptr);
  EXPECT_EQ(font.f.psf_dirents_blocks, nullptr);
  EXPECT_EQ(font.f.psf_dirents_used, 0u);
  EXPECT_EQ(font.f.psf_dirents_nfree, 0u);
  psf_file_delete_unicode(&font.f);  // a font without a directory is fine too
  EXPECT_EQ(font.f.psf_flags, 0x40u);
}

// By these cases FDD0–FDEF, every value ending in FFFF, and values above 0x10FFFF are banned,
// while FFFE endings and FDD0 outside the first plane are allowed.
TEST(PsfUnicodeBanned, RefusesNoncharacters) {
  const std::pair<std::uint32_t, int> cases[] = {
      {0xFDCF, PSF_E_OK},         {0xFDD0, PSF_E_BANNED},  {0xFDEF, PSF_E_BANNED},
      {0xFDF0, PSF_E_OK},         {0xFFFE, PSF_E_OK},      {0x1FFFE, PSF_E_OK},
      {0xFFFF, PSF_E_BANNED},     {0x1FFFF, PSF_E_BANNED}, {0x10FFFF, PSF_E_BANNED},
      {0xFFFFFFFF, PSF_E_BANNED}, {0x1FDD0, PSF_E_OK},     {0, PSF_E_OK}};
  for (const auto &[code_point, expected] : cases) {
    EXPECT_EQ(psf_unicode_banned(code_point), expected) << std::hex << code_point;
  }
}

// Checks run in this order: the glyph range first, even for a banned value or a font without a
// table; then whether a table exists; then the value. Only the first add takes a node.
TEST(PsfUnicodeAdd, ChecksInOrderRangeTableBanned) {
  Font with_table(100);
  Font without_table(100, false);
  EXPECT_EQ(psf_unicode_add(&with_table.f, 99, 0x41), PSF_E_OK);
  EXPECT_EQ(psf_unicode_add(&with_table.f, 100, 0x41), PSF_E_RANGE);
  EXPECT_EQ(psf_unicode_add(&with_table.f, 100, 0xFFFF), PSF_E_RANGE);
  EXPECT_EQ(psf_unicode_add(&without_table.f, 100, 0x41), PSF_E_RANGE);
  EXPECT_EQ(psf_unicode_add(&without_table.f, 5, 0xFFFF), PSF_E_NOTUNICODE);
  EXPECT_EQ(psf_unicode_add(&with_table.f, 5, 0xFFFF), PSF_E_BANNED);
  EXPECT_EQ(with_table.f.psf_dirents_used, 1u);
}

// Duplicates and the sequence mark are stored like any value, in the order added.
TEST(PsfUnicodeAdd, AppendsInOrderKeepingDuplicatesAndMarkers) {
  Font font(4);
  font.add(2, {0x41, 0x41, PSF_SEQUENCE_MARK, 0x42, 0x300});
  EXPECT_EQ(font.list(2), (Values{0x41, 0x41, PSF_SEQUENCE_MARK, 0x42, 0x300}));
  EXPECT_TRUE(font.list(1).empty());
}

// 32 values fill the first block and empty the free list. The 33rd allocates a second block: 64
// nodes, 33 used, 31 free. Deleting returns its node to the free list, and no block is released.
TEST(PsfUnicodeAdd, ThirtyThirdEntryTakesSecondBlock) {
  Font font(4);
  font.add(1, Values(32, 0x41));
  EXPECT_EQ(font.blocks(), 1);
  EXPECT_EQ(font.f.psf_dirents_free, nullptr);
  font.add(2, {0x42});
  EXPECT_EQ(font.blocks(), 2);
  EXPECT_EQ(font.f.psf_dirents_used, 33u);
  EXPECT_EQ(font.f.psf_dirents_nfree, 31u);
  EXPECT_EQ(font.free_list_length(), 31);

  ASSERT_EQ(psf_unicode_delete(&font.f, 2, 0x42), PSF_E_OK);
  EXPECT_EQ(font.f.psf_dirents_used, 32u);
  EXPECT_EQ(font.f.psf_dirents_nfree, 32u);
  EXPECT_EQ(font.free_list_length(), 32);
}

// Deleting removes all 32 copies, and the next 32 adds reuse those nodes with no allocation.
TEST(PsfUnicodeAdd, ReusesFreedNodesBeforeAllocating) {
  Font font(4);
  font.add(0, Values(32, 0x41));
  ASSERT_EQ(psf_unicode_delete(&font.f, 0, 0x41), PSF_E_OK);
  psf_alloc_fail_at(0);
  font.add(1, Values(32, 0x42));
  EXPECT_EQ(psf_alloc_count(), 0u);
  EXPECT_EQ(font.blocks(), 1);
}

// When a new block cannot be had, the pool, counters and glyph's list stay as they were.
TEST(PsfUnicodeAdd, OutOfMemoryLeavesDirectoryAsItWas) {
  Font font(4);
  font.add(1, Values(32, 0x41));
  const psf_unicode_block *blocks = font.f.psf_dirents_blocks;
  {
    AllocFailGuard guard(1);
    EXPECT_EQ(psf_unicode_add(&font.f, 1, 0x42), PSF_E_NOMEM);
  }
  EXPECT_EQ(font.f.psf_dirents_blocks, blocks);
  EXPECT_EQ(font.f.psf_dirents_used, 32u);
  EXPECT_EQ(font.f.psf_dirents_nfree, 0u);
  EXPECT_EQ(font.f.psf_dirents_free, nullptr);
  EXPECT_EQ(font.list(1), Values(32, 0x41));
  EXPECT_EQ(psf_unicode_add(&font.f, 1, 0x42), PSF_E_OK);  // works again once memory is there
}

// add32 takes a 32-bit glyph number. 69999 & 0xFFFF = 4463 stays empty, and the lookup gives 69999
// back.
TEST(PsfUnicodeAdd, WideIndexReachesGlyphsBeyond65535) {
  Font font(70000);
  ASSERT_EQ(psf_unicode_add32(&font.f, 69999, 0x41), PSF_E_OK);
  EXPECT_EQ(psf_unicode_add32(&font.f, 70000, 0x41), PSF_E_RANGE);
  EXPECT_EQ(font.list(69999), Values{0x41});
  EXPECT_TRUE(font.list(69999 & 0xFFFF).empty());
  std::int32_t glyph = -1;
  ASSERT_EQ(psf_unicode_lookup(&font.f, 0x41, &glyph), PSF_E_OK);
  EXPECT_EQ(glyph, 69999);
}

// All three 0x41 nodes go back to the pool: 5 used become 2, leaving 30 free of 32. Deleting an
// absent value still returns PSF_E_OK.
TEST(PsfUnicodeDelete, RemovesEveryMatchAndOnlyThose) {
  Font font(4);
  font.add(1, {0x41, 0x42, 0x41, 0x43, 0x41});
  ASSERT_EQ(psf_unicode_delete(&font.f, 1, 0x41), PSF_E_OK);
  EXPECT_EQ(font.list(1), (Values{0x42, 0x43}));
  EXPECT_EQ(font.f.psf_dirents_used, 2u);
  EXPECT_EQ(font.f.psf_dirents_nfree, 30u);

  ASSERT_EQ(psf_unicode_delete(&font.f, 1, 0x44), PSF_E_OK);
  EXPECT_EQ(font.list(1), (Values{0x42, 0x43}));
  EXPECT_EQ(font.f.psf_dirents_used, 2u);
}

// As with add, the range is checked before the table and the value: 65535 is out of range for 100
// glyphs, and a font without a table still reports range first.
TEST(PsfUnicodeDelete, RefusesBadRequests) {
  Font with_table(100);
  Font without_table(100, false);
  EXPECT_EQ(psf_unicode_delete(&with_table.f, 100, 0x41), PSF_E_RANGE);
  EXPECT_EQ(psf_unicode_delete(&with_table.f, 65535, 0x41), PSF_E_RANGE);
  EXPECT_EQ(psf_unicode_delete(&without_table.f, 100, 0x41), PSF_E_RANGE);
  EXPECT_EQ(psf_unicode_delete(&without_table.f, 0, 0x41), PSF_E_NOTUNICODE);
  EXPECT_EQ(psf_unicode_delete(&with_table.f, 0, 0xFDD0), PSF_E_BANNED);
}

// Only values before a sequence mark count as single code points. 0x42, 0x43 and the mark itself
// are not found, and a null glyph pointer is accepted.
TEST(PsfUnicodeLookup, FindsSingleCodePointsOnly) {
  Font font(10);
  font.add(3, {0x41, PSF_SEQUENCE_MARK, 0x42, 0x43});
  std::int32_t glyph = -1;
  EXPECT_EQ(psf_unicode_lookup(&font.f, 0x41, &glyph), PSF_E_OK);
  EXPECT_EQ(glyph, 3);
  EXPECT_EQ(psf_unicode_lookup(&font.f, 0x42, &glyph), PSF_E_NOTFOUND);
  EXPECT_EQ(psf_unicode_lookup(&font.f, 0x43, nullptr), PSF_E_NOTFOUND);
  EXPECT_EQ(psf_unicode_lookup(&font.f, PSF_SEQUENCE_MARK, nullptr), PSF_E_NOTFOUND);
}

// Glyph 5 wins over glyph 9 although 9 was added first and 0x41 is second in glyph 5's list.
TEST(PsfUnicodeLookup, LowestGlyphWins) {
  Font font(10);
  font.add(9, {0x41});
  font.add(5, {0x30, 0x41});
  std::int32_t glyph = -1;
  ASSERT_EQ(psf_unicode_lookup(&font.f, 0x41, &glyph), PSF_E_OK);
  EXPECT_EQ(glyph, 5);
  EXPECT_EQ(psf_unicode_lookup(&font.f, 0x41, nullptr), PSF_E_OK);
}

// A missing table is reported first, then a banned value; a value that is not found leaves *glyph
// at -1.
TEST(PsfUnicodeLookup, RefusesBadRequests) {
  Font with_table(10);
  Font without_table(10, false);
  std::int32_t glyph = -1;
  EXPECT_EQ(psf_unicode_lookup(&without_table.f, 0x41, &glyph), PSF_E_NOTUNICODE);
  EXPECT_EQ(psf_unicode_lookup(&with_table.f, 0xFFFF, &glyph), PSF_E_BANNED);
  EXPECT_EQ(psf_unicode_lookup(&with_table.f, 0x41, &glyph), PSF_E_NOTFOUND);
  EXPECT_EQ(glyph, -1);
}

// A mapping with lists for a few character codes.
struct Mapping {
  // pm_lists is indexed by character code. Each list holds primary values, then optional secondary
  // ones after PSF_MAP_SECONDARY, and ends with PSF_MAP_END.
  Mapping() {
    map.pm_name = "test";
    for (auto &list : map.pm_lists)
      list = nullptr;
    map.pm_lists[0x5E] = arrow;
    map.pm_lists[0x41] = banned;
  }
  const std::uint32_t arrow[4] = {0x2191, PSF_MAP_SECONDARY, 0x5E, PSF_MAP_END};
  const std::uint32_t banned[4] = {0x41, 0xFDD0, 0x61, PSF_MAP_END};
  psf_mapping map;
};

// Only 0x2191, before PSF_MAP_SECONDARY, is added; the secondary 0x5E is not.
TEST(PsfUnicodeMap, AddsPrimaryValuesOnly) {
  Font font(10);
  Mapping mapping;
  ASSERT_EQ(psf_unicode_addmap(&font.f, 2, &mapping.map, 0x5E), PSF_E_OK);
  EXPECT_EQ(font.list(2), Values{0x2191});
}

// 0x41 is added, then the banned 0xFDD0 stops the walk, so 0x61 is never added. Glyph 10 of a
// 10-glyph font is out of range.
TEST(PsfUnicodeMap, AddStopsAtFirstFailure) {
  Font font(10);
  Mapping mapping;
  EXPECT_EQ(psf_unicode_addmap(&font.f, 2, &mapping.map, 0x41), PSF_E_BANNED);
  EXPECT_EQ(font.list(2), Values{0x41});
  EXPECT_EQ(psf_unicode_addmap(&font.f, 10, &mapping.map, 0x5E), PSF_E_RANGE);
}

// A code without a list, and codes from 256 up (which are not reduced to 0x5E), add nothing and
// still succeed.
TEST(PsfUnicodeMap, AddIgnoresCodesWithoutList) {
  Font font(10);
  Mapping mapping;
  EXPECT_EQ(psf_unicode_addmap(&font.f, 2, &mapping.map, 0x20), PSF_E_OK);
  EXPECT_EQ(psf_unicode_addmap(&font.f, 2, &mapping.map, 256), PSF_E_OK);
  EXPECT_EQ(psf_unicode_addmap(&font.f, 2, &mapping.map, 0x5E + 256), PSF_E_OK);
  EXPECT_EQ(font.f.psf_dirents_used, 0u);
}

// With only the secondary 0x5E present, the lookup gives glyph 7 and reports 0x5E. Once the
// primary 0x2191 exists it wins, even though glyph 8 is higher.
TEST(PsfUnicodeMap, LookupFallsBackToSecondaryValues) {
  Font font(10);
  Mapping mapping;
  font.add(7, {0x5E});
  std::int32_t glyph = -1;
  std::uint32_t found = 0;
  ASSERT_EQ(psf_unicode_lookupmap(&font.f, &mapping.map, 0x5E, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 7);
  EXPECT_EQ(found, 0x5Eu);

  font.add(8, {0x2191});
  ASSERT_EQ(psf_unicode_lookupmap(&font.f, &mapping.map, 0x5E, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 8);
  EXPECT_EQ(found, 0x2191u);
  EXPECT_EQ(psf_unicode_lookupmap(&font.f, &mapping.map, 0x5E, nullptr, nullptr), PSF_E_OK);
}

// The banned 0xFDD0 is skipped rather than failing the lookup. 0x41 is absent, so 0x61 at glyph 4
// is found.
TEST(PsfUnicodeMap, LookupSkipsRefusedValues) {
  Font font(10);
  Mapping mapping;
  font.add(4, {0x61});
  std::int32_t glyph = -1;
  std::uint32_t found = 0;
  ASSERT_EQ(psf_unicode_lookupmap(&font.f, &mapping.map, 0x41, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 4);
  EXPECT_EQ(found, 0x61u);
}

// A font without a table gives PSF_E_NOTFOUND here, unlike psf_unicode_lookup. A failed lookup
// leaves *found unchanged.
TEST(PsfUnicodeMap, LookupNotFoundCases) {
  Font with_table(10);
  Font without_table(10, false);
  Mapping mapping;
  with_table.add(1, {0x2191});
  std::uint32_t found = 0x55;
  EXPECT_EQ(psf_unicode_lookupmap(&without_table.f, &mapping.map, 0x5E, nullptr, &found),
            PSF_E_NOTFOUND);
  EXPECT_EQ(psf_unicode_lookupmap(&with_table.f, &mapping.map, 0x20, nullptr, &found),
            PSF_E_NOTFOUND);
  EXPECT_EQ(psf_unicode_lookupmap(&with_table.f, &mapping.map, 0x5E + 256, nullptr, &found),
            PSF_E_NOTFOUND);
  EXPECT_EQ(psf_unicode_lookupmap(&with_table.f, &mapping.map, 0x41, nullptr, &found),
            PSF_E_NOTFOUND);
  EXPECT_EQ(found, 0x55u);
}

}  // namespace
