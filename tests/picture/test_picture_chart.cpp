// The chart a picture draws: its size, the grid, every glyph's pixels in its
// cell, the empty cells after the last glyph, and the row and column numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_testing.h"

namespace {

using picture_testing::Font;
using picture_testing::Picture;
using picture_testing::Rgb;
using picture_testing::rgb;
using Art = std::vector<std::string>;

// One font shape and scale for the parameterised tests. The writer gets glyphs, width, height and
// scale, while label_scale is only the digit pixel size the tests expect to find.
struct ChartCase {
  const char *name;
  std::uint32_t glyphs;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t scale;
  std::uint32_t label_scale;  // digit pixel size the layout rule gives
};

// Lets gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const ChartCase &c, std::ostream *os) {
  *os << c.name;
}

// Colours that differ from the defaults and from one another.
psf_picture_options chart_options(std::uint32_t scale) {
  psf_picture_options options;
  // Init fills every field with its default first, so the lines below are the only departures.
  // Ink, background, grid, label and empty are set apart so each test can tell the parts of the
  // chart by colour alone.
  psf_picture_options_init(&options);
  options.scale = scale;
  options.ink = {0x10, 0x20, 0x80};
  options.background = {0xF8, 0xF0, 0xE0};
  options.grid = {0x90, 0xC0, 0x90};
  options.label = {0xC0, 0x30, 0x30};
  options.empty = {0xD0, 0xD0, 0xD0};
  return options;
}

// Writes the lowest `digits` hex digits of value in upper case, most significant first, and drops
// any higher ones. For example, hex(0x25, 3) takes nibbles 0, 2 and 5 and gives "025".
std::string hex(std::uint32_t value, std::uint32_t digits) {
  std::string text;
  // Counting down with i-- > 0 visits digits-1 down to 0 without an unsigned wrap, and does
  // nothing when digits is 0.
  for (std::uint32_t i = digits; i-- > 0;)
    text += "0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
  return text;
}

// Drops leading and trailing rows without '#', then cuts every line to the columns from the
// leftmost '#' to just past the rightmost, so art can be compared wherever it sat. Art with no '#'
// comes back empty.
Art trimmed(Art art) {
  while (!art.empty() && art.back().find('#') == std::string::npos)
    art.pop_back();
  while (!art.empty() && art.front().find('#') == std::string::npos)
    art.erase(art.begin());
  if (art.empty()) return art;
  // Rows inside the span may lack '#'. Their find gives npos, which min ignores, and their rfind
  // gives npos, whose + 1 wraps to 0, which max ignores.
  std::size_t left = std::string::npos, right = 0;
  for (const auto &line : art) {
    left = std::min(left, line.find('#'));
    right = std::max(right, line.rfind('#') + 1);
  }
  for (auto &line : art)
    line = line.substr(left, right - left);
  return art;
}

// A number as the picture should draw it: digits one digit pixel apart, each
// pixel scale x scale, blank edges trimmed.
Art number_art(const std::string &digits, std::uint32_t scale) {
  // Builds seven glyph rows. Each is the digits' rows joined by one '.' column, every character
  // repeated scale times across, and the widened line repeated scale times down, so at scale 2 one
  // digit becomes 14 rows.
  Art art;
  for (std::uint32_t row = 0; row < 7; ++row) {
    std::string line;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      const unsigned digit =
          static_cast<unsigned>(std::stoul(std::string(1, digits[i]), nullptr, 16));
      if (i > 0) line += '.';
      line += picture_testing::digit_art(digit)[row];
    }
    std::string wide;
    for (char c : line)
      wide.append(scale, c);
    for (std::uint32_t i = 0; i < scale; ++i)
      art.push_back(wide);
  }
  return trimmed(art);
}

// The label-coloured pixels of a region, as art with blank edges trimmed.
Art label_pixels(const Picture &picture, Rgb label, std::uint64_t left, std::uint64_t top,
                 std::uint64_t right, std::uint64_t bottom) {
  // Scans the half-open region [left, right) x [top, bottom), marking label-coloured pixels '#',
  // and trims the result so only the number's shape, not its position, is compared.
  Art art;
  for (std::uint64_t y = top; y < bottom; ++y) {
    std::string line;
    for (std::uint64_t x = left; x < right; ++x)
      line += picture.at(x, y) == label ? '#' : '.';
    art.push_back(line);
  }
  return trimmed(art);
}

class Chart : public ::testing::TestWithParam<ChartCase> {
 protected:
  void SetUp() override {
    const ChartCase &c = GetParam();
    font_ = std::make_unique<Font>(c.glyphs, c.width, c.height);
    options_ = chart_options(c.scale);
    const auto written = picture_testing::write_picture(font_->get(), &options_);
    // Everything each test checks is set up here; a failed ASSERT returns from SetUp, and gtest
    // then skips the test body.
    ASSERT_EQ(written.rc, PSF_E_OK) << written.message;
    EXPECT_EQ(written.message, "");
    picture_ = picture_testing::decode(written.bytes);
    ASSERT_GT(picture_.width, 0u);

    // Widened to 64 bits before multiplying, so width times scale cannot wrap.
    cell_width_ = std::uint64_t{c.width} * c.scale;
    cell_height_ = std::uint64_t{c.height} * c.scale;
    // Sixteen glyphs per row, rounded up: 600 glyphs give 38 rows, and 40 give 3.
    rows_ = (c.glyphs + 15) / 16;
    row_digits_ = 1;
    // Counts the hex digits of the last row number. For 38 rows the last is 37 (0x25): one shift
    // leaves 2 and adds a digit, the next leaves 0 and stops, giving 2. A single row gives 1.
    for (std::uint32_t last = rows_ - 1; last >>= 4;)
      ++row_digits_;
    // Each cell plus its left line, and one closing line: 8-pixel glyphs at scale 3 give 16 x 25 +
    // 1 = 401.
    grid_width_ = 16 * (cell_width_ + 1) + 1;
    grid_height_ = rows_ * (cell_height_ + 1) + 1;
    FindGrid();
  }

  // The grid's top left corner: the first grid-coloured pixel.
  void FindGrid() {
    // Row-major scan, so the first hit is the left end of the grid's top line, provided the grid
    // colour appears nowhere above or to the left of it.
    for (std::uint64_t y = 0; y < picture_.height; ++y) {
      for (std::uint64_t x = 0; x < picture_.width; ++x) {
        if (picture_.at(x, y) == rgb(options_.grid)) {
          grid_left_ = x;
          grid_top_ = y;
          return;
        }
      }
    }
    // The fatal failure also keeps gtest from running the test body with grid_left_ and grid_top_
    // left at 0.
    FAIL() << "no grid";
  }

  std::uint64_t CellLeft(std::uint32_t column) const {
    // Cells start one pixel past a grid line, and each column takes cell_width_ + 1 pixels.
    return grid_left_ + 1 + column * (cell_width_ + 1);
  }
  std::uint64_t CellTop(std::uint32_t row) const {
    return grid_top_ + 1 + row * (cell_height_ + 1);
  }
  bool InGrid(std::uint64_t x, std::uint64_t y) const {
    return x >= grid_left_ && x < grid_left_ + grid_width_ && y >= grid_top_ &&
           y < grid_top_ + grid_height_;
  }

  std::unique_ptr<Font> font_;
  psf_picture_options options_{};
  Picture picture_;
  std::uint64_t cell_width_ = 0, cell_height_ = 0, grid_width_ = 0, grid_height_ = 0;
  std::uint64_t grid_left_ = 0, grid_top_ = 0;
  std::uint32_t rows_ = 0, row_digits_ = 0;
};

TEST_P(Chart, SizeIsTheGridWithLabelsAndMargins) {
  // Margins are two digit pixels; a row number is five digit pixels per digit, less the gap after
  // the last. For 256 glyphs at scale 3: one digit, a label 12 wide, grid_left 6 + 12 + 6 = 24 and
  // grid_top 6 + 21 + 6 = 33.
  const std::uint64_t label = GetParam().label_scale;
  const std::uint64_t margin = 2 * label;
  const std::uint64_t row_label_width = row_digits_ * 5 * label - label;
  EXPECT_EQ(grid_left_, margin + row_label_width + margin);
  EXPECT_EQ(grid_top_, margin + 7 * label + margin);
  EXPECT_EQ(picture_.width, grid_left_ + grid_width_ + margin);
  EXPECT_EQ(picture_.height, grid_top_ + grid_height_ + margin);
}

TEST_P(Chart, GridLinesRunAroundAndBetweenAllCells) {
  const Rgb grid = rgb(options_.grid);
  // Sixteen columns need 17 vertical lines; rows_ rows need rows_ + 1 horizontal ones.
  for (std::uint32_t line = 0; line <= 16; ++line) {
    const std::uint64_t x = grid_left_ + line * (cell_width_ + 1);
    for (std::uint64_t y = grid_top_; y < grid_top_ + grid_height_; ++y)
      ASSERT_EQ(picture_.at(x, y), grid) << "column line " << line << " at y " << y;
  }
  for (std::uint32_t line = 0; line <= rows_; ++line) {
    const std::uint64_t y = grid_top_ + line * (cell_height_ + 1);
    for (std::uint64_t x = grid_left_; x < grid_left_ + grid_width_; ++x)
      ASSERT_EQ(picture_.at(x, y), grid) << "row line " << line << " at x " << x;
  }
}

TEST_P(Chart, CellsHoldTheGlyphPixelsThenEmptyShade) {
  const ChartCase &c = GetParam();
  // Walks every cell of every row, including those past the last glyph, which must show only the
  // empty shade.
  for (std::uint32_t cell = 0; cell < rows_ * 16; ++cell) {
    const std::uint64_t left = CellLeft(cell % 16), top = CellTop(cell / 16);
    for (std::uint64_t y = 0; y < cell_height_; ++y) {
      for (std::uint64_t x = 0; x < cell_width_; ++x) {
        Rgb expected = rgb(options_.empty);
        if (cell < c.glyphs) {
          // Each font pixel covers scale x scale picture pixels, so dividing by scale finds it.
          const bool ink = font_->ink(cell, static_cast<std::uint32_t>(x / c.scale),
                                      static_cast<std::uint32_t>(y / c.scale));
          expected = rgb(ink ? options_.ink : options_.background);
        }
        ASSERT_EQ(picture_.at(left + x, top + y), expected)
            << "cell " << cell << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_P(Chart, OutsideTheGridOnlyBackgroundAndLabels) {
  for (std::uint64_t y = 0; y < picture_.height; ++y) {
    for (std::uint64_t x = 0; x < picture_.width; ++x) {
      // Grid lines and cells are covered by the other tests; here the margins and labels may hold
      // only the background or label colour.
      if (InGrid(x, y)) continue;
      const Rgb pixel = picture_.at(x, y);
      ASSERT_TRUE(pixel == rgb(options_.background) || pixel == rgb(options_.label))
          << "pixel " << x << "," << y;
    }
  }
}

TEST_P(Chart, ColumnNumbersStandAboveTheirColumns) {
  const std::uint32_t label = GetParam().label_scale;
  std::uint64_t label_pixels_expected = 0;
  for (std::uint32_t column = 0; column < 16; ++column) {
    const Art expected = number_art(hex(column, 1), label);
    // The band from the picture's top down to the grid, across just this column's cell, must hold
    // only this column's digit.
    EXPECT_EQ(label_pixels(picture_, rgb(options_.label), CellLeft(column), 0,
                           CellLeft(column) + cell_width_, grid_top_),
              expected)
        << "column " << column;
    for (const auto &line : expected)
      label_pixels_expected += std::count(line.begin(), line.end(), '#');
  }
  // Counting every label pixel above the grid catches any drawn outside the column bands, such as
  // above the row numbers.
  const Art all = label_pixels(picture_, rgb(options_.label), 0, 0, picture_.width, grid_top_);
  std::uint64_t label_pixels_found = 0;
  for (const auto &line : all)
    label_pixels_found += std::count(line.begin(), line.end(), '#');
  EXPECT_EQ(label_pixels_found, label_pixels_expected);
}

TEST_P(Chart, RowNumbersStandLeftOfTheirRows) {
  const std::uint32_t label = GetParam().label_scale;
  for (std::uint32_t row = 0; row < rows_; ++row) {
    const std::uint64_t top = CellTop(row);
    // The band beside each row, as tall as its cells, must show the row number padded to
    // row_digits_ hex digits, for example row 5 of 38 as "05".
    EXPECT_EQ(label_pixels(picture_, rgb(options_.label), 0, top, grid_left_, top + cell_height_),
              number_art(hex(row, row_digits_), label))
        << "row " << row;
    // The grid line rows between the numbers hold none of their pixels.
    EXPECT_TRUE(label_pixels(picture_, rgb(options_.label), 0, top - 1, grid_left_, top).empty());
  }
}

const ChartCase chart_cases[] = {
    {"256 glyphs of 8x16 at scale 1", 256, 8, 16, 1, 1},
    {"256 glyphs of 8x16 at scale 3", 256, 8, 16, 3, 3},
    {"600 glyphs of 9x10 at scale 1", 600, 9, 10, 1, 1},
    {"600 glyphs of 9x10 at scale 3", 600, 9, 10, 3, 3},
    // Cells 8 x 12 pixels: digits 4 x 7 fit only at their smallest.
    {"40 glyphs of 4x6 at scale 2", 40, 4, 6, 2, 1},
    {"one glyph of 12x22 at scale 2", 1, 12, 22, 2, 2},
};

// Builds test names from the numbers, since gtest names allow only letters, digits and underscores
// and the case names hold spaces.
INSTANTIATE_TEST_SUITE_P(Fonts, Chart, ::testing::ValuesIn(chart_cases), [](const auto &info) {
  const ChartCase &c = info.param;
  return "Glyphs" + std::to_string(c.glyphs) + "Size" + std::to_string(c.width) + "x" +
         std::to_string(c.height) + "Scale" + std::to_string(c.scale);
});

}  // namespace
