// The parts of the codepage file builder that its units share: its settings,
// codepage arguments, reading a PSF font file and turning it into a font of
// the CPI model. The shell reaches the builder only through cnvshell.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cpi.h"
#include "psflib.h"
#include "psfpick.h"

// Codepage numbers are 16 bits wide in a CPI file.
inline constexpr std::uint32_t PAGORIL_MAX_CODEPAGE = 65535;

// The settings of a run, all from options.
struct pagoril_options {
  bool drfont;     // DRFONT layout
  bool nt;         // FONT.NT layout
  bool verbose;    // report each codepage and file
  bool quiet;      // one summary line per font instead of one per character
  bool codepages;  // list the built-in tables instead of building a file
  bool list;       // list what CPI files hold instead of building a file
  char device[9];  // device name of every codepage, space-filled
  char comment[1000];
};

// The settings that the options have given so far.
extern pagoril_options pagoril_settings;

// Back to the settings that a run starts with (no options given).
void pagoril_reset_settings(void);

// A codepage argument, "+nnn" or "+nnn=mapping".
struct pagoril_codepage_arg {
  int pca_number;                // the codepage number
  std::string pca_mapping_name;  // after the first "=", else "CP" and the number
  bool pca_named;                // the mapping was named after "="
};

// True when the argument is a codepage argument: "+" and a decimal digit.
bool pagoril_is_codepage_arg(const char *arg);

// Reads a codepage argument. Returns null on success, else a message (a
// number above PAGORIL_MAX_CODEPAGE) that stays valid until the next call.
const char *pagoril_parse_codepage(const char *arg, pagoril_codepage_arg *out);

// Finds the mapping of a codepage argument. A mapping named after "=" must
// be found: null with a message naming it and the cause otherwise. Without
// "=", a codepage that has no table gives no mapping and a warning.
const char *pagoril_find_mapping(const pagoril_codepage_arg &arg, const psf_mapping **map);

// Refuses, before anything is read, an output that is one of the run's own
// inputs (a font or mapping file, same device and inode) or an existing file
// that holds a PSF font or gzip data: names[count] is the output name. Null
// when the output may be written, else a message.
const char *pagoril_check_output(int count, char **names);

// Reads the PSF font named fname ("-" is the standard input) into psf,
// picking the glyphs that map asks for (may be null). A gzip-compressed font
// is inflated first. Null on success, else a message that names the file.
const char *pagoril_read_font(const char *fname, const psf_mapping *map, psf_pick *psf);

// The same for a font file already open (and left open) as fp.
const char *pagoril_read_open_font(std::FILE *fp, const char *fname, const psf_mapping *map,
                                   psf_pick *psf);

// The message for a font that could not be read as PSF, naming the file.
const char *pagoril_read_error(const char *fname, int rc);

// Adds psf as the font of its cell size to codepage number codepage of the
// model, taking the glyphs psf picked for map (may be null: the font's own
// first glyphs); map must be the mapping psf was read for. Each glyph is
// stored in height rows of (width + 7) / 8 bytes, whatever the PSF font's
// glyph size. Prints the warnings of this step on the
// standard error. Null on success, else a message that stays valid until the
// next call.
const char *pagoril_add_font(cpi_file *model, int codepage, const psf_mapping *map,
                             const psf_pick *psf, const char *fname,
                             const pagoril_options &options);

// True when the next byte of fp starts a CPI file (0xFF or 0x7F), which no
// PSF font or gzip data starts with. The byte is left in the stream.
bool pagoril_is_cpi(std::FILE *fp);

// Adds the screen codepages of the CPI file open as fp (named fname) to the
// model with all their fonts, replacing fonts of the same codepage and
// cell size (with the warning of a replaced font); only codepage
// only_codepage when it is not negative. The file's comment is kept when the
// model has none. Null on success, else a message.
const char *pagoril_add_cpi(cpi_file *model, std::FILE *fp, const char *fname, int only_codepage);

// Writes what the CPI file fname holds to out, one line for the file, one for
// its comment and one for each font. Null on success, else a message.
const char *pagoril_list(const char *fname, std::FILE *out);
