// Drawing a glyph from pixel characters: "#" sets and "-" clears the pixel
// at the current position, which runs left to right and top to bottom.
#pragma once

#include <cstdint>
#include <string_view>

// One glyph's bitmap being drawn: height rows of row_bytes bytes, pixel x of
// a row in bit 7 - x % 8 of byte x / 8. Pixels not drawn keep their bits.
struct desc_canvas {
  std::uint8_t *bitmap;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t row_bytes;  // (width + 7) / 8
  std::uint32_t row;        // the current position
  std::uint32_t column;
  bool finished;  // every pixel has been given
};

// Starts the drawing again from the top left corner.
void desc_canvas_restart(desc_canvas *canvas);

// Draws the pixel characters of text in order, skipping every other
// character, until the text ends or the glyph is finished; the rest of the
// text is then ignored.
void desc_draw_pixels(desc_canvas *canvas, std::string_view text);

// Draws a line that holds one run of pixel characters with nothing but
// blanks and tabs around it, starting at a byte boundary and fitting in the
// current row, a whole byte at a time. False, with nothing drawn, for a line
// of any other shape; desc_draw_pixels draws it the same way, only slower.
bool desc_draw_row(desc_canvas *canvas, std::string_view line);
