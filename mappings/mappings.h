// Codepage mappings: the registry of loaded mappings, the binary and text
// mapping files, the built-in tables and the lookup of a mapping by name.
#pragma once

#include <cstdio>

#include "psflib.h"

// The built-in tables in listing order, ended by a null entry.
extern const psf_mapping *const builtin_codepages[];

// A mapping by loaded name, file name, alias, built-in name or bare number;
// null when none is found. The result lives until the program ends.
const psf_mapping *psf_find_mapping(const char *name);

// Writes every name that lookup knows, each followed by one blank.
void psf_list_mappings(std::FILE *out);

// True when every slot of the registry of loaded mapping files is taken, so
// that no further file can be loaded.
bool psf_mapping_registry_full(void);

// True when the last psf_find_mapping found no mapping because a mapping file
// could not be loaded for want of memory.
bool psf_mapping_ran_out_of_memory(void);

// True when map is one of the built-in tables (not a loaded file).
bool psf_mapping_is_builtin(const psf_mapping *map);

// Writes one line per built-in table, in listing order: its name, a short
// description and the aliases that lead to it.
void psf_describe_mappings(std::FILE *out);

// The font of exactly 256 glyphs in the order of a codepage: glyph p is the
// glyph that font gives for character code p through map (found as a CPI
// builder finds it: the code's primary values first, then its secondary
// ones), blank where it has none; glyph p's Unicode list holds the primary
// values that map gives for code p. font must have a Unicode table; cut is
// made anew (deleted first). For each code whose list names a character the
// font lacks, missing[code] is set (the codes map leaves empty are not
// missing). PSF_E_OK, PSF_E_NOTUNICODE, PSF_E_NOMEM (cut then holds part of
// the font, which the caller deletes).
int psf_cut_to_codepage(const psf_file *font, const psf_mapping *map, psf_file *cut,
                        bool missing[256]);
