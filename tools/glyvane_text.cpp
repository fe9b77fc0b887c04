// Reading a text font description: bounded line reads, comments, the kind of
// a line and the decimal header values.
#include "glyvane_text.h"

#include <algorithm>

namespace {

constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool glyvane_read_line(std::FILE *fp, char (&buf)[GLYVANE_LINE_SIZE], std::size_t *len) {
  std::size_t kept = 0;
  bool cut = false;  // a zero byte or the buffer's end: keep nothing more
  bool any = false;
  int c;
  while ((c = std::getc(fp)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (c == '\0') cut = true;
    if (cut) continue;
    buf[kept++] = static_cast<char>(c);
    if (kept == GLYVANE_LINE_SIZE - 1) cut = true;
  }
  buf[kept] = '\0';
  *len = kept;
  return any;
}

std::string_view glyvane_strip_comment(std::string_view line) {
  std::size_t comment = line.find("//");
  return comment == std::string_view::npos ? line : line.substr(0, comment);
}

glyvane_line glyvane_classify(std::string_view line) {
  if (!line.empty() && line.front() == '%') return {glyvane_line_kind::section, {}, {}};
  std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return {glyvane_line_kind::pixels, {}, line};
  std::string_view value = line.substr(colon + 2);
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  return {glyvane_line_kind::variable, line.substr(0, colon), value};
}

bool glyvane_section_is(std::string_view line, std::string_view word) {
  return line.size() > word.size() && line.front() == '%' && line.substr(1, word.size()) == word;
}

glyvane_number glyvane_parse_decimal(std::string_view text, std::int32_t *value) {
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
    if (magnitude > limit) return glyvane_number::out_of_range;
  }
  *value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return glyvane_number::ok;
}
