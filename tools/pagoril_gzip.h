// Reading gzip-compressed PSF fonts, as the console fonts of most systems are
// shipped. A compressed font is told by its content, never by its name.
#pragma once

#include <cstddef>
#include <cstdio>

#include "psflib.h"

// The most a compressed font may expand to: far above any console font, and
// low enough that a small hostile file cannot exhaust the memory.
inline constexpr std::size_t PAGORIL_GZIP_MAX_BYTES = std::size_t{64} << 20;

// True when the next byte of fp is the first byte of the gzip magic. The byte
// is left in the stream, so any reader can start from it.
bool pagoril_is_gzip(std::FILE *fp);

// Inflates the gzip data at the read position of fp (one member or several
// concatenated ones) and reads the result as a PSF font into psf, which must
// be empty. The stream is left just after the last member, so a further font
// may follow on a pipe. Null on success, else a message naming fname that
// stays valid until the next call; psf may then hold a partly read font.
const char *pagoril_read_gzip_font(std::FILE *fp, const char *fname, psf_file *psf);
