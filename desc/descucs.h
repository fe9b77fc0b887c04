// The form of a "Unicode" value: entries in the Unicode text notation.
#pragma once

#include <string_view>

// True when the value holds an entry that is not in the notation's form but
// that psf_unicode_from_string would still take, reading some other value
// than the text shows: "U+0043", "41", "[41zz]", "[41+ 42]". The forms are,
// between ";" separators, "[" blanks, a number, blanks "]" for a single code
// point and "[" numbers joined by "+" "]" for a sequence, a number being hex
// digits with an optional "0x"; blanks may follow a number, a sequence may
// end in "+" ("[41+]" is a sequence of one value, "[+]" one of none), and
// the last entry may lack its ";". Entries that the library refuses itself
// ("[g1]", a blank after the last ";") are left to it.
bool desc_unicode_misread(std::string_view value);
