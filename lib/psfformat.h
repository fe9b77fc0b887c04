// Constants of the PSF1 and PSF2 file layouts shared by the reader and the
// writer.
#pragma once

#include <cstdint>

// PSF1 mode byte: bit 0 gives 512 glyphs instead of 256, bit 1 a Unicode table.
inline constexpr std::uint8_t psf1_mode_512 = 1;
inline constexpr std::uint8_t psf1_mode_table = 2;
inline constexpr std::uint8_t psf1_mode_max = 3;

inline constexpr std::uint32_t psf1_small_count = 256;
inline constexpr std::uint32_t psf1_large_count = 512;
inline constexpr std::uint32_t psf1_max_glyph_size = 0xFF;  // one header byte
inline constexpr std::uint32_t psf1_max_entry = 0xFFFF;     // 16-bit table entries

// Table marks: PSF1 ends a glyph's entries with a 16-bit 0xFFFF; PSF2 starts a
// sequence with the byte 0xFE and ends a glyph's entries with 0xFF.
inline constexpr std::uint16_t psf1_end_word = 0xFFFF;
inline constexpr std::uint8_t psf2_sequence_byte = 0xFE;
inline constexpr std::uint8_t psf2_end_byte = 0xFF;
