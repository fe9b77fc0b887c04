// Building the PSF font from the rendered glyphs. With a Unicode table each
// distinct bitmap is stored once, at the place of its lowest character code,
// with every Unicode value that shows it; without one each glyph keeps its
// character code (or glyph index) as its place.
#include <cstring>

#include "ftinternal.h"
#include "psfalloc.h"

namespace {

// Sentinel in glyph_of_index for a FreeType glyph index not yet rendered; init_dedupe sets every
// slot to it.
constexpr std::uint32_t no_glyph = 0xFFFFFFFF;
// One past U+10FFFF: values at or above it are skipped, and seen holds one bit per value below it,
// 0x110000 / 8 = 139264 bytes.
constexpr std::uint32_t unicode_limit = 0x110000;

// One Unicode value given to one PSF glyph; make_font passes the pairs to psf_unicode_add in the
// order add_entry made them.
struct value_pair {
  std::uint32_t glyph;
  std::uint32_t value;
};

// State shared by both build paths: bitmaps holds capacity glyphs, of which count are in use.
// pairs, glyph_of_index, hash and seen are allocated only by build_with_table, and cut counts
// renders that lost pixels.
struct builder {
  const ftf_cell *cell;
  std::uint8_t *bitmaps;  // count glyphs of cell->charlen bytes
  std::uint32_t count;
  std::uint32_t capacity;
  value_pair *pairs;
  std::uint32_t npairs;
  std::uint32_t pairs_capacity;
  std::uint32_t *glyph_of_index;  // FreeType glyph index -> PSF glyph
  std::uint32_t nindexes;
  std::uint32_t *hash;  // PSF glyph + 1 by bitmap hash, 0 for an empty slot
  std::uint32_t hash_mask;
  std::uint8_t *seen;  // Unicode values already given to a glyph
  std::uint8_t *scratch;
  std::uint32_t cut;
};

// Buffers that were never allocated are still null, because ftf_build value-initialises the
// builder.
void free_builder(builder *b) {
  psf_free(b->bitmaps);
  psf_free(b->pairs);
  psf_free(b->glyph_of_index);
  psf_free(b->hash);
  psf_free(b->seen);
  psf_free(b->scratch);
}

// 32-bit FNV-1a: each byte is xored in, then the hash is multiplied by the FNV prime.
std::uint32_t hash_bytes(const std::uint8_t *bytes, std::uint32_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::uint32_t i = 0; i < size; ++i)
    hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

const std::uint8_t *bitmap_of(const builder *b, std::uint32_t glyph) {
  return b->bitmaps + std::size_t{glyph} * b->cell->charlen;
}

int init_dedupe(builder *b, FT_Face face, std::uint32_t entries) {
  b->nindexes = face->num_glyphs > 0 ? static_cast<std::uint32_t>(face->num_glyphs) : 0;
  // The slot count is the smallest power of two that is at least 64 and at least twice the
  // entries, so the table stays at most half full. For example, 300 entries give 64, 128, 256, 512
  // and then 1024 slots. Doubling stops once the count passes twice PSFFT_MAX_GLYPHS.
  std::uint32_t slots = 64;
  while (slots < 2 * entries && slots <= PSFFT_MAX_GLYPHS * 2)
    slots *= 2;
  b->hash_mask = slots - 1;
  b->hash = static_cast<std::uint32_t *>(psf_calloc(slots, sizeof(std::uint32_t)));
  b->glyph_of_index = static_cast<std::uint32_t *>(
      psf_malloc(std::size_t{b->nindexes} * sizeof(std::uint32_t) + 1));
  b->seen = static_cast<std::uint8_t *>(psf_calloc(unicode_limit / 8, 1));
  if (b->hash == nullptr || b->glyph_of_index == nullptr || b->seen == nullptr) return PSF_E_NOMEM;
  for (std::uint32_t i = 0; i < b->nindexes; ++i)
    b->glyph_of_index[i] = no_glyph;
  return PSF_E_OK;
}

// Capacity starts at 256 and doubles until wanted fits, and the new tail is zeroed. With capacity
// 256 and wanted 300, capacity becomes 512 and glyphs 256 to 511 start blank, which build_by_code
// relies on for places that no entry fills.
int grow_glyphs(builder *b, std::uint32_t wanted) {
  if (wanted <= b->capacity) return PSF_E_OK;
  std::uint32_t capacity = b->capacity == 0 ? 256 : b->capacity;
  while (capacity < wanted)
    capacity *= 2;
  const std::size_t bytes = std::size_t{capacity} * b->cell->charlen;
  void *grown = psf_realloc(b->bitmaps, bytes);
  if (grown == nullptr) return PSF_E_NOMEM;
  b->bitmaps = static_cast<std::uint8_t *>(grown);
  std::memset(b->bitmaps + std::size_t{b->capacity} * b->cell->charlen, 0,
              bytes - std::size_t{b->capacity} * b->cell->charlen);
  b->capacity = capacity;
  return PSF_E_OK;
}

// The pair array starts at 256 entries and doubles whenever it is full.
int add_pair(builder *b, std::uint32_t glyph, std::uint32_t value) {
  if (b->npairs == b->pairs_capacity) {
    const std::uint32_t capacity = b->pairs_capacity == 0 ? 256 : b->pairs_capacity * 2;
    void *grown = psf_realloc(b->pairs, std::size_t{capacity} * sizeof(value_pair));
    if (grown == nullptr) return PSF_E_NOMEM;
    b->pairs = static_cast<value_pair *>(grown);
    b->pairs_capacity = capacity;
  }
  b->pairs[b->npairs++] = {glyph, value};
  return PSF_E_OK;
}

bool is_seen(const builder *b, std::uint32_t value) {
  // Bit value % 8 of byte value / 8; for example, U+0041 (65) is bit 1 of byte 8.
  return (b->seen[value / 8] & (1u << (value % 8))) != 0;
}

// Whether the code brings a Unicode value that no glyph has yet.
bool has_fresh_value(const builder *b, const std::uint32_t *values) {
  // Stops at the secondary marker, so only the values before it count. The filter is the same as
  // add_entry's loop, so a code gets rendered only if it would add at least one pair.
  for (; *values != PSF_MAP_END && *values != PSF_MAP_SECONDARY; ++values) {
    if (*values < unicode_limit && psf_unicode_banned(*values) == PSF_E_OK && !is_seen(b, *values))
      return true;
  }
  return false;
}

// The PSF glyph that shows the scratch bitmap: an equal one, or a new one.
int store_scratch(builder *b, std::uint32_t *glyph, psfft_report *report) {
  const std::uint32_t charlen = b->cell->charlen;
  // Open addressing with linear probing. A slot holds glyph + 1, so that 0 can mean empty, and the
  // probe ends at the first empty slot or at an equal bitmap.
  std::uint32_t slot = hash_bytes(b->scratch, charlen) & b->hash_mask;
  for (; b->hash[slot] != 0; slot = (slot + 1) & b->hash_mask) {
    if (std::memcmp(bitmap_of(b, b->hash[slot] - 1), b->scratch, charlen) == 0) {
      *glyph = b->hash[slot] - 1;
      return PSF_E_OK;
    }
  }
  // The limit is checked only after no equal bitmap is found, so duplicate bitmaps never count
  // toward it.
  if (b->count == PSFFT_MAX_GLYPHS)
    return ftf_fail(report, PSFFT_E_LIMIT,
                    "Font has more than %u distinct glyphs with Unicode values, the most a PSF "
                    "font holds",
                    PSFFT_MAX_GLYPHS);
  if (grow_glyphs(b, b->count + 1) != PSF_E_OK)
    return ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  std::memcpy(b->bitmaps + std::size_t{b->count} * charlen, b->scratch, charlen);
  // slot is the empty slot where the probe stopped, so the new glyph is findable on the next
  // lookup.
  b->hash[slot] = b->count + 1;
  *glyph = b->count++;
  return PSF_E_OK;
}

int glyph_for(builder *b, FT_Face face, const ftf_plan *plan, std::uint32_t gindex,
              std::uint32_t *glyph, psfft_report *report) {
  // Several codes can reach the same FreeType glyph; it is rendered and hashed only once.
  if (b->glyph_of_index[gindex] != no_glyph) {
    *glyph = b->glyph_of_index[gindex];
    return PSF_E_OK;
  }
  bool cut = false;
  int rc = ftf_render_glyph(face, plan, gindex, b->cell, b->scratch, &cut, report);
  if (rc != PSF_E_OK) return rc;
  if (cut) ++b->cut;
  rc = store_scratch(b, glyph, report);
  if (rc == PSF_E_OK) b->glyph_of_index[gindex] = *glyph;
  return rc;
}

int add_entry(builder *b, FT_Face face, const ftf_plan *plan, const ftf_entry &entry,
              psfft_report *report) {
  std::uint32_t single[2];
  const std::uint32_t *values = ftf_code_values(plan, entry.code, single);
  // An entry is skipped when its code has no values, when its glyph index lies beyond the face's
  // num_glyphs (the bound of glyph_of_index), or when every value already belongs to an earlier
  // entry. Earlier entries in plan order therefore win.
  if (values == nullptr || entry.gindex >= b->nindexes || !has_fresh_value(b, values))
    return PSF_E_OK;
  std::uint32_t glyph = 0;
  const int rc = glyph_for(b, face, plan, entry.gindex, &glyph, report);
  if (rc != PSF_E_OK) return rc;
  for (; *values != PSF_MAP_END && *values != PSF_MAP_SECONDARY; ++values) {
    const std::uint32_t value = *values;
    if (value >= unicode_limit || psf_unicode_banned(value) != PSF_E_OK || is_seen(b, value))
      continue;
    // The value is marked before its pair is added, so a value repeated within one list yields a
    // single pair.
    b->seen[value / 8] |= static_cast<std::uint8_t>(1u << (value % 8));
    if (add_pair(b, glyph, value) != PSF_E_OK)
      return ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  }
  return PSF_E_OK;
}

int build_with_table(builder *b, FT_Face face, const ftf_plan *plan, psfft_report *report) {
  int rc = init_dedupe(b, face, plan->count);
  if (rc != PSF_E_OK) return ftf_fail(report, rc, "Out of memory");
  for (std::uint32_t i = 0; i < plan->count && rc == PSF_E_OK; ++i)
    rc = add_entry(b, face, plan, plan->entries[i], report);
  // Succeeds only if at least one entry contributed a glyph.
  if (rc == PSF_E_OK && b->count == 0)
    rc = ftf_fail(report, PSFFT_E_FONT, "Font has no glyph with a Unicode value");
  return rc;
}

// Each glyph at its code, or at its index for a font without character map.
int build_by_code(builder *b, FT_Face face, const ftf_plan *plan, psfft_report *report) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < plan->count; ++i) {
    // With by_index, entry i goes to place i; otherwise it goes to its code. For example, codes 32
    // and 200 give a count of 201, and places 0–31 and 33–199 stay blank.
    const std::uint32_t place = plan->by_index ? i : plan->entries[i].code;
    if (place >= PSFFT_MAX_GLYPHS)
      return ftf_fail(report, PSFFT_E_LIMIT,
                      "Font has a glyph at place %u; a PSF font holds at most %u glyphs", place,
                      PSFFT_MAX_GLYPHS);
    // This first pass finds the highest place before any rendering, so grow_glyphs runs once and
    // later writes stay in bounds.
    if (place + 1 > count) count = place + 1;
  }
  if (count == 0) return ftf_fail(report, PSFFT_E_FONT, "Font has no glyphs");
  if (grow_glyphs(b, count) != PSF_E_OK) return ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  b->count = count;
  for (std::uint32_t i = 0; i < plan->count; ++i) {
    const std::uint32_t place = plan->by_index ? i : plan->entries[i].code;
    bool cut = false;
    std::uint8_t *out = b->bitmaps + std::size_t{place} * b->cell->charlen;
    // Renders straight into the glyph's place, so no dedupe or scratch buffer is used on this
    // path.
    const int rc =
        ftf_render_glyph(face, plan, plan->entries[i].gindex, b->cell, out, &cut, report);
    if (rc != PSF_E_OK) return rc;
    if (cut) ++b->cut;
  }
  return PSF_E_OK;
}

int make_font(const builder *b, bool table, psf_file *font, psfft_report *report) {
  const ftf_cell *cell = b->cell;
  // The Unicode table flag is set only on the table path; without it, npairs is 0 and no values
  // are added.
  int rc = psf_file_create(font, cell->width, cell->height, b->count, table ? 1 : 0);
  for (std::uint32_t i = 0; i < b->npairs && rc == PSF_E_OK; ++i)
    rc = psf_unicode_add(font, static_cast<std::uint16_t>(b->pairs[i].glyph), b->pairs[i].value);
  if (rc != PSF_E_OK) return ftf_fail(report, rc, "%s", psf_error_string(rc));
  // The bitmaps are copied after creation into psf_data, which holds count glyphs of the cell's
  // width and height.
  std::memcpy(font->psf_data, b->bitmaps, std::size_t{b->count} * cell->charlen);
  return PSF_E_OK;
}

}  // namespace

int ftf_build(FT_Face face, const ftf_plan *plan, const ftf_cell *cell, psf_file *font,
              psfft_report *report) {
  builder b{};
  b.cell = cell;
  // scratch holds one rendered glyph on the table path before store_scratch keeps or merges it.
  b.scratch = static_cast<std::uint8_t *>(psf_malloc(cell->charlen));
  const bool table = ftf_plan_has_table(plan);
  int rc = PSF_E_OK;
  if (b.scratch == nullptr)
    rc = ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  else
    rc = table ? build_with_table(&b, face, plan, report) : build_by_code(&b, face, plan, report);
  if (rc == PSF_E_OK) rc = make_font(&b, table, font, report);
  // The cut warning is given only when the font was built.
  if (rc == PSF_E_OK && b.cut > 0)
    ftf_warn(report, "%u glyph%s had pixels outside the %ux%u cell; those pixels were cut", b.cut,
             b.cut == 1 ? "" : "s", cell->width, cell->height);
  // free_builder runs on every path, so the builder's buffers never outlive the call; font keeps
  // its own copy.
  free_builder(&b);
  return rc;
}
