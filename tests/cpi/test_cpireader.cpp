// The tests' CPI reader itself: malformed files give an error, never a read
// outside the bytes, so that other suites can trust what it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "cpi.h"
#include "cpi_models.h"
#include "cpi_reader.h"

namespace {

using namespace cpi_test;

// Two screen codepages, each with an 8-row and a 14-row font of 4 characters, plus the 4-byte
// comment "tail". The 14-row fonts of both get the same pattern and the 8-row fonts get different
// ones, so in DRFONT cpi_crush has both shared and separate glyphs to pool.
Bytes small_file(int layout) {
  Model model(layout == CPI_LAYOUT_DRFONT ? CPI_LAYOUT_FONT : layout);
  for (int number : {437, 850}) {
    cpi_codepage *page = add_screen_page(model.get(), number);
    add_font(page, 8, 8, 4, distinct(number));
    add_font(page, 14, 8, 4, distinct(1));
  }
  set_comment(model.get(), "tail");
  if (layout == CPI_LAYOUT_DRFONT) {
    EXPECT_EQ(cpi_crush(model.get()), PSF_E_OK);
  }
  return save(model.get()).bytes;
}

// The font check runs even when the parse fails, so a partly filled result must still hold screen
// (device type 1) fonts whose data is exactly glyph_size times nchars bytes.
bool parses(const Bytes &bytes, std::string *error = nullptr) {
  cpi_reader::File file;
  std::string message;
  const bool ok = cpi_reader::parse(bytes, file, message);
  if (error) *error = message;
  for (const auto &page : file.pages)
    for (const auto &font : page.fonts)
      if (page.devtype == 1) {
        EXPECT_EQ(font.data.size(), font.glyph_size() * font.nchars);
      }
  return ok;
}

TEST(CpiReader, TruncatedFilesAreRefused) {
  for (int layout : {CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT, CPI_LAYOUT_DRFONT}) {
    const Bytes bytes = small_file(layout);
    // Every prefix that stops inside the data must be refused, while a prefix that keeps all the
    // data parses even if it cuts the comment short.
    const std::size_t data_end = bytes.size() - 4;  // the comment is "tail"
    for (std::size_t length = 0; length <= bytes.size(); ++length)
      EXPECT_EQ(parses(Bytes(bytes.begin(), bytes.begin() + length)), length >= data_end)
          << layout << " cut at " << length;
  }
}

TEST(CpiReader, MalformedPointersAreReported) {
  struct Case {
    int layout;
    std::function<void(Bytes &)> spoil;
    const char *error;
  };
  // Writes value little-endian, low byte first, into four bytes starting at pos.
  auto poke32 = [](Bytes &bytes, std::size_t pos, std::uint32_t value) {
    for (int n = 0; n < 4; ++n)
      bytes[pos + n] = static_cast<std::uint8_t>(value >> (8 * n));
  };
  // Offset 19 holds the pointer to the font information header and the first entry header starts
  // at 25. An entry keeps its next-entry pointer at +2 and its information header pointer at +24.
  // In DRFONT, byte 24 is the first block's glyph size and the block offsets start at 26.
  const Case cases[] = {
      {CPI_LAYOUT_FONT, [&](Bytes &b) { poke32(b, 19, 0xFFFFFFF0u); }, "font information header"},
      {CPI_LAYOUT_FONT, [&](Bytes &b) { poke32(b, 25 + 2, 0); }, "ends early"},
      {CPI_LAYOUT_FONT, [&](Bytes &b) { poke32(b, 25 + 2, 0x7FFFFFFFu); }, "entry header"},
      {CPI_LAYOUT_FONT, [&](Bytes &b) { poke32(b, 25 + 24, 0xFFFFFFFFu); }, "information header"},
      {CPI_LAYOUT_FONTNT, [&](Bytes &b) { poke32(b, 25 + 2, 0xFFFFFFF0u); }, "entry header"},
      {CPI_LAYOUT_FONTNT, [&](Bytes &b) { poke32(b, 25 + 2, 0); }, "loop"},
      {CPI_LAYOUT_FONT, [&](Bytes &b) { b[53 + 2] = 0xFF; }, "font"},  // font count 255
      {CPI_LAYOUT_DRFONT, [&](Bytes &b) { poke32(b, 24 + 2, 0xFFFFFF00u); }, "glyph"},
      {CPI_LAYOUT_DRFONT, [&](Bytes &b) { b[24] = 9; }, "no glyph block"},
  };
  for (const Case &c : cases) {
    Bytes bytes = small_file(c.layout);
    ASSERT_TRUE(parses(bytes));
    c.spoil(bytes);
    std::string error;
    EXPECT_FALSE(parses(bytes, &error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Hundreds of codepage entries that share one information header with a
// thousand font headers: the reader stops before the work multiplies.
TEST(CpiReader, SharedHeadersDoNotMultiplyTheWork) {
  constexpr std::uint32_t entries = 256;
  constexpr std::uint32_t fonts = 1100;
  const std::uint32_t info = 25 + 28 * entries;
  Bytes bytes = small_file(CPI_LAYOUT_FONT);
  bytes.resize(info + 6 + 6 * fonts);
  // Keeps the first 23 bytes, up to and including the pointer to the font information header, and
  // zeroes the rest, so every font header is all zeros.
  std::fill(bytes.begin() + 23, bytes.end(), 0);
  auto put = [&bytes](std::size_t pos, std::uint32_t value, int size) {
    for (int n = 0; n < size; ++n)
      bytes[pos + n] = static_cast<std::uint8_t>(value >> (8 * n));
  };
  put(23, entries, 2);
  for (std::uint32_t n = 0; n < entries; ++n) {
    const std::uint32_t entry = 25 + 28 * n;
    put(entry, 28, 2);
    // The last entry's next pointer is 0, so the chain has exactly 256 entries.
    put(entry + 2, n + 1 < entries ? entry + 28 : 0, 4);
    put(entry + 6, 1, 2);
    put(entry + 24, info, 4);
  }
  put(info, 1, 2);
  // Every entry points at this one header, so a reader that walks each entry's fonts would visit
  // 256 × 1100 = 281,600 font headers.
  put(info + 2, fonts, 2);
  std::string error;
  EXPECT_FALSE(parses(bytes, &error));
  EXPECT_NE(error.find("too many"), std::string::npos) << error;
}

// Any single byte changed: the reader either reads a consistent file or
// reports an error (the sanitizers watch for reads outside the bytes).
TEST(CpiReader, AnyChangedByteIsReadSafely) {
  for (int layout : {CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT, CPI_LAYOUT_DRFONT}) {
    const Bytes bytes = small_file(layout);
    int refused = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
      for (std::uint8_t value : {0x00, 0x7F, 0xFF}) {
        Bytes changed = bytes;
        changed[pos] = value;
        if (!parses(changed)) ++refused;
      }
    }
    // At least one of the 3 × size changed files must be refused, so a reader that accepts
    // anything cannot pass.
    EXPECT_GT(refused, 0);
  }
}

}  // namespace
