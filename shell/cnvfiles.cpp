// The output stream of both converter shells and their failure reports.
#include "cnvfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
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

std::string folder_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name leads to: symbolic links are followed (relative ones from
// their own folder), so that the output is written through them. Gives up
// after as many links as the system would follow.
bool resolve_links(const char *name, std::string *target) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      *target = path;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    path = link[0] == '/' ? std::string(link) : folder_of(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// The temporary file of a run, removed when a signal ends the program.
char pending_temporary[PATH_MAX + 1];

void remove_pending_and_die(int signal_number) {
  if (pending_temporary[0] != '\0') unlink(pending_temporary);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void watch_signals(const std::string &temporary) {
  if (temporary.size() >= sizeof pending_temporary) return;
  std::memcpy(pending_temporary, temporary.c_str(), temporary.size() + 1);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    std::signal(signal_number, remove_pending_and_die);
}

void forget_signals() {
  pending_temporary[0] = '\0';
}

// Permission bits for a new file, as fopen would create it.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void report_system_error(const char *name, int error) {
  std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
}

Output::~Output() {
  if (stream_ != nullptr && name_ != nullptr) std::fclose(stream_);
  if (!temporary_.empty()) discard();
}

bool Output::open(const char *name) {
  if (name == nullptr) {
    stream_ = stdout;
    return true;
  }
  name_ = name;
  if (!resolve_links(name, &target_)) return false;
  struct stat status;
  const bool exists = stat(target_.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    // Devices and pipes take the data as it comes.
    stream_ = std::fopen(target_.c_str(), "wb");
    return stream_ != nullptr;
  }
  if (!exists && errno != ENOENT) return false;
  return open_replacement(target_);
}

bool Output::open_replacement(const std::string &target) {
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder_of(target) + "/." + base + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  temporary_ = pattern;
  watch_signals(temporary_);
  struct stat status;
  const bool exists = stat(target.c_str(), &status) == 0;
  // Ownership can only be kept where the system allows it; the run goes on
  // when it does not.
  if (exists && fchown(fd, status.st_uid, status.st_gid) != 0) errno = 0;
  const mode_t mode = exists ? status.st_mode & 07777 : new_file_mode();
  if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
    const int error = errno;
    ::close(fd);
    discard();
    errno = error;
    return false;
  }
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

int Output::put_in_place() {
  if (temporary_.empty()) return 0;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    return error;
  }
  temporary_.clear();
  forget_signals();
  return 0;
}

void Output::discard() {
  unlink(temporary_.c_str());
  temporary_.clear();
  forget_signals();
}

int Output::finish(const char *message) {
  int error = close();
  if (message != nullptr) {
    if (!temporary_.empty()) discard();
    std::fprintf(stderr, "%s: %s\n", cnv_progname, message);
    return 1;
  }
  if (error == 0) error = put_in_place();
  if (error != 0) {
    if (!temporary_.empty()) discard();
    report_system_error(name_ != nullptr ? name_ : cnv_progname, error);
    return 1;
  }
  return 0;
}

}  // namespace shell
