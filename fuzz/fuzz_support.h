// Code shared by the fuzz targets: the control byte that picks an
// allocation to fail, a scratch file for loaders that read by name, and
// checks that stop the run with a message when a property does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "psflib.h"

// Entry point of every target, called by libFuzzer or by the replay driver.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace fuzz {

// Stops the run (a crash to the fuzzer) when cond is false.
#define FUZZ_CHECK(cond) ::fuzz::check((cond), #cond, __FILE__, __LINE__)
void check(bool cond, const char *what, const char *file, int line);

// Every input starts with a control byte. With bit 4 set, allocation
// (bits 0 to 3) + 1 of the seam fails, so that half of the inputs take an
// out-of-memory path; bits 5 to 7 are the target's own. The failure is turned
// off again when the object goes. The rest of the input is the payload.
// While the object lives, allocations above max_allocation fail too: a few
// bytes of description may ask for gigabytes, and a fuzzer that spent them
// would only find time-outs.
inline constexpr std::size_t max_allocation = std::size_t{64} << 20;
class Input {
 public:
  Input(const std::uint8_t *data, std::size_t size);
  ~Input();
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  std::uint8_t control() const { return control_; }
  std::span<const std::uint8_t> payload() const { return payload_; }

  // Lets every further allocation succeed, for the checks after the run.
  void stop_failing() const;

 private:
  std::uint8_t control_ = 0;
  std::span<const std::uint8_t> payload_;
};

// Replaces the contents of this process's scratch file with bytes and gives
// its path; null when it cannot be written. The file goes when the process
// ends normally.
const char *scratch_file(std::span<const std::uint8_t> bytes);

// An output stream that keeps what is written to it, up to a limit beyond
// which writes fail with ENOSPC like a full disk: a small input may describe
// a font of gigabytes, and writing that out would only cost time.
class CappedOutput {
 public:
  explicit CappedOutput(std::size_t limit);
  ~CappedOutput();
  CappedOutput(const CappedOutput &) = delete;
  CappedOutput &operator=(const CappedOutput &) = delete;

  std::FILE *stream() const { return stream_; }  // null when it cannot be had
  // Closes the stream (once) and gives what it kept.
  std::span<const std::uint8_t> close();

  struct Sink {
    std::vector<std::uint8_t> bytes;
    std::size_t limit;
  };

 private:
  Sink sink_;
  std::FILE *stream_ = nullptr;
};

// A font that a read or an operation gave back: header, bitmaps and Unicode
// directory agree with each other. Walks every node, so a broken link shows
// under AddressSanitizer.
void check_font(const psf_file &font);

}  // namespace fuzz
