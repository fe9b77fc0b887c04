// The syntax of a text font description's lines: comments, the kind of a
// line, section names and the decimal header values.
#include "descsyntax.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string_view desc_strip_comment(std::string_view line) {
  std::size_t comment = line.find("//");
  return comment == std::string_view::npos ? line : line.substr(0, comment);
}

desc_line desc_classify(std::string_view line) {
  // Any line starting with "%" is a section; its name is checked later by desc_section_is, so name
  // and value stay empty.
  if (!line.empty() && line.front() == '%') return {desc_line_kind::section, {}, {}};
  std::size_t colon = line.find(": ");
  // Without ": " the whole line is taken as pixels, so "Width:5" lands here rather than as a
  // variable.
  if (colon == std::string_view::npos) return {desc_line_kind::pixels, {}, line};
  std::string_view value = line.substr(colon + 2);
  // When the value is all blanks, find_first_not_of gives npos and the min clamps the cut to the
  // whole value, leaving it empty.
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  return {desc_line_kind::variable, line.substr(0, colon), value};
}

bool desc_section_is(std::string_view line, std::string_view word) {
  // The size test keeps the substr inside the line; text after the word still matches, so "%PSF2
  // font" counts as "PSF2".
  return line.size() > word.size() && line.front() == '%' && line.substr(1, word.size()) == word;
}

desc_number desc_parse_decimal(std::string_view text, std::int32_t *value) {
  std::size_t pos = 0;
  while (pos < text.size() && is_space(text[pos]))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Magnitude limit: 2^31 for a negative value, 2^31 - 1 otherwise.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t magnitude = 0;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    // Checking after each digit keeps magnitude at most 2^31 * 10 + 9, far inside 64 bits;
    // "-2147483648" ends exactly at its limit and is kept.
    if (magnitude > limit) return desc_number::out_of_range;
  }
  *value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return desc_number::ok;
}

bool desc_only_pixels(std::string_view line) {
  std::size_t i = 0;
  for (; line.size() - i >= 8; i += 8)
    if (desc_eight_pixels(line.data() + i) < 0) return false;
  for (; i < line.size(); ++i)
    if (line[i] != '#' && line[i] != '-') return false;
  return !line.empty();
}
