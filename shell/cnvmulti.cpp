// The multi-file converter shell: main of a program that reads any number of
// inputs named on the command line or in "@" list files and writes the last
// name (or the standard output) with cnv_multi.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "cnvargs.h"
#include "cnvfiles.h"
#include "cnvlist.h"
#include "cnvnames.h"
#include "cnvshell.h"

namespace {

char standard_stream[] = "-";

// Applies the options and collects the names, and the paths of the list
// files. Returns the exit status when the scan ends the run, else nothing.
std::optional<int> scan_arguments(int argc, char **argv, shell::NameList &names,
                                  std::vector<const char *> &lists) {
  bool end_of_options = false;
  for (int i = 1; i < argc; ++i) {
    char *arg = argv[i];
    switch (shell::scan_argument(arg, end_of_options)) {
      case shell::Argument::file_name:
        if (arg[0] == '@') {
          if (!shell::parse_listfile(arg + 1, names)) return 1;
          lists.push_back(arg + 1);
        } else if (!names.add_fname(arg, false)) {
          return shell::nomem();
        }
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

bool same_file(const char *a, const struct stat &b) {
  struct stat status;
  return stat(a, &status) == 0 && status.st_dev == b.st_dev && status.st_ino == b.st_ino;
}

// A list file named as the output would be lost with the names it holds.
bool refuse_list_as_output(const char *output_name, const std::vector<const char *> &lists) {
  struct stat output;
  if (std::strcmp(output_name, "-") == 0 || stat(output_name, &output) != 0) return false;
  for (const char *list : lists) {
    if (!same_file(list, output)) continue;
    std::fprintf(stderr,
                 "%s: Refusing to overwrite %s, which this run reads as a list file: the last "
                 "name is the file to write (give - as the last name to write to the standard "
                 "output)\n",
                 cnv_progname, output_name);
    return true;
  }
  return false;
}

int list_only(const shell::NameList &names) {
  shell::Output output;
  output.open(nullptr);
  return output.finish(cnv_multi(names.count(), names.names(), output.stream()));
}

int convert(const shell::NameList &names, const std::vector<const char *> &lists) {
  const int inputs = names.count() - 1;
  const char *output_name = names.names()[inputs];
  if (refuse_list_as_output(output_name, lists)) return 1;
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
  std::vector<const char *> lists;
  if (!names.init()) return shell::nomem();
  if (auto status = scan_arguments(argc, argv, names, lists)) return *status;
  if (!cnv_has_output()) return list_only(names);
  if (names.count() == 0 && !names.add_fname(standard_stream, false)) return shell::nomem();
  if (names.count() == 1 && !names.add_fname(standard_stream, false)) return shell::nomem();
  return convert(names, lists);
}
