// The CPI writer: lays the model out (cpilayout) and writes the file strictly
// front to back, so that any sequential stream will do.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cpi.h"
#include "cpilayout.h"

namespace {

// This supplies the bytes for missing buffers, written in pieces of at most 256 bytes.
constexpr std::uint8_t zeros[256] = {};

int write_bytes(std::FILE *out, const void *data, std::size_t count) {
  return std::fwrite(data, 1, count, out) == count ? PSF_E_OK : PSF_E_ERRNO;
}

// Only the low byte of value is written.
int write_i1(std::FILE *out, std::uint32_t value) {
  return std::fputc(static_cast<int>(value & 0xFF), out) == EOF ? PSF_E_ERRNO : PSF_E_OK;
}

// Values are written little-endian, low byte first.
int write_i2(std::FILE *out, std::uint32_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                 static_cast<std::uint8_t>(value >> 8)};
  return write_bytes(out, bytes, sizeof bytes);
}

int write_i4(std::FILE *out, std::uint32_t value) {
  const int status = write_i2(out, value & 0xFFFF);
  return status == PSF_E_OK ? write_i2(out, value >> 16) : status;
}

// These store the same little-endian order into a buffer, so that a header can be assembled first
// and then written in one call.
void poke2(std::uint8_t *buffer, std::uint32_t value) {
  buffer[0] = static_cast<std::uint8_t>(value);
  buffer[1] = static_cast<std::uint8_t>(value >> 8);
}

void poke4(std::uint8_t *buffer, std::uint32_t value) {
  poke2(buffer, value & 0xFFFF);
  poke2(buffer + 2, value >> 16);
}

// Copies a name up to its terminator, cut or space-filled to width bytes.
void put_name(std::uint8_t *buffer, const char *name, std::size_t capacity, std::size_t width) {
  std::memset(buffer, ' ', width);
  // capacity bounds how much of name is read, and width bounds how much is written. Example: "EGA"
  // with width 8 becomes "EGA" followed by five spaces.
  for (std::size_t n = 0; n < width && n < capacity && name[n] != '\0'; ++n)
    buffer[n] = static_cast<std::uint8_t>(name[n]);
}

// In FONT.NT files, the next and info fields are relative to the entry's own position, and the
// last page's next field points to end. Otherwise both are the absolute positions from the layout.
// Example: selfpos 100 and infopos 128 store an info value of 28.
int write_cph(std::FILE *out, const cpi_codepage *page, bool fontnt, std::uint32_t end) {
  std::uint32_t next = page->cph_nextpos;
  std::uint32_t info = page->cph_infopos;
  if (fontnt) {
    next = (page->cph_next ? next : end) - page->cph_selfpos;
    info -= page->cph_selfpos;
  }
  std::uint8_t header[CPI_ENTRY_HEADER_SIZE] = {};
  poke2(header, CPI_ENTRY_HEADER_SIZE);
  poke4(header + 2, next);
  // Bytes 18..23 stay zero; the info position goes at 24.
  poke2(header + 6, static_cast<std::uint32_t>(page->cph_devtype));
  put_name(header + 8, page->cph_devname, sizeof page->cph_devname, 8);
  poke2(header + 16, page->cph_codepage);
  poke4(header + 24, info);
  return write_bytes(out, header, sizeof header);
}

// The write pass. After the first failure every further write is skipped and
// that failure is the result.
class cpi_writer {
 public:
  // end is used only for the next field of the last FONT.NT entry.
  cpi_writer(std::FILE *out, bool drfont, bool fontnt, std::uint32_t end)
      : out_(out), drfont_(drfont), fontnt_(fontnt), end_(end) {}

  int status() const { return status_; }

  void i1(std::uint32_t value) {
    if (!failed()) status_ = write_i1(out_, value);
  }
  void i2(std::uint32_t value) {
    if (!failed()) status_ = write_i2(out_, value);
  }
  void i4(std::uint32_t value) {
    if (!failed()) status_ = write_i4(out_, value);
  }
  void entry_header(const cpi_codepage *page) {
    if (!failed()) status_ = write_cph(out_, page, fontnt_, end_);
  }

  // A missing buffer is written as zeros, so that the offsets still hold.
  void data(const std::uint8_t *bytes, std::uint64_t count) {
    if (bytes) {
      if (!failed()) status_ = write_bytes(out_, bytes, count);
      return;
    }
    // Example: 600 missing bytes are written as 256, 256 and then 88 zero bytes, stopping early on
    // failure.
    while (count > 0 && !failed()) {
      const std::size_t part = count < sizeof zeros ? count : sizeof zeros;
      status_ = write_bytes(out_, zeros, part);
      count -= part;
    }
  }

  // This matches the reader's layout: a count byte, one size byte per block, then a 4-byte offset
  // per block. The count is written as a single byte.
  void drfont_header(const cpi_file *file) {
    i1(file->cpi_nblocks);
    for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
      i1(static_cast<std::uint32_t>(file->cpi_blocks[n].drf_charlen));
    for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
      i4(file->cpi_blocks[n].drf_offset);
  }

  // When interleaved, each entry header sits directly before its info. Otherwise cpi_savefile
  // writes every header up front.
  void codepage(const cpi_codepage *page, bool inter) {
    if (inter) entry_header(page);
    std::uint32_t nfonts = 0;
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
      ++nfonts;
    // The info header holds 2 for DRFONT and 1 otherwise, then the font count, then the info
    // length less its header.
    i2(drfont_ ? 2 : 1);
    i2(nfonts);
    i2(page->cph_infolen - CPI_INFO_HEADER_SIZE);
    for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
      this->font(page, font);
    if (drfont_) index_table(page);
  }

  // Glyph data follows every codepage and is written in block order.
  void blocks(const cpi_file *file) {
    for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n)
      data(file->cpi_blocks[n].drf_data, file->cpi_blocks[n].drf_datalen);
  }

 private:
  bool failed() const { return status_ != PSF_E_OK; }

  void font(const cpi_codepage *page, const cpi_font *font) {
    if (failed()) return;
    if (page->cph_devtype == CPI_DEVTYPE_SCREEN) {
      i1(static_cast<std::uint32_t>(font->cpf_height));
      i1(static_cast<std::uint32_t>(font->cpf_width));
      i1(static_cast<std::uint32_t>(font->cpf_yaspect));
      i1(static_cast<std::uint32_t>(font->cpf_xaspect));
      i2(static_cast<std::uint32_t>(font->cpf_nchars));
      // A DRFONT font stores no bitmap of its own, because its glyphs live in the shared blocks. A
      // device type that is neither screen nor printer writes no font data at all.
      if (!drfont_) data(font->cpf_data, font->cpf_datalen);
    } else if (page->cph_devtype == CPI_DEVTYPE_PRINTER) {
      i2(static_cast<std::uint32_t>(font->cpf_prtype));
      i2(static_cast<std::uint32_t>(font->cpf_esclen));
      data(font->cpf_data, font->cpf_datalen);
    }
  }

  // Entries past the character count are 0, whatever a longer table holds.
  void index_table(const cpi_codepage *page) {
    // entries may exceed the character count, and used is capped by cph_nindex so that reads stay
    // inside the array. Example: 300 characters with 256 stored entries write 256 values and then
    // 44 zeros.
    const std::uint32_t entries = cpi_index_entries(page);
    const int count = cpi_count_chars(page);
    const std::uint32_t used =
        count > 0 ? std::min(static_cast<std::uint32_t>(count), page->cph_nindex) : 0;
    for (std::uint32_t n = 0; n < entries && !failed(); ++n)
      i2(page->cph_index && n < used ? page->cph_index[n] : 0);
  }

  std::FILE *out_;
  bool drfont_;
  bool fontnt_;
  std::uint32_t end_;
  int status_ = PSF_E_OK;
};

// A layout that does not fit is reported through errno as EOVERFLOW, just like a failed write.
int refuse_overflow() {
  errno = EOVERFLOW;
  return PSF_E_ERRNO;
}

}  // namespace

int cpi_savefile(cpi_file *file, std::FILE *out, int inter) {
  const bool fontnt = std::memcmp(file->cpi_format, "FONT.NT", 7) == 0;
  // A lead byte of 0x7F is what this code treats as DRFONT.
  const bool drfont = file->cpi_lead == 0x7F;
  if (drfont && !cpi_drfont_fits(file)) return refuse_overflow();
  // The model is sorted before it is laid out, so the positions computed by the layout follow the
  // write order.
  cpi_sort_model(file, drfont);
  std::uint32_t end = 0;
  if (!cpi_lay_out(file, drfont, inter != 0, &end)) return refuse_overflow();

  std::uint8_t header[CPI_FILE_HEADER_SIZE] = {};
  header[0] = file->cpi_lead;
  put_name(header + 1, file->cpi_format, sizeof file->cpi_format, 7);
  poke2(header + 16, 1);
  header[18] = 1;
  // For DRFONT, this points past the extra header, at 24 + 5 × blocks; 4 blocks give 44.
  poke4(header + 19, drfont ? 24 + 5 * file->cpi_nblocks : CPI_FILE_HEADER_SIZE);
  // The file header is written before the writer exists, so its failure returns immediately.
  if (write_bytes(out, header, sizeof header) != PSF_E_OK) return PSF_E_ERRNO;

  cpi_writer writer(out, drfont, fontnt, end);
  if (drfont) writer.drfont_header(file);
  std::uint32_t npages = 0;
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next)
    ++npages;
  writer.i2(npages);
  if (!inter)
    for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next)
      writer.entry_header(page);
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next)
    writer.codepage(page, inter != 0);
  if (drfont) writer.blocks(file);
  // The comment, if present, is written last.
  if (file->cpi_comment && file->cpi_commentlen != 0)
    writer.data(file->cpi_comment, file->cpi_commentlen);
  if (writer.status() != PSF_E_OK) return writer.status();
  // Buffered bytes that cannot be delivered fail here rather than unnoticed.
  return std::fflush(out) == 0 ? PSF_E_OK : PSF_E_ERRNO;
}

int cpi_save(cpi_file *file, const char *filename, int inter) {
  std::FILE *out = std::fopen(filename, "wb");
  if (!out) return PSF_E_ERRNO;
  int status = cpi_savefile(file, out, inter);
  // errno is saved before fclose, which may change it.
  int error = errno;
  if (std::fclose(out) != 0 && status == PSF_E_OK) {
    status = PSF_E_ERRNO;
    error = errno;
  }
  if (status != PSF_E_OK) {
    // A failed save leaves no partial file behind.
    std::remove(filename);
    errno = error;  // the caller reports the write failure, not the removal
  }
  return status;
}
