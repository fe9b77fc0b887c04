// pagoril with gzip-compressed fonts: they give the same CPI file as the fonts
// themselves, named, listed or on the standard input, and broken or oversized
// compressed data ends the run with a clear message and no output.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "pagoril_fixture.h"
#include "psfgzip.h"

namespace pagoril_test {
namespace {

// Deflates data into one gzip member, as the gzip program would.
class GzipWriter {
 public:
  explicit GzipWriter(int level = Z_BEST_COMPRESSION, const char *name = nullptr) {
    EXPECT_EQ(deflateInit2(&zs_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (name != nullptr) {
      header_.name = reinterpret_cast<Bytef *>(const_cast<char *>(name));
      EXPECT_EQ(deflateSetHeader(&zs_, &header_), Z_OK);
    }
  }
  ~GzipWriter() { deflateEnd(&zs_); }
  GzipWriter(const GzipWriter &) = delete;
  GzipWriter &operator=(const GzipWriter &) = delete;

  void write(const Bytes &data) {
    zs_.next_in = const_cast<Bytef *>(data.data());
    zs_.avail_in = static_cast<uInt>(data.size());
    run(Z_NO_FLUSH);
  }
  Bytes finish() {
    run(Z_FINISH);
    return out_;
  }

 private:
  void run(int flush) {
    Bytef chunk[1 << 16];
    do {
      zs_.next_out = chunk;
      zs_.avail_out = sizeof chunk;
      deflate(&zs_, flush);
      out_.insert(out_.end(), chunk, chunk + (sizeof chunk - zs_.avail_out));
    } while (zs_.avail_out == 0);
  }

  z_stream zs_{};
  gz_header header_{};
  Bytes out_;
};

Bytes gzip(const Bytes &data, const char *name = nullptr) {
  GzipWriter writer(Z_BEST_COMPRESSION, name);
  writer.write(data);
  return writer.finish();
}

// Far more zeros than the file holds: 64 MiB compress to about 64 KB.
Bytes gzip_zeros(std::size_t count) {
  GzipWriter writer(Z_BEST_SPEED);
  const Bytes block(std::size_t{1} << 20, 0);
  for (std::size_t left = count; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    writer.write(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n)));
    left -= n;
  }
  return writer.finish();
}

Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string text(const Bytes &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class PagorilGzip : public PagorilTest {
 protected:
  void SetUp() override {
    font("f16.psf", {.height = 16, .salt = 1});
    font("f8.psf", {.height = 8, .salt = 3}, {"--psf1"});
    glyph_mapping("rev.txt", reversed);
    f16 = testsupport::read_file(path("f16.psf"));
    f8 = testsupport::read_file(path("f8.psf"));
    testsupport::write_file(path("f16.psf.gz"), gzip(f16));
    // gzip stores the original name in the header; the reader skips it.
    testsupport::write_file(path("f8.gz"), gzip(f8, "f8.psf"));
    const auto half = f16.begin() + static_cast<std::ptrdiff_t>(f16.size() / 2);
    testsupport::write_file(path("f16.two.gz"),
                            gzip(Bytes(f16.begin(), half)) + gzip(Bytes(half, f16.end())));
  }

  // Runs pagoril on a font that holds data and expects it to fail with
  // message and leave no output file. "NAME" in message stands for the name
  // the font is given by ("-" for the standard input).
  void expect_failure(const Bytes &data, const std::string &message, bool on_stdin = false) {
    expect_stderr(data, "pagoril: " + message + "\n", on_stdin);
  }

  // The whole standard error of a failed run; NAME stands for the font's name.
  void expect_stderr(const Bytes &data, const std::string &err, bool on_stdin = false) {
    std::string name = "bad.gz";
    std::vector<std::string> args = {"+437=rev.txt", name, "out.cpi"};
    std::string input;
    if (on_stdin) {
      name = "-";
      args = {"--", "+437=rev.txt", name, "out.cpi"};
      input = text(data);
    } else {
      testsupport::write_file(path(name), data);
    }
    std::string expected = err;
    for (std::size_t at; (at = expected.find("NAME")) != std::string::npos;) {
      expected.replace(at, 4, name);
    }
    const RunResult result = pagoril(args, input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected);
    EXPECT_FALSE(exists("out.cpi"));
  }

  Bytes f16, f8;
};

TEST_F(PagorilGzip, CompressedFontsGiveTheSameFileAsTheFonts) {
  testsupport::write_file(path("list.txt"), "+437=rev.txt f16.psf.gz\nf8.gz out.cpi\n");
  const struct {
    const char *what;
    std::vector<std::string> args;
    Bytes input;
  } cases[] = {
      {"named", {"+437=rev.txt", "f16.psf.gz", "f8.gz", "out.cpi"}, {}},
      {"two gzip members", {"+437=rev.txt", "f16.two.gz", "f8.psf", "out.cpi"}, {}},
      {"from a list file", {"@list.txt"}, {}},
      {"standard input", {"--", "+437=rev.txt", "f16.psf", "-", "out.cpi"}, gzip(f8)},
      // The compressed font is read up to its end and no further.
      {"compressed, then plain, on the standard input",
       {"--", "+437=rev.txt", "-", "-", "out.cpi"},
       gzip(f16) + f8},
  };
  for (const char *layout : {"--nt", "--drfont"}) {
    ASSERT_EQ(pagoril({layout, "+437=rev.txt", "f16.psf", "f8.psf", "ref.cpi"}).status, 0);
    const Bytes reference = testsupport::read_file(path("ref.cpi"));
    ASSERT_EQ(cpi("ref.cpi").pages.size(), 1u);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(layout) + ", " + c.what);
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), layout);
      std::filesystem::remove(path("out.cpi"));
      const RunResult result = pagoril(args, text(c.input));
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(testsupport::read_file(path("out.cpi")), reference);
    }
  }
}

TEST_F(PagorilGzip, BrokenCompressedDataFails) {
  const Bytes good = gzip(f16);
  const std::size_t size = good.size();
  auto changed = [&](std::size_t at, int flipped_bits) {
    Bytes bad = good;
    bad[at] ^= static_cast<std::uint8_t>(flipped_bits);
    return bad;
  };
  const std::string invalid = "Font file NAME is not valid gzip data: ";
  const struct {
    const char *what;
    Bytes data;
    std::string message;
    bool on_stdin = false;
  } cases[] = {
      {"not a gzip header", {0x1F, 'a', 'b', 'c'}, invalid + "incorrect header check"},
      {"the magic alone", {0x1F, 0x8B}, invalid + "unexpected end of file"},
      // The first block, right after the 10-byte header, given the reserved type 3.
      {"corrupt data", changed(10, ~good[10] & 0x06), invalid + "invalid block type"},
      {"wrong CRC", changed(size - 8, 0x01), invalid + "incorrect data check"},
      {"wrong length", changed(size - 4, 0x01), invalid + "incorrect length check"},
      {"cut short", Bytes(good.begin(), good.end() - 4), invalid + "unexpected end of file"},
      {"cut short on the standard input", Bytes(good.begin(), good.end() - 4),
       invalid + "unexpected end of file", true},
      {"a broken second member", good + Bytes{0x1F, 0x00}, invalid + "incorrect header check"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    expect_failure(c.data, c.message, c.on_stdin);
  }
}

TEST_F(PagorilGzip, ExpandingBeyondTheLimitFails) {
  // Exactly the limit is inflated, and then is no PSF font.
  expect_failure(gzip_zeros(PSF_GZIP_MAX_BYTES), "NAME: File is not a PSF file");
  expect_failure(gzip_zeros(PSF_GZIP_MAX_BYTES + 1), "Font file NAME expands to more than 64 MiB");
}

TEST_F(PagorilGzip, CompressedNonFontFailsAsItsContent) {
  Bytes psf1_mode_7 = f8;
  psf1_mode_7[2] = 7;
  const Bytes payloads[] = {
      {},
      testsupport::to_bytes("hello, world\n"),
      psf1_mode_7,
      Bytes(f16.begin(), f16.begin() + 100),  // bitmaps cut short
  };
  for (const Bytes &payload : payloads) {
    SCOPED_TRACE("payload of " + std::to_string(payload.size()) + " bytes");
    testsupport::write_file(path("plain.psf"), payload);
    const RunResult plain = pagoril({"+437=rev.txt", "plain.psf", "out.cpi"});
    ASSERT_EQ(plain.status, 1);
    std::string err = plain.err;
    for (std::size_t at; (at = err.find("plain.psf")) != std::string::npos;) {
      err.replace(at, 9, "NAME");
    }
    expect_stderr(gzip(payload), err);
  }
}

}  // namespace
}  // namespace pagoril_test
