// Bounded access to a CPI file's bytes, with the bitmap of the bytes that
// the parts read so far hold.
#include "cpisource.h"

#include <cstdarg>
#include <cstdio>

#include "psfalloc.h"

namespace {

void set_bit(std::uint8_t *bits, std::uint64_t pos) {
  // Byte pos / 8 holds the flag for pos, in bit pos % 8.
  bits[pos / 8] = static_cast<std::uint8_t>(bits[pos / 8] | (1u << (pos % 8)));
}

// The message: the part's description, then the fault.
int refuse_part(cpi_source *src, std::uint64_t pos, const char *fault, const char *what,
                std::va_list values) {
  const int length = std::vsnprintf(src->message, src->message_size, what, values);
  // The offset and the fault are appended only if the description fit, so a cut message carries no
  // half-written suffix.
  if (length >= 0 && static_cast<std::size_t>(length) < src->message_size)
    std::snprintf(src->message + length, src->message_size - static_cast<std::size_t>(length),
                  " at offset %llu %s", static_cast<unsigned long long>(pos), fault);
  return CPI_E_MALFORMED;
}

}  // namespace

int cpi_source_open(cpi_source *src, const std::uint8_t *data, std::uint64_t size, char *message,
                    std::size_t message_size) {
  src->data = data;
  src->size = size;
  src->end = 0;
  src->message = message;
  src->message_size = message_size;
  // One bit is kept per file byte. size / 8 + 1 bytes still allocates a byte when size is 0.
  src->taken = static_cast<std::uint8_t *>(psf_calloc(size / 8 + 1, 1));
  return src->taken ? PSF_E_OK : PSF_E_NOMEM;
}

void cpi_source_close(cpi_source *src) {
  psf_free(src->taken);
  src->taken = nullptr;
}

bool cpi_source_is_taken(const cpi_source *src, std::uint64_t pos) {
  // Positions past the end count as not taken.
  return pos < src->size && (src->taken[pos / 8] >> (pos % 8) & 1) != 0;
}

int cpi_source_take(cpi_source *src, std::uint64_t pos, std::uint64_t count, const char *what,
                    ...) {
  const char *fault = nullptr;
  // pos is checked before size - pos is formed, so the subtraction cannot wrap. A count of 0 at
  // pos == size passes.
  if (pos > src->size)
    fault = "lies outside the file";
  else if (src->size - pos < count)
    fault = "runs past the end of the file";
  // A single byte already taken refuses the whole part, and nothing is marked on failure.
  for (std::uint64_t n = 0; !fault && n < count; ++n) {
    if (cpi_source_is_taken(src, pos + n)) fault = "overlaps another part of the file";
  }
  if (fault) {
    std::va_list values;
    va_start(values, what);
    const int status = refuse_part(src, pos, fault, what, values);
    va_end(values);
    return status;
  }
  for (std::uint64_t n = 0; n < count; ++n)
    set_bit(src->taken, pos + n);
  // end only grows, and is the highest taken byte plus one.
  if (count > 0 && pos + count > src->end) src->end = pos + count;
  return PSF_E_OK;
}

int cpi_source_refuse(cpi_source *src, const char *format, ...) {
  std::va_list values;
  va_start(values, format);
  std::vsnprintf(src->message, src->message_size, format, values);
  va_end(values);
  return CPI_E_MALFORMED;
}

std::uint32_t cpi_source_u8(const cpi_source *src, std::uint64_t pos) {
  // No bounds are checked here, so callers must take the range first.
  return src->data[pos];
}

std::uint32_t cpi_source_u16(const cpi_source *src, std::uint64_t pos) {
  return src->data[pos] | static_cast<std::uint32_t>(src->data[pos + 1]) << 8;
}

std::uint32_t cpi_source_u32(const cpi_source *src, std::uint64_t pos) {
  // This is little-endian: the low half is at pos and the high half at pos + 2.
  return cpi_source_u16(src, pos) | cpi_source_u16(src, pos + 2) << 16;
}
