// Fuzz target: the CPI writer and DRFONT pooling. The payload builds a model
// of screen codepages: numbers, device names, fonts of several cell sizes and
// their glyphs (often repeated, so that pooling has work to do). Control bits
// 5 and 6 choose the layout (FONT, FONT.NT, DRFONT, FONT), bit 7 the arrangement
// (entry headers grouped first or interleaved with the fonts). When the
// writer accepts the model, an independent reader (tests/cpi/cpi_reader.h)
// reads every codepage, font and glyph of the file back as the model held
// them. For DRFONT the model is pooled first; when every codepage has the
// same cell sizes, expanding the pooled model gives back every bitmap.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpi.h"
#include "cpi_reader.h"
#include "fuzz_support.h"
#include "psfalloc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t next() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

struct Cell {
  int height;
  int width;
};

// A font as the model held it before writing: its cell and its glyphs.
struct FontImage {
  Cell cell;
  std::vector<Bytes> glyphs;
};

struct PageImage {
  int number;
  std::string devname;  // space-filled to 8 characters
  std::vector<FontImage> fonts;
};

std::size_t glyph_size(Cell cell) {
  return static_cast<std::size_t>(cell.height) * ((cell.width + 7) / 8);
}

// Glyphs drawn from a few distinct patterns, so that some repeat.
std::vector<Bytes> make_glyphs(ByteSource &in, Cell cell, int count) {
  const int patterns = 1 + in.next() % 8;
  std::vector<Bytes> pool(static_cast<std::size_t>(patterns), Bytes(glyph_size(cell)));
  for (Bytes &glyph : pool)
    for (std::uint8_t &byte : glyph)
      byte = in.next();
  std::vector<Bytes> glyphs;
  const std::uint8_t step = in.next();
  for (int c = 0; c < count; ++c)
    glyphs.push_back(pool[static_cast<std::size_t>((c * (step | 1)) % patterns)]);
  return glyphs;
}

// Cell sizes with distinct glyph sizes per height, none above 255 bytes.
std::vector<Cell> make_cells(ByteSource &in) {
  std::vector<Cell> cells;
  const int count = 1 + in.next() % 3;
  for (int n = 0; n < count; ++n) {
    const Cell cell{1 + in.next() % 32, 1 + in.next() % 16};
    const bool clash = std::any_of(cells.begin(), cells.end(), [&](const Cell &c) {
      return glyph_size(c) == glyph_size(cell);
    });
    if (!clash) cells.push_back(cell);
  }
  return cells;
}

std::vector<PageImage> make_pages(ByteSource &in, bool shared_cells) {
  std::vector<PageImage> pages;
  const int count = 1 + in.next() % 4;
  const std::vector<Cell> common = make_cells(in);
  for (int n = 0; n < count; ++n) {
    PageImage page;
    page.number = in.next() | in.next() << 8;
    const bool taken = std::any_of(pages.begin(), pages.end(),
                                   [&](const PageImage &p) { return p.number == page.number; });
    if (taken) continue;
    for (int c = 0; c < 8; ++c)
      page.devname += static_cast<char>(' ' + in.next() % 95);
    for (const Cell &cell : shared_cells ? common : make_cells(in)) {
      const int chars = 1 + (in.next() | (in.next() & 1) << 8);
      page.fonts.push_back({cell, make_glyphs(in, cell, chars)});
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

bool fill_model(cpi_file *file, const std::vector<PageImage> &pages) {
  for (const PageImage &image : pages) {
    cpi_codepage *page = cpi_add_page(file, image.number);
    if (page == nullptr) return false;
    page->cph_devtype = CPI_DEVTYPE_SCREEN;
    std::memcpy(page->cph_devname, image.devname.c_str(), 9);
    for (const FontImage &image_font : image.fonts) {
      cpi_font *font = cph_add_font(page);
      if (font == nullptr) return false;
      const std::size_t size = glyph_size(image_font.cell);
      font->cpf_height = image_font.cell.height;
      font->cpf_width = image_font.cell.width;
      font->cpf_nchars = static_cast<std::int32_t>(image_font.glyphs.size());
      font->cpf_data = static_cast<std::uint8_t *>(psf_malloc(size * image_font.glyphs.size()));
      if (font->cpf_data == nullptr) return false;
      font->cpf_datalen = static_cast<std::uint32_t>(size * image_font.glyphs.size());
      for (std::size_t c = 0; c < image_font.glyphs.size(); ++c)
        std::memcpy(font->cpf_data + c * size, image_font.glyphs[c].data(), size);
    }
  }
  return true;
}

// Every font of a FONT-form model, glyph by glyph, in model order.
std::vector<std::vector<FontImage>> expand(const cpi_file *file) {
  std::vector<std::vector<FontImage>> pages;
  for (const cpi_codepage *page = file->cpi_pages; page != nullptr; page = page->cph_next) {
    pages.emplace_back();
    for (const cpi_font *font = page->cph_fonts; font != nullptr; font = font->cpf_next) {
      const Cell cell{font->cpf_height, font->cpf_width};
      const std::size_t size = glyph_size(cell);
      FontImage image{cell, {}};
      for (int c = 0; c < font->cpf_nchars; ++c)
        image.glyphs.emplace_back(font->cpf_data + c * size, font->cpf_data + (c + 1) * size);
      pages.back().push_back(std::move(image));
    }
  }
  return pages;
}

bool same_font(const FontImage &a, const FontImage &b) {
  return a.cell.height == b.cell.height && a.cell.width == b.cell.width && a.glyphs == b.glyphs;
}

Bytes save(cpi_file *file, bool inter, int *status) {
  char *buffer = nullptr;
  std::size_t size = 0;
  std::FILE *out = open_memstream(&buffer, &size);
  FUZZ_CHECK(out != nullptr);
  *status = cpi_savefile(file, out, inter ? 1 : 0);
  std::fclose(out);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// The file holds every codepage of the images, in order, and every font of
// each with its glyphs; a pooled file may hold blank fonts besides.
void check_file(const Bytes &bytes, const std::vector<PageImage> &pages, int layout,
                const Bytes &comment) {
  cpi_reader::File file;
  std::string error;
  FUZZ_CHECK(cpi_reader::parse(bytes, file, error));
  const char *format = layout == CPI_LAYOUT_DRFONT   ? "DRFONT "
                       : layout == CPI_LAYOUT_FONTNT ? "FONT.NT"
                                                     : "FONT   ";
  FUZZ_CHECK(file.format == format);
  FUZZ_CHECK(file.pages.size() == pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const cpi_reader::Codepage &got = file.pages[p];
    FUZZ_CHECK(got.number == pages[p].number);
    FUZZ_CHECK(got.devtype == CPI_DEVTYPE_SCREEN);
    FUZZ_CHECK(got.devname == pages[p].devname);
    if (layout != CPI_LAYOUT_DRFONT) FUZZ_CHECK(got.fonts.size() == pages[p].fonts.size());
    for (const FontImage &want : pages[p].fonts) {
      Bytes flat;
      for (const Bytes &glyph : want.glyphs)
        flat.insert(flat.end(), glyph.begin(), glyph.end());
      const bool found = std::any_of(got.fonts.begin(), got.fonts.end(), [&](const auto &font) {
        return font.height == want.cell.height && font.width == want.cell.width &&
               font.nchars == static_cast<int>(want.glyphs.size()) && font.data == flat;
      });
      FUZZ_CHECK(found);
    }
  }
  FUZZ_CHECK(file.data_end <= bytes.size());
  FUZZ_CHECK(Bytes(bytes.begin() + file.data_end, bytes.end()) == comment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const int layout = ((input.control() >> 5) & 3) % 3;
  const bool inter = (input.control() & 0x80) != 0;
  ByteSource in(input.payload());
  const bool shared_cells = (in.next() & 1) != 0;
  const std::vector<PageImage> pages = make_pages(in, shared_cells);
  Bytes comment(in.next() % 4 == 0 ? in.next() : 0);
  for (std::uint8_t &byte : comment)
    byte = in.next();

  cpi_file file;
  if (cpi_new(&file, layout == CPI_LAYOUT_FONTNT ? CPI_LAYOUT_FONTNT : CPI_LAYOUT_FONT) != PSF_E_OK)
    return 0;
  bool built = fill_model(&file, pages);
  if (built && !comment.empty()) {
    file.cpi_comment = static_cast<std::uint8_t *>(psf_malloc(comment.size()));
    built = file.cpi_comment != nullptr;
    if (built) {
      std::memcpy(file.cpi_comment, comment.data(), comment.size());
      file.cpi_commentlen = static_cast<std::uint32_t>(comment.size());
    }
  }
  const auto before = built ? expand(&file) : decltype(expand(&file)){};
  int crushed = PSF_E_OK;
  if (built && layout == CPI_LAYOUT_DRFONT) crushed = cpi_crush(&file);
  input.stop_failing();
  const bool failing = (input.control() & 0x10) != 0;
  if (!built || crushed != PSF_E_OK) {
    // A failed allocation may stop the model; pooling refuses only cell
    // sizes of different heights whose glyphs have the same size.
    const bool clash = crushed == CPI_E_GLYPHSIZE && !shared_cells;
    FUZZ_CHECK(failing || (built && clash));
    cpi_delete(&file);
    return 0;
  }
  int status = PSF_E_OK;
  const Bytes bytes = save(&file, inter, &status);
  FUZZ_CHECK(status == PSF_E_OK);
  check_file(bytes, pages, layout, comment);
  if (layout == CPI_LAYOUT_DRFONT && shared_cells) {
    FUZZ_CHECK(cpi_bloat(&file) == PSF_E_OK);
    const auto after = expand(&file);
    FUZZ_CHECK(after.size() == before.size());
    for (std::size_t p = 0; p < before.size(); ++p) {
      FUZZ_CHECK(after[p].size() == before[p].size());
      for (const FontImage &want : before[p])
        FUZZ_CHECK(std::any_of(after[p].begin(), after[p].end(),
                               [&](const FontImage &got) { return same_font(want, got); }));
    }
  }
  cpi_delete(&file);
  return 0;
}
