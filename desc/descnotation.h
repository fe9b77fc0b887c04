// How much of a glyph's Unicode list a description can carry: its
// "Unicode" line must fit in the characters the reader keeps of a line, and
// the notation reaches glyphs up to 65535.
#pragma once

#include <cstddef>
#include <cstdint>

#include "desclines.h"
#include "psflib.h"

inline constexpr char DESC_UNICODE_PREFIX[] = "Unicode: ";

// Characters of a "Unicode" line's value that the reader keeps.
inline constexpr std::size_t DESC_UNICODE_ROOM =
    DESC_LINE_SIZE - 1 - (sizeof DESC_UNICODE_PREFIX - 1);

// The last glyph whose list a "Unicode" line can give.
inline constexpr std::uint32_t DESC_UNICODE_LAST_GLYPH = 0xFFFF;

// Written length of an entry: "[xxxxxxxx];" for a single code point;
// "[+];", "[xxxxxxxx+];" or the values joined by "+" in "[...];" for a
// sequence of `values` values.
inline constexpr std::size_t desc_single_length = 11;
constexpr std::size_t desc_sequence_length(std::size_t values) {
  return values == 0 ? 4 : values == 1 ? 12 : 3 + 9 * values - 1;
}

// The nodes of a sequence that starts after the mark at `mark`: its values
// run up to the returned node (the next mark, or null).
inline const psf_unicode_dirent *desc_sequence_end(const psf_unicode_dirent *mark,
                                                   std::size_t *values) {
  *values = 0;
  const psf_unicode_dirent *node = mark->ud_next;
  for (; node != nullptr && node->ud_token != PSF_SEQUENCE_MARK; node = node->ud_next)
    ++*values;
  return node;
}

// Whether the whole list fits on one "Unicode" line.
inline bool desc_list_fits(const psf_unicode_dirent *node) {
  std::size_t length = 0;
  for (; node != nullptr && node->ud_token != PSF_SEQUENCE_MARK; node = node->ud_next)
    length += desc_single_length;
  while (node != nullptr) {
    std::size_t values = 0;
    node = desc_sequence_end(node, &values);
    length += desc_sequence_length(values);
  }
  return length <= DESC_UNICODE_ROOM;
}
