// The small hexadecimal digit font of the picture labels: 4 pixels wide and
// 7 high, one byte per row, bit 3 the leftmost pixel.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t PICTURE_DIGIT_WIDTH = 4;
inline constexpr std::uint32_t PICTURE_DIGIT_HEIGHT = 7;
// Blank digit pixels between two digits of a row number.
inline constexpr std::uint32_t PICTURE_DIGIT_GAP = 1;

// 0 and D, 8 and B differ by their left side: round for the digits, square
// for the letters.
inline constexpr std::uint8_t picture_digits[16][PICTURE_DIGIT_HEIGHT] = {
    {0b0110, 0b1001, 0b1001, 0b1001, 0b1001, 0b1001, 0b0110},  // 0
    {0b0010, 0b0110, 0b0010, 0b0010, 0b0010, 0b0010, 0b0111},  // 1
    {0b0110, 0b1001, 0b0001, 0b0010, 0b0100, 0b1000, 0b1111},  // 2
    {0b0110, 0b1001, 0b0001, 0b0110, 0b0001, 0b1001, 0b0110},  // 3
    {0b0001, 0b0011, 0b0101, 0b1001, 0b1111, 0b0001, 0b0001},  // 4
    {0b1111, 0b1000, 0b1110, 0b0001, 0b0001, 0b1001, 0b0110},  // 5
    {0b0110, 0b1000, 0b1000, 0b1110, 0b1001, 0b1001, 0b0110},  // 6
    {0b1111, 0b0001, 0b0010, 0b0010, 0b0100, 0b0100, 0b0100},  // 7
    {0b0110, 0b1001, 0b1001, 0b0110, 0b1001, 0b1001, 0b0110},  // 8
    {0b0110, 0b1001, 0b1001, 0b0111, 0b0001, 0b0001, 0b0110},  // 9
    {0b0110, 0b1001, 0b1001, 0b1111, 0b1001, 0b1001, 0b1001},  // A
    {0b1110, 0b1001, 0b1001, 0b1110, 0b1001, 0b1001, 0b1110},  // B
    {0b0110, 0b1001, 0b1000, 0b1000, 0b1000, 0b1001, 0b0110},  // C
    {0b1110, 0b1001, 0b1001, 0b1001, 0b1001, 0b1001, 0b1110},  // D
    {0b1111, 0b1000, 0b1000, 0b1110, 0b1000, 0b1000, 0b1111},  // E
    {0b1111, 0b1000, 0b1000, 0b1110, 0b1000, 0b1000, 0b1000},  // F
};

constexpr bool picture_digits_fit_their_width() {
  for (const auto &digit : picture_digits) {
    for (std::uint8_t row : digit) {
      if (row >> PICTURE_DIGIT_WIDTH != 0) return false;
    }
  }
  return true;
}

static_assert(picture_digits_fit_their_width());
