// The font record: making it empty, creating a blank font, releasing it, and
// the entry points that read or write a font through a stdio stream or a
// memory area.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "psfalloc.h"
#include "psflib.h"

namespace {

// Bytes the file holds after its current position, or -1 for anything that
// is not a regular file (pipes, terminals) or whose position is unknown.
std::int64_t bytes_left_in(std::FILE *fp) {
  struct stat info;
  if (fstat(fileno(fp), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  const off_t position = ftello(fp);
  if (position < 0) return -1;
  return info.st_size > position ? static_cast<std::int64_t>(info.st_size - position) : 0;
}

}  // namespace

void psf_file_new(psf_file *font) {
  font->psf_magic = PSF2_MAGIC;
  font->psf_version = 0;
  font->psf_hdrlen = PSF2_HEADER_SIZE;
  font->psf_flags = 0;
  font->psf_length = 0;
  font->psf_charlen = 0;
  font->psf_height = 0;
  font->psf_width = 0;
  font->psf_data = nullptr;
  font->psf_dirents = nullptr;
  font->psf_dirents_free = nullptr;
  font->psf_dirents_blocks = nullptr;
  font->psf_dirents_used = 0;
  font->psf_dirents_nfree = 0;
  font->psf_index = nullptr;
}

int psf_file_create(psf_file *font, std::uint32_t width, std::uint32_t height, std::uint32_t length,
                    std::uint8_t unicode) {
  psf_file_delete(font);
  const std::uint64_t bytes_per_row = (static_cast<std::uint64_t>(width) + 7) / 8;
  const std::uint64_t charlen = bytes_per_row * height;
  if (charlen > UINT32_MAX || charlen * length > UINT32_MAX) return PSF_E_NOMEM;

  auto *data = static_cast<std::uint8_t *>(psf_calloc(length, static_cast<std::size_t>(charlen)));
  if (data == nullptr) return PSF_E_NOMEM;
  font->psf_data = data;
  font->psf_height = height;
  font->psf_width = width;
  font->psf_charlen = static_cast<std::uint32_t>(charlen);
  font->psf_length = length;
  return unicode != 0 ? psf_file_create_unicode(font) : PSF_E_OK;
}

void psf_file_delete(psf_file *font) {
  psf_file_delete_unicode(font);
  psf_free(font->psf_data);
  psf_file_new(font);
}

int psf_file_read(psf_file *font, std::FILE *fp) {
  psfio io;
  psfio_file_reader(&io, font, fp);
  const std::int64_t left = bytes_left_in(fp);
  if (left >= 0) {
    io.len_known = true;
    io.known_len = left;
  }
  return psf_read(&io);
}

int psf_memory_read(psf_file *font, const std::uint8_t *data, std::uint32_t len) {
  psfio io;
  psfio_memory_reader(&io, font, data, len);
  return psf_read(&io);
}

int psf_file_write(psf_file *font, std::FILE *fp) {
  psfio io;
  psfio_file_writer(&io, font, fp);
  return psf_write(&io);
}

int psf_memory_write(psf_file *font, std::uint8_t *data, std::uint32_t len) {
  psfio io;
  psfio_memory_writer(&io, font, data, len);
  return psf_write(&io);
}
