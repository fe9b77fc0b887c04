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
#include "psfindex.h"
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

  // The bytes at hand, from cursor() up to limit(), for a reader that takes
  // them itself and then moves the source to where it stopped.
  const std::uint8_t *cursor() const { return pos_; }
  const std::uint8_t *limit() const { return end_; }
  void advance_to(const std::uint8_t *pos) { pos_ = pos; }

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

// The table's bytes at hand, kept in a loop's locals and given back to the
// source whenever it must be asked for more.
class table_cursor {
 public:
  explicit table_cursor(table_source &source)
      : source_(&source), pos_(source.cursor()), end_(source.limit()) {}

  std::ptrdiff_t at_hand() const { return end_ - pos_; }
  const std::uint8_t *peek() const { return pos_; }
  void skip(std::ptrdiff_t count) { pos_ += count; }

  // The next byte, or -1 when the source has run out.
  int get() {
    if (pos_ != end_) return *pos_++;
    source_->advance_to(pos_);
    const int byte = source_->get();
    pos_ = source_->cursor();
    end_ = source_->limit();
    return byte;
  }

  void give_back() { source_->advance_to(pos_); }

 private:
  table_source *source_;
  const std::uint8_t *pos_;
  const std::uint8_t *end_;
};

// What reading one entry of a glyph's list gives.
enum class entry { value, end, broken };

entry next_psf1(table_cursor &bytes, std::uint32_t *value) {
  if (bytes.at_hand() >= 2) {
    const std::uint8_t *at = bytes.peek();
    bytes.skip(2);
    *value = static_cast<std::uint32_t>(at[0] | (at[1] << 8));
  } else {
    const int low = bytes.get();
    const int high = low < 0 ? -1 : bytes.get();
    if (high < 0) return entry::broken;
    *value = static_cast<std::uint32_t>(low | (high << 8));
  }
  return *value == psf1_end_word ? entry::end : entry::value;
}

// A PSF2 entry: a code point in UTF-8, the sequence byte or the end byte.
// A broken form takes its lead byte and, when there are that many, as many
// bytes after it as the lead announces.
entry next_psf2_bytewise(table_cursor &bytes, std::uint32_t *value) {
  const int lead = bytes.get();
  if (lead < 0) return entry::broken;
  if (lead == psf2_end_byte) return entry::end;
  if (lead == psf2_sequence_byte || lead < 0x80) {
    *value = lead == psf2_sequence_byte ? PSF_SEQUENCE_MARK : static_cast<std::uint32_t>(lead);
    return entry::value;
  }
  const int length = psf_utf8_length(static_cast<std::uint8_t>(lead));
  if (length == 0) return entry::broken;
  std::uint8_t tail[psf_utf8_max_length - 1];
  for (int i = 0; i < length - 1; ++i) {
    const int byte = bytes.get();
    if (byte < 0) return entry::broken;
    tail[i] = static_cast<std::uint8_t>(byte);
  }
  std::int32_t decoded = 0;
  if (psf_utf8_value(static_cast<std::uint8_t>(lead), tail, length, &decoded) != PSF_E_OK)
    return entry::broken;
  *value = static_cast<std::uint32_t>(decoded);
  return entry::value;
}

entry next_psf2(table_cursor &bytes, std::uint32_t *value) {
  if (bytes.at_hand() < psf_utf8_max_length) return next_psf2_bytewise(bytes, value);
  const std::uint8_t *at = bytes.peek();
  const std::uint8_t lead = at[0];
  if (lead < 0x80) {
    bytes.skip(1);
    *value = lead;
    return entry::value;
  }
  if (lead == psf2_end_byte) {
    bytes.skip(1);
    return entry::end;
  }
  // The three-byte forms of the BMP, which nearly every other entry uses,
  // spelt out.
  if ((lead & 0xF0) == 0xE0 && ((at[1] & 0xC0) | ((at[2] & 0xC0) << 8)) == 0x8080) {
    bytes.skip(3);
    *value = ((lead & 0x0Fu) << 12) | ((at[1] & 0x3Fu) << 6) | (at[2] & 0x3Fu);
    return entry::value;
  }
  if (lead == psf2_sequence_byte) {
    bytes.skip(1);
    *value = PSF_SEQUENCE_MARK;
    return entry::value;
  }
  const int length = psf_utf8_length(lead);
  bytes.skip(length == 0 ? 1 : length);
  std::int32_t decoded = 0;
  if (length == 0 || psf_utf8_value(lead, at + 1, length, &decoded) != PSF_E_OK)
    return entry::broken;
  *value = static_cast<std::uint32_t>(decoded);
  return entry::value;
}

// Nodes for the lists of a new directory, taken from the last node of its
// newest block down, as the block's free chain would give them. Kept in a
// loop's locals; give_back chains what is left into the free list and
// writes the pool's counts to the font.
class node_supply {
 public:
  explicit node_supply(psf_file *font)
      : font_(font),
        base_(font->psf_dirents_blocks->ub_nodes),
        next_(base_ + PSF_DIRENTS_PER_BLOCK) {}

  // A node whose fields the caller sets, or null when no block can be had.
  psf_unicode_dirent *take() {
    if (next_ == base_ && !new_block()) return nullptr;
    return --next_;
  }

  void give_back() {
    const auto left = static_cast<std::uint32_t>(next_ - base_);
    for (std::uint32_t i = 0; i < left; ++i)
      base_[i] = {i == 0 ? nullptr : &base_[i - 1], 0};
    font_->psf_dirents_free = left == 0 ? nullptr : &base_[left - 1];
    font_->psf_dirents_nfree = left;
    font_->psf_dirents_used = blocks_ * PSF_DIRENTS_PER_BLOCK - left;
  }

 private:
  bool new_block() {
    psf_unicode_block *block = psf_unicode_new_block(font_);
    if (block == nullptr) return false;
    ++blocks_;
    base_ = block->ub_nodes;
    next_ = base_ + PSF_DIRENTS_PER_BLOCK;
    return true;
  }

  psf_file *font_;
  psf_unicode_dirent *base_;
  psf_unicode_dirent *next_;
  std::uint32_t blocks_ = 1;
};

constexpr std::uint32_t bmp_size = 0x10000;

// Where the fill of the directory stands: the glyph to read next and the
// list heads the directory has.
struct fill_state {
  std::uint32_t glyph;
  std::uint32_t heads;
};

// Gives the directory more list heads for the glyph it has reached: twice
// as many, up to the slot count.
int grow_heads(psf_file *font, std::uint32_t *heads) {
  const std::uint32_t slots = psf_unicode_slot_count(font->psf_length);
  const std::uint32_t more = slots / 2 < *heads ? slots : 2 * *heads;
  const int err = psf_unicode_grow_heads(font, more);
  if (err == PSF_E_OK) *heads = more;
  return err;
}

// Fills the glyphs' lists from the table, dropping refused code points, and
// records each glyph's single code points of the BMP (those before its first
// sequence marker) in the index. As glyphs come in ascending order, the first glyph
// to record a code point keeps it.
template <bool psf1>
int fill_lists(table_source &source, psf_file *font, psf_unicode_index *index, node_supply &nodes,
               fill_state *state) {
  std::uint32_t *const bmp = psf_index_bmp_table(index);
  table_cursor bytes(source);
  int err = PSF_E_OK;
  std::uint32_t glyph = state->glyph;
  std::uint32_t heads = state->heads;
  const std::uint32_t length = font->psf_length;
  while (glyph < length) {
    if (glyph == heads && (err = grow_heads(font, &heads)) != PSF_E_OK) break;
    psf_unicode_dirent **tail = &font->psf_dirents[glyph];
    bool singles = true;
    std::uint32_t value = 0;
    entry got;
    while ((got = psf1 ? next_psf1(bytes, &value) : next_psf2(bytes, &value)) == entry::value) {
      if (value >= 0xFDD0 && psf_code_point_refused(value)) continue;
      psf_unicode_dirent *node = nodes.take();
      if (node == nullptr) {
        err = PSF_E_NOMEM;
        break;
      }
      node->ud_token = value;
      *tail = node;
      tail = &node->ud_next;
      if (singles && value < bmp_size) {
        if (value == PSF_SEQUENCE_MARK) {
          singles = false;
        } else if (bmp[value] == 0) {
          bmp[value] = glyph + 1;
        }
      }
    }
    *tail = nullptr;
    ++glyph;
    if (got == entry::broken) err = PSF_E_UNIDIR;
    if (err != PSF_E_OK) break;
  }
  bytes.give_back();
  *state = {glyph, heads};
  return err;
}

// A source that does not tell its size may end long before the glyphs its
// header promises, so the directory's list heads come as the glyphs do: this
// many at first (or the slot count when smaller), doubling up to the slot
// count.
constexpr std::uint32_t first_unsized_heads = 1u << 17;

std::uint32_t first_heads(const psfio *io, std::uint32_t slots) {
  return io->len_known || slots <= first_unsized_heads ? slots : first_unsized_heads;
}

// Fills the lists of the glyphs and makes their index, setting every one of
// the `heads` list heads. Without memory for the index nothing is read.
int read_entries(table_source &source, psf_file *font, std::uint32_t heads) {
  const std::uint32_t slots = psf_unicode_slot_count(font->psf_length);
  node_supply nodes(font);
  psf_unicode_index *index = psf_index_create();
  fill_state state{0, heads};
  int err = PSF_E_NOMEM;
  if (index != nullptr) {
    err = font->psf_magic == PSF1_MAGIC ? fill_lists<true>(source, font, index, nodes, &state)
                                        : fill_lists<false>(source, font, index, nodes, &state);
  }
  nodes.give_back();
  for (std::uint32_t glyph = state.glyph; glyph < state.heads; ++glyph)
    font->psf_dirents[glyph] = nullptr;
  // A font whose directory has fewer heads than its slot count keeps only
  // the glyphs that have heads.
  if (state.heads < slots) font->psf_length = state.heads;
  // After a list could not take a value already indexed, the index is wrong;
  // the first lookup makes a new one.
  if (err == PSF_E_NOMEM) {
    psf_index_release(index);
  } else {
    psf_index_attach(font, index);
  }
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
