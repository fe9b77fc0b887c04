// The Unicode directory of a font: one list of code points per glyph, with the
// nodes drawn from a pool that grows 32 nodes at a time and never shrinks
// until the whole directory is deleted.
#include "psfalloc.h"
#include "psfindex.h"
#include "psflib.h"
#include "psfucs_internal.h"

namespace {

// A font has a directory only while both the Unicode flag and the heads array are set;
// psf_file_delete_unicode clears both together.
bool has_directory(const psf_file *font) {
  return (font->psf_flags & PSF_FLAG_UNICODE) != 0 && font->psf_dirents != nullptr;
}

// Puts a fresh block's nodes in front of the free list.
int grow_pool(psf_file *font) {
  // psf_malloc_unicode_buffer links each node to the one below it and leaves node 0 with a null
  // link. Pointing node 0 at the old free list and making the top node the head therefore puts the
  // whole block in front of the list. The block also goes onto psf_dirents_blocks, so deleting the
  // directory frees it.
  psf_unicode_block *block = psf_malloc_unicode_buffer();
  if (block == nullptr) return PSF_E_NOMEM;
  block->ub_prev = font->psf_dirents_blocks;
  font->psf_dirents_blocks = block;
  block->ub_nodes[0].ud_next = font->psf_dirents_free;
  font->psf_dirents_free = &block->ub_nodes[PSF_DIRENTS_PER_BLOCK - 1];
  font->psf_dirents_nfree += PSF_DIRENTS_PER_BLOCK;
  return PSF_E_OK;
}

// Takes a node off the free list, growing the pool first when it is empty,
// and makes it a list end holding the value; null when out of memory.
psf_unicode_dirent *take_node(psf_file *font, std::uint32_t value) {
  // Taking a node moves one from the free count to the used count. The taken node comes off the
  // head of the free list.
  if (font->psf_dirents_nfree == 0 && grow_pool(font) != PSF_E_OK) return nullptr;
  psf_unicode_dirent *node = font->psf_dirents_free;
  font->psf_dirents_free = node->ud_next;
  node->ud_next = nullptr;
  node->ud_token = value;
  --font->psf_dirents_nfree;
  ++font->psf_dirents_used;
  return node;
}

// The released node goes to the front of the free list. Its token stays as it was until take_node
// overwrites it.
void release_node(psf_file *font, psf_unicode_dirent *node) {
  node->ud_next = font->psf_dirents_free;
  font->psf_dirents_free = node;
  --font->psf_dirents_used;
  ++font->psf_dirents_nfree;
}

// Whether a list names the code point among its single code points, the
// entries before its first sequence.
bool lists_single(const psf_unicode_dirent *node, std::uint32_t code_point) {
  // The walk stops at the first sequence marker. For a list of 0x41, marker, 0x42, the call finds
  // 0x41 but does not find 0x42.
  for (; node != nullptr && node->ud_token != PSF_SEQUENCE_MARK; node = node->ud_next) {
    if (node->ud_token == code_point) return true;
  }
  return false;
}

}  // namespace

// Unlike psf_malloc_unicode_buffer, this leaves the nodes unchained and the free list untouched.
// The table reader's node_supply hands them out itself and writes the pool counts afterwards.
psf_unicode_block *psf_unicode_new_block(psf_file *font) {
  auto *block = static_cast<psf_unicode_block *>(psf_malloc(sizeof(psf_unicode_block)));
  if (block == nullptr) return nullptr;
  block->ub_prev = font->psf_dirents_blocks;
  font->psf_dirents_blocks = block;
  return block;
}

// There are at least 256 slots, so the heads array can be longer than psf_length. For example, 100
// glyphs give 256 slots, 300 give 512 and 600 give 600.
std::uint32_t psf_unicode_slot_count(std::uint32_t glyph_count) {
  if (glyph_count <= 256) return 256;
  if (glyph_count < 512) return 512;
  return glyph_count;
}

psf_unicode_block *psf_malloc_unicode_buffer(void) {
  auto *block = static_cast<psf_unicode_block *>(psf_malloc(sizeof(psf_unicode_block)));
  if (block == nullptr) return nullptr;
  block->ub_prev = nullptr;
  block->ub_nodes[0].ud_next = nullptr;
  block->ub_nodes[0].ud_token = 0;
  // Node i links to node i - 1, so nodes taken from the top come out in descending order.
  for (int i = 1; i < PSF_DIRENTS_PER_BLOCK; ++i) {
    block->ub_nodes[i].ud_next = &block->ub_nodes[i - 1];
    block->ub_nodes[i].ud_token = 0;
  }
  return block;
}

// Any old directory is deleted first. The flag is set before the allocation, so if psf_calloc
// fails, has_directory still reports no directory because the array is null. psf_calloc leaves
// every head null.
int psf_file_create_unicode(psf_file *font) {
  psf_file_delete_unicode(font);
  font->psf_flags |= PSF_FLAG_UNICODE;
  font->psf_dirents = static_cast<psf_unicode_dirent **>(
      psf_calloc(psf_unicode_slot_count(font->psf_length), sizeof(psf_unicode_dirent *)));
  if (font->psf_dirents == nullptr) return PSF_E_NOMEM;
  return grow_pool(font);
}

// On success the heads are left unset; read_entries sets every one of them. On failure of the
// first block, the heads are nulled before returning.
int psf_file_create_unicode_heads(psf_file *font, std::uint32_t heads) {
  psf_file_delete_unicode(font);
  font->psf_flags |= PSF_FLAG_UNICODE;
  font->psf_dirents = static_cast<psf_unicode_dirent **>(
      psf_malloc(std::size_t{heads} * sizeof(*font->psf_dirents)));
  if (font->psf_dirents == nullptr) return PSF_E_NOMEM;
  if (psf_unicode_new_block(font) == nullptr) {
    for (std::uint32_t slot = 0; slot < heads; ++slot)
      font->psf_dirents[slot] = nullptr;
    return PSF_E_NOMEM;
  }
  return PSF_E_OK;
}

// `more` is the new total number of heads, not an increment. If psf_realloc fails, the old array
// stays in place. The added heads stay unset until the caller fills them.
int psf_unicode_grow_heads(psf_file *font, std::uint32_t more) {
  auto *grown = static_cast<psf_unicode_dirent **>(
      psf_realloc(font->psf_dirents, std::size_t{more} * sizeof(psf_unicode_dirent *)));
  if (grown == nullptr) return PSF_E_NOMEM;
  font->psf_dirents = grown;
  return PSF_E_OK;
}

// The index is dropped first. The blocks are then freed newest first by following ub_prev.
void psf_file_delete_unicode(psf_file *font) {
  psf_index_drop(font);
  psf_free(font->psf_dirents);
  psf_unicode_block *block = font->psf_dirents_blocks;
  while (block != nullptr) {
    psf_unicode_block *prev = block->ub_prev;
    psf_free(block);
    block = prev;
  }
  font->psf_dirents = nullptr;
  font->psf_dirents_free = nullptr;
  font->psf_dirents_blocks = nullptr;
  font->psf_dirents_used = 0;
  font->psf_dirents_nfree = 0;
  font->psf_flags &= ~PSF_FLAG_UNICODE;
}

int psf_unicode_banned(std::uint32_t code_point) {
  return psf_code_point_refused(code_point) ? PSF_E_BANNED : PSF_E_OK;
}

// The checks run in a fixed order: range, then directory, then banned. The node is taken before
// the walk. During the walk, in_sequence records whether the list already holds a marker. Only a
// value that is neither a marker nor after one is added to the index, so after 0x41 and a marker,
// an added 0x42 is not indexed.
int psf_unicode_add32(psf_file *font, std::uint32_t glyph, std::uint32_t code_point) {
  if (glyph >= font->psf_length) return PSF_E_RANGE;
  if (!has_directory(font)) return PSF_E_NOTUNICODE;
  if (psf_code_point_refused(code_point)) return PSF_E_BANNED;
  psf_unicode_dirent *node = take_node(font, code_point);
  if (node == nullptr) return PSF_E_NOMEM;

  bool in_sequence = false;
  psf_unicode_dirent **link = &font->psf_dirents[glyph];
  for (; *link != nullptr; link = &(*link)->ud_next) {
    if ((*link)->ud_token == PSF_SEQUENCE_MARK) in_sequence = true;
  }
  *link = node;
  if (font->psf_index != nullptr && !in_sequence && code_point != PSF_SEQUENCE_MARK)
    psf_index_add_single(font, glyph, code_point);
  return PSF_E_OK;
}

// The glyph number is narrowed to 16 bits, so this entry can reach glyphs 0 to 65535 only.
int psf_unicode_add(psf_file *font, std::uint16_t glyph, std::uint32_t code_point) {
  return psf_unicode_add32(font, glyph, code_point);
}

int psf_unicode_delete(psf_file *font, std::uint16_t glyph, std::uint32_t code_point) {
  if (glyph >= font->psf_length) return PSF_E_RANGE;
  if (!has_directory(font)) return PSF_E_NOTUNICODE;
  if (psf_unicode_banned(code_point) != PSF_E_OK) return PSF_E_BANNED;
  psf_unicode_dirent **link = &font->psf_dirents[glyph];
  // Every node holding the value is removed, not only the first. After a removal, link is not
  // advanced because it already points at the following node.
  while (*link != nullptr) {
    psf_unicode_dirent *node = *link;
    if (node->ud_token == code_point) {
      *link = node->ud_next;
      release_node(font, node);
      // Another glyph may now be the lowest to list the value, and values
      // after a removed sequence marker may have become single ones.
      psf_index_drop(font);
    } else {
      link = &node->ud_next;
    }
  }
  return PSF_E_OK;
}

int psf_unicode_lookup(const psf_file *font, std::uint32_t code_point, std::int32_t *glyph) {
  if (!has_directory(font)) return PSF_E_NOTUNICODE;
  if (psf_unicode_banned(code_point) != PSF_E_OK) return PSF_E_BANNED;
  std::uint32_t found = 0;
  // found is written only on PSF_E_OK, and only when glyph is not null.
  const int indexed = psf_index_lookup(font, code_point, &found);
  if (indexed == PSF_E_OK && glyph != nullptr) *glyph = static_cast<std::int32_t>(found);
  if (indexed != PSF_E_NOMEM) return indexed;
  // Without memory for the index, the directory is scanned.
  for (std::uint32_t index = 0; index < font->psf_length; ++index) {
    if (lists_single(font->psf_dirents[index], code_point)) {
      if (glyph != nullptr) *glyph = static_cast<std::int32_t>(index);
      return PSF_E_OK;
    }
  }
  return PSF_E_NOTFOUND;
}

void psf_unicode_changed(const psf_file *font) {
  // Dropping the index makes the next lookup build a new one from the lists.
  psf_index_drop(font);
}

int psf_unicode_addmap(psf_file *font, std::uint16_t glyph, const psf_mapping *map,
                       std::uint16_t code) {
  // With no list for the code, nothing is added. Only the values before PSF_MAP_SECONDARY are
  // added. The first error stops the loop, and the values added before it stay.
  if (code > 255 || map->pm_lists[code] == nullptr) return PSF_E_OK;
  for (const std::uint32_t *value = map->pm_lists[code];
       *value != PSF_MAP_END && *value != PSF_MAP_SECONDARY; ++value) {
    const int err = psf_unicode_add(font, glyph, *value);
    if (err != PSF_E_OK) return err;
  }
  return PSF_E_OK;
}

int psf_unicode_lookupmap(const psf_file *font, const psf_mapping *map, std::uint16_t code,
                          std::int32_t *glyph, std::uint32_t *found) {
  // PSF_MAP_SECONDARY is skipped rather than ending the loop, so secondary values are tried as
  // well. The first value the font lists wins, and found receives that value.
  if (code > 255 || map->pm_lists[code] == nullptr) return PSF_E_NOTFOUND;
  for (const std::uint32_t *value = map->pm_lists[code]; *value != PSF_MAP_END; ++value) {
    if (*value == PSF_MAP_SECONDARY) continue;
    if (psf_unicode_lookup(font, *value, glyph) == PSF_E_OK) {
      if (found != nullptr) *found = *value;
      return PSF_E_OK;
    }
  }
  return PSF_E_NOTFOUND;
}

int psf_unicode_label(psf_file *font, std::uint16_t glyph, const psf_mapping *map,
                      std::uint16_t code) {
  // This works like psf_unicode_addmap, except that a banned value is passed over instead of
  // ending the loop.
  if (code > 255 || map->pm_lists[code] == nullptr) return PSF_E_OK;
  for (const std::uint32_t *value = map->pm_lists[code];
       *value != PSF_MAP_END && *value != PSF_MAP_SECONDARY; ++value) {
    const int err = psf_unicode_add(font, glyph, *value);
    if (err != PSF_E_OK && err != PSF_E_BANNED) return err;
  }
  return PSF_E_OK;
}
