// A font cut to one codepage: which glyph each position takes, its Unicode
// list, and the positions reported missing.
#include <gtest/gtest.h>

#include <cstdint>

#include "mappings.h"
#include "psflib.h"

namespace {

// 256 glyphs of 8x8; glyph k is labelled U+00kk and drawn with k in its first
// row and k ^ 0xFF in its last, so that every glyph differs from a blank one.
class Latin1Font : public testing::Test {
 protected:
  void SetUp() override {
    psf_file_new(&font_);
    psf_file_new(&cut_);
    ASSERT_EQ(psf_file_create(&font_, 8, 8, 256, 1), PSF_E_OK);
    for (std::uint32_t k = 0; k < 256; ++k) {
      font_.psf_data[k * 8] = static_cast<std::uint8_t>(k);
      font_.psf_data[k * 8 + 7] = static_cast<std::uint8_t>(k ^ 0xFF);
      ASSERT_EQ(psf_unicode_add(&font_, static_cast<std::uint16_t>(k), k), PSF_E_OK);
    }
  }
  void TearDown() override {
    psf_file_delete(&font_);
    psf_file_delete(&cut_);
  }

  // The glyph of the cut font at position p holds the source glyph k.
  bool holds(std::uint32_t p, std::uint32_t k) const {
    return cut_.psf_data[p * 8] == k && cut_.psf_data[p * 8 + 7] == (k ^ 0xFF);
  }
  bool blank(std::uint32_t p) const {
    for (std::uint32_t row = 0; row < 8; ++row)
      if (cut_.psf_data[p * 8 + row] != 0) return false;
    return true;
  }
  std::uint32_t first_value(std::uint32_t p) const {
    const psf_unicode_dirent *head = cut_.psf_dirents[p];
    return head != nullptr ? head->ud_token : 0xFFFFFFFF;
  }

  psf_file font_;
  psf_file cut_;
  bool missing_[256] = {};
};

TEST_F(Latin1Font, PositionsTakeTheGlyphsOfTheirCharacters) {
  ASSERT_EQ(psf_cut_to_codepage(&font_, psf_find_mapping("437"), &cut_, missing_), PSF_E_OK);
  EXPECT_EQ(cut_.psf_length, 256u);
  EXPECT_TRUE(holds(0x41, 0x41));
  EXPECT_TRUE(holds(0x82, 0xE9));  // é
  EXPECT_TRUE(holds(0xE1, 0xDF));  // β is not in the font; ß, listed after it, is
  EXPECT_EQ(first_value(0xE1), 0x3B2u) << "the label keeps the codepage's order";
  EXPECT_TRUE(blank(0xB0));  // ░ is not in the font
  EXPECT_TRUE(missing_[0xB0]);
  EXPECT_FALSE(missing_[0x41]);
  EXPECT_FALSE(missing_[0xE1]);
}

TEST_F(Latin1Font, EmptyCodesAreBlankWithoutBeingMissing) {
  ASSERT_EQ(psf_cut_to_codepage(&font_, psf_find_mapping("8859-1"), &cut_, missing_), PSF_E_OK);
  for (std::uint32_t p = 0xA0; p < 0x100; ++p)
    EXPECT_TRUE(holds(p, p)) << p;
  EXPECT_TRUE(blank(0x85));
  EXPECT_FALSE(missing_[0x85]);
  EXPECT_EQ(cut_.psf_dirents[0x85], nullptr);
  EXPECT_TRUE(missing_[0x01]);  // the PC graphic set's smiley
}

TEST_F(Latin1Font, FontWithoutTableCannotBeCut) {
  psf_file_delete_unicode(&font_);
  EXPECT_EQ(psf_cut_to_codepage(&font_, psf_find_mapping("850"), &cut_, missing_),
            PSF_E_NOTUNICODE);
}

}  // namespace
