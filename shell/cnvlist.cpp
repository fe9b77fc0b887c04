// Reading the list files of the multi-file shell.
#include "cnvlist.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cnvfiles.h"

namespace shell {

namespace {

constexpr std::size_t max_line = 511;  // characters of a list file line kept

// Reads one line into line, without its line feed, keeping its first
// max_line characters and dropping the rest. False at the end of the file.
bool read_line(std::FILE *file, char (&line)[max_line + 1]) {
  std::size_t length = 0;
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
    if (length < max_line) line[length++] = char(c);
  }
  line[length] = '\0';
  return c != EOF || length > 0;
}

// A carriage return of a CR LF line end separates like a blank.
constexpr bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

constexpr char dos_end_of_file = 26;

// Appends copies of the pieces of one line; false when memory runs out.
bool add_pieces(char *line, std::size_t length, NameList &names) {
  std::size_t pos = 0;
  while (pos < length) {
    if (is_separator(line[pos])) {
      ++pos;
      continue;
    }
    char *piece = line + pos;
    while (pos < length && !is_separator(line[pos]))
      ++pos;
    line[pos++] = '\0';
    if (piece[0] != dos_end_of_file && !names.add_fname(piece, true)) return false;
  }
  return true;
}

}  // namespace

bool parse_listfile(const char *path, NameList &names) {
  InputFile file(std::fopen(path, "r"));
  if (!file) {
    report_system_error(path, errno);
    return false;
  }
  char line[max_line + 1];
  for (;;) {
    const bool got_line = read_line(file.get(), line);
    if (std::ferror(file.get())) {
      report_system_error(path, errno);
      return false;
    }
    if (!got_line) return true;
    // The line's text ends at a NUL character, so no piece is an empty name.
    if (!add_pieces(line, std::strlen(line), names)) {
      nomem();
      return false;
    }
  }
}

}  // namespace shell
