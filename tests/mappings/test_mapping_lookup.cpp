// Finding mappings by name: built-in tables by name, alias and bare number,
// mapping files by file name, loaded mappings again by the same text; and the
// listing of every known name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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
using testsupport::TempDir;

// Ends each expected list, as in the lists the loaders build.
constexpr std::uint32_t END = PSF_MAP_END;

// Runs each test inside a fresh folder, where names without a folder part are
// looked for as files.
class MappingLookup : public testing::Test {
 protected:
  // The old working folder is restored in TearDown, which runs before dir_ is destroyed, so the
  // process never stays inside a folder that is being removed.
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_dir_); }

  // Looks name up, checking that nothing is printed.
  const psf_mapping *find(const std::string &name) {
    // Every lookup made through find must print nothing; the loader's error reports are checked
    // separately in FileInErrorIsReportedByTheTextLoader.
    testing::internal::CaptureStderr();
    const psf_mapping *map = psf_find_mapping(name.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    return map;
  }

  TempDir dir_;
  std::filesystem::path old_dir_;
};

// Names, prefixed and bare numbers and numeric aliases all resolve to the canonical table; for
// example, CP819, 28591 and 819 all give 8859-1.
TEST_F(MappingLookup, BuiltinTablesByNameAliasAndNumber) {
  const std::pair<const char *, const char *> cases[] = {
      {"CP437", "CP437"},     {"437", "CP437"},         {"8859-1", "8859-1"}, {"CP28591", "8859-1"},
      {"CP819", "8859-1"},    {"28591", "8859-1"},      {"819", "8859-1"},    {"CP28599", "8859-9"},
      {"28599", "8859-9"},    {"916", "8859-8"},        {"CP913", "8859-3"},  {"28606", "8859-16"},
      {"8859-10", "8859-10"}, {"CP1252", "CP1252"},     {"1252", "CP1252"},   {"367", "CP367"},
      {"AMSTRAD", "AMSTRAD"}, {"PPCGREEK", "PPCGREEK"},
  };
  for (const auto &[name, table] : cases) {
    const psf_mapping *map = find(name);
    ASSERT_NE(map, nullptr) << name;
    EXPECT_STREQ(map->pm_name, table) << name;
  }
  // An alias gives the very same mapping object, not a copy.
  EXPECT_EQ(find("CP437"), find("437"));
  EXPECT_EQ(find("CP28591"), find("8859-1"));
}

// Matching is exact: "cp850" (case), "0437" (leading zero), "437 " (trailing space) and "CPCP437"
// (doubled prefix) all fail. Names that look like files but are missing fail too, and none of them
// takes a registry slot.
TEST_F(MappingLookup, UnknownNamesGiveNoneSilently) {
  const int slot = cp_free_slot();
  for (const char *name : {"", "cp850", "CP1", "CP8859-1", "amstrad", "CPCP437", "0437", "437 ",
                           "8859", "missing.map", "no/such/file", "c:\\map"}) {
    EXPECT_EQ(find(name), nullptr) << name;
  }
  EXPECT_EQ(cp_free_slot(), slot);
}

TEST_F(MappingLookup, NamesAreCaseSensitiveAndOtherNamesAreFiles) {
  testsupport::write_file("cp437", "0x41 U+263A\n");
  // "cp437" matches no table in this case, so it is read from the file in the current folder, and
  // the mapping keeps the name as given.
  const psf_mapping *map = find("cp437");
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->pm_name, "cp437");
  EXPECT_EQ(list_of(map, 0x41), (Values{0x263A, END}));
  EXPECT_STREQ(find("CP437")->pm_name, "CP437");
}

TEST_F(MappingLookup, FileNamedLikeATableIsReadOnlyWithAFolderPart) {
  testsupport::write_file("CP850", "0x41 U+263A\n");
  // A bare table name wins over a file of the same name: 0x41 keeps the table's value U+0041, not
  // the file's U+263A.
  const psf_mapping *table = find("CP850");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(list_of(table, 0x41), (Values{0x41, END}));

  // The "./" folder part makes the same file reachable.
  const psf_mapping *file = find("./CP850");
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->pm_name, "./CP850");
  EXPECT_EQ(list_of(file, 0x41), (Values{0x263A, END}));
}

TEST_F(MappingLookup, FileCharactersMakeAFileName) {
  std::filesystem::create_directory("sub");
  // Each name holds '.', '/', '\\' or ':' and so is read as a file. Each text file maps 0x41 to
  // its own name's length; for example, "sub/map" has 7 characters, which gives U+7.
  for (const char *name : {"a.map", "sub/map", "back\\slash", "drive:map", "./b.bin"}) {
    if (std::string(name) == "./b.bin") {
      // The same lookup also accepts a binary map file.
      testsupport::write_file(name, binary_map(0, numbered_lists()));
    } else {
      testsupport::write_file(name,
                              std::string("0x41 U+") + std::to_string(std::strlen(name)) + "\n");
    }
    const psf_mapping *map = find(name);
    ASSERT_NE(map, nullptr) << name;
    EXPECT_STREQ(map->pm_name, name);
  }
  EXPECT_EQ(list_of(find("sub/map"), 0x41), (Values{0x7, END}));
  EXPECT_EQ(list_of(find("./b.bin"), 0x41), (Values{0x41, END}));
}

TEST_F(MappingLookup, LoadedMappingIsFoundAgainByTheSameText) {
  testsupport::write_file("x.map", "0x41 U+1\n");
  const psf_mapping *first = find("x.map");
  ASSERT_NE(first, nullptr);
  const int slot = cp_free_slot();

  // Rewriting and then removing the file changes nothing. The registry is searched by the same
  // text before any file is read, so the first load's U+1 stays and no slot is taken.
  testsupport::write_file("x.map", "0x41 U+2\n");
  EXPECT_EQ(find("x.map"), first);
  std::filesystem::remove("x.map");
  EXPECT_EQ(find("x.map"), first);
  EXPECT_EQ(list_of(first, 0x41), (Values{1, END}));
  EXPECT_EQ(cp_free_slot(), slot);

  // A name without file characters, loaded last, is found first next time.
  testsupport::write_file("plain", "0x41 U+3\n");
  const psf_mapping *plain = find("plain");
  ASSERT_NE(plain, nullptr);
  // Although "plain" has no file character, once it is loaded it is found from the registry even
  // with the file gone.
  std::filesystem::remove("plain");
  EXPECT_EQ(find("plain"), plain);
}

TEST_F(MappingLookup, OtherTextForTheSameFileLoadsItAgain) {
  testsupport::write_file("y.map", "0x41 U+1\n");
  const psf_mapping *short_name = find("y.map");
  // The absolute path is different text for the same file, so it is loaded again as a second
  // mapping.
  const psf_mapping *long_name = find((dir_.path() / "y.map").string());
  ASSERT_NE(short_name, nullptr);
  ASSERT_NE(long_name, nullptr);
  EXPECT_NE(short_name, long_name);
  EXPECT_EQ(list_of(long_name, 0x41), (Values{1, END}));
}

TEST_F(MappingLookup, LoadedMappingsComeBeforeTables) {
  testsupport::write_file("866.txt", "0x41 U+263A\n");
  // The mapping loaded under the table's name CP866 is found ahead of the built-in table.
  ASSERT_NE(psf_load_uni("866.txt", "CP866"), nullptr);
  const psf_mapping *map = find("CP866");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(list_of(map, 0x41), (Values{0x263A, END}));
  EXPECT_STREQ(find("866")->pm_name, "CP866");
  EXPECT_NE(find("866"), map);  // the bare number still finds the table
}

TEST_F(MappingLookup, LongNames) {
  const std::string folder(200, 'd');
  const std::string file(200, 'f');
  std::filesystem::create_directory(folder);
  std::string name = folder + "/" + file;
  testsupport::write_file(name, "0x41 U+5\n");
  // 2 + 200 + 4 + 200 + 1 + 200 = 607 characters, all of which are kept in pm_name and matched
  // again by the second find.
  name = "./" + folder + "/../" + folder + "/" + file;  // more than 600 characters
  const psf_mapping *map = find(name);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->pm_name, name);
  EXPECT_EQ(find(name), map);

  // Names of 5000 characters without file characters match no table and are not read as files, so
  // they give null without printing anything.
  EXPECT_EQ(find(std::string(5000, '4')), nullptr);
  EXPECT_EQ(find("CP" + std::string(5000, '4')), nullptr);
}

// A name with a file character is tried as a file once, before the tables: a
// file in error is reported once.
TEST_F(MappingLookup, FileInErrorIsReportedByTheTextLoader) {
  testsupport::write_file("bad.map", "0x41 U+41\nU+42\n");
  const std::string report =
      "bad.map: File format error on line 2\nLine does not start with a '0'.\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(psf_find_mapping("bad.map"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), report);

  // "bad" has no file character and names no table, yet it still reaches the text loader, which
  // prints its report.
  testsupport::write_file("bad", "0x41 U+\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(psf_find_mapping("bad"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bad: File format error on line 1\n'u+' starts with U+ but is not a hex number.\n");
}

TEST_F(MappingLookup, FolderIsNoMappingFile) {
  // A folder with a file-like name gives null, prints nothing and registers nothing.
  std::filesystem::create_directory("folder.map");
  const int slot = cp_free_slot();
  EXPECT_EQ(find("folder.map"), nullptr);
  EXPECT_EQ(cp_free_slot(), slot);
}

TEST_F(MappingLookup, ListingNamesEveryTableLoadedMappingAndAlias) {
  testsupport::write_file("listed.map", "0x41 U+1\n");
  ASSERT_NE(find("listed.map"), nullptr);

  // The listing holds every table name, then the loaded mappings in slot order, then the numeric
  // aliases, each name followed by one space.
  std::string expected =
      "8859-1 8859-2 8859-3 8859-4 8859-5 8859-6 8859-7 8859-8 8859-9 8859-10 8859-13 "
      "8859-14 8859-15 8859-16 AMSTRAD BBCMICRO CP367 CP437 CP737 CP775 CP850 CP852 CP855 "
      "CP857 CP858 CP860 CP861 CP862 CP863 CP864 CP865 CP866 CP869 CP874 CP1250 CP1251 "
      "CP1252 CP1253 CP1254 CP1255 CP1256 CP1257 CP1258 PCGEM PPC437 PPC860 PPC865 PPCGREEK ";
  // Stops at the first empty slot, since cp_alloc fills the lowest empty slot first.
  for (int slot = 0; slot < CODEPAGE_SLOTS && codepages[slot] != nullptr; ++slot) {
    expected += std::string(codepages[slot]->pm_name) + " ";
  }
  expected +=
      "CP813 CP819 CP912 CP913 CP914 CP915 CP916 CP919 CP920 CP28591 CP28592 CP28593 "
      "CP28594 CP28595 CP28596 CP28597 CP28599 CP28600 CP28603 CP28604 CP28605 CP28606 ";
  // listed.map was loaded last, so it sits directly before the first alias.
  EXPECT_NE(expected.find(" listed.map CP813 "), std::string::npos);

  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  psf_list_mappings(out);
  // The listing is written to a temporary file and read back from its start.
  std::rewind(out);
  std::string listed;
  for (int c; (c = std::fgetc(out)) != EOF;)
    listed += static_cast<char>(c);
  std::fclose(out);
  EXPECT_EQ(listed, expected);
}

}  // namespace
