// DRFONT expansion: bitmaps rebuilt from the glyph blocks, blank where the
// blocks or the index tables do not reach, and the round trip with pooling.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpi.h"
#include "cpi_models.h"
#include "psfalloc.h"

namespace {

using namespace cpi_test;

// A DRFONT model made by hand, with blocks of the given glyph sizes whose
// glyph n is filled with the byte 16 * (block + 1) + n, four glyphs each.
void add_blocks(cpi_file *file, std::initializer_list<int> charlens) {
  file->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(charlens.size(), sizeof(cpi_drfont)));
  file->cpi_nblocks = static_cast<std::uint32_t>(charlens.size());
  int n = 0;
  for (int charlen : charlens) {
    cpi_drfont &block = file->cpi_blocks[n];
    block.drf_charlen = charlen;
    block.drf_datalen = static_cast<std::uint32_t>(charlen) * 4;
    block.drf_data = static_cast<std::uint8_t *>(psf_malloc(block.drf_datalen));
    for (int glyph = 0; glyph < 4; ++glyph)
      std::memset(block.drf_data + glyph * charlen, 16 * (n + 1) + glyph, charlen);
    ++n;
  }
}

void set_index(cpi_codepage *page, const std::vector<std::uint16_t> &index) {
  page->cph_index = static_cast<std::uint16_t *>(psf_calloc(index.size(), sizeof(std::uint16_t)));
  std::copy(index.begin(), index.end(), page->cph_index);
  page->cph_nindex = static_cast<std::uint32_t>(index.size());
}

cpi_font *add_pooled_font(cpi_codepage *page, int height, int width, int nchars) {
  cpi_font *font = cph_add_font(page);
  font->cpf_height = height;
  font->cpf_width = width;
  font->cpf_nchars = nchars;
  return font;
}

// Glyphs filled with one byte each, as the blocks above hold them.
std::vector<Bytes> filled(std::size_t size, std::initializer_list<int> bytes) {
  std::vector<Bytes> glyphs;
  for (int byte : bytes)
    glyphs.emplace_back(size, static_cast<std::uint8_t>(byte));
  return glyphs;
}

TEST(CpiBloat, FontModelsAreLeftAlone) {
  for (int layout : {CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT}) {
    Model model(layout);
    cpi_font *font = add_font(add_screen_page(model.get(), 437), 8, 8, 4, distinct(0));
    const std::uint8_t *data = font->cpf_data;
    EXPECT_EQ(cpi_bloat(model.get()), PSF_E_OK);
    EXPECT_EQ(font->cpf_data, data);
    EXPECT_STREQ(model->cpi_format, layout == CPI_LAYOUT_FONT ? "FONT   " : "FONT.NT");
  }
}

TEST(CpiBloat, PoolingAndExpandingGivesBackEveryBitmap) {
  Model model(CPI_LAYOUT_FONTNT);
  for (int number : {437, 850, 852}) {
    cpi_codepage *page = add_screen_page(model.get(), number);
    add_font(page, 16, 8, 256, tagged(number % 2));
    add_font(page, 14, 8, 256, tagged(number % 3));
    add_font(page, 8, 8, 256, tagged(number % 2));
  }
  const ModelGlyphs before = snapshot(model.get());
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  ASSERT_EQ(save(model.get()).status, PSF_E_OK);  // sorts blocks and fonts
  ASSERT_EQ(cpi_bloat(model.get()), PSF_E_OK);
  EXPECT_EQ(model->cpi_lead, 0xFF);
  EXPECT_STREQ(model->cpi_format, "FONT   ");
  EXPECT_EQ(model->cpi_blocks, nullptr);
  EXPECT_EQ(model->cpi_nblocks, 0u);
  // The writer put each codepage's fonts in DRFONT order: 8, 14, 16 rows.
  ModelGlyphs expected = before;
  for (auto &fonts : expected)
    std::swap(fonts[0], fonts[2]);
  EXPECT_EQ(snapshot(model.get()), expected);
  for (cpi_codepage *page = model->cpi_pages; page; page = page->cph_next) {
    EXPECT_EQ(page->cph_index, nullptr);
    EXPECT_EQ(page->cph_nindex, 0u);
    for (cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
      EXPECT_EQ(font->cpf_datalen, 256u * font->cpf_height);
  }
}

// The font at list position a takes block a when its glyph size fits, else
// the first block of its glyph size; without one its glyphs are blank.
TEST(CpiBloat, EachFontFindsItsBlock) {
  Model model(CPI_LAYOUT_DRFONT);
  add_blocks(model.get(), {8, 8, 16});
  cpi_codepage *page = add_screen_page(model.get(), 437);
  set_index(page, {3, 0, 1});
  add_pooled_font(page, 8, 8, 3);   // block 0
  add_pooled_font(page, 8, 8, 3);   // block 1
  add_pooled_font(page, 16, 8, 3);  // block 2
  add_pooled_font(page, 8, 8, 3);   // no block 3: the first of 8 bytes
  add_pooled_font(page, 14, 8, 3);  // no block of 14 bytes: blank
  add_pooled_font(page, 8, 16, 2);  // 16 bytes at position 5: block 2
  ASSERT_EQ(cpi_bloat(model.get()), PSF_E_OK);
  EXPECT_EQ(glyphs_of(nth_font(page, 0)), filled(8, {0x13, 0x10, 0x11}));
  EXPECT_EQ(glyphs_of(nth_font(page, 1)), filled(8, {0x23, 0x20, 0x21}));
  EXPECT_EQ(glyphs_of(nth_font(page, 2)), filled(16, {0x33, 0x30, 0x31}));
  EXPECT_EQ(glyphs_of(nth_font(page, 3)), filled(8, {0x13, 0x10, 0x11}));
  EXPECT_EQ(glyphs_of(nth_font(page, 4)), filled(14, {0, 0, 0}));
  EXPECT_EQ(glyphs_of(nth_font(page, 5)), filled(16, {0x33, 0x30}));
}

// Positions past the index table, and entries past the block, stay blank.
TEST(CpiBloat, ShortIndexAndFarEntriesGiveBlanks) {
  Model model(CPI_LAYOUT_DRFONT);
  add_blocks(model.get(), {8});
  cpi_codepage *page = add_screen_page(model.get(), 437);
  set_index(page, {2, 9, 1});
  add_pooled_font(page, 8, 8, 5);
  cpi_codepage *unindexed = add_screen_page(model.get(), 850);
  add_pooled_font(unindexed, 8, 8, 2);
  ASSERT_EQ(cpi_bloat(model.get()), PSF_E_OK);
  EXPECT_EQ(glyphs_of(page->cph_fonts), filled(8, {0x12, 0, 0x11, 0, 0}));
  EXPECT_EQ(glyphs_of(unindexed->cph_fonts), filled(8, {0, 0}));
}

TEST(CpiBloat, PrinterCodepagesKeepTheirData) {
  Model model(CPI_LAYOUT_DRFONT);
  add_blocks(model.get(), {8});
  cpi_codepage *printer = cpi_add_page(model.get(), 850);
  printer->cph_devtype = CPI_DEVTYPE_PRINTER;
  cpi_font *font = add_font(printer, 1, 8, 10, distinct(0));
  const std::vector<Bytes> data = glyphs_of(font);
  ASSERT_EQ(cpi_bloat(model.get()), PSF_E_OK);
  EXPECT_EQ(glyphs_of(font), data);
}

// Each font buffer in turn cannot be had: the model stays DRFONT and is
// released whole; once memory is back the same model expands correctly.
TEST(CpiBloat, OutOfMemoryAtEveryFont) {
  Model model;
  for (int number : {437, 850}) {
    cpi_codepage *page = add_screen_page(model.get(), number);
    add_font(page, 8, 8, 16, tagged(number));
    add_font(page, 16, 8, 16, tagged(1));
  }
  const ModelGlyphs before = snapshot(model.get());
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  for (unsigned long n = 1; n <= 4; ++n) {
    psf_alloc_fail_at(n);
    const int status = cpi_bloat(model.get());
    psf_alloc_fail_at(0);
    EXPECT_EQ(status, PSF_E_NOMEM) << n;
    EXPECT_STREQ(model->cpi_format, "DRFONT ");
  }
  ASSERT_EQ(cpi_bloat(model.get()), PSF_E_OK);
  EXPECT_EQ(snapshot(model.get()), before);
}

}  // namespace
