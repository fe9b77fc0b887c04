// Operations private to the mapping module: the registry of loaded mappings,
// the two mapping-file loaders and the pieces they share.
#pragma once

#include <cstdint>

#include "psflib.h"

// ---------------------------------------------------------------------------
// Registry (mappings.cpp)

inline constexpr int CODEPAGE_SLOTS = 64;

// Loaded mappings, lowest slots first. Slots are never emptied, so the
// occupied ones form one run from slot 0.
extern psf_mapping *codepages[CODEPAGE_SLOTS];

// Set when a mapping file could not be loaded for want of memory; cleared at
// the start of each lookup.
extern bool psf_mapping_memory_short;

// The lowest empty slot, or -1 when all are taken.
int cp_free_slot();

// Registers a new mapping of `count` values under `name`: one block holding
// the record, the name and the value area, with every list at the area's
// first value. Gives the slot, or -1 (registry full, count negative, size not
// representable, memory short).
int cp_alloc(int count, const char *name);

// The first value of a loaded mapping's value area.
std::uint32_t *cp_values(psf_mapping *map);

// Pass 1 stores value at *cursor and moves it on; any other pass counts it.
// The count stops at INT_MAX, which the text loader takes as too many.
void addtoken(int pass, int *counter, std::uint32_t **cursor, std::uint32_t value);

// A little-endian 32-bit value.
std::uint32_t peek4(const std::uint8_t *bytes);

// ---------------------------------------------------------------------------
// Aliases of the built-in tables (mapping_lookup.cpp)

struct psf_alias {
  const char *alias;  // begins with "CP"
  const char *table;  // a built-in table's name
};

extern const psf_alias psf_aliases[22];

// ---------------------------------------------------------------------------
// Loaders (mapfile_binary.cpp, mapfile_text.cpp, mappings.cpp)

// A binary map file, or null without a word (not one, unreadable, no room).
psf_mapping *psf_load_cp2(const char *path, const char *name);

// A text map file, or null; a format error is reported on the standard error.
psf_mapping *psf_load_uni(const char *path, const char *name);

// The binary loader's mapping if it gives one, else the text loader's.
psf_mapping *psf_load_cp(const char *path, const char *name);

// ---------------------------------------------------------------------------
// Hexadecimal numbers of text map files (mapfile_number.cpp)

enum class HexStatus { none, ok, too_large };

struct HexNumber {
  HexStatus status;
  std::uint32_t value;  // when ok
  const char *end;      // first character not read (text itself when none)
};

// Reads a number the way the "%x" conversion does: leading white space, an
// optional sign, an optional "0x" prefix, hex digits. A negative number is
// taken modulo 2^32; a magnitude above 0xFFFFFFFF is too large.
HexNumber mapfile_read_hex(const char *text);
