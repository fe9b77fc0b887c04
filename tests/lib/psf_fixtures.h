// Helpers for the font tests: PSF files built byte by byte, a font record
// that releases itself, and writing a font into a byte vector.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "psfalloc.h"
#include "psflib.h"
#include "testsupport.h"

namespace fixtures {

using testsupport::Bytes;
using Values = std::vector<std::uint32_t>;

inline void put16(Bytes &out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

using testsupport::put32;

inline void append(Bytes &out, const Bytes &more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Bitmap bytes that differ from glyph to glyph and from row to row.
inline Bytes pattern(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

inline Bytes psf1_header(std::uint8_t mode, std::uint8_t glyph_size) {
  return {0x36, 0x04, mode, glyph_size};
}

struct Psf2Header {
  std::uint32_t flags = 0;
  std::uint32_t length = 1;
  std::uint32_t charlen = 8;
  std::uint32_t height = 8;
  std::uint32_t width = 8;
  std::uint32_t hdrlen = 32;
  std::uint32_t version = 0;
};

inline Bytes psf2_header(const Psf2Header &h) {
  Bytes out;
  for (std::uint32_t field :
       {PSF2_MAGIC, h.version, h.hdrlen, h.flags, h.length, h.charlen, h.height, h.width}) {
    put32(out, field);
  }
  return out;
}

// A font record made empty on construction and released on destruction.
struct Font {
  Font() { psf_file_new(&f); }
  ~Font() { psf_file_delete(&f); }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;

  Values list(std::uint32_t glyph) const {
    Values values;
    if (f.psf_dirents == nullptr) return values;
    for (const psf_unicode_dirent *n = f.psf_dirents[glyph]; n != nullptr; n = n->ud_next) {
      values.push_back(n->ud_token);
    }
    return values;
  }
  void add(std::uint16_t glyph, const Values &values) {
    for (std::uint32_t value : values)
      ASSERT_EQ(psf_unicode_add(&f, glyph, value), PSF_E_OK);
  }
  Bytes bitmaps() const {
    return Bytes(f.psf_data, f.psf_data + static_cast<std::size_t>(f.psf_length) * f.psf_charlen);
  }
  int read(const Bytes &file) {
    return psf_memory_read(&f, file.data(), static_cast<std::uint32_t>(file.size()));
  }

  psf_file f;
};

// What psf_write puts into a memory area of the given room, and its result.
struct Written {
  int result = PSF_E_OK;
  Bytes bytes;
};

inline Written write_font(psf_file *font, std::uint32_t room = 1u << 20) {
  Bytes area(room);
  psfio io;
  psfio_memory_writer(&io, font, area.data(), room);
  Written written;
  written.result = psf_write(&io);
  written.bytes.assign(area.data(), io.array_ptr);
  return written;
}

class AllocFailGuard {
 public:
  explicit AllocFailGuard(unsigned long n) { psf_alloc_fail_at(n); }
  ~AllocFailGuard() { psf_alloc_fail_at(0); }
  AllocFailGuard(const AllocFailGuard &) = delete;
  AllocFailGuard &operator=(const AllocFailGuard &) = delete;
};

}  // namespace fixtures
