// The code point index of a Unicode directory: for each code point, the
// lowest glyph that lists it as a single code point. Code points of the Basic
// Multilingual Plane, where nearly all entries of console fonts lie, have a
// direct table; the others an open-addressing hash table, allocated at the
// first such entry and doubled as it fills. The reader fills the direct table
// as it fills the lists; otherwise the first lookup makes it in a pass over
// them. The hash table is made only by the first lookup beyond the BMP, which
// the codepage lookups never make, in a pass of its own.
#include "psfindex.h"

#include <cstddef>
#include <cstdint>

#include "psfalloc.h"

namespace {

constexpr std::uint32_t bmp_size = 0x10000;

// A hash slot of a code point beyond the BMP; code 0 marks a free slot.
struct index_slot {
  std::uint32_t code;
  std::uint32_t glyph;
};

constexpr std::uint32_t first_slots_bits = 4;
// Tables beyond this many slots are not attempted; lookups then scan.
constexpr std::uint32_t max_slots_bits = 30;

}  // namespace

struct psf_unicode_index {
  // The directory the index was made from: a font whose list heads or glyph
  // count have been replaced since (as the PSF1 conversion does) needs a new one.
  psf_unicode_dirent *const *ix_dirents;
  std::uint32_t ix_length;
  std::uint32_t ix_bmp[bmp_size];  // glyph + 1, or 0 for none
  index_slot *ix_slots;            // code points from 0x10000 on; null while there are none
  std::uint32_t ix_bits;           // log2(slot count)
  std::uint32_t ix_count;          // slots in use
  bool ix_others_made;             // whether ix_slots holds the lists' code points yet
};

namespace {

bool is_bmp(std::uint32_t code) {
  return code < bmp_size;
}

std::uint32_t slot_mask(const psf_unicode_index *index) {
  return (std::uint32_t{1} << index->ix_bits) - 1;
}

// The slot that holds code, or the free slot where it belongs, in a table of
// 2 to the bits slots. Fibonacci hashing spreads runs of neighbouring code
// points over the whole table.
index_slot *slot_for(index_slot *slots, std::uint32_t bits, std::uint32_t code) {
  const std::uint32_t mask = (std::uint32_t{1} << bits) - 1;
  std::uint32_t at = (code * 0x9E3779B1u) >> (32 - bits);
  while (slots[at].code != code && slots[at].code != 0)
    at = (at + 1) & mask;
  return &slots[at];
}

// Moves the hash table into one of twice the size (or makes the first one).
bool grow_slots(psf_unicode_index *index) {
  const std::uint32_t bits = index->ix_slots ? index->ix_bits + 1 : first_slots_bits;
  if (bits > max_slots_bits) return false;
  auto *slots = static_cast<index_slot *>(psf_calloc(std::size_t{1} << bits, sizeof(index_slot)));
  if (slots == nullptr) return false;
  if (index->ix_slots != nullptr) {
    for (std::uint32_t at = 0; at <= slot_mask(index); ++at) {
      const index_slot &old = index->ix_slots[at];
      if (old.code != 0) *slot_for(slots, bits, old.code) = old;
    }
    psf_free(index->ix_slots);
  }
  index->ix_slots = slots;
  index->ix_bits = bits;
  return true;
}

// store() for a code point beyond the BMP. At most half of the hash slots
// are used.
bool store_other(psf_unicode_index *index, std::uint32_t code, std::uint32_t glyph) {
  if (index->ix_slots == nullptr || 2 * (index->ix_count + 1) > slot_mask(index) + 1) {
    if (!grow_slots(index)) return false;
  }
  index_slot *slot = slot_for(index->ix_slots, index->ix_bits, code);
  if (slot->code == 0) {
    *slot = {code, glyph};
    ++index->ix_count;
  } else if (glyph < slot->glyph) {
    slot->glyph = glyph;
  }
  return true;
}

// Stores code for glyph unless a lower glyph has it already; false when the
// hash table could not grow.
bool store(psf_unicode_index *index, std::uint32_t code, std::uint32_t glyph) {
  if (!is_bmp(code)) return store_other(index, code, glyph);
  std::uint32_t &entry = index->ix_bmp[code];
  if (entry == 0 || glyph < entry - 1) entry = glyph + 1;
  return true;
}

void release(psf_unicode_index *index) {
  if (index != nullptr) psf_free(index->ix_slots);
  psf_free(index);
}

// The single code points of a glyph's list are the entries before its first
// sequence marker. Glyphs come in ascending order, so the first glyph to list
// a code point keeps it. Refused values, which lookups never ask for, may be
// stored like any other.
void store_bmp_singles(psf_unicode_index *index, const psf_unicode_dirent *node,
                       std::uint32_t glyph) {
  for (; node != nullptr && node->ud_token != PSF_SEQUENCE_MARK; node = node->ud_next) {
    const std::uint32_t code = node->ud_token;
    if (is_bmp(code) && index->ix_bmp[code] == 0) index->ix_bmp[code] = glyph + 1;
  }
}

bool store_other_singles(psf_unicode_index *index, const psf_unicode_dirent *node,
                         std::uint32_t glyph) {
  for (; node != nullptr && node->ud_token != PSF_SEQUENCE_MARK; node = node->ud_next) {
    if (!is_bmp(node->ud_token) && !store_other(index, node->ud_token, glyph)) return false;
  }
  return true;
}

psf_unicode_index *build(const psf_file *font) {
  auto *index = static_cast<psf_unicode_index *>(psf_calloc(1, sizeof(psf_unicode_index)));
  if (index == nullptr) return nullptr;
  index->ix_dirents = font->psf_dirents;
  index->ix_length = font->psf_length;
  for (std::uint32_t glyph = 0; glyph < font->psf_length; ++glyph)
    store_bmp_singles(index, font->psf_dirents[glyph], glyph);
  return index;
}

// Fills the hash table from the lists; false, with the table released, when
// it cannot grow.
bool make_others(const psf_file *font, psf_unicode_index *index) {
  for (std::uint32_t glyph = 0; glyph < font->psf_length; ++glyph) {
    if (!store_other_singles(index, font->psf_dirents[glyph], glyph)) {
      psf_free(index->ix_slots);
      index->ix_slots = nullptr;
      index->ix_count = 0;
      return false;
    }
  }
  index->ix_others_made = true;
  return true;
}

bool is_current(const psf_file *font) {
  const psf_unicode_index *index = font->psf_index;
  return index != nullptr && index->ix_dirents == font->psf_dirents &&
         index->ix_length == font->psf_length;
}

}  // namespace

int psf_index_lookup(const psf_file *font, std::uint32_t code_point, std::uint32_t *glyph) {
  if (!is_current(font)) {
    psf_index_drop(font);
    font->psf_index = build(font);
    if (font->psf_index == nullptr) return PSF_E_NOMEM;
  }
  psf_unicode_index *index = font->psf_index;
  if (is_bmp(code_point)) {
    if (index->ix_bmp[code_point] == 0) return PSF_E_NOTFOUND;
    *glyph = index->ix_bmp[code_point] - 1;
    return PSF_E_OK;
  }
  if (!index->ix_others_made && !make_others(font, index)) return PSF_E_NOMEM;
  if (index->ix_slots == nullptr) return PSF_E_NOTFOUND;
  const index_slot *slot = slot_for(index->ix_slots, index->ix_bits, code_point);
  if (slot->code == 0) return PSF_E_NOTFOUND;
  *glyph = slot->glyph;
  return PSF_E_OK;
}

void psf_index_add_single(psf_file *font, std::uint32_t glyph, std::uint32_t code_point) {
  psf_unicode_index *index = font->psf_index;
  if (index == nullptr) return;
  if (!is_current(font)) {
    psf_index_drop(font);
    return;
  }
  // A hash table not made yet will find the new entry in the lists.
  if (!is_bmp(code_point) && !index->ix_others_made) return;
  if (!store(index, code_point, glyph)) psf_index_drop(font);
}

void psf_index_drop(const psf_file *font) {
  release(font->psf_index);
  font->psf_index = nullptr;
}

psf_unicode_index *psf_index_create() {
  return static_cast<psf_unicode_index *>(psf_calloc(1, sizeof(psf_unicode_index)));
}

std::uint32_t *psf_index_bmp_table(psf_unicode_index *index) {
  return index->ix_bmp;
}

void psf_index_attach(const psf_file *font, psf_unicode_index *index) {
  release(font->psf_index);
  index->ix_dirents = font->psf_dirents;
  index->ix_length = font->psf_length;
  font->psf_index = index;
}

void psf_index_release(psf_unicode_index *index) {
  release(index);
}
