// Helpers for the mapping tests: reading a code's list back and writing
// binary map files.
#pragma once

#include <cstdint>
#include <vector>

#include "psflib.h"
#include "testsupport.h"

namespace maptest {

using Values = std::vector<std::uint32_t>;

// A code's list up to and including its terminator.
inline Values list_of(const psf_mapping *map, unsigned code) {
  Values list;
  for (const std::uint32_t *value = map->pm_lists[code];; ++value) {
    list.push_back(*value);
    if (*value == PSF_MAP_END) return list;
  }
}

// Every code's list, for comparing two mappings.
inline std::vector<Values> all_lists(const psf_mapping *map) {
  std::vector<Values> lists;
  for (unsigned code = 0; code < 256; ++code)
    lists.push_back(list_of(map, code));
  return lists;
}

using testsupport::put32;

// A binary map file: the 128-byte header with the given count, then values.
inline testsupport::Bytes binary_map(std::uint32_t count, const Values &values) {
  const char magic[] = "VORNDALE CODEPAGE MAP\r\n\x1a";
  testsupport::Bytes bytes(magic, magic + sizeof magic);  // byte 24 is the NUL
  bytes.resize(64, 0xAA);
  put32(bytes, count);
  bytes.resize(128, 0x55);
  for (std::uint32_t value : values)
    put32(bytes, value);
  return bytes;
}

// Lists that give every code its own number, then the terminator.
inline Values numbered_lists(unsigned codes = 256) {
  Values values;
  for (unsigned code = 0; code < codes; ++code) {
    values.push_back(code);
    values.push_back(PSF_MAP_END);
  }
  return values;
}

}  // namespace maptest
