// Choosing glyphs by character: the list's items and their errors, and the
// font made of the chosen characters, in list order, with shared glyphs once.
#include <algorithm>
#include <string>
#include <vector>

#include "ft_checks.h"
#include "mappings.h"

namespace ftfix {
namespace {

// A parsed selection that releases itself.
struct Selection {
  // The copy operations are deleted because the destructor releases sel, so two copies would
  // release the same selection twice.
  Selection() { psfft_selection_new(&sel); }
  ~Selection() { psfft_selection_delete(&sel); }
  Selection(const Selection &) = delete;
  Selection &operator=(const Selection &) = delete;

  // The report is set up with no warning callback, so only the error text is kept, in error, where
  // callers can print or compare it after the report is gone; the return value is the parser's
  // status code.
  int parse(const std::string &list) {
    psfft_report report;
    psfft_report_init(&report, nullptr, nullptr);
    const int rc = psfft_selection_parse(&sel, list.c_str(), &report);
    error = report.fr_error;
    return rc;
  }
  // Copies the fs_count values that parsing left in fs_chars, in the order the parser stored them,
  // which is the order the tests check.
  std::vector<std::uint32_t> chars() const {
    return std::vector<std::uint32_t>(sel.fs_chars, sel.fs_chars + sel.fs_count);
  }

  psfft_selection sel;
  std::string error;
};

// The primary values of the tables' codes 0 to 255 in code order, after the
// given first values, each once.
std::vector<std::uint32_t> table_values(const std::vector<const char *> &names,
                                        std::vector<std::uint32_t> values) {
  // Each mapping holds one list per code, in code order, ended by PSF_MAP_END; values after
  // PSF_MAP_SECONDARY are not primary, so the walk stops there. A value already present, whether
  // given first or seen in an earlier table, is not added again. For example, with first values
  // {0x41} and the 8859-1 table, the table's U+0041 at code 0x41 is skipped and 0x41 stays first.
  for (const char *name : names) {
    const psf_mapping *map = psf_find_mapping(name);
    // EXPECT rather than ASSERT records an unknown table name and carries on, so the next line
    // must skip the null mapping.
    EXPECT_NE(map, nullptr) << name;
    if (map == nullptr) continue;
    for (const std::uint32_t *list : map->pm_lists) {
      // A null list pointer ends the walk for that code at once.
      for (; list && *list != PSF_MAP_END && *list != PSF_MAP_SECONDARY; ++list) {
        if (std::find(values.begin(), values.end(), *list) == values.end()) values.push_back(*list);
      }
    }
  }
  return values;
}

TEST(FtSelectionParse, CodepageGivesItsCharactersInCodeOrder) {
  Selection s;
  ASSERT_EQ(s.parse("8859-5"), PSF_E_OK) << s.error;
  const std::vector<std::uint32_t> chars = s.chars();
  // Cyrillic from 0xA1 on, in code order, the last at 0xFF.
  const auto at = [&](std::uint32_t c) { return std::find(chars.begin(), chars.end(), c); };
  // ASSERT is used here because the iterator arithmetic on the next lines needs U+0401 to be
  // present.
  ASSERT_NE(at(0x401), chars.end());
  EXPECT_EQ(at(0x402), at(0x401) + 1);
  // In ISO 8859-5, U+0401 is at 0xA1 and U+0410 is at 0xB0, 15 codes later, so both must sit 15
  // places apart here as well.
  EXPECT_EQ(at(0x410), at(0x401) + 15);
  EXPECT_EQ(chars.back(), 0x45Fu);
  EXPECT_EQ(chars, table_values({"8859-5"}, {}));
}

// Ranges expand in order, and a repeated value keeps its first place: U+0042 is already present
// from the range, so it adds nothing. Spaces around items and a lowercase u are accepted. A range
// that crosses U+FFFF skips it, whereas U+FFFF alone is an error. A codepage named after U+0041
// does not repeat U+0041.
TEST(FtSelectionParse, ItemsGiveTheirCharactersOnceInOrder) {
  struct Case {
    std::string list;
    std::vector<std::uint32_t> chars;
  };
  const Case cases[] = {
      {"U+0041", {0x41}},
      {"U+0041-U+0043,U+0042,U+20AC", {0x41, 0x42, 0x43, 0x20AC}},
      {" u+41 ,U+1F600 ", {0x41, 0x1F600}},
      {"U+FFFD-U+10000", {0xFFFD, 0xFFFE, 0x10000}},  // U+FFFF is skipped
      {"8859-1", table_values({"8859-1"}, {})},
      {"U+0041,8859-1,CP1252", table_values({"8859-1", "CP1252"}, {0x41})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    Selection s;
    ASSERT_EQ(s.parse(c.list), PSF_E_OK) << s.error;
    EXPECT_EQ(s.chars(), c.chars);
  }
}

// The @ item puts the file's lines in its place. A # line, a blank line, leading spaces and a CRLF
// ending are all tolerated. The file's U+0041 and the list's final U+0041 are both repeats and are
// dropped, so 0x41 stays second, after 0x42.
TEST(FtSelectionParse, ListFileGivesOneItemALine) {
  testsupport::TempDir dir;
  const std::string path = dir.file("chars.txt");
  testsupport::write_file(path, "U+0041\n# box drawing\n\n  U+2500-U+2502\r\n");
  Selection s;
  ASSERT_EQ(s.parse("U+0042,@" + path + ",U+0041"), PSF_E_OK) << s.error;
  EXPECT_EQ(s.chars(), (std::vector<std::uint32_t>{0x42, 0x41, 0x2500, 0x2501, 0x2502}));
}

// An item from a list file is named by its path and line. A missing file is reported with errno's
// text and PSF_E_ERRNO rather than PSFFT_E_LIST. An empty item between two commas shows up as "".
// U+110000 lies above the Unicode maximum U+10FFFF and gets the generic bad-item message, while a
// reversed range and a lone U+FFFF each get their own message.
TEST(FtSelectionParse, BadItemsAreNamed) {
  testsupport::TempDir dir;
  const std::string bad_line = dir.file("bad.txt");
  testsupport::write_file(bad_line, "U+0041\nU+00ZZ\n");
  const std::string nested = dir.file("nested.txt");
  testsupport::write_file(nested, "@" + bad_line + "\n");
  const std::string missing = dir.file("missing.txt");
  const std::string bad_tail =
      " in the glyph list: neither a codepage name nor a Unicode value or range such as U+20AC "
      "or U+2500-U+257F";
  struct Case {
    std::string list;
    int rc;
    std::string message;
  };
  const Case cases[] = {
      {"U+12G", PSFFT_E_LIST, "Bad item \"U+12G\"" + bad_tail},
      {"437,nosuchpage", PSFFT_E_LIST, "Bad item \"nosuchpage\"" + bad_tail},
      {"U+0041,,U+0042", PSFFT_E_LIST, "Bad item \"\"" + bad_tail},
      {"U+110000", PSFFT_E_LIST, "Bad item \"U+110000\"" + bad_tail},
      {"U+0041-U+", PSFFT_E_LIST, "Bad item \"U+0041-U+\"" + bad_tail},
      {"U+0050-U+0041", PSFFT_E_LIST, "Range \"U+0050-U+0041\" in the glyph list runs backwards"},
      {"U+FFFF", PSFFT_E_LIST, "U+FFFF is not a character a font can hold"},
      {"@" + missing, PSF_E_ERRNO, missing + ": No such file or directory"},
      {"@" + bad_line, PSFFT_E_LIST, bad_line + ":2: Bad item \"U+00ZZ\"" + bad_tail},
      {"@" + nested, PSFFT_E_LIST, nested + ":1: A list file cannot name another one"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    Selection s;
    EXPECT_EQ(s.parse(c.list), c.rc);
    EXPECT_EQ(s.error, c.message);
  }
}

// The source: the Unicode fixture font as the reader makes it.
class FtSelect : public ::testing::Test {
 protected:
  // The fixture font is written as BDF text and read back by the reader, so every selection starts
  // from what the reader makes of it. A failed read stops the test before select runs.
  void SetUp() override {
    read_font(text_bytes(make_bdf(unicode_font())), source_);
    ASSERT_EQ(source_.rc, PSF_E_OK) << source_.error;
  }

  // The parse uses EXPECT because gtest ASSERT macros can only be used in functions returning
  // void. Warnings are collected through keep_warning into result_.warnings. A max_glyphs of 0
  // lets a one-glyph result through (see the test after this fixture), so 0 does not act as a cap
  // of zero.
  int select(const std::string &list, std::uint32_t max_glyphs) {
    Selection s;
    EXPECT_EQ(s.parse(list), PSF_E_OK) << s.error;
    psfft_report report;
    psfft_report_init(&report, keep_warning, &result_.warnings);
    result_.rc = psfft_select(&source_.font, &s.sel, max_glyphs, &result_.font, &report);
    result_.error = report.fr_error;
    return result_.rc;
  }

  Outcome source_;
  Outcome result_;
};

// U+0410 and U+0041 share the letter_a glyph, so they become one glyph carrying both values, in
// list order. Glyph order follows first appearance in the list, giving a, b, g. The missing U+2592
// and U+0068 are reported in list order rather than value order.
TEST_F(FtSelect, ChosenCharactersInListOrderWithSharedGlyphsOnce) {
  ASSERT_EQ(select("U+0410,U+0042,U+0041,U+2592,U+0067-U+0068", 512), PSF_E_OK) << result_.error;
  const psf_file &font = result_.font;
  ASSERT_EQ(font.psf_length, 3u);
  EXPECT_EQ(font.psf_width, 6u);
  EXPECT_EQ(font.psf_height, 8u);
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::uint32_t>>> expected = {
      {letter_a, {0x410, 0x41}}, {letter_b, {0x42}}, {letter_g, {0x67}}};
  for (std::uint32_t g = 0; g < expected.size(); ++g) {
    EXPECT_EQ(glyph_bytes(font, g), pack_rows(expected[g].first, 6));
    EXPECT_EQ(values_of(font, g), expected[g].second);
  }
  EXPECT_EQ(result_.warnings,
            std::vector<std::string>{"Font lacks 2 of the chosen characters: U+2592, U+0068"});
}

// U+0100 to U+0120 is 33 values. Only the first ten are named, and 33 - 10 = 23 gives the "and 23
// more".
TEST_F(FtSelect, ManyMissingCharactersAreCountedAndTheFirstListed) {
  ASSERT_EQ(select("U+0100-U+0120,U+0041", 0), PSF_E_OK) << result_.error;
  EXPECT_EQ(result_.font.psf_length, 1u);
  EXPECT_EQ(result_.warnings,
            std::vector<std::string>{
                "Font lacks 33 of the chosen characters: U+0100, U+0101, U+0102, U+0103, "
                "U+0104, U+0105, U+0106, U+0107, U+0108, U+0109 and 23 more"});
}

// The result is first made a one-glyph 8x8 font, so a length still equal to 1 afterwards shows
// that the failing select did not overwrite it.
TEST_F(FtSelect, FailuresLeaveTheResultAsItWas) {
  struct Case {
    std::string list;
    std::uint32_t max_glyphs;
    int rc;
    const char *message;
  };
  // U+0020 to U+2600 finds 5 glyphs in the fixture; against a limit of 3 that is 5 - 3 = 2 more.
  const Case cases[] = {
      {"U+0020-U+2600", 3, PSFFT_E_LIMIT,
       "The chosen characters need 5 glyphs, 2 more than the 3 allowed"},
      {"U+0100-U+0120", 0, PSFFT_E_LIST, "Font has none of the chosen characters"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    ASSERT_EQ(psf_file_create(&result_.font, 8, 8, 1, 0), PSF_E_OK);
    EXPECT_EQ(select(c.list, c.max_glyphs), c.rc);
    EXPECT_EQ(result_.error, c.message);
    EXPECT_EQ(result_.font.psf_length, 1u);
  }
}

// The source's table is removed after SetUp has read it, so the refusal can only come from
// psfft_select.
TEST_F(FtSelect, FontWithoutUnicodeTableIsRefused) {
  psf_file_delete_unicode(&source_.font);
  EXPECT_EQ(select("U+0041", 0), PSFFT_E_NOUNICODE);
  EXPECT_EQ(result_.error,
            "Font has no Unicode table, so its glyphs cannot be chosen by character");
}

}  // namespace
}  // namespace ftfix
