// Reading the Unicode table of a PSF1 or PSF2 file into the font's directory.
// The table's length is known only once it has been read, so it is taken in
// blocks where that cannot lose a byte for the stream's next reader: from a
// memory area directly, and from a regular file with a seek back over what
// the table did not use. Other sources give it byte by byte.
#include "psftable.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "psfformat.h"
#include "psfio_internal.h"
#include "psfucs_internal.h"

namespace {

constexpr std::int64_t file_block_size = 16384;

class table_source {
 public:
  explicit table_source(psfio *io) : io_(io), kind_(psfio_read_source(io)) {
    if (kind_ == psfio_source::file && !io->len_known) kind_ = psfio_source::other;
    if (kind_ == psfio_source::memory) {
      pos_ = io->array_ptr;
      end_ = io->array_ptr + (io->array_len > 0 ? io->array_len : 0);
      taken_ = end_ - pos_;
    }
  }
  table_source(const table_source &) = delete;
  table_source &operator=(const table_source &) = delete;

  // The next byte, or -1 when the source has run out.
  int get() {
    if (pos_ == end_ && !refill()) return -1;
    return *pos_++;
  }

  // The next count bytes where they are at hand in one piece, else null and
  // nothing taken.
  const std::uint8_t *take(std::ptrdiff_t count) {
    if (end_ - pos_ < count) return nullptr;
    const std::uint8_t *start = pos_;
    pos_ += count;
    return start;
  }

  // Gives back to the stream what was taken but not used; false when a file
  // cannot be put back where the table ended.
  bool finish() {
    if (kind_ == psfio_source::other) return true;  // psfio_get_byte kept count
    const std::int64_t used = taken_ - (end_ - pos_);
    if (io_->len_known) io_->known_len -= used < io_->known_len ? used : io_->known_len;
    if (kind_ == psfio_source::memory) {
      io_->array_ptr += used;
      io_->array_len -= static_cast<std::int32_t>(used);
    }
    if (kind_ == psfio_source::file && pos_ != end_)
      return fseeko(io_->fp, -static_cast<off_t>(end_ - pos_), SEEK_CUR) == 0;
    return true;
  }

 private:
  bool refill() {
    if (kind_ == psfio_source::memory) return false;
    std::size_t got = 0;
    if (kind_ == psfio_source::file) {
      // Never past the end of the file as it was when the read began.
      const std::int64_t left = io_->known_len - taken_;
      const std::int64_t want = left < file_block_size ? left : file_block_size;
      if (want > 0) got = std::fread(block_, 1, static_cast<std::size_t>(want), io_->fp);
    } else if (psfio_get_byte(io_, block_) == PSF_E_OK) {
      got = 1;
    }
    pos_ = block_;
    end_ = block_ + got;
    taken_ += static_cast<std::int64_t>(got);
    return got > 0;
  }

  psfio *io_;
  psfio_source kind_;
  const std::uint8_t *pos_ = nullptr;
  const std::uint8_t *end_ = nullptr;
  std::int64_t taken_ = 0;  // bytes taken from the source into pos_..end_ so far
  std::uint8_t block_[file_block_size];
};

// One glyph's list, filled in file order; refused code points are dropped.
class list_filler {
 public:
  list_filler(psf_file *font, std::uint32_t glyph)
      : font_(font), tail_(&font->psf_dirents[glyph]) {}
  int add(std::uint32_t value) {
    const int err = psf_unicode_append(font_, &tail_, value);
    return err == PSF_E_BANNED ? PSF_E_OK : err;
  }

 private:
  psf_file *font_;
  psf_unicode_dirent **tail_;
};

int read_psf1_entries(table_source &source, list_filler &list) {
  for (;;) {
    const int low = source.get();
    const int high = low < 0 ? -1 : source.get();
    if (high < 0) return PSF_E_UNIDIR;
    const auto value = static_cast<std::uint16_t>(low | (high << 8));
    if (value == psf1_end_word) return PSF_E_OK;
    const int err = list.add(value);
    if (err != PSF_E_OK) return err;
  }
}

// A code point in UTF-8 whose lead byte has been read.
int read_utf8(table_source &source, std::uint8_t lead, std::int32_t *value) {
  const int length = psf_utf8_length(lead);
  if (length == 0) return PSF_E_UNIDIR;
  if (const std::uint8_t *at_hand = source.take(length - 1)) {
    // The forms of the BMP, which nearly every entry uses, spelt out.
    if (length == 3 && (at_hand[0] & 0xC0) == 0x80 && (at_hand[1] & 0xC0) == 0x80) {
      *value = static_cast<std::int32_t>(((lead & 0x0Fu) << 12) | ((at_hand[0] & 0x3Fu) << 6) |
                                         (at_hand[1] & 0x3Fu));
      return PSF_E_OK;
    }
    if (length == 2 && (at_hand[0] & 0xC0) == 0x80) {
      *value = static_cast<std::int32_t>(((lead & 0x1Fu) << 6) | (at_hand[0] & 0x3Fu));
      return PSF_E_OK;
    }
    return psf_utf8_value(lead, at_hand, length, value);
  }
  std::uint8_t tail[psf_utf8_max_length - 1];
  for (int i = 0; i < length - 1; ++i) {
    const int byte = source.get();
    if (byte < 0) return PSF_E_UNIDIR;
    tail[i] = static_cast<std::uint8_t>(byte);
  }
  return psf_utf8_value(lead, tail, length, value);
}

int read_psf2_entries(table_source &source, list_filler &list) {
  for (;;) {
    const int lead = source.get();
    if (lead < 0) return PSF_E_UNIDIR;
    if (lead == psf2_end_byte) return PSF_E_OK;
    std::int32_t value = lead;
    if (lead == psf2_sequence_byte) {
      value = PSF_SEQUENCE_MARK;
    } else if (lead >= 0x80 &&
               read_utf8(source, static_cast<std::uint8_t>(lead), &value) != PSF_E_OK) {
      return PSF_E_UNIDIR;
    }
    const int err = list.add(static_cast<std::uint32_t>(value));
    if (err != PSF_E_OK) return err;
  }
}

// A source that does not tell its size may end long before the glyphs its
// header promises, so the directory's list heads come as the glyphs do: this
// many at first (or the slot count when smaller), doubling up to the slot
// count.
constexpr std::uint32_t first_unsized_heads = 1u << 17;

std::uint32_t first_heads(const psfio *io, std::uint32_t slots) {
  return io->len_known || slots <= first_unsized_heads ? slots : first_unsized_heads;
}

int read_entries(table_source &source, psf_file *font, std::uint32_t heads) {
  const bool psf1 = font->psf_magic == PSF1_MAGIC;
  const std::uint32_t slots = psf_unicode_slot_count(font->psf_length);
  int err = PSF_E_OK;
  for (std::uint32_t glyph = 0; err == PSF_E_OK && glyph < font->psf_length; ++glyph) {
    if (glyph == heads) {
      const std::uint32_t more = slots / 2 < heads ? slots : 2 * heads;
      err = psf_unicode_grow_heads(font, heads, more);
      if (err != PSF_E_OK) break;
      heads = more;
    }
    list_filler list(font, glyph);
    err = psf1 ? read_psf1_entries(source, list) : read_psf2_entries(source, list);
  }
  // A font whose directory has fewer heads than its slot count keeps only
  // the glyphs that have heads.
  if (heads < slots) font->psf_length = heads;
  return err;
}

}  // namespace

int psf_read_unicode_table(psfio *io) {
  psf_file *font = io->psf;
  const std::uint32_t heads = first_heads(io, psf_unicode_slot_count(font->psf_length));
  const int err = psf_file_create_unicode_heads(font, heads);
  if (err != PSF_E_OK) {
    if (heads < psf_unicode_slot_count(font->psf_length)) font->psf_length = heads;
    return err;
  }
  table_source source(io);
  const int read = read_entries(source, font, heads);
  const bool restored = source.finish();
  return read != PSF_E_OK || restored ? read : PSF_E_UNIDIR;
}
