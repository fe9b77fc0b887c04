// The CPI writer: the FONT, FONT.NT and DRFONT layouts byte for byte, in both
// codepage arrangements, and its refusal and failure paths.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cpi.h"
#include "cpi_models.h"
#include "cpi_reader.h"
#include "cpilayout.h"
#include "psfalloc.h"
#include "testsupport.h"

namespace {

using namespace cpi_test;

// Glyphs of codepage `seed` for 8-pixel fonts of the given heights.
void add_fonts(cpi_codepage *page, std::initializer_list<int> heights, int seed, int nchars = 256) {
  for (int height : heights)
    add_font(page, height, 8, nchars, distinct(seed + height));
}

std::vector<int> heights_of(const cpi_reader::Codepage &page) {
  std::vector<int> heights;
  for (const auto &font : page.fonts)
    heights.push_back(font.height);
  return heights;
}

// Each font of the snapshot must read back, from the font of the same cell
// size in the same codepage, with the same glyphs.
void expect_same_glyphs(const ModelGlyphs &model, const cpi_reader::File &parsed) {
  ASSERT_EQ(parsed.pages.size(), model.size());
  for (std::size_t n = 0; n < model.size(); ++n) {
    for (const FontGlyphs &font : model[n]) {
      const auto &read = parsed.pages[n].fonts;
      auto found = std::find_if(read.begin(), read.end(), [&font](const cpi_reader::Font &f) {
        return f.height == font.height && f.width == font.width;
      });
      ASSERT_NE(found, read.end()) << "codepage " << n << " height " << font.height;
      EXPECT_EQ(glyphs_of(*found), font.glyphs) << "codepage " << n << " height " << font.height;
    }
  }
}

int sign(int value) {
  return (value > 0) - (value < 0);
}

// comp_cpf: (second height - first height) * second width; comp_dcpf: first
// glyph size - second, then height, then width; compare_drfonts: first glyph
// size - second, the same key as comp_dcpf so that font k names block k.
TEST(CpiSortOrder, ComparisonsFollowTheirFormulas) {
  struct Case {
    int height_a, width_a, height_b, width_b;
    int cpf, dcpf;
  };
  const Case cases[] = {
      {16, 8, 8, 8, -1, 1},  {8, 16, 14, 8, 1, 1},  {16, 8, 16, 9, 0, -1},
      {16, 8, 8, 16, -1, 1}, {8, 8, 16, 0, 0, 1},   {8, 8, 16, -8, -1, 1},
      {16, 7, 16, 8, 0, -1}, {12, 12, 16, 8, 1, 1}, {8, 24, 16, 16, 1, -1},
  };
  for (const Case &c : cases) {
    cpi_font a{};
    cpi_font b{};
    a.cpf_height = c.height_a;
    a.cpf_width = c.width_a;
    b.cpf_height = c.height_b;
    b.cpf_width = c.width_b;
    EXPECT_EQ(sign(comp_cpf(&a, &b)), c.cpf) << c.height_a << "x" << c.width_a << " " << c.height_b;
    EXPECT_EQ(sign(comp_dcpf(&a, &b)), c.dcpf)
        << c.height_a << "x" << c.width_a << " " << c.height_b;
  }
  const std::pair<int, int> charlens[] = {{8, 14}, {16, 16}, {255, 1}};
  for (const auto &[first, second] : charlens) {
    cpi_drfont a{};
    cpi_drfont b{};
    a.drf_charlen = first;
    b.drf_charlen = second;
    EXPECT_EQ(sign(compare_drfonts(&a, &b)), sign(first - second)) << first << " " << second;
  }
}

TEST(CpiSaveFont, OneCodepageWithThreeFonts) {
  Model model;
  add_fonts(add_screen_page(model.get(), 437), {8, 14, 16}, 0);
  set_comment(model.get(), "after");
  const Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  const cpi_reader::File parsed = read_back(saved.bytes);
  // The 23-byte file header ends with the offset of the codepage count. The 2-byte count sits at
  // 23, so the first entry begins at 25.
  EXPECT_EQ(parsed.info_offset, 23u);
  ASSERT_EQ(parsed.pages.size(), 1u);
  const cpi_reader::Codepage &page = parsed.pages[0];
  // The single entry is the last one, so its next field is 0.
  EXPECT_EQ(page.entry_offset, 25u);
  EXPECT_EQ(page.next_field, 0u);
  // The info header follows the 28-byte entry header: 25 + 28 = 53.
  EXPECT_EQ(page.info_field, 53u);
  // Three 6-byte font headers plus 256 glyphs each of 16, 14 and 8 bytes give 18 + 4096 + 3584 +
  // 2048 = 9746.
  EXPECT_EQ(page.size_field, 9746);
  EXPECT_EQ(page.info_version, 1);
  // The fonts were added as 8, 14, 16; comp_cpf puts taller fonts first, so the file holds them in
  // reverse.
  EXPECT_EQ(heights_of(page), (std::vector<int>{16, 14, 8}));
  // 53 + 6-byte info header + 9746 = 9805, which is where the comment begins.
  EXPECT_EQ(parsed.data_end, 9805u);
  EXPECT_EQ(Bytes(saved.bytes.begin() + 9805, saved.bytes.end()), testsupport::to_bytes("after"));
  expect_same_glyphs(snapshot(model.get()), parsed);
}

TEST(CpiSaveFont, TwoCodepagesInFontAndFontNt) {
  for (int layout : {CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT}) {
    Model model(layout);
    add_fonts(add_screen_page(model.get(), 437), {16, 14, 8}, 0);
    add_fonts(add_screen_page(model.get(), 850), {8, 16, 14}, 50);
    const Saved saved = save(model.get());
    ASSERT_EQ(saved.status, PSF_E_OK);
    // Each codepage takes 28 + 6 + 9746 = 9780 bytes, so two of them end at 25 + 2 * 9780 = 19585.
    ASSERT_EQ(saved.bytes.size(), 19585u);
    const cpi_reader::File parsed = read_back(saved.bytes);
    ASSERT_EQ(parsed.pages.size(), 2u);
    EXPECT_EQ(parsed.pages[0].entry_offset, 25u);
    EXPECT_EQ(parsed.pages[1].entry_offset, 9805u);
    EXPECT_EQ(parsed.data_end, 19585u);
    if (layout == CPI_LAYOUT_FONT) {
      // FONT offsets are absolute file positions, and the last codepage's next field is 0.
      EXPECT_EQ(parsed.pages[0].next_field, 9805u);
      EXPECT_EQ(parsed.pages[1].next_field, 0u);
      EXPECT_EQ(parsed.pages[0].info_field, 53u);
      EXPECT_EQ(parsed.pages[1].info_field, 9833u);
    } else {
      // FONT.NT offsets count from the start of the entry itself: 9805 - 25 = 9780 and 53 - 25 =
      // 28. The last entry's next field, 9805 + 9780, points at the end of the data instead of
      // holding 0.
      for (const auto &page : parsed.pages) {
        EXPECT_EQ(page.next_field, 9780u);
        EXPECT_EQ(page.info_field, 28u);
      }
    }
    expect_same_glyphs(snapshot(model.get()), parsed);
  }
}

// Two codepages of 256 characters each that share 212, so 300 pooled.
TEST(CpiSaveDrfont, TwoCodepagesPooledIntoThreeHundredCharacters) {
  Model model;
  cpi_codepage *first = add_screen_page(model.get(), 437);
  cpi_codepage *second = add_screen_page(model.get(), 850);
  for (int height : {16, 8, 14}) {
    add_font(first, height, 8, 256, distinct(height));
    // Same byte 0 as a glyph of the first codepage, another byte 1.
    add_font(second, height, 8, 256, [height](int c, int b) {
      return static_cast<std::uint8_t>(c * 31 + b * (c < 44 ? 8 : 7) + height);
    });
  }
  const ModelGlyphs before = snapshot(model.get());
  // The snapshot is taken before cpi_crush, which turns the model into the DRFONT arrangement
  // checked below.
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  const Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  ASSERT_EQ(saved.bytes.size(), 12569u);
  const cpi_reader::File parsed = read_back(saved.bytes);
  EXPECT_EQ(parsed.lead, 0x7F);
  EXPECT_EQ(parsed.format, "DRFONT ");
  // The DRFONT header grows by 1 + 5 bytes per block: 24 + 5 * 3 = 39.
  EXPECT_EQ(parsed.info_offset, 39u);
  // 256 + 256 characters, less the 212 shared ones, leaves 300 pooled glyphs per block.
  EXPECT_EQ(parsed.pooled, 300u);
  ASSERT_EQ(parsed.blocks.size(), 3u);
  // Block data starts at 1169, after the last index table, and each block holds 300 glyphs of
  // charlen bytes: 1169 + 2400 = 3569, + 4200 = 7769, + 4800 = 12569.
  const std::pair<int, std::uint32_t> blocks[] = {{8, 1169}, {14, 3569}, {16, 7769}};
  for (std::size_t n = 0; n < 3; ++n) {
    EXPECT_EQ(parsed.blocks[n].charlen, blocks[n].first);
    EXPECT_EQ(parsed.blocks[n].offset, blocks[n].second);
  }
  ASSERT_EQ(parsed.pages.size(), 2u);
  EXPECT_EQ(parsed.pages[0].entry_offset, 41u);
  // Next entry: 41 + 28 + 6 + 18, plus a 256-entry index table of 512 bytes, gives 605.
  EXPECT_EQ(parsed.pages[1].entry_offset, 605u);
  EXPECT_EQ(parsed.pages[0].next_field, 605u);
  EXPECT_EQ(parsed.pages[1].next_field, 0u);
  EXPECT_EQ(parsed.pages[0].info_field, 69u);
  EXPECT_EQ(parsed.pages[1].info_field, 633u);
  for (const auto &page : parsed.pages) {
    EXPECT_EQ(page.info_version, 2);
    // The size counts only the three 6-byte font headers, because the glyphs live in the blocks.
    EXPECT_EQ(page.size_field, 18);
    // comp_dcpf sorts by glyph size ascending, the same key as the blocks, so font k matches block
    // k.
    EXPECT_EQ(heights_of(page), (std::vector<int>{8, 14, 16}));
  }
  EXPECT_EQ(parsed.data_end, 12569u);
  expect_same_glyphs(before, parsed);
}

TEST(CpiSaveFont, GroupedArrangement) {
  for (int layout : {CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT}) {
    Model model(layout);
    add_fonts(add_screen_page(model.get(), 437), {16}, 0);
    add_fonts(add_screen_page(model.get(), 850), {16}, 9);
    // An arrangement argument of 0 writes all entry headers first, then each codepage's info
    // header and fonts.
    const Saved saved = save(model.get(), 0);
    ASSERT_EQ(saved.status, PSF_E_OK);
    ASSERT_EQ(saved.bytes.size(), 8297u);
    const cpi_reader::File parsed = read_back(saved.bytes);
    ASSERT_EQ(parsed.pages.size(), 2u);
    EXPECT_EQ(parsed.pages[0].entry_offset, 25u);
    // The second entry follows the first directly at 25 + 28 = 53, and the info headers start at
    // 53 + 28 = 81.
    EXPECT_EQ(parsed.pages[1].entry_offset, 53u);
    EXPECT_EQ(parsed.pages[0].info_offset, 81u);
    // Each codepage's data takes 6 + 6 + 16 * 256 = 4108 bytes: 81 + 4108 = 4189, and 4189 + 4108
    // = 8297.
    EXPECT_EQ(parsed.pages[1].info_offset, 4189u);
    if (layout == CPI_LAYOUT_FONT) {
      EXPECT_EQ(parsed.pages[0].next_field, 53u);
      EXPECT_EQ(parsed.pages[1].next_field, 0u);
    } else {
      // The fields stay relative to their own entry, as in the other arrangement: 53 - 25 to the
      // next entry, the file end from the last entry, and 81 - 25 to the first info header.
      EXPECT_EQ(parsed.pages[0].next_field, 28u);
      EXPECT_EQ(parsed.pages[1].next_field, 8297u - 53u);
      EXPECT_EQ(parsed.pages[0].info_field, 81u - 25u);
    }
    EXPECT_EQ(parsed.data_end, 8297u);
    expect_same_glyphs(snapshot(model.get()), parsed);
  }
}

TEST(CpiSaveFont, ModelWithoutCodepages) {
  Model model;
  set_comment(model.get(), "hi");
  const Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  // The layout is the lead byte, the 7-byte name, 8 zero bytes, a 16-bit 1, a byte 1 and the
  // 32-bit offset 23 of the codepage count. The count is 0 here, and the comment follows directly.
  const Bytes expected = {0xFF, 'F', 'O', 'N', 'T', ' ', ' ', ' ', 0, 0, 0, 0,   0,  0,
                          0,    0,   1,   0,   1,   23,  0,   0,   0, 0, 0, 'h', 'i'};
  EXPECT_EQ(saved.bytes, expected);
}

TEST(CpiSaveFont, NamesAreSpaceFilledOrCut) {
  Model model;
  // Trailing NULs in the format name are written as spaces, giving "FONT   ".
  std::memcpy(model->cpi_format, "FONT\0\0\0", 8);
  add_screen_page(model.get(), 1, "EGA");
  cpi_codepage *full = add_screen_page(model.get(), 2);
  std::memcpy(full->cph_devname, "ABCDEFGHI", 9);  // no terminator
  Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  cpi_reader::File parsed = read_back(saved.bytes);
  EXPECT_EQ(parsed.format, "FONT   ");
  ASSERT_EQ(parsed.pages.size(), 2u);
  // Short device names are filled with spaces to 8 bytes. The unterminated nine-byte name keeps
  // only its first 8.
  EXPECT_EQ(parsed.pages[0].devname, "EGA     ");
  EXPECT_EQ(parsed.pages[1].devname, "ABCDEFGH");

  std::memcpy(model->cpi_format, "FONT.NTX", 8);  // no terminator: cut to 7
  saved = save(model.get());
  // The 8 bytes compared cover the 7-byte name slot and the first reserved byte, which stays 0.
  EXPECT_EQ(std::string(saved.bytes.begin() + 1, saved.bytes.begin() + 9),
            std::string("FONT.NT\0", 8));
}

TEST(CpiSaveFont, FieldsKeepTheirLowBits) {
  Model model;
  cpi_codepage *page = add_screen_page(model.get(), 437);
  cpi_font *tall = add_font(page, 300, 8, 1, distinct(0));
  tall->cpf_xaspect = 0x102;
  tall->cpf_yaspect = 0x1FF;
  add_font(page, 1, 8, 65537, distinct(1));
  const Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  // The data is written in full: 300 bytes for the single tall glyph and 65537 one-byte glyphs.
  // Only header fields lose their high bits.
  ASSERT_EQ(saved.bytes.size(), 59u + 6 + 300 + 6 + 65537);
  EXPECT_EQ(le16(saved.bytes, 53 + 2), 2u);                               // font count
  EXPECT_EQ(le16(saved.bytes, 53 + 4), (6u + 300 + 6 + 65537) & 0xFFFF);  // size field
  const Bytes tall_header(saved.bytes.begin() + 59, saved.bytes.begin() + 65);
  // Height 300 keeps 300 & 0xFF, then come the width, 0x1FF as 0xFF, 0x102 as 0x02, and the 16-bit
  // character count 1.
  EXPECT_EQ(tall_header, (Bytes{300 & 0xFF, 8, 0xFF, 0x02, 1, 0}));
  const Bytes short_header(saved.bytes.begin() + 365, saved.bytes.begin() + 371);
  EXPECT_EQ(short_header, (Bytes{1, 8, 0, 0, 1, 0}));  // 65537 characters
}

// Links n records of a list by hand: appending through the model walks the
// whole list each time.
TEST(CpiSaveFont, CountsAboveSixteenBitsKeepTheirLowBits) {
  constexpr int count = 65537;
  Model model;
  cpi_codepage **page_link = &model->cpi_pages;
  for (int n = 0; n < count; ++n) {
    *page_link = static_cast<cpi_codepage *>(psf_calloc(1, sizeof(cpi_codepage)));
    (*page_link)->cph_devtype = CPI_DEVTYPE_SCREEN;
    page_link = &(*page_link)->cph_next;
  }
  cpi_font **font_link = &model->cpi_pages->cph_fonts;
  for (int n = 0; n < count; ++n) {
    *font_link = static_cast<cpi_font *>(psf_calloc(1, sizeof(cpi_font)));
    (*font_link)->cpf_height = 8;
    (*font_link)->cpf_width = 8;
    font_link = &(*font_link)->cpf_next;
  }
  const Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  // Every codepage costs a 28-byte entry and a 6-byte info header. The first also holds 65537
  // zero-filled fonts of 6-byte headers with no glyph data.
  ASSERT_EQ(saved.bytes.size(), 25u + count * 34u + count * 6u);
  // 65537 is 0x10001, so only its low 16 bits, 1, are written.
  EXPECT_EQ(le16(saved.bytes, 23), 1u);      // codepages
  EXPECT_EQ(le16(saved.bytes, 53 + 2), 1u);  // fonts of the first codepage
  EXPECT_EQ(le16(saved.bytes, 53 + 4), (count * 6u) & 0xFFFF);
}

TEST(CpiSaveDrfont, IndexTableHasAtLeast256Entries) {
  Model model;
  add_fonts(add_screen_page(model.get(), 437), {8}, 0, 128);
  add_fonts(add_screen_page(model.get(), 850), {8}, 0, 300);
  const ModelGlyphs before = snapshot(model.get());
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  const Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  const cpi_reader::File parsed = read_back(saved.bytes);
  ASSERT_EQ(parsed.pages.size(), 2u);
  // A 128-character codepage gets a table padded to 256 entries, while a 300-character one keeps
  // all 300 entries.
  ASSERT_EQ(parsed.pages[0].index.size(), 256u);
  ASSERT_EQ(parsed.pages[1].index.size(), 300u);
  for (int n = 0; n < 256; ++n)
    EXPECT_EQ(parsed.pages[0].index[n], n < 128 ? n : 0) << n;
  // The index table follows the font headers and counts in no size field.
  EXPECT_EQ(parsed.pages[1].entry_offset, parsed.pages[0].info_offset + 6u + 6 + 512);
  // The size counts the one font header only.
  EXPECT_EQ(parsed.pages[0].size_field, 6);
  expect_same_glyphs(before, parsed);
}

// Entries from the codepage's character count on are 0, even where a longer
// index table has values there.
TEST(CpiSaveDrfont, IndexEntriesPastTheCharacterCountAreZero) {
  Model model(CPI_LAYOUT_DRFONT);
  // This DRFONT model is built by hand without cpi_crush: one block of 4 glyphs of 8 bytes, and
  // index tables longer than the character count.
  model->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(1, sizeof(cpi_drfont)));
  model->cpi_nblocks = 1;
  model->cpi_blocks[0].drf_charlen = 8;
  model->cpi_blocks[0].drf_datalen = 8 * 4;
  model->cpi_blocks[0].drf_data = static_cast<std::uint8_t *>(psf_calloc(8 * 4, 1));
  cpi_codepage *page = add_screen_page(model.get(), 437);
  cpi_font *font = cph_add_font(page);
  font->cpf_height = 8;
  font->cpf_width = 8;
  // With two characters, only entries 0 and 1 come from the table. Entry 2, which holds 3 in the
  // table, is written as 0.
  font->cpf_nchars = 2;
  // This codepage has no font, so nothing counts as a character and its whole table is written as
  // zeros.
  cpi_codepage *fontless = add_screen_page(model.get(), 850);
  for (cpi_codepage *indexed : {page, fontless}) {
    indexed->cph_index = static_cast<std::uint16_t *>(psf_calloc(3, sizeof(std::uint16_t)));
    indexed->cph_nindex = 3;
    for (std::uint16_t n = 0; n < 3; ++n)
      indexed->cph_index[n] = n + 1;
  }
  const Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  const cpi_reader::File parsed = read_back(saved.bytes);
  ASSERT_EQ(parsed.pages.size(), 2u);
  std::vector<std::uint16_t> expected(256, 0);
  EXPECT_EQ(parsed.pages[1].index, expected);
  expected[0] = 1;
  expected[1] = 2;
  EXPECT_EQ(parsed.pages[0].index, expected);
}

TEST(CpiSave, PrinterAndOtherDeviceCodepages) {
  for (int layout : {CPI_LAYOUT_FONT, CPI_LAYOUT_DRFONT}) {
    Model model;
    add_fonts(add_screen_page(model.get(), 437), {8}, 0, 4);
    // cpi_add_page leaves the device type to be set by hand, here printer.
    cpi_codepage *printer = cpi_add_page(model.get(), 850);
    printer->cph_devtype = CPI_DEVTYPE_PRINTER;
    std::memcpy(printer->cph_devname, "4201    ", 9);
    // The glyphs are one row of 8 pixels, so each is one byte and the data reads "abcdefghij".
    cpi_font *font = add_font(printer, 1, 8, 10, [](int c, int) { return 'a' + c; });
    font->cpf_prtype = 0x1234;
    font->cpf_esclen = 3;
    cpi_codepage *other = cpi_add_page(model.get(), 852);
    // Device type 3 is neither screen nor printer.
    other->cph_devtype = 3;
    add_font(other, 8, 8, 4, distinct(0));
    add_font(other, 8, 8, 4, distinct(0));
    if (layout == CPI_LAYOUT_DRFONT) {
      ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
    }
    const Saved saved = save(model.get());
    ASSERT_EQ(saved.status, PSF_E_OK);
    const cpi_reader::File parsed = read_back(saved.bytes);
    ASSERT_EQ(parsed.pages.size(), 3u);
    const cpi_reader::Codepage &read_printer = parsed.pages[1];
    EXPECT_EQ(read_printer.devtype, 2);
    // 14 is the 10 data bytes plus 4 bytes that carry prtype and esclen.
    EXPECT_EQ(read_printer.size_field, 14);
    ASSERT_EQ(read_printer.fonts.size(), 1u);
    EXPECT_EQ(read_printer.fonts[0].prtype, 0x1234);
    EXPECT_EQ(read_printer.fonts[0].esclen, 3);
    EXPECT_EQ(read_printer.fonts[0].data, testsupport::to_bytes("abcdefghij"));
    const cpi_reader::Codepage &read_other = parsed.pages[2];
    EXPECT_EQ(read_other.font_count, 2);
    // The other-device codepage keeps its font count of 2 while its size field is 0.
    EXPECT_EQ(read_other.size_field, 0);
    // In DRFONT even the printer codepage gets a 256-entry index table of 512 bytes.
    const std::uint32_t index_bytes = layout == CPI_LAYOUT_DRFONT ? 512 : 0;
    EXPECT_EQ(read_other.next_field, 0u);
    EXPECT_EQ(read_printer.next_field, read_other.entry_offset);
    EXPECT_EQ(read_other.entry_offset, read_printer.info_offset + 6 + 14 + index_bytes);
  }
}

TEST(CpiSave, CommentIsWrittenAsItIs) {
  Model model;
  add_fonts(add_screen_page(model.get(), 437), {8}, 0, 2);
  const Saved plain = save(model.get());
  ASSERT_EQ(plain.status, PSF_E_OK);

  // The comment holds a NUL and a newline, so it must be written by its length rather than as a C
  // string.
  const std::string text("two\0parts\n", 10);
  set_comment(model.get(), text);
  Saved saved = save(model.get());
  ASSERT_EQ(saved.status, PSF_E_OK);
  Bytes expected = plain.bytes;
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(saved.bytes, expected);

  model->cpi_commentlen = 0;  // a buffer of no length writes nothing
  EXPECT_EQ(save(model.get()).bytes, plain.bytes);
  psf_free(model->cpi_comment);
  model->cpi_comment = nullptr;
  model->cpi_commentlen = 5;  // a length without a buffer writes nothing either
  EXPECT_EQ(save(model.get()).bytes, plain.bytes);
  // Sets the length back to 0 to match the null buffer before the model is released.
  model->cpi_commentlen = 0;
}

TEST(CpiSave, FontsStayUnsortedWhenTheSortArrayIsMissing) {
  Model model;
  add_fonts(add_screen_page(model.get(), 437), {8, 16}, 0, 2);
  add_fonts(add_screen_page(model.get(), 850), {8, 16}, 0, 2);
  psf_alloc_fail_at(1);  // the first codepage's temporary array
  const Saved saved = save(model.get());
  psf_alloc_fail_at(0);
  ASSERT_EQ(saved.status, PSF_E_OK);
  const cpi_reader::File parsed = read_back(saved.bytes);
  ASSERT_EQ(parsed.pages.size(), 2u);
  // The first codepage keeps the order 8, 16 it was built in. The second, whose array was
  // allocated, is sorted tallest first, and the save still succeeds.
  EXPECT_EQ(heights_of(parsed.pages[0]), (std::vector<int>{8, 16}));
  EXPECT_EQ(heights_of(parsed.pages[1]), (std::vector<int>{16, 8}));
  expect_same_glyphs(snapshot(model.get()), parsed);
}

// Small models of every layout and arrangement, with a comment.
struct LayoutCase {
  int layout;
  // Passed as cpi_savefile's arrangement argument; 0 selects the grouped arrangement.
  int inter;
};

void fill_small_model(cpi_file *file, int layout) {
  add_fonts(add_screen_page(file, 437), {8, 14}, 0, 4);
  add_fonts(add_screen_page(file, 850), {14, 8}, 3, 4);
  set_comment(file, "end");
  // DRFONT is reached by crushing a model made in another layout, which is why callers build a
  // FONT model for that case.
  if (layout == CPI_LAYOUT_DRFONT) {
    ASSERT_EQ(cpi_crush(file), PSF_E_OK);
  }
}

TEST(CpiSaveFailure, EveryShortOutputFailsAndStopsWriting) {
  const LayoutCase cases[] = {{CPI_LAYOUT_FONT, 1},
                              {CPI_LAYOUT_FONTNT, 0},
                              {CPI_LAYOUT_FONTNT, 1},
                              {CPI_LAYOUT_DRFONT, 1},
                              {CPI_LAYOUT_DRFONT, 0}};
  for (const LayoutCase &c : cases) {
    // A DRFONT case starts from a FONT model, and fill_small_model crushes it.
    Model model(c.layout == CPI_LAYOUT_DRFONT ? CPI_LAYOUT_FONT : c.layout);
    fill_small_model(model.get(), c.layout);
    const Saved full = save(model.get(), c.inter);
    ASSERT_EQ(full.status, PSF_E_OK);
    // Every capacity below the full size must fail with PSF_E_ERRNO and ENOSPC, make no write
    // after the failed one, and leave exactly the bytes that fit.
    for (std::size_t capacity = 0; capacity < full.bytes.size(); ++capacity) {
      FailingStream out(capacity);
      errno = 0;
      EXPECT_EQ(cpi_savefile(model.get(), out.get(), c.inter), PSF_E_ERRNO) << capacity;
      EXPECT_EQ(errno, ENOSPC);
      EXPECT_EQ(out.writes_after_failure(), 0) << c.layout << " at " << capacity;
      EXPECT_EQ(out.written(), Bytes(full.bytes.begin(), full.bytes.begin() + capacity));
    }
    // With exactly enough room the save succeeds and writes the same bytes.
    FailingStream out(full.bytes.size());
    EXPECT_EQ(cpi_savefile(model.get(), out.get(), c.inter), PSF_E_OK);
    EXPECT_EQ(out.written(), full.bytes);
  }
}

TEST(CpiSaveFailure, BufferedFailureIsReportedAtTheEnd) {
  Model model;
  fill_small_model(model.get(), CPI_LAYOUT_FONT);
  // With the second argument true, the stream reports the overflow later than the write that
  // causes it. The status must still carry ENOSPC.
  FailingStream out(10, true);
  errno = 0;
  EXPECT_EQ(cpi_savefile(model.get(), out.get(), 1), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENOSPC);
}

TEST(CpiSaveFailure, FullDevice) {
  // Opening /dev/full succeeds, but writes to it fail with ENOSPC.
  std::FILE *out = std::fopen("/dev/full", "wb");
  if (!out) GTEST_SKIP() << "no /dev/full";
  Model model;
  fill_small_model(model.get(), CPI_LAYOUT_FONT);
  errno = 0;
  EXPECT_EQ(cpi_savefile(model.get(), out, 1), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(out);
}

// cpi_savefile must refuse before any byte: the stream sees no write at all.
void expect_refused(cpi_file *model) {
  // A megabyte of room means a failure can come only from the refusal, which sets EOVERFLOW.
  FailingStream out(1 << 20);
  errno = 0;
  EXPECT_EQ(cpi_savefile(model, out.get(), 1), PSF_E_ERRNO);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_TRUE(out.written().empty());
}

// The data is never read: the sizes alone put the file past 32-bit offsets.
TEST(CpiSaveRefusal, FileBeyondFourGibibytes) {
  {
    Model model;
    cpi_codepage *page = add_screen_page(model.get(), 437);
    for (int n = 0; n < 2; ++n) {
      cpi_font *font = cph_add_font(page);
      font->cpf_height = 8;
      font->cpf_width = 8;
      // Two fonts of 0x80000000 data bytes each already reach 2^32 before any header.
      font->cpf_datalen = 0x80000000u;
    }
    expect_refused(model.get());
  }
  {
    Model model;
    add_fonts(add_screen_page(model.get(), 437), {8}, 0, 1);
    // The comment starts after 25 + 28 + 6 + one 6-byte font header + one 8-byte glyph = 73. A
    // length of UINT32_MAX - 72 therefore ends at 2^32.
    set_comment(model.get(), "x");
    model->cpi_commentlen = UINT32_MAX - 72;  // begins at 73: one byte too long
    expect_refused(model.get());
    // One byte shorter it fits; the stream then fails at the first write.
    model->cpi_commentlen = UINT32_MAX - 73;
    // A capacity of 0 shows the save got past the size check and reached the stream.
    FailingStream out(0);
    errno = 0;
    EXPECT_EQ(cpi_savefile(model.get(), out.get(), 1), PSF_E_ERRNO);
    EXPECT_EQ(errno, ENOSPC);
    // Sets the length back to the size of the real one-byte "x" buffer.
    model->cpi_commentlen = 1;
  }
  {
    // The largest blocks DRFONT allows come close (255 * 255 * 65536 bytes);
    // a long index table then passes the limit.
    Model model(CPI_LAYOUT_DRFONT);
    // 255 * 255 * 65536 = 4261478400 bytes of blocks leaves 33488895 below UINT32_MAX. 20000000
    // characters need 40000000 bytes of index table.
    model->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(255, sizeof(cpi_drfont)));
    model->cpi_nblocks = 255;
    for (std::uint32_t n = 0; n < 255; ++n) {
      model->cpi_blocks[n].drf_charlen = 255;
      model->cpi_blocks[n].drf_datalen = 255u * 65536;
    }
    cpi_font *font = cph_add_font(add_screen_page(model.get(), 437));
    font->cpf_height = 16;
    font->cpf_width = 8;
    font->cpf_nchars = 20000000;
    expect_refused(model.get());
  }
}

// Sets only lengths: datalen = charlen * nchars, so nchars is the glyph count each block implies.
cpi_drfont *make_blocks(cpi_file *file, std::uint32_t count, int charlen, std::uint32_t nchars) {
  file->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(count, sizeof(cpi_drfont)));
  file->cpi_nblocks = count;
  for (std::uint32_t n = 0; n < count; ++n) {
    file->cpi_blocks[n].drf_charlen = charlen;
    file->cpi_blocks[n].drf_datalen = static_cast<std::uint32_t>(charlen) * nchars;
  }
  return file->cpi_blocks;
}

TEST(CpiSaveRefusal, DrfontBeyondItsFieldsIsRefused) {
  struct Case {
    std::uint32_t blocks;
    int charlen;
    std::uint32_t nchars;
    bool fits;
  };
  // The cases bound the fields: at most 255 blocks, charlen from 1 to 255, and at most 65536
  // glyphs per block. A negative charlen is refused.
  const Case cases[] = {{256, 1, 1, false}, {255, 1, 1, true},    {1, 256, 1, false},
                        {1, 255, 1, true},  {1, 1, 65537, false}, {1, 255, 65536, true},
                        {1, -1, 1, false}};
  for (const Case &c : cases) {
    Model model(CPI_LAYOUT_DRFONT);
    make_blocks(model.get(), c.blocks, c.charlen, c.nchars);
    if (!c.fits) {
      expect_refused(model.get());
      continue;
    }
    const Saved saved = save(model.get());
    EXPECT_EQ(saved.status, PSF_E_OK);
    // The size is the header of 24 + 5 bytes per block, the 2-byte codepage count, then the
    // blocks. For example {255, 1, 1} gives 24 + 1275 + 2 + 255 = 1556.
    EXPECT_EQ(saved.bytes.size(), 24 + 5 * c.blocks + 2 + c.blocks * c.charlen * c.nchars);
  }
}

TEST(CpiSaveFile, WritesTheNamedFile) {
  testsupport::TempDir dir;
  Model model;
  fill_small_model(model.get(), CPI_LAYOUT_FONT);
  const std::string path = dir.file("out.cpi");
  ASSERT_EQ(cpi_save(model.get(), path.c_str(), 1), PSF_E_OK);
  // Saving by name gives the same bytes as saving to a stream.
  EXPECT_EQ(testsupport::read_file(path), save(model.get()).bytes);

  errno = 0;
  // A path in a directory that does not exist fails at the open with ENOENT.
  EXPECT_EQ(cpi_save(model.get(), dir.file("missing/out.cpi").c_str(), 1), PSF_E_ERRNO);
  EXPECT_EQ(errno, ENOENT);
}

TEST(CpiSaveFile, RefusedModelLeavesNoFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("out.cpi");
  testsupport::write_file(path, std::string("old"));
  Model model(CPI_LAYOUT_DRFONT);
  // 256 blocks is one more than DRFONT allows, so the save is refused.
  make_blocks(model.get(), 256, 1, 1);
  errno = 0;
  EXPECT_EQ(cpi_save(model.get(), path.c_str(), 1), PSF_E_ERRNO);
  EXPECT_EQ(errno, EOVERFLOW);
  // The earlier file holding "old" does not survive the refusal.
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A file size limit makes the system refuse the writes themselves.
TEST(CpiSaveFile, FailedWriteRemovesTheFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("out.cpi");
  Model model;
  add_fonts(add_screen_page(model.get(), 437), {16}, 0);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // 1000 bytes is far below the 4096 glyph bytes of the font.
  limit.rlim_cur = 1000;
  // Ignoring SIGXFSZ makes writes past the limit fail with EFBIG instead of ending the process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  errno = 0;
  const int status = cpi_save(model.get(), path.c_str(), 1);
  // errno is kept before setrlimit and signal run, since either call may change it.
  const int error = errno;
  // The limit and handler are restored before the checks, so later tests run under the old
  // settings.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(status, PSF_E_ERRNO);
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
