// Running a built program as a child with limits.
#include "child_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace reliability {

namespace {

// Sets the soft and hard limits alike. A failure ends the child with 126, apart from the 127 of a
// failed chdir or exec.
void cap(int resource, unsigned long bytes) {
  const rlimit limit{bytes, bytes};
  if (setrlimit(resource, &limit) != 0) _exit(126);
}

// In the forked child, before exec: only async-signal-safe calls and setenv,
// which is safe here because the child has a single thread.
[[noreturn]] void start_child(const std::string &program, std::vector<char *> &argv,
                              const ChildLimits &limits, int in_fd, int out_fd, int err_fd) {
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  for (const auto &[name, value] : limits.env)
    setenv(name.c_str(), value.c_str(), 1);
  if (limits.address_space != 0 && !under_sanitizer) cap(RLIMIT_AS, limits.address_space);
  if (limits.file_size != 0) {
    signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec: writes fail with EFBIG
    cap(RLIMIT_FSIZE, limits.file_size);
  }
  if (!limits.cwd.empty() && chdir(limits.cwd.c_str()) != 0) _exit(127);
  // A pending alarm survives execv, so the program gets SIGALRM after that many seconds; 0 sets
  // none.
  alarm(limits.seconds);
  execv(program.c_str(), argv.data());
  // Reached only when execv failed.
  _exit(127);
}

// Feeds input and collects both outputs until the child closes them.
void pump(int in_fd, int out_fd, int err_fd, const std::string &input, ChildResult &result) {
  std::size_t sent = 0;
  // Closing standard input at once gives the child end-of-file when there is nothing to feed.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  char buf[4096];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    // Blocks without a timeout; the child's alarm bounds how long this can wait.
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (fd == in_fd) {
        // Writes may be partial, so sent tracks progress. With SIGPIPE ignored, a child that stops
        // reading makes this fail with EPIPE, and the pipe is then closed.
        const ssize_t w = write(fd, input.data() + sent, input.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        if (w < 0 || sent == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      const ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) {
        (fd == out_fd ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        // End-of-file or a read error closes the stream and takes it out of the poll set.
        close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
}

}  // namespace

bool ChildResult::crashed() const {
  // status stays -1 when a signal ended the child, including the SIGALRM of a time-out.
  return status < 0 || err.find("Sanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos;
}

ChildResult run_child(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input, const ChildLimits &limits) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> strings{program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // argv points into strings, which must outlive the exec in the child.
  for (std::string &s : strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child drops the parent's ends; if it kept the write end of its own input pipe, its
    // standard input would never reach end-of-file.
    for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]})
      close(fd);
    start_child(program, argv, limits, in_pipe[0], out_pipe[1], err_pipe[1]);
  }
  // The parent drops the child's ends, or pump would never see end-of-file on the output pipes.
  for (int fd : {in_pipe[0], out_pipe[1], err_pipe[1]})
    close(fd);

  ChildResult result;
  pump(in_pipe[1], out_pipe[0], err_pipe[0], input, result);
  int wstatus = 0;
  // Retries waitpid when a signal interrupts it.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace reliability
