// Loading binary map files: the header check, the lists, files that end early
// or say too few or too many values, and the hand-over to the text loader.
#include <gtest/gtest.h>

#include <string>

#include "mapping_testing.h"
#include "mappings_internal.h"
#include "psfalloc.h"
#include "testsupport.h"

namespace {

using maptest::binary_map;
using maptest::list_of;
using maptest::numbered_lists;
using maptest::Values;
using testsupport::Bytes;
using testsupport::TempDir;

constexpr std::uint32_t END = PSF_MAP_END;
constexpr std::uint32_t SEC = PSF_MAP_SECONDARY;

// Each load goes through a file in a temporary directory. Any stderr output from psf_load_cp2
// fails the test, since binary loads must stay silent whether they succeed or not.
class BinaryMapFile : public testing::Test {
 protected:
  // Writes the file and loads it, checking that nothing is printed.
  psf_mapping *load(const Bytes &bytes, const std::string &name = "map.bin") {
    const std::string path = dir_.file(name);
    testsupport::write_file(path, bytes);
    testing::internal::CaptureStderr();
    psf_mapping *map = psf_load_cp2(path.c_str(), name.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    return map;
  }

  TempDir dir_;
};

TEST_F(BinaryMapFile, ReadsEveryCodesList) {
  // Code 0 has a marker and secondaries, code 1 has only its terminator, and codes 2 to 255 each
  // get 0x1000 plus the code.
  Values values = {0x41, SEC, 0xC0, 0xC1, END, END};  // codes 0 and 1
  for (unsigned code = 2; code < 256; ++code) {
    values.push_back(0x1000 + code);
    values.push_back(END);
  }
  // The slot that is free before the load is where the new map must be registered.
  const int slot = cp_free_slot();
  psf_mapping *map = load(binary_map(static_cast<std::uint32_t>(values.size()), values), "cp.bin");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(codepages[slot], map);
  EXPECT_STREQ(map->pm_name, "cp.bin");

  EXPECT_EQ(list_of(map, 0), (Values{0x41, SEC, 0xC0, 0xC1, END}));
  EXPECT_EQ(list_of(map, 1), (Values{END}));
  for (unsigned code = 2; code < 256; ++code)
    EXPECT_EQ(list_of(map, code), (Values{0x1000 + code, END}));
  // Each list begins right behind the terminator of the one before.
  for (unsigned code = 1; code < 256; ++code) {
    // maptest::list_of counts the terminator, so here code 1 starts 5 values after code 0.
    EXPECT_EQ(map->pm_lists[code], map->pm_lists[code - 1] + list_of(map, code - 1).size());
  }
}

TEST_F(BinaryMapFile, BytesAfterTheLastTerminatorAreIgnored) {
  Values values = numbered_lists();
  // The first 512 values fill all 256 lists, so the four after them are never read.
  values.insert(values.end(), {0x99, 0x98, END, 0x97});
  psf_mapping *map = load(binary_map(512, values));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(list_of(map, 255), (Values{255, END}));
}

// Where the data stops, the open list ends, and every later code gets an empty
// list of its own.
TEST_F(BinaryMapFile, EarlyEndGivesLaterCodesEmptyLists) {
  struct Case {
    const char *what;
    Values values;
    // These bytes are too few for a whole 32-bit value and are ignored. In the "inside a value"
    // case, 0x42 is therefore closed by a supplied terminator.
    int extra_bytes;              // a partial value behind the values
    std::vector<Values> leading;  // the lists of the first codes
  };
  std::vector<Values> ten_lists;
  for (std::uint32_t code = 0; code < 10; ++code)
    ten_lists.push_back({code, END});
  const Case cases[] = {
      {"after code 9", numbered_lists(10), 0, ten_lists},
      {"inside a list", {0x41, END, 0x42, 0x43}, 0, {{0x41, END}, {0x42, 0x43, END}}},
      {"inside a value", {0x41, END, 0x42}, 3, {{0x41, END}, {0x42, END}}},
      {"no lists at all", {}, 0, {}},
      {"a partial value only", {}, 2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = binary_map(static_cast<std::uint32_t>(c.values.size()), c.values);
    bytes.insert(bytes.end(), c.extra_bytes, 0x12);
    psf_mapping *map = load(bytes);
    ASSERT_NE(map, nullptr);
    for (unsigned code = 0; code < 256; ++code) {
      const Values expected = code < c.leading.size() ? c.leading[code] : Values{END};
      EXPECT_EQ(list_of(map, code), expected) << code;
    }
    // Supplied terminators are packed the same way as terminators read from the file.
    for (unsigned code = 1; code < 256; ++code) {
      EXPECT_EQ(map->pm_lists[code], map->pm_lists[code - 1] + list_of(map, code - 1).size());
    }
  }
}

// A count below what the lists take still gives every list its room; the
// sanitizer build checks that nothing is stored beyond the area.
TEST_F(BinaryMapFile, CountBelowTheListsNeeds) {
  // These counts fall below the 512 values the lists need, yet every list is still read in full
  // from the data.
  for (std::uint32_t count : {0u, 1u, 300u, 511u}) {
    SCOPED_TRACE(count);
    psf_mapping *map = load(binary_map(count, numbered_lists()));
    ASSERT_NE(map, nullptr);
    for (unsigned code = 0; code < 256; ++code)
      EXPECT_EQ(list_of(map, code), (Values{code, END}));
  }
  psf_mapping *map = load(binary_map(3, numbered_lists(2)));  // plus 254 supplied terminators
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(list_of(map, 1), (Values{1, END}));
  EXPECT_EQ(list_of(map, 255), (Values{END}));
}

TEST_F(BinaryMapFile, CountAboveTheListsNeeds) {
  // The count promises far more than the 512 values present, and reading stops where the data
  // ends.
  psf_mapping *map = load(binary_map(100000, numbered_lists()));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(list_of(map, 200), (Values{200, END}));
}

TEST_F(BinaryMapFile, ValuesAreStoredUnchanged) {
  // No value is checked or translated: a leading marker, 0xFFFFFFFF and 0 come back exactly as
  // stored.
  Values values = {SEC, 0xFFFFFFFF, 0x1FFFE, 0, END};
  for (unsigned code = 1; code < 256; ++code)
    values.push_back(END);
  psf_mapping *map = load(binary_map(static_cast<std::uint32_t>(values.size()), values));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(list_of(map, 0), (Values{SEC, 0xFFFFFFFF, 0x1FFFE, 0, END}));
}

TEST_F(BinaryMapFile, CountWhoseBlockCannotBeRepresentedIsRefused) {
  for (std::uint32_t count : {0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(count);
    const int slot = cp_free_slot();
    // Such a count makes the load give nullptr, and the free slot stays where it was, so no
    // codepage is registered.
    EXPECT_EQ(load(binary_map(count, numbered_lists())), nullptr);
    EXPECT_EQ(cp_free_slot(), slot);
  }
}

TEST_F(BinaryMapFile, NotABinaryMapFile) {
  const Bytes good = binary_map(512, numbered_lists());
  struct Case {
    const char *what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"byte 24 not zero", good},
      {"magic differs", good},
      {"header of 127 bytes", Bytes(good.begin(), good.begin() + 127)},
      {"empty file", {}},
  };
  // Byte 24 must be the NUL after the magic, and byte 9 lies inside the magic.
  cases[0].bytes[24] = ' ';
  cases[1].bytes[9] = 'c';
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int slot = cp_free_slot();
    EXPECT_EQ(load(c.bytes), nullptr);
    EXPECT_EQ(cp_free_slot(), slot);
  }
}

TEST_F(BinaryMapFile, MissingFileOrNoMemoryGivesNone) {
  const int slot = cp_free_slot();
  testing::internal::CaptureStderr();
  EXPECT_EQ(psf_load_cp2(dir_.file("missing").c_str(), "missing"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // With an allocation made to fail, the load gives nullptr and takes no slot. The call with 0
  // comes right after the load, before the checks.
  psf_alloc_fail_at(1);
  psf_mapping *map = load(binary_map(512, numbered_lists()));
  psf_alloc_fail_at(0);
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(cp_free_slot(), slot);
}

// psf_load_cp gives a file that is no binary map file to the text loader,
// which stops at its first line.
TEST_F(BinaryMapFile, OtherFilesGoToTheTextLoader) {
  Bytes short_header = binary_map(0, {});
  short_header.resize(100);
  Bytes huge_count = binary_map(0xFFFFFFFF, numbered_lists());
  // A 100-byte file is shorter than the 128-byte header, and a count of 0xFFFFFFFF is refused by
  // the binary loader. Both end in the text loader's line-1 error, printed under the given path,
  // with no slot taken.
  for (const Bytes &bytes : {short_header, huge_count}) {
    const std::string path = dir_.file("other.map");
    testsupport::write_file(path, bytes);
    const int slot = cp_free_slot();
    testing::internal::CaptureStderr();
    EXPECT_EQ(psf_load_cp(path.c_str(), path.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + ": File format error on line 1\nLine does not start with a '0'.\n");
    EXPECT_EQ(cp_free_slot(), slot);
  }

  const std::string path = dir_.file("text.map");
  // A text map line that maps code 0x41 to U+263A.
  testsupport::write_file(path, "0x41 U+263A\n");
  psf_mapping *map = psf_load_cp(path.c_str(), "text.map");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(list_of(map, 0x41), (Values{0x263A, END}));

  const std::string binary_path = dir_.file("b.map");
  testsupport::write_file(binary_path, binary_map(512, numbered_lists()));
  testing::internal::CaptureStderr();
  // A real binary file still loads through psf_load_cp without any output and keeps the name it
  // was given.
  psf_mapping *binary = psf_load_cp(binary_path.c_str(), "b.map");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(binary, nullptr);
  EXPECT_STREQ(binary->pm_name, "b.map");
  EXPECT_EQ(list_of(binary, 0x41), (Values{0x41, END}));
}

}  // namespace
