// "Unicode" values in the notation's own form, read in one pass into the
// code points they give, so that they need no second reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "psflib.h"

// Most entries of a value read this way; a longer list takes the general way.
inline constexpr std::size_t DESC_CODES_MAX = 128;

// The code points of a value in order, PSF_SEQUENCE_MARK before the values
// of each sequence.
struct desc_codes {
  std::uint32_t codes[DESC_CODES_MAX];
  std::size_t count;
};

// Reads value when each of its entries is in the notation's form (see
// desc_unicode_misread), its numbers fit in 32 bits, no single code point
// follows a sequence and the entries fit in codes; psf_unicode_from_string
// reads such a value to the same code points. False for any other value,
// which desc_unicode_misread and psf_unicode_from_string are left to judge.
bool desc_codes_read(std::string_view value, desc_codes *codes);

// Adds the code points to the glyph's list, as psf_unicode_from_string adds
// those of the value they were read from: PSF_E_RANGE for a glyph beyond the
// font, else the first failure of psf_unicode_add, else PSF_E_OK.
int desc_codes_add(psf_file *font, std::uint16_t glyph, const desc_codes *codes);
