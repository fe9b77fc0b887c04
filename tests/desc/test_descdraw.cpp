// Drawing pixels: the byte-at-a-time paths checked against the rule applied
// one character at a time, on generated lines and descriptions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "desc_harness.h"
#include "descdraw.h"

namespace {

using desc_test::Bytes;

// A canvas with its own bitmap.
struct Drawing {
  std::vector<std::uint8_t> bitmap;
  desc_canvas canvas;

  Drawing(std::uint32_t width, std::uint32_t height, std::mt19937 &rng)
      : bitmap(std::size_t{(width + 7) / 8} * height) {
    for (std::uint8_t &byte : bitmap)
      byte = static_cast<std::uint8_t>(rng());
    canvas = desc_canvas{bitmap.data(), width, height, (width + 7) / 8, 0, 0, false};
    canvas.row = static_cast<std::uint32_t>(rng() % height);
    canvas.column =
        static_cast<std::uint32_t>(rng() % 3 == 0 ? rng() % width : rng() % width / 8 * 8);
  }
  Drawing(const Drawing &other) : bitmap(other.bitmap), canvas(other.canvas) {
    canvas.bitmap = bitmap.data();
  }
  Drawing &operator=(const Drawing &) = delete;

  bool same_as(const Drawing &other) const {
    return bitmap == other.bitmap && canvas.row == other.canvas.row &&
           canvas.column == other.canvas.column && canvas.finished == other.canvas.finished;
  }
};

// The rule, one character at a time: "#" sets and "-" clears the pixel at
// the position, which then moves on; everything else is skipped; once the
// last pixel is given the rest is ignored.
void draw_reference(desc_canvas *canvas, const std::string &text) {
  for (char c : text) {
    if (canvas->finished) return;
    if (c != '#' && c != '-') continue;
    std::uint8_t &byte =
        canvas->bitmap[std::size_t{canvas->row} * canvas->row_bytes + canvas->column / 8];
    const auto mask = static_cast<std::uint8_t>(0x80u >> (canvas->column % 8));
    byte = static_cast<std::uint8_t>(c == '#' ? byte | mask : byte & ~mask);
    if (++canvas->column == canvas->width) {
      canvas->column = 0;
      if (++canvas->row == canvas->height) canvas->finished = true;
    }
  }
}

std::string pixels(std::size_t count, std::mt19937 &rng) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += rng() % 2 == 0 ? '#' : '-';
  return text;
}

std::string blanks(std::mt19937 &rng) {
  std::string text;
  for (std::uint32_t i = rng() % 6; i > 0; --i)
    text += rng() % 4 == 0 ? '\t' : ' ';
  return text;
}

// A row as a description may draw it: the pixels left in the current row,
// or fewer, or more, indented or not, now and then with something other
// than pixels and blanks.
std::string generated_line(const desc_canvas &canvas, std::mt19937 &rng) {
  const std::size_t left = canvas.width - canvas.column;
  std::size_t count = left;
  switch (rng() % 5) {
    case 0:
      count = 1 + rng() % left;
      break;
    case 1:
      count = left + 1 + rng() % 20;
      break;
    case 2:
      count = left / 8 * 8;
      break;
    default:
      break;
  }
  std::string run = pixels(count, rng);
  if (rng() % 7 == 0 && !run.empty()) run[rng() % run.size()] = " x\r"[rng() % 3];
  return blanks(rng) + run + blanks(rng);
}

TEST(DescDraw, RowsMatchTheCharacterRule) {
  std::mt19937 rng(7);
  int fast = 0;
  for (std::uint32_t width : {1u, 5u, 7u, 8u, 9u, 12u, 16u, 24u, 33u, 64u, 100u}) {
    SCOPED_TRACE(width);
    for (int round = 0; round < 400; ++round) {
      const Drawing start(width, 1 + rng() % 4, rng);
      const std::string line = generated_line(start.canvas, rng);
      SCOPED_TRACE(line);
      Drawing want(start);
      draw_reference(&want.canvas, line);

      Drawing by_row(start);
      if (desc_draw_row(&by_row.canvas, line)) {
        ++fast;
        EXPECT_TRUE(by_row.same_as(want));
      } else {
        EXPECT_TRUE(by_row.same_as(start));  // nothing drawn
      }
      Drawing by_pixels(start);
      desc_draw_pixels(&by_pixels.canvas, line);
      EXPECT_TRUE(by_pixels.same_as(want));
    }
  }
  EXPECT_GT(fast, 1000);
}

// The lines that the whole-byte path is for: a run of pixels that starts at
// a byte boundary and fits the row, with or without blanks around it.
TEST(DescDraw, IndentedAndTrailingBlankRowsTakeTheByteAtATimePath) {
  std::mt19937 rng(11);
  for (std::uint32_t width : {5u, 8u, 12u, 16u, 33u}) {
    for (const char *around : {"", "    ", "\t", " \t "}) {
      SCOPED_TRACE(std::to_string(width) + " '" + around + "'");
      Drawing start(width, 3, rng);
      start.canvas.column = 0;
      const std::string line = around + pixels(width, rng) + around;
      Drawing want(start);
      draw_reference(&want.canvas, line);
      Drawing got(start);
      ASSERT_TRUE(desc_draw_row(&got.canvas, line));
      EXPECT_TRUE(got.same_as(want));
    }
  }
}

// Descriptions whose rows are indented, flush, or split over lines give the
// fonts that the character rule draws.
TEST(DescDraw, GeneratedDescriptionsGiveTheReferenceFont) {
  std::mt19937 rng(5);
  for (int width : {1, 5, 8, 9, 12, 16, 33}) {
    SCOPED_TRACE(width);
    const int height = 6;
    const int glyphs = 20;
    const std::uint32_t row_bytes = (static_cast<std::uint32_t>(width) + 7) / 8;
    std::string text = desc_test::header(0, glyphs, width, height);
    Bytes want;
    std::vector<std::uint8_t> working(std::size_t{row_bytes} * height, 0);
    desc_canvas canvas{working.data(),
                       static_cast<std::uint32_t>(width),
                       static_cast<std::uint32_t>(height),
                       row_bytes,
                       0,
                       0,
                       false};
    for (int g = 0; g < glyphs; ++g) {
      desc_canvas_restart(&canvas);
      text += "Bitmap: \n";
      const int style = g % 4;  // flush, indented, trailing blanks, split rows
      for (int row = 0; row < height; ++row) {
        const std::string run = pixels(static_cast<std::size_t>(width), rng);
        std::string line = style == 1 ? "    " + run : style == 2 ? run + " \t" : run;
        if (style == 3)
          line = "  " + run.substr(0, run.size() / 2) + "\n" + run.substr(run.size() / 2);
        draw_reference(&canvas, run);
        text += line + "\n";
      }
      text += "%\n";
      want.insert(want.end(), working.begin(), working.end());
    }
    auto result = desc_test::convert(text);
    ASSERT_TRUE(result.ok) << result.message << result.err;
    EXPECT_EQ(desc_test::bitmaps(result.out, glyphs, working.size()), want);
  }
}

}  // namespace
