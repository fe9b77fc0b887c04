// DRFONT pooling: which characters are shared, how they are numbered, what
// happens with uneven codepages, and the models a DRFONT file cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "cpi.h"
#include "cpi_models.h"
#include "psfalloc.h"

namespace {

using namespace cpi_test;

std::vector<std::uint16_t> index_of(const cpi_codepage *page) {
  return {page->cph_index, page->cph_index + page->cph_nindex};
}

const cpi_drfont *block_of(cpi_file *file, int charlen) {
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
    if (file->cpi_blocks[n].drf_charlen == charlen) return &file->cpi_blocks[n];
  return nullptr;
}

std::uint32_t pooled(cpi_file *file) {
  const cpi_drfont &block = file->cpi_blocks[0];
  return block.drf_charlen ? block.drf_datalen / block.drf_charlen : 0;
}

void append_bytes(Bytes &out, const Bytes &more) {
  out.insert(out.end(), more.begin(), more.end());
}

Bytes block_glyph(const cpi_drfont *block, std::uint32_t number) {
  const std::uint8_t *start = block->drf_data + number * block->drf_charlen;
  return {start, start + block->drf_charlen};
}

// Pools, expands again and compares every glyph with the model before.
void expect_round_trip(cpi_file *file, const ModelGlyphs &before) {
  ASSERT_EQ(cpi_bloat(file), PSF_E_OK);
  EXPECT_EQ(snapshot(file), before);
  EXPECT_STREQ(file->cpi_format, "FONT   ");
}

TEST(CpiCrush, DrfontModelIsLeftAlone) {
  Model model(CPI_LAYOUT_DRFONT);
  add_font(add_screen_page(model.get(), 437), 8, 8, 4, distinct(0));
  EXPECT_EQ(cpi_crush(model.get()), PSF_E_OK);
  EXPECT_NE(model->cpi_pages->cph_fonts->cpf_data, nullptr);
  EXPECT_EQ(model->cpi_pages->cph_index, nullptr);
  EXPECT_EQ(model->cpi_nblocks, 0u);
}

TEST(CpiCrush, ModelWithoutScreenFontsIsEmpty) {
  Model model;
  EXPECT_EQ(cpi_crush(model.get()), PSF_E_EMPTY);
  add_screen_page(model.get(), 437);
  cpi_codepage *printer = cpi_add_page(model.get(), 850);
  printer->cph_devtype = CPI_DEVTYPE_PRINTER;
  add_font(printer, 1, 8, 10, distinct(0));
  EXPECT_EQ(cpi_crush(model.get()), PSF_E_EMPTY);
  EXPECT_STREQ(model->cpi_format, "FONT   ");
  EXPECT_EQ(model->cpi_nblocks, 0u);
}

TEST(CpiCrush, SecondCodepageOfTheSameFontsAddsNothing) {
  Model model(CPI_LAYOUT_FONTNT);
  for (int number : {437, 850}) {
    cpi_codepage *page = add_screen_page(model.get(), number);
    add_font(page, 16, 8, 256, distinct(1));
    add_font(page, 8, 8, 256, distinct(2));
  }
  const ModelGlyphs before = snapshot(model.get());
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  EXPECT_EQ(model->cpi_lead, 0x7F);
  EXPECT_STREQ(model->cpi_format, "DRFONT ");
  ASSERT_EQ(model->cpi_nblocks, 2u);
  EXPECT_EQ(pooled(model.get()), 256u);
  EXPECT_EQ(model->cpi_blocks[1].drf_datalen, 256u * 16);  // 16-row block
  cpi_codepage *first = model->cpi_pages;
  cpi_codepage *second = first->cph_next;
  EXPECT_EQ(index_of(second), index_of(first));
  for (int n = 0; n < 256; ++n)
    EXPECT_EQ(first->cph_index[n], n);
  for (cpi_codepage *page : {first, second}) {
    for (cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      EXPECT_EQ(font->cpf_data, nullptr);
      EXPECT_EQ(font->cpf_datalen, 256u * font->cpf_height);  // kept, without meaning
    }
  }
  expect_round_trip(model.get(), before);
}

bool is_changed(int c) {
  constexpr int changed[] = {3, 17, 64, 65, 100, 128, 200, 250, 254, 255};
  return std::find(std::begin(changed), std::end(changed), c) != std::end(changed);
}

TEST(CpiCrush, TenNewCharactersAreAppended) {
  Model model;
  add_font(add_screen_page(model.get(), 437), 14, 8, 256, tagged(1));
  add_font(add_screen_page(model.get(), 850), 14, 8, 256,
           [](int c, int b) { return tagged(is_changed(c) ? 2 : 1)(c, b); });
  const ModelGlyphs before = snapshot(model.get());
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  EXPECT_EQ(pooled(model.get()), 266u);
  const cpi_codepage *second = model->cpi_pages->cph_next;
  std::uint16_t next_new = 256;
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(second->cph_index[c], is_changed(c) ? next_new++ : c) << c;
  }
  expect_round_trip(model.get(), before);
}

// Characters A, B, A, blank, C, blank, B, blank in a 3-row font.
TEST(CpiCrush, NumbersFollowFirstAppearance) {
  const std::uint8_t a = 0x11, b = 0x22, c = 0x33;
  const std::uint8_t rows[] = {a, b, a, 0, c, 0, b, 0};
  Model model;
  add_font(add_screen_page(model.get(), 437), 3, 8, 8, [&](int ch, int) { return rows[ch]; });
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  EXPECT_EQ(index_of(model->cpi_pages), (std::vector<std::uint16_t>{0, 1, 0, 2, 3, 2, 1, 2}));
  const cpi_drfont *block = block_of(model.get(), 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->drf_datalen, 4u * 3);
  EXPECT_EQ(block_glyph(block, 0), (Bytes{a, a, a}));
  EXPECT_EQ(block_glyph(block, 2), (Bytes{0, 0, 0}));
  EXPECT_EQ(block_glyph(block, 3), (Bytes{c, c, c}));
}

// Positions 0 and 1 share their 16-row glyph but not their 8-row one;
// positions 2 and 3 are equal in both sizes.
TEST(CpiCrush, SharesOnlyWhatIsEqualInEverySize) {
  Model model;
  cpi_codepage *page = add_screen_page(model.get(), 437);
  add_font(page, 16, 8, 4, [](int c, int b) { return static_cast<std::uint8_t>(c / 2 + b); });
  add_font(page, 8, 8, 4,
           [](int c, int b) { return static_cast<std::uint8_t>(c < 2 ? c : 9 + b); });
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  EXPECT_EQ(index_of(page), (std::vector<std::uint16_t>{0, 1, 2, 2}));
}

TEST(CpiCrush, BlocksComeInReverseOrderOfFirstAppearance) {
  Model model;
  cpi_codepage *page = add_screen_page(model.get(), 437);
  for (int height : {8, 14, 16})
    add_font(page, height, 8, 4, distinct(height));
  add_font(add_screen_page(model.get(), 850), 16, 7, 4, distinct(3));  // shares the 16-byte block
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  ASSERT_EQ(model->cpi_nblocks, 3u);
  EXPECT_EQ(model->cpi_blocks[0].drf_charlen, 16);
  EXPECT_EQ(model->cpi_blocks[1].drf_charlen, 14);
  EXPECT_EQ(model->cpi_blocks[2].drf_charlen, 8);
}

TEST(CpiCrush, PrinterCodepagesTakeNoPart) {
  Model model;
  add_font(add_screen_page(model.get(), 437), 8, 8, 4, distinct(0));
  cpi_codepage *printer = cpi_add_page(model.get(), 850);
  printer->cph_devtype = CPI_DEVTYPE_PRINTER;
  cpi_font *font = add_font(printer, 1, 8, 10, distinct(5));
  const std::vector<Bytes> data = glyphs_of(font);
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  EXPECT_EQ(printer->cph_index, nullptr);
  EXPECT_EQ(glyphs_of(font), data);
  EXPECT_EQ(pooled(model.get()), 4u);
}

struct BlankFont {
  int codepage, height, width;
  bool operator==(const BlankFont &) const = default;
};

void note_blank_font(void *context, int codepage, int height, int width) {
  static_cast<std::vector<BlankFont> *>(context)->push_back({codepage, height, width});
}

// A codepage without 16-row font next to one with both sizes: every pool
// must hold all 512 characters, the first codepage's 16-row glyphs blank, and
// the first codepage gets a blank 16-row font so that its fonts pair with
// the blocks; the caller hears of it.
TEST(CpiCrush, CodepageWithoutACellSizeContributesBlanks) {
  Model model;
  add_font(add_screen_page(model.get(), 437), 8, 8, 256, tagged(1));
  cpi_codepage *both = add_screen_page(model.get(), 850);
  add_font(both, 8, 8, 256, tagged(2));
  add_font(both, 16, 8, 256, tagged(3));
  ModelGlyphs after = snapshot(model.get());
  after[0].push_back({16, 8, std::vector<Bytes>(256, Bytes(16, 0))});
  std::vector<BlankFont> blanks;
  ASSERT_EQ(cpi_crush_with(model.get(), note_blank_font, &blanks), PSF_E_OK);
  EXPECT_EQ(blanks, (std::vector<BlankFont>{{437, 16, 8}}));
  EXPECT_EQ(pooled(model.get()), 512u);
  const cpi_drfont *tall = block_of(model.get(), 16);
  ASSERT_NE(tall, nullptr);
  for (std::uint16_t number : index_of(model->cpi_pages))
    EXPECT_EQ(block_glyph(tall, number), Bytes(16, 0));
  for (cpi_codepage *page = model->cpi_pages; page; page = page->cph_next) {
    int count = 0;
    for (cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
      ++count;
    EXPECT_EQ(count, 2) << page->cph_codepage;
  }
  expect_round_trip(model.get(), after);
}

// Blank fonts take the codepage's character count and the width of the
// first font of their cell size; a screen codepage without fonts gets one
// of no characters per block.
TEST(CpiCrush, BlankFontsTakeCountAndWidth) {
  Model model;
  add_font(add_screen_page(model.get(), 437), 8, 8, 100, tagged(1));
  add_font(add_screen_page(model.get(), 850), 16, 7, 200, tagged(2));
  add_screen_page(model.get(), 852);
  std::vector<BlankFont> blanks;
  ASSERT_EQ(cpi_crush_with(model.get(), note_blank_font, &blanks), PSF_E_OK);
  // Blocks run newest first: 16x7, then 8x8.
  EXPECT_EQ(blanks, (std::vector<BlankFont>{{437, 16, 7}, {850, 8, 8}, {852, 16, 7}, {852, 8, 8}}));
  const cpi_font *blank = nth_font(model->cpi_pages, 1);
  EXPECT_EQ(blank->cpf_nchars, 100);
  EXPECT_EQ(blank->cpf_datalen, 100u * 16);
  EXPECT_EQ(nth_font(model->cpi_pages->cph_next, 1)->cpf_nchars, 200);
  EXPECT_EQ(nth_font(model->cpi_pages->cph_next->cph_next, 1)->cpf_nchars, 0);
}

// Each allocation in turn fails while a codepage needs a blank font: the
// model is left as it was and the hook hears nothing until pooling succeeds.
TEST(CpiCrush, OutOfMemoryWithBlankFonts) {
  int failures = 0;
  for (unsigned long n = 1;; ++n) {
    Model model;
    cpi_codepage *both = add_screen_page(model.get(), 437);
    add_font(both, 8, 8, 16, tagged(1));
    add_font(both, 16, 8, 16, tagged(2));
    add_font(add_screen_page(model.get(), 850), 16, 8, 16, tagged(3));
    const ModelGlyphs before = snapshot(model.get());
    std::vector<BlankFont> blanks;
    psf_alloc_fail_at(n);
    const int status = cpi_crush_with(model.get(), note_blank_font, &blanks);
    psf_alloc_fail_at(0);
    if (status == PSF_E_OK) {
      EXPECT_EQ(blanks, (std::vector<BlankFont>{{850, 8, 8}}));
      break;
    }
    ASSERT_EQ(status, PSF_E_NOMEM) << n;
    EXPECT_TRUE(blanks.empty()) << n;
    EXPECT_STREQ(model->cpi_format, "FONT   ");
    EXPECT_EQ(snapshot(model.get()), before) << n;
    ++failures;
  }
  EXPECT_GT(failures, 5);
}

// A DRFONT file names a block only by its glyph size: two cell sizes of
// different heights with one glyph size, or two fonts of one codepage in one
// block, cannot be written; the model stays as it was.
TEST(CpiCrushRefusal, CellSizesTheFileCannotTellApart) {
  struct Case {
    std::vector<std::vector<std::pair<int, int>>> pages;  // (height, width) per font
    int status;
  };
  const Case cases[] = {
      {{{{16, 8}}, {{8, 16}}}, CPI_E_GLYPHSIZE},
      {{{{16, 8}, {8, 16}}}, CPI_E_GLYPHSIZE},
      {{{{16, 8}, {16, 7}}}, CPI_E_SHAREDBLOCK},
      {{{{16, 8}}, {{16, 7}}}, PSF_E_OK},  // one block, one font of it each
  };
  for (const Case &c : cases) {
    Model model;
    int number = 437;
    for (const auto &fonts : c.pages) {
      cpi_codepage *page = add_screen_page(model.get(), number++);
      for (const auto &[height, width] : fonts)
        add_font(page, height, width, 4, distinct(height));
    }
    const ModelGlyphs before = snapshot(model.get());
    EXPECT_EQ(cpi_crush(model.get()), c.status);
    if (c.status == PSF_E_OK) continue;
    EXPECT_STREQ(model->cpi_format, "FONT   ");
    EXPECT_EQ(snapshot(model.get()), before);
  }
  EXPECT_STRNE(cpi_error_string(CPI_E_GLYPHSIZE), cpi_error_string(CPI_E_SHAREDBLOCK));
}

// Fonts of 256 and 128 characters in one codepage: positions from 128 on
// have a blank 16-row glyph.
TEST(CpiCrush, ShorterFontContributesBlanks) {
  Model model;
  cpi_codepage *page = add_screen_page(model.get(), 437);
  add_font(page, 8, 8, 256, tagged(1));
  add_font(page, 16, 8, 128, tagged(2));
  const ModelGlyphs before = snapshot(model.get());
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  EXPECT_EQ(pooled(model.get()), 256u);
  const cpi_drfont *tall = block_of(model.get(), 16);
  for (int c = 128; c < 256; ++c)
    EXPECT_EQ(block_glyph(tall, page->cph_index[c]), Bytes(16, 0));
  expect_round_trip(model.get(), before);
}

// A refused model keeps its name and its bitmaps and is released whole by
// cpi_delete (the leak checker sees to that).
void expect_refused(cpi_file *file) {
  const ModelGlyphs before = snapshot(file);
  errno = 0;
  EXPECT_EQ(cpi_crush(file), PSF_E_ERRNO);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_STREQ(file->cpi_format, "FONT   ");
  EXPECT_EQ(file->cpi_lead, 0xFF);
  EXPECT_EQ(snapshot(file), before);
}

// count cell sizes of distinct glyph sizes of at most 255 bytes: heights 1
// to 255 at width 8, then height 0.
void add_cell_sizes(cpi_codepage *page, int count) {
  for (int height = 1; height <= 255 && height <= count; ++height)
    add_font(page, height, 8, 1, distinct(height));
  if (count > 255) add_font(page, 0, 8, 1, distinct(0));
}

TEST(CpiCrushRefusal, MoreThan255CellSizes) {
  Model refused;
  add_cell_sizes(add_screen_page(refused.get(), 437), 256);
  expect_refused(refused.get());

  Model accepted;
  add_cell_sizes(add_screen_page(accepted.get(), 437), 255);
  ASSERT_EQ(cpi_crush(accepted.get()), PSF_E_OK);
  EXPECT_EQ(accepted->cpi_nblocks, 255u);
}

TEST(CpiCrushRefusal, GlyphsAbove255Bytes) {
  Model refused;
  cpi_codepage *page = add_screen_page(refused.get(), 437);
  add_font(page, 8, 8, 2, distinct(0));
  add_font(page, 16, 128, 2, distinct(0));  // 16 rows of 16 bytes
  expect_refused(refused.get());

  Model accepted;
  add_font(add_screen_page(accepted.get(), 437), 255, 8, 2, distinct(0));
  ASSERT_EQ(cpi_crush(accepted.get()), PSF_E_OK);
  EXPECT_EQ(accepted->cpi_blocks[0].drf_charlen, 255);
}

// 65536 pooled characters fit the 16-bit index entries; the 65537th is
// refused. (One run checks both: the index table, left in place by the
// failure, shows that the 65536th character still got its number.)
TEST(CpiCrushRefusal, MoreThan65536Characters) {
  Model model;
  cpi_codepage *page = add_screen_page(model.get(), 437);
  add_font(page, 3, 8, 65537, [](int c, int b) { return static_cast<std::uint8_t>(c >> (8 * b)); });
  expect_refused(model.get());
  ASSERT_EQ(page->cph_nindex, 65537u);
  EXPECT_EQ(page->cph_index[65534], 65534);
  EXPECT_EQ(page->cph_index[65535], 65535);
}

// Pooling written out the plain way: every character position is compared
// with every pooled character, in pooling order.
struct ReferencePool {
  std::vector<std::pair<int, int>> sizes;  // (height, glyph size), newest first
  std::vector<Bytes> pooled;  // each pooled character: its glyphs of every size, in size order
  std::vector<std::vector<std::uint16_t>> indexes;  // per screen codepage
};

ReferencePool reference_pool(const cpi_file *file) {
  ReferencePool ref;
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (page->cph_devtype != CPI_DEVTYPE_SCREEN) continue;
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      const std::pair<int, int> size{
          font->cpf_height, static_cast<int>(glyph_size(font->cpf_height, font->cpf_width))};
      if (std::find(ref.sizes.begin(), ref.sizes.end(), size) == ref.sizes.end())
        ref.sizes.insert(ref.sizes.begin(), size);
    }
  }
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (page->cph_devtype != CPI_DEVTYPE_SCREEN) continue;
    ref.indexes.emplace_back();
    const int count = cpi_count_chars(page);
    for (int position = 0; position < count; ++position) {
      Bytes character;
      for (const auto &[height, size] : ref.sizes) {
        Bytes glyph(static_cast<std::size_t>(size), 0);  // blank where the page has none
        for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
          if (font->cpf_height == height &&
              glyph_size(font->cpf_height, font->cpf_width) == static_cast<std::size_t>(size) &&
              position < font->cpf_nchars)
            glyph.assign(font->cpf_data + position * size, font->cpf_data + (position + 1) * size);
        }
        append_bytes(character, glyph);
      }
      std::size_t number = 0;
      while (number < ref.pooled.size() && ref.pooled[number] != character)
        ++number;
      if (number == ref.pooled.size()) ref.pooled.push_back(character);
      ref.indexes.back().push_back(static_cast<std::uint16_t>(number));
    }
  }
  return ref;
}

void expect_pooled_as_reference(cpi_file *file, const ReferencePool &ref) {
  ASSERT_EQ(file->cpi_nblocks, ref.sizes.size());
  for (std::size_t n = 0; n < ref.sizes.size(); ++n) {
    const cpi_drfont &block = file->cpi_blocks[n];
    ASSERT_EQ(block.drf_charlen, ref.sizes[n].second);
    std::size_t offset = 0;  // of this size's glyph within a character
    for (std::size_t m = 0; m < n; ++m)
      offset += static_cast<std::size_t>(ref.sizes[m].second);
    Bytes want;
    for (const Bytes &character : ref.pooled)
      want.insert(want.end(), character.begin() + offset,
                  character.begin() + offset + ref.sizes[n].second);
    EXPECT_EQ(Bytes(block.drf_data, block.drf_data + block.drf_datalen), want) << n;
  }
  std::size_t page_number = 0;
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (page->cph_devtype != CPI_DEVTYPE_SCREEN) continue;
    EXPECT_EQ(index_of(page), ref.indexes[page_number]) << page_number;
    ++page_number;
  }
}

// Random models whose characters repeat within and across codepages, some
// equal in one cell size only, some codepages short of a size or of
// characters: the hashed pooling gives what the plain one gives.
TEST(CpiCrush, PoolsAsTheReferenceOnRandomModels) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Model model;
    const int pages = 2 + static_cast<int>(rng() % 5);
    for (int p = 0; p < pages; ++p) {
      cpi_codepage *page = add_screen_page(model.get(), 437 + p);
      std::vector<int> small(256), large(256);
      for (int c = 0; c < 256; ++c) {
        small[c] = static_cast<int>(rng() % 60);
        large[c] = rng() % 8 == 0 ? static_cast<int>(rng() % 60) : small[c];
      }
      const int nchars = p == 1 ? 200 : 256;
      add_font(page, 16, 8, nchars, [&](int c, int b) {
        return static_cast<std::uint8_t>(large[c] * 13 + b * (large[c] % 7 + 1));
      });
      if (p != 2) {  // the third codepage has no 8-row font
        add_font(page, 8, 8, nchars, [&](int c, int b) {
          return static_cast<std::uint8_t>(small[c] * 29 + b * (small[c] % 5 + 1));
        });
      }
    }
    const ReferencePool ref = reference_pool(model.get());
    ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
    expect_pooled_as_reference(model.get(), ref);
  }
}

// Many distinct characters: the pool's hash table holds thousands.
TEST(CpiCrush, PoolsAsTheReferenceWithManyCharacters) {
  Model model;
  for (int p = 0; p < 40; ++p) {
    cpi_codepage *page = add_screen_page(model.get(), p + 1);
    add_font(page, 8, 8, 256, [p](int c, int b) {
      const int character = (p / 2) * 256 + c;  // codepages come in equal pairs
      return static_cast<std::uint8_t>(b < 2 ? character >> (8 * b) : b);
    });
  }
  const ReferencePool ref = reference_pool(model.get());
  ASSERT_EQ(ref.pooled.size(), 20u * 256);
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  expect_pooled_as_reference(model.get(), ref);
}

void add_two_codepages(cpi_file *file) {
  for (int number : {437, 850}) {
    cpi_codepage *page = add_screen_page(file, number);
    add_font(page, 16, 8, 8, distinct(number));
    add_font(page, 8, 8, 8, distinct(1));
  }
}

// Every allocation of a pooling in turn fails; the model keeps its name and
// bitmaps, is released whole, and can still be pooled afterwards.
TEST(CpiCrush, OutOfMemoryAtEveryAllocation) {
  int failures = 0;
  for (unsigned long n = 1;; ++n) {
    Model model;
    add_two_codepages(model.get());
    const ModelGlyphs before = snapshot(model.get());
    psf_alloc_fail_at(n);
    const int status = cpi_crush(model.get());
    psf_alloc_fail_at(0);
    if (status == PSF_E_OK) break;
    ASSERT_EQ(status, PSF_E_NOMEM) << n;
    EXPECT_STREQ(model->cpi_format, "FONT   ");
    EXPECT_EQ(snapshot(model.get()), before);
    ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK) << n;
    expect_round_trip(model.get(), before);
    ++failures;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
