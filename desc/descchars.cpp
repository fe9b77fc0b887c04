// Showing code points in comments: raw UTF-8 where a terminal or editor
// prints them visibly, "U+XXXX" where they would vanish, move the cursor or
// join another character.
#include "descchars.h"

namespace {

struct code_range {
  std::uint32_t first;
  std::uint32_t last;
};

// Blanks and characters without a picture of their own.
constexpr code_range invisible[] = {
    {0x0000, 0x0020}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
    {0x115F, 0x1160}, {0x1680, 0x1680}, {0x180B, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F},
    {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xD800, 0xDFFF}, {0xFDD0, 0xFDEF},
    {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF},
};

// Combining marks: drawn on the character before them.
constexpr code_range combining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x064B, 0x065F}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE20, 0xFE2F},
};

template <std::size_t count>
bool in_ranges(const code_range (&ranges)[count], std::uint32_t code_point) {
  for (const code_range &range : ranges)
    if (code_point >= range.first && code_point <= range.last) return true;
  return false;
}

bool shown_raw(std::uint32_t code_point, bool starts_entry) {
  // The mask test catches the last two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE, so
  // U+1FFFE and U+1FFFF go out as "U+" codes, like U+FFFE and U+FFFF.
  if (code_point > 0x10FFFF || (code_point & 0xFFFE) == 0xFFFE) return false;
  if (in_ranges(invisible, code_point)) return false;
  // A combining mark is shown raw only inside an entry, where it can join the character before it.
  return !starts_entry || !in_ranges(combining, code_point);
}

char *put_utf8(char *out, std::uint32_t code_point) {
  // UTF-8 takes one to four bytes by range. Example: U+00E9 is below 0x800, giving 0xC3 0xA9. Only
  // values that shown_raw passes reach here, so the value is at most U+10FFFF and never a
  // surrogate.
  if (code_point < 0x80) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<char>(0xC0 | code_point >> 6);
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | code_point >> 12);
    *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | code_point >> 18);
    *out++ = static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

char *put_code(char *out, std::uint32_t code_point) {
  constexpr char digits[] = "0123456789ABCDEF";
  *out++ = 'U';
  *out++ = '+';
  // Leading zero digits are skipped, but the shift never drops below 12, so at least four digits
  // are written: 0x41 gives "U+0041" and 0x1F600 gives "U+1F600". The longest output is "U+" and
  // eight digits, ten bytes, which is DESC_SHOWN_MAX.
  int shift = 28;
  while (shift > 12 && (code_point >> shift) == 0)
    shift -= 4;
  for (; shift >= 0; shift -= 4)
    *out++ = digits[code_point >> shift & 0xF];
  return out;
}

}  // namespace

char *desc_put_shown(char *out, std::uint32_t code_point, bool starts_entry) {
  return shown_raw(code_point, starts_entry) ? put_utf8(out, code_point)
                                             : put_code(out, code_point);
}
