// Byte streams over a stdio stream or a memory area, with little-endian words
// and UTF-8 built on single-byte transfers. Runs of bytes over the streams of
// this file move as blocks; a stream with byte functions of its own moves
// them one at a time.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "psfio_internal.h"
#include "psflib.h"

namespace {

// A stream belongs to one thread, so the stdio lock would only cost time.
int file_get_byte(psfio *io) {
  return getc_unlocked(io->fp);
}

int file_put_byte(psfio *io, std::uint8_t byte) {
  return putc_unlocked(byte, io->fp);
}

int array_get_byte(psfio *io) {
  if (io->array_len <= 0) return -1;
  --io->array_len;
  return *io->array_ptr++;
}

int array_put_byte(psfio *io, std::uint8_t byte) {
  if (io->array_len <= 0) {
    errno = ENOSPC;
    return -1;
  }
  --io->array_len;
  *io->array_ptr++ = byte;
  return 0;
}

// array_len is a signed 32-bit count; a longer area is used up to its limit.
std::int32_t usable_length(std::uint32_t len) {
  return len > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(len);
}

void bind(psfio *io, psf_file *font) {
  io->psf = font;
  io->readfunc = nullptr;
  io->writefunc = nullptr;
  io->fp = nullptr;
  io->array_ptr = nullptr;
  io->array_len = 0;
  io->len_known = false;
  io->known_len = 0;
}

// Moves up to count bytes of a file or memory read stream into buf at once;
// the number moved. Fewer than count means the source has run out.
std::int32_t read_block(psfio *io, std::uint8_t *buf, std::int32_t count) {
  if (io->readfunc == file_get_byte)
    return static_cast<std::int32_t>(std::fread(buf, 1, static_cast<std::size_t>(count), io->fp));
  const std::int32_t moved = io->array_len < count ? io->array_len : count;
  if (moved <= 0) return 0;
  std::memcpy(buf, io->array_ptr, static_cast<std::size_t>(moved));
  io->array_ptr += moved;
  io->array_len -= moved;
  return moved;
}

// As read_block, for write streams; a short count means the write failed.
std::int32_t write_block(psfio *io, const std::uint8_t *buf, std::int32_t count) {
  if (io->writefunc == file_put_byte)
    return static_cast<std::int32_t>(std::fwrite(buf, 1, static_cast<std::size_t>(count), io->fp));
  const std::int32_t moved = io->array_len < count ? io->array_len : count;
  if (moved <= 0) return 0;
  std::memcpy(io->array_ptr, buf, static_cast<std::size_t>(moved));
  io->array_ptr += moved;
  io->array_len -= moved;
  return moved;
}

// Shorter runs (words, UTF-8 forms) cost less byte by byte than as a block.
constexpr std::int32_t min_block = 8;

bool reads_blocks(const psfio *io) {
  return io->readfunc == file_get_byte || io->readfunc == array_get_byte;
}

bool writes_blocks(const psfio *io) {
  return io->writefunc == file_put_byte || io->writefunc == array_put_byte;
}

constexpr std::uint32_t max_utf8_value = 0x7FFFFFFF;

}  // namespace

psfio_source psfio_read_source(const psfio *io) {
  if (io->readfunc == array_get_byte) return psfio_source::memory;
  if (io->readfunc == file_get_byte) return psfio_source::file;
  return psfio_source::other;
}

void psfio_file_reader(psfio *io, psf_file *font, std::FILE *fp) {
  bind(io, font);
  io->readfunc = file_get_byte;
  io->fp = fp;
}

void psfio_file_writer(psfio *io, psf_file *font, std::FILE *fp) {
  bind(io, font);
  io->writefunc = file_put_byte;
  io->fp = fp;
}

void psfio_memory_reader(psfio *io, psf_file *font, const std::uint8_t *data, std::uint32_t len) {
  bind(io, font);
  io->readfunc = array_get_byte;
  // A read stream never writes through array_ptr.
  io->array_ptr = const_cast<std::uint8_t *>(data);
  io->array_len = usable_length(len);
  io->len_known = true;
  io->known_len = io->array_len;
}

void psfio_memory_writer(psfio *io, psf_file *font, std::uint8_t *data, std::uint32_t len) {
  bind(io, font);
  io->writefunc = array_put_byte;
  io->array_ptr = data;
  io->array_len = usable_length(len);
}

int psfio_get_byte(psfio *io, std::uint8_t *byte) {
  const int value = io->readfunc(io);
  if (value < 0) return PSF_E_NOTPSF;
  if (io->len_known && io->known_len > 0) --io->known_len;
  *byte = static_cast<std::uint8_t>(value);
  return PSF_E_OK;
}

int psfio_get_bytes(psfio *io, std::uint8_t *buf, std::int32_t count) {
  if (count >= min_block && reads_blocks(io)) {
    const std::int32_t moved = read_block(io, buf, count);
    if (io->len_known) io->known_len -= moved < io->known_len ? moved : io->known_len;
    return moved == count ? PSF_E_OK : PSF_E_NOTPSF;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const int err = psfio_get_byte(io, &buf[i]);
    if (err != PSF_E_OK) return err;
  }
  return PSF_E_OK;
}

int psfio_get_word(psfio *io, std::uint16_t *word) {
  std::uint8_t bytes[2];
  const int err = psfio_get_bytes(io, bytes, 2);
  if (err != PSF_E_OK) return err;
  *word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  return PSF_E_OK;
}

int psfio_get_dword(psfio *io, std::uint32_t *dword) {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  int err = psfio_get_word(io, &low);
  if (err == PSF_E_OK) err = psfio_get_word(io, &high);
  if (err != PSF_E_OK) return err;
  *dword = static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16);
  return PSF_E_OK;
}

int psfio_get_utf8(psfio *io, std::uint8_t lead, std::int32_t *value) {
  *value = 0xFFFD;
  const int length = psf_utf8_length(lead);
  if (length == 0) return PSF_E_UNIDIR;
  if (length == 1) {
    *value = lead;
    return PSF_E_OK;
  }
  std::uint8_t tail[psf_utf8_max_length - 1];
  if (psfio_get_bytes(io, tail, length - 1) != PSF_E_OK) return PSF_E_UNIDIR;
  return psf_utf8_value(lead, tail, length, value);
}

int psfio_put_byte(psfio *io, int byte) {
  return io->writefunc(io, static_cast<std::uint8_t>(byte & 0xFF)) == -1 ? PSF_E_ERRNO : PSF_E_OK;
}

int psfio_put_word(psfio *io, std::uint16_t word) {
  const int err = psfio_put_byte(io, word & 0xFF);
  return err != PSF_E_OK ? err : psfio_put_byte(io, word >> 8);
}

int psfio_put_dword(psfio *io, std::uint32_t dword) {
  const int err = psfio_put_word(io, static_cast<std::uint16_t>(dword & 0xFFFF));
  return err != PSF_E_OK ? err : psfio_put_word(io, static_cast<std::uint16_t>(dword >> 16));
}

int psfio_put_bytes(psfio *io, const std::uint8_t *buf, std::int32_t count) {
  if (count >= min_block && writes_blocks(io)) {
    if (write_block(io, buf, count) == count) return PSF_E_OK;
    if (io->writefunc == array_put_byte) errno = ENOSPC;
    return PSF_E_ERRNO;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const int err = psfio_put_byte(io, buf[i]);
    if (err != PSF_E_OK) return err;
  }
  return PSF_E_OK;
}

int psfio_put_utf8(psfio *io, std::uint32_t value) {
  // 0xFE and 0xFF would lead the form of a larger value; the PSF2 table uses
  // those bytes as markers.
  if (value > max_utf8_value) {
    errno = EILSEQ;
    return PSF_E_ERRNO;
  }
  std::uint8_t form[psf_utf8_max_length];
  if (value < 0x80) {
    form[0] = static_cast<std::uint8_t>(value);
    return psfio_put_bytes(io, form, 1);
  }
  int length = 2;
  while (length < psf_utf8_max_length && value >> (5 * length + 1) != 0)
    ++length;
  for (int i = length - 1; i > 0; --i) {
    form[i] = static_cast<std::uint8_t>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  const auto lead_marks = static_cast<std::uint8_t>(0xFF00 >> length);
  form[0] = static_cast<std::uint8_t>(lead_marks | value);
  return psfio_put_bytes(io, form, length);
}
