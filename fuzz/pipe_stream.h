// Bytes handed to a reader through a real pipe, as a shell pipeline hands
// them. What the pipe's buffer holds is written before the reader starts;
// larger inputs are written by a thread while the reader reads, so that they
// arrive in pieces.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <span>
#include <thread>

namespace fuzz {

class PipeStream {
 public:
  explicit PipeStream(std::span<const std::uint8_t> bytes);
  ~PipeStream();
  PipeStream(const PipeStream &) = delete;
  PipeStream &operator=(const PipeStream &) = delete;

  // The reading end; null when no pipe could be made.
  std::FILE *stream() const { return stream_; }
  // The descriptor of the reading end, or -1.
  int fd() const { return read_fd_; }
  // Closes the reading end (once) and waits for the writer, which stops
  // early when the reader did not take everything.
  void close();

 private:
  std::FILE *stream_ = nullptr;
  int read_fd_ = -1;
  std::thread writer_;
  bool blocked_ = false;  // the timer signal is held back while writer_ runs
  sigset_t saved_mask_{};
};

}  // namespace fuzz
