// The writer's layout pass: format limits, sort orders and file offsets.
#include "cpilayout.h"

#include <cstring>

#include "psfalloc.h"

namespace {

template <typename T>
int sign(T value) {
  return (value > 0) - (value < 0);
}

// Insertion sort: stable, and safe with any comparison (no read outside the
// array even when the order is not consistent). Font lists are short and a
// DRFONT model has at most 255 blocks.
template <typename T>
void sort_records(T *items, std::size_t count, int (*compare)(const T *, const T *)) {
  for (std::size_t i = 1; i < count; ++i) {
    T item = items[i];
    std::size_t j = i;
    for (; j > 0 && compare(&item, &items[j - 1]) < 0; --j)
      items[j] = items[j - 1];
    items[j] = item;
  }
}

std::size_t count_fonts(const cpi_codepage *page) {
  std::size_t count = 0;
  for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
    ++count;
  return count;
}

// The records' contents move; each list record keeps its own link.
void sort_fonts(cpi_codepage *page, bool drfont) {
  const std::size_t count = count_fonts(page);
  if (count < 2) return;
  auto *fonts = static_cast<cpi_font *>(psf_calloc(count, sizeof(cpi_font)));
  if (!fonts) return;
  std::size_t n = 0;
  for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
    fonts[n++] = *font;
  sort_records(fonts, count, drfont ? comp_dcpf : comp_cpf);
  n = 0;
  for (cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
    cpi_font *next = font->cpf_next;
    *font = fonts[n++];
    font->cpf_next = next;
  }
  psf_free(fonts);
}

std::uint64_t font_bytes(const cpi_codepage *page, bool drfont) {
  std::uint64_t bytes = 0;
  for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
    if (page->cph_devtype == CPI_DEVTYPE_SCREEN)
      bytes += CPI_SCREEN_FONT_HEADER_SIZE + (drfont ? 0 : font->cpf_datalen);
    else if (page->cph_devtype == CPI_DEVTYPE_PRINTER)
      bytes += CPI_PRINTER_FONT_HEADER_SIZE + std::uint64_t{font->cpf_datalen};
  }
  return bytes;
}

}  // namespace

int compare_drfonts(const cpi_drfont *a, const cpi_drfont *b) {
  return sign(std::int64_t{a->drf_charlen} - b->drf_charlen);
}

// The blocks' key first, so that font k and block k have the same glyph
// size; height and width only order fonts that a DRFONT file cannot tell
// apart anyway.
int comp_dcpf(const cpi_font *a, const cpi_font *b) {
  const std::int64_t size_a = cpi_glyph_size(a->cpf_height, a->cpf_width);
  const std::int64_t size_b = cpi_glyph_size(b->cpf_height, b->cpf_width);
  if (size_a != size_b) return sign(size_a - size_b);
  if (a->cpf_height != b->cpf_height) return sign(std::int64_t{a->cpf_height} - b->cpf_height);
  return sign(std::int64_t{a->cpf_width} - b->cpf_width);
}

int comp_cpf(const cpi_font *a, const cpi_font *b) {
  return sign(std::int64_t{b->cpf_height} - a->cpf_height) * sign(b->cpf_width);
}

bool cpi_drfont_fits(const cpi_file *file) {
  if (file->cpi_nblocks > CPI_DRFONT_MAX_BLOCKS) return false;
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n) {
    const cpi_drfont &block = file->cpi_blocks[n];
    if (block.drf_charlen < 0 || block.drf_charlen > CPI_DRFONT_MAX_CHARLEN) return false;
    if (block.drf_charlen > 0 &&
        block.drf_datalen / static_cast<std::uint32_t>(block.drf_charlen) > CPI_DRFONT_MAX_CHARS)
      return false;
  }
  return true;
}

void cpi_sort_model(cpi_file *file, bool drfont) {
  if (drfont) sort_records(file->cpi_blocks, file->cpi_nblocks, compare_drfonts);
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next)
    sort_fonts(page, drfont);
}

std::uint32_t cpi_index_entries(const cpi_codepage *page) {
  const int count = cpi_count_chars(page);
  return count > static_cast<int>(CPI_MIN_INDEX_ENTRIES) ? static_cast<std::uint32_t>(count)
                                                         : CPI_MIN_INDEX_ENTRIES;
}

bool cpi_lay_out(cpi_file *file, bool drfont, bool inter, std::uint32_t *end) {
  // Every stored offset is at most the final one, so one check at the end
  // covers them all; the running offset is 64-bit so that it cannot wrap.
  std::uint64_t pos = drfont ? 24 + 5 * std::uint64_t{file->cpi_nblocks} : CPI_FILE_HEADER_SIZE;
  pos += 2;
  if (!inter) {
    for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
      page->cph_selfpos = static_cast<std::uint32_t>(pos);
      page->cph_nextpos =
          page->cph_next ? static_cast<std::uint32_t>(pos + CPI_ENTRY_HEADER_SIZE) : 0;
      pos += CPI_ENTRY_HEADER_SIZE;
    }
  }
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (inter) {
      page->cph_selfpos = static_cast<std::uint32_t>(pos);
      pos += CPI_ENTRY_HEADER_SIZE;
    }
    page->cph_infopos = static_cast<std::uint32_t>(pos);
    const std::uint64_t infolen = CPI_INFO_HEADER_SIZE + font_bytes(page, drfont);
    page->cph_infolen = static_cast<std::uint32_t>(infolen);
    pos += infolen;
    if (drfont) pos += 2 * std::uint64_t{cpi_index_entries(page)};
    if (inter) page->cph_nextpos = page->cph_next ? static_cast<std::uint32_t>(pos) : 0;
  }
  if (drfont) {
    for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n) {
      file->cpi_blocks[n].drf_offset = static_cast<std::uint32_t>(pos);
      pos += file->cpi_blocks[n].drf_datalen;
    }
  }
  *end = static_cast<std::uint32_t>(pos);
  const std::uint64_t comment = file->cpi_comment ? file->cpi_commentlen : 0;
  return pos + comment <= UINT32_MAX;
}
