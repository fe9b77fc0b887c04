// The header steps of the PSF reader, shared with the reader that picks a
// codepage's glyphs from a font's bytes, so that both refuse the same files
// with the same results.
#pragma once

#include <cstdint>

#include "psflib.h"

// The header values of a PSF1 or PSF2 file, as psf_file holds them.
struct psf_header {
  std::uint32_t magic;
  std::uint32_t version;
  std::uint32_t hdrlen;
  std::uint32_t flags;
  std::uint32_t length;
  std::uint32_t charlen;
  std::uint32_t height;
  std::uint32_t width;
};

// Reads the header: PSF_E_OK, PSF_E_NOTPSF or PSF_E_VERSION.
int psf_read_header(psfio *io, psf_header *h);

// Refuses what no file can hold (PSF_E_NOTPSF) and, when the source tells its
// size, what this source cannot hold: PSF_E_ERRNO with errno ENODATA for
// bitmaps cut short, PSF_E_UNIDIR for a table too short for its end marks.
int psf_check_header(const psfio *io, const psf_header &h);

// Bytes between the 32 bytes read of a PSF2 header and its bitmaps.
std::uint32_t psf_extra_header_bytes(const psf_header &h);
