// Helpers of the FreeType reader's tests: a read that keeps its warnings and
// message, and checks of a glyph's bitmap and Unicode values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ft_fixtures.h"
#include "ftfont.h"
#include "psflib.h"

namespace ftfix {

// A read's outcome; owns the font.
struct Outcome {
  Outcome() { psf_file_new(&font); }
  ~Outcome() { psf_file_delete(&font); }
  Outcome(const Outcome &) = delete;
  Outcome &operator=(const Outcome &) = delete;

  int rc = PSF_E_OK;
  std::string error;
  std::vector<std::string> warnings;
  psf_file font;
};

inline void keep_warning(void *context, const char *text) {
  static_cast<std::vector<std::string> *>(context)->push_back(text);
}

inline void read_font(const Bytes &data, Outcome &out, std::uint32_t height = 0,
                      std::uint32_t width = 0) {
  psfft_report report;
  psfft_report_init(&report, keep_warning, &out.warnings);
  const psfft_options options{height, width};
  out.rc = psfft_read(data.data(), data.size(), &options, &out.font, &report);
  out.error = report.fr_error;
}

inline Bytes text_bytes(const std::string &text) {
  return testsupport::to_bytes(text);
}

// The glyph's single Unicode values in list order.
inline std::vector<std::uint32_t> values_of(const psf_file &font, std::uint32_t glyph) {
  std::vector<std::uint32_t> values;
  for (const psf_unicode_dirent *d = font.psf_dirents[glyph]; d != nullptr; d = d->ud_next)
    values.push_back(d->ud_token);
  return values;
}

inline Bytes glyph_bytes(const psf_file &font, std::uint32_t glyph) {
  const std::uint8_t *start = font.psf_data + std::size_t{glyph} * font.psf_charlen;
  return Bytes(start, start + font.psf_charlen);
}

// The glyph that shows code_point, or -1.
inline std::int32_t glyph_of(const psf_file &font, std::uint32_t code_point) {
  std::int32_t glyph = -1;
  if (psf_unicode_lookup(&font, code_point, &glyph) != PSF_E_OK) return -1;
  return glyph;
}

}  // namespace ftfix
