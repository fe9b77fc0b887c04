// Helpers for the picture tests: fonts with varied bitmaps, writing a picture
// into memory, and decoding it again into RGB pixels with libpng.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "psfalloc.h"
#include "psflib.h"
#include "psfpicture.h"

namespace picture_testing {

// A font whose bitmaps come from a simple generator, padding bits included, so
// that a picture that reads past a glyph's width shows stray ink.
class Font {
 public:
  Font(std::uint32_t length, std::uint32_t width, std::uint32_t height) {
    psf_file_new(&font_);
    EXPECT_EQ(psf_file_create(&font_, width, height, length, 0), PSF_E_OK);
    std::uint32_t state = 0x2545F491u ^ length ^ (width << 8) ^ (height << 16);
    for (std::uint64_t i = 0; i < std::uint64_t{length} * font_.psf_charlen; ++i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      font_.psf_data[i] = static_cast<std::uint8_t>(state);
    }
  }
  ~Font() { psf_file_delete(&font_); }
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;

  const psf_file *get() const { return &font_; }

  bool ink(std::uint32_t glyph, std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t *row = font_.psf_data + std::uint64_t{glyph} * font_.psf_charlen +
                              std::uint64_t{y} * ((font_.psf_width + 7) / 8);
    return (row[x / 8] & (0x80u >> (x % 8))) != 0;
  }

 private:
  psf_file font_;
};

struct Written {
  int rc = -1;
  std::string message;
  std::vector<std::uint8_t> bytes;
};

// Writes the picture into a temporary file and reads back what it holds.
inline Written write_picture(const psf_file *font, const psf_picture_options *options) {
  Written written;
  std::FILE *out = std::tmpfile();
  if (out == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return written;
  }
  char message[PSF_PICTURE_MESSAGE_SIZE];
  written.rc = psf_picture_write(font, options, out, message, sizeof message);
  written.message = message;
  written.bytes.resize(static_cast<std::size_t>(std::ftell(out)));
  std::rewind(out);
  EXPECT_EQ(std::fread(written.bytes.data(), 1, written.bytes.size(), out), written.bytes.size());
  std::fclose(out);
  return written;
}

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb &) const = default;
};

inline Rgb rgb(psf_picture_colour colour) {
  return {colour.red, colour.green, colour.blue};
}

inline void PrintTo(const Rgb &c, std::ostream *os) {
  *os << "rgb(" << int{c.red} << "," << int{c.green} << "," << int{c.blue} << ")";
}

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGB, rows top first

  Rgb at(std::uint64_t x, std::uint64_t y) const {
    const std::uint8_t *p = &pixels[(y * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// Decodes a PNG with libpng's own reader; an empty picture when it fails.
inline Picture decode(const std::vector<std::uint8_t> &png) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << "PNG not readable: " << image.message;
    picture.pixels.clear();
    return picture;
  }
  picture.width = image.width;
  picture.height = image.height;
  return picture;
}

// The label digits as a person would draw them, 4 x 7, independent of the
// library's table.
inline const std::vector<std::string> &digit_art(unsigned digit) {
  static const std::vector<std::vector<std::string>> art = {
      {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."},  // 0
      {"..#.", ".##.", "..#.", "..#.", "..#.", "..#.", ".###"},  // 1
      {".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"},  // 2
      {".##.", "#..#", "...#", ".##.", "...#", "#..#", ".##."},  // 3
      {"...#", "..##", ".#.#", "#..#", "####", "...#", "...#"},  // 4
      {"####", "#...", "###.", "...#", "...#", "#..#", ".##."},  // 5
      {".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."},  // 6
      {"####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."},  // 7
      {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."},  // 8
      {".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."},  // 9
      {".##.", "#..#", "#..#", "####", "#..#", "#..#", "#..#"},  // A
      {"###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."},  // B
      {".##.", "#..#", "#...", "#...", "#...", "#..#", ".##."},  // C
      {"###.", "#..#", "#..#", "#..#", "#..#", "#..#", "###."},  // D
      {"####", "#...", "#...", "###.", "#...", "#...", "####"},  // E
      {"####", "#...", "#...", "###.", "#...", "#...", "#..."},  // F
  };
  return art.at(digit);
}

}  // namespace picture_testing
