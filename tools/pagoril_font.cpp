// One PSF font file becomes one font of a CPI codepage: the file is read
// (inflated first when it is gzip-compressed), the font record of its cell
// size is found or made, and its character positions are filled through the
// codepage's mapping or by plain copying.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pagoril.h"
#include "pagoril_gzip.h"
#include "psfalloc.h"

namespace {

// A CPI font header holds the cell height and the cell width in one byte each.
constexpr std::uint32_t max_cell_pixels = 255;
constexpr std::uint32_t codepage_chars = 256;
constexpr std::int32_t device_screen = 1;

std::string too_large_message;

// Bytes of one glyph as the CPI font holds it; the PSF font's own psf_charlen
// may be larger. Only called for cells of at most 255 by 255 pixels.
std::uint32_t glyph_size(const psf_file *psf) {
  return psf->psf_height * ((psf->psf_width + 7) / 8);
}

// The codepage's font of psf's cell size, emptied for its replacement, or a
// new zero-filled font at the end of the list (null when out of memory).
cpi_font *font_for_cell(cpi_codepage *page, int codepage, const psf_file *psf) {
  const auto height = static_cast<std::int32_t>(psf->psf_height);
  const auto width = static_cast<std::int32_t>(psf->psf_width);
  for (cpi_font *font = page->cph_fonts; font != nullptr; font = font->cpf_next) {
    if (font->cpf_height == height && font->cpf_width == width) {
      std::fprintf(stderr, "Codepage %d already has a %dx%d font; it will be replaced\n", codepage,
                   height, width);
      psf_free(font->cpf_data);
      font->cpf_data = nullptr;
      font->cpf_datalen = 0;
      return font;
    }
  }
  return cph_add_font(page);
}

// Copies glyph `glyph` of psf to character position `pos` of the font. The
// glyph starts at glyph * psf_charlen in the PSF font; a psf_charlen below the
// glyph size (which the PSF reader does not let through) would leave the rest
// of the position blank rather than read into the next glyph.
void copy_glyph(cpi_font *font, std::uint32_t pos, const psf_file *psf, std::uint32_t glyph,
                std::uint32_t size) {
  const std::uint8_t *from = psf->psf_data + std::size_t{glyph} * psf->psf_charlen;
  std::memcpy(font->cpf_data + std::size_t{pos} * size, from, std::min(size, psf->psf_charlen));
}

// Position p gets the glyph that the font's Unicode table gives for the
// first value of code p's list that it has; blank with a warning otherwise.
void copy_mapped(cpi_font *font, std::uint32_t count, const psf_file *psf, const psf_mapping *map,
                 const char *fname) {
  const std::uint32_t size = glyph_size(psf);
  for (std::uint32_t pos = 0; pos < count; ++pos) {
    std::int32_t glyph = -1;
    const int rc =
        psf_unicode_lookupmap(psf, map, static_cast<std::uint16_t>(pos), &glyph, nullptr);
    if (rc == PSF_E_OK && glyph >= 0 && static_cast<std::uint32_t>(glyph) < psf->psf_length) {
      copy_glyph(font, pos, psf, static_cast<std::uint32_t>(glyph), size);
      continue;
    }
    // An empty list holds only its terminator, which counts as refused, so a
    // code without characters stays blank without a warning.
    const std::uint32_t *list = map->pm_lists[pos];
    const std::uint32_t wanted = list != nullptr ? list[0] : PSF_MAP_END;
    if (psf_unicode_banned(wanted) == PSF_E_OK) {
      std::fprintf(stderr, "Warning: %s has no bitmap for U+%04lx\n", fname,
                   static_cast<unsigned long>(wanted));
    }
  }
}

void copy_in_order(cpi_font *font, std::uint32_t count, const psf_file *psf) {
  const std::uint32_t size = glyph_size(psf);
  for (std::uint32_t pos = 0; pos < count; ++pos)
    copy_glyph(font, pos, psf, pos, size);
}

}  // namespace

const char *pagoril_read_error(const char *fname, int rc) {
  const bool cut_short = rc == PSF_E_ERRNO && errno == ENODATA;
  const char *text = psf_error_string(rc);
  if (rc == PSF_E_UNIDIR) {
    std::fprintf(stderr, "Font file %s: its Unicode table is cut short or malformed\n", fname);
  } else if (cut_short) {
    std::fprintf(stderr, "Font file %s ends before the end of its glyphs\n", fname);
  }
  return text;
}

const char *pagoril_read_font(const char *fname, psf_file *psf) {
  const bool from_stdin = std::strcmp(fname, "-") == 0;
  std::FILE *fp = from_stdin ? stdin : std::fopen(fname, "rb");
  if (fp == nullptr) {
    std::fprintf(stderr, "%s: %s\n", fname, std::strerror(errno));
    return "Cannot open font file.";
  }
  const char *message = nullptr;
  if (pagoril_is_gzip(fp)) {
    message = pagoril_read_gzip_font(fp, fname, psf);
  } else if (const int rc = psf_file_read(psf, fp); rc != PSF_E_OK) {
    message = pagoril_read_error(fname, rc);
  }
  if (!from_stdin) std::fclose(fp);
  return message;
}

const char *pagoril_add_font(cpi_file *model, int codepage, const psf_mapping *map,
                             const psf_file *psf, const char *fname, const char *device) {
  if (psf->psf_height > max_cell_pixels || psf->psf_width > max_cell_pixels) {
    too_large_message =
        std::string("Font ") + fname + " is too large for a CPI file (at most 255 by 255 pixels)";
    return too_large_message.c_str();
  }
  cpi_codepage *page = cpi_add_page(model, codepage);
  if (page == nullptr) return "Out of memory adding codepage to file";
  cpi_font *font = font_for_cell(page, codepage, psf);
  if (font == nullptr) return "Out of memory adding font to codepage";
  std::snprintf(page->cph_devname, sizeof page->cph_devname, "%-8.8s", device);
  page->cph_devtype = device_screen;

  std::uint32_t count = codepage_chars;
  if (psf->psf_length < codepage_chars) {
    count = psf->psf_length;
    std::fprintf(stderr, "Warning: %s has fewer than 256 characters.\n", fname);
  }
  font->cpf_nchars = static_cast<std::int32_t>(count);
  font->cpf_height = static_cast<std::int32_t>(psf->psf_height);
  font->cpf_width = static_cast<std::int32_t>(psf->psf_width);
  if (psf->psf_width > 8) {
    std::fprintf(stderr, "Warning: %s has a width of %ld\n", fname,
                 static_cast<long>(psf->psf_width));
  }
  const std::uint32_t size = glyph_size(psf);
  font->cpf_data = static_cast<std::uint8_t *>(psf_calloc(count, size));
  if (font->cpf_data == nullptr) return "Out of memory adding bitmap to font";
  font->cpf_datalen = count * size;

  const bool has_table = (psf->psf_flags & PSF_FLAG_UNICODE) != 0;
  if (map != nullptr && !has_table) {
    std::fprintf(stderr,
                 "Warning: File %s has no Unicode table.\nThe first 256 characters will be used.\n",
                 fname);
  }
  if (map != nullptr && has_table) {
    copy_mapped(font, count, psf, map, fname);
  } else {
    copy_in_order(font, count, psf);
  }
  return nullptr;
}
