// The one-line text form of a glyph's Unicode list: "[0000xxxx];" for each
// single code point, "[0000xxxx+0000yyyy];" for each sequence, written from a
// list and read back into a font's directory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "psfalloc.h"
#include "psflib.h"

namespace {

// The longest piece one node can add: "[", eight digits, "];".
constexpr std::size_t kMaxPieceLength = 12;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kSeparator = ';';

// ---------------------------------------------------------------------------
// Writing

enum class WriteMode { single, sequence_start, sequence };

char *put_hex8(char *out, std::uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4)
    *out++ = kHexDigits[(value >> shift) & 0xF];
  return out;
}

char *put_text(char *out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

bool ends_sequence(const psf_unicode_dirent *node) {
  return node->ud_next == nullptr || node->ud_next->ud_token == PSF_SEQUENCE_MARK;
}

// Writes the whole list into out, which has room for kMaxPieceLength bytes
// per node plus the terminating zero.
void write_list(const psf_unicode_dirent *head, char *out) {
  WriteMode mode = WriteMode::single;
  for (const psf_unicode_dirent *node = head; node != nullptr; node = node->ud_next) {
    if (node->ud_token == PSF_SEQUENCE_MARK) {
      mode = WriteMode::sequence_start;
      continue;
    }
    if (mode == WriteMode::single) {
      out = put_text(out, "[");
      out = put_hex8(out, node->ud_token);
      out = put_text(out, "];");
      continue;
    }
    if (mode == WriteMode::sequence_start) {
      out = put_text(out, "[");
      mode = WriteMode::sequence;
    }
    out = put_hex8(out, node->ud_token);
    out = put_text(out, ends_sequence(node) ? "];" : "+");
  }
  *out = '\0';
}

// ---------------------------------------------------------------------------
// Reading

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a hexadecimal number at the start of text the way "%lx" does: blanks,
// an optional sign, an optional 0x/0X, then hex digits. A value wider than 32
// bits is refused rather than cut down to some other code point.
int read_hex(std::string_view text, std::uint32_t *value) {
  std::size_t pos = 0;
  while (pos < text.size() && is_space(text[pos]))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // "0x" not followed by a digit reads as the number 0, as "%lx" does.
  if (text.size() - pos >= 3 && text[pos] == '0' &&
      (text[pos + 1] == 'x' || text[pos + 1] == 'X') && hex_value(text[pos + 2]) >= 0)
    pos += 2;
  if (pos >= text.size() || hex_value(text[pos]) < 0) return PSF_E_BADSTRING;
  std::uint32_t result = 0;
  for (; pos < text.size() && hex_value(text[pos]) >= 0; ++pos) {
    if (result > 0x0FFFFFFFu) return PSF_E_BADSTRING;
    result = (result << 4) | static_cast<std::uint32_t>(hex_value(text[pos]));
  }
  *value = negative ? 0u - result : result;
  return PSF_E_OK;
}

// Where the next value of a sequence starts: just after the next "+". Without
// one the sequence is over; a "]" would end it just the same, not being a
// letter or digit.
std::size_t next_sequence_value(std::string_view token, std::size_t pos) {
  const std::size_t plus = token.find('+', pos);
  return plus != std::string_view::npos ? plus + 1 : token.size();
}

// A token with a "+": the marker, then each value up to the first character
// that cannot start one. The first character is taken to be the "[".
int read_sequence(psf_file *font, std::uint16_t glyph, std::string_view token) {
  int rc = psf_unicode_add(font, glyph, PSF_SEQUENCE_MARK);
  if (rc != PSF_E_OK) return rc;
  std::size_t pos = 1;
  while (pos < token.size() && is_alnum(token[pos])) {
    std::uint32_t value = 0;
    rc = read_hex(token.substr(pos), &value);
    if (rc != PSF_E_OK) return rc;
    rc = psf_unicode_add(font, glyph, value);
    if (rc != PSF_E_OK) return rc;
    pos = next_sequence_value(token, pos);
  }
  return PSF_E_OK;
}

// A token without a "+": one value after the first character; anything after
// the number is ignored.
int read_single(psf_file *font, std::uint16_t glyph, std::string_view token) {
  std::uint32_t value = 0;
  int rc = read_hex(token.substr(1), &value);
  if (rc != PSF_E_OK) return rc;
  return psf_unicode_add(font, glyph, value);
}

// Cuts the text at every ";" and reads the non-empty pieces in order.
int read_tokens(psf_file *font, std::uint16_t glyph, char *text) {
  bool sequence_seen = false;
  char *next = text;
  while (*next != '\0') {
    char *start = next;
    while (*next != '\0' && *next != kSeparator)
      ++next;
    if (*next == kSeparator) *next++ = '\0';
    std::string_view token(start);
    if (token.empty()) continue;
    int rc;
    if (token.find('+') != std::string_view::npos) {
      sequence_seen = true;
      rc = read_sequence(font, glyph, token);
    } else {
      // Single code points must all come before the first sequence.
      rc = sequence_seen ? PSF_E_BADSTRING : read_single(font, glyph, token);
    }
    if (rc != PSF_E_OK) return rc;
  }
  return PSF_E_OK;
}

}  // namespace

int psf_unicode_to_string(const psf_unicode_dirent *head, char **text) {
  std::size_t count = 0;
  for (const psf_unicode_dirent *node = head; node != nullptr; node = node->ud_next)
    ++count;
  std::size_t size = 0;
  if (__builtin_mul_overflow(count, kMaxPieceLength, &size) ||
      __builtin_add_overflow(size, 1, &size))
    return PSF_E_NOMEM;
  char *out = static_cast<char *>(psf_malloc(size));
  if (out == nullptr) return PSF_E_NOMEM;
  write_list(head, out);
  *text = out;
  return PSF_E_OK;
}

int psf_unicode_from_string(psf_file *font, std::uint16_t glyph, const char *text) {
  if (glyph >= font->psf_length) return PSF_E_RANGE;
  if (text == nullptr) return PSF_E_BADSTRING;
  std::size_t length = std::strlen(text);
  char *copy = static_cast<char *>(psf_malloc(length + 1));
  if (copy == nullptr) return PSF_E_NOMEM;
  std::memcpy(copy, text, length + 1);
  int rc = read_tokens(font, glyph, copy);
  psf_free(copy);
  return rc;
}
