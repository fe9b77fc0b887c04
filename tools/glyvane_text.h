// Reading a text font description: bounded line reads, comments, the kind of
// a line and the decimal header values.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

// A line is read into this many characters, its terminating zero included, so
// at most GLYVANE_LINE_SIZE - 1 characters of it are kept.
inline constexpr std::size_t GLYVANE_LINE_SIZE = 2000;

// The lines of a stream. A regular file is taken in blocks and split here;
// any other stream (a pipe, a terminal) is read a character at a time, so
// that the reader takes nothing beyond the line it returns and a "%STOP" line
// typed at a terminal ends the input at once.
struct glyvane_reader {
  std::FILE *fp;
  bool blocks;
  std::size_t pos;   // next character of block
  std::size_t end;   // characters in block
  std::size_t zero;  // the block's first zero byte from pos on, or end
  char block[1 << 16];
};

void glyvane_reader_init(glyvane_reader *reader, std::FILE *fp);

// Reads the next line, without its line feed, into *line, which stays valid
// until the next call: a view of the reader's block when the line lies whole
// in it, else of buf. Characters after the first GLYVANE_LINE_SIZE - 1 are
// read up to the line feed and thrown away, as is everything from a zero byte
// on. Returns false at the end of the stream or on a read error when no
// character was read.
bool glyvane_read_line(glyvane_reader *reader, char (&buf)[GLYVANE_LINE_SIZE],
                       std::string_view *line);

// The line without its comment: everything from the first "//" on is cut.
std::string_view glyvane_strip_comment(std::string_view line);

enum class glyvane_line_kind { section, variable, pixels };

struct glyvane_line {
  glyvane_line_kind kind;
  std::string_view name;   // variable: everything before the first ": "
  std::string_view value;  // variable: after the ": ", leading blanks skipped
};

// Sorts a line (already without its comment, not empty) into its kind.
glyvane_line glyvane_classify(std::string_view line);

// True for a section line whose four characters after the "%" are word.
bool glyvane_section_is(std::string_view line, std::string_view word);

enum class glyvane_number { ok, out_of_range };

// Reads a decimal integer as "%d" does: white space skipped, an optional
// sign, digits up to the first other character; no digits give 0. A value
// outside the signed 32-bit range is refused instead of wrapping.
glyvane_number glyvane_parse_decimal(std::string_view text, std::int32_t *value);

// The byte that eight pixel characters draw, "#" as a set bit and the first
// character in bit 7, or -1 when one of them is no pixel character.
inline int glyvane_eight_pixels(const char *chars) {
  if constexpr (std::endian::native != std::endian::little) return -1;
  // The characters as one word, the first in the lowest byte. "-" is 0x2D
  // and "#" 0x23, so a pixel character XOR "-" is 0 or 0x0E; its bit 1 marks
  // ink, and one multiplication gathers the eight marks.
  constexpr std::uint64_t ones = 0x0101010101010101;
  std::uint64_t word = 0;
  std::memcpy(&word, chars, sizeof word);
  const std::uint64_t diff = word ^ (ones * '-');
  const std::uint64_t ink = (diff >> 1) & ones;
  if (diff != ink * 0x0E) return -1;
  return static_cast<int>((ink * 0x8040201008040201) >> 56);
}

// True when the line is not empty and holds nothing but "#" and "-": a pixel
// line without comment, blanks or anything else to look at.
bool glyvane_only_pixels(std::string_view line);
