// The PSF1/PSF2 writer: the header of the version the record is marked with,
// the bitmaps padded to the file's glyph count, then the Unicode table.
#include <cerrno>
#include <cstdint>

#include "psfformat.h"
#include "psflib.h"

namespace {

bool is_psf1(const psf_file *font) {
  return font->psf_magic == PSF1_MAGIC;
}
bool has_table(const psf_file *font) {
  return (font->psf_flags & PSF_FLAG_UNICODE) != 0;
}

// Glyphs in the file: a PSF1 file holds 256 or 512, a PSF2 file all of them.
std::uint32_t slot_count(const psf_file *font) {
  if (!is_psf1(font)) return font->psf_length;
  return font->psf_length <= psf1_small_count ? psf1_small_count : psf1_large_count;
}

int put_psf1_header(psfio *io, const psf_file *font) {
  std::uint8_t mode = font->psf_length > psf1_small_count ? psf1_mode_512 : 0;
  if (has_table(font)) mode |= psf1_mode_table;
  int err = psfio_put_word(io, PSF1_MAGIC);
  if (err == PSF_E_OK) err = psfio_put_byte(io, mode);
  if (err == PSF_E_OK) err = psfio_put_byte(io, static_cast<int>(font->psf_charlen));
  return err;
}

// The header is always written in its 32-byte form, so that is the size the
// file states, whatever header size the font was read with.
int put_psf2_header(psfio *io, const psf_file *font) {
  const std::uint32_t fields[] = {font->psf_magic,  font->psf_version, PSF2_HEADER_SIZE,
                                  font->psf_flags,  font->psf_length,  font->psf_charlen,
                                  font->psf_height, font->psf_width};
  for (std::uint32_t field : fields) {
    const int err = psfio_put_dword(io, field);
    if (err != PSF_E_OK) return err;
  }
  return PSF_E_OK;
}

// The bitmap area can exceed the 31-bit count of one psfio_put_bytes call.
int put_area(psfio *io, const std::uint8_t *data, std::uint64_t size) {
  while (size > 0) {
    const std::int32_t chunk = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);
    const int err = psfio_put_bytes(io, data, chunk);
    if (err != PSF_E_OK) return err;
    data += chunk;
    size -= static_cast<std::uint64_t>(chunk);
  }
  return PSF_E_OK;
}

int put_zeros(psfio *io, std::uint64_t count) {
  for (; count > 0; --count) {
    const int err = psfio_put_byte(io, 0);
    if (err != PSF_E_OK) return err;
  }
  return PSF_E_OK;
}

int put_bitmaps(psfio *io, const psf_file *font, std::uint32_t slots) {
  const std::uint32_t stored = font->psf_length < slots ? font->psf_length : slots;
  const int err =
      put_area(io, font->psf_data, static_cast<std::uint64_t>(stored) * font->psf_charlen);
  if (err != PSF_E_OK) return err;
  return put_zeros(io, static_cast<std::uint64_t>(slots - stored) * font->psf_charlen);
}

// First node after the sequence that starts at marker (the next marker or none).
const psf_unicode_dirent *sequence_end(const psf_unicode_dirent *marker, bool *fits_psf1) {
  *fits_psf1 = true;
  const psf_unicode_dirent *node = marker->ud_next;
  for (; node != nullptr && node->ud_token != PSF_SEQUENCE_MARK; node = node->ud_next) {
    if (node->ud_token > psf1_max_entry) *fits_psf1 = false;
  }
  return node;
}

// PSF1 entries are 16 bits: a larger single code point is left out, and so is
// a whole sequence that holds one, since a part of it would mean another one.
int put_psf1_list(psfio *io, const psf_unicode_dirent *node) {
  int err = PSF_E_OK;
  for (; err == PSF_E_OK && node != nullptr && node->ud_token != PSF_SEQUENCE_MARK;
       node = node->ud_next) {
    if (node->ud_token <= psf1_max_entry) err = psfio_put_word(io, node->ud_token & 0xFFFF);
  }
  while (err == PSF_E_OK && node != nullptr) {
    bool fits = false;
    const psf_unicode_dirent *end = sequence_end(node, &fits);
    for (; err == PSF_E_OK && fits && node != end; node = node->ud_next) {
      err = psfio_put_word(io, node->ud_token & 0xFFFF);
    }
    node = end;
  }
  return err != PSF_E_OK ? err : psfio_put_word(io, psf1_end_word);
}

int put_psf2_list(psfio *io, const psf_unicode_dirent *node) {
  int err = PSF_E_OK;
  for (; err == PSF_E_OK && node != nullptr; node = node->ud_next) {
    err = node->ud_token == PSF_SEQUENCE_MARK ? psfio_put_byte(io, psf2_sequence_byte)
                                              : psfio_put_utf8(io, node->ud_token);
  }
  return err != PSF_E_OK ? err : psfio_put_byte(io, psf2_end_byte);
}

int put_table(psfio *io, const psf_file *font, std::uint32_t slots) {
  const bool psf1 = is_psf1(font);
  int err = PSF_E_OK;
  for (std::uint32_t slot = 0; err == PSF_E_OK && slot < slots; ++slot) {
    const psf_unicode_dirent *list =
        font->psf_dirents != nullptr ? font->psf_dirents[slot] : nullptr;
    err = psf1 ? put_psf1_list(io, list) : put_psf2_list(io, list);
  }
  return err;
}

}  // namespace

int psf_write(psfio *io) {
  const psf_file *font = io->psf;
  if (font->psf_data == nullptr || font->psf_height == 0) return PSF_E_EMPTY;
  if (is_psf1(font) && font->psf_charlen > psf1_max_glyph_size) {
    errno = EOVERFLOW;
    return PSF_E_ERRNO;
  }
  const std::uint32_t slots = slot_count(font);
  int err = is_psf1(font) ? put_psf1_header(io, font) : put_psf2_header(io, font);
  if (err == PSF_E_OK) err = put_bitmaps(io, font, slots);
  if (err == PSF_E_OK && has_table(font)) err = put_table(io, font, slots);
  return err;
}
