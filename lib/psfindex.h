// The index of a font's Unicode directory: for each code point, the lowest
// glyph that lists it among its single code points (the entries before the
// glyph's first sequence marker). Internal to the library.
#pragma once

#include <cstdint>

#include "psflib.h"

// Finds the glyph through the index, building the index first when the font
// has none or the directory has changed under it. PSF_E_OK with *glyph set,
// PSF_E_NOTFOUND, or PSF_E_NOMEM when no index could be built; the caller
// then scans the directory itself. The code point must not be refused.
int psf_index_lookup(const psf_file *font, std::uint32_t code_point, std::uint32_t *glyph);

// Keeps an existing index right after code_point was appended to glyph's
// list before any sequence marker; drops the index when it cannot.
void psf_index_add_single(psf_file *font, std::uint32_t glyph, std::uint32_t code_point);

// Releases the index; the next lookup builds a new one.
void psf_index_drop(const psf_file *font);

// An index made while a reader fills a new directory's lists in glyph order,
// so that the first lookup need not walk them. Null when out of memory.
psf_unicode_index *psf_index_create();

// The direct table of an index being made: for each code point of the BMP,
// the glyph + 1 of the first glyph recorded with it, or 0. Code points from
// 0x10000 on are not recorded: the first lookup of one finds them in the
// lists.
std::uint32_t *psf_index_bmp_table(psf_unicode_index *index);

// Gives the font an index made from its directory as it now stands, in place
// of any it had.
void psf_index_attach(const psf_file *font, psf_unicode_index *index);

// Releases an index that no font holds; null is accepted.
void psf_index_release(psf_unicode_index *index);
