// "Unicode" values read in one pass, checked against the notation's own
// reader and the check for values it would misread.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "desc_harness.h"
#include "desccodes.h"
#include "descucs.h"
#include "psfalloc.h"

namespace {

constexpr std::uint16_t kGlyph = 1;

// What a font's glyph 1 lists after the value is added: the result code and
// the list in the notation.
struct Listed {
  int rc;
  std::string list;
  bool operator==(const Listed &other) const = default;
};

Listed list_of(desc_test::Font &font, int rc) {
  char *text = nullptr;
  EXPECT_EQ(psf_unicode_to_string(font->psf_dirents[kGlyph], &text), PSF_E_OK);
  Listed listed{rc, text};
  psf_free(text);
  return listed;
}

Listed by_notation(const std::string &value, std::uint32_t length = 3) {
  desc_test::Font font;
  EXPECT_EQ(psf_file_create(font.get(), 8, 2, length, 1), PSF_E_OK);
  const int rc = psf_unicode_from_string(font.get(), kGlyph, value.c_str());
  return length > kGlyph ? list_of(font, rc) : Listed{rc, ""};
}

Listed by_codes(const desc_codes &codes, std::uint32_t length = 3) {
  desc_test::Font font;
  EXPECT_EQ(psf_file_create(font.get(), 8, 2, length, 1), PSF_E_OK);
  const int rc = desc_codes_add(font.get(), kGlyph, &codes);
  return length > kGlyph ? list_of(font, rc) : Listed{rc, ""};
}

std::string entries(std::size_t count) {
  std::string value;
  for (std::size_t i = 0; i < count; ++i)
    value += "[" + std::to_string(100 + i) + "];";
  return value;
}

TEST(DescCodes, ValuesInFormAreReadInOnePass) {
  struct Case {
    std::string value;
    bool read;
  };
  const Case cases[] = {
      {"[00000041];", true},
      {"[41];[0x42];[ 43\t];", true},
      {";;[41];;", true},
      {"[41];[41+30a];[+];[41+];[41 +30A +];", true},
      {"[41+42];[43];", false},  // a single code point after a sequence
      {"[123456789];", false},   // wider than 32 bits
      {"[0FFFFFFFF];", true},
      {"[ 41+42];", false},
      {"[41+ 42];", false},
      {"[41]; ", false},
      {"[41]x;", false},
      {"[41]+", false},
      {"[g1];", false},
      {"U+0041", false},
      {"[0x];", false},
      {"", true},
      {entries(DESC_CODES_MAX), true},
      {entries(DESC_CODES_MAX + 1), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    desc_codes codes;
    EXPECT_EQ(desc_codes_read(c.value, &codes), c.read);
    if (c.read) {
      EXPECT_FALSE(desc_unicode_misread(c.value));
      EXPECT_EQ(by_codes(codes), by_notation(c.value));
    }
  }
}

// A glyph beyond the font is refused before anything is added, as the
// notation's reader refuses it.
TEST(DescCodes, AGlyphBeyondTheFontIsOutOfRange) {
  desc_codes codes;
  ASSERT_TRUE(desc_codes_read("[41];", &codes));
  EXPECT_EQ(by_codes(codes, 1).rc, PSF_E_RANGE);
  EXPECT_EQ(by_notation("[41];", 1).rc, PSF_E_RANGE);
}

// Values put together from the notation's pieces and from pieces that break
// it: whatever is read in one pass is in form and gives what the notation's
// reader gives, code points the font refuses included.
TEST(DescCodes, GeneratedValuesGiveWhatTheNotationGives) {
  static const char *const pieces[] = {
      "[",     "]",        "];",       "+",    ";",    " ",        "\t",        "0x",
      "41",    "30A",      "0001f600", "fffe", "d800", "ffffffff", "123456789", "g",
      "[41];", "[42+43];", "[+];",     "]+",   "x",    "0"};
  std::mt19937 rng(17);
  int read = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string value;
    for (std::uint32_t n = 1 + rng() % 12; n > 0; --n)
      value += pieces[rng() % std::size(pieces)];
    SCOPED_TRACE(value);
    desc_codes codes;
    if (!desc_codes_read(value, &codes)) continue;
    ++read;
    EXPECT_FALSE(desc_unicode_misread(value));
    EXPECT_EQ(by_codes(codes), by_notation(value));
  }
  EXPECT_GT(read, 200);
}

}  // namespace
