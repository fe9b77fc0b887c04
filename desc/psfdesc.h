// The text font description: a font's header values, then each glyph drawn
// in "#" and "-" characters with its Unicode list in the text notation.
// Reading builds the font in a psf_file; writing turns a psf_file into the
// description that reads back to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "psflib.h"

// Reads a description from the stream and builds its font in font (made
// empty first); nothing is written. Regular files are read in blocks, other
// streams a character at a time, so that a "%STOP" line typed at a terminal
// ends the input at once. The report of a refused line ("Line %d: ...\n") is
// printed on reports, when not null. Returns null on success, else a message
// that stays valid until the next call; on failure the font is left empty. A
// description whose header never closes gives an empty font (no bitmaps),
// which psf_file_write refuses with PSF_E_EMPTY.
const char *psf_text_read(psf_file *font, std::FILE *input, std::FILE *reports);

// The same for a description of size bytes at text.
const char *psf_text_read_memory(psf_file *font, const char *text, std::size_t size,
                                 std::FILE *reports);

// Writes the description of font to the stream: the header values, then for
// each glyph a comment line with its number and the characters it stands
// for, its "Unicode" line when it has entries and its rows after a "Bitmap"
// line, one row per line. What psf_text_losses names is left out: a list is
// cut after the last entry that fits its line, and glyphs after 65535 get
// none; rows wider than a line holds run on over several lines. PSF_E_OK,
// PSF_E_EMPTY for a font without bitmaps, PSF_E_NOMEM, or PSF_E_ERRNO when
// the stream refuses the text. The stream is flushed, not closed.
int psf_text_write(const psf_file *font, std::FILE *output);

// What of a font its description does not keep, as flags.
enum : std::uint32_t {
  PSF_TEXT_LOSES_HEADER = 1u << 0,       // a header size above 32: its extra bytes
  PSF_TEXT_LOSES_PADDING = 1u << 1,      // set bits beyond the width in the rows' last bytes
  PSF_TEXT_LOSES_GLYPH_BYTES = 1u << 2,  // glyph bytes beyond those the rows need
  PSF_TEXT_LOSES_FLAGS = 1u << 3,        // flag bits other than bit 0
  PSF_TEXT_LOSES_UNICODE = 1u << 4,      // lists of glyphs after 65535, or too long for a line
  PSF_TEXT_LOSES_SHAPE = 1u << 5,        // a width of 0, or a size a description cannot state
};

// Longest text psf_text_losses writes, its terminating zero included.
inline constexpr std::size_t PSF_TEXT_LOSSES_SIZE = 256;

// Tells what writing font as a description and reading it back would lose:
// a combination of PSF_TEXT_LOSES_* flags, 0 for nothing, and, when text is
// not null, one sentence that names each loss (empty for none).
std::uint32_t psf_text_losses(const psf_file *font, char (*text)[PSF_TEXT_LOSSES_SIZE]);
