// Drawing pixel characters into a glyph, a character at a time where they
// are mixed with other characters and a byte at a time where eight of them
// stand together at a byte boundary.
#include "descdraw.h"

#include <cstddef>
#include <cstring>

#include "descsyntax.h"

namespace {

// The longest run of pixels desc_draw_row takes; longer lines (which a
// description's reader never hands out) go the slow way.
constexpr std::size_t max_row_chars = 2048;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_pixel(char c) {
  return c == '#' || c == '-';
}

// Moves the position on by pixels drawn in the current row, which they fit.
void advance(desc_canvas *canvas, std::uint32_t pixels) {
  canvas->column += pixels;
  if (canvas->column < canvas->width) return;
  canvas->column = 0;
  if (++canvas->row == canvas->height) canvas->finished = true;
}

// The line without the blanks around it.
std::string_view trim_blanks(std::string_view line) {
  std::size_t first = 0;
  std::size_t last = line.size();
  while (first < last && is_blank(line[first]))
    ++first;
  while (last > first && is_blank(line[last - 1]))
    --last;
  return line.substr(first, last - first);
}

// The bits that up to seven pixel characters draw, from bit 7 down; -1 when
// one of them is no pixel character.
int partial_byte(std::string_view chars) {
  int bits = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!is_pixel(chars[i])) return -1;
    if (chars[i] == '#') bits |= 0x80 >> i;
  }
  return bits;
}

}  // namespace

void desc_canvas_restart(desc_canvas *canvas) {
  canvas->row = 0;
  canvas->column = 0;
  canvas->finished = false;
}

// Row and column live in locals here: stores through the bitmap's byte
// pointer could change any canvas field as far as the compiler knows. Whole
// bytes of a row, drawn by eight pixel characters in a row, are set at once.
void desc_draw_pixels(desc_canvas *canvas, std::string_view pixels) {
  if (canvas->finished) return;
  const std::uint32_t width = canvas->width;
  const std::uint32_t height = canvas->height;
  const std::uint32_t row_bytes = canvas->row_bytes;
  std::uint8_t *row_start = canvas->bitmap + std::size_t{canvas->row} * row_bytes;
  std::uint32_t row = canvas->row;
  std::uint32_t column = canvas->column;
  for (std::size_t at = 0; at < pixels.size();) {
    int whole = -1;
    if (column % 8 == 0 && width - column >= 8 && pixels.size() - at >= 8)
      whole = desc_eight_pixels(pixels.data() + at);
    if (whole >= 0) {
      row_start[column / 8] = static_cast<std::uint8_t>(whole);
      column += 8;
      at += 8;
    } else {
      const char c = pixels[at++];
      if (!is_pixel(c)) continue;
      std::uint8_t &byte = row_start[column / 8];
      const auto mask = static_cast<std::uint8_t>(0x80u >> (column % 8));
      byte = static_cast<std::uint8_t>(c == '#' ? byte | mask : byte & ~mask);
      ++column;
    }
    if (column == width) {
      column = 0;
      row_start += row_bytes;
      if (++row == height) {
        canvas->finished = true;
        break;
      }
    }
  }
  canvas->row = row;
  canvas->column = column;
}

// Each eight characters are checked and turned into their byte in one step,
// and the bytes go into the row once the whole run has proved to be pixels.
bool desc_draw_row(desc_canvas *canvas, std::string_view line) {
  const std::string_view run = trim_blanks(line);
  const std::uint32_t column = canvas->column;
  if (canvas->finished || run.empty() || run.size() > max_row_chars || column % 8 != 0 ||
      canvas->width - column < run.size())
    return false;
  std::uint8_t bytes[max_row_chars / 8];
  const std::size_t count = run.size() / 8;
  for (std::size_t i = 0; i < count; ++i) {
    const int byte = desc_eight_pixels(run.data() + 8 * i);
    if (byte < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(byte);
  }
  const std::size_t tail = run.size() % 8;
  const int tail_bits = partial_byte(run.substr(8 * count));
  if (tail_bits < 0) return false;

  std::uint8_t *const out =
      canvas->bitmap + std::size_t{canvas->row} * canvas->row_bytes + column / 8;
  if (count == 1)
    *out = bytes[0];  // the usual row of a narrow font, without a call
  else
    std::memcpy(out, bytes, count);
  if (tail != 0) {
    // Only the pixels given change; the rest of the byte keeps its bits.
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> tail);
    out[count] = static_cast<std::uint8_t>((out[count] & ~mask) | tail_bits);
  }
  advance(canvas, static_cast<std::uint32_t>(run.size()));
  return true;
}
