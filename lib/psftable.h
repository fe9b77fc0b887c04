// Reading the Unicode table of a PSF file, the part of the reader that comes
// after the bitmaps.
#pragma once

#include "psflib.h"

// Creates the directory of the stream's font and fills it from the table:
// for each glyph its entries up to the end mark. The font gets the code
// point index of its lists with them, so its first lookup need not walk
// them. PSF_E_OK, PSF_E_NOMEM (also when the index cannot be had) or
// PSF_E_UNIDIR; a table that ends early or holds a malformed UTF-8 form
// leaves the entries read before it in the directory.
int psf_read_unicode_table(psfio *io);
