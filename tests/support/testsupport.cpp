/*
 * Test helpers: a uniquely named temporary folder, whole-file byte reads and writes, builders for
 * PSF2 headers and gzip data, and run_program, which starts a program with its three standard
 * streams on pipes. run_program forks and execs the child, then hands the parent's pipe ends to
 * pump. pump feeds the input while reading both outputs, then waits for the exit status. Feeding
 * and draining must happen together: a child blocked on a full output pipe would never read the
 * rest of its input, and the run would hang.
 */
#include "testsupport.h"

#include <zlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

// The name joins the process id with a counter shared by every TempDir in the process.
// create_directory returns false when the name already exists, so the loop moves on to the next
// counter value. Other failures throw.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate =
        base / ("cftest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  // The error_code overload of remove_all keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_file(const std::string &path, const std::string &text) {
  write_file(path, to_bytes(text));
}

Bytes to_bytes(const std::string &text) {
  return Bytes(text.begin(), text.end());
}

void put32(Bytes &bytes, std::uint32_t value) {
  // Lowest byte first: for example, 0x864AB572 is appended as 72 B5 4A 86.
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes psf2_header(std::uint32_t flags, std::uint32_t length, std::uint32_t charlen,
                  std::uint32_t height, std::uint32_t width) {
  constexpr std::uint32_t psf2_magic = 0x864AB572;
  Bytes bytes;
  // Eight 4-byte fields make the 32-byte header, in this order: magic, version 0, header size 32,
  // flags, length, charlen, height, width.
  for (std::uint32_t field : {psf2_magic, 0u, 32u, flags, length, charlen, height, width})
    put32(bytes, field);
  return bytes;
}

namespace {

// Moves data between the child's three pipes until both outputs are closed.
void pump(int in_fd, int out_fd, int err_fd, const std::string &input, RunResult &result) {
  std::size_t sent = 0;
  // With nothing to send, standard input is closed at once, so the child sees end of file on its
  // first read.
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  char buf[4096];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    // The timeout of -1 blocks until some pipe is ready. An EINTR result rebuilds the set and
    // polls again.
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < n; ++i) {
      // POLLHUP and POLLERR also set revents, so a closed pipe still reaches the read or write
      // below, and that call then closes it.
      if (fds[i].revents == 0) continue;
      int fd = fds[i].fd;
      if (fd == in_fd) {
        ssize_t w = ::write(fd, input.data() + sent, input.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        // SIGPIPE is ignored, so a child that stopped reading makes write fail instead of killing
        // the test. Either that failure or a complete send closes the pipe, and the child then
        // sees end of input.
        if (w < 0 || sent == input.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0) {
        (fd == out_fd ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        ::close(fd);
        (fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  // Standard input can still be open here when the child closed both outputs before taking all its
  // input.
  if (in_fd >= 0) ::close(in_fd);
}

}  // namespace

RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input, const std::string &cwd, const std::string &arg0) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) || ::pipe(out_pipe) || ::pipe(err_pipe))
    throw std::runtime_error("pipe failed");
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> argv_strings;
  // argv points into argv_strings, so those strings must outlive the execv call. The list is ended
  // by nullptr.
  argv_strings.push_back(arg0.empty() ? program : arg0);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &s : argv_strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // Child side: after dup2 the six original pipe ends are closed, so the child holds only
  // descriptors 0, 1 and 2. This matters because a stray write end would keep the parent's reads
  // from ever seeing end of stream.
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      ::close(fd);
    // A failing chdir or execv ends the child with _exit(127). The caller then sees status 127,
    // not an exception.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  RunResult result;
  pump(in_pipe[1], out_pipe[0], err_pipe[0], input, result);
  int wstatus = 0;
  // waitpid is retried only on EINTR.
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, such as a kill, gives -1.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

Bytes gzip(const Bytes &data) {
  z_stream zs{};
  // The 64 extra bytes leave room for the gzip header and trailer, so one Z_FINISH call can finish
  // the stream.
  Bytes out(compressBound(static_cast<uLong>(data.size())) + 64);
  // Window bits 15 + 16 select the gzip wrapper instead of zlib's. Level 9 is the highest
  // compression.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib cannot deflate");
  zs.next_in = const_cast<Bytef *>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // total_out is the count of bytes actually produced, so the buffer is cut to it before
  // returning.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib cannot deflate");
  return out;
}

}  // namespace testsupport
