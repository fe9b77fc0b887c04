// DRFONT expansion: gives every screen font its own bitmaps again, taken from
// the glyph blocks through the codepage's character index table.
#include <cstring>

#include "cpi.h"
#include "psfalloc.h"

namespace {

bool is_screen(const cpi_codepage *page) {
  return page->cph_devtype == CPI_DEVTYPE_SCREEN;
}

// Replaces the font's bitmaps by zeroed room for all its glyphs.
int make_bitmaps(cpi_font *font) {
  psf_free(font->cpf_data);
  font->cpf_data = nullptr;
  font->cpf_datalen = 0;
  const std::int64_t charlen = cpi_glyph_size(font->cpf_height, font->cpf_width);
  const std::int64_t nchars = font->cpf_nchars > 0 ? font->cpf_nchars : 0;
  if (charlen > 0 && nchars > UINT32_MAX / charlen) return PSF_E_NOMEM;
  const auto size = static_cast<std::uint32_t>(charlen * nchars);
  font->cpf_data = static_cast<std::uint8_t *>(psf_calloc(1, size));
  if (!font->cpf_data) return PSF_E_NOMEM;
  font->cpf_datalen = size;
  return PSF_E_OK;
}

// Block number position when its glyph size fits, else the first that fits.
const cpi_drfont *block_for(const cpi_file *file, std::uint32_t position, std::int64_t charlen) {
  if (position < file->cpi_nblocks && file->cpi_blocks[position].drf_charlen == charlen)
    return &file->cpi_blocks[position];
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
    if (file->cpi_blocks[n].drf_charlen == charlen) return &file->cpi_blocks[n];
  return nullptr;
}

// Copies each glyph the index table and the block reach; the rest stay blank.
void fill_bitmaps(cpi_font *font, std::uint64_t charlen, const cpi_codepage *page,
                  const cpi_drfont *block) {
  const std::uint32_t nchars = static_cast<std::uint32_t>(font->cpf_nchars);
  for (std::uint32_t n = 0; n < nchars && n < page->cph_nindex; ++n) {
    const std::uint64_t start = charlen * page->cph_index[n];
    if (start > block->drf_datalen || block->drf_datalen - start < charlen) continue;
    std::memcpy(font->cpf_data + charlen * n, block->drf_data + start, charlen);
  }
}

void expand_codepage(const cpi_file *file, cpi_codepage *page) {
  std::uint32_t position = 0;
  for (cpi_font *font = page->cph_fonts; font; font = font->cpf_next, ++position) {
    if (font->cpf_datalen == 0 || !page->cph_index) continue;
    const std::int64_t charlen = cpi_glyph_size(font->cpf_height, font->cpf_width);
    const cpi_drfont *block = block_for(file, position, charlen);
    if (block && block->drf_data)
      fill_bitmaps(font, static_cast<std::uint64_t>(charlen), page, block);
  }
}

}  // namespace

int cpi_bloat(cpi_file *file) {
  if (!cpi_is_drfont(file)) return PSF_E_OK;
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (!is_screen(page)) continue;
    for (cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
      if (int status = make_bitmaps(font); status != PSF_E_OK) return status;
  }
  for (cpi_codepage *page = file->cpi_pages; page; page = page->cph_next) {
    if (is_screen(page)) expand_codepage(file, page);
    psf_free(page->cph_index);
    page->cph_index = nullptr;
    page->cph_nindex = 0;
  }
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
    psf_free(file->cpi_blocks[n].drf_data);
  psf_free(file->cpi_blocks);
  file->cpi_blocks = nullptr;
  file->cpi_nblocks = 0;
  file->cpi_lead = 0xFF;
  std::memcpy(file->cpi_format, "FONT   ", sizeof file->cpi_format);
  return PSF_E_OK;
}
