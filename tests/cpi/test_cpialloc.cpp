// The CPI model: creating, searching, extending and releasing it.
#include <gtest/gtest.h>

#include <cstring>

#include "cpi.h"
#include "cpi_models.h"
#include "psfalloc.h"

namespace {

using cpi_test::add_font;
using cpi_test::add_screen_page;
using cpi_test::distinct;
using cpi_test::Model;

// Each layout number sets a lead byte and an eight-byte format name. Layouts 0, 3 and 4, and
// out-of-range numbers such as -1 and 1000, all give the same values as layout 0.
TEST(CpiNew, LayoutNumberGivesLeadAndName) {
  struct Case {
    int layout;
    std::uint8_t lead;
    const char *format;
  };
  const Case cases[] = {
      {0, 0xFF, "FONT   "}, {1, 0xFF, "FONT.NT"},  {2, 0x7F, "DRFONT "},    {3, 0xFF, "FONT   "},
      {4, 0xFF, "FONT   "}, {-1, 0xFF, "FONT   "}, {1000, 0xFF, "FONT   "},
  };
  for (const Case &c : cases) {
    cpi_file file;
    // The struct is first filled with 0x55. Each expected null or zero then shows that cpi_new
    // wrote that field, not that the memory happened to be zero.
    std::memset(&file, 0x55, sizeof file);
    EXPECT_EQ(cpi_new(&file, c.layout), PSF_E_OK);
    EXPECT_EQ(file.cpi_lead, c.lead) << c.layout;
    EXPECT_STREQ(file.cpi_format, c.format) << c.layout;
    EXPECT_EQ(file.cpi_pages, nullptr);
    EXPECT_EQ(file.cpi_nblocks, 0u);
    EXPECT_EQ(file.cpi_blocks, nullptr);
    EXPECT_EQ(file.cpi_commentlen, 0u);
    EXPECT_EQ(file.cpi_comment, nullptr);
  }
}

// cpi_add_page adds new numbers at the end of the list and hands back the existing page for a
// number already there. A new page starts with device type 0 and no fonts.
TEST(CpiAddPage, AppendsNewNumbersAndReturnsExistingOnes) {
  Model model;
  cpi_codepage *first = cpi_add_page(model.get(), 437);
  cpi_codepage *second = cpi_add_page(model.get(), 850);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->cph_codepage, 437);
  EXPECT_EQ(first->cph_devtype, 0);
  EXPECT_EQ(first->cph_fonts, nullptr);
  EXPECT_EQ(cpi_add_page(model.get(), 437), first);
  EXPECT_EQ(model->cpi_pages, first);
  EXPECT_EQ(first->cph_next, second);
  EXPECT_EQ(second->cph_next, nullptr);
  EXPECT_EQ(cpi_lookup(model.get(), 850), second);
  EXPECT_EQ(cpi_lookup(model.get(), 852), nullptr);
}

// The page number is stored cut to 16 bits, so 65536 + 437 is kept as 437. Adding the same big
// number again therefore does not find the first page and adds another. A lookup finds the page
// only by the stored 437.
TEST(CpiAddPage, NumberAboveSixteenBitsIsStoredCutAndNeverFound) {
  Model model;
  cpi_codepage *first = cpi_add_page(model.get(), 65536 + 437);
  cpi_codepage *second = cpi_add_page(model.get(), 65536 + 437);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->cph_codepage, 437);
  EXPECT_EQ(cpi_lookup(model.get(), 65536 + 437), nullptr);
  EXPECT_EQ(cpi_lookup(model.get(), 437), first);
}

TEST(CpiAddPage, OutOfMemoryLeavesModelUnchanged) {
  Model model;
  cpi_codepage *page = cpi_add_page(model.get(), 437);
  // psf_alloc_fail_at(n) makes the nth allocation after the call fail; passing 0 turns failing off
  // again.
  psf_alloc_fail_at(1);
  EXPECT_EQ(cpi_add_page(model.get(), 850), nullptr);
  psf_alloc_fail_at(1);
  EXPECT_EQ(cph_add_font(page), nullptr);
  psf_alloc_fail_at(0);
  // Neither failed call may leave a half-built page or font linked into the model.
  EXPECT_EQ(page->cph_next, nullptr);
  EXPECT_EQ(page->cph_fonts, nullptr);
}

// cph_add_font adds each font at the end of the page's list, with every field zeroed.
TEST(CphAddFont, AppendsZeroedFontsInOrder) {
  Model model;
  cpi_codepage *page = cpi_add_page(model.get(), 437);
  cpi_font *first = cph_add_font(page);
  cpi_font *second = cph_add_font(page);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(page->cph_fonts, first);
  EXPECT_EQ(first->cpf_next, second);
  EXPECT_EQ(second->cpf_height, 0);
  EXPECT_EQ(second->cpf_data, nullptr);
  EXPECT_EQ(second->cpf_next, nullptr);
}

// A page without fonts gives -1. Otherwise the result is the largest cpf_nchars: 256 from 256, 128
// and 200, not the first or last value.
TEST(CpiCountChars, LargestCountOrMinusOne) {
  Model model;
  cpi_codepage *page = cpi_add_page(model.get(), 437);
  EXPECT_EQ(cpi_count_chars(page), -1);
  for (int nchars : {256, 128, 200})
    cph_add_font(page)->cpf_nchars = nchars;
  EXPECT_EQ(cpi_count_chars(page), 256);
}

// Fonts are tried in list order, and the first one matching height and width with more characters
// than the glyph number wins. So glyph 127 comes from the 128-character font and glyph 128 from
// the 256-character one. A row 9 pixels wide takes two bytes, so glyph 2 of the 16x9 font starts
// at 2 * 16 * 2 = 64.
TEST(CpiFindGlyph, FindsGlyphOfFirstFittingFont) {
  Model model;
  cpi_codepage *page = add_screen_page(model.get(), 437);
  cpi_font *small = add_font(page, 16, 8, 128, distinct(1));
  cpi_font *large = add_font(page, 16, 8, 256, distinct(2));
  cpi_font *wide = add_font(page, 16, 9, 256, distinct(3));
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 16, 8, 5), small->cpf_data + 5 * 16);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 16, 8, 127), small->cpf_data + 127 * 16);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 16, 8, 128), large->cpf_data + 128 * 16);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 16, 9, 2), wide->cpf_data + 2 * 32);
  // Glyph 256 is past every 16x8 font. A negative glyph number, an unknown height or an unknown
  // codepage also gives null.
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 16, 8, 256), nullptr);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 16, 8, -1), nullptr);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 14, 8, 0), nullptr);
  EXPECT_EQ(cpi_find_glyph(model.get(), 850, 16, 8, 0), nullptr);
}

TEST(CpiFindGlyph, FontWithTooLittleDataGivesNull) {
  Model model;
  cpi_codepage *page = add_screen_page(model.get(), 437);
  cpi_font *font = add_font(page, 8, 8, 4, distinct(1));
  // The buffer holds 4 * 8 = 32 bytes, so glyph 4 would need bytes 32 to 39. The lookup must check
  // cpf_datalen, not only cpf_nchars.
  font->cpf_nchars = 5;  // one glyph more than the buffer holds
  EXPECT_NE(cpi_find_glyph(model.get(), 437, 8, 8, 3), nullptr);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 8, 8, 4), nullptr);

  // Glyphs of 2^58 bytes: the offset of glyph 48 passes 63 bits.
  cpi_font *huge = cph_add_font(page);
  // Width INT32_MAX makes each row (INT32_MAX + 7) / 8 = 2^28 bytes. Glyph 48 would start at 48 *
  // 2^58, and even glyph 1 starts far past the 16-byte buffer.
  huge->cpf_height = 1 << 30;
  huge->cpf_width = INT32_MAX;
  huge->cpf_nchars = 100;
  huge->cpf_datalen = 16;
  huge->cpf_data = static_cast<std::uint8_t *>(psf_calloc(16, 1));
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 1 << 30, INT32_MAX, 48), nullptr);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 1 << 30, INT32_MAX, 1), nullptr);
}

// A DRFONT model made by hand: one block of 8-byte glyphs, one codepage
// whose index table is shorter than its font.
TEST(CpiFindGlyph, DrfontGoesThroughIndexAndBlock) {
  // In a DRFONT model, cph_index maps the glyph number to a pooled number. That number picks a
  // glyph in the block whose drf_charlen equals the font's glyph size. Here glyph 0 reads entry 1,
  // which starts at byte 8.
  Model model(CPI_LAYOUT_DRFONT);
  cpi_codepage *page = add_screen_page(model.get(), 437);
  cpi_font *font = cph_add_font(page);
  font->cpf_height = 8;
  font->cpf_width = 8;
  font->cpf_nchars = 4;
  cpi_font *tall = cph_add_font(page);
  tall->cpf_height = 16;
  tall->cpf_width = 8;
  tall->cpf_nchars = 4;
  page->cph_index = static_cast<std::uint16_t *>(psf_calloc(3, sizeof(std::uint16_t)));
  page->cph_nindex = 3;
  page->cph_index[0] = 1;
  page->cph_index[1] = 0;
  page->cph_index[2] = 2;  // beyond the block's two glyphs
  model->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(1, sizeof(cpi_drfont)));
  model->cpi_nblocks = 1;
  cpi_drfont &block = model->cpi_blocks[0];
  block.drf_charlen = 8;
  block.drf_datalen = 16;
  block.drf_data = static_cast<std::uint8_t *>(psf_calloc(16, 1));

  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 8, 8, 0), block.drf_data + 8);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 8, 8, 1), block.drf_data);
  // Entry 2 names pooled glyph 2, which would start at byte 16, the end of the 16-byte block.
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 8, 8, 2), nullptr);
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 8, 8, 3), nullptr);   // past the index table
  // A 16x8 glyph is 16 bytes, and the only block holds 8-byte glyphs.
  EXPECT_EQ(cpi_find_glyph(model.get(), 437, 16, 8, 0), nullptr);  // no block of 16 bytes
}

// cpi_delete must free pages, fonts, index tables, blocks and the comment, and zero the counts,
// even when block 0 has no data. The format name must stay. The second round shows the model can
// be filled again after deletion.
TEST(CpiDelete, ReleasesEverythingAndKeepsTheLayout) {
  Model model(CPI_LAYOUT_FONTNT);
  EXPECT_EQ(cpi_delete(model.get()), PSF_E_OK);  // fresh model: nothing to release
  for (int round = 0; round < 2; ++round) {
    cpi_codepage *page = add_screen_page(model.get(), 437);
    add_font(page, 16, 8, 256, distinct(round));
    page->cph_index = static_cast<std::uint16_t *>(psf_calloc(256, sizeof(std::uint16_t)));
    page->cph_nindex = 256;
    model->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(2, sizeof(cpi_drfont)));
    model->cpi_nblocks = 2;
    model->cpi_blocks[1].drf_data = static_cast<std::uint8_t *>(psf_malloc(10));
    cpi_test::set_comment(model.get(), "comment");
    EXPECT_EQ(cpi_delete(model.get()), PSF_E_OK);
    EXPECT_EQ(model->cpi_pages, nullptr);
    EXPECT_EQ(model->cpi_blocks, nullptr);
    EXPECT_EQ(model->cpi_nblocks, 0u);
    EXPECT_EQ(model->cpi_comment, nullptr);
    EXPECT_EQ(model->cpi_commentlen, 0u);
    EXPECT_STREQ(model->cpi_format, "FONT.NT");
  }
}

}  // namespace
