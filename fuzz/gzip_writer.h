// gzip data made with zlib itself, so that the toolkit's inflating is checked
// against data it did not make.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// The bytes as gzip data of `members` members (1 or more), the bytes split
// evenly between them, each deflated at the given level (0 to 9). Empty when
// zlib fails.
std::vector<std::uint8_t> gzip_bytes(std::span<const std::uint8_t> bytes, int members, int level);

}  // namespace fuzz
