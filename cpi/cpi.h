// The CPI container: the in-memory codepage information file, its reader and
// writer for the FONT, FONT.NT and DRFONT layouts, and the DRFONT glyph
// pooling.
#pragma once

#include <cstddef>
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

// Result codes of the CPI container beyond the library's PSF_E_* codes; their
// texts come from cpi_error_string. They lie well apart from the PSF_E_*
// range so that new library codes cannot meet them.
enum : int {
  CPI_E_NOTCPI = -40,       // lead byte and format name are not those of a CPI file
  CPI_E_MALFORMED = -41,    // a CPI file whose structure is broken
  CPI_E_TOOBIG = -42,       // a stream longer than CPI_READ_LIMIT
  CPI_E_GLYPHSIZE = -43,    // DRFONT: two cell sizes share a glyph size
  CPI_E_SHAREDBLOCK = -44,  // DRFONT: one codepage holds two fonts of one glyph block
};

// The text of a CPI_E_* code, or psf_error_string's text for any other code.
const char *cpi_error_string(int code);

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
//
// cpi_crush gives every screen codepage one font for each glyph block, so
// that the k-th font header of a codepage in the file always names the k-th
// glyph block. A codepage without a font of some block's cell size gets one
// of blank glyphs, as many as its other fonts hold characters; the hook, when
// given, hears of each such font once the pooling has succeeded. Refused
// models: CPI_E_GLYPHSIZE when two cell sizes of different heights have the
// same glyph size (a DRFONT file names blocks by glyph size only),
// CPI_E_SHAREDBLOCK when one codepage has two fonts of the same height and
// glyph size (7 and 8 pixels wide, say), and PSF_E_ERRNO with EOVERFLOW for
// more than 255 cell sizes, glyphs above 255 bytes or more than 65536 pooled
// characters.
using cpi_blank_font_hook = void (*)(void *context, int codepage, int height, int width);
int cpi_crush(cpi_file *file);
int cpi_crush_with(cpi_file *file, cpi_blank_font_hook hook, void *context);
int cpi_bloat(cpi_file *file);

// Reader (cpiread, cpireadstream)
//
// Builds the model of a FONT, FONT.NT or DRFONT file in either arrangement,
// following its pointers as a loader would; every pointer, offset and count
// is checked against the file's size before it is followed, and no part of
// the file may be used twice. A DRFONT file gives a DRFONT model (glyph
// blocks and per-codepage index tables); printer codepages keep their one
// font as opaque data; bytes after the font data are the comment.
//
// Results: PSF_E_OK; CPI_E_NOTCPI when the lead byte and format name are not
// a CPI file's (the caller may try other formats); CPI_E_MALFORMED with
// cri_message saying what is wrong and where; CPI_E_TOOBIG; PSF_E_NOMEM;
// PSF_E_ERRNO for a failed stream read. The model is initialised by the
// reader; on failure it is left empty, on success the caller releases it
// with cpi_delete.

// The most a stream read takes: far above any real CPI file (the largest DOS
// ones are some 60 KiB) and small enough to hold in memory at once.
inline constexpr std::size_t CPI_READ_LIMIT = std::size_t{64} << 20;

// What the reader tells about the file beyond the model, for a listing.
struct cpi_read_info {
  int cri_layout;         // CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT or CPI_LAYOUT_DRFONT
  bool cri_grouped;       // all entry headers come first (two codepages or more)
  bool cri_comment;       // bytes followed the font data
  std::uint32_t cri_end;  // offset just after the font data: where the comment begins
  char cri_message[160];  // on failure: what is wrong and where; else empty
};

int cpi_read_memory(cpi_file *file, const std::uint8_t *data, std::size_t size,
                    cpi_read_info *info);
// Reads the stream to its end (at most CPI_READ_LIMIT bytes) and then as
// cpi_read_memory; works on pipes and the standard input.
int cpi_read_stream(cpi_file *file, std::FILE *in, cpi_read_info *info);
