// Telling a "Unicode" value in the text notation from text that the
// notation's reader would take for something else.
#include "descucs.h"

#include <cstddef>
#include <cstdint>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A text being parsed: the characters and the position reached.
struct cursor {
  std::string_view text;
  std::size_t pos;

  bool at_end() const { return pos == text.size(); }
  bool take(char c) {
    if (at_end() || text[pos] != c) return false;
    ++pos;
    return true;
  }
  void skip_blanks() {
    while (!at_end() && is_blank(text[pos]))
      ++pos;
  }
};

// Hex digits, after an optional "0x" or "0X".
bool take_number(cursor &at) {
  const std::string_view rest = at.text.substr(at.pos);
  if (rest.size() >= 3 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') && is_hex(rest[2]))
    at.pos += 2;
  if (at.at_end() || !is_hex(at.text[at.pos])) return false;
  while (!at.at_end() && is_hex(at.text[at.pos]))
    ++at.pos;
  return true;
}

// "[" blanks number blanks "]".
bool is_single_entry(std::string_view token) {
  cursor at{token, 0};
  if (!at.take('[')) return false;
  at.skip_blanks();
  if (!take_number(at)) return false;
  at.skip_blanks();
  return at.take(']') && at.at_end();
}

// "[+]", or "[" number blanks { "+" number blanks } [ "+" ] "]" with at
// least one "+".
bool is_sequence_entry(std::string_view token) {
  cursor at{token, 0};
  if (!at.take('[')) return false;
  if (at.take('+')) return at.take(']') && at.at_end();
  bool joined = false;
  do {
    if (!take_number(at)) return false;
    at.skip_blanks();
    if (!at.take('+')) break;
    joined = true;
  } while (!at.at_end() && at.text[at.pos] != ']');
  return joined && at.take(']') && at.at_end();
}

// Whether psf_unicode_from_string reads a number at the start of text: white
// space, an optional sign and "0x", hex digits of a value that fits in 32
// bits.
bool library_reads_number(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_space(text[pos]))
    ++pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  cursor at{text, pos};
  if (!take_number(at)) return false;
  std::uint32_t value = 0;
  for (; pos < at.pos; ++pos) {
    const char c = text[pos];
    if (c == 'x' || c == 'X') continue;
    if (value > 0x0FFFFFFFu) return false;
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// Whether psf_unicode_from_string takes the token: it skips the first
// character, then reads one number, or for a token with a "+" a number at
// each letter or digit it reaches, going on after each "+".
bool library_takes(std::string_view token, bool sequence) {
  if (!sequence) return library_reads_number(token.substr(1));
  for (std::size_t pos = 1; pos < token.size() && is_alnum(token[pos]);) {
    if (!library_reads_number(token.substr(pos))) return false;
    const std::size_t plus = token.find('+', pos);
    pos = plus == std::string_view::npos ? token.size() : plus + 1;
  }
  return true;
}

}  // namespace

bool desc_unicode_misread(std::string_view value) {
  while (!value.empty()) {
    const std::size_t end = value.find(';');
    const std::string_view token = value.substr(0, end);
    value.remove_prefix(end == std::string_view::npos ? value.size() : end + 1);
    if (token.empty()) continue;
    const bool sequence = token.find('+') != std::string_view::npos;
    const bool in_form = sequence ? is_sequence_entry(token) : is_single_entry(token);
    if (!in_form && library_takes(token, sequence)) return true;
  }
  return false;
}
