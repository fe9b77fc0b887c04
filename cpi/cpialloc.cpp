// The CPI model: creating, searching, extending and releasing a cpi_file.
#include <cstring>

#include "cpi.h"
#include "psfalloc.h"

namespace {

// A lead byte and an eight-byte format name: seven characters plus the literal's terminator.
struct layout_name {
  std::uint8_t lead;
  char format[8];
};

// Indexed by layout number.
constexpr layout_name layout_names[] = {
    {0xFF, "FONT   "},
    {0xFF, "FONT.NT"},
    {0x7F, "DRFONT "},
    {0xFF, "FONT   "},
};

// next is read before the node is freed, and the glyph data is freed before its node.
void release_fonts(cpi_font *font) {
  while (font) {
    cpi_font *next = font->cpf_next;
    psf_free(font->cpf_data);
    psf_free(font);
    font = next;
  }
}

// The glyph of a DRFONT codepage's character through its index table, or null
// when the table or the block does not reach that far.
std::uint8_t *pooled_glyph(const cpi_drfont *block, const cpi_codepage *page, int position,
                           std::int64_t size) {
  // position is not negative here, since cpi_find_glyph refuses that. The index entry times the
  // glyph size gives the offset: with size 16 and entry 3, start is 48.
  if (!page->cph_index || static_cast<std::uint32_t>(position) >= page->cph_nindex) return nullptr;
  const std::int64_t start = size * page->cph_index[position];
  // Checks that start lies within the block and that size bytes remain after it, without computing
  // start + size.
  if (!block->drf_data || start > block->drf_datalen || block->drf_datalen - start < size)
    return nullptr;
  return block->drf_data + start;
}

// Divides rather than multiplies: size times position can pass 63 bits.
std::uint8_t *font_glyph(const cpi_font *font, int position, std::int64_t size) {
  if (!font->cpf_data) return nullptr;
  // If datalen / size <= position, fewer than position + 1 glyphs fit. With 4096 bytes and size 16
  // that is 256 glyphs, so position 256 gives null. A size of 0 skips the check.
  if (size > 0 &&
      font->cpf_datalen / static_cast<std::uint64_t>(size) <= static_cast<std::uint64_t>(position))
    return nullptr;
  return font->cpf_data + size * position;
}

}  // namespace

std::int64_t cpi_glyph_size(std::int32_t height, std::int32_t width) {
  // Width is rounded up to whole bytes: 8x16 gives 16 bytes and 9x14 gives 28.
  if (height < 0 || width < 0) return 0;
  return std::int64_t{height} * ((std::int64_t{width} + 7) / 8);
}

bool cpi_is_drfont(const cpi_file *file) {
  // Only the seven name characters are compared, not the eighth byte.
  return std::memcmp(file->cpi_format, "DRFONT ", 7) == 0;
}

int cpi_new(cpi_file *file, int layout) {
  const layout_name &name = layout_names[layout >= 0 && layout <= 3 ? layout : CPI_LAYOUT_FONT];
  // Every pointer is overwritten without being freed, so the model must be new or already emptied
  // by cpi_delete.
  file->cpi_lead = name.lead;
  std::memcpy(file->cpi_format, name.format, sizeof file->cpi_format);
  file->cpi_pages = nullptr;
  file->cpi_nblocks = 0;
  file->cpi_blocks = nullptr;
  file->cpi_commentlen = 0;
  file->cpi_comment = nullptr;
  return PSF_E_OK;
}

// Lead byte and format name are kept, so the model keeps its layout. All pointers and counts are
// reset, so a second call frees nothing.
int cpi_delete(cpi_file *file) {
  cpi_codepage *page = file->cpi_pages;
  while (page) {
    cpi_codepage *next = page->cph_next;
    release_fonts(page->cph_fonts);
    psf_free(page->cph_index);
    psf_free(page);
    page = next;
  }
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
    psf_free(file->cpi_blocks[n].drf_data);
  psf_free(file->cpi_blocks);
  psf_free(file->cpi_comment);
  file->cpi_pages = nullptr;
  file->cpi_blocks = nullptr;
  file->cpi_nblocks = 0;
  file->cpi_comment = nullptr;
  file->cpi_commentlen = 0;
  return PSF_E_OK;
}

cpi_codepage *cpi_lookup(cpi_file *file, int codepage) {
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next)
    if (page->cph_codepage == codepage) return page;
  return nullptr;
}

cpi_codepage *cpi_add_page(cpi_file *file, int codepage) {
  // An existing number returns its page, so no page is made twice.
  if (cpi_codepage *found = cpi_lookup(file, codepage)) return found;
  // Zeroed: no fonts, no index table, device type 0. The page goes at the list's end, keeping the
  // order of addition.
  auto *page = static_cast<cpi_codepage *>(psf_calloc(1, sizeof(cpi_codepage)));
  if (!page) return nullptr;
  page->cph_codepage = static_cast<std::uint16_t>(codepage);
  cpi_codepage **link = &file->cpi_pages;
  while (*link)
    link = &(*link)->cph_next;
  *link = page;
  return page;
}

cpi_font *cph_add_font(cpi_codepage *page) {
  // A zeroed font is appended, and the caller fills in its size and data.
  auto *font = static_cast<cpi_font *>(psf_calloc(1, sizeof(cpi_font)));
  if (!font) return nullptr;
  cpi_font **link = &page->cph_fonts;
  while (*link)
    link = &(*link)->cpf_next;
  *link = font;
  return font;
}

int cpi_count_chars(const cpi_codepage *page) {
  // -1 when the page has no fonts, otherwise the largest cpf_nchars of its fonts.
  if (!page->cph_fonts) return -1;
  std::int32_t most = page->cph_fonts->cpf_nchars;
  for (const cpi_font *font = page->cph_fonts->cpf_next; font; font = font->cpf_next)
    if (font->cpf_nchars > most) most = font->cpf_nchars;
  return most;
}

std::uint8_t *cpi_find_glyph(cpi_file *file, int codepage, int height, int width, int position) {
  if (position < 0) return nullptr;
  const std::int64_t size = cpi_glyph_size(height, width);
  const bool drfont = cpi_is_drfont(file);
  const cpi_drfont *block = nullptr;
  // In DRFONT the block is chosen by glyph size alone, and the first block with that size wins.
  if (drfont) {
    for (std::uint32_t n = 0; n < file->cpi_nblocks && !block; ++n)
      if (file->cpi_blocks[n].drf_charlen == size) block = &file->cpi_blocks[n];
    if (!block) return nullptr;
  }
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (page->cph_codepage != codepage) continue;
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next) {
      // The first font of the codepage with exactly this cell size and more than position
      // characters is used. In DRFONT only its presence matters, since the glyph comes through the
      // page's index table.
      if (font->cpf_height != height || font->cpf_width != width || font->cpf_nchars <= position)
        continue;
      return drfont ? pooled_glyph(block, page, position, size) : font_glyph(font, position, size);
    }
  }
  return nullptr;
}
