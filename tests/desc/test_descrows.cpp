// Rows taken straight from a reader's data, checked against the same lines
// read one at a time and drawn by the line-at-a-time routines, on generated
// inputs that run over the reader's blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "desc_harness.h"
#include "descdraw.h"
#include "desclines.h"
#include "descrows.h"

namespace {

using desc_test::Bytes;

// What drawing a text's lines into glyph after glyph gives: each finished
// bitmap, the last one unfinished, the lines read and those taken as rows.
struct Drawn {
  std::vector<Bytes> glyphs;
  std::size_t lines = 0;
  std::size_t taken = 0;
};

// A bitmap drawn over and over; a finished one is kept and drawing starts
// again at its top, over the pixels of the one before.
struct Sheet {
  Bytes bitmap;
  desc_canvas canvas;

  Sheet(std::uint32_t width, std::uint32_t height)
      : bitmap(std::size_t{(width + 7) / 8} * height, 0x5A) {
    canvas = desc_canvas{bitmap.data(), width, height, (width + 7) / 8, 0, 0, false};
  }
  void keep_if_finished(Drawn &drawn) {
    if (!canvas.finished) return;
    drawn.glyphs.push_back(bitmap);
    desc_canvas_restart(&canvas);
  }
};

void draw_line(desc_canvas *canvas, std::string_view line) {
  if (!desc_draw_row(canvas, line)) desc_draw_pixels(canvas, line);
}

// Every line through desc_read_line, drawn as the reader did before rows
// were taken in place.
Drawn draw_line_by_line(desc_lines *lines, std::uint32_t width, std::uint32_t height) {
  Sheet sheet(width, height);
  Drawn drawn;
  char buf[DESC_LINE_SIZE];
  std::string_view line;
  while (desc_read_line(lines, buf, &line)) {
    ++drawn.lines;
    draw_line(&sheet.canvas, line);
    sheet.keep_if_finished(drawn);
  }
  drawn.glyphs.push_back(sheet.bitmap);
  desc_lines_close(lines);
  return drawn;
}

// The rows that desc_take_rows takes, the other lines as before.
Drawn draw_taking_rows(desc_lines *lines, std::uint32_t width, std::uint32_t height) {
  Sheet sheet(width, height);
  Drawn drawn;
  char buf[DESC_LINE_SIZE];
  std::string_view line;
  for (;;) {
    const std::size_t taken = desc_take_rows(lines, &sheet.canvas);
    drawn.taken += taken;
    drawn.lines += taken;
    if (sheet.canvas.finished) {
      sheet.keep_if_finished(drawn);
      continue;
    }
    if (!desc_read_line(lines, buf, &line)) break;
    ++drawn.lines;
    draw_line(&sheet.canvas, line);
    sheet.keep_if_finished(drawn);
  }
  drawn.glyphs.push_back(sheet.bitmap);
  desc_lines_close(lines);
  return drawn;
}

std::string pixels(std::size_t count, std::mt19937 &rng) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += rng() % 2 == 0 ? '#' : '-';
  return text;
}

std::string blanks(std::mt19937 &rng) {
  std::string text;
  for (std::uint32_t i = rng() % 5; i > 0; --i)
    text += rng() % 3 == 0 ? '\t' : ' ';
  return text;
}

// A line as a description may hold it in a bitmap: mostly whole rows,
// flush or indented, some with blanks or a carriage return at their end,
// and now and then a part of a row, too many pixels, a comment, a zero byte,
// a stray character, a blank line or a line longer than the reader keeps.
std::string generated_line(std::uint32_t width, std::mt19937 &rng) {
  const std::uint32_t shape = rng() % 200;
  std::string line;
  if (shape == 0) {
    line = pixels(1995 + rng() % 10, rng);
  } else if (shape == 1) {
    line = std::string(1990 + rng() % 15, ' ') + pixels(width, rng);
  } else if (shape < 10) {
    line = blanks(rng);
  } else if (shape < 30) {
    line = pixels(1 + rng() % (width + 9), rng);
  } else {
    line = (rng() % 2 == 0 ? blanks(rng) : "") + pixels(width, rng) +
           (rng() % 4 == 0 ? blanks(rng) : "");
  }
  switch (rng() % 30) {
    case 0:
      line += "// row " + std::to_string(rng() % 100);
      break;
    case 1:
      if (!line.empty()) line[rng() % line.size()] = '\0';
      break;
    case 2:
      line.insert(rng() % (line.size() + 1), 1, "x\r:%"[rng() % 4]);
      break;
    default:
      break;
  }
  if (rng() % 5 == 0) line += '\r';
  return line;
}

std::string generated_text(std::uint32_t width, std::mt19937 &rng) {
  std::string text;
  while (text.size() < 3 * DESC_BLOCK_SIZE)
    text += generated_line(width, rng) + "\n";
  text += pixels(width, rng);  // the last line without its line feed
  return text;
}

// Regular files are taken in blocks, so lines run over block ends; the same
// text in memory is one block.
TEST(DescTakeRows, DrawsWhatTheLineReaderAndRowDrawingDraw) {
  std::mt19937 rng(3);
  for (std::uint32_t width : {1u, 5u, 8u, 12u, 16u, 24u, 33u, 64u}) {
    SCOPED_TRACE(width);
    const std::uint32_t height = 1 + rng() % 16;
    const std::string text = generated_text(width, rng);
    desc_test::TempStream file(text);
    desc_lines lines;
    ASSERT_TRUE(desc_lines_open_stream(&lines, file.get()));
    const Drawn want = draw_line_by_line(&lines, width, height);

    std::rewind(file.get());
    ASSERT_TRUE(desc_lines_open_stream(&lines, file.get()));
    const Drawn from_blocks = draw_taking_rows(&lines, width, height);
    desc_lines_open_memory(&lines, text.data(), text.size());
    const Drawn from_memory = draw_taking_rows(&lines, width, height);

    for (const Drawn *got : {&from_blocks, &from_memory}) {
      EXPECT_EQ(got->lines, want.lines);
      EXPECT_TRUE(got->glyphs == want.glyphs);
      // Most lines are rows that start at a byte boundary.
      if (width % 8 == 0) {
        EXPECT_GT(got->taken, want.lines / 3);
      }
    }
  }
}

// The lines taken, and the line that the reader hands out after them.
TEST(DescTakeRows, TakesOnlyPlainRowsThatFitTheRow) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::size_t taken;
    std::string next;
  };
  const Case cases[] = {
      {"########\n--------\n", 2, ""},
      {"  ##-#-##-\t\n\t#######-\r\n", 2, ""},
      {"######## \n#########\n", 1, "#########"},  // a pixel too many for the row
      {"########\n########", 1, "########"},       // no line feed yet
      {"########\n####\r\r\n", 1, "####\r"},       // a carriage return that is kept
      {"####-###\n// comment\n", 1, "// comment"},
      {"--------\n\n########\n", 1, ""},
      {"--------\n##\0##\n"s, 1, "##"},
      {"--------\n###-///\n", 1, "###-///"},
      {"-------- \t\r\n--------", 1, "--------"},
      {"x\n", 0, "x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Sheet sheet(8, 4);
    desc_lines lines;
    desc_lines_open_memory(&lines, c.text.data(), c.text.size());
    EXPECT_EQ(desc_take_rows(&lines, &sheet.canvas), c.taken);
    EXPECT_EQ(sheet.canvas.row, c.taken);
    char buf[DESC_LINE_SIZE];
    std::string_view line;
    const bool more = desc_read_line(&lines, buf, &line);
    EXPECT_EQ(more, !c.next.empty() || c.text.find("\n\n") != std::string::npos);
    EXPECT_EQ(line, c.next);
  }
}

// A row that starts inside a byte, or a finished glyph, is left to the line
// reader.
TEST(DescTakeRows, TakesNothingOffAByteBoundaryOrAfterTheLastRow) {
  const std::string text = "----\n####\n";
  Sheet sheet(12, 1);
  desc_lines lines;
  desc_lines_open_memory(&lines, text.data(), text.size());
  sheet.canvas.column = 4;
  EXPECT_EQ(desc_take_rows(&lines, &sheet.canvas), 0u);
  sheet.canvas.column = 8;
  EXPECT_EQ(desc_take_rows(&lines, &sheet.canvas), 1u);
  EXPECT_TRUE(sheet.canvas.finished);
  EXPECT_EQ(sheet.bitmap[1], 0x0A);  // the other half of the byte keeps its bits
  sheet.canvas.finished = true;
  EXPECT_EQ(desc_take_rows(&lines, &sheet.canvas), 0u);
}

}  // namespace
