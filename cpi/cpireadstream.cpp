// Reading a CPI file from a stdio stream: the whole stream, pipes and the
// standard input included, is read into memory first (the reader follows
// pointers back and forth), up to CPI_READ_LIMIT bytes.
#include <cstdio>
#include <cstring>

#include "cpi.h"
#include "psfalloc.h"

namespace {

constexpr std::size_t first_capacity = std::size_t{64} << 10;

// Room for at least one more byte, doubling up to one byte past the limit
// (that byte tells a stream at the limit from a longer one).
bool grow(std::uint8_t **buffer, std::size_t *capacity) {
  std::size_t wanted = *capacity ? *capacity * 2 : first_capacity;
  if (wanted > CPI_READ_LIMIT + 1) wanted = CPI_READ_LIMIT + 1;
  auto *bigger = static_cast<std::uint8_t *>(psf_realloc(*buffer, wanted));
  if (!bigger) return false;
  *buffer = bigger;
  *capacity = wanted;
  return true;
}

int slurp(std::FILE *in, std::uint8_t **buffer, std::size_t *size) {
  std::size_t capacity = 0;
  for (;;) {
    if (*size == capacity) {
      if (capacity == CPI_READ_LIMIT + 1) return CPI_E_TOOBIG;
      if (!grow(buffer, &capacity)) return PSF_E_NOMEM;
    }
    const std::size_t got = std::fread(*buffer + *size, 1, capacity - *size, in);
    *size += got;
    if (got > 0) continue;
    if (std::ferror(in)) return PSF_E_ERRNO;
    if (*size > CPI_READ_LIMIT) return CPI_E_TOOBIG;
    return PSF_E_OK;
  }
}

}  // namespace

int cpi_read_stream(cpi_file *file, std::FILE *in, cpi_read_info *info) {
  std::uint8_t *buffer = nullptr;
  std::size_t size = 0;
  int status = slurp(in, &buffer, &size);
  if (status == PSF_E_OK) {
    status = cpi_read_memory(file, buffer, size, info);
  } else {
    cpi_new(file, CPI_LAYOUT_FONT);
    if (info) {
      *info = cpi_read_info{};
      std::snprintf(info->cri_message, sizeof info->cri_message, "%s", cpi_error_string(status));
    }
  }
  psf_free(buffer);
  return status;
}
