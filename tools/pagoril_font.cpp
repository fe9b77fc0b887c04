// One PSF font file becomes one font of a CPI codepage: the glyphs the
// codepage's mapping asks for are picked from the file (inflated first when
// it is gzip-compressed), the font record of its cell size is found or made,
// and its character positions are filled with those glyphs or by plain
// copying.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pagoril.h"
#include "psfalloc.h"
#include "psfgzip.h"

namespace {

// A CPI font header holds the cell height and the cell width in one byte each.
constexpr std::uint32_t max_cell_pixels = 255;
constexpr std::uint32_t codepage_chars = 256;
constexpr std::int32_t device_screen = 1;

std::string message;
char gzip_message[4200];

// Bytes of one glyph as the CPI font holds it; the PSF font's own pp_charlen
// may be larger. Only called for cells of at most 255 by 255 pixels.
std::uint32_t glyph_size(const psf_pick *psf) {
  return psf->pp_height * ((psf->pp_width + 7) / 8);
}

// The codepage's font of psf's cell size, emptied for its replacement, or a
// new zero-filled font at the end of the list (null when out of memory).
cpi_font *font_for_cell(cpi_codepage *page, int codepage, const psf_pick *psf) {
  const auto height = static_cast<std::int32_t>(psf->pp_height);
  const auto width = static_cast<std::int32_t>(psf->pp_width);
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
// glyph starts at glyph * pp_charlen in the PSF font; a pp_charlen below the
// glyph size (which the PSF reader does not let through) would leave the rest
// of the position blank rather than read into the next glyph.
void copy_glyph(cpi_font *font, std::uint32_t pos, const psf_pick *psf, std::uint32_t glyph,
                std::uint32_t size) {
  const std::uint8_t *from = psf->pp_data + std::size_t{glyph} * psf->pp_charlen;
  std::memcpy(font->cpf_data + std::size_t{pos} * size, from, std::min(size, psf->pp_charlen));
}

// Position p gets the glyph that the font's Unicode table gives for the
// first value of code p's list that it has; blank with a warning otherwise
// (or, when quiet, counted for one summary line).
void copy_mapped(cpi_font *font, std::uint32_t count, const psf_pick *psf, const psf_mapping *map,
                 const char *fname, bool quiet, int codepage) {
  std::uint32_t missing = 0;
  const std::uint32_t size = glyph_size(psf);
  for (std::uint32_t pos = 0; pos < count; ++pos) {
    const std::int32_t glyph = psf->pp_glyph[pos];
    if (glyph >= 0 && static_cast<std::uint32_t>(glyph) < psf->pp_length) {
      copy_glyph(font, pos, psf, static_cast<std::uint32_t>(glyph), size);
      continue;
    }
    // An empty list holds only its terminator, which counts as refused, so a
    // code without characters stays blank without a warning.
    const std::uint32_t *list = map->pm_lists[pos];
    const std::uint32_t wanted = list != nullptr ? list[0] : PSF_MAP_END;
    if (psf_unicode_banned(wanted) != PSF_E_OK) continue;
    ++missing;
    if (!quiet) {
      std::fprintf(stderr, "Warning: %s has no bitmap for U+%04lx\n", fname,
                   static_cast<unsigned long>(wanted));
    }
  }
  if (quiet && missing > 0) {
    std::fprintf(stderr,
                 "Warning: %s: %u of the 256 characters of codepage %d have no glyph in this "
                 "%ux%u font and stay blank\n",
                 fname, missing, codepage, psf->pp_height, psf->pp_width);
  }
}

void copy_in_order(cpi_font *font, std::uint32_t count, const psf_pick *psf) {
  const std::uint32_t size = glyph_size(psf);
  for (std::uint32_t pos = 0; pos < count; ++pos)
    copy_glyph(font, pos, psf, pos, size);
}

}  // namespace

const char *pagoril_read_error(const char *fname, int rc) {
  static char text[4200];
  return psf_read_message(rc, fname, text, sizeof text);
}

namespace {

// A folder opens like a file but reads nothing; it is named as what it is.
const char *refuse_folder(std::FILE *fp, const char *fname) {
  struct stat status;
  if (fstat(fileno(fp), &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
  message = std::string("Cannot read font file ") + fname + ": " + std::strerror(EISDIR);
  return message.c_str();
}

// Cells that no CPI file can hold, named with the font.
const char *refuse_cell(const psf_pick *psf, const char *fname, bool drfont) {
  const std::string name = fname;
  if (psf->pp_height == 0 || psf->pp_width == 0) {
    message = "Font file " + name + " has glyphs of " + std::to_string(psf->pp_height) + " by " +
              std::to_string(psf->pp_width) + " pixels: no CPI font can be made of it";
  } else if (psf->pp_height > max_cell_pixels || psf->pp_width > max_cell_pixels) {
    message = "Font " + name + " is too large for a CPI file (at most 255 by 255 pixels)";
  } else if (drfont && glyph_size(psf) > CPI_DRFONT_MAX_CHARLEN) {
    message = "Font file " + name + " has glyphs of " + std::to_string(glyph_size(psf)) +
              " bytes: a DRFONT glyph holds at most 255 bytes (FONT and FONT.NT have no such "
              "limit)";
  } else {
    return nullptr;
  }
  return message.c_str();
}

}  // namespace

const char *pagoril_read_open_font(std::FILE *fp, const char *fname, const psf_mapping *map,
                                   psf_pick *psf) {
  if (const char *refused = refuse_folder(fp, fname)) return refused;
  psf_gzip_error gzip{};
  const int rc = psf_pick_file(psf, fp, map, &gzip);
  if (gzip.pge_status != PSF_GZ_OK)
    return psf_gzip_message(&gzip, fname, gzip_message, sizeof gzip_message);
  return rc == PSF_E_OK ? nullptr : pagoril_read_error(fname, rc);
}

const char *pagoril_read_font(const char *fname, const psf_mapping *map, psf_pick *psf) {
  const bool from_stdin = std::strcmp(fname, "-") == 0;
  std::FILE *fp = from_stdin ? stdin : std::fopen(fname, "rb");
  if (fp == nullptr) {
    std::fprintf(stderr, "%s: %s\n", fname, std::strerror(errno));
    return "Cannot open font file.";
  }
  const char *failed = pagoril_read_open_font(fp, fname, map, psf);
  if (!from_stdin) std::fclose(fp);
  return failed;
}

const char *pagoril_add_font(cpi_file *model, int codepage, const psf_mapping *map,
                             const psf_pick *psf, const char *fname,
                             const pagoril_options &options) {
  if (const char *refused = refuse_cell(psf, fname, options.drfont)) return refused;
  cpi_codepage *page = cpi_add_page(model, codepage);
  if (page == nullptr) return "Out of memory adding codepage to file";
  cpi_font *font = font_for_cell(page, codepage, psf);
  if (font == nullptr) return "Out of memory adding font to codepage";
  std::snprintf(page->cph_devname, sizeof page->cph_devname, "%-8.8s", options.device);
  page->cph_devtype = device_screen;

  // A mapped font fills the codepage's 256 positions, whatever its glyph
  // count; an unmapped copy takes as many glyphs as the font has.
  const bool has_table = (psf->pp_flags & PSF_FLAG_UNICODE) != 0;
  const bool mapped = map != nullptr && has_table;
  std::uint32_t count = codepage_chars;
  if (!mapped && psf->pp_length < codepage_chars) {
    count = psf->pp_length;
    std::fprintf(stderr, "Warning: %s has fewer than 256 characters.\n", fname);
  }
  font->cpf_nchars = static_cast<std::int32_t>(count);
  font->cpf_height = static_cast<std::int32_t>(psf->pp_height);
  font->cpf_width = static_cast<std::int32_t>(psf->pp_width);
  if (psf->pp_width > 8) {
    std::fprintf(stderr, "Warning: %s has a width of %ld\n", fname,
                 static_cast<long>(psf->pp_width));
  }
  const std::uint32_t size = glyph_size(psf);
  font->cpf_data = static_cast<std::uint8_t *>(psf_calloc(count, size));
  if (font->cpf_data == nullptr) return "Out of memory adding bitmap to font";
  font->cpf_datalen = count * size;

  if (map != nullptr && !has_table) {
    std::fprintf(stderr,
                 "Warning: File %s has no Unicode table.\nThe first 256 characters will be used.\n",
                 fname);
  }
  if (mapped) {
    copy_mapped(font, count, psf, map, fname, options.quiet, codepage);
  } else {
    copy_in_order(font, count, psf);
  }
  return nullptr;
}
