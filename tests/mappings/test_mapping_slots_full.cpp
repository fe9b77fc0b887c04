// A full registry: 64 loaded mappings stay found, and no further one loads.
// Kept apart because the registry is never emptied.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mapping_testing.h"
#include "mappings.h"
#include "mappings_internal.h"
#include "testsupport.h"

namespace {

using maptest::binary_map;
using maptest::list_of;
using maptest::numbered_lists;
using maptest::Values;

// The registry must start empty (cp_free_slot gives 0) for the slot indexes below to match the
// load order; the loop then fills every one of the CODEPAGE_SLOTS slots with a one-line text
// mapping.
TEST(FullRegistry, SixtyFourMappingsThenNoMore) {
  testsupport::TempDir dir;
  std::vector<std::string> names;
  std::vector<const psf_mapping *> loaded;
  ASSERT_EQ(cp_free_slot(), 0);
  for (int i = 0; i < CODEPAGE_SLOTS; ++i) {
    names.push_back(dir.file("map" + std::to_string(i) + ".txt"));
    char line[32];
    // Each file maps 0x41 to its own value, i + 0x100 (file 3 holds "0x41 U+103"), so later
    // lookups can tell the mappings apart.
    std::snprintf(line, sizeof line, "0x41 U+%x\n", i + 0x100);
    testsupport::write_file(names.back(), line);
    loaded.push_back(psf_find_mapping(names.back().c_str()));
    ASSERT_NE(loaded.back(), nullptr) << i;
    // Slots fill in order: the i-th mapping loaded lands in codepages[i].
    EXPECT_EQ(codepages[i], loaded.back());
  }
  // With no slot left, both the slot search and allocation answer -1.
  EXPECT_EQ(cp_free_slot(), -1);
  EXPECT_EQ(cp_alloc(1, "one more"), -1);

  const std::string text = dir.file("more.txt");
  const std::string binary = dir.file("more.bin");
  testsupport::write_file(text, "0x41 U+41\n");
  testsupport::write_file(binary, binary_map(512, numbered_lists()));
  // Stderr is captured so the test can require that refusing a mapping in a full registry prints
  // nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(psf_find_mapping(text.c_str()), nullptr);
  EXPECT_EQ(psf_find_mapping(binary.c_str()), nullptr);
  EXPECT_EQ(psf_load_cp2(binary.c_str(), "more"), nullptr);
  EXPECT_EQ(psf_load_uni(text.c_str(), "more"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Everything loaded and built in is still found.
  for (int i = 0; i < CODEPAGE_SLOTS; ++i) {
    // A name already loaded is found again as the same pointer, without needing a free slot, and
    // still maps 0x41 to its own value.
    EXPECT_EQ(psf_find_mapping(names[i].c_str()), loaded[i]);
    EXPECT_EQ(list_of(loaded[i], 0x41),
              (Values{static_cast<std::uint32_t>(i + 0x100), PSF_MAP_END}));
  }
  ASSERT_NE(psf_find_mapping("437"), nullptr);
  EXPECT_STREQ(psf_find_mapping("437")->pm_name, "CP437");

  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  psf_list_mappings(out);
  std::rewind(out);
  std::string listed;
  for (int c; (c = std::fgetc(out)) != EOF;)
    listed += static_cast<char>(c);
  std::fclose(out);
  // The spaces around each name keep one path from matching as part of a longer one; the checks
  // pin where the first and the last loaded files stand in the listing.
  const std::string last_loaded = " " + names.back() + " CP813 ";
  EXPECT_NE(listed.find(" PPCGREEK " + names.front() + " "), std::string::npos);
  EXPECT_NE(listed.find(last_loaded), std::string::npos);
}

}  // namespace
