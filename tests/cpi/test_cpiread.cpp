// The CPI reader: what the writer wrote reads back to the model it wrote, in
// every layout and arrangement, and agrees with the tests' own reader; reads
// from streams; running out of memory; DRFONT fonts paired with their blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cpi.h"
#include "cpi_models.h"
#include "cpi_reader.h"
#include "psfalloc.h"
#include "testsupport.h"

namespace {

using namespace cpi_test;
using testsupport::TempDir;
using testsupport::write_file;

using CellSizes = std::vector<std::pair<int, int>>;  // (height, width)

struct ModelShape {
  const char *name;
  int pages;
  CellSizes sizes;
  int nchars;
  bool printer;         // a printer codepage after the first screen codepage
  const char *comment;  // null: none
};

// Screen codepages whose glyphs repeat every fourth codepage, so that DRFONT
// pools some characters and not others.
void build(cpi_file *file, const ModelShape &shape) {
  for (int p = 0; p < shape.pages; ++p) {
    cpi_codepage *page = add_screen_page(file, 437 + p, p % 2 ? "LCD" : "EGA     ");
    int k = 0;
    for (const auto &[height, width] : shape.sizes)
      add_font(page, height, width, shape.nchars, distinct(p % 4 * 7 + k++));
    if (p == 0 && shape.printer) {
      cpi_codepage *printer = cpi_add_page(file, 850);
      printer->cph_devtype = CPI_DEVTYPE_PRINTER;
      std::snprintf(printer->cph_devname, sizeof printer->cph_devname, "4201    ");
      cpi_font *font = add_font(printer, 1, 8, 300, distinct(9));
      font->cpf_prtype = 1;
      font->cpf_esclen = 6;
      font->cpf_height = font->cpf_width = font->cpf_nchars = 0;
    }
  }
  if (shape.comment) set_comment(file, shape.comment);
}

const ModelShape shapes[] = {
    {"one codepage", 1, {{16, 8}}, 256, false, nullptr},
    {"three sizes", 2, {{8, 8}, {14, 8}, {16, 8}}, 256, false, "(c) somebody\r\n\x1a"},
    {"48 codepages", 48, {{8, 8}}, 256, false, nullptr},
    {"short fonts and a printer", 3, {{32, 16}, {8, 8}}, 100, true, "tail"},
    {"four sizes", 5, {{8, 8}, {14, 8}, {16, 8}, {32, 16}}, 255, true, "x"},
    {"no codepages", 0, {}, 0, false, "only a comment"},
};

const int layouts[] = {CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT, CPI_LAYOUT_DRFONT};

void expect_agrees_with_test_reader(const cpi_file *file, const Bytes &bytes) {
  const cpi_reader::File parsed = read_back(bytes);
  ASSERT_EQ(parsed.format, std::string(file->cpi_format));
  std::size_t n = 0;
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next, ++n) {
    ASSERT_LT(n, parsed.pages.size());
    const cpi_reader::Codepage &other = parsed.pages[n];
    EXPECT_EQ(other.number, page->cph_codepage);
    EXPECT_EQ(other.devname, std::string(page->cph_devname));
    std::size_t k = 0;
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next, ++k) {
      ASSERT_LT(k, other.fonts.size());
      const cpi_reader::Font &font_read = other.fonts[k];
      if (page->cph_devtype == CPI_DEVTYPE_PRINTER) {
        EXPECT_EQ(font_read.data, Bytes(font->cpf_data, font->cpf_data + font->cpf_datalen));
        EXPECT_EQ(font_read.prtype, font->cpf_prtype);
        EXPECT_EQ(font_read.esclen, font->cpf_esclen);
        continue;
      }
      EXPECT_EQ(font_read.height, font->cpf_height);
      EXPECT_EQ(font_read.width, font->cpf_width);
      EXPECT_EQ(glyphs_of(font_read), model_glyphs(file, page, font)) << n << " " << k;
    }
    EXPECT_EQ(k, other.fonts.size());
  }
  EXPECT_EQ(n, parsed.pages.size());
}

// Write, read, write again: the same model and the same bytes.
TEST(CpiRead, WhatTheWriterWroteReadsBack) {
  for (const ModelShape &shape : shapes) {
    for (int layout : layouts) {
      if (layout == CPI_LAYOUT_DRFONT && shape.pages == 0) continue;  // nothing to pool
      for (int inter : {1, 0}) {
        SCOPED_TRACE(std::string(shape.name) + " layout " + std::to_string(layout) + " inter " +
                     std::to_string(inter));
        Model model(layout == CPI_LAYOUT_DRFONT ? CPI_LAYOUT_FONT : layout);
        build(model.get(), shape);
        if (layout == CPI_LAYOUT_DRFONT) {
          ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
        }
        const Saved first = save(model.get(), inter);  // sorts the model as the file has it
        ASSERT_EQ(first.status, PSF_E_OK);

        const auto read = read_model(first.bytes);
        ASSERT_EQ(read->status, PSF_E_OK) << read->info.cri_message;
        EXPECT_STREQ(read->info.cri_message, "");
        EXPECT_EQ(read->info.cri_layout, layout);
        const int npages = shape.pages + (shape.printer ? 1 : 0);
        EXPECT_EQ(read->info.cri_grouped, inter == 0 && npages >= 2);
        EXPECT_EQ(read->info.cri_comment, shape.comment != nullptr);
        EXPECT_EQ(read->info.cri_end, first.bytes.size() - model->cpi_commentlen);
        expect_same_model(model.get(), read->model.get());
        expect_agrees_with_test_reader(read->model.get(), first.bytes);

        const Saved second = save(read->model.get(), read->info.cri_grouped ? 0 : 1);
        ASSERT_EQ(second.status, PSF_E_OK);
        EXPECT_EQ(second.bytes, first.bytes);
      }
    }
  }
}

// A DRFONT file reads as a DRFONT model that cpi_bloat expands to the fonts
// it was pooled from (blank fonts aside, none here).
TEST(CpiRead, DrfontModelExpandsToTheFonts) {
  Model model;
  build(model.get(), shapes[1]);
  const ModelGlyphs before = snapshot(model.get());
  ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
  const auto read = read_model(save(model.get()).bytes);
  ASSERT_EQ(read->status, PSF_E_OK);
  ASSERT_EQ(cpi_bloat(read->model.get()), PSF_E_OK);
  EXPECT_EQ(snapshot(read->model.get()), before);  // built in DRFONT order: 8, 14, 16 rows
}

Bytes small_file(int layout, int inter = 1) {
  Model model(layout == CPI_LAYOUT_DRFONT ? CPI_LAYOUT_FONT : layout);
  build(model.get(), shapes[3]);
  if (layout == CPI_LAYOUT_DRFONT) {
    EXPECT_EQ(cpi_crush(model.get()), PSF_E_OK);
  }
  return save(model.get(), inter).bytes;
}

// Each allocation of a read in turn fails: a clean refusal with an empty
// model, never a leak (AddressSanitizer watches), until the read succeeds.
TEST(CpiRead, OutOfMemoryAtEveryAllocation) {
  for (int layout : layouts) {
    const Bytes bytes = small_file(layout);
    const TempDir dir;
    const std::string path = dir.file("file.cpi");
    write_file(path, bytes);
    for (bool stream : {false, true}) {
      int failures = 0;
      for (unsigned long n = 1;; ++n) {
        Model model;
        cpi_read_info info{};
        std::FILE *in = stream ? std::fopen(path.c_str(), "rb") : nullptr;
        psf_alloc_fail_at(n);
        const int status = stream ? cpi_read_stream(model.get(), in, &info)
                                  : cpi_read_memory(model.get(), bytes.data(), bytes.size(), &info);
        psf_alloc_fail_at(0);
        if (in) std::fclose(in);
        if (status == PSF_E_OK) break;
        ASSERT_EQ(status, PSF_E_NOMEM) << layout << " at " << n;
        EXPECT_STREQ(info.cri_message, "Out of memory");
        EXPECT_EQ(model->cpi_pages, nullptr);
        EXPECT_EQ(model->cpi_blocks, nullptr);
        EXPECT_EQ(model->cpi_comment, nullptr);
        ++failures;
      }
      EXPECT_GT(failures, 3) << layout;
    }
  }
}

void expect_reads_as(std::FILE *in, const Bytes &bytes) {
  Model model;
  cpi_read_info info{};
  ASSERT_EQ(cpi_read_stream(model.get(), in, &info), PSF_E_OK) << info.cri_message;
  const auto want = read_model(bytes);
  ASSERT_EQ(want->status, PSF_E_OK);
  expect_same_model(want->model.get(), model.get());
  EXPECT_EQ(info.cri_comment, true);
}

TEST(CpiReadStream, RegularFileAndPipe) {
  const Bytes bytes = small_file(CPI_LAYOUT_FONTNT, 0);
  const TempDir dir;
  const std::string path = dir.file("file.cpi");
  write_file(path, bytes);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  expect_reads_as(file, bytes);
  std::fclose(file);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&bytes, fd = ends[1]] {  // a pipe holds less than the file
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          write(fd, bytes.data() + done, std::min<std::size_t>(4096, bytes.size() - done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  std::FILE *pipe_in = fdopen(ends[0], "rb");
  ASSERT_NE(pipe_in, nullptr);
  expect_reads_as(pipe_in, bytes);
  writer.join();
  std::fclose(pipe_in);
}

TEST(CpiReadStream, RefusesWhatIsTooLongOrUnreadable) {
  struct Case {
    const char *path;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/zero", CPI_E_TOOBIG, "CPI file is larger than 64 MiB"},
      {"/", PSF_E_ERRNO, "Is a directory"},
  };
  for (const Case &c : cases) {
    std::FILE *in = std::fopen(c.path, "rb");
    ASSERT_NE(in, nullptr) << c.path;
    Model model;
    cpi_read_info info{};
    EXPECT_EQ(cpi_read_stream(model.get(), in, &info), c.status) << c.path;
    EXPECT_EQ(std::string(info.cri_message), c.message);
    EXPECT_EQ(model->cpi_pages, nullptr);
    std::fclose(in);
  }
}

// Reads a DRFONT file with the tests' reader, which pairs font k of every
// codepage with block k as a DOS loader does, and checks each font's glyphs.
void expect_pairs_right(const Bytes &bytes, const std::vector<ModelGlyphs::value_type> &want) {
  const cpi_reader::File parsed = read_back(bytes);
  ASSERT_EQ(parsed.pages.size(), want.size());
  for (std::size_t n = 0; n < want.size(); ++n) {
    const auto &fonts = parsed.pages[n].fonts;
    ASSERT_EQ(fonts.size(), parsed.blocks.size()) << n;
    for (std::size_t k = 0; k < fonts.size(); ++k)
      EXPECT_EQ(fonts[k].glyph_size(), static_cast<std::size_t>(parsed.blocks[k].charlen)) << k;
    for (const FontGlyphs &font : want[n]) {
      auto found = std::find_if(fonts.begin(), fonts.end(), [&font](const cpi_reader::Font &f) {
        return f.height == font.height && f.width == font.width;
      });
      ASSERT_NE(found, fonts.end()) << n << " " << font.height << "x" << font.width;
      EXPECT_EQ(glyphs_of(*found), font.glyphs) << n << " " << font.height << "x" << font.width;
    }
  }
  const auto read = read_model(bytes);
  EXPECT_EQ(read->status, PSF_E_OK) << read->info.cri_message;
}

struct BlankFont {
  int codepage, height, width;
  bool operator==(const BlankFont &) const = default;
};

void note_blank_font(void *context, int codepage, int height, int width) {
  static_cast<std::vector<BlankFont> *>(context)->push_back({codepage, height, width});
}

// Codepage 437 has 8- and 16-row fonts, 850 only a 16-row one: 850 gets a
// blank 8-row font, so that its 16-row font still names the 16-byte block.
TEST(CpiDrfontPairing, CodepageWithoutACellSize) {
  Model model;
  cpi_codepage *both = add_screen_page(model.get(), 437);
  add_font(both, 8, 8, 256, tagged(1));
  add_font(both, 16, 8, 256, tagged(2));
  add_font(add_screen_page(model.get(), 850), 16, 8, 256, tagged(3));
  ModelGlyphs want = snapshot(model.get());
  want[1].push_back({8, 8, std::vector<Bytes>(256, Bytes(8, 0))});
  std::vector<BlankFont> blanks;
  ASSERT_EQ(cpi_crush_with(model.get(), note_blank_font, &blanks), PSF_E_OK);
  EXPECT_EQ(blanks, (std::vector<BlankFont>{{850, 8, 8}}));
  expect_pairs_right(save(model.get()).bytes, want);
}

// Fonts wider than 8 pixels, where the order of cell areas and the order of
// glyph sizes differ (16x9 has a smaller area but larger glyphs than 12x16).
TEST(CpiDrfontPairing, WideFonts) {
  const CellSizes sets[] = {
      {{16, 8}, {12, 12}, {16, 16}},
      {{16, 9}, {12, 16}, {8, 8}},
      {{12, 16}, {16, 9}, {8, 16}, {6, 24}},
  };
  for (const CellSizes &sizes : sets) {
    Model model;
    for (int number : {437, 850}) {
      cpi_codepage *page = add_screen_page(model.get(), number);
      int k = 0;
      for (const auto &[height, width] : sizes)
        add_font(page, height, width, 256, tagged(number % 7 + k++));
    }
    const ModelGlyphs want = snapshot(model.get());
    ASSERT_EQ(cpi_crush(model.get()), PSF_E_OK);
    for (int inter : {1, 0})
      expect_pairs_right(save(model.get(), inter).bytes, want);
  }
}

}  // namespace
