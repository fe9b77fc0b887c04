// Internals of the Unicode directory shared by the library's own modules: the
// refused code points, the slot count rule, an add that addresses every
// glyph of a large font and an append for readers that fill lists in order.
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
// entries.
int psf_file_create_unicode_heads(psf_file *font, std::uint32_t heads);

// Takes the directory from `heads` list heads to `more`, the new ones empty;
// PSF_E_NOMEM leaves it as it was.
int psf_unicode_grow_heads(psf_file *font, std::uint32_t heads, std::uint32_t more);

// psf_unicode_add with a 32-bit glyph index, for fonts of more than 65536
// glyphs; same tests, same results.
int psf_unicode_add32(psf_file *font, std::uint32_t glyph, std::uint32_t code_point);

// The part of psf_unicode_append for an empty free list or a font with an
// index.
int psf_unicode_append_slow(psf_file *font, psf_unicode_dirent ***tail, std::uint32_t code_point);

// Appends a value at *tail, the null link at the end of a glyph's list of the
// font's directory, and moves *tail to the new node's link: what
// psf_unicode_add32 does, for a reader that fills a new directory's lists in
// order without walking them. The caller has checked the glyph index and that
// the directory exists; the result is PSF_E_OK, PSF_E_BANNED or PSF_E_NOMEM.
inline int psf_unicode_append(psf_file *font, psf_unicode_dirent ***tail,
                              std::uint32_t code_point) {
  if (psf_code_point_refused(code_point)) return PSF_E_BANNED;
  if (font->psf_dirents_nfree == 0 || font->psf_index != nullptr)
    return psf_unicode_append_slow(font, tail, code_point);
  psf_unicode_dirent *node = font->psf_dirents_free;
  font->psf_dirents_free = node->ud_next;
  node->ud_next = nullptr;
  node->ud_token = code_point;
  --font->psf_dirents_nfree;
  ++font->psf_dirents_used;
  **tail = node;
  *tail = &node->ud_next;
  return PSF_E_OK;
}
