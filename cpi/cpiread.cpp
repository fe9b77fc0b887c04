// The CPI reader: checks the file header, then follows the chain of codepage
// entries and each entry's pointer to its information header and fonts, as a
// loader would. Every part is taken from the file once (cpisource), so that
// loops, shared sections and counts beyond the file's size are refused
// before anything is allocated for them.
#include <cstdio>
#include <cstring>

#include "cpilayout.h"
#include "cpiread.h"
#include "psfalloc.h"

namespace {

// The lead byte and seven-character name a CPI file starts with, and the layout they select;
// format holds the seven characters plus the terminating NUL.
struct signature {
  std::uint8_t lead;
  char format[8];
  int layout;
};

// FONT and FONT.NT share the lead byte 0xFF and differ only in the name, so both must be compared.
constexpr signature signatures[] = {
    {0xFF, "FONT   ", CPI_LAYOUT_FONT},
    {0xFF, "FONT.NT", CPI_LAYOUT_FONTNT},
    {0x7F, "DRFONT ", CPI_LAYOUT_DRFONT},
};

// Offset of the file header's 32-bit field that holds the position of the font information header.
constexpr std::uint64_t info_offset_pos = 19;

// The layout whose lead byte and name the file starts with, as far as it
// goes; -1 when it is no CPI file.
int find_layout(const std::uint8_t *data, std::uint64_t size) {
  if (size == 0) return -1;
  for (const signature &sig : signatures) {
    if (data[0] != sig.lead) continue;
    // A short file compares only the bytes it has: with size 4, three name bytes are compared. A
    // truncated header still gets its layout, and the take of the 23-byte header then reports the
    // truncation.
    const std::uint64_t name = size - 1 < 7 ? size - 1 : 7;
    if (std::memcmp(data + 1, sig.format, name) == 0) return sig.layout;
  }
  return -1;
}

// A device name as the writer would write it: up to its first NUL, then
// spaces.
void copy_device_name(char *name, const std::uint8_t *bytes) {
  std::size_t n = 0;
  // Bytes after the first NUL are ignored even when they are not NUL: "EGA\0XYZ\0" becomes "EGA"
  // padded with five spaces, and name always ends with a NUL at index 8.
  for (; n < 8 && bytes[n] != 0; ++n)
    name[n] = static_cast<char>(bytes[n]);
  for (; n < 8; ++n)
    name[n] = ' ';
  name[8] = '\0';
}

// Adds the new font at the tail *last, or as the head when *last is null, so a caller starts with
// *last null on a codepage that has no fonts yet.
cpi_font *append_font(cpi_codepage *page, cpi_font **last) {
  auto *font = static_cast<cpi_font *>(psf_calloc(1, sizeof(cpi_font)));
  if (!font) return nullptr;
  if (*last)
    (*last)->cpf_next = font;
  else
    page->cph_fonts = font;
  *last = font;
  return font;
}

int read_screen_font(cpi_reader *reader, cpi_codepage *page, std::uint32_t k, cpi_font **last,
                     std::uint64_t *pos) {
  cpi_source *src = &reader->src;
  // The take checks the range before any font is allocated. Only one field of the 6-byte header is
  // skipped: height at 0, width at 1, y and x aspect at 2 and 3, character count (u16) at 4.
  if (int status =
          cpi_source_take(src, *pos, CPI_SCREEN_FONT_HEADER_SIZE,
                          "the header of font %u of codepage %u", k + 1, page->cph_codepage);
      status != PSF_E_OK)
    return status;
  const std::uint64_t header = *pos;
  *pos += CPI_SCREEN_FONT_HEADER_SIZE;
  const auto height = static_cast<std::int32_t>(cpi_source_u8(src, header));
  const auto width = static_cast<std::int32_t>(cpi_source_u8(src, header + 1));
  const auto nchars = static_cast<std::int32_t>(cpi_source_u16(src, header + 4));
  // Both factors are at most 255 and 65535 wide, so the 64-bit product cannot wrap.
  const std::uint64_t length = static_cast<std::uint64_t>(cpi_glyph_size(height, width)) *
                               static_cast<std::uint64_t>(nchars);
  // In DRFONT the bitmaps live in the shared glyph blocks, not after the header, so only the
  // header is taken; cpf_datalen still records what the font would hold.
  if (!reader->drfont) {
    if (int status =
            cpi_source_take(src, *pos, length, "the %u characters of %dx%d font %u of codepage %u",
                            nchars, height, width, k + 1, page->cph_codepage);
        status != PSF_E_OK)
      return status;
  }
  cpi_font *font = append_font(page, last);
  if (!font) return PSF_E_NOMEM;
  font->cpf_height = height;
  font->cpf_width = width;
  font->cpf_yaspect = static_cast<std::int32_t>(cpi_source_u8(src, header + 2));
  font->cpf_xaspect = static_cast<std::int32_t>(cpi_source_u8(src, header + 3));
  font->cpf_nchars = nchars;
  font->cpf_datalen = static_cast<std::uint32_t>(length);
  if (reader->drfont || length == 0) return PSF_E_OK;
  font->cpf_data = static_cast<std::uint8_t *>(psf_malloc(length));
  if (!font->cpf_data) return PSF_E_NOMEM;
  // The take above has already confirmed that these length bytes lie inside the file.
  std::memcpy(font->cpf_data, src->data + *pos, length);
  *pos += length;
  return PSF_E_OK;
}

// A printer font's data runs to the end of what the size field counts, so a
// printer codepage can hold one font at most.
int read_printer_font(cpi_reader *reader, cpi_codepage *page, std::uint32_t size_field,
                      std::uint64_t *pos) {
  cpi_source *src = &reader->src;
  // The size field counts the 4-byte header plus the data: a field of 4 gives a font with no data
  // and no allocation.
  if (size_field < CPI_PRINTER_FONT_HEADER_SIZE)
    return cpi_source_refuse(src,
                             "the printer font of codepage %u counts %u bytes, fewer than its "
                             "4-byte header",
                             page->cph_codepage, size_field);
  if (int status = cpi_source_take(src, *pos, size_field, "the printer font of codepage %u",
                                   page->cph_codepage);
      status != PSF_E_OK)
    return status;
  cpi_font *last = nullptr;
  cpi_font *font = append_font(page, &last);
  if (!font) return PSF_E_NOMEM;
  // The printer type sits at the start of the header and the escape length two bytes after it.
  font->cpf_prtype = static_cast<std::int32_t>(cpi_source_u16(src, *pos));
  font->cpf_esclen = static_cast<std::int32_t>(cpi_source_u16(src, *pos + 2));
  font->cpf_datalen = size_field - CPI_PRINTER_FONT_HEADER_SIZE;
  if (font->cpf_datalen > 0) {
    font->cpf_data = static_cast<std::uint8_t *>(psf_malloc(font->cpf_datalen));
    if (!font->cpf_data) return PSF_E_NOMEM;
    std::memcpy(font->cpf_data, src->data + *pos + CPI_PRINTER_FONT_HEADER_SIZE, font->cpf_datalen);
  }
  *pos += size_field;
  return PSF_E_OK;
}

int read_fonts(cpi_reader *reader, cpi_codepage *page, std::uint32_t nfonts,
               std::uint32_t size_field, std::uint64_t *pos) {
  if (page->cph_devtype == CPI_DEVTYPE_PRINTER) {
    if (nfonts > 1)
      return cpi_source_refuse(&reader->src,
                               "printer codepage %u holds %u fonts, but a printer codepage can "
                               "hold only one",
                               page->cph_codepage, nfonts);
    // A printer codepage that declares no fonts is accepted with an empty font list.
    return nfonts == 1 ? read_printer_font(reader, page, size_field, pos) : PSF_E_OK;
  }
  cpi_font *last = nullptr;
  for (std::uint32_t k = 0; k < nfonts; ++k)
    if (int status = read_screen_font(reader, page, k, &last, pos); status != PSF_E_OK)
      return status;
  // DRFONT fonts are checked as a group only once the whole codepage's fonts are read.
  return reader->drfont ? cpi_check_drfont_fonts(reader, page) : PSF_E_OK;
}

// The codepage information header, the fonts and, in DRFONT, the index table.
int read_section(cpi_reader *reader, cpi_codepage *page) {
  cpi_source *src = &reader->src;
  const std::uint64_t info = page->cph_infopos;
  if (int status = cpi_source_take(src, info, CPI_INFO_HEADER_SIZE,
                                   "the information header of codepage %u", page->cph_codepage);
      status != PSF_E_OK)
    return status;
  // The header's first two bytes are not read here; the font count is at 2 and the size field,
  // used only by printer fonts, at 4.
  const std::uint32_t nfonts = cpi_source_u16(src, info + 2);
  const std::uint32_t size_field = cpi_source_u16(src, info + 4);
  std::uint64_t pos = info + CPI_INFO_HEADER_SIZE;
  if (int status = read_fonts(reader, page, nfonts, size_field, &pos); status != PSF_E_OK)
    return status;
  // The section length comes from the bytes actually consumed, not from the size field.
  page->cph_infolen = static_cast<std::uint32_t>(pos - info);
  // In DRFONT the index table starts right after the last font header.
  return reader->drfont ? cpi_read_index_table(reader, page, pos) : PSF_E_OK;
}

// The entry before the one at pos whose header starts there, if any: the
// chain has come back to it.
bool is_entry_start(const cpi_file *file, std::uint64_t pos) {
  for (const cpi_codepage *page = file->cpi_pages; page; page = page->cph_next)
    if (page->cph_selfpos == pos) return true;
  return false;
}

// A FONT.NT offset counts from its entry header; the others from the start
// of the file.
int resolve_offset(cpi_reader *reader, std::uint64_t entry, std::uint32_t field, const char *what,
                   std::uint32_t codepage, std::uint64_t *target) {
  // Outside FONT.NT the field is used as it stands; the take of the section it points to checks
  // its range later.
  if (!reader->fontnt) {
    *target = field;
    return PSF_E_OK;
  }
  *target = entry + field;
  // The sum is 64-bit and cannot wrap; a target equal to the file size is allowed, as a last
  // entry's next offset may point just past the data.
  if (*target > reader->src.size)
    return cpi_source_refuse(&reader->src,
                             "the %s offset %u of codepage %u (entry at offset %llu) leads "
                             "outside the file (%llu bytes)",
                             what, field, codepage, static_cast<unsigned long long>(entry),
                             static_cast<unsigned long long>(reader->src.size));
  return PSF_E_OK;
}

cpi_codepage *append_page(cpi_reader *reader) {
  auto *page = static_cast<cpi_codepage *>(psf_calloc(1, sizeof(cpi_codepage)));
  if (!page) return nullptr;
  if (reader->last_page)
    reader->last_page->cph_next = page;
  else
    reader->file->cpi_pages = page;
  reader->last_page = page;
  return page;
}

// Reads entry n (from 0) of count at pos, then its section; *next is where
// the following entry starts.
int read_entry(cpi_reader *reader, std::uint32_t n, std::uint32_t count, std::uint64_t pos,
               std::uint64_t *next) {
  cpi_source *src = &reader->src;
  // A take of an already-taken range is refused anyway; this test only names the case where the
  // chain returns to a known entry header. In FONT.NT a zero next field resolves to the entry
  // itself and ends up here.
  if (cpi_source_is_taken(src, pos) && is_entry_start(reader->file, pos))
    return cpi_source_refuse(src,
                             "codepage entry %u of %u leads back to the entry at offset %llu: "
                             "the chain of entries loops",
                             n + 1, count, static_cast<unsigned long long>(pos));
  if (int status =
          cpi_source_take(src, pos, CPI_ENTRY_HEADER_SIZE, "codepage entry %u of %u", n + 1, count);
      status != PSF_E_OK)
    return status;
  // Entry header fields: next offset (u32) at 2, device type at 6, device name (8 bytes) at 8,
  // codepage number at 16, information offset (u32) at 24.
  const std::uint32_t number = cpi_source_u16(src, pos + 16);
  const std::uint32_t devtype = cpi_source_u16(src, pos + 6);
  if (devtype != CPI_DEVTYPE_SCREEN && devtype != CPI_DEVTYPE_PRINTER)
    return cpi_source_refuse(src,
                             "codepage %u (entry at offset %llu) has device type %u, neither "
                             "screen (1) nor printer (2)",
                             number, static_cast<unsigned long long>(pos), devtype);
  const std::uint32_t next_field = cpi_source_u32(src, pos + 2);
  std::uint64_t info = 0;
  if (int status = resolve_offset(reader, pos, cpi_source_u32(src, pos + 24), "information header",
                                  number, &info);
      status != PSF_E_OK)
    return status;
  if (int status = resolve_offset(reader, pos, next_field, "next-entry", number, next);
      status != PSF_E_OK)
    return status;
  // Only in FONT and DRFONT does zero mean the end of the chain, so it is refused before the last
  // declared entry.
  if (!reader->fontnt && next_field == 0 && n + 1 < count)
    return cpi_source_refuse(src,
                             "codepage entry %u of %u (codepage %u, at offset %llu) ends the "
                             "chain of entries early",
                             n + 1, count, number, static_cast<unsigned long long>(pos));
  cpi_codepage *page = append_page(reader);
  if (!page) return PSF_E_NOMEM;
  page->cph_devtype = static_cast<std::int32_t>(devtype);
  copy_device_name(page->cph_devname, src->data + pos + 8);
  page->cph_codepage = static_cast<std::uint16_t>(number);
  page->cph_selfpos = static_cast<std::uint32_t>(pos);
  // The last entry's next position is stored as 0 whatever its field holds.
  page->cph_nextpos = n + 1 < count ? static_cast<std::uint32_t>(*next) : 0;
  page->cph_infopos = static_cast<std::uint32_t>(info);
  // A failing section leaves the page in the list; cpi_read_memory deletes the whole model.
  return read_section(reader, page);
}

int read_header(cpi_reader *reader, std::uint64_t *first_entry, std::uint32_t *count) {
  cpi_source *src = &reader->src;
  if (int status = cpi_source_take(src, 0, CPI_FILE_HEADER_SIZE, "the file header");
      status != PSF_E_OK)
    return status;
  // DRFONT extends the 23-byte header; its extra fields are read before the entries that depend on
  // them.
  if (reader->drfont) {
    if (int status = cpi_read_drfont_header(reader); status != PSF_E_OK) return status;
  }
  const std::uint64_t info = cpi_source_u32(src, info_offset_pos);
  if (int status = cpi_source_take(src, info, 2, "the font information header"); status != PSF_E_OK)
    return status;
  *count = cpi_source_u16(src, info);
  *first_entry = info + 2;
  // Each entry needs its own 28-byte header, so a 1000-byte file can hold at most 35; a larger
  // count is refused before any codepage is allocated.
  if (*count > src->size / CPI_ENTRY_HEADER_SIZE)
    return cpi_source_refuse(src,
                             "the font information header promises %u codepages, but the file "
                             "(%llu bytes) has room for at most %llu entry headers",
                             *count, static_cast<unsigned long long>(src->size),
                             static_cast<unsigned long long>(src->size / CPI_ENTRY_HEADER_SIZE));
  return PSF_E_OK;
}

// True only with two or more entries, each header directly after the previous one: headers at 25
// and 53 are grouped, a single entry is not.
bool entries_grouped(const cpi_file *file) {
  const cpi_codepage *page = file->cpi_pages;
  if (!page || !page->cph_next) return false;
  for (; page->cph_next; page = page->cph_next)
    if (page->cph_next->cph_selfpos != std::uint64_t{page->cph_selfpos} + CPI_ENTRY_HEADER_SIZE)
      return false;
  return true;
}

int read_comment(cpi_reader *reader, cpi_read_info *info) {
  const cpi_source &src = reader->src;
  // cri_end is set even when nothing follows it; every byte from src.end to the end of the file is
  // kept as the comment.
  info->cri_end = static_cast<std::uint32_t>(src.end);
  info->cri_comment = src.end < src.size;
  if (!info->cri_comment) return PSF_E_OK;
  const std::uint64_t length = src.size - src.end;
  reader->file->cpi_comment = static_cast<std::uint8_t *>(psf_malloc(length));
  if (!reader->file->cpi_comment) return PSF_E_NOMEM;
  std::memcpy(reader->file->cpi_comment, src.data + src.end, length);
  reader->file->cpi_commentlen = static_cast<std::uint32_t>(length);
  return PSF_E_OK;
}

int read_file(cpi_reader *reader, cpi_read_info *info) {
  std::uint64_t pos = 0;
  std::uint32_t count = 0;
  if (int status = read_header(reader, &pos, &count); status != PSF_E_OK) return status;
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint64_t next = 0;
    if (int status = read_entry(reader, n, count, pos, &next); status != PSF_E_OK) return status;
    pos = next;
  }
  if (reader->drfont) {
    // Glyph blocks are read only after every entry and its index table.
    if (int status = cpi_read_glyph_blocks(reader); status != PSF_E_OK) return status;
  }
  info->cri_grouped = entries_grouped(reader->file);
  return read_comment(reader, info);
}

}  // namespace

int cpi_read_memory(cpi_file *file, const std::uint8_t *data, std::size_t size,
                    cpi_read_info *info) {
  cpi_read_info scratch;
  // Callers may pass a null info; the results then go to a local that is thrown away.
  if (!info) info = &scratch;
  *info = cpi_read_info{};
  const int layout = find_layout(data, size);
  // The model is reset even for a non-CPI file, as an empty FONT model, before the error is
  // returned.
  cpi_new(file, layout < 0 ? CPI_LAYOUT_FONT : layout);
  if (layout < 0) {
    std::snprintf(info->cri_message, sizeof info->cri_message, "%s",
                  cpi_error_string(CPI_E_NOTCPI));
    return CPI_E_NOTCPI;
  }
  info->cri_layout = layout;
  cpi_reader reader{};
  reader.file = file;
  reader.fontnt = layout == CPI_LAYOUT_FONTNT;
  reader.drfont = layout == CPI_LAYOUT_DRFONT;
  int status =
      cpi_source_open(&reader.src, data, size, info->cri_message, sizeof info->cri_message);
  if (status == PSF_E_OK) status = read_file(&reader, info);
  cpi_source_close(&reader.src);
  if (status != PSF_E_OK) {
    cpi_delete(file);
    // CPI_E_MALFORMED keeps the detailed message the source wrote into cri_message; every other
    // failure gets the generic text of its code.
    if (status != CPI_E_MALFORMED)
      std::snprintf(info->cri_message, sizeof info->cri_message, "%s", cpi_error_string(status));
  }
  return status;
}
