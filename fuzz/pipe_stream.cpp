// Bytes handed to a reader through a real pipe.
#include "pipe_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <pthread.h>

namespace fuzz {

namespace {

void write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader went away: EPIPE
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

PipeStream::PipeStream(std::span<const std::uint8_t> bytes) {
  // A reader that stops early must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe(fds) != 0) return;
  stream_ = fdopen(fds[0], "rb");
  if (stream_ == nullptr) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  read_fd_ = fds[0];
  // Bytes that fit the pipe's buffer go in at once; more need a writer that
  // runs while the reader reads.
  const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  if (capacity > 0 && bytes.size() <= static_cast<std::size_t>(capacity)) {
    write_all(fds[1], bytes);
  } else {
    // The reader now waits for the writer at times, and libFuzzer's timer
    // signal would break such a wait with EINTR, which stdio reports as a
    // read error: the signal is held back until the read is done.
    sigset_t timer;
    sigemptyset(&timer);
    sigaddset(&timer, SIGALRM);
    blocked_ = pthread_sigmask(SIG_BLOCK, &timer, &saved_mask_) == 0;
    writer_ = std::thread(write_all, fds[1], bytes);
  }
}

PipeStream::~PipeStream() {
  close();
}

void PipeStream::close() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  read_fd_ = -1;
  if (writer_.joinable()) writer_.join();
  if (blocked_) pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  blocked_ = false;
}

}  // namespace fuzz
