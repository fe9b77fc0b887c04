// Reading a text font description: bounded line reads, comments, the kind of
// a line and the decimal header values.
#include "glyvane_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Eight characters at a time, as one 64-bit word; the first character is
// the word's lowest byte.
constexpr bool words_work = std::endian::native == std::endian::little;
constexpr std::uint64_t ones = 0x0101010101010101;

std::uint64_t load_word(const char *chars) {
  std::uint64_t word = 0;
  std::memcpy(&word, chars, sizeof word);
  return word;
}

constexpr std::size_t max_kept = GLYVANE_LINE_SIZE - 1;

// Flags the bytes of a word that are zero; the lowest flag is exact.
std::uint64_t zero_bytes(std::uint64_t word) {
  return (word - ones) & ~word & 0x8080808080808080;
}

// Copies characters from p to out up to the first line feed or zero byte,
// eight at a time while eight are in the n at p and fit in room; the number
// copied. What is left goes character by character.
std::size_t copy_plain(const char *p, std::size_t n, char *out, std::size_t room) {
  std::size_t i = 0;
  if constexpr (words_work) {
    for (; n - i >= 8 && room - i >= 8; i += 8) {
      const std::uint64_t word = load_word(p + i);
      std::memcpy(out + i, &word, sizeof word);
      const std::uint64_t stops = zero_bytes(word ^ (ones * '\n')) | zero_bytes(word);
      if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
    }
  }
  return i;
}

}  // namespace

void glyvane_reader_init(glyvane_reader *reader, std::FILE *fp) {
  struct stat info;
  reader->fp = fp;
  reader->blocks = fstat(fileno(fp), &info) == 0 && S_ISREG(info.st_mode);
  reader->pos = 0;
  reader->end = 0;
  reader->zero = 0;
}

namespace {

// Finds the block's first zero byte from pos on.
void find_zero(glyvane_reader *reader) {
  const char *const from = reader->block + reader->pos;
  const void *zero = std::memchr(from, '\0', reader->end - reader->pos);
  reader->zero = zero == nullptr
                     ? reader->end
                     : static_cast<std::size_t>(static_cast<const char *>(zero) - reader->block);
}

// Puts the next characters of the stream into the block; false when there
// are none (the end of the stream or a read error). The stream belongs to
// this thread alone, so a character is read without the stdio lock.
bool refill(glyvane_reader *reader) {
  reader->pos = 0;
  reader->end = 0;
  if (reader->blocks) {
    reader->end = std::fread(reader->block, 1, sizeof reader->block, reader->fp);
  } else if (const int c = getc_unlocked(reader->fp); c != EOF) {
    reader->block[0] = static_cast<char>(c);
    reader->end = 1;
  }
  find_zero(reader);
  return reader->end > 0;
}

// Any line, taken into buf: one that runs over blocks, holds a zero byte or
// is too long to keep whole.
[[gnu::noinline]] bool read_line_copied(glyvane_reader *reader, char (&buf)[GLYVANE_LINE_SIZE],
                                        std::string_view *line) {
  std::size_t kept = 0;
  bool cut = false;  // a zero byte or the buffer's end: keep nothing more
  bool any = false;
  for (bool ended = false; !ended;) {
    if (reader->pos == reader->end && !refill(reader)) break;
    any = true;
    const char *next = reader->block + reader->pos;
    const char *const stop = reader->block + reader->end;
    if (!cut) {
      const std::size_t copied =
          copy_plain(next, static_cast<std::size_t>(stop - next), buf + kept, max_kept - kept);
      next += copied;
      kept += copied;
      cut = kept == max_kept;
    }
    while (next != stop) {
      const char c = *next++;
      if (c == '\n') {
        ended = true;
        break;
      }
      if (c == '\0') cut = true;
      if (!cut) {
        buf[kept++] = c;
        cut = kept == max_kept;
      }
    }
    reader->pos = static_cast<std::size_t>(next - reader->block);
  }
  if (reader->zero < reader->pos) find_zero(reader);
  *line = std::string_view(buf, kept);
  return any;
}

// Where the first line feed among the n characters at p stands, or npos. Most
// lines are short: they are searched a word at a time, without a call.
std::size_t find_line_feed(const char *p, std::size_t n) {
  std::size_t i = 0;
  if constexpr (words_work) {
    for (; n - i >= 8; i += 8) {
      const std::uint64_t feeds = zero_bytes(load_word(p + i) ^ (ones * '\n'));
      if (feeds != 0) return i + static_cast<std::size_t>(std::countr_zero(feeds)) / 8;
    }
  }
  const void *const feed = std::memchr(p + i, '\n', n - i);
  return feed == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char *>(feed) - p);
}

}  // namespace

bool glyvane_read_line(glyvane_reader *reader, char (&buf)[GLYVANE_LINE_SIZE],
                       std::string_view *line) {
  // A line that ends in the block before its first zero byte and is short
  // enough to keep whole is handed out where it stands.
  const char *const next = reader->block + reader->pos;
  const std::size_t length =
      find_line_feed(next, std::min(reader->end - reader->pos, max_kept + 1));
  if (length == std::string_view::npos || reader->zero - reader->pos < length)
    return read_line_copied(reader, buf, line);
  *line = std::string_view(next, length);
  reader->pos += length + 1;
  return true;
}

std::string_view glyvane_strip_comment(std::string_view line) {
  std::size_t comment = line.find("//");
  return comment == std::string_view::npos ? line : line.substr(0, comment);
}

glyvane_line glyvane_classify(std::string_view line) {
  if (!line.empty() && line.front() == '%') return {glyvane_line_kind::section, {}, {}};
  std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return {glyvane_line_kind::pixels, {}, line};
  std::string_view value = line.substr(colon + 2);
  value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
  return {glyvane_line_kind::variable, line.substr(0, colon), value};
}

bool glyvane_section_is(std::string_view line, std::string_view word) {
  return line.size() > word.size() && line.front() == '%' && line.substr(1, word.size()) == word;
}

glyvane_number glyvane_parse_decimal(std::string_view text, std::int32_t *value) {
  std::size_t pos = 0;
  while (pos < text.size() && is_space(text[pos]))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Magnitude limit: 2^31 for a negative value, 2^31 - 1 otherwise.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t magnitude = 0;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > limit) return glyvane_number::out_of_range;
  }
  *value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return glyvane_number::ok;
}

bool glyvane_only_pixels(std::string_view line) {
  std::size_t i = 0;
  for (; line.size() - i >= 8; i += 8)
    if (glyvane_eight_pixels(line.data() + i) < 0) return false;
  for (; i < line.size(); ++i)
    if (line[i] != '#' && line[i] != '-') return false;
  return !line.empty();
}
