// The usual "Unicode" value, "[xxxxxxxx];" entries or "[xxxx+yyyy];"
// sequences, checked and turned into code points as its characters go by.
#include "desccodes.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The value of each character as a hex digit, or -1.
constexpr struct hex_table {
  std::int8_t value[256];
  constexpr hex_table() : value() {
    for (int c = 0; c < 256; ++c)
      value[c] = c >= '0' && c <= '9'   ? static_cast<std::int8_t>(c - '0')
                 : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                 : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
                                        : std::int8_t{-1};
  }
} hex_digits;

int hex_digit(char c) {
  return hex_digits.value[static_cast<unsigned char>(c)];
}

// A value's characters being read: the position and the end.
struct scan {
  const char *p;
  const char *end;

  bool take(char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  }
  bool at(char c) const { return p != end && *p == c; }
  void skip_blanks() {
    while (p != end && is_blank(*p))
      ++p;
  }
};

// Hex digits after an optional "0x" or "0X", of a value that fits in 32 bits.
// The position is kept in a local, where no store can change it.
bool take_number(scan &s, std::uint32_t *value) {
  const char *p = s.p;
  const char *const end = s.end;
  if (end - p >= 3 && p[0] == '0' && (p[1] | 0x20) == 'x' && hex_digit(p[2]) >= 0) p += 2;
  if (p == end || hex_digit(*p) < 0) return false;
  std::uint32_t number = 0;
  if (end - p >= 8) {
    // The written form's eight digits at once: a digit that is none shows as
    // a negative value.
    int any = 0;
    std::uint32_t eight = 0;
    for (int i = 0; i < 8; ++i) {
      const int digit = hex_digit(p[i]);
      any |= digit;
      eight = eight << 4 | static_cast<std::uint32_t>(digit & 0xF);
    }
    if (any >= 0) {
      number = eight;
      p += 8;
    }
  }
  for (int digit; p != end && (digit = hex_digit(*p)) >= 0; ++p) {
    if (number > 0x0FFFFFFFu) return false;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  s.p = p;
  *value = number;
  return true;
}

bool put(desc_codes *codes, std::uint32_t code) {
  if (codes->count == DESC_CODES_MAX) return false;
  codes->codes[codes->count++] = code;
  return true;
}

// The rest of a sequence after its first value: { "+" number blanks } [ "+" ]
// "]", at a "+".
bool take_sequence_rest(scan &s, desc_codes *codes) {
  while (s.take('+')) {
    if (s.at(']')) break;
    std::uint32_t value = 0;
    if (!take_number(s, &value) || !put(codes, value)) return false;
    s.skip_blanks();
  }
  return s.take(']');
}

// One entry: "[" blanks number blanks "]" for a single code point, which
// no sequence may come before; "[+]", or "[" number blanks { "+" number
// blanks } [ "+" ] "]" with at least one "+", for a sequence. Whether it is
// a sequence shows at its first "+".
bool take_entry(scan &s, desc_codes *codes, bool *sequence_seen) {
  if (!s.take('[')) return false;
  if (s.take('+')) {
    *sequence_seen = true;
    return put(codes, PSF_SEQUENCE_MARK) && s.take(']');
  }
  const char *const first = s.p;
  s.skip_blanks();
  const bool indented = s.p != first;
  std::uint32_t value = 0;
  if (!take_number(s, &value)) return false;
  s.skip_blanks();
  if (!s.at('+')) return !*sequence_seen && s.take(']') && put(codes, value);
  *sequence_seen = true;
  return !indented && put(codes, PSF_SEQUENCE_MARK) && put(codes, value) &&
         take_sequence_rest(s, codes);
}

}  // namespace

bool desc_codes_read(std::string_view value, desc_codes *codes) {
  codes->count = 0;
  scan s{value.data(), value.data() + value.size()};
  bool sequence_seen = false;
  while (s.p != s.end) {
    if (s.take(';')) continue;
    if (!take_entry(s, codes, &sequence_seen)) return false;
    // The entry ends at its ";" or at the end of the value.
    if (s.p != s.end && !s.take(';')) return false;
  }
  return true;
}

int desc_codes_add(psf_file *font, std::uint16_t glyph, const desc_codes *codes) {
  if (glyph >= font->psf_length) return PSF_E_RANGE;
  for (std::size_t i = 0; i < codes->count; ++i)
    if (const int rc = psf_unicode_add(font, glyph, codes->codes[i]); rc != PSF_E_OK) return rc;
  return PSF_E_OK;
}
