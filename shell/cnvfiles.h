// File layer shared by both converter shells: the run's output, written to a
// temporary file and put in place only when the run has succeeded, and the
// reports of failures.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace shell {

// Reports a file that cannot be used: its name and the system's text for
// error.
void report_system_error(const char *name, int error);

struct FileClose {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// A named input; its close status does not matter.
using InputFile = std::unique_ptr<std::FILE, FileClose>;

// The run's output: the standard output, a device or pipe written directly,
// or a regular file. A regular file (new, or existing, also behind symbolic
// links) is written to a temporary file in its folder, which replaces it only
// when the run has succeeded and the data is flushed and closed; on every
// failure the temporary file is removed and the file of that name is left as
// it was. The replacement keeps an existing file's permission bits; a new one
// gets those that fopen would give it.
class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // Opens the output for name, or takes the standard output when name is
  // null. False, with errno set, on failure.
  bool open(const char *name);

  std::FILE *stream() const { return stream_; }

  // Ends the run: closes a named output or flushes the standard output, and
  // turns the converter's message (null for success) into the exit status.
  // A failed conversion and an output that cannot be completed are reported
  // and leave no new file behind.
  int finish(const char *message);

 private:
  bool open_replacement(const std::string &target);
  int close();
  int put_in_place();
  void discard();

  std::FILE *stream_ = nullptr;
  const char *name_ = nullptr;  // null for the standard output
  std::string target_;          // the file the name leads to
  std::string temporary_;       // empty when written directly
};

}  // namespace shell
