// How the comment line of a written glyph section shows the characters the
// glyph stands for.
#pragma once

#include <cstddef>
#include <cstdint>

// Most bytes desc_put_shown writes for one code point.
inline constexpr std::size_t DESC_SHOWN_MAX = 10;

// Writes the code point at out as a reader would like to see it in a
// comment, and returns the end of what was written: a printable character
// in UTF-8, anything else as "U+" and at least four upper-case hex digits.
// Controls, blanks, format characters, surrogates, non-characters and values
// beyond U+10FFFF are never shown raw, nor a combining mark that starts an
// entry (it would join the blank before it).
char *desc_put_shown(char *out, std::uint32_t code_point, bool starts_entry);
