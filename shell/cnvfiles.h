// File layer shared by both converter shells: the run's output, which is
// removed when the run fails, and the reports of failures.
#pragma once

#include <cstdio>
#include <memory>

namespace shell {

// Reports a file that cannot be used: its name and the system's text for
// error.
void report_system_error(const char *name, int error);

struct FileClose {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// A named input; its close status does not matter.
using InputFile = std::unique_ptr<std::FILE, FileClose>;

// The run's output: a named file opened for binary writing, or the standard
// output.
class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // Opens name for binary writing, creating or emptying it, or takes the
  // standard output when name is null. False, with errno set, on failure.
  bool open(const char *name);

  std::FILE *stream() const { return stream_; }

  // Ends the run: closes a named output or flushes the standard output, and
  // turns the converter's message (null for success) into the exit status.
  // A failed conversion and an output that cannot be completed are reported
  // and remove a named output.
  int finish(const char *message);

 private:
  int close();
  void remove_file() const;

  std::FILE *stream_ = nullptr;
  const char *name_ = nullptr;  // null for the standard output
  bool regular_file_ = false;
};

}  // namespace shell
