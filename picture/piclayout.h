// Where everything of a font picture lies, in picture pixels, and the checks
// that the font can be drawn and the picture expressed in PNG.
#pragma once

#include <cstddef>
#include <cstdint>

#include "psflib.h"

// The palette of every picture, in this order.
enum : std::uint8_t {
  PICTURE_BACKGROUND = 0,
  PICTURE_INK = 1,
  PICTURE_GRID = 2,
  PICTURE_LABEL = 3,
  PICTURE_EMPTY = 4,
  PICTURE_COLOURS = 5,
};

inline constexpr std::uint32_t PICTURE_COLUMNS = 16;

struct picture_layout {
  std::uint32_t scale;        // picture pixels per font pixel, each way
  std::uint32_t label_scale;  // picture pixels per digit pixel, each way
  std::uint32_t cell_rows;    // rows of PICTURE_COLUMNS cells
  std::uint32_t row_digits;   // hexadecimal digits of the row numbers
  std::uint64_t cell_width;   // inside the grid lines
  std::uint64_t cell_height;
  std::uint64_t margin;     // around the picture, and between labels and grid
  std::uint64_t grid_left;  // the outer grid line's top left pixel
  std::uint64_t grid_top;
  std::uint64_t grid_width;  // with the outer grid lines
  std::uint64_t grid_height;
  std::uint64_t width;  // the whole picture
  std::uint64_t height;
};

// Checks the font and the scale and lays out the picture. Returns PSF_E_OK,
// or a failure code with its message written to message (see psfpicture.h).
int picture_plan(const psf_file *font, std::uint32_t scale, picture_layout *layout, char *message,
                 std::size_t message_size);

// Writes the printf-style message into message when there is room for one.
void picture_message(char *message, std::size_t message_size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Fills row (layout->width palette indices) with picture row y.
void picture_compose_row(const psf_file *font, const picture_layout *layout, std::uint64_t y,
                         std::uint8_t *row);
