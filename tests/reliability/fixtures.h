// Small inputs for the reliability tests: PSF fonts built with the library,
// and headers and tables written byte by byte for hostile variants.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "psflib.h"
#include "testsupport.h"

namespace reliability {

using testsupport::Bytes;

// A font of the given shape whose glyph i has a pattern of its own and, with
// a table, lists code point first_code + i (and glyph 0 a sequence too).
inline Bytes make_font(std::uint32_t length, std::uint32_t width, std::uint32_t height, bool table,
                       bool psf1 = false, std::uint32_t first_code = 0) {
  psf_file font;
  psf_file_new(&font);
  Bytes bytes;
  if (psf_file_create(&font, width, height, length, table ? 1 : 0) == PSF_E_OK) {
    for (std::uint32_t i = 0; i < length * font.psf_charlen; ++i)
      font.psf_data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::uint32_t glyph = 0; table && glyph < length; ++glyph)
      psf_unicode_add(&font, static_cast<std::uint16_t>(glyph), first_code + glyph);
    if (table && length > 0) {
      for (std::uint32_t value : {PSF_SEQUENCE_MARK, 0x41u, 0x30Au})
        psf_unicode_add(&font, 0, value);
    }
    if (psf1) psf_force_v1(&font);
    char *written = nullptr;
    std::size_t size = 0;
    if (std::FILE *out = open_memstream(&written, &size)) {
      const bool ok = psf_file_write(&font, out) == PSF_E_OK;
      std::fclose(out);
      if (ok) bytes.assign(written, written + size);
      std::free(written);
    }
  }
  psf_file_delete(&font);
  return bytes;
}

using testsupport::psf2_header;
using testsupport::put32;

inline std::string as_text(const Bytes &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A description of `length` glyphs of 8 by 4 with a Unicode table.
inline std::string small_description(int length = 3) {
  std::string text = "%PSF2\nVersion: 0\nFlags: 1\nLength: " + std::to_string(length) +
                     "\nWidth: 8\nHeight: 4\n%\n";
  for (int glyph = 0; glyph < length; ++glyph) {
    text += "Unicode: [" + std::to_string(41 + glyph) + "];[" + std::to_string(61 + glyph) +
            "+301];\nBitmap: --####-- -#----#- -######- -#----#-\n%\n";
  }
  return text;
}

}  // namespace reliability
