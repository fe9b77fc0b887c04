// The CPI container: the in-memory codepage information file, its writer for
// the FONT, FONT.NT and DRFONT layouts, and the DRFONT glyph pooling.
#pragma once

#include <cstdint>
#include <cstdio>

#include "psflib.h"

// One font of one cell size.
struct cpi_font {
  std::int32_t cpf_prtype;  // printer fonts only
  std::int32_t cpf_esclen;  // printer fonts only
  std::uint32_t cpf_datalen;
  std::int32_t cpf_height;
  std::int32_t cpf_width;
  std::int32_t cpf_nchars;
  std::int32_t cpf_xaspect;
  std::int32_t cpf_yaspect;
  std::uint8_t *cpf_data;
  cpi_font *cpf_next;
};

// One codepage entry.
struct cpi_codepage {
  std::int32_t cph_devtype;  // 1 screen, 2 printer
  char cph_devname[9];
  std::uint16_t cph_codepage;
  std::uint32_t cph_nextpos;  // file offsets, filled in by the writer
  std::uint32_t cph_infopos;
  std::uint32_t cph_selfpos;
  std::uint32_t cph_infolen;
  std::uint16_t *cph_index;  // DRFONT character index table, else null
  std::uint32_t cph_nindex;  // entries in cph_index
  cpi_font *cph_fonts;
  cpi_codepage *cph_next;
};

// One DRFONT glyph block.
struct cpi_drfont {
  std::int32_t drf_charlen;
  std::uint32_t drf_offset;  // filled in by the writer
  std::uint32_t drf_datalen;
  std::uint8_t *drf_data;
};

struct cpi_file {
  std::uint8_t cpi_lead;
  char cpi_format[8];
  cpi_codepage *cpi_pages;
  std::uint32_t cpi_nblocks;
  cpi_drfont *cpi_blocks;
  std::uint32_t cpi_commentlen;
  std::uint8_t *cpi_comment;
};

// Layout numbers of cpi_new; 3 and every number outside 0..3 give FONT too.
enum : int {
  CPI_LAYOUT_FONT = 0,
  CPI_LAYOUT_FONTNT = 1,
  CPI_LAYOUT_DRFONT = 2,
};

inline constexpr std::int32_t CPI_DEVTYPE_SCREEN = 1;
inline constexpr std::int32_t CPI_DEVTYPE_PRINTER = 2;

// What a DRFONT file can express: a one-byte block count and glyph size, and
// 16-bit character index entries.
inline constexpr std::uint32_t CPI_DRFONT_MAX_BLOCKS = 255;
inline constexpr std::int64_t CPI_DRFONT_MAX_CHARLEN = 255;
inline constexpr std::uint32_t CPI_DRFONT_MAX_CHARS = 65536;

// Model (cpialloc)
int cpi_new(cpi_file *file, int layout);
int cpi_delete(cpi_file *file);
cpi_codepage *cpi_lookup(cpi_file *file, int codepage);
cpi_codepage *cpi_add_page(cpi_file *file, int codepage);
cpi_font *cph_add_font(cpi_codepage *page);
int cpi_count_chars(const cpi_codepage *page);
std::uint8_t *cpi_find_glyph(cpi_file *file, int codepage, int height, int width, int position);

// Bytes per glyph of a cell size: height * ((width + 7) / 8), and 0 for a
// negative height or width.
std::int64_t cpi_glyph_size(std::int32_t height, std::int32_t width);

// True when the format name is "DRFONT ".
bool cpi_is_drfont(const cpi_file *file);

// Writer (cpisave). Both return PSF_E_OK or PSF_E_ERRNO; a model the file
// cannot express (offsets beyond 32 bits, DRFONT limits above) is refused
// with errno EOVERFLOW before any byte is written.
int cpi_savefile(cpi_file *file, std::FILE *out, int inter);
int cpi_save(cpi_file *file, const char *filename, int inter);

// Pooling (cpicrush, cpibloat)
int cpi_crush(cpi_file *file);
int cpi_bloat(cpi_file *file);
