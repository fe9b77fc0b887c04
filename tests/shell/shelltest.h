// Utilities of the shell tests: reading results, and ways of starting a probe
// program that run_program does not offer: with an empty invocation name and
// with the standard output on /dev/full.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.h"

namespace shelltest {

inline std::string read_text(const std::string &path) {
  const testsupport::Bytes bytes = testsupport::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

inline bool folder_is_empty(const testsupport::TempDir &dir) {
  return std::filesystem::is_empty(dir.path());
}

inline std::vector<std::string> through_shell(const std::string &script, const std::string &program,
                                              const std::vector<std::string> &args) {
  std::vector<std::string> shell_args{"-c", script, program};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  return shell_args;
}

// Runs program with an empty argv[0].
inline testsupport::RunResult run_unnamed(const std::string &program,
                                          const std::vector<std::string> &args,
                                          const std::string &input = "") {
  return testsupport::run_program("/bin/bash",
                                  through_shell("exec -a '' \"$0\" \"$@\"", program, args), input);
}

// Runs program, invoked as arg0, with its standard output on /dev/full.
inline testsupport::RunResult run_to_full_device(const std::string &program,
                                                 const std::string &arg0,
                                                 std::vector<std::string> args,
                                                 const std::string &input = "") {
  args.insert(args.begin(), arg0);
  return testsupport::run_program(
      "/bin/bash",
      through_shell("name=$1; shift; exec -a \"$name\" \"$0\" \"$@\" >/dev/full", program, args),
      input);
}

}  // namespace shelltest
