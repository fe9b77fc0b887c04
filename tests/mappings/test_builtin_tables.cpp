// Tests of the built-in codepage tables: the list of tables, the layout of
// every table's lists, and the contents that set the tables apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_tables.h"
#include "mappings.h"

namespace {

using Values = std::vector<std::uint32_t>;

// This is the marker between a code's primary values and its secondary ones, as the tests below
// read the lists.
constexpr std::uint32_t SEC = PSF_MAP_SECONDARY;

// Pairs each built-in table with the name it must carry in pm_name.
struct NamedTable {
  const psf_mapping *map;
  const char *name;
};

// Order matters: ListsTheTablesInOrderAndEndsWithNull compares builtin_codepages against this
// array index by index, so a table must sit at the same place in both.
constexpr NamedTable kTables[] = {
    {&m_8859_1, "8859-1"},     {&m_8859_2, "8859-2"},   {&m_8859_3, "8859-3"},
    {&m_8859_4, "8859-4"},     {&m_8859_5, "8859-5"},   {&m_8859_6, "8859-6"},
    {&m_8859_7, "8859-7"},     {&m_8859_8, "8859-8"},   {&m_8859_9, "8859-9"},
    {&m_8859_10, "8859-10"},   {&m_8859_13, "8859-13"}, {&m_8859_14, "8859-14"},
    {&m_8859_15, "8859-15"},   {&m_8859_16, "8859-16"}, {&m_AMSTRAD, "AMSTRAD"},
    {&m_BBCMICRO, "BBCMICRO"}, {&m_CP367, "CP367"},     {&m_CP437, "CP437"},
    {&m_CP737, "CP737"},       {&m_CP775, "CP775"},     {&m_CP850, "CP850"},
    {&m_CP852, "CP852"},       {&m_CP855, "CP855"},     {&m_CP857, "CP857"},
    {&m_CP858, "CP858"},       {&m_CP860, "CP860"},     {&m_CP861, "CP861"},
    {&m_CP862, "CP862"},       {&m_CP863, "CP863"},     {&m_CP864, "CP864"},
    {&m_CP865, "CP865"},       {&m_CP866, "CP866"},     {&m_CP869, "CP869"},
    {&m_CP874, "CP874"},       {&m_CP1250, "CP1250"},   {&m_CP1251, "CP1251"},
    {&m_CP1252, "CP1252"},     {&m_CP1253, "CP1253"},   {&m_CP1254, "CP1254"},
    {&m_CP1255, "CP1255"},     {&m_CP1256, "CP1256"},   {&m_CP1257, "CP1257"},
    {&m_CP1258, "CP1258"},     {&m_PCGEM, "PCGEM"},     {&m_PPC437, "PPC437"},
    {&m_PPC860, "PPC860"},     {&m_PPC865, "PPC865"},   {&m_PPCGREEK, "PPCGREEK"},
};
constexpr std::size_t kTableCount = std::size(kTables);
// Pins the array at 48 entries. If builtin_codepages holds more tables, it shows up as a non-null
// entry at index 48 in the first test.
static_assert(kTableCount == 48);

// A code's list as stored: its values up to the terminator, marker included.
Values list_of(const psf_mapping &map, int code) {
  // Unlike maptest::list_of, this leaves out the terminator, so a code with no characters gives an
  // empty vector. A SEC marker stays in the result.
  Values values;
  for (const std::uint32_t *p = map.pm_lists[code]; *p != PSF_MAP_END; ++p)
    values.push_back(*p);
  return values;
}

// The values before the marker.
Values primary_of(const psf_mapping &map, int code) {
  Values values = list_of(map, code);
  // When there is no marker, find returns end and nothing is erased, so the whole list counts as
  // primary.
  values.erase(std::find(values.begin(), values.end(), SEC), values.end());
  return values;
}

// The codes of a text such as "81 8D-90 9D", ranges inclusive.
std::set<int> codes(std::string_view text) {
  // Items are split on whitespace and read as hex, and a dash gives an inclusive range. For
  // example, "8D-90" yields 0x8D, 0x8E, 0x8F and 0x90, and an empty text gives an empty set.
  std::set<int> result;
  std::istringstream items{std::string(text)};
  std::string item;
  while (items >> item) {
    std::size_t dash = item.find('-');
    int first = static_cast<int>(std::strtol(item.substr(0, dash).c_str(), nullptr, 16));
    int last = dash == std::string::npos
                   ? first
                   : static_cast<int>(std::strtol(item.substr(dash + 1).c_str(), nullptr, 16));
    for (int code = first; code <= last; ++code)
      result.insert(code);
  }
  return result;
}

// These are the tables whose ASCII area carries CP437's extra values. The PPC tables copy CP437
// below 0x80, as PpcTablesShareTheLowerHalfOfCp437 checks.
bool is_cp437_family(std::string_view name) {
  return name == "CP437" || name == "PPC437" || name == "PPC860" || name == "PPC865" ||
         name == "PPCGREEK";
}

struct ListCase {
  const psf_mapping *map;
  int code;
  Values list;  // as stored: SEC stands for the marker; empty for the empty list
};

// On failure, the message names the table by its pm_name and gives the code in hex.
void expect_lists(std::initializer_list<ListCase> cases) {
  for (const ListCase &c : cases) {
    EXPECT_EQ(list_of(*c.map, c.code), c.list)
        << c.map->pm_name << " code 0x" << std::hex << c.code;
  }
}

// Each entry must be the very table listed at the same index with that name, and a null pointer
// must follow right after the 48th entry.
TEST(BuiltinCodepages, ListsTheTablesInOrderAndEndsWithNull) {
  for (std::size_t i = 0; i < kTableCount; ++i) {
    ASSERT_EQ(builtin_codepages[i], kTables[i].map) << "entry " << i;
    EXPECT_STREQ(builtin_codepages[i]->pm_name, kTables[i].name);
  }
  EXPECT_EQ(builtin_codepages[kTableCount], nullptr);
}

// Lists may not overlap: each list ends before the next one in memory starts
// (the builder has already refused, at compile time, a last list that runs off
// its table). Codes without characters share one lone terminator; no other
// list is shared.
TEST(BuiltinTables, EveryListIsTerminatedAndOnlyTheEmptyListIsShared) {
  for (const NamedTable &table : kTables) {
    SCOPED_TRACE(table.name);
    const psf_mapping &map = *table.map;
    // Holds the distinct list starts in address order; codes that share one list collapse into a
    // single entry.
    std::set<const std::uint32_t *> starts(std::begin(map.pm_lists), std::end(map.pm_lists));
    for (auto it = starts.begin(); it != starts.end(); ++it) {
      const std::uint32_t *end = *it;
      auto next = std::next(it);
      // Walks a list until its terminator or until it reaches the start of the next list in
      // memory. The last list has no such bound and is walked to its own terminator.
      while (*end != PSF_MAP_END && (next == starts.end() || end < *next))
        ++end;
      // Stopping at the next start without having met a terminator means two lists run into each
      // other.
      ASSERT_EQ(*end, PSF_MAP_END) << "list runs into the next list";
    }
    // Next, per code: every empty list must point at the same lone terminator, and no non-empty
    // list may be pointed to by two codes.
    const std::uint32_t *empty = nullptr;
    std::set<const std::uint32_t *> nonempty;
    for (int code = 0; code < 256; ++code) {
      const std::uint32_t *list = map.pm_lists[code];
      if (*list == PSF_MAP_END) {
        EXPECT_TRUE(empty == nullptr || empty == list) << "second empty list at " << code;
        empty = list;
      } else {
        EXPECT_TRUE(nonempty.insert(list).second) << "shared list at " << code;
      }
    }
  }
}

TEST(BuiltinTables, ListsHoldCodePointsAndAtMostOneMarkerAfterAPrimaryValue) {
  for (const NamedTable &table : kTables) {
    for (int code = 0; code < 256; ++code) {
      Values list = list_of(*table.map, code);
      // A list holds at most one marker. The marker is never first and never last, so at least one
      // primary value comes before it and a secondary one after it.
      auto markers = std::count(list.begin(), list.end(), SEC);
      EXPECT_LE(markers, 1) << table.name << " code " << code;
      if (markers == 1) {
        EXPECT_NE(list.front(), SEC) << table.name << " code " << code;
        EXPECT_NE(list.back(), SEC) << table.name << " code " << code;
      }
      for (std::uint32_t value : list) {
        // Apart from the marker, every value must be a code point no higher than 0x10FFFF.
        EXPECT_TRUE(value == SEC || value <= 0x10FFFF) << table.name << " code " << code;
      }
    }
  }
}

// 0x20-0x7E map to themselves, one value each, but for a few codes of a few
// tables; CP437 and the PPC tables add secondary values to some of them.
TEST(BuiltinTables, AsciiAreaIsIdentityButForTheKnownExceptions) {
  struct Secondary {
    int code;
    Values values;
  };
  // Secondary values that CP437 and its PPC relatives add after an ASCII character. Each such list
  // is expected as the character, then SEC, then these values.
  const Secondary cp437_secondary[] = {
      {0x22, {0xA8}},
      {0x2C, {0xB8}},
      {0x2D, {0xAD}},
      {0x41, {0xC0, 0xC1, 0xC2, 0xC3}},
      {0x43, {0xA9}},
      {0x45, {0xC8, 0xCA, 0xCB}},
      {0x49, {0xCC, 0xCD, 0xCE, 0xCF}},
      {0x4B, {0x212A}},
      {0x4F, {0xD2, 0xD3, 0xD4, 0xD5}},
      {0x52, {0xAE}},
      {0x55, {0xD9, 0xDA, 0xDB}},
      {0x59, {0xDD}},
      {0x61, {0xE3}},
      {0x6F, {0xF5}},
      {0x78, {0xD7}},
      {0x79, {0xFD}},
      {0x7C, {0xA5}},
  };
  for (const NamedTable &table : kTables) {
    std::string_view name = table.name;
    for (int code = 0x20; code < 0x7F; ++code) {
      // By default, each printable code maps to itself alone.
      Values expected{static_cast<std::uint32_t>(code)};
      if (is_cp437_family(name)) {
        // 0x5F carries a second primary value, 0xF804, with no marker in front of it.
        if (code == 0x5F) expected = {0x5F, 0xF804};
        for (const Secondary &secondary : cp437_secondary) {
          if (secondary.code != code) continue;
          // For example, 0x41 becomes {0x41, SEC, 0xC0, 0xC1, 0xC2, 0xC3}.
          expected.push_back(SEC);
          expected.insert(expected.end(), secondary.values.begin(), secondary.values.end());
        }
      } else if (name == "CP864" && code == 0x25) {
        expected = {0x066A};
      } else if (name == "BBCMICRO" && code == 0x60) {
        expected = {0x00A3};
      } else if (name == "AMSTRAD" && code == 0x5E) {
        expected = {0x2191, SEC, 0x005E};
      }
      EXPECT_EQ(list_of(*table.map, code), expected) << name << " code 0x" << std::hex << code;
    }
  }
}

// Empty codes of the upper half, 0x80-0xFF, for every table.
TEST(BuiltinTables, UpperHalfIsEmptyExactlyWhereExpected) {
  struct Case {
    const psf_mapping *map;
    const char *empty;
  };
  // Each text lists, in codes() syntax, the upper-half codes whose list is empty. An empty text
  // asserts that the table has no empty code there.
  const Case cases[] = {
      {&m_8859_1, "80-9F"},
      {&m_8859_2, "80-9F"},
      {&m_8859_3, "80-9F A5 AE BE C3 D0 E3 F0"},
      {&m_8859_4, "80-9F"},
      {&m_8859_5, "80-9F"},
      {&m_8859_6, "80-9F A1-A3 A5-AB AE-BA BC-BE C0 DB-DF F3-FF"},
      {&m_8859_7, "80-9F AE D2 FF"},
      {&m_8859_8, "80-9F A1 C0-DE FB-FF"},
      {&m_8859_9, "80-9F"},
      {&m_8859_10, "80-9F"},
      {&m_8859_13, "80-9F"},
      {&m_8859_14, "80-9F"},
      {&m_8859_15, "80-9F"},
      {&m_8859_16, "80-9F"},
      {&m_AMSTRAD, ""},
      {&m_BBCMICRO, "80-FF"},
      {&m_CP367, "80-FF"},
      {&m_CP857, "D5 E7 F2"},
      {&m_CP864, "9B 9C 9F A6 A7 FF"},
      {&m_CP869, "80-85 87 93 94"},
      {&m_CP874, "81-84 86-90 98-9F DB-DE FC-FF"},
      {&m_CP1250, "81 83 88 90 98"},
      {&m_CP1251, "98"},
      {&m_CP1252, "81 8D 8F 90 9D"},
      {&m_CP1253, "81 88 8A 8C-90 98 9A 9C-9F AA D2 FF"},
      {&m_CP1254, "81 8D-90 9D 9E"},
      {&m_CP1255, "81 8A 8C-90 9A 9C-9F CA D9-DF FB FC FF"},
      {&m_CP1256, ""},
      {&m_CP1257, "81 83 88 8A 8C 90 98 9A 9C 9F A1 A5"},
      {&m_CP1258, "81 8A 8D-90 9A 9D 9E"},
  };
  for (const NamedTable &table : kTables) {
    auto found = std::find_if(std::begin(cases), std::end(cases),
                              [&](const Case &c) { return c.map == table.map; });
    // The DOS and PC tables not named above have no empty code up there.
    std::set<int> expected = codes(found == std::end(cases) ? "" : found->empty);
    std::set<int> empty;
    for (int code = 0x80; code < 0x100; ++code) {
      // A code counts as empty when its list starts right at the terminator.
      if (*table.map->pm_lists[code] == PSF_MAP_END) empty.insert(code);
    }
    EXPECT_EQ(empty, expected) << table.name;
  }
}

TEST(BuiltinTables, ControlAreas) {
  // The control area differs from table to table. Code 0x00 may map to 0x0000, to 0xFFFD or to
  // nothing (written {}), and codes such as 0x04 may carry two primary values.
  expect_lists({
      {&m_CP437, 0x00, {0x0000}},
      {&m_CP852, 0x00, {0xFFFD}},
      {&m_8859_1, 0x00, {0xFFFD}},
      {&m_CP1252, 0x00, {}},
      {&m_CP1252, 0x01, {}},
      {&m_CP1252, 0x7F, {}},
      {&m_CP437, 0x04, {0x2666, 0x25C6}},
      {&m_CP437, 0x10, {0x25B6, 0x25BA}},
      {&m_CP437, 0x11, {0x25C0, 0x25C4}},
      {&m_CP858, 0x04, {0x2666, 0x25C6}},
      {&m_CP850, 0x04, {0x2666}},
      {&m_CP850, 0x0E, {0x266B}},
      {&m_8859_1, 0x0E, {0x266C}},
      {&m_8859_1, 0x1C, {0x2319}},
      {&m_8859_1, 0x7F, {0x2302}},
      {&m_8859_13, 0x01, {}},
      {&m_CP367, 0x7F, {}},
      {&m_CP775, 0x00, {}},
      {&m_CP775, 0x1F, {}},
      {&m_CP775, 0x7F, {0x2302}},
      {&m_BBCMICRO, 0x00, {}},
      {&m_BBCMICRO, 0x7F, {0x2588}},
      {&m_CP865, 0x00, {0x0000}},
      {&m_CP865, 0x7F, {}},
      {&m_PPC865, 0x7F, {0x2302}},
  });
}

TEST(BuiltinTables, Cp437NamesSecondCharactersForSomeGlyphs) {
  // SEC shows where the secondary values begin. Two values with no marker between them, as at 0x8F
  // or 0xE1, are both primary.
  expect_lists({
      {&m_CP437, 0x41, {0x0041, SEC, 0x00C0, 0x00C1, 0x00C2, 0x00C3}},
      {&m_CP437, 0x5F, {0x005F, 0xF804}},
      {&m_CP437, 0x80, {0x00C7}},
      {&m_CP437, 0x8F, {0x00C5, 0x212B}},
      {&m_CP437, 0xE1, {0x03B2, 0x00DF}},
      {&m_CP437, 0xE6, {0x00B5, 0x03BC}},
      {&m_CP437, 0xEE, {0x03B5}},
      {&m_CP437, 0xFE, {0x25A0, 0xFFFD}},
      {&m_CP437, 0xFF, {0x00A0}},
      {&m_PPC437, 0xEE, {0x2208}},
      {&m_PPC437, 0xE1, {0x03B2, 0x00DF}},
  });
  // primary_of cuts the list of 0x41 at the marker, leaving only the ASCII value.
  EXPECT_EQ(primary_of(m_CP437, 0x41), Values{0x0041});
}

TEST(BuiltinTables, IsoTables) {
  // The empty 0xFD and 0xFE of 8859-8 agree with the FB-FF range given for that table in
  // UpperHalfIsEmptyExactlyWhereExpected.
  expect_lists({
      {&m_8859_1, 0xA0, {0x00A0}},
      {&m_8859_1, 0xFF, {0x00FF}},
      {&m_8859_2, 0xA1, {0x0104}},
      {&m_8859_5, 0xB0, {0x0410}},
      {&m_8859_6, 0xC1, {0x0621}},
      {&m_8859_7, 0xA4, {0x20AC}},
      {&m_8859_7, 0xA5, {0x20AF}},
      {&m_8859_7, 0xAA, {0x037A}},
      {&m_8859_7, 0xC1, {0x0391}},
      {&m_8859_8, 0xAF, {0x203E}},
      {&m_8859_8, 0xBF, {0x051F}},
      {&m_8859_8, 0xDF, {0x2017}},
      {&m_8859_8, 0xE0, {0x05D0}},
      {&m_8859_8, 0xFD, {}},
      {&m_8859_8, 0xFE, {}},
      {&m_8859_15, 0xA4, {0x20AC}},
      {&m_8859_16, 0xA1, {0x0104}},
  });
}

TEST(BuiltinTables, Iso8859_10KeepsItsOwnElevenCodes) {
  expect_lists({
      {&m_8859_10, 0xA7, {0x013B}},
      {&m_8859_10, 0xA8, {0x0143}},
      {&m_8859_10, 0xA9, {0x0156}},
      {&m_8859_10, 0xAE, {0x0138}},
      {&m_8859_10, 0xB0, {0x0111}},
      {&m_8859_10, 0xB7, {0x013C}},
      {&m_8859_10, 0xB8, {0x0144}},
      {&m_8859_10, 0xB9, {0x0157}},
      {&m_8859_10, 0xBE, {0x00DF}},
      {&m_8859_10, 0xDF, {0x016A}},
      {&m_8859_10, 0xFF, {0x016B}},
      // Codes around them follow ISO/IEC 8859-10.
      {&m_8859_10, 0xA1, {0x0104}},
      {&m_8859_10, 0xAF, {0x014A}},
      {&m_8859_10, 0xFE, {0x00FE}},
  });
}

TEST(BuiltinTables, DosTables) {
  expect_lists({
      {&m_CP737, 0x80, {0x0391}},
      {&m_CP850, 0x9B, {0x00F8}},
      {&m_CP852, 0x85, {0x016F}},
      {&m_CP857, 0x8D, {0x0131}},
      {&m_CP858, 0xD5, {0x20AC}},
      {&m_CP864, 0x25, {0x066A}},
      {&m_CP865, 0xAF, {0x00A4}},
      {&m_CP866, 0x80, {0x0410}},
      {&m_CP869, 0x86, {0x0386}},
      {&m_CP874, 0xA1, {0x0E01}},
  });
}

TEST(BuiltinTables, WindowsTables) {
  expect_lists({
      {&m_CP1250, 0x8A, {0x0160}},
      {&m_CP1251, 0xC0, {0x0410}},
      {&m_CP1252, 0x80, {0x20AC}},
      {&m_CP1252, 0x9F, {0x0178}},
      {&m_CP1253, 0xC1, {0x0391}},
      {&m_CP1255, 0xE0, {0x05D0}},
      {&m_CP1256, 0x81, {0x067E}},
      {&m_CP1258, 0xD2, {0x0309}},
  });
}

TEST(BuiltinTables, Amstrad) {
  // AMSTRAD has no empty code. Even 0x00 and 0x7F carry values, and the 0x93 to 0x9C entries pair
  // a primary value with a secondary one.
  expect_lists({
      {&m_AMSTRAD, 0x00, {0x221E}},
      {&m_AMSTRAD, 0x1F, {0x03C9}},
      {&m_AMSTRAD, 0x5E, {0x2191, SEC, 0x005E}},
      {&m_AMSTRAD, 0x7F, {0xFF10, SEC, 0x0030}},
      {&m_AMSTRAD, 0x80, {0x25FC}},
      {&m_AMSTRAD, 0x93, {0x2570, SEC, 0x2514}},
      {&m_AMSTRAD, 0x96, {0x256D, SEC, 0x250C}},
      {&m_AMSTRAD, 0x99, {0x256F, SEC, 0x2518}},
      {&m_AMSTRAD, 0x9C, {0x256E, SEC, 0x2510}},
      {&m_AMSTRAD, 0xB4, {0x005E}},
      {&m_AMSTRAD, 0xFF, {0x2261}},
  });
}

TEST(BuiltinTables, Pcgem) {
  expect_lists({
      {&m_PCGEM, 0x00, {0xFFFD}},
      {&m_PCGEM, 0x14, {0x2761, SEC, 0x00B6}},
      {&m_PCGEM, 0x7F, {0x2302}},
      {&m_PCGEM, 0x80, {0x00C7}},
      {&m_PCGEM, 0x9B, {0x00D8}},
      {&m_PCGEM, 0x9C, {0x00A3}},
      {&m_PCGEM, 0xA9, {0x201C}},
      {&m_PCGEM, 0xAD, {0x00A1}},
      {&m_PCGEM, 0xB0, {0x00E3}},
      {&m_PCGEM, 0xE1, {0x00DF}},
      {&m_PCGEM, 0xFF, {0x2205}},
  });
  // 0xDA to 0xDF map to consecutive values starting at 0xFDDA, so 0xDC gives 0xFDDC.
  for (int code = 0xDA; code <= 0xDF; ++code) {
    EXPECT_EQ(list_of(m_PCGEM, code), Values{0xFDDA + static_cast<std::uint32_t>(code - 0xDA)});
  }
}

TEST(BuiltinTables, PpcTablesShareTheLowerHalfOfCp437) {
  // Below 0x80, the whole lists must equal CP437's, secondaries included; the checks that follow
  // look at codes where the tables part.
  for (const psf_mapping *map : {&m_PPC437, &m_PPC860, &m_PPC865, &m_PPCGREEK}) {
    for (int code = 0; code < 0x80; ++code) {
      EXPECT_EQ(list_of(*map, code), list_of(m_CP437, code)) << map->pm_name << " code " << code;
    }
  }
  expect_lists({
      {&m_PPC860, 0x88, {0x00CB}},
      {&m_PPC860, 0x89, {0x00EB}},
      {&m_PPC860, 0x8F, {0x00C2}},
      {&m_PPC860, 0xE1, {0x03B2, 0x00DF}},
      {&m_PPC860, 0xEE, {0x2208}},
      {&m_PPC865, 0x8F, {0x00C5, 0x212B}},
      {&m_PPC865, 0xAF, {0x00BB}},
      {&m_PPC865, 0xFE, {0x25A0, 0xFFFD}},
  });
}

TEST(BuiltinTables, PpcGreekChangesCodePage737) {
  expect_lists({
      {&m_PPCGREEK, 0x80, {0x0391}},
      {&m_PPCGREEK, 0xA9, {0x03C2}},
      {&m_PPCGREEK, 0xAA, {0x03C3}},
      {&m_PPCGREEK, 0xAB, {0x03C4}},
      {&m_PPCGREEK, 0xEA, {0x0390}},
      {&m_PPCGREEK, 0xEB, {0x03B0}},
      {&m_PPCGREEK, 0xEC, {0x221E}},
      {&m_PPCGREEK, 0xED, {0x00F8}},
      {&m_PPCGREEK, 0xEE, {0x2208}},
      {&m_PPCGREEK, 0xEF, {0x2229}},
      {&m_PPCGREEK, 0xF0, {0x2261}},
      {&m_PPCGREEK, 0xF1, {0x00B1}},
      {&m_PPCGREEK, 0xF4, {0x2320}},
      {&m_PPCGREEK, 0xF5, {0x2321}},
      {&m_PPCGREEK, 0xFE, {0x25A0, 0xFFFD}},
  });
}

}  // namespace
