// Rows drawn in place: a line is measured, checked and turned into its
// bytes in one pass, eight pixel characters to a byte, with no copy and no
// call per line.
#include "descrows.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "descsyntax.h"

namespace {

constexpr std::size_t max_kept = DESC_LINE_SIZE - 1;

// Whole bytes of the longest run of pixels a kept line can hold.
constexpr std::size_t row_scratch = (max_kept + 1) / 8;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Flags each byte of a word that is zero, and only those.
std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7F;
  return ~(((word & low_bits) + low_bits) | word) & ~low_bits;
}

// Skips blanks and tabs, a word at a time while eight characters are left:
// an indented row starts with a few of them. The first character is the
// word's lowest byte.
const char *skip_blanks(const char *p, const char *stop) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    for (; stop - p >= 8; p += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t blanks =
          zero_bytes(word ^ (ones * ' ')) | zero_bytes(word ^ (ones * '\t'));
      const std::uint64_t others = ~blanks & (ones << 7);
      if (others != 0) return p + std::countr_zero(others) / 8;
    }
  }
  while (p != stop && is_blank(*p))
    ++p;
  return p;
}

// A row line found at the start of the data: its pixel characters as whole
// bytes and a tail of fewer than eight, and the characters the line takes,
// its line feed included.
struct row_line {
  std::size_t bytes;
  std::uint32_t pixels;
  int tail_bits;
  std::size_t length;
};

bool is_pixel(char c) {
  return c == '#' || c == '-';
}

// The bits of up to seven pixel characters, from bit 7 down, and where
// they end.
const char *take_tail(const char *p, const char *stop, int *bits) {
  *bits = 0;
  for (int bit = 0x80; p != stop && bit != 0 && is_pixel(*p); ++p, bit >>= 1)
    if (*p == '#') *bits |= bit;
  return p;
}

// Where the line feed stands that ends a line after its pixels: at p, or
// after blanks and a carriage return; null when something else comes first
// or the characters run out.
const char *line_feed_after(const char *p, const char *stop) {
  if (p != stop && *p == '\n') return p;
  p = skip_blanks(p, stop);
  if (p != stop && *p == '\r') ++p;
  return p != stop && *p == '\n' ? p : nullptr;
}

// Measures the line among the size characters at start as a row of at most
// room pixels and puts its whole bytes at out; false when the line has some
// other shape. Its line feed must come within the characters a line keeps,
// so no more than those are looked at. A word is taken only where a pixel
// character starts it, so that the usual row ends without a failed word.
bool measure_row(const char *start, std::size_t size, std::uint32_t room, std::uint8_t *out,
                 row_line *row) {
  const char *const stop = start + (size < max_kept + 1 ? size : max_kept + 1);
  const char *p = skip_blanks(start, stop);
  const char *const run = p;
  std::size_t bytes = 0;
  int tail_bits = 0;
  for (;;) {
    if (stop - p < 8) {
      p = take_tail(p, stop, &tail_bits);
      break;
    }
    const int byte = desc_eight_pixels(p);
    if (byte < 0) {
      p = take_tail(p, stop, &tail_bits);
      break;
    }
    out[bytes++] = static_cast<std::uint8_t>(byte);
    p += 8;
    if (p == stop || !is_pixel(*p)) break;
  }
  const auto pixels = static_cast<std::size_t>(p - run);
  const char *const feed = line_feed_after(p, stop);
  if (feed == nullptr || pixels == 0 || pixels > room) return false;
  *row = row_line{bytes, static_cast<std::uint32_t>(pixels), tail_bits,
                  static_cast<std::size_t>(feed - start) + 1};
  return true;
}

// The usual row, tried before measure_row: one or two bytes' worth of pixel
// characters after any blanks, and the line feed right after them, far
// enough from the end of the data and of what a line keeps that no pixel
// character needs a bounds check.
bool measure_usual_row(const char *start, std::size_t size, std::uint32_t room, std::uint8_t *out,
                       row_line *row) {
  if (size <= 16 || room < 8) return false;
  const char *p = start;
  if (is_blank(*p)) {
    const char *const stop = start + (size < max_kept + 1 ? size : max_kept + 1);
    p = skip_blanks(p, stop);
    if (stop - p <= 16) return false;
  }
  const int first = desc_eight_pixels(p);
  if (first < 0) return false;
  out[0] = static_cast<std::uint8_t>(first);
  const auto indent = static_cast<std::size_t>(p - start);
  if (p[8] == '\n') {
    *row = row_line{1, 8, 0, indent + 9};
    return true;
  }
  if (room < 16 || p[16] != '\n') return false;
  const int second = desc_eight_pixels(p + 8);
  if (second < 0) return false;
  out[1] = static_cast<std::uint8_t>(second);
  *row = row_line{2, 16, 0, indent + 17};
  return true;
}

}  // namespace

// The bytes go first into a scratch row, so that a line that proves not to
// be a row leaves the bitmap as it was. The position lives in locals: stores
// through the bitmap's byte pointer could change any field as far as the
// compiler knows.
std::size_t desc_take_rows(desc_lines *lines, desc_canvas *canvas) {
  std::uint8_t bytes[row_scratch];
  const std::uint32_t width = canvas->width;
  const std::uint32_t height = canvas->height;
  const std::uint32_t row_bytes = canvas->row_bytes;
  std::uint32_t row = canvas->row;
  std::uint32_t column = canvas->column;
  std::uint8_t *row_start = canvas->bitmap + std::size_t{row} * row_bytes;
  const char *const data = lines->data;
  const std::size_t end = lines->end;
  std::size_t pos = lines->pos;
  std::size_t taken = 0;
  bool finished = canvas->finished;
  while (!finished && column % 8 == 0) {
    row_line line;
    if (!measure_usual_row(data + pos, end - pos, width - column, bytes, &line) &&
        !measure_row(data + pos, end - pos, width - column, bytes, &line))
      break;
    std::uint8_t *const out = row_start + column / 8;
    if (line.bytes == 1)
      *out = bytes[0];  // the usual row of a narrow font, without a call
    else
      std::memcpy(out, bytes, line.bytes);
    if (const std::uint32_t tail = line.pixels % 8; tail != 0) {
      // Only the pixels given change; the rest of the byte keeps its bits.
      const auto mask = static_cast<std::uint8_t>(0xFF00u >> tail);
      out[line.bytes] = static_cast<std::uint8_t>((out[line.bytes] & ~mask) | line.tail_bits);
    }
    column += line.pixels;
    if (column == width) {
      column = 0;
      row_start += row_bytes;
      finished = ++row == height;
    }
    pos += line.length;
    ++taken;
  }
  canvas->row = row;
  canvas->column = column;
  canvas->finished = finished;
  lines->pos = pos;
  return taken;
}
