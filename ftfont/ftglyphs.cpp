// The glyph cell of the selected strike and the rendering of each glyph into
// it: 1-bit rows from FreeType, placed on the common baseline at the glyph's
// own offsets, ink outside the cell cut.
#include <cstdio>
#include <cstring>

#include "ftinternal.h"

namespace {

// Both flags together ask FreeType for a rendered 1-bit bitmap. Only ftf_render_glyph uses them;
// find_advances loads with FT_LOAD_DEFAULT because it needs only the advance.
constexpr FT_Int32 render_flags = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;

// Loads the glyph into face->glyph. On failure the glyph is named by its first Unicode value, else
// its index, and ftf_fail_ft turns the FreeType error into a code, with out of memory becoming
// PSF_E_NOMEM.
int load_glyph(FT_Face face, const ftf_plan *plan, std::uint32_t gindex, FT_Int32 flags,
               psfft_report *report) {
  const FT_Error error = FT_Load_Glyph(face, gindex, flags);
  if (error == 0) return PSF_E_OK;
  char name[48];
  char what[96];
  ftf_glyph_name(plan, gindex, name, sizeof name);
  std::snprintf(what, sizeof what, "cannot load %s", name);
  return ftf_fail_ft(report, PSFFT_E_FONT, error, what);
}

std::int64_t advance_pixels(FT_GlyphSlot slot) {
  // The advance is in 26.6 fixed point, so adding 32 before the shift by 6 rounds to the nearest
  // pixel. For example, 544 (8.5 px) becomes 576 >> 6 = 9, and 538 (about 8.4 px) becomes 570 >> 6
  // = 8.
  return (static_cast<std::int64_t>(slot->advance.x) + 32) >> 6;
}

// A narrowest of 0 means no advance has been seen yet. widest_glyph names the glyph in the
// proportional-font message.
struct advance_range {
  std::int64_t narrowest = 0;
  std::int64_t widest = 0;
  std::uint32_t widest_glyph = 0;
};

// The advances of every glyph the conversion uses; glyphs of no advance (marks
// drawn over the previous character) do not count.
int find_advances(FT_Face face, const ftf_plan *plan, advance_range *range, psfft_report *report) {
  // Only entries that ftf_entry_used accepts are measured, so a glyph reached only through a code
  // with no usable Unicode value cannot make the font count as proportional.
  for (std::uint32_t i = 0; i < plan->count; ++i) {
    if (!ftf_entry_used(plan, &plan->entries[i])) continue;
    const std::uint32_t gindex = plan->entries[i].gindex;
    const int rc = load_glyph(face, plan, gindex, FT_LOAD_DEFAULT, report);
    if (rc != PSF_E_OK) return rc;
    const std::int64_t advance = advance_pixels(face->glyph);
    if (advance <= 0) continue;
    if (range->narrowest == 0 || advance < range->narrowest) range->narrowest = advance;
    if (advance > range->widest) {
      range->widest = advance;
      range->widest_glyph = gindex;
    }
  }
  return PSF_E_OK;
}

// Yields the one pixel advance that all used glyphs share, or fails when their advances differ.
int common_advance(FT_Face face, const ftf_plan *plan, std::uint32_t *width, psfft_report *report) {
  advance_range range;
  const int rc = find_advances(face, plan, &range, report);
  if (rc != PSF_E_OK) return rc;
  // A widest of 0 means no used glyph had a positive advance, which also covers a plan with no
  // used entries. The strike's max_advance is then taken, rounded the same way.
  if (range.widest == 0) {
    *width = static_cast<std::uint32_t>((face->size->metrics.max_advance + 32) >> 6);
    return PSF_E_OK;
  }
  // Any difference at all refuses. With advances of 6 and 8 pixels, the message names the 8-pixel
  // glyph as the widest.
  if (range.narrowest != range.widest) {
    char name[48];
    ftf_glyph_name(plan, range.widest_glyph, name, sizeof name);
    return ftf_fail(report, PSFFT_E_PROPORTIONAL,
                    "Font is proportional: advances run from %lld to %lld pixels, the widest "
                    "being %s at %lld; give the cell width with --width=W",
                    static_cast<long long>(range.narrowest), static_cast<long long>(range.widest),
                    name, static_cast<long long>(range.widest));
  }
  *width = static_cast<std::uint32_t>(range.widest);
  return PSF_E_OK;
}

// In mono mode, bit 7 of byte x/8 is the leftmost pixel, so x = 10 tests byte 1 with mask 0x20. In
// gray mode a pixel counts as set at half the levels or more: with 256 levels, values from 128 up.
// A num_grays of 0 or 1 is taken as 256.
bool pixel_set(const FT_Bitmap &bitmap, const std::uint8_t *row, unsigned x) {
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x / 8] & (0x80 >> (x % 8))) != 0;
  const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
  return row[x] * 2u >= levels;
}

// The top row of a bitmap whose rows may run upwards in memory.
const std::uint8_t *row_start(const FT_Bitmap &bitmap, unsigned y) {
  const std::uint8_t *buffer = bitmap.buffer;
  if (bitmap.pitch >= 0) return buffer + std::size_t{y} * static_cast<unsigned>(bitmap.pitch);
  // A negative pitch stores the rows bottom up, so top row y lies rows-1-y steps of |pitch| bytes
  // in.
  const std::size_t step = static_cast<std::size_t>(-static_cast<long>(bitmap.pitch));
  return buffer + (bitmap.rows - 1 - y) * step;
}

// Copies the slot's bitmap into the cell; true when some ink fell outside.
bool place_bitmap(FT_GlyphSlot slot, const ftf_cell *cell, std::uint8_t *out) {
  const FT_Bitmap &bitmap = slot->bitmap;
  bool cut = false;
  // This is the cell row of the bitmap's first row. bitmap_top counts the bitmap rows above the
  // baseline, so an ascent of 12 and a bitmap_top of 10 start the bitmap at cell row 2. A
  // bitmap_top above the ascent gives a negative row, which is cut.
  const std::int64_t top = static_cast<std::int64_t>(cell->ascent) - slot->bitmap_top;
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    const std::uint8_t *row = row_start(bitmap, y);
    const std::int64_t cell_y = top + y;
    for (unsigned x = 0; x < bitmap.width; ++x) {
      if (!pixel_set(bitmap, row, x)) continue;
      const std::int64_t cell_x = static_cast<std::int64_t>(slot->bitmap_left) + x;
      // Pixels outside the cell are never written, only flagged. This keeps every write inside the
      // cell's charlen bytes, even with negative or oversized offsets.
      if (cell_y < 0 || cell_y >= cell->height || cell_x < 0 || cell_x >= cell->width) {
        cut = true;
        continue;
      }
      // For example, with a width of 9 the row is 2 bytes, and cell_x = 8 sets mask 0x80 in the
      // row's second byte.
      out[cell_y * cell->row_bytes + cell_x / 8] |= static_cast<std::uint8_t>(0x80 >> (cell_x % 8));
    }
  }
  return cut;
}

}  // namespace

// Takes only the primary values, those before PSF_MAP_SECONDARY. A code without a value list is
// unused. A code is used as soon as one of its values passes psf_unicode_banned.
bool ftf_entry_used(const ftf_plan *plan, const ftf_entry *entry) {
  if (!ftf_plan_has_table(plan)) return true;
  std::uint32_t single[2];
  const std::uint32_t *values = ftf_code_values(plan, entry->code, single);
  if (values == nullptr) return false;
  for (; *values != PSF_MAP_END && *values != PSF_MAP_SECONDARY; ++values) {
    if (psf_unicode_banned(*values) == PSF_E_OK) return true;
  }
  return false;
}

// Height and ascent come from the strike. The width comes from the options or from the common
// advance, which loads every used glyph.
int ftf_measure_cell(FT_Face face, const ftf_plan *plan, const psfft_options *options,
                     ftf_cell *cell, psfft_report *report) {
  ftf_strike_extent(face, &cell->ascent, &cell->height);
  cell->width = options->fo_width;
  if (cell->width == 0) {
    const int rc = common_advance(face, plan, &cell->width, report);
    if (rc != PSF_E_OK) return rc;
  }
  if (cell->height == 0 || cell->width == 0)
    return ftf_fail(report, PSFFT_E_FONT, "Font's cell has no size (%ux%u pixels)", cell->width,
                    cell->height);
  // Zero sizes are refused first, so this check only sees real cells.
  if (cell->height > PSFFT_MAX_CELL || cell->width > PSFFT_MAX_CELL)
    return ftf_fail(report, PSFFT_E_LIMIT, "Font's cell of %ux%u pixels is larger than %ux%u",
                    cell->width, cell->height, PSFFT_MAX_CELL, PSFFT_MAX_CELL);
  // Rows round up to whole bytes: a width of 9 gives 2 bytes, and a height of 16 then gives a
  // charlen of 32.
  cell->row_bytes = (cell->width + 7) / 8;
  cell->charlen = cell->row_bytes * cell->height;
  return PSF_E_OK;
}

int ftf_render_glyph(FT_Face face, const ftf_plan *plan, std::uint32_t gindex, const ftf_cell *cell,
                     std::uint8_t *out, bool *cut, psfft_report *report) {
  // Clearing first makes a glyph without a bitmap come out blank. It also gives place_bitmap,
  // which only ORs bits in, a zero cell to start from.
  std::memset(out, 0, cell->charlen);
  *cut = false;
  const int rc = load_glyph(face, plan, gindex, render_flags, report);
  if (rc != PSF_E_OK) return rc;
  FT_GlyphSlot slot = face->glyph;
  const unsigned char mode = slot->bitmap.pixel_mode;
  // Only bitmap-format glyphs in mono or 8-bit gray are accepted, because pixel_set reads only
  // those two layouts.
  if (slot->format != FT_GLYPH_FORMAT_BITMAP ||
      (mode != FT_PIXEL_MODE_MONO && mode != FT_PIXEL_MODE_GRAY)) {
    char name[48];
    ftf_glyph_name(plan, gindex, name, sizeof name);
    return ftf_fail(report, PSFFT_E_FONT,
                    "FreeType gave %s in a pixel format other than 1 or 8 bits", name);
  }
  // A glyph with an empty bitmap, such as a space, leaves the cell clear and *cut false.
  if (slot->bitmap.buffer == nullptr) return PSF_E_OK;
  *cut = place_bitmap(slot, cell, out);
  return PSF_E_OK;
}

// Names the glyph after the first entry with this glyph index whose code has a primary Unicode
// value. If no entry has this index, or that entry's code has no primary value, the glyph index is
// given instead. The search is linear over the plan.
void ftf_glyph_name(const ftf_plan *plan, std::uint32_t gindex, char *text, std::size_t size) {
  for (std::uint32_t i = 0; i < plan->count; ++i) {
    if (plan->entries[i].gindex != gindex) continue;
    std::uint32_t single[2];
    const std::uint32_t *values = ftf_code_values(plan, plan->entries[i].code, single);
    if (values == nullptr || *values == PSF_MAP_END || *values == PSF_MAP_SECONDARY) break;
    std::snprintf(text, size, "U+%04X", values[0]);
    return;
  }
  std::snprintf(text, size, "glyph index %u", gindex);
}
