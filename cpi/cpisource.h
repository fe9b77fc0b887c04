// Bounded access to the bytes of a CPI file while the reader builds its
// model: every part of the file (a header, a font's bitmaps, an index table,
// a glyph block) is taken once, after a check that it lies inside the file
// and that no other part already holds any of its bytes.
#pragma once

#include <cstdint>

#include "cpi.h"

struct cpi_source {
  const std::uint8_t *data;
  std::uint64_t size;
  std::uint8_t *taken;  // one bit per byte of the file
  std::uint64_t end;    // just after the furthest byte taken so far
  char *message;        // where a refusal says what is wrong
  std::size_t message_size;
};

// Makes the bitmap of taken bytes; PSF_E_NOMEM when it cannot be had.
int cpi_source_open(cpi_source *src, const std::uint8_t *data, std::uint64_t size, char *message,
                    std::size_t message_size);
void cpi_source_close(cpi_source *src);

// Takes count bytes at pos for the part that what (a printf format and its
// values) names. On failure the message becomes "<what> at offset P lies
// outside the file", "... runs past the end of the file" or "... overlaps
// another part of the file", and the result is CPI_E_MALFORMED.
int cpi_source_take(cpi_source *src, std::uint64_t pos, std::uint64_t count, const char *what, ...)
    __attribute__((format(printf, 4, 5)));

// True when the byte at pos already belongs to a part.
bool cpi_source_is_taken(const cpi_source *src, std::uint64_t pos);

// Sets the message from a printf format and returns CPI_E_MALFORMED.
int cpi_source_refuse(cpi_source *src, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Little-endian values inside a part already taken.
std::uint32_t cpi_source_u8(const cpi_source *src, std::uint64_t pos);
std::uint32_t cpi_source_u16(const cpi_source *src, std::uint64_t pos);
std::uint32_t cpi_source_u32(const cpi_source *src, std::uint64_t pos);
