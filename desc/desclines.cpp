// Splitting a description into lines: a regular file in blocks, other
// streams a character at a time, a memory area in place.
#include "desclines.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "psfalloc.h"

namespace {

// Eight characters at a time, as one 64-bit word; the first character is
// the word's lowest byte.
constexpr bool words_work = std::endian::native == std::endian::little;
constexpr std::uint64_t ones = 0x0101010101010101;

std::uint64_t load_word(const char *chars) {
  std::uint64_t word = 0;
  std::memcpy(&word, chars, sizeof word);
  return word;
}

constexpr std::size_t max_kept = DESC_LINE_SIZE - 1;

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

// Finds the data's first zero byte from pos on.
void find_zero(desc_lines *lines) {
  const char *const from = lines->data + lines->pos;
  const void *zero = std::memchr(from, '\0', lines->end - lines->pos);
  lines->zero = zero == nullptr
                    ? lines->end
                    : static_cast<std::size_t>(static_cast<const char *>(zero) - lines->data);
}

// Puts the next characters of the stream into the block; false when there
// are none (the end of the input or a read error). The stream belongs to
// this thread alone, so a character is read without the stdio lock.
bool refill(desc_lines *lines) {
  if (lines->fp == nullptr) return false;
  lines->pos = 0;
  lines->end = 0;
  if (lines->blocks) {
    lines->end = std::fread(lines->block, 1, DESC_BLOCK_SIZE, lines->fp);
  } else if (const int c = getc_unlocked(lines->fp); c != EOF) {
    lines->block[0] = static_cast<char>(c);
    lines->end = 1;
  }
  find_zero(lines);
  return lines->end > 0;
}

// Any line, taken into buf: one that runs over blocks, holds a zero byte or
// is too long to keep whole.
[[gnu::noinline]] bool read_line_copied(desc_lines *lines, char (&buf)[DESC_LINE_SIZE],
                                        std::string_view *line) {
  std::size_t kept = 0;
  bool cut = false;      // a zero byte or the buffer's end: keep nothing more
  bool cr_last = false;  // the last character read is a kept carriage return
  bool any = false;
  for (bool ended = false; !ended;) {
    if (lines->pos == lines->end && !refill(lines)) break;
    any = true;
    const char *next = lines->data + lines->pos;
    const char *const stop = lines->data + lines->end;
    if (!cut) {
      const std::size_t copied =
          copy_plain(next, static_cast<std::size_t>(stop - next), buf + kept, max_kept - kept);
      next += copied;
      kept += copied;
      if (copied > 0) cr_last = buf[kept - 1] == '\r';
      cut = kept == max_kept;
    }
    while (next != stop) {
      const char c = *next++;
      if (c == '\n') {
        ended = true;
        break;
      }
      if (c == '\0') cut = true;
      cr_last = !cut && c == '\r';
      if (!cut) {
        buf[kept++] = c;
        cut = kept == max_kept;
      }
    }
    lines->pos = static_cast<std::size_t>(next - lines->data);
  }
  if (lines->zero < lines->pos) find_zero(lines);
  if (cr_last) --kept;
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

bool desc_lines_open_stream(desc_lines *lines, std::FILE *fp) {
  struct stat info;
  *lines = desc_lines{};
  lines->block = static_cast<char *>(psf_malloc(DESC_BLOCK_SIZE));
  if (lines->block == nullptr) return false;
  lines->fp = fp;
  lines->blocks = fstat(fileno(fp), &info) == 0 && S_ISREG(info.st_mode);
  lines->data = lines->block;
  return true;
}

void desc_lines_open_memory(desc_lines *lines, const char *data, std::size_t size) {
  static constexpr char nothing[1] = "";
  *lines = desc_lines{};
  lines->data = data != nullptr ? data : nothing;
  lines->end = data != nullptr ? size : 0;
  find_zero(lines);
}

void desc_lines_close(desc_lines *lines) {
  psf_free(lines->block);
  *lines = desc_lines{};
}

bool desc_read_line(desc_lines *lines, char (&buf)[DESC_LINE_SIZE], std::string_view *line) {
  // A line that ends in the data before its first zero byte and is short
  // enough to keep whole is handed out where it stands.
  const char *const next = lines->data + lines->pos;
  const std::size_t length = find_line_feed(next, std::min(lines->end - lines->pos, max_kept + 1));
  if (length == std::string_view::npos || lines->zero - lines->pos < length)
    return read_line_copied(lines, buf, line);
  lines->pos += length + 1;
  *line = std::string_view(next, length > 0 && next[length - 1] == '\r' ? length - 1 : length);
  return true;
}
