// PNG pictures of fonts: a chart of every glyph in cells of a grid, 16 to a
// row, with the row numbers (glyph index / 16, hexadecimal) along the left
// edge and the column numbers 0-F along the top.
//
// Layout, in picture pixels, for a scale s and a label scale L: each cell is
// the glyph's own pixels, width * s by height * s; cells are separated by grid
// lines one pixel wide, which also run around the outside. The labels are
// drawn with a 4 x 7 digit font whose pixels are L x L, with L = s unless the
// cells are too small for digits of that size (then the largest L from 1 up
// that fits; cells under 4 x 7 pixels get digits that touch across columns
// and are cut to their row's height). A margin of 2 * L pixels runs around
// the picture and separates the labels from the grid. Row numbers have as
// many digits as the largest needs, with leading zeros, and are centred on
// their row; column numbers are centred on their column. Cells of the last
// row past the last glyph have the "empty" colour, so that a missing glyph
// looks different from a blank one.
//
// The picture is a 4-bit palette image written one pixel row at a time:
// memory stays at a few picture rows whatever the number of glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "psflib.h"

struct psf_picture_colour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline constexpr std::uint32_t PSF_PICTURE_MIN_SCALE = 1;
inline constexpr std::uint32_t PSF_PICTURE_MAX_SCALE = 16;
inline constexpr std::uint32_t PSF_PICTURE_DEFAULT_SCALE = 2;

// Room for every message psf_picture_write gives.
inline constexpr std::size_t PSF_PICTURE_MESSAGE_SIZE = 128;

struct psf_picture_options {
  std::uint32_t scale;            // picture pixels per font pixel, each way
  psf_picture_colour ink;         // set glyph pixels
  psf_picture_colour background;  // clear glyph pixels and the margins
  psf_picture_colour grid;        // lines between and around the cells
  psf_picture_colour label;       // row and column numbers
  psf_picture_colour empty;       // cells past the last glyph
};

// The defaults: scale 2, black ink on white, the other colours derived.
void psf_picture_options_init(psf_picture_options *options);

// Sets grid, label and empty from ink and background: the grid a light shade
// between them (2/5 of the way to the ink), the labels a dark one (3/4), the
// empty cells a faint one (1/8). Call after changing ink or background, and
// before setting any of the three by hand.
void psf_picture_derive_colours(psf_picture_options *options);

// Writes a PNG picture of font to out, with the given options (defaults when
// null). Returns PSF_E_OK, or on failure a code with a message for the user in
// message (when not null; always terminated, cut to message_size):
// - PSF_E_RANGE, "Picture scale %u is outside 1 to 16";
// - PSF_E_EMPTY, "Font has no glyphs to draw";
// - PSF_E_EMPTY, "Font glyphs of %u x %u pixels have nothing to draw";
// - PSF_E_RANGE, "Picture is too large to compute its size";
// - PSF_E_RANGE, "Picture of %llu x %llu pixels is too large for PNG", when
//   the width or the height exceeds 2^31 - 1;
// - PSF_E_RANGE, "Font bitmaps are missing or shorter than the glyph size";
// - PSF_E_NOMEM, "Out of memory";
// - PSF_E_ERRNO, the system's text, when writing or flushing out fails (errno
//   is left at that error);
// - PSF_E_RANGE, "PNG writer: " and libpng's own text for any other refusal.
// The first six are found before anything is written. The stream is flushed
// but not closed; on failure it may hold part of a picture.
int psf_picture_write(const psf_file *font, const psf_picture_options *options, std::FILE *out,
                      char *message, std::size_t message_size);
