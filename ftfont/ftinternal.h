// What the units of the FreeType reader share: the FreeType engine with its
// allocator, the texts of failures and warnings, the chosen strike, the plan
// of character codes and the glyph cell.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

#include "ftfont.h"
#include "psflib.h"

// ---------------------------------------------------------------------------
// Reports (ftreport)

// Formats the failure's text into the report and returns code.
int ftf_fail(psfft_report *report, int code, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// The code and text for a FreeType error: out of memory becomes PSF_E_NOMEM,
// anything else code with "what (FreeType error 0xNN: text)".
int ftf_fail_ft(psfft_report *report, int code, FT_Error error, const char *what);
void ftf_warn(psfft_report *report, const char *format, ...) __attribute__((format(printf, 2, 3)));
const char *ftf_error_text(FT_Error error);

// ---------------------------------------------------------------------------
// FreeType engine (ftengine): one library whose memory comes from the seam.

struct ftf_engine {
  FT_MemoryRec_ memory;
  FT_Library library;
  bool refused;  // an allocation for FreeType failed
};

int ftf_engine_open(ftf_engine *engine, psfft_report *report);
void ftf_engine_close(ftf_engine *engine);

// ---------------------------------------------------------------------------
// BDF text that FreeType would take although it is broken (ftbdfcheck)

// PSF_E_OK for data that is no BDF font or a whole one; else the failure:
// cut short, a CHARS count that differs from the glyphs, missing rows.
int ftf_check_bdf(const std::uint8_t *data, std::size_t size, psfft_report *report);

// ---------------------------------------------------------------------------
// Choosing the strike (ftsizes)

// Opens the face and selects the strike that options ask for. On success
// *face is the caller's to release with FT_Done_Face.
int ftf_open_strike(ftf_engine *engine, const std::uint8_t *data, std::size_t size,
                    const psfft_options *options, FT_Face *face, psfft_report *report);

// The selected strike's rows above the baseline and its ascent plus descent,
// rounded to pixels.
void ftf_strike_extent(FT_Face face, std::int32_t *ascent, std::uint32_t *height);

// ---------------------------------------------------------------------------
// Character codes and their Unicode values (ftencoding)

struct ftf_entry {
  std::uint32_t code;    // character code in the font's encoding
  std::uint32_t gindex;  // FreeType glyph index
};

struct ftf_plan {
  ftf_entry *entries;  // in ascending code order; psf_free
  std::uint32_t count;
  bool unicode;            // codes are Unicode values
  const psf_mapping *map;  // else codes 0..255 go through this table
  bool by_index;           // no character map: every glyph in index order
};

// Works out how the face's codes become Unicode values and lists its codes.
// A face without a known encoding gets a plan without a table, and a warning.
int ftf_make_plan(FT_Face face, ftf_plan *plan, psfft_report *report);
void ftf_free_plan(ftf_plan *plan);
bool ftf_plan_has_table(const ftf_plan *plan);

// The Unicode list of a code in the plan's encoding; null when it has none.
// A Unicode plan gives a list of its own code, held in *single.
const std::uint32_t *ftf_code_values(const ftf_plan *plan, std::uint32_t code,
                                     std::uint32_t single[2]);

// The built-in codepage table of a declared encoding: a BDF charset
// registry/encoding pair or a Windows character set; null when none fits.
const psf_mapping *ftf_bdf_charset_map(const char *registry, const char *encoding);
const psf_mapping *ftf_winfnt_charset_map(std::uint8_t charset);

// ---------------------------------------------------------------------------
// The glyph cell (ftglyphs)

struct ftf_cell {
  std::uint32_t width;
  std::uint32_t height;
  std::int32_t ascent;  // rows above the baseline
  std::uint32_t row_bytes;
  std::uint32_t charlen;
};

// The cell of the selected strike; width from options or the common advance
// of the glyphs the plan uses.
int ftf_measure_cell(FT_Face face, const ftf_plan *plan, const psfft_options *options,
                     ftf_cell *cell, psfft_report *report);

// Renders glyph gindex into out (cell->charlen bytes, cleared first); *cut is
// set when ink fell outside the cell.
int ftf_render_glyph(FT_Face face, const ftf_plan *plan, std::uint32_t gindex, const ftf_cell *cell,
                     std::uint8_t *out, bool *cut, psfft_report *report);

// Whether the conversion takes the entry: always without a table, else when
// its code has a Unicode value that a font may hold.
bool ftf_entry_used(const ftf_plan *plan, const ftf_entry *entry);

// Renders the glyphs the plan uses and makes font a PSF2 font of them.
int ftf_build(FT_Face face, const ftf_plan *plan, const ftf_cell *cell, psf_file *font,
              psfft_report *report);

// How a glyph is named in messages: "U+0041" or "glyph index 7".
void ftf_glyph_name(const ftf_plan *plan, std::uint32_t gindex, char *text, std::size_t size);
