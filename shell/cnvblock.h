// Owner of one heap block taken from the allocation seam, so the shells'
// early returns release what they hold.
#pragma once

#include <memory>

#include "psfalloc.h"

namespace shell {

struct BlockFree {
  void operator()(void *block) const { psf_free(block); }
};

using CharBlock = std::unique_ptr<char, BlockFree>;

// A block of size characters, or an empty owner when none can be had.
inline CharBlock allocate_chars(std::size_t size) {
  return CharBlock(static_cast<char *>(psf_malloc(size)));
}

}  // namespace shell
