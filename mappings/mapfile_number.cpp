// Hexadecimal numbers in text map files, read with explicit bounds so that a
// value too large for 32 bits is reported instead of silently changed.
#include "mappings_internal.h"

namespace {

// The characters that the formatted-input conversions skip.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

HexNumber mapfile_read_hex(const char *text) {
  const char *p = text;
  while (is_space(*p))
    ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
  if (hex_digit(*p) < 0) return {HexStatus::none, 0, text};

  std::uint32_t magnitude = 0;
  bool too_large = false;
  for (int digit; (digit = hex_digit(*p)) >= 0; ++p) {
    if (magnitude > 0x0FFFFFFFu) too_large = true;
    magnitude = magnitude << 4 | static_cast<std::uint32_t>(digit);
  }
  if (too_large) return {HexStatus::too_large, 0, p};
  return {HexStatus::ok, negative ? 0u - magnitude : magnitude, p};
}
