// The two-file converter shell: main of a program that converts one input
// (a named file or the standard input) into one output (a named file or the
// standard output) with cnv_execute.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cnvargs.h"
#include "cnvfiles.h"
#include "cnvshell.h"

namespace {

struct FileNames {
  const char *input = nullptr;
  const char *output = nullptr;
};

void add_name(FileNames &names, const char *name) {
  if (names.input == nullptr) {
    names.input = name;
  } else if (names.output == nullptr) {
    names.output = name;
  } else {
    std::fprintf(stderr, "%s: This program takes two filenames, so '%s' is ignored.\n",
                 cnv_progname, name);
  }
}

// Applies the options and collects the names. Returns the exit status when
// the scan ends the run (help, a refused option), else nothing.
std::optional<int> scan_arguments(int argc, char **argv, FileNames &names) {
  bool end_of_options = false;
  for (int i = 1; i < argc; ++i) {
    switch (shell::scan_argument(argv[i], end_of_options)) {
      case shell::Argument::file_name:
        add_name(names, argv[i]);
        break;
      case shell::Argument::option:
        break;
      case shell::Argument::help:
        return shell::help();
      case shell::Argument::version:
        return shell::version();
      case shell::Argument::refused:
        return 1;
    }
  }
  return std::nullopt;
}

// "-" names the standard stream, as it does for every filter.
const char *named_file(const char *name) {
  return name != nullptr && std::strcmp(name, "-") == 0 ? nullptr : name;
}

int convert(FileNames names) {
  names.input = named_file(names.input);
  names.output = named_file(names.output);
  shell::InputFile input;
  if (names.input != nullptr) {
    input.reset(std::fopen(names.input, "rb"));
    if (!input) {
      shell::report_system_error(names.input, errno);
      return 1;
    }
  }
  shell::Output output;
  if (!output.open(names.output)) {
    const int error = errno;
    input.reset();
    shell::report_system_error(names.output, error);
    return 1;
  }
  cnv_name_input(names.input != nullptr ? names.input : "-");
  const char *message = cnv_execute(input ? input.get() : stdin, output.stream());
  input.reset();
  return output.finish(message);
}

}  // namespace

int main(int argc, char **argv) {
  shell::take_program_name(argc, argv);
  FileNames names;
  if (auto status = scan_arguments(argc, argv, names)) return *status;
  return convert(names);
}
