// Inflating a gzip-compressed font into memory and reading it from there, so
// that every check the PSF reader makes of a source of known size applies.
#include "pagoril_gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "pagoril.h"
#include "psfalloc.h"

namespace {

constexpr int gzip_first_byte = 0x1F;
// 32 KiB window, gzip wrapper only: zlib data or a raw deflate stream is refused.
constexpr int gzip_window_bits = 15 + 16;
constexpr std::size_t first_capacity = std::size_t{16} << 10;
// One byte past the limit tells data of exactly the limit from longer data.
constexpr std::size_t capacity_limit = PAGORIL_GZIP_MAX_BYTES + 1;

enum class gunzip_status { ok, no_memory, too_large, bad_data, truncated, read_error };

voidpf zlib_alloc(voidpf /*opaque*/, uInt items, uInt size) {
  return psf_calloc(items, size);
}

void zlib_free(voidpf /*opaque*/, voidpf block) {
  psf_free(block);
}

// zlib's inflate state over one stdio stream, and the bytes it has made.
// Input goes in one byte at a time, so inflate never takes a byte that lies
// past the gzip data and the stream is left exactly at its end.
struct gunzip {
  std::FILE *fp;
  z_stream zs{};
  bool started = false;
  std::uint8_t byte = 0;
  std::uint8_t *data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  const char *reason = nullptr;  // zlib's account of bad data
  int read_errno = 0;

  explicit gunzip(std::FILE *stream) : fp(stream) {}
  ~gunzip() {
    if (started) inflateEnd(&zs);
    psf_free(data);
  }
  gunzip(const gunzip &) = delete;
  gunzip &operator=(const gunzip &) = delete;
};

gunzip_status start(gunzip &gz) {
  gz.zs.zalloc = zlib_alloc;
  gz.zs.zfree = zlib_free;
  const int rc = inflateInit2(&gz.zs, gzip_window_bits);
  if (rc == Z_MEM_ERROR) return gunzip_status::no_memory;
  if (rc != Z_OK) {
    gz.reason = zError(rc);
    return gunzip_status::bad_data;
  }
  gz.started = true;
  return gunzip_status::ok;
}

// Doubles the output block, up to the limit, and points inflate at its free part.
gunzip_status grow(gunzip &gz) {
  if (gz.capacity == capacity_limit) return gunzip_status::too_large;
  const std::size_t capacity =
      gz.capacity == 0 ? first_capacity : std::min(gz.capacity * 2, capacity_limit);
  auto *data = static_cast<std::uint8_t *>(psf_realloc(gz.data, capacity));
  if (data == nullptr) return gunzip_status::no_memory;
  gz.data = data;
  gz.capacity = capacity;
  gz.zs.next_out = gz.data + gz.size;
  gz.zs.avail_out = static_cast<uInt>(gz.capacity - gz.size);
  return gunzip_status::ok;
}

gunzip_status feed_byte(gunzip &gz) {
  const int c = std::getc(gz.fp);
  if (c == EOF) {
    if (!std::ferror(gz.fp)) return gunzip_status::truncated;
    gz.read_errno = errno;
    return gunzip_status::read_error;
  }
  gz.byte = static_cast<std::uint8_t>(c);
  gz.zs.next_in = &gz.byte;
  gz.zs.avail_in = 1;
  return gunzip_status::ok;
}

// Inflates one gzip member, header to trailer, checking its CRC and length.
gunzip_status inflate_member(gunzip &gz) {
  for (;;) {
    if (gz.zs.avail_out == 0) {
      if (const gunzip_status s = grow(gz); s != gunzip_status::ok) return s;
    }
    if (gz.zs.avail_in == 0) {
      if (const gunzip_status s = feed_byte(gz); s != gunzip_status::ok) return s;
    }
    const uInt room = gz.zs.avail_out;
    const int rc = inflate(&gz.zs, Z_NO_FLUSH);
    gz.size += room - gz.zs.avail_out;
    if (rc == Z_STREAM_END) return gunzip_status::ok;
    if (rc == Z_MEM_ERROR) return gunzip_status::no_memory;
    // Z_BUF_ERROR only says that this call could not move on; the loop
    // supplies more input or room.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      gz.reason = gz.zs.msg != nullptr ? gz.zs.msg : zError(rc);
      return gunzip_status::bad_data;
    }
  }
}

// As gunzip does, members that follow one another make one stream. A byte
// other than the gzip magic's first ends it and stays in the stream.
gunzip_status inflate_all(gunzip &gz) {
  if (const gunzip_status s = start(gz); s != gunzip_status::ok) return s;
  for (;;) {
    if (const gunzip_status s = inflate_member(gz); s != gunzip_status::ok) return s;
    const int next = std::getc(gz.fp);
    if (next != gzip_first_byte) {
      if (next != EOF) {
        std::ungetc(next, gz.fp);
      } else if (std::ferror(gz.fp)) {
        gz.read_errno = errno;
        return gunzip_status::read_error;
      }
      break;
    }
    gz.byte = static_cast<std::uint8_t>(next);
    gz.zs.next_in = &gz.byte;
    gz.zs.avail_in = 1;
    inflateReset(&gz.zs);
  }
  return gz.size > PAGORIL_GZIP_MAX_BYTES ? gunzip_status::too_large : gunzip_status::ok;
}

std::string message;
static_assert(PAGORIL_GZIP_MAX_BYTES == std::size_t{64} << 20, "the message names the limit");

const char *failure(gunzip_status status, const gunzip &gz, const char *fname) {
  const std::string name = fname;
  switch (status) {
    case gunzip_status::ok:
      return nullptr;
    case gunzip_status::no_memory:
      return psf_error_string(PSF_E_NOMEM);
    case gunzip_status::too_large:
      message = "Font file " + name + " expands to more than 64 MiB";
      break;
    case gunzip_status::bad_data:
      message = "Font file " + name + " is not valid gzip data: " + gz.reason;
      break;
    case gunzip_status::truncated:
      message = "Font file " + name + " is not valid gzip data: unexpected end of file";
      break;
    case gunzip_status::read_error:
      message = "Cannot read font file " + name + ": " + std::strerror(gz.read_errno);
      break;
  }
  return message.c_str();
}

}  // namespace

// One byte tells: 0x1F starts neither a PSF1 file (0x36) nor a PSF2 file
// (0x72), and a single byte can always be pushed back, even on a pipe.
bool pagoril_is_gzip(std::FILE *fp) {
  const int first = std::getc(fp);
  if (first == EOF) return false;
  std::ungetc(first, fp);
  return first == gzip_first_byte;
}

const char *pagoril_read_gzip_font(std::FILE *fp, const char *fname, psf_file *psf) {
  gunzip gz(fp);
  const gunzip_status status = inflate_all(gz);
  if (status != gunzip_status::ok) return failure(status, gz, fname);
  const int rc = psf_memory_read(psf, gz.data, static_cast<std::uint32_t>(gz.size));
  return rc == PSF_E_OK ? nullptr : pagoril_read_error(fname, rc);
}
