// Comments, line kinds, section names and header numbers of text font
// descriptions.
#include <gtest/gtest.h>

#include <cstdint>

#include "descsyntax.h"

namespace {

// Everything from the first "//" on is cut, even a second "//" later in the line, and the blank
// before it stays. Single slashes are kept.
TEST(DescStripComment, CutsFromTheFirstDoubleSlash) {
  EXPECT_EQ(desc_strip_comment("Width: 8 // w // x"), "Width: 8 ");
  EXPECT_EQ(desc_strip_comment("// all"), "");
  EXPECT_EQ(desc_strip_comment("a/b/c"), "a/b/c");
}

// The cases show that a variable needs a colon followed by a space, and it splits at the first
// such colon. The name keeps its surrounding blanks. Spaces after the colon are dropped, but a tab
// is kept in the value. A colon with no space after it, like "Bitmap:#-#", leaves the whole line
// as pixels.
TEST(DescClassify, SortsLinesByKind) {
  struct Case {
    const char *line;
    desc_line_kind kind;
    const char *name;
    const char *value;
  };
  const Case cases[] = {
      {"%", desc_line_kind::section, "", ""},
      {"%PSF2: x", desc_line_kind::section, "", ""},
      {"Width: 8", desc_line_kind::variable, "Width", "8"},
      {"Width:    8 pixels", desc_line_kind::variable, "Width", "8 pixels"},
      {" Width : 8", desc_line_kind::variable, " Width ", "8"},
      {"Bitmap: ", desc_line_kind::variable, "Bitmap", ""},
      {"a: b: c", desc_line_kind::variable, "a", "b: c"},
      {"Unicode: \t[41];", desc_line_kind::variable, "Unicode", "\t[41];"},
      {"Bitmap:#-#", desc_line_kind::pixels, "", "Bitmap:#-#"},
      {"   ", desc_line_kind::pixels, "", "   "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    desc_line line = desc_classify(c.line);
    EXPECT_EQ(line.kind, c.kind);
    // Section lines carry no name or value worth comparing.
    if (c.kind == desc_line_kind::section) continue;
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.value, c.value);
  }
}

// The comparison is case-sensitive and only checks a prefix. It needs the four characters right
// after the percent sign, so "%PSF" is too short and a blank after "%" fails.
TEST(DescSectionIs, ComparesTheFourCharactersAfterThePercent) {
  EXPECT_TRUE(desc_section_is("%PSF2", "PSF2"));
  EXPECT_TRUE(desc_section_is("%PSF2 and more", "PSF2"));
  EXPECT_TRUE(desc_section_is("%STOPPED", "STOP"));
  EXPECT_FALSE(desc_section_is("%psf2", "PSF2"));
  EXPECT_FALSE(desc_section_is("%PSF", "PSF2"));
  EXPECT_FALSE(desc_section_is("% STOP", "STOP"));
  EXPECT_FALSE(desc_section_is("PSF2", "PSF2"));
}

// Leading blanks and one sign are skipped, then digits are read up to the first non-digit. With no
// digits the result is still ok, with value 0: "0x10" gives 0 and "+ 5" gives 0.
TEST(DescParseDecimal, ReadsLikePercentD) {
  struct Case {
    const char *text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"8", 8},
      {"  \t+12x", 12},
      {"-3", -3},
      {"0x10", 0},
      {"8 pixels", 8},
      {"", 0},
      {"-", 0},
      {"+ 5", 0},
      {"abc", 0},
      {"007", 7},
      {"1\r", 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"00000000000000000000042", 42},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The 99 is overwritten even when the result is 0, so the cases prove the value is always
    // written.
    std::int32_t value = 99;
    ASSERT_EQ(desc_parse_decimal(c.text, &value), desc_number::ok);
    EXPECT_EQ(value, c.value);
  }
}

// On overflow the value keeps its 99. "4294967297" would wrap to 1 in 32 bits, so it has to be
// refused rather than cut down.
TEST(DescParseDecimal, RefusesValuesBeyond32Bits) {
  for (const char *text : {"2147483648", "-2147483649", "99999999999999999999", "4294967297"}) {
    SCOPED_TRACE(text);
    std::int32_t value = 99;
    EXPECT_EQ(desc_parse_decimal(text, &value), desc_number::out_of_range);
    EXPECT_EQ(value, 99);
  }
}

}  // namespace
