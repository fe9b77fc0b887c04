// Byte streams over a stdio stream or a memory area, with little-endian words
// and UTF-8 built on single-byte transfers.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "psflib.h"

namespace {

int file_get_byte(psfio *io) {
  return std::fgetc(io->fp);
}

int file_put_byte(psfio *io, std::uint8_t byte) {
  return std::fputc(byte, io->fp);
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

// Bytes in a UTF-8 form that starts with this lead byte; 0 for a byte that
// cannot lead one.
int utf8_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 0;
}

constexpr int max_utf8_length = 6;
constexpr std::uint32_t max_utf8_value = 0x7FFFFFFF;

}  // namespace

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
  const int length = utf8_length(lead);
  if (length == 0) return PSF_E_UNIDIR;
  if (length == 1) {
    *value = lead;
    return PSF_E_OK;
  }
  std::uint8_t tail[max_utf8_length - 1];
  if (psfio_get_bytes(io, tail, length - 1) != PSF_E_OK) return PSF_E_UNIDIR;
  // Lead bytes of longer forms carry fewer bits: 5 for two bytes, 1 for six.
  std::uint32_t result = lead & (0x7Fu >> length);
  for (int i = 0; i < length - 1; ++i) {
    if ((tail[i] & 0xC0) != 0x80) return PSF_E_UNIDIR;
    result = (result << 6) | (tail[i] & 0x3Fu);
  }
  *value = static_cast<std::int32_t>(result);
  return PSF_E_OK;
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
  std::uint8_t form[max_utf8_length];
  if (value < 0x80) {
    form[0] = static_cast<std::uint8_t>(value);
    return psfio_put_bytes(io, form, 1);
  }
  int length = 2;
  while (length < max_utf8_length && value >> (5 * length + 1) != 0)
    ++length;
  for (int i = length - 1; i > 0; --i) {
    form[i] = static_cast<std::uint8_t>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  const auto lead_marks = static_cast<std::uint8_t>(0xFF00 >> length);
  form[0] = static_cast<std::uint8_t>(lead_marks | value);
  return psfio_put_bytes(io, form, length);
}
