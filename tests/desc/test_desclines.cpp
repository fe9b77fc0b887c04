// Splitting descriptions into lines, from regular files, pipes and memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "desc_harness.h"
#include "desclines.h"

namespace {

std::vector<std::string> read_lines(desc_lines *lines) {
  std::vector<std::string> result;
  char buf[DESC_LINE_SIZE];
  std::string_view line;
  while (desc_read_line(lines, buf, &line))
    result.emplace_back(line);
  desc_lines_close(lines);
  return result;
}

std::vector<std::string> read_stream(std::FILE *fp) {
  desc_lines lines;
  EXPECT_TRUE(desc_lines_open_stream(&lines, fp));
  return read_lines(&lines);
}

std::vector<std::string> read_memory(const std::string &text) {
  desc_lines lines;
  desc_lines_open_memory(&lines, text.data(), text.size());
  return read_lines(&lines);
}

// Every line of text, as the reader returns it from a regular file (taken in
// blocks); a pipe (taken a character at a time) and the text in memory must
// give the same lines.
std::vector<std::string> read_all(const std::string &text) {
  desc_test::TempStream file(text);
  std::vector<std::string> lines = read_stream(file.get());
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_LT(text.size(), 65536u);  // fits the pipe before anyone reads
  EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  std::FILE *pipe_in = fdopen(fds[0], "rb");
  EXPECT_EQ(read_stream(pipe_in), lines);
  std::fclose(pipe_in);
  EXPECT_EQ(read_memory(text), lines);
  return lines;
}

// Lines that run over the reader's blocks, some of them with a zero byte or
// a carriage return before the line feed, so that lines handed out from the
// block and copied ones alternate.
TEST(DescReadLine, LinesCrossBlockBoundaries) {
  std::string text;
  std::vector<std::string> expected;
  for (std::size_t i = 0; text.size() < 3 * DESC_BLOCK_SIZE; ++i) {
    std::string line(i % 3000, static_cast<char>('a' + i % 26));
    std::string kept = line.substr(0, DESC_LINE_SIZE - 1);
    if (i % 4 == 1 && !line.empty()) {
      const std::size_t zero = i * 7 % line.size();
      line[zero] = '\0';
      kept.resize(std::min(kept.size(), zero));
    }
    if (i % 3 == 2) line += '\r';  // never kept: dropped, or after the cut
    text += line + "\n";
    expected.push_back(kept);
  }
  desc_test::TempStream file(text);
  EXPECT_EQ(read_stream(file.get()), expected);
  EXPECT_EQ(read_memory(text), expected);
}

TEST(DescReadLine, SplitsAtLineFeedsAndDropsACarriageReturnBeforeThem) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\n\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"a\r\nb\n", {"a", "b"}},
      {"a\r\n\r\nb\r", {"a", "", "b"}},
      {"\r", {""}},
      {"a\rb\n\r\r\n", {"a\rb", "\r"}},
      {"ab\r", {"ab"}},
      {"abcdefghijklmnop\r\nq", {"abcdefghijklmnop", "q"}},
      {std::string("a\r\0\r\n", 5), {"a\r"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_all(c.text), c.lines);
  }
}

TEST(DescReadLine, KeepsAtMost1999CharactersOfALine) {
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  for (Case c : {Case{1998, 1998}, Case{1999, 1999}, Case{2000, 1999}, Case{2500, 1999}}) {
    SCOPED_TRACE(c.length);
    std::string line;
    for (std::size_t i = 0; i < c.length; ++i)
      line += static_cast<char>('a' + i % 26);
    auto lines = read_all(line + "\nnext\n" + line + "\r\n" + line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], line.substr(0, c.kept));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], line.substr(0, c.kept));
    EXPECT_EQ(lines[3], line.substr(0, c.kept));
  }
  // A carriage return kept as the 1999th character goes when the line feed
  // follows it.
  EXPECT_EQ(read_all(std::string(1998, 'x') + "\r\n"),
            std::vector<std::string>{std::string(1998, 'x')});
}

TEST(DescReadLine, AZeroByteEndsWhatIsKeptOfTheLine) {
  EXPECT_EQ(read_all(std::string("ab\0cd\nef\n", 9)), (std::vector<std::string>{"ab", "ef"}));
  EXPECT_EQ(read_all(std::string("\0\n\0\0\nabcdefghij\0\nxyz", 20)),
            (std::vector<std::string>{"", "", "abcdefghij", "xyz"}));
  EXPECT_EQ(read_all(std::string("abcdefghijklmnop\nq\0", 19)),
            (std::vector<std::string>{"abcdefghijklmnop", "q"}));
}

TEST(DescReadLine, AnEmptyMemoryAreaHasNoLines) {
  EXPECT_EQ(read_memory(""), std::vector<std::string>{});
  desc_lines lines;
  desc_lines_open_memory(&lines, nullptr, 0);
  EXPECT_EQ(read_lines(&lines), std::vector<std::string>{});
}

}  // namespace
