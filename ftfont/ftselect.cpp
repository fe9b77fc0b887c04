// Choosing the glyphs of a list of characters from a font with a Unicode
// table: one glyph per source glyph, in the order of the list, carrying the
// listed characters it shows.
#include <cstdio>
#include <cstring>

#include "ftinternal.h"
#include "psfalloc.h"

namespace {

// Marks a source glyph not yet placed, or a selected character the font lacks.
constexpr std::uint32_t no_glyph = 0xFFFFFFFF;
// The warning names at most this many missing characters.
constexpr std::uint32_t missing_shown = 10;

struct chosen {
  std::uint32_t *target_of_source;  // source glyph -> result glyph
  std::uint32_t *source_of_target;  // result glyph -> source glyph
  std::uint32_t *glyph_of_char;     // per selected character, no_glyph when missing
  std::uint32_t count;
  std::uint32_t missing;
};

void free_chosen(chosen *c) {
  psf_free(c->target_of_source);
  psf_free(c->source_of_target);
  psf_free(c->glyph_of_char);
}

// The "+ 1" sizes keep each request nonzero when the font or selection is empty. The first
// selected character that reaches a source glyph gives it the next result index, so result glyphs
// follow selection order. If U+0041 and U+0391 share source glyph 33 and U+00C0 has glyph 40,
// selecting U+0041, U+00C0, U+0391 makes glyph 33 result 0 and glyph 40 result 1, and U+0391 goes
// to 0.
int choose(const psf_file *source, const psfft_selection *selection, chosen *c) {
  const std::uint32_t length = source->psf_length;
  c->target_of_source =
      static_cast<std::uint32_t *>(psf_malloc((length + 1) * sizeof(std::uint32_t)));
  c->source_of_target =
      static_cast<std::uint32_t *>(psf_malloc((length + 1) * sizeof(std::uint32_t)));
  c->glyph_of_char =
      static_cast<std::uint32_t *>(psf_malloc((selection->fs_count + 1) * sizeof(std::uint32_t)));
  // After a partial failure, the caller's free_chosen releases whatever was allocated, since c
  // starts zeroed.
  if (!c->target_of_source || !c->source_of_target || !c->glyph_of_char) return PSF_E_NOMEM;
  for (std::uint32_t i = 0; i < length; ++i)
    c->target_of_source[i] = no_glyph;
  for (std::uint32_t i = 0; i < selection->fs_count; ++i) {
    std::int32_t found = -1;
    c->glyph_of_char[i] = no_glyph;
    // A failed lookup, a negative index and an index past the glyphs all count as missing.
    if (psf_unicode_lookup(source, selection->fs_chars[i], &found) != PSF_E_OK || found < 0 ||
        static_cast<std::uint32_t>(found) >= length) {
      ++c->missing;
      continue;
    }
    const auto glyph = static_cast<std::uint32_t>(found);
    if (c->target_of_source[glyph] == no_glyph) {
      c->target_of_source[glyph] = c->count;
      c->source_of_target[c->count++] = glyph;
    }
    c->glyph_of_char[i] = c->target_of_source[glyph];
  }
  return PSF_E_OK;
}

void warn_missing(const psfft_selection *selection, const chosen *c, psfft_report *report) {
  if (c->missing == 0) return;
  // Ten names of up to 10 characters each (", U+10FFFF"), plus the terminator.
  char list[missing_shown * 10 + 1] = "";
  std::size_t used = 0;
  std::uint32_t shown = 0;
  for (std::uint32_t i = 0; i < selection->fs_count && shown < missing_shown; ++i) {
    if (c->glyph_of_char[i] != no_glyph) continue;
    const int n = std::snprintf(list + used, sizeof list - used, "%sU+%04X", shown ? ", " : "",
                                selection->fs_chars[i]);
    // Stops at the first name that would be truncated.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof list - used) break;
    used += static_cast<std::size_t>(n);
    ++shown;
  }
  // With 13 missing and 10 shown, the text ends "and 3 more".
  if (c->missing > shown)
    ftf_warn(report, "Font lacks %u of the chosen characters: %s and %u more", c->missing, list,
             c->missing - shown);
  else
    ftf_warn(report, "Font lacks %u of the chosen characters: %s", c->missing, list);
}

int make_result(const psf_file *source, const psfft_selection *selection, const chosen *c,
                psf_file *result) {
  int rc = psf_file_create(result, source->psf_width, source->psf_height, c->count, 1);
  if (rc != PSF_E_OK) return rc;
  // Copies the smaller glyph size so neither buffer is overrun.
  const std::uint32_t charlen =
      result->psf_charlen < source->psf_charlen ? result->psf_charlen : source->psf_charlen;
  for (std::uint32_t g = 0; g < c->count; ++g) {
    std::memcpy(result->psf_data + std::size_t{g} * result->psf_charlen,
                source->psf_data + std::size_t{c->source_of_target[g]} * source->psf_charlen,
                charlen);
  }
  // Values are added in selection order, so each glyph's Unicode list keeps the order of the
  // selection.
  for (std::uint32_t i = 0; i < selection->fs_count && rc == PSF_E_OK; ++i) {
    if (c->glyph_of_char[i] == no_glyph) continue;
    rc = psf_unicode_add(result, static_cast<std::uint16_t>(c->glyph_of_char[i]),
                         selection->fs_chars[i]);
  }
  return rc;
}

}  // namespace

int psfft_select(const psf_file *source, const psfft_selection *selection, std::uint32_t max_glyphs,
                 psf_file *result, psfft_report *report) {
  report->fr_error[0] = '\0';
  // Choosing by character needs the source's Unicode table and glyph data.
  if ((source->psf_flags & PSF_FLAG_UNICODE) == 0 || source->psf_data == nullptr)
    return ftf_fail(report, PSFFT_E_NOUNICODE,
                    "Font has no Unicode table, so its glyphs cannot be chosen by character");
  chosen c{};
  int rc = choose(source, selection, &c);
  if (rc != PSF_E_OK) {
    rc = ftf_fail(report, rc, "Out of memory");
  } else if (c.count == 0) {
    rc = ftf_fail(report, PSFFT_E_LIST, "Font has none of the chosen characters");
  } else if (max_glyphs != 0 && c.count > max_glyphs) {
    rc = ftf_fail(report, PSFFT_E_LIMIT,
                  "The chosen characters need %u glyphs, %u more than the %u allowed", c.count,
                  c.count - max_glyphs, max_glyphs);
  }
  // The font is built aside so result stays untouched on any failure.
  psf_file made;
  psf_file_new(&made);
  if (rc == PSF_E_OK) {
    rc = make_result(source, selection, &c, &made);
    if (rc != PSF_E_OK) ftf_fail(report, rc, "%s", psf_error_string(rc));
  }
  if (rc == PSF_E_OK) {
    // Missing characters are reported only once the result is made.
    warn_missing(selection, &c, report);
    psf_file_delete(result);
    *result = made;
  } else {
    psf_file_delete(&made);
  }
  // Runs on every path, including failures after a partial allocation in choose.
  free_chosen(&c);
  return rc;
}
