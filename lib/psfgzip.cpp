// Inflating gzip data from a stdio stream into memory, where every check that
// the PSF reader makes of a source of known size applies. Inflate is fed in
// blocks from regular files, which can be put back where the data ended, and
// byte by byte from pipes, so that it never takes a byte past the data there.
#include "psfgzip.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "psfalloc.h"
#include "psflib.h"

namespace {

constexpr int gzip_first_byte = 0x1F;
// 32 KiB window, gzip wrapper only: zlib data or a raw deflate stream is refused.
constexpr int gzip_window_bits = 15 + 16;
constexpr std::size_t first_capacity = std::size_t{64} << 10;
// One byte past the limit tells data of exactly the limit from longer data.
constexpr std::size_t inflate_limit = PSF_GZIP_MAX_BYTES + 1;
constexpr std::size_t file_block_size = std::size_t{32} << 10;

static_assert(PSF_GZIP_MAX_BYTES == std::size_t{64} << 20, "the message names the limit");

voidpf zlib_alloc(voidpf /*opaque*/, uInt items, uInt size) {
  return psf_calloc(items, size);
}

void zlib_free(voidpf /*opaque*/, voidpf block) {
  psf_free(block);
}

bool is_regular_file(std::FILE *fp) {
  struct stat info;
  return fstat(fileno(fp), &info) == 0 && S_ISREG(info.st_mode) && ftello(fp) >= 0;
}

// Makes room for at least one more byte, doubling the block up to limit.
bool grow(psf_buffer *buffer, std::size_t limit) {
  if (buffer->pb_capacity > buffer->pb_size) return true;
  std::size_t capacity = buffer->pb_capacity == 0 ? first_capacity : buffer->pb_capacity * 2;
  if (capacity < buffer->pb_capacity || capacity > limit) capacity = limit;
  if (capacity <= buffer->pb_size) return false;
  auto *data = static_cast<std::uint8_t *>(psf_realloc(buffer->pb_data, capacity));
  if (data == nullptr) return false;
  buffer->pb_data = data;
  buffer->pb_capacity = capacity;
  return true;
}

int fail(psf_gzip_error *error, int status) {
  error->pge_status = status;
  return status;
}

int read_failed(psf_gzip_error *error, std::FILE *fp) {
  if (!std::ferror(fp)) return fail(error, PSF_GZ_TRUNCATED);
  error->pge_errno = errno;
  return fail(error, PSF_GZ_READ_ERROR);
}

// zlib's inflate state over one stdio stream and the buffer it fills.
struct gunzip {
  std::FILE *fp;
  psf_buffer *out;
  psf_gzip_error *error;
  bool blocks;  // whether input may be taken in blocks and put back
  z_stream zs;
  std::uint8_t block[file_block_size];
};

// Gives inflate more input: a block from a regular file, else one byte.
int feed(gunzip &gz) {
  std::size_t got = 0;
  if (gz.blocks) {
    got = std::fread(gz.block, 1, file_block_size, gz.fp);
  } else {
    const int c = getc_unlocked(gz.fp);
    if (c != EOF) gz.block[got++] = static_cast<std::uint8_t>(c);
  }
  if (got == 0) return read_failed(gz.error, gz.fp);
  gz.zs.next_in = gz.block;
  gz.zs.avail_in = static_cast<uInt>(got);
  return PSF_GZ_OK;
}

// Points inflate at the free part of the output, growing it when full.
int make_room(gunzip &gz) {
  psf_buffer *out = gz.out;
  if (out->pb_size >= inflate_limit) return fail(gz.error, PSF_GZ_TOO_LARGE);
  if (!grow(out, inflate_limit)) return fail(gz.error, PSF_GZ_NOMEM);
  const std::size_t end = out->pb_capacity < inflate_limit ? out->pb_capacity : inflate_limit;
  gz.zs.next_out = out->pb_data + out->pb_size;
  gz.zs.avail_out = static_cast<uInt>(end - out->pb_size);
  return PSF_GZ_OK;
}

// Inflates one gzip member, header to trailer, checking its CRC and length.
int inflate_member(gunzip &gz) {
  for (;;) {
    if (gz.zs.avail_out == 0) {
      if (const int s = make_room(gz); s != PSF_GZ_OK) return s;
    }
    if (gz.zs.avail_in == 0) {
      if (const int s = feed(gz); s != PSF_GZ_OK) return s;
    }
    const uInt room = gz.zs.avail_out;
    const int rc = inflate(&gz.zs, Z_NO_FLUSH);
    gz.out->pb_size += room - gz.zs.avail_out;
    if (rc == Z_STREAM_END) return PSF_GZ_OK;
    if (rc == Z_MEM_ERROR) return fail(gz.error, PSF_GZ_NOMEM);
    // Z_BUF_ERROR only says that this call could not move on; the loop
    // supplies more input or room.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      gz.error->pge_reason = gz.zs.msg != nullptr ? gz.zs.msg : zError(rc);
      return fail(gz.error, PSF_GZ_BAD_DATA);
    }
  }
}

// After a member: whether another one follows, as gunzip takes members that
// follow one another for one stream. A byte other than the gzip magic's
// first ends the data; it and whatever inflate did not use go back to the
// stream.
int next_member(gunzip &gz, bool *more) {
  *more = false;
  if (gz.zs.avail_in > 0) {
    if (gz.zs.next_in[0] == gzip_first_byte) {
      *more = true;
    } else if (fseeko(gz.fp, -static_cast<off_t>(gz.zs.avail_in), SEEK_CUR) != 0) {
      gz.error->pge_errno = errno;
      return fail(gz.error, PSF_GZ_READ_ERROR);
    }
    return PSF_GZ_OK;
  }
  const int next = getc_unlocked(gz.fp);
  if (next == gzip_first_byte) {
    gz.block[0] = static_cast<std::uint8_t>(next);
    gz.zs.next_in = gz.block;
    gz.zs.avail_in = 1;
    *more = true;
  } else if (next != EOF) {
    std::ungetc(next, gz.fp);
  } else if (std::ferror(gz.fp)) {
    gz.error->pge_errno = errno;
    return fail(gz.error, PSF_GZ_READ_ERROR);
  }
  return PSF_GZ_OK;
}

int inflate_all(gunzip &gz) {
  for (bool more = true; more;) {
    if (const int s = inflate_member(gz); s != PSF_GZ_OK) return s;
    if (const int s = next_member(gz, &more); s != PSF_GZ_OK) return s;
    if (more) inflateReset(&gz.zs);
  }
  if (gz.out->pb_size > PSF_GZIP_MAX_BYTES) return fail(gz.error, PSF_GZ_TOO_LARGE);
  return PSF_GZ_OK;
}

int read_plain(std::FILE *fp, psf_buffer *out, psf_gzip_error *error) {
  for (;;) {
    if (!grow(out, SIZE_MAX)) return fail(error, PSF_GZ_NOMEM);
    const std::size_t room = out->pb_capacity - out->pb_size;
    const std::size_t got = std::fread(out->pb_data + out->pb_size, 1, room, fp);
    out->pb_size += got;
    if (got < room) break;
  }
  if (std::ferror(fp)) {
    error->pge_errno = errno;
    return fail(error, PSF_GZ_READ_ERROR);
  }
  return PSF_GZ_OK;
}

}  // namespace

void psf_buffer_new(psf_buffer *buffer) {
  buffer->pb_data = nullptr;
  buffer->pb_size = 0;
  buffer->pb_capacity = 0;
}

void psf_buffer_delete(psf_buffer *buffer) {
  psf_free(buffer->pb_data);
  psf_buffer_new(buffer);
}

// One byte tells: 0x1F starts neither a PSF1 file (0x36) nor a PSF2 file
// (0x72), and a single byte can always be pushed back, even on a pipe.
bool psf_gzip_detect(std::FILE *fp) {
  const int first = std::getc(fp);
  if (first == EOF) return false;
  std::ungetc(first, fp);
  return first == gzip_first_byte;
}

int psf_gzip_inflate(std::FILE *fp, psf_buffer *out, psf_gzip_error *error) {
  *error = {PSF_GZ_OK, nullptr, 0};
  out->pb_size = 0;
  // The block is too large for the stack of every thread.
  auto *gz = static_cast<gunzip *>(psf_malloc(sizeof(gunzip)));
  if (gz == nullptr) return fail(error, PSF_GZ_NOMEM);
  gz->fp = fp;
  gz->out = out;
  gz->error = error;
  gz->blocks = is_regular_file(fp);
  std::memset(&gz->zs, 0, sizeof gz->zs);
  gz->zs.zalloc = zlib_alloc;
  gz->zs.zfree = zlib_free;
  int status = PSF_GZ_OK;
  const int rc = inflateInit2(&gz->zs, gzip_window_bits);
  if (rc == Z_MEM_ERROR) {
    status = fail(error, PSF_GZ_NOMEM);
  } else if (rc != Z_OK) {
    error->pge_reason = zError(rc);
    status = fail(error, PSF_GZ_BAD_DATA);
  } else {
    status = inflate_all(*gz);
    inflateEnd(&gz->zs);
  }
  psf_free(gz);
  return status;
}

int psf_read_stream(std::FILE *fp, psf_buffer *out, psf_gzip_error *error) {
  if (psf_gzip_detect(fp)) return psf_gzip_inflate(fp, out, error);
  *error = {PSF_GZ_OK, nullptr, 0};
  out->pb_size = 0;
  return read_plain(fp, out, error);
}

const char *psf_gzip_message(const psf_gzip_error *error, const char *fname, char *text,
                             std::size_t size) {
  if (size == 0) return text;
  switch (error->pge_status) {
    case PSF_GZ_NOMEM:
      std::snprintf(text, size, "%s", psf_error_string(PSF_E_NOMEM));
      break;
    case PSF_GZ_TOO_LARGE:
      std::snprintf(text, size, "Font file %s expands to more than 64 MiB", fname);
      break;
    case PSF_GZ_BAD_DATA:
      std::snprintf(text, size, "Font file %s is not valid gzip data: %s", fname,
                    error->pge_reason != nullptr ? error->pge_reason : "unknown error");
      break;
    case PSF_GZ_TRUNCATED:
      std::snprintf(text, size, "Font file %s is not valid gzip data: unexpected end of file",
                    fname);
      break;
    case PSF_GZ_READ_ERROR:
      std::snprintf(text, size, "Cannot read font file %s: %s", fname,
                    std::strerror(error->pge_errno));
      break;
    default:
      text[0] = '\0';
      break;
  }
  return text;
}
