// Internals of the Unicode directory shared by the library's own modules: the
// slot count rule and an add that addresses every glyph of a large font.
#pragma once

#include <cstdint>

#include "psflib.h"

// Number of list heads a directory gets for a font of the given glyph count.
std::uint32_t psf_unicode_slot_count(std::uint32_t glyph_count);

// psf_unicode_add with a 32-bit glyph index, for fonts of more than 65536
// glyphs; same tests, same results.
int psf_unicode_add32(psf_file *font, std::uint32_t glyph, std::uint32_t code_point);
