// The lines of a text font description, from a stdio stream or a memory
// area: bounded line reads that drop the line end (a line feed, with a
// carriage return right before it).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// A line is read into this many characters, its terminating zero included, so
// at most DESC_LINE_SIZE - 1 characters of it are kept.
inline constexpr std::size_t DESC_LINE_SIZE = 2000;

// Bytes a stream reader takes from a regular file at a time.
inline constexpr std::size_t DESC_BLOCK_SIZE = 1 << 16;

// The lines of a stream or a memory area. A regular file is taken in blocks
// and split here; any other stream (a pipe, a terminal) is read a character
// at a time, so that the reader takes nothing beyond the line it returns and
// a "%STOP" line typed at a terminal ends the input at once. A memory area is
// one block that never refills.
struct desc_lines {
  std::FILE *fp;     // null for a memory area
  bool blocks;       // a regular file, read in blocks
  const char *data;  // the block, or the memory area
  std::size_t pos;   // next character of data
  std::size_t end;   // characters in data
  std::size_t zero;  // the first zero byte of data from pos on, or end
  char *block;       // DESC_BLOCK_SIZE bytes for a stream, owned
};

// Makes a reader of the stream; false when there is no memory for its block.
bool desc_lines_open_stream(desc_lines *lines, std::FILE *fp);

// Makes a reader of size bytes at data, which stay unchanged while it reads.
void desc_lines_open_memory(desc_lines *lines, const char *data, std::size_t size);

// Releases the reader's block.
void desc_lines_close(desc_lines *lines);

// Reads the next line, without its line feed and without a carriage return
// right before it (or at the very end of the input), into *line, which stays
// valid until the next call: a view of the reader's data when the line lies
// whole in it, else of buf. Characters after the first DESC_LINE_SIZE - 1 are
// read up to the line feed and thrown away, as is everything from a zero byte
// on. Returns false at the end of the input or on a read error when no
// character was read.
bool desc_read_line(desc_lines *lines, char (&buf)[DESC_LINE_SIZE], std::string_view *line);
