// Internals of the Unicode directory shared by the library's own modules: the
// refused code points, the slot count rule, an add that addresses every
// glyph of a large font, and the heads and node pool of a directory that a
// reader fills in order.
#pragma once

#include <cstdint>

#include "psflib.h"

// The test of psf_unicode_banned, for the library's inner loops.
inline bool psf_code_point_refused(std::uint32_t code_point) {
  return (code_point >= 0xFDD0 && code_point <= 0xFDEF) || (code_point & 0xFFFF) == 0xFFFF;
}

// Number of list heads a directory gets for a font of the given glyph count.
std::uint32_t psf_unicode_slot_count(std::uint32_t glyph_count);

// psf_file_create_unicode with the given number of list heads in place of
// the slot count, for a reader that adds heads as the glyphs arrive; until
// the directory has its slot count, only glyphs below `heads` may be given
// entries. The heads and the nodes of the first block are left unset and
// the free list empty, for a reader that sets every head, takes the nodes
// as psf_unicode_new_block describes and then writes the pool's counts; on
// failure the heads are all null and there is no block.
int psf_file_create_unicode_heads(psf_file *font, std::uint32_t heads);

// Gives the directory `more` list heads, the added ones unset as by
// psf_file_create_unicode_heads; PSF_E_NOMEM leaves it as it was.
int psf_unicode_grow_heads(psf_file *font, std::uint32_t more);

// psf_unicode_add with a 32-bit glyph index, for fonts of more than 65536
// glyphs; same tests, same results.
int psf_unicode_add32(psf_file *font, std::uint32_t glyph, std::uint32_t code_point);

// Links a new node block in front of the font's blocks, its nodes unset, for
// a reader that takes them from the last down, as the block's free chain
// would give them, and chains those it leaves into the free list itself;
// null when out of memory.
psf_unicode_block *psf_unicode_new_block(psf_file *font);
