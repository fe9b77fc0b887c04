// Running pagoril as a user would: test fonts drawn as text descriptions and
// compiled by glyvane, mapping files written into a temporary folder, pagoril
// run there, and the CPI file read back by following its pointers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../cpi/cpi_reader.h"
#include "testsupport.h"

namespace pagoril_test {

using testsupport::Bytes;
using testsupport::RunResult;

// Test fonts label glyph k with U+4E00 + k unless told otherwise.
inline constexpr std::uint32_t kLabelBase = 0x4E00;

// A test font. Glyph k is drawn from a pattern of k and the salt, so that no
// glyph is blank and the glyphs of a font, and of fonts with other salts,
// differ from each other.
struct FontSpec {
  int width = 8;
  int height = 8;
  int length = 256;
  bool unicode = true;
  int salt = 0;
  std::function<std::vector<std::uint32_t>(int)> labels = [](int k) {
    return std::vector<std::uint32_t>{kLabelBase + static_cast<std::uint32_t>(k)};
  };
};

inline Bytes glyph_bytes(const FontSpec &test_font, int k) {
  const int row_bytes = (test_font.width + 7) / 8;
  const int spare_bits = row_bytes * 8 - test_font.width;
  Bytes glyph;
  for (int row = 0; row < test_font.height; ++row) {
    for (int b = 0; b < row_bytes; ++b) {
      auto byte = static_cast<std::uint8_t>(k + 1 + 37 * row + 11 * test_font.salt + 101 * b +
                                            53 * (k >> 8));
      if (b == row_bytes - 1) byte = static_cast<std::uint8_t>(byte >> spare_bits << spare_bits);
      glyph.push_back(byte);
    }
  }
  return glyph;
}

inline std::string unicode_text(const std::vector<std::uint32_t> &values) {
  std::string text;
  char entry[16];
  for (std::uint32_t value : values) {
    std::snprintf(entry, sizeof entry, "[%08x];", static_cast<unsigned>(value));
    text += entry;
  }
  return text;
}

// The glyvane description of a test font.
inline std::string describe(const FontSpec &test_font) {
  std::string text = "%PSF2\nVersion: 0\nFlags: " + std::string(test_font.unicode ? "1" : "0") +
                     "\nLength: " + std::to_string(test_font.length) +
                     "\nWidth: " + std::to_string(test_font.width) +
                     "\nHeight: " + std::to_string(test_font.height) + "\n%\n";
  const int row_bytes = (test_font.width + 7) / 8;
  for (int k = 0; k < test_font.length; ++k) {
    if (test_font.unicode) {
      const std::vector<std::uint32_t> labels = test_font.labels(k);
      if (!labels.empty()) text += "Unicode: " + unicode_text(labels) + "\n";
    }
    const Bytes glyph = glyph_bytes(test_font, k);
    text += "Bitmap:";
    for (int row = 0; row < test_font.height; ++row) {
      text += ' ';
      for (int x = 0; x < test_font.width; ++x) {
        const std::uint8_t byte = glyph[static_cast<std::size_t>(row * row_bytes + x / 8)];
        text += (byte & (0x80 >> (x % 8))) ? '#' : '-';
      }
    }
    text += "\n%\n";
  }
  return text;
}

// The mapping-file item for the label of glyph k.
inline std::string label_item(int k) {
  char item[16];
  std::snprintf(item, sizeof item, "U+%04X",
                static_cast<unsigned>(kLabelBase) + static_cast<unsigned>(k));
  return item;
}

// The glyph position p of a font should hold: a glyph number, or -1 for blank.
using Expected = std::function<int(int)>;

// Glyph orders for mapping files: the font's own, reversed, and stepping
// through the font by 7.
inline int same(int p) {
  return p;
}
inline int reversed(int p) {
  return 255 - p;
}
inline int by_seven(int p) {
  return p * 7 % 256;
}

// Compares every position of a CPI font with the test font's glyphs; reports
// the first few differences only.
inline void expect_glyphs(const cpi_reader::Font &font, const FontSpec &test_font,
                          const Expected &expected, int nchars = 256) {
  EXPECT_EQ(font.height, test_font.height);
  EXPECT_EQ(font.width, test_font.width);
  ASSERT_EQ(font.nchars, nchars);
  int reported = 0;
  for (int p = 0; p < nchars && reported < 3; ++p) {
    const int k = expected(p);
    const Bytes want =
        k < 0 ? Bytes(glyph_bytes(test_font, 0).size(), 0) : glyph_bytes(test_font, k);
    if (font.glyph(p) != want) {
      ADD_FAILURE() << "position " << p << " should hold "
                    << (k < 0 ? std::string("a blank glyph") : "glyph " + std::to_string(k));
      ++reported;
    }
  }
}

class PagorilTest : public testing::Test {
 protected:
  std::string path(const std::string &name) const { return dir_.file(name); }
  bool exists(const std::string &name) const { return std::filesystem::exists(path(name)); }

  // Compiles a test font with glyvane (options such as --psf1 go first).
  void font(const std::string &name, const FontSpec &test_font,
            std::vector<std::string> options = {}) {
    testsupport::write_file(path(name + ".txt"), describe(test_font));
    options.push_back(path(name + ".txt"));
    options.push_back(path(name));
    const RunResult result = testsupport::run_program(GLYVANE_PATH, options);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // A text mapping file: one line for each code whose items are not empty.
  void mapping(const std::string &name, const std::function<std::string(int)> &items) {
    std::string text = "# test mapping\n";
    char code[8];
    for (int c = 0; c < 256; ++c) {
      const std::string line = items(c);
      if (line.empty()) continue;
      std::snprintf(code, sizeof code, "0x%02x ", static_cast<unsigned>(c));
      text += code + line + "\n";
    }
    testsupport::write_file(path(name), text);
  }

  // A mapping that sends code c to the label of glyph glyph_of(c).
  void glyph_mapping(const std::string &name, const std::function<int(int)> &glyph_of) {
    mapping(name, [&](int c) { return label_item(glyph_of(c)); });
  }

  // Runs pagoril in the temporary folder, under the name "pagoril".
  RunResult pagoril(const std::vector<std::string> &args, const std::string &input = "") const {
    return testsupport::run_program(PAGORIL_PATH, args, input, dir_.path().string(), "pagoril");
  }

  cpi_reader::File parse(const Bytes &bytes) const {
    cpi_reader::File file;
    std::string error;
    EXPECT_TRUE(cpi_reader::parse(bytes, file, error)) << error;
    return file;
  }
  cpi_reader::File cpi(const std::string &name) const {
    return parse(testsupport::read_file(path(name)));
  }

  // The codepage's font of the given cell height; fails the test when absent.
  static const cpi_reader::Font &font_of(const cpi_reader::Codepage &page, int height) {
    for (const cpi_reader::Font &font : page.fonts) {
      if (font.height == height) return font;
    }
    ADD_FAILURE() << "codepage " << page.number << " has no font of height " << height;
    static const cpi_reader::Font none{};
    return none;
  }

 private:
  testsupport::TempDir dir_;
};

}  // namespace pagoril_test
