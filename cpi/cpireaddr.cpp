// The DRFONT parts of the reader: the extended header with the glyph blocks'
// sizes and offsets, the character index tables and the blocks themselves.
// A block's length is not stored; its glyphs run from its offset up to the
// next block (or the end of the file), and the index entries tell how many
// of them the file uses.
#include <cstring>

#include "cpiread.h"
#include "psfalloc.h"

namespace {

constexpr std::uint64_t drfont_header_pos = 23;

// Glyphs block n has room for before the next block or the end of the file.
std::uint64_t block_room(const cpi_reader *reader, std::uint32_t n) {
  // Room is bounded by the nearest block that starts at or after this one, and by the file size
  // when no block does. Blocks with a glyph size of 0 are skipped because they occupy nothing.
  const cpi_file *file = reader->file;
  const cpi_drfont &block = file->cpi_blocks[n];
  std::uint64_t limit = reader->src.size;
  for (std::uint32_t other = 0; other < file->cpi_nblocks; ++other) {
    const cpi_drfont &next = file->cpi_blocks[other];
    // A different block at the same offset counts as well, and leaves block n a room of 0.
    if (other != n && next.drf_charlen > 0 && next.drf_offset >= block.drf_offset &&
        next.drf_offset < limit)
      limit = next.drf_offset;
  }
  // check_blocks has already kept drf_offset within the file, so the subtraction cannot wrap. The
  // caller skips blocks with a glyph size of 0, so the division is never by zero. Example: a block
  // at 100 with 8-byte glyphs and the next block at 2148 gives (2148 - 100) / 8 = 256 glyphs.
  return (limit - block.drf_offset) / static_cast<std::uint64_t>(block.drf_charlen);
}

// A glyph number selects the same glyph in every block, since cpi_read_glyph_blocks copies the
// same number of glyphs from each block. So the tightest block bounds all glyph numbers, and
// room_block records which block it is, for the error message.
void find_block_room(cpi_reader *reader) {
  reader->block_room = CPI_DRFONT_MAX_CHARS;
  reader->room_block = 0;
  for (std::uint32_t n = 0; n < reader->file->cpi_nblocks; ++n) {
    if (reader->file->cpi_blocks[n].drf_charlen == 0) continue;
    const std::uint64_t room = block_room(reader, n);
    if (room < reader->block_room) {
      // room is below block_room at this point, so it fits in 32 bits.
      reader->block_room = static_cast<std::uint32_t>(room);
      reader->room_block = n;
    }
  }
}

// The offset check must come before find_block_room, whose subtraction depends on it. Each block
// is compared with every earlier one, so two blocks with a glyph size of 0 are refused as well.
int check_blocks(cpi_reader *reader) {
  const cpi_file *file = reader->file;
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n) {
    const cpi_drfont &block = file->cpi_blocks[n];
    // An offset equal to the file size passes, since such a block can only be empty.
    if (block.drf_offset > reader->src.size)
      return cpi_source_refuse(
          &reader->src, "glyph block %u at offset %u lies outside the file (%llu bytes)", n + 1,
          block.drf_offset, static_cast<unsigned long long>(reader->src.size));
    for (std::uint32_t m = 0; m < n; ++m)
      if (file->cpi_blocks[m].drf_charlen == block.drf_charlen)
        return cpi_source_refuse(&reader->src,
                                 "glyph blocks %u and %u both hold %d-byte glyphs, which the "
                                 "fonts cannot tell apart",
                                 m + 1, n + 1, block.drf_charlen);
  }
  return PSF_E_OK;
}

}  // namespace

int cpi_read_drfont_header(cpi_reader *reader) {
  cpi_source *src = &reader->src;
  reader->block_room = CPI_DRFONT_MAX_CHARS;  // no block limits the glyph numbers
  // The count byte is taken on its own first, because the length of the rest of the header depends
  // on it.
  if (int status = cpi_source_take(src, drfont_header_pos, 1, "the DRFONT header");
      status != PSF_E_OK)
    return status;
  const std::uint32_t count = cpi_source_u8(src, drfont_header_pos);
  // Each block needs 5 bytes: a 1-byte glyph size and a 4-byte offset. The count is one byte, so
  // this is at most 1275 bytes.
  if (int status = cpi_source_take(src, drfont_header_pos + 1, 5 * std::uint64_t{count},
                                   "the sizes and offsets of %u glyph blocks", count);
      status != PSF_E_OK)
    return status;
  // With no blocks, no array is allocated, cpi_nblocks is left as it is and block_room stays at
  // its maximum.
  if (count == 0) return PSF_E_OK;
  cpi_file *file = reader->file;
  file->cpi_blocks = static_cast<cpi_drfont *>(psf_calloc(count, sizeof(cpi_drfont)));
  if (!file->cpi_blocks) return PSF_E_NOMEM;
  // The block count is set only once the allocation has succeeded.
  file->cpi_nblocks = count;
  for (std::uint32_t n = 0; n < count; ++n) {
    cpi_drfont &block = file->cpi_blocks[n];
    // All the sizes come first and then all the offsets. With count 3, the sizes are at 24..26 and
    // the offsets at 27, 31 and 35.
    block.drf_charlen = static_cast<std::int32_t>(cpi_source_u8(src, drfont_header_pos + 1 + n));
    block.drf_offset = cpi_source_u32(src, drfont_header_pos + 1 + count + 4 * n);
  }
  if (int status = check_blocks(reader); status != PSF_E_OK) return status;
  find_block_room(reader);
  return PSF_E_OK;
}

// Fonts are paired with blocks by position in the list: the kth font must have the glyph size of
// the kth block.
int cpi_check_drfont_fonts(cpi_reader *reader, const cpi_codepage *page) {
  const cpi_file *file = reader->file;
  std::uint32_t count = 0;
  for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next)
    ++count;
  if (count != file->cpi_nblocks)
    return cpi_source_refuse(&reader->src,
                             "codepage %u has %u fonts, but the file has %u glyph blocks and "
                             "font k must name block k",
                             page->cph_codepage, count, file->cpi_nblocks);
  std::uint32_t k = 0;
  for (const cpi_font *font = page->cph_fonts; font; font = font->cpf_next, ++k) {
    const std::int64_t size = cpi_glyph_size(font->cpf_height, font->cpf_width);
    if (size != file->cpi_blocks[k].drf_charlen)
      return cpi_source_refuse(&reader->src,
                               "font %u of codepage %u (%dx%d) has %lld-byte glyphs, but glyph "
                               "block %u holds %d-byte glyphs",
                               k + 1, page->cph_codepage, font->cpf_height, font->cpf_width,
                               static_cast<long long>(size), k + 1,
                               file->cpi_blocks[k].drf_charlen);
  }
  return PSF_E_OK;
}

// The file reserves at least 256 two-byte entries, and all of them are taken so that no other part
// may overlap them. Only the first used entries are kept. Example: 100 characters take 512 bytes
// and keep 100 entries.
int cpi_read_index_table(cpi_reader *reader, cpi_codepage *page, std::uint64_t pos) {
  cpi_source *src = &reader->src;
  const int count = cpi_count_chars(page);
  const std::uint32_t used = count > 0 ? static_cast<std::uint32_t>(count) : 0;
  const std::uint64_t entries = used > 256 ? used : 256;
  if (int status = cpi_source_take(src, pos, 2 * entries,
                                   "the character index table of codepage %u", page->cph_codepage);
      status != PSF_E_OK)
    return status;
  // Printer pages, and pages with no characters, keep no index even though their table's bytes
  // were taken.
  if (page->cph_devtype != CPI_DEVTYPE_SCREEN || used == 0) return PSF_E_OK;
  page->cph_index = static_cast<std::uint16_t *>(psf_calloc(used, sizeof(std::uint16_t)));
  if (!page->cph_index) return PSF_E_NOMEM;
  page->cph_nindex = used;
  for (std::uint32_t n = 0; n < used; ++n) {
    const std::uint32_t glyph = cpi_source_u16(src, pos + 2 * std::uint64_t{n});
    // Every glyph number must lie below the room of the smallest block.
    if (glyph >= reader->block_room) {
      const cpi_drfont &block = reader->file->cpi_blocks[reader->room_block];
      return cpi_source_refuse(src,
                               "character %u of codepage %u uses glyph %u, but glyph block %u "
                               "at offset %u has room for only %u glyphs",
                               n, page->cph_codepage, glyph, reader->room_block + 1,
                               block.drf_offset, reader->block_room);
    }
    page->cph_index[n] = static_cast<std::uint16_t>(glyph);
    // pooled spans every page read so far, so all index tables must be read before
    // cpi_read_glyph_blocks, which copies pooled glyphs from each block.
    if (glyph + 1 > reader->pooled) reader->pooled = glyph + 1;
  }
  return PSF_E_OK;
}

int cpi_read_glyph_blocks(cpi_reader *reader) {
  cpi_file *file = reader->file;
  for (std::uint32_t n = 0; n < file->cpi_nblocks; ++n) {
    cpi_drfont &block = file->cpi_blocks[n];
    // Example: with pooled 256 and 16-byte glyphs, 4096 bytes are copied. A block with a glyph
    // size of 0, or a pooled count of 0, gives a length of 0 and the block is skipped.
    const std::uint64_t length =
        std::uint64_t{reader->pooled} * static_cast<std::uint64_t>(block.drf_charlen);
    if (length == 0) continue;
    // Taking the range refuses blocks that overlap each other, the index tables or any part
    // already read.
    if (int status = cpi_source_take(&reader->src, block.drf_offset, length,
                                     "glyph block %u (%u glyphs of %d bytes)", n + 1,
                                     reader->pooled, block.drf_charlen);
        status != PSF_E_OK)
      return status;
    block.drf_data = static_cast<std::uint8_t *>(psf_malloc(length));
    if (!block.drf_data) return PSF_E_NOMEM;
    std::memcpy(block.drf_data, reader->src.data + block.drf_offset, length);
    block.drf_datalen = static_cast<std::uint32_t>(length);
  }
  return PSF_E_OK;
}
