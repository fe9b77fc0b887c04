// Checks and cleanup shared by the mapping-file fuzz targets.
#pragma once

#include "mappings_internal.h"

namespace fuzz {

// Every list of a loaded mapping ends with its terminator inside the value
// area (an overrun shows under AddressSanitizer).
void check_mapping(const psf_mapping &map, const char *name);

// Releases every loaded mapping and empties the registry, so that each input
// starts with all 64 slots free. Loaded mappings live until the program ends
// in the programs; only a process that loads mappings over and over needs
// this.
void reset_mappings();

}  // namespace fuzz
