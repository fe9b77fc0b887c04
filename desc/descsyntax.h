// The syntax of a text font description's lines: comments, the kind of a
// line, section names, decimal header values and runs of pixel characters.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The line without its comment: everything from the first "//" on is cut.
std::string_view desc_strip_comment(std::string_view line);

enum class desc_line_kind { section, variable, pixels };

struct desc_line {
  desc_line_kind kind;
  std::string_view name;   // variable: everything before the first ": "
  std::string_view value;  // variable: after the ": ", leading blanks skipped
};

// Sorts a line (already without its comment, not empty) into its kind.
desc_line desc_classify(std::string_view line);

// True for a section line whose four characters after the "%" are word.
bool desc_section_is(std::string_view line, std::string_view word);

enum class desc_number { ok, out_of_range };

// Reads a decimal integer as "%d" does: white space skipped, an optional
// sign, digits up to the first other character; no digits give 0. A value
// outside the signed 32-bit range is refused instead of wrapping.
desc_number desc_parse_decimal(std::string_view text, std::int32_t *value);

// The byte that eight pixel characters draw, "#" as a set bit and the first
// character in bit 7, or -1 when one of them is no pixel character.
inline int desc_eight_pixels(const char *chars) {
  if constexpr (std::endian::native != std::endian::little) {
    int byte = 0;
    for (int i = 0; i < 8; ++i) {
      if (chars[i] != '#' && chars[i] != '-') return -1;
      byte = byte << 1 | (chars[i] == '#');
    }
    return byte;
  }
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
bool desc_only_pixels(std::string_view line);
