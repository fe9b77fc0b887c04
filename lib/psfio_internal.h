// Internals of the byte streams shared with the PSF reader: the UTF-8 form
// rules, and the kind of source behind a read stream, which lets the reader
// take the Unicode table in blocks.
#pragma once

#include <cstdint>

#include "psflib.h"

inline constexpr int psf_utf8_max_length = 6;

// Bytes in a UTF-8 form that starts with this lead byte; 0 for a byte that
// cannot lead one.
inline int psf_utf8_length(std::uint8_t lead) {
  // Leads 0x80 to 0xBF continue a form; 0xFE and 0xFF lead none.
  static constexpr std::uint8_t by_top_bits[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6};
  return lead >= 0xFE ? 0 : by_top_bits[lead >> 2];
}

// The value of the form of the given length made of lead and the length - 1
// bytes at tail; PSF_E_UNIDIR, with *value untouched, when one of those is
// not a continuation byte.
inline int psf_utf8_value(std::uint8_t lead, const std::uint8_t *tail, int length,
                          std::int32_t *value) {
  // Lead bytes of longer forms carry fewer bits: 5 for two bytes, 1 for six.
  std::uint32_t result = length == 1 ? lead : lead & (0x7Fu >> length);
  for (int i = 0; i < length - 1; ++i) {
    if ((tail[i] & 0xC0) != 0x80) return PSF_E_UNIDIR;
    result = (result << 6) | (tail[i] & 0x3Fu);
  }
  *value = static_cast<std::int32_t>(result);
  return PSF_E_OK;
}

// What a read stream reads from: a stdio stream or a memory area through the
// stream functions of this library, or byte functions of the caller's own.
enum class psfio_source { file, memory, other };

psfio_source psfio_read_source(const psfio *io);
