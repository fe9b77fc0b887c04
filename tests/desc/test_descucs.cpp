// "Unicode" values: what the reader takes, what it refuses at their line
// because the notation would misread them, and what it leaves for the
// notation's reader to refuse at the section's end.
#include <gtest/gtest.h>

#include <string>

#include "desc_harness.h"
#include "descucs.h"

namespace {

using desc_test::Bytes;
using desc_test::convert;
using desc_test::header;

// The table of glyph 0 of a three-glyph font with the given Unicode value:
// the bytes after the bitmaps, up to glyph 0's end byte.
Bytes first_list(const desc_test::Outcome &result) {
  if (result.out.size() < 38) return {};
  Bytes table(result.out.begin() + 38, result.out.end());
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == 0xFF) return Bytes(table.begin(), table.begin() + static_cast<long>(i));
  return table;
}

TEST(DescUnicodeValue, ValuesInTheNotationAreRead) {
  struct Case {
    const char *value;
    Bytes list;  // glyph 0's entries in the PSF2 table
  };
  const Case cases[] = {
      {"[00000041];", {0x41}},
      {"[41];", {0x41}},
      {"[ 41];", {0x41}},
      {"[\t41 ];", {0x41}},
      {"[0x41];", {0x41}},
      {"[41];;[42]", {0x41, 0x42}},
      {";[41];", {0x41}},
      {"[41];[41+30a];", {0x41, 0xFE, 0x41, 0xCC, 0x8A}},
      {"[41+0x30a]", {0xFE, 0x41, 0xCC, 0x8A}},
      {"[41 +30A ];", {0xFE, 0x41, 0xCC, 0x8A}},
      {"[41+];", {0xFE, 0x41}},
      {"[41+30a+];", {0xFE, 0x41, 0xCC, 0x8A}},
      {"[+];[+];", {0xFE, 0xFE}},
      {"[0001f600];", {0xF0, 0x9F, 0x98, 0x80}},
      {";;", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(desc_unicode_misread(c.value));
    auto result = convert(header(1, 3, 8, 2) + "Unicode: " + c.value + "\n%\n");
    ASSERT_TRUE(result.ok) << result.message << result.err;
    EXPECT_EQ(first_list(result), c.list);
  }
}

TEST(DescUnicodeValue, ValuesTheNotationWouldMisreadAreRefusedAtTheirLine) {
  for (const char *value :
       {"U+0043", "hello",     "41",        "[41",        "41]",     "[41zz]",   "[41] x",
        "[41]x",  "[41+ 30a]", "[ 41+30a]", "[41zz+30a]", "[+41]",   "[41++42]", "[-41]",
        "[0x]",   "{41}",      "[41];42",   "hello+",     "[41,42]", "[41+42",   "[41\v]"}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(desc_unicode_misread(value));
    auto result =
        convert(header(1, 3, 8, 2) + "Bitmap: ######## ########\nUnicode: " + value + "\n%\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Invalid input format");
    EXPECT_EQ(result.err,
              "Line 9: Unicode value is not in the form [xxxxxxxx]; or "
              "[xxxx+yyyy];: " +
                  std::string(value) + "\n");
  }
}

// What the notation's reader refuses itself keeps its report at the section
// line.
TEST(DescUnicodeValue, ValuesTheNotationRefusesAreLeftToIt) {
  for (const char *value :
       {"[g1];", "[41]; ", "[41];\t", "[41+g1];", "[123456789];", "[41+42];[43];", "[41]; [42]"}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(desc_unicode_misread(value));
    auto result = convert(header(1, 3, 8, 2) + "Unicode: " + value + "\n%\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Unicode string is not valid");
    EXPECT_EQ(result.err, "Line 9: Failed to decode " + std::string(value) + "\n");
  }
}

}  // namespace
