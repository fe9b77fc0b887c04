// Reading a text font description: bounded line reads, comments, the kind of
// a line and the decimal header values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

// A line is read into this many characters, its terminating zero included, so
// at most GLYVANE_LINE_SIZE - 1 characters of it are kept.
inline constexpr std::size_t GLYVANE_LINE_SIZE = 2000;

// Reads the next line into buf without its line feed and stores its length in
// *len. Characters after the first GLYVANE_LINE_SIZE - 1 are read up to the
// line feed and thrown away, as is everything from a zero byte on. Returns
// false at the end of the stream or on a read error when no character was
// read.
bool glyvane_read_line(std::FILE *fp, char (&buf)[GLYVANE_LINE_SIZE], std::size_t *len);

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
