// The output stream of both converter shells and their failure reports.
#include "cnvfiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cnvshell.h"

namespace shell {

namespace {

// Flushes file and tells the error that kept its data from being written,
// or 0. A write that failed earlier leaves only the error flag behind.
int flush_error(std::FILE *file) {
  errno = 0;
  if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
  return std::ferror(file) ? EIO : 0;
}

bool is_regular_file(std::FILE *file) {
  struct stat status;
  return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

void report_system_error(const char *name, int error) {
  std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
}

Output::~Output() {
  if (stream_ != nullptr && name_ != nullptr) std::fclose(stream_);
}

bool Output::open(const char *name) {
  if (name == nullptr) {
    stream_ = stdout;
    return true;
  }
  stream_ = std::fopen(name, "wb");
  if (stream_ == nullptr) return false;
  name_ = name;
  regular_file_ = is_regular_file(stream_);
  return true;
}

// 0, or the error that kept the output from being completed.
int Output::close() {
  int error = flush_error(stream_);
  if (name_ != nullptr) {
    errno = 0;
    if (std::fclose(stream_) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  }
  stream_ = nullptr;
  return error;
}

// Only a regular file is removed: a device or pipe named as the output is
// not a half-written file of this run.
void Output::remove_file() const {
  if (name_ != nullptr && regular_file_) std::remove(name_);
}

int Output::finish(const char *message) {
  const int error = close();
  if (message != nullptr) {
    remove_file();
    std::fprintf(stderr, "%s: %s\n", cnv_progname, message);
    return 1;
  }
  if (error != 0) {
    remove_file();
    report_system_error(name_ != nullptr ? name_ : cnv_progname, error);
    return 1;
  }
  return 0;
}

}  // namespace shell
