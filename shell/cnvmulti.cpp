// The multi-file converter shell: main of a program that reads any number of
// inputs named on the command line or in "@" list files and writes the last
// name (or the standard output) with cnv_multi.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cnvargs.h"
#include "cnvfiles.h"
#include "cnvnames.h"
#include "cnvshell.h"

namespace {

constexpr std::size_t max_line = 511;  // characters of a list file line kept

char standard_stream[] = "-";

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
bool add_pieces(char *line, std::size_t length, shell::NameList &names) {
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

// Appends the names of the list file at path. False when the run ends: the
// file cannot be opened or read (a folder opens but cannot be read), or memory
// runs out, all reported.
bool parse_listfile(const char *path, shell::NameList &names) {
  shell::InputFile file(std::fopen(path, "r"));
  if (!file) {
    shell::report_system_error(path, errno);
    return false;
  }
  char line[max_line + 1];
  for (;;) {
    const bool got_line = read_line(file.get(), line);
    if (std::ferror(file.get())) {
      shell::report_system_error(path, errno);
      return false;
    }
    if (!got_line) return true;
    // The line's text ends at a NUL character, so no piece is an empty name.
    if (!add_pieces(line, std::strlen(line), names)) {
      shell::nomem();
      return false;
    }
  }
}

// Applies the options and collects the names. Returns the exit status when
// the scan ends the run, else nothing.
std::optional<int> scan_arguments(int argc, char **argv, shell::NameList &names) {
  bool end_of_options = false;
  for (int i = 1; i < argc; ++i) {
    char *arg = argv[i];
    switch (shell::scan_argument(arg, end_of_options)) {
      case shell::Argument::file_name:
        if (arg[0] == '@') {
          if (!parse_listfile(arg + 1, names)) return 1;
        } else if (!names.add_fname(arg, false)) {
          return shell::nomem();
        }
        break;
      case shell::Argument::option:
        break;
      case shell::Argument::help:
        return shell::help();
      case shell::Argument::refused:
        return 1;
    }
  }
  return std::nullopt;
}

int convert(const shell::NameList &names) {
  const int inputs = names.count() - 1;
  const char *output_name = names.names()[inputs];
  shell::Output output;
  if (!output.open(std::strcmp(output_name, "-") == 0 ? nullptr : output_name)) {
    shell::report_system_error(output_name, errno);
    return 1;
  }
  return output.finish(cnv_multi(inputs, names.names(), output.stream()));
}

}  // namespace

int main(int argc, char **argv) {
  shell::take_program_name(argc, argv);
  shell::NameList names;
  if (!names.init()) return shell::nomem();
  if (auto status = scan_arguments(argc, argv, names)) return *status;
  if (names.count() == 0 && !names.add_fname(standard_stream, false)) return shell::nomem();
  if (names.count() == 1 && !names.add_fname(standard_stream, false)) return shell::nomem();
  return convert(names);
}
