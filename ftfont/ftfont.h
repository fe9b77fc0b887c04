// Bitmap fonts that FreeType reads (BDF, PCF, Windows FNT and FON, the bitmap
// strikes of OpenType/TrueType fonts) turned into PSF fonts with a Unicode
// table, and the choice of a font's glyphs by a list of characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "psflib.h"

// Failures of this module besides the library's own PSF_E_NOMEM and
// PSF_E_ERRNO. Every failure leaves its text in the report.
enum : int {
  PSFFT_E_FONT = -40,          // FreeType cannot read the font or one of its glyphs
  PSFFT_E_SIZE = -41,          // no size chosen: several sizes, none of the asked height
  PSFFT_E_PROPORTIONAL = -42,  // the advances differ and no cell width was given
  PSFFT_E_LIMIT = -43,         // too many glyphs, or a cell beyond PSFFT_MAX_CELL
  PSFFT_E_LIST = -44,          // a glyph list item that is neither range nor codepage
  PSFFT_E_NOUNICODE = -45,     // choosing characters from a font without Unicode table
};

// A PSF2 font's glyph index reaches 65535 in its Unicode directory.
inline constexpr std::uint32_t PSFFT_MAX_GLYPHS = 65536;
// Cells beyond this many pixels either way are no console font.
inline constexpr std::uint32_t PSFFT_MAX_CELL = 256;
// The most faces (the fonts of a .fon) and strikes that are looked at.
inline constexpr std::uint32_t PSFFT_MAX_SIZES = 64;
inline constexpr std::size_t PSFFT_MESSAGE_SIZE = 320;

// Where an operation sends its warnings and leaves the text of its failure.
struct psfft_report {
  void (*fr_warning)(void *context, const char *text);  // null: warnings are dropped
  void *fr_context;
  char fr_error[PSFFT_MESSAGE_SIZE];  // empty until an operation fails
};

void psfft_report_init(psfft_report *report, void (*warning)(void *context, const char *text),
                       void *context);

struct psfft_options {
  // The strike of this cell height; 0 takes the font's only size.
  std::uint32_t fo_height;
  // The cell width; glyphs are placed at their offsets and cut to it. 0 takes
  // the advance that every glyph shares, and refuses a proportional font.
  std::uint32_t fo_width;
};

// Reads a bitmap font from memory into font as a PSF2 font. The cell is the
// strike's ascent plus descent (FreeType's size metrics: FONT_ASCENT and
// FONT_DESCENT of BDF, the accelerators of PCF, dfAscent and dfPixHeight of
// FNT) by the common advance. With a Unicode table (the font's Unicode
// character map, else its declared encoding through a codepage table) the
// glyphs come in the order of their lowest character code, each distinct
// bitmap once with every Unicode value that shows it; without one each glyph
// stands at its character code (glyph index order when the font has no
// character map). A gzip-compressed PCF may be given as it is; BDF text that
// is cut short, miscounts its glyphs (CHARS) or lacks bitmap rows is refused,
// though FreeType would take it. On failure font is left as it was; options
// may be null.
int psfft_read(const std::uint8_t *data, std::size_t size, const psfft_options *options,
               psf_file *font, psfft_report *report);

// A list of characters, in the order given, each at most once.
struct psfft_selection {
  std::uint32_t *fs_chars;
  std::uint32_t fs_count;
  std::uint32_t fs_capacity;
  std::uint8_t *fs_taken;  // one bit per code point up to U+10FFFF
};

void psfft_selection_new(psfft_selection *selection);
void psfft_selection_delete(psfft_selection *selection);

// Adds the characters of a comma-separated list: codepage names (every
// primary value of codes 0 to 255, in code order), values "U+20AC" and
// ranges "U+2500-U+257F", and "@file" with one item a line (blank lines and
// lines starting with '#' are skipped). Characters already in the selection
// are not added again. After a failure the selection keeps the characters of
// the items before the bad one.
int psfft_selection_parse(psfft_selection *selection, const char *list, psfft_report *report);

// Makes result a PSF2 font of the selected characters that source has, in
// selection order: one glyph per source glyph, carrying the selected values
// it shows. Characters the font lacks are reported as a warning with their
// count and the first of them. max_glyphs 0 sets no limit. On failure result
// is left as it was.
int psfft_select(const psf_file *source, const psfft_selection *selection, std::uint32_t max_glyphs,
                 psf_file *result, psfft_report *report);
