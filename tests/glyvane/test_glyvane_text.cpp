// Line reading, comments, line kinds and header numbers of text font
// descriptions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "glyvane_harness.h"
#include "glyvane_text.h"

namespace {

using glyvane_test::stream_holding;

// Each line is copied out at once, since the view may point into buf or into the reader's own
// block; the stream is closed here.
std::vector<std::string> read_lines(std::FILE *fp) {
  auto reader = std::make_unique<glyvane_reader>();
  glyvane_reader_init(reader.get(), fp);
  std::vector<std::string> lines;
  char buf[GLYVANE_LINE_SIZE];
  std::string_view line;
  while (glyvane_read_line(reader.get(), buf, &line))
    lines.emplace_back(line);
  std::fclose(fp);
  return lines;
}

// Every line of text, as the reader returns it from a regular file (taken in
// blocks); a pipe (taken a character at a time) must give the same lines.
std::vector<std::string> read_all(const std::string &text) {
  std::vector<std::string> lines = read_lines(stream_holding(text));
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_LT(text.size(), 65536u);  // fits the pipe before anyone reads
  EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  EXPECT_EQ(read_lines(fdopen(fds[0], "rb")), lines);
  return lines;
}

// Lines that run over the reader's blocks, some of them with a zero byte,
// so that lines handed out from the block and copied ones alternate.
TEST(GlyvaneReadLine, LinesCrossBlockBoundaries) {
  std::string text;
  std::vector<std::string> expected;
  // Lines of length 0, 1, 2 and so on, wrapping at 3000, are added until the text spans more than
  // three blocks; a line longer than GLYVANE_LINE_SIZE - 1 is expected to keep only that many
  // characters.
  for (std::size_t i = 0; text.size() < 3 * sizeof(glyvane_reader::block); ++i) {
    std::string line(i % 3000, static_cast<char>('a' + i % 26));
    std::string kept = line.substr(0, GLYVANE_LINE_SIZE - 1);
    // On every fourth line a zero byte is written in, and the expected text stops at the zero
    // unless the length limit already cut it shorter.
    if (i % 4 == 1 && !line.empty()) {
      const std::size_t zero = i * 7 % line.size();
      line[zero] = '\0';
      kept.resize(std::min(kept.size(), zero));
    }
    text += line + "\n";
    expected.push_back(kept);
  }
  EXPECT_EQ(read_lines(stream_holding(text)), expected);
}

TEST(GlyvaneReadLine, SplitsAtLineFeedsOnly) {
  // Empty input yields no lines, a last line without a line feed is still returned, a lone line
  // feed gives one empty line, and a carriage return stays in its line.
  EXPECT_EQ(read_all(""), std::vector<std::string>{});
  EXPECT_EQ(read_all("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(read_all("a\r\nb\n"), (std::vector<std::string>{"a\r", "b"}));
  EXPECT_EQ(read_all("\n"), std::vector<std::string>{""});
}

TEST(GlyvaneReadLine, KeepsAtMost1999CharactersOfALine) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  for (Case c : {Case{1998, 1998}, Case{1999, 1999}, Case{2000, 1999}, Case{2500, 1999}}) {
    SCOPED_TRACE(c.length);
    std::string line;
    for (std::size_t i = 0; i < c.length; ++i)
      line += static_cast<char>('a' + i % 26);
    // The long line comes once before a line feed and once at the end of input, so both ways a
    // line ends are cut alike; "next" shows the cut-off rest is skipped, not returned as a line.
    auto lines = read_all(line + "\nnext\n" + line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], line.substr(0, c.kept));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], line.substr(0, c.kept));
  }
}

TEST(GlyvaneReadLine, AZeroByteEndsWhatIsKeptOfTheLine) {
  // Explicit lengths keep the zero bytes; text from a zero to the line feed is dropped, and a zero
  // at the very end behaves the same.
  EXPECT_EQ(read_all(std::string("ab\0cd\nef\n", 9)), (std::vector<std::string>{"ab", "ef"}));
  EXPECT_EQ(read_all(std::string("\0\n\0\0\nabcdefghij\0\nxyz", 20)),
            (std::vector<std::string>{"", "", "abcdefghij", "xyz"}));
  EXPECT_EQ(read_all(std::string("abcdefghijklmnop\nq\0", 19)),
            (std::vector<std::string>{"abcdefghijklmnop", "q"}));
}

TEST(GlyvaneStripComment, CutsFromTheFirstDoubleSlash) {
  EXPECT_EQ(glyvane_strip_comment("Width: 8 // w // x"), "Width: 8 ");
  EXPECT_EQ(glyvane_strip_comment("// all"), "");
  EXPECT_EQ(glyvane_strip_comment("a/b/c"), "a/b/c");
}

TEST(GlyvaneClassify, SortsLinesByKind) {
  struct Case {
    const char *line;
    glyvane_line_kind kind;
    const char *name;
    const char *value;
  };
  // A leading % makes a section; a name, a colon and a space make a variable, its name kept as
  // written and spaces but not a tab skipped before the value; a colon followed by # or a line of
  // spaces is a pixel row holding the whole line.
  const Case cases[] = {
      {"%", glyvane_line_kind::section, "", ""},
      {"%PSF2: x", glyvane_line_kind::section, "", ""},
      {"Width: 8", glyvane_line_kind::variable, "Width", "8"},
      {"Width:    8 pixels", glyvane_line_kind::variable, "Width", "8 pixels"},
      {" Width : 8", glyvane_line_kind::variable, " Width ", "8"},
      {"Bitmap: ", glyvane_line_kind::variable, "Bitmap", ""},
      {"a: b: c", glyvane_line_kind::variable, "a", "b: c"},
      {"Unicode: \t[41];", glyvane_line_kind::variable, "Unicode", "\t[41];"},
      {"Bitmap:#-#", glyvane_line_kind::pixels, "", "Bitmap:#-#"},
      {"   ", glyvane_line_kind::pixels, "", "   "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    glyvane_line line = glyvane_classify(c.line);
    EXPECT_EQ(line.kind, c.kind);
    if (c.kind == glyvane_line_kind::section) continue;
    EXPECT_EQ(line.name, c.name);
    EXPECT_EQ(line.value, c.value);
  }
}

// All four characters after the % must match, case included; a shorter name, a space after the %
// or no % fails.
TEST(GlyvaneSectionIs, ComparesTheFourCharactersAfterThePercent) {
  EXPECT_TRUE(glyvane_section_is("%PSF2", "PSF2"));
  EXPECT_TRUE(glyvane_section_is("%PSF2 and more", "PSF2"));
  EXPECT_TRUE(glyvane_section_is("%STOPPED", "STOP"));
  EXPECT_FALSE(glyvane_section_is("%psf2", "PSF2"));
  EXPECT_FALSE(glyvane_section_is("%PSF", "PSF2"));
  EXPECT_FALSE(glyvane_section_is("% STOP", "STOP"));
  EXPECT_FALSE(glyvane_section_is("PSF2", "PSF2"));
}

TEST(GlyvaneParseDecimal, ReadsLikePercentD) {
  struct Case {
    const char *text;
    std::int32_t value;
  };
  // Blanks and one sign are skipped and digits read to the first non-digit; no digits still
  // succeeds with 0, and leading zeros do not count towards the limit, as the 23-character case
  // for 42 shows.
  const Case cases[] = {
      {"8", 8},
      {"  \t+12x", 12},
      {"-3", -3},
      {"0x10", 0},
      {"8 pixels", 8},
      {"", 0},
      {"-", 0},
      {"+ 5", 0},
      {"abc", 0},
      {"007", 7},
      {"1\r", 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"00000000000000000000042", 42},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Preset to 99 so the cases giving 0 show the value was written.
    std::int32_t value = 99;
    ASSERT_EQ(glyvane_parse_decimal(c.text, &value), glyvane_number::ok);
    EXPECT_EQ(value, c.value);
  }
}

// 4294967297 is 2^32 + 1, which would read as 1 if the value wrapped at 32 bits; each case is
// refused and the preset 99 stays.
TEST(GlyvaneParseDecimal, RefusesValuesBeyond32Bits) {
  for (const char *text : {"2147483648", "-2147483649", "99999999999999999999", "4294967297"}) {
    SCOPED_TRACE(text);
    std::int32_t value = 99;
    EXPECT_EQ(glyvane_parse_decimal(text, &value), glyvane_number::out_of_range);
    EXPECT_EQ(value, 99);
  }
}

}  // namespace
