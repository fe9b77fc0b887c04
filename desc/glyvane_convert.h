// Compiling a text font description into a PSF font in one call: reading
// the description, reshaping the font as asked and writing it.
#pragma once

#include <cstdio>

#include "psflib.h"

// Reads the description from input, builds it in font (made empty first) and
// writes it to output: as PSF2, or reshaped for PSF1 when force_v1 is set and
// marked PSF2 again when force_v2 is set as well. Reports on the standard
// error name the offending line. Returns null on success, else a message that
// stays valid until the next call. The font is left empty on every path; the
// streams are not closed.
const char *glyvane_convert(psf_file *font, std::FILE *input, std::FILE *output, bool force_v1,
                            bool force_v2);
