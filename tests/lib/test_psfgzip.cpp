// Inflating gzip data from regular files and pipes: concatenated members,
// the bytes after the data left in the stream, and the failure messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "psfgzip.h"
#include "testsupport.h"

namespace {

using testsupport::Bytes;

// CRC-32 as gzip uses it: start at all ones, shift out one bit at a time with the reflected
// polynomial 0xEDB88320, and invert at the end.
std::uint32_t crc32_of(const Bytes &data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// One gzip member holding data in a single stored deflate block.
Bytes gzip_member(const Bytes &data) {
  // The two gzip magic bytes, method 8 for deflate, no flags, zero time, extra flags 0 and system
  // 0xFF, then a deflate header byte of 1: a final stored block.
  Bytes out = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0xFF, 1};
  // The stored length and its complement are 16-bit little-endian words, so data must stay under
  // 65536 bytes; 50000 and 60000 fit.
  const auto size = static_cast<std::uint16_t>(data.size());
  for (std::uint16_t word : {size, static_cast<std::uint16_t>(~size)}) {
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  out.insert(out.end(), data.begin(), data.end());
  // Trailer: the CRC of the data, then its size.
  testsupport::put32(out, crc32_of(data));
  testsupport::put32(out, static_cast<std::uint32_t>(data.size()));
  return out;
}

struct Buffer {
  Buffer() { psf_buffer_new(&b); }
  ~Buffer() { psf_buffer_delete(&b); }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
  Bytes bytes() const { return Bytes(b.pb_data, b.pb_data + b.pb_size); }
  psf_buffer b;
};

// Bytes 0..n-1 of a pattern that does not repeat soon.
Bytes pattern(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 8));
  return out;
}

// A stream over the bytes: a regular file, or the read end of a pipe fed
// by a child process.
class Source {
 public:
  Source(const Bytes &bytes, bool piped) {
    if (!piped) {
      testsupport::write_file(dir_.file("in"), bytes);
      fp_ = std::fopen(dir_.file("in").c_str(), "rb");
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    // The child writes while the parent reads, since inputs of up to 200000 bytes can exceed what
    // a pipe holds and a lone writer would block.
    child_ = fork();
    if (child_ == 0) {
      close(fds[0]);
      const ssize_t n = write(fds[1], bytes.data(), bytes.size());
      // _exit skips the exit handlers and stdio flushes inherited from the test process; status 0
      // only if every byte went out.
      _exit(n == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    }
    // Closing the parent's write end lets the reader see end of file once the child is done.
    close(fds[1]);
    fp_ = fdopen(fds[0], "rb");
  }
  // Closing the read end first means a child still blocked writing is ended by the broken pipe, so
  // the wait cannot hang.
  ~Source() {
    if (fp_ != nullptr) std::fclose(fp_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
  std::FILE *fp() const { return fp_; }

 private:
  testsupport::TempDir dir_;
  std::FILE *fp_ = nullptr;
  pid_t child_ = -1;
};

std::string rest_of(std::FILE *fp) {
  std::string rest;
  for (int c; (c = std::getc(fp)) != EOF;)
    rest.push_back(static_cast<char>(c));
  return rest;
}

TEST(PsfGzip, MembersInflateAndTheRestStaysInTheStream) {
  const Bytes first = pattern(50000);
  const Bytes second = pattern(3000);
  Bytes input = gzip_member(first);
  const Bytes more = gzip_member(second);
  input.insert(input.end(), more.begin(), more.end());
  input.insert(input.end(), {'n', 'e', 'x', 't'});
  Bytes expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "pipe" : "file");
    Source source(input, piped);
    ASSERT_NE(source.fp(), nullptr);
    Buffer out;
    psf_gzip_error error;
    // Detection comes first, yet the inflate must still yield every byte, leaving the bytes after
    // the last member for rest_of.
    EXPECT_TRUE(psf_gzip_detect(source.fp()));
    ASSERT_EQ(psf_gzip_inflate(source.fp(), &out.b, &error), PSF_GZ_OK);
    EXPECT_EQ(out.bytes(), expected);
    EXPECT_EQ(rest_of(source.fp()), "next");
  }
}

TEST(PsfGzip, ReadStreamTakesPlainAndCompressedData) {
  const Bytes data = pattern(200000);
  for (const Bytes &input : {data, gzip_member(Bytes(data.begin(), data.begin() + 60000))}) {
    Source source(input, true);
    Buffer out;
    psf_gzip_error error;
    ASSERT_EQ(psf_read_stream(source.fp(), &out.b, &error), PSF_GZ_OK);
    EXPECT_EQ(out.bytes(), Bytes(data.begin(), data.begin() + (input == data ? 200000 : 60000)));
  }
}

TEST(PsfGzip, FailuresGiveTheirMessages) {
  Bytes cut = gzip_member(pattern(1000));
  // Dropping the last 6 bytes cuts into the 8-byte trailer.
  cut.resize(cut.size() - 6);
  Bytes bad = gzip_member(pattern(1000));
  bad[2] = 7;  // an unknown compression method
  const struct {
    Bytes input;
    int status;
    std::string message;
  } cases[] = {
      {cut, PSF_GZ_TRUNCATED, "Font file f.gz is not valid gzip data: unexpected end of file"},
      {bad, PSF_GZ_BAD_DATA, "Font file f.gz is not valid gzip data: unknown compression method"},
  };
  for (const auto &c : cases) {
    for (bool piped : {false, true}) {
      Source source(c.input, piped);
      Buffer out;
      psf_gzip_error error;
      EXPECT_EQ(psf_gzip_inflate(source.fp(), &out.b, &error), c.status);
      char text[200];
      EXPECT_EQ(std::string(psf_gzip_message(&error, "f.gz", text, sizeof text)), c.message);
    }
  }
  char text[200];
  // The third field carries the errno that the read error's message reports.
  const psf_gzip_error too_large{PSF_GZ_TOO_LARGE, nullptr, 0};
  EXPECT_STREQ(psf_gzip_message(&too_large, "f.gz", text, sizeof text),
               "Font file f.gz expands to more than 64 MiB");
  const psf_gzip_error no_memory{PSF_GZ_NOMEM, nullptr, 0};
  EXPECT_STREQ(psf_gzip_message(&no_memory, "f.gz", text, sizeof text), "Out of memory");
  const psf_gzip_error unread{PSF_GZ_READ_ERROR, nullptr, EIO};
  EXPECT_STREQ(psf_gzip_message(&unread, "f.gz", text, sizeof text),
               "Cannot read font file f.gz: Input/output error");
}

}  // namespace
