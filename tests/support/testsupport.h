// Test helpers: a temporary folder that removes itself, whole-file reads and
// writes, and running a built program with given arguments and standard input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

Bytes read_file(const std::string &path);
void write_file(const std::string &path, const Bytes &data);
void write_file(const std::string &path, const std::string &text);
Bytes to_bytes(const std::string &text);

// Appends value as four little-endian bytes, the byte order of every binary
// format here.
void put32(Bytes &bytes, std::uint32_t value);

// A PSF2 header (version 0, header size 32) with the given fields and nothing
// after it.
Bytes psf2_header(std::uint32_t flags, std::uint32_t length, std::uint32_t charlen,
                  std::uint32_t height, std::uint32_t width);

// data as one gzip member, deflated by zlib (not by the code under test).
Bytes gzip(const Bytes &data);

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;  // what it wrote on the standard output
  std::string err;  // what it wrote on the standard error
};

// Runs program with argv[0] = arg0 (the program path when empty) and the
// given further arguments, feeding input on its standard input; cwd, when not
// empty, is the folder it runs in.
RunResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input = "", const std::string &cwd = "",
                      const std::string &arg0 = "");

}  // namespace testsupport
