// The CPI container: the in-memory codepage information file, its writer for
// the FONT, FONT.NT and DRFONT layouts, and the DRFONT glyph pooling.
#pragma once

#include <cstdint>
#include <cstdio>

#include "psflib.h"

// One font of one cell size.
struct cpi_font {
  std::int32_t cpf_prtype;   // printer fonts only
  std::int32_t cpf_esclen;   // printer fonts only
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
  std::int32_t cph_nextpos;   // offsets filled in by the writer
  std::int32_t cph_infopos;
  std::int32_t cph_selfpos;
  std::int32_t cph_infolen;
  std::uint16_t *cph_index;  // DRFONT character index table, else null
  cpi_font *cph_fonts;
  cpi_codepage *cph_next;
};

// One DRFONT glyph block.
struct cpi_drfont {
  std::int32_t drf_charlen;
  std::int32_t drf_offset;
  std::int32_t drf_datalen;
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

// Model (cpialloc)
int cpi_new(cpi_file *file, int layout);
int cpi_delete(cpi_file *file);
cpi_codepage *cpi_lookup(cpi_file *file, int codepage);
cpi_codepage *cpi_add_page(cpi_file *file, int codepage);
cpi_font *cph_add_font(cpi_codepage *page);
int cpi_count_chars(const cpi_codepage *page);
std::uint8_t *cpi_find_glyph(cpi_file *file, int codepage, int height, int width, int position);

// Writer (cpisave)
int cpi_savefile(cpi_file *file, std::FILE *out, int inter);
int cpi_save(cpi_file *file, const char *filename, int inter);

// Pooling (cpicrush, cpibloat)
int cpi_crush(cpi_file *file);
int cpi_bloat(cpi_file *file);
