// Composing one pixel row of a font picture: margins, column numbers, grid
// lines, and rows of cells with their row number.
#include <cstdint>
#include <cstring>

#include "picdigits.h"
#include "piclayout.h"

namespace {

void fill(std::uint8_t *row, std::uint64_t x, std::uint64_t count, std::uint8_t colour) {
  std::memset(row + x, colour, count);
}

// One pixel row (digit_row, 0 at the top) of a digit whose left edge is at x;
// pixels past the picture's right edge are dropped.
void draw_digit_row(const picture_layout *layout, std::uint8_t *row, std::uint64_t x,
                    std::uint32_t digit, std::uint32_t digit_row) {
  const std::uint8_t bits = picture_digits[digit][digit_row];
  const std::uint64_t size = layout->label_scale;
  for (std::uint32_t dx = 0; dx < PICTURE_DIGIT_WIDTH; ++dx) {
    if ((bits & (1u << (PICTURE_DIGIT_WIDTH - 1 - dx))) == 0) continue;
    const std::uint64_t left = x + dx * size;
    if (left >= layout->width) break;
    fill(row, left, size <= layout->width - left ? size : layout->width - left, PICTURE_LABEL);
  }
}

// Left edge of cell column `column`, inside its grid line.
std::uint64_t cell_left(const picture_layout *layout, std::uint32_t column) {
  return layout->grid_left + 1 + column * (layout->cell_width + 1);
}

void draw_column_numbers(const picture_layout *layout, std::uint64_t y, std::uint8_t *row) {
  const std::uint32_t digit_row = static_cast<std::uint32_t>(y / layout->label_scale);
  const std::uint64_t digit_width = PICTURE_DIGIT_WIDTH * layout->label_scale;
  for (std::uint32_t column = 0; column < PICTURE_COLUMNS; ++column) {
    // Centred on the cell; a digit wider than its cell reaches past both edges.
    std::uint64_t x = cell_left(layout, column);
    if (layout->cell_width >= digit_width)
      x += (layout->cell_width - digit_width) / 2;
    else
      x -= (digit_width - layout->cell_width + 1) / 2;
    draw_digit_row(layout, row, x, column, digit_row);
  }
}

// The number of cell row `cell_row` where pixel row `inside` of the cells
// crosses it; the number is centred on the cells and cut to their height.
void draw_row_number(const picture_layout *layout, std::uint32_t cell_row, std::uint64_t inside,
                     std::uint8_t *row) {
  const std::int64_t digit_height = PICTURE_DIGIT_HEIGHT * layout->label_scale;
  const std::int64_t top = (static_cast<std::int64_t>(layout->cell_height) - digit_height) / 2;
  const std::int64_t offset = static_cast<std::int64_t>(inside) - top;
  if (offset < 0 || offset >= digit_height) return;

  const auto digit_row = static_cast<std::uint32_t>(offset / layout->label_scale);
  const std::uint64_t advance = (PICTURE_DIGIT_WIDTH + PICTURE_DIGIT_GAP) * layout->label_scale;
  for (std::uint32_t i = 0; i < layout->row_digits; ++i) {
    const std::uint32_t shift = 4 * (layout->row_digits - 1 - i);
    draw_digit_row(layout, row, layout->margin + i * advance, (cell_row >> shift) & 0xF, digit_row);
  }
}

// Pixel row font_row of a glyph, each font pixel `scale` picture pixels wide.
void draw_glyph_row(const psf_file *font, std::uint32_t scale, std::uint32_t glyph,
                    std::uint32_t font_row, std::uint8_t *out) {
  const std::uint32_t row_bytes = (font->psf_width + 7) / 8;
  const std::uint8_t *bits = font->psf_data +
                             static_cast<std::uint64_t>(glyph) * font->psf_charlen +
                             static_cast<std::uint64_t>(font_row) * row_bytes;
  for (std::uint32_t x = 0; x < font->psf_width; ++x) {
    const bool ink = (bits[x / 8] & (0x80u >> (x % 8))) != 0;
    fill(out, static_cast<std::uint64_t>(x) * scale, scale, ink ? PICTURE_INK : PICTURE_BACKGROUND);
  }
}

void draw_cells(const psf_file *font, const picture_layout *layout, std::uint32_t cell_row,
                std::uint64_t inside, std::uint8_t *row) {
  const auto font_row = static_cast<std::uint32_t>(inside / layout->scale);
  for (std::uint32_t column = 0; column < PICTURE_COLUMNS; ++column) {
    const std::uint64_t left = cell_left(layout, column);
    row[left - 1] = PICTURE_GRID;
    const std::uint64_t glyph = static_cast<std::uint64_t>(cell_row) * PICTURE_COLUMNS + column;
    if (glyph < font->psf_length)
      draw_glyph_row(font, layout->scale, static_cast<std::uint32_t>(glyph), font_row, row + left);
    else
      fill(row, left, layout->cell_width, PICTURE_EMPTY);
  }
  row[layout->grid_left + layout->grid_width - 1] = PICTURE_GRID;
}

}  // namespace

void picture_compose_row(const psf_file *font, const picture_layout *layout, std::uint64_t y,
                         std::uint8_t *row) {
  fill(row, 0, layout->width, PICTURE_BACKGROUND);
  const std::uint64_t labels_top = layout->margin;
  if (y >= labels_top && y - labels_top < PICTURE_DIGIT_HEIGHT * layout->label_scale) {
    draw_column_numbers(layout, y - labels_top, row);
    return;
  }
  if (y < layout->grid_top || y - layout->grid_top >= layout->grid_height) return;

  const std::uint64_t in_grid = y - layout->grid_top;
  const std::uint64_t pitch = layout->cell_height + 1;
  if (in_grid % pitch == 0) {
    fill(row, layout->grid_left, layout->grid_width, PICTURE_GRID);
    return;
  }
  const auto cell_row = static_cast<std::uint32_t>(in_grid / pitch);
  const std::uint64_t inside = in_grid % pitch - 1;
  draw_row_number(layout, cell_row, inside, row);
  draw_cells(font, layout, cell_row, inside, row);
}
