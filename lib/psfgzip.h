// Reading whole inputs into memory: gzip-compressed fonts, as the console
// fonts of most systems are shipped, inflated on the way. Compressed data is
// told by its content, never by its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The most compressed data may expand to: far above any console font, and low
// enough that a small hostile file cannot exhaust the memory.
inline constexpr std::size_t PSF_GZIP_MAX_BYTES = std::size_t{64} << 20;

// A block of bytes that grows as needed and is kept for the next input, so
// that reading many inputs does not give the memory back each time.
struct psf_buffer {
  std::uint8_t *pb_data;
  std::size_t pb_size;      // bytes held
  std::size_t pb_capacity;  // bytes allocated
};

void psf_buffer_new(psf_buffer *buffer);
void psf_buffer_delete(psf_buffer *buffer);

// How reading an input ended.
enum : int {
  PSF_GZ_OK = 0,
  PSF_GZ_NOMEM,       // out of memory
  PSF_GZ_TOO_LARGE,   // expands to more than PSF_GZIP_MAX_BYTES
  PSF_GZ_BAD_DATA,    // zlib refused the data; pge_reason says why
  PSF_GZ_TRUNCATED,   // the input ended inside the gzip data
  PSF_GZ_READ_ERROR,  // the system failed to read; pge_errno says why
};

struct psf_gzip_error {
  int pge_status;          // one of PSF_GZ_*
  const char *pge_reason;  // zlib's account of bad data (static text), or null
  int pge_errno;           // errno of a failed read
};

// True when the next byte of fp is 0x1F, the first byte of the gzip magic.
// The byte is left in the stream, so any reader can start from it.
bool psf_gzip_detect(std::FILE *fp);

// Inflates the gzip data at the read position of fp (one member or several
// concatenated ones) into out, replacing what it held. The stream is left
// just after the last member, so further data may follow on a pipe. Returns
// the status, which is also stored in *error.
int psf_gzip_inflate(std::FILE *fp, psf_buffer *out, psf_gzip_error *error);

// Reads the rest of fp into out, inflating it when it starts with the gzip
// magic's first byte. Data that is not compressed is taken as it is, without
// a size limit.
int psf_read_stream(std::FILE *fp, psf_buffer *out, psf_gzip_error *error);

// The message for a failed read of the font file fname, written into text
// (at most size bytes with the terminating zero):
//   "Out of memory"
//   "Font file NAME expands to more than 64 MiB"
//   "Font file NAME is not valid gzip data: REASON"
//   "Font file NAME is not valid gzip data: unexpected end of file"
//   "Cannot read font file NAME: SYSTEM TEXT"
// Returns text; an empty text for PSF_GZ_OK.
const char *psf_gzip_message(const psf_gzip_error *error, const char *fname, char *text,
                             std::size_t size);
