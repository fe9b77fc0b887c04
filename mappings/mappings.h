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
