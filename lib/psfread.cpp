// The PSF1/PSF2 reader. Everything a header promises is checked against the
// header itself and, when its size is known, against the source before the
// bitmaps are allocated, so a hostile header cannot make the reader allocate
// or loop far beyond what the file holds.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "psfalloc.h"
#include "psfformat.h"
#include "psflib.h"
#include "psfread_internal.h"
#include "psftable.h"

namespace {

bool is_psf1(std::uint32_t magic) {
  return magic == PSF1_MAGIC;
}

std::uint64_t bitmap_bytes(const psf_header &h) {
  return static_cast<std::uint64_t>(h.length) * h.charlen;
}

// PSF_E_ERRNO for input that ended early; errno names the cause, which is a
// real read error only when the stdio stream says so.
int input_ended(const psfio *io) {
  if (io->fp == nullptr || !std::ferror(io->fp)) errno = ENODATA;
  return PSF_E_ERRNO;
}

// The PSF1 header is the 32-bit value already read: magic, mode, glyph size.
int psf1_header(std::uint32_t first, psf_header *h) {
  const std::uint32_t mode = (first >> 16) & 0xFF;
  const std::uint32_t glyph_size = first >> 24;
  if (mode > psf1_mode_max) return PSF_E_VERSION;
  *h = psf_header{PSF1_MAGIC,
                  0,
                  PSF1_HEADER_SIZE,
                  (mode & psf1_mode_table) != 0 ? PSF_FLAG_UNICODE : 0,
                  (mode & psf1_mode_512) != 0 ? 512u : 256u,
                  glyph_size,
                  glyph_size,
                  8};
  return PSF_E_OK;
}

int psf2_header(psfio *io, psf_header *h) {
  h->magic = PSF2_MAGIC;
  if (psfio_get_dword(io, &h->version) != PSF_E_OK) return PSF_E_NOTPSF;
  if (h->version != 0) return PSF_E_VERSION;
  std::uint32_t *const fields[] = {&h->hdrlen,  &h->flags,  &h->length,
                                   &h->charlen, &h->height, &h->width};
  for (std::uint32_t *field : fields) {
    if (psfio_get_dword(io, field) != PSF_E_OK) return PSF_E_NOTPSF;
  }
  return PSF_E_OK;
}

void store_header(psf_file *font, const psf_header &h, std::uint8_t *data) {
  font->psf_magic = h.magic;
  font->psf_version = h.version;
  font->psf_hdrlen = h.hdrlen;
  font->psf_flags = h.flags;
  font->psf_length = h.length;
  font->psf_charlen = h.charlen;
  font->psf_height = h.height;
  font->psf_width = h.width;
  font->psf_data = data;
}

// Skipped header bytes are thrown away unchecked; once the input has ended,
// the bitmap or table read that follows reports it, so skipping stops there.
void skip_header(psfio *io, std::uint32_t count) {
  std::uint8_t ignored = 0;
  for (; count > 0; --count) {
    if (psfio_get_byte(io, &ignored) != PSF_E_OK) return;
  }
}

// The bitmap area can exceed the 31-bit count of one psfio_get_bytes call.
int read_bitmaps(psfio *io, std::uint8_t *data, std::uint64_t size) {
  while (size > 0) {
    const std::int32_t chunk = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
    if (psfio_get_bytes(io, data, chunk) != PSF_E_OK) return input_ended(io);
    data += chunk;
    size -= static_cast<std::uint64_t>(chunk);
  }
  return PSF_E_OK;
}

// A source that does not tell its size may end long before the bitmaps its
// header promises, so their area grows as the bytes arrive: it starts at
// this size (or the whole area when smaller) and doubles.
constexpr std::uint64_t first_unsized_area = std::uint64_t{1} << 20;

std::uint64_t first_allocation(const psfio *io, std::uint64_t size) {
  return io->len_known || size <= first_unsized_area ? size : first_unsized_area;
}

// Reads the bitmaps of a font whose area holds `have` bytes so far, growing
// it up to the whole area. When the input ends first, or the area cannot
// grow, the font keeps as many glyphs as its area holds.
int read_growing_bitmaps(psfio *io, psf_file *font, std::uint64_t have) {
  const std::uint64_t size = std::uint64_t{font->psf_length} * font->psf_charlen;
  std::uint64_t done = 0;
  int err = PSF_E_OK;
  for (;;) {
    err = read_bitmaps(io, font->psf_data + done, have - done);
    if (err != PSF_E_OK || have == size) break;
    done = have;
    const std::uint64_t next = size / 2 < have ? size : 2 * have;
    auto *grown = static_cast<std::uint8_t *>(psf_realloc(font->psf_data, next));
    if (grown == nullptr) {
      err = PSF_E_NOMEM;
      break;
    }
    font->psf_data = grown;
    have = next;
  }
  if (err != PSF_E_OK) font->psf_length = static_cast<std::uint32_t>(have / font->psf_charlen);
  return err;
}

}  // namespace

std::uint32_t psf_extra_header_bytes(const psf_header &h) {
  return h.hdrlen > PSF2_HEADER_SIZE ? h.hdrlen - PSF2_HEADER_SIZE : 0;
}

int psf_read_header(psfio *io, psf_header *h) {
  std::uint32_t first = 0;
  const int err = psfio_get_dword(io, &first);
  if (err != PSF_E_OK) return err;
  if (first == PSF2_MAGIC) return psf2_header(io, h);
  if ((first & 0xFFFF) == PSF1_MAGIC) return psf1_header(first, h);
  return PSF_E_NOTPSF;
}

// Refuses what no file can hold, and what this source cannot hold.
int psf_check_header(const psfio *io, const psf_header &h) {
  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(h.width) + 7) / 8;
  if (bitmap_bytes(h) > UINT32_MAX || h.charlen < row_bytes * h.height) return PSF_E_NOTPSF;
  if (!io->len_known) return PSF_E_OK;

  // A header cut short is no failure of its own (see skip_header): what
  // fails is the bitmap or table read that finds nothing after it.
  const auto total = static_cast<std::uint64_t>(io->known_len);
  const std::uint64_t header =
      psf_extra_header_bytes(h) < total ? psf_extra_header_bytes(h) : total;
  const std::uint64_t available = total - header;
  if (available < bitmap_bytes(h)) return input_ended(io);
  if ((h.flags & PSF_FLAG_UNICODE) != 0) {
    const std::uint64_t min_entry = is_psf1(h.magic) ? 2 : 1;  // the end marks alone
    if (available - bitmap_bytes(h) < min_entry * h.length) return PSF_E_UNIDIR;
  }
  return PSF_E_OK;
}

int psf_read(psfio *io) {
  psf_header header{};
  int err = psf_read_header(io, &header);
  if (err == PSF_E_OK) err = psf_check_header(io, header);
  if (err != PSF_E_OK) return err;

  const std::uint64_t size = bitmap_bytes(header);
  const std::uint64_t first = first_allocation(io, size);
  auto *data = static_cast<std::uint8_t *>(psf_malloc(first));
  if (data == nullptr) return PSF_E_NOMEM;
  psf_file *font = io->psf;
  psf_file_delete(font);
  store_header(font, header, data);

  skip_header(io, psf_extra_header_bytes(header));
  err = first == size ? read_bitmaps(io, data, size) : read_growing_bitmaps(io, font, first);
  if (err == PSF_E_OK && (header.flags & PSF_FLAG_UNICODE) != 0) err = psf_read_unicode_table(io);
  return err;
}
