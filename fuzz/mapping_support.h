// Checks and cleanup shared by the mapping-file fuzz targets.
#pragma once

#include <cstdint>
#include <vector>

#include "mappings_internal.h"

namespace fuzz {

// The 256 lists of a mapping, each without its terminator.
using MappingLists = std::vector<std::vector<std::uint32_t>>;

// Every list of a loaded mapping ends with its terminator inside the value
// area (an overrun shows under AddressSanitizer).
void check_mapping(const psf_mapping &map, const char *name);

// The lists of a mapping, copied.
MappingLists lists_of(const psf_mapping &map);

// Releases every loaded mapping and empties the registry, so that each input
// starts with all 64 slots free. Loaded mappings live until the program ends
// in the programs; only a process that loads mappings over and over needs
// this.
void reset_mappings();

}  // namespace fuzz
