// Codepage mappings applied to a font's Unicode directory: labelling a glyph
// with a code's primary values, and finding a code's glyph through primary and
// secondary values, with the built-in tables and a loaded mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping_testing.h"
#include "mappings.h"
#include "mappings_internal.h"
#include "testsupport.h"

namespace {

using maptest::Values;

// A font of 256 glyphs with a Unicode directory, released at the end.
class MappedFont : public testing::Test {
 protected:
  // The last argument of 1 gives the font the Unicode directory that label and entries work on;
  // the plain font in CodesThatFindNothing is made with 0 and has none.
  void SetUp() override {
    psf_file_new(&font_);
    ASSERT_EQ(psf_file_create(&font_, 8, 8, 256, 1), PSF_E_OK);
  }
  void TearDown() override { psf_file_delete(&font_); }

  // Walks the glyph's entries from psf_dirents along ud_next and collects each ud_token in list
  // order. An unlabelled glyph gives an empty Values, which is what the empty cases in
  // AddmapAddsPrimaryValuesOnly expect.
  Values entries(std::uint16_t glyph) const {
    Values values;
    for (const psf_unicode_dirent *e = font_.psf_dirents[glyph]; e != nullptr; e = e->ud_next) {
      values.push_back(e->ud_token);
    }
    return values;
  }

  // A failed ASSERT here returns from this helper only, so the calling test goes on after it.
  void label(std::uint16_t glyph, std::uint32_t code_point) {
    ASSERT_EQ(psf_unicode_add(&font_, glyph, code_point), PSF_E_OK);
  }

  // EXPECT rather than ASSERT: an unknown name is reported but its null is still handed to the
  // call under test.
  static const psf_mapping *table(const char *name) {
    const psf_mapping *map = psf_find_mapping(name);
    EXPECT_NE(map, nullptr) << name;
    return map;
  }

  psf_file font_;
};

TEST_F(MappedFont, AddmapAddsPrimaryValuesOnly) {
  const struct {
    const char *table;
    std::uint16_t code;
    Values added;
  } cases[] = {
      {"CP437", 0x41, {0x41}},
      {"CP437", 0x5F, {0x5F, 0xF804}},
      {"CP437", 0xE1, {0x3B2, 0xDF}},
      {"AMSTRAD", 0x5E, {0x2191}},
      {"CP1252", 0x00, {}},
      {"8859-1", 0x80, {}},
      {"CP437", 256, {}},
  };
  // Each case labels a glyph of its own, so the values added by one case never mix with those of
  // another.
  std::uint16_t glyph = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.code));
    EXPECT_EQ(psf_unicode_addmap(&font_, glyph, table(c.table), c.code), PSF_E_OK);
    EXPECT_EQ(entries(glyph), c.added);
    ++glyph;
  }
}

// With only U+00C0 labelled, code 0x41 still finds glyph 7 and reports 0xC0 as the matching value.
// This shows that the CP437 list for 0x41 carries 0xC0 among its secondary values.
TEST_F(MappedFont, LookupmapTriesPrimaryThenSecondaryValues) {
  const psf_mapping *cp437 = table("CP437");
  std::int32_t glyph = -1;
  std::uint32_t found = 0;

  label(7, 0xC0);
  EXPECT_EQ(psf_unicode_lookupmap(&font_, cp437, 0x41, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 7);
  EXPECT_EQ(found, 0xC0u);

  label(9, 0xC1);
  // Once U+0041 is on glyph 3, the primary value is the one found, and glyphs 7 and 9 with their
  // secondary values are passed over.
  label(3, 0x41);
  EXPECT_EQ(psf_unicode_lookupmap(&font_, cp437, 0x41, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 3);
  EXPECT_EQ(found, 0x41u);

  // Glyph 20 (U+00DF) comes before glyph 21 (U+03B2), yet 0x3B2 is found. The search follows the
  // order of the code's values, 0x3B2 then 0xDF, not the order of the glyphs.
  label(20, 0xDF);
  label(21, 0x3B2);
  EXPECT_EQ(psf_unicode_lookupmap(&font_, cp437, 0xE1, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 21);
  EXPECT_EQ(found, 0x3B2u);

  // No glyph carries AMSTRAD 0x5E's primary value 0x2191, so the match on U+005E comes from that
  // code's secondary values.
  label(30, 0x5E);
  EXPECT_EQ(psf_unicode_lookupmap(&font_, table("AMSTRAD"), 0x5E, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 30);
  EXPECT_EQ(found, 0x5Eu);
}

TEST_F(MappedFont, CodesThatFindNothing) {
  for (std::uint16_t code = 0; code < 256; ++code)
    label(code, code);  // U+0000 to U+00FF
  label(255, 0xFFFD);
  std::int32_t glyph = -1;
  // A code with an empty list finds nothing, even though glyph 0x80 carries U+0080. The found
  // pointer may be null when the caller needs only the glyph.
  EXPECT_EQ(psf_unicode_lookupmap(&font_, table("8859-1"), 0x80, &glyph, nullptr), PSF_E_NOTFOUND);
  EXPECT_EQ(psf_unicode_lookupmap(&font_, table("CP1252"), 0x00, &glyph, nullptr), PSF_E_NOTFOUND);
  EXPECT_EQ(psf_unicode_lookupmap(&font_, table("CP437"), 256, &glyph, nullptr), PSF_E_NOTFOUND);
  // Glyph 255 is found rather than glyph 0, the only glyph carrying U+0000, so the 8859-1 list for
  // 0x00 holds no U+0000.
  EXPECT_EQ(psf_unicode_lookupmap(&font_, table("8859-1"), 0x00, &glyph, nullptr), PSF_E_OK);
  EXPECT_EQ(glyph, 255);
  // Reset, so that the next check cannot pass on the 255 left by the previous call.
  glyph = -1;
  EXPECT_EQ(psf_unicode_lookupmap(&font_, table("CP437"), 0x00, &glyph, nullptr), PSF_E_OK);
  EXPECT_EQ(glyph, 0);

  psf_file plain;
  psf_file_new(&plain);
  ASSERT_EQ(psf_file_create(&plain, 8, 8, 256, 0), PSF_E_OK);
  // A font without a directory gives PSF_E_NOTFOUND from the lookup rather than an error of its
  // own.
  EXPECT_EQ(psf_unicode_lookupmap(&plain, table("CP437"), 0x41, &glyph, nullptr), PSF_E_NOTFOUND);
  psf_file_delete(&plain);
}

// A refused value stops labelling but is passed over when looking up: "PCGEM"
// 0xDA names U+FDDA, and a loaded list may hold such values anywhere.
TEST_F(MappedFont, RefusedValuesInAList) {
  const psf_mapping *pcgem = table("PCGEM");
  EXPECT_EQ(psf_unicode_addmap(&font_, 1, pcgem, 0xDA), PSF_E_BANNED);
  EXPECT_EQ(entries(1), Values{});
  EXPECT_EQ(psf_unicode_lookupmap(&font_, pcgem, 0xDA, nullptr, nullptr), PSF_E_NOTFOUND);

  testsupport::TempDir dir;
  const std::string path = dir.file("banned.map");
  // Both lists hold U+FDD0: for 0x41 after 0x42, and for 0x42 as its first value.
  testsupport::write_file(path, "0x41 U+42 U+FDD0 U+43\n0x42 U+FDD0 U+43\n");
  const psf_mapping *map = psf_find_mapping(path.c_str());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(psf_unicode_addmap(&font_, 2, map, 0x41), PSF_E_BANNED);
  // Labelling stops at U+FDD0: 0x42, which lies before it, stays, and 0x43, which lies behind it,
  // is never added.
  EXPECT_EQ(entries(2), Values{0x42});

  label(5, 0x43);
  std::int32_t glyph = -1;
  std::uint32_t found = 0;
  // The lookup passes over U+FDD0, the first value of 0x42's list, and matches the next value,
  // 0x43, on glyph 5.
  EXPECT_EQ(psf_unicode_lookupmap(&font_, map, 0x42, &glyph, &found), PSF_E_OK);
  EXPECT_EQ(glyph, 5);
  EXPECT_EQ(found, 0x43u);
}

}  // namespace
