// The multi-file converter shell: main of a program that reads any number of
// inputs named on the command line or in "@" list files and writes the last
// name (or the standard output) with cnv_multi.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cnvargs.h"
#include "cnvfiles.h"
#include "cnvlist.h"
#include "cnvnames.h"
#include "cnvshell.h"

namespace {

char standard_stream[] = "-";

// Applies the options and collects the names. Returns the exit status when
// the scan ends the run, else nothing.
std::optional<int> scan_arguments(int argc, char **argv, shell::NameList &names) {
  bool end_of_options = false;
  for (int i = 1; i < argc; ++i) {
    char *arg = argv[i];
    switch (shell::scan_argument(arg, end_of_options)) {
      case shell::Argument::file_name:
        if (arg[0] == '@') {
          if (!shell::parse_listfile(arg + 1, names)) return 1;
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
