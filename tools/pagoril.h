// The parts of the codepage file builder that its units share: codepage
// arguments, reading a PSF font file and turning it into a font of the CPI
// model. The shell reaches the builder only through cnvshell.h.
#pragma once

#include <cstdint>
#include <string>

#include "cpi.h"
#include "psflib.h"

// Codepage numbers are 16 bits wide in a CPI file.
inline constexpr std::uint32_t PAGORIL_MAX_CODEPAGE = 65535;

// A codepage argument, "+nnn" or "+nnn=mapping".
struct pagoril_codepage_arg {
  int pca_number;                // the codepage number
  std::string pca_mapping_name;  // after the first "=", else "CP" and the number
};

// True when the argument is a codepage argument: "+" and a decimal digit.
bool pagoril_is_codepage_arg(const char *arg);

// Reads a codepage argument. Returns null on success, else a message (a
// number above PAGORIL_MAX_CODEPAGE) that stays valid until the next call.
const char *pagoril_parse_codepage(const char *arg, pagoril_codepage_arg *out);

// Reads the PSF font named fname ("-" is the standard input) into psf, which
// must be empty. A gzip-compressed font is inflated first. Null on success, else a message; psf may
// then hold a partly read font, which the caller releases.
const char *pagoril_read_font(const char *fname, psf_file *psf);

// The message for a font that could not be read as PSF: the library's text
// for rc. Where that text does not tell the cause ("Unknown error" for a
// broken Unicode table, "No data available" for a file cut short), a line
// naming the file and the cause goes to the standard error first.
const char *pagoril_read_error(const char *fname, int rc);

// Adds psf as the font of its cell size to codepage number codepage of the
// model, with the given device name, taking its glyphs through map (may be
// null: the font's own first glyphs). Each glyph is stored in height rows of
// (width + 7) / 8 bytes, whatever the PSF font's psf_charlen. Prints the
// warnings of this step on the standard error. Null on success, else a
// message that stays valid until the next call.
const char *pagoril_add_font(cpi_file *model, int codepage, const psf_mapping *map,
                             const psf_file *psf, const char *fname, const char *device);

// Back to the settings that a run starts with (no options given).
void pagoril_reset_settings(void);
