// A font record copied into plain values, so that two reads of the same bytes
// by different paths can be compared field by field, bitmap by bitmap and
// list by list.
#pragma once

#include <cstdint>
#include <vector>

#include "psflib.h"

namespace fuzz {

struct FontSnapshot {
  std::uint32_t magic = 0;
  std::uint32_t version = 0;
  std::uint32_t hdrlen = 0;
  std::uint32_t flags = 0;
  std::uint32_t length = 0;
  std::uint32_t charlen = 0;
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  std::vector<std::uint8_t> bitmaps;
  std::vector<std::vector<std::uint32_t>> lists;  // one per glyph while flagged
  bool operator==(const FontSnapshot &) const = default;
};

// The Unicode list of one glyph, empty for a font without a table.
std::vector<std::uint32_t> list_of(const psf_file &font, std::uint32_t glyph);

FontSnapshot snapshot(const psf_file &font);

}  // namespace fuzz
