// The registry of loaded mappings, the layout of a loaded mapping's block and
// the two small helpers of the loaders.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mappings_internal.h"
#include "psfalloc.h"

namespace {

TEST(CpAlloc, TakesLowestEmptySlotAndLaysOutTheBlock) {
  // The slot cp_alloc takes must be the one cp_free_slot reported beforehand.
  const int expected_slot = cp_free_slot();
  ASSERT_GE(expected_slot, 0);
  char name[] = "some/map.txt";
  const int slot = cp_alloc(3, name);
  ASSERT_EQ(slot, expected_slot);
  psf_mapping *map = codepages[slot];
  ASSERT_NE(map, nullptr);

  // Changing the caller's buffer leaves pm_name as it was.
  name[0] = 'X';  // the mapping keeps a copy of the name
  EXPECT_STREQ(map->pm_name, "some/map.txt");
  EXPECT_EQ(cp_free_slot(), slot + 1);

  // The value area is aligned for uint32_t and starts after the name's terminator. All 256 lists
  // point at its start, the shared empty list.
  std::uint32_t *values = cp_values(map);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values) % alignof(std::uint32_t), 0u);
  EXPECT_GE(reinterpret_cast<const char *>(values), map->pm_name + std::strlen(map->pm_name) + 1);
  for (const std::uint32_t *list : map->pm_lists)
    EXPECT_EQ(list, values);
  // The whole area is usable (the sanitizer build checks the bounds).
  values[0] = 1;
  values[2] = PSF_MAP_END;
}

TEST(CpAlloc, NameLengthsShiftTheAlignedArea) {
  // Names of 0 to 4 characters move the end of the name through every remainder modulo 4; the area
  // must stay aligned and must keep the name intact.
  for (const std::string &name :
       std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string(1000, 'n')}) {
    const int slot = cp_alloc(1, name.c_str());
    ASSERT_GE(slot, 0) << name.size();
    std::uint32_t *values = cp_values(codepages[slot]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values) % alignof(std::uint32_t), 0u);
    EXPECT_EQ(codepages[slot]->pm_lists[255], values);
    EXPECT_EQ(codepages[slot]->pm_name, name);
    values[0] = PSF_MAP_END;
  }
}

// A count of 0 still gives a mapping whose lists point at the area.
TEST(CpAlloc, ZeroValuesIsAValidMapping) {
  const int slot = cp_alloc(0, "empty");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(codepages[slot]->pm_lists[0], cp_values(codepages[slot]));
}

TEST(CpAlloc, FailureLeavesTheSlotEmpty) {
  const int free_slot = cp_free_slot();
  psf_alloc_fail_at(1);
  // A failed allocation returns -1 and leaves the slot null. A negative count is refused in the
  // same way.
  EXPECT_EQ(cp_alloc(4, "no memory"), -1);
  psf_alloc_fail_at(0);
  EXPECT_EQ(cp_free_slot(), free_slot);
  EXPECT_EQ(codepages[free_slot], nullptr);

  EXPECT_EQ(cp_alloc(-1, "negative"), -1);
  EXPECT_EQ(cp_free_slot(), free_slot);
}

// Pass 1 stores the value at the cursor and advances the cursor without counting. Passes 0, 2 and
// -1 each add one to the counter, 5 to 8, without writing anything.
TEST(AddToken, PassOneStoresAndOtherPassesCount) {
  std::uint32_t area[3] = {0, 0, 0};
  std::uint32_t *cursor = area;
  int counter = 5;
  addtoken(1, &counter, &cursor, 0x41);
  addtoken(1, &counter, &cursor, PSF_MAP_END);
  EXPECT_EQ(cursor, area + 2);
  EXPECT_EQ(area[0], 0x41u);
  EXPECT_EQ(area[1], PSF_MAP_END);
  EXPECT_EQ(counter, 5);

  for (int pass : {0, 2, -1})
    addtoken(pass, &counter, &cursor, 0x42);
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(cursor, area + 2);
  EXPECT_EQ(area[2], 0u);
}

// The count saturates: from INT_MAX - 1, two more counts give INT_MAX instead of overflowing. The
// null cursor is never used because a counting pass does not write.
TEST(AddToken, CountStopsAtIntMax) {
  std::uint32_t *cursor = nullptr;
  int counter = INT_MAX - 1;
  addtoken(0, &counter, &cursor, 1);
  addtoken(0, &counter, &cursor, 1);
  EXPECT_EQ(counter, INT_MAX);
}

// The bytes 78 56 34 12 read as 0x12345678.
TEST(Peek4, LeastSignificantByteFirst) {
  const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0x01, 0x80};
  EXPECT_EQ(peek4(bytes), 0x12345678u);
  EXPECT_EQ(peek4(bytes + 4), 0x8001FFFFu);
}

}  // namespace
