// Reading a bitmap font through FreeType into a PSF font: the FreeType engine, the
// strike, the encoding, the cell and the glyphs, in that order.
#include "ftinternal.h"

namespace {

struct read_state {
  ftf_engine engine{};
  FT_Face face = nullptr;
  ftf_plan plan{};
};

void release(read_state *state) {
  ftf_free_plan(&state->plan);
  if (state->face != nullptr) FT_Done_Face(state->face);
  ftf_engine_close(&state->engine);
}

int convert(read_state *state, const std::uint8_t *data, std::size_t size,
            const psfft_options *options, psf_file *result, psfft_report *report) {
  int rc = ftf_check_bdf(data, size, report);
  if (rc == PSF_E_OK) rc = ftf_engine_open(&state->engine, report);
  if (rc == PSF_E_OK)
    rc = ftf_open_strike(&state->engine, data, size, options, &state->face, report);
  if (rc == PSF_E_OK) rc = ftf_make_plan(state->face, &state->plan, report);
  ftf_cell cell{};
  if (rc == PSF_E_OK) rc = ftf_measure_cell(state->face, &state->plan, options, &cell, report);
  if (rc == PSF_E_OK) rc = ftf_build(state->face, &state->plan, &cell, result, report);
  // FreeType's drivers often report a refused allocation as a broken or
  // unknown font; the engine record saw what really happened.
  if (rc != PSF_E_OK && state->engine.refused) rc = ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  return rc;
}

}  // namespace

int psfft_read(const std::uint8_t *data, std::size_t size, const psfft_options *options,
               psf_file *font, psfft_report *report) {
  report->fr_error[0] = '\0';
  const psfft_options defaults{};
  if (options == nullptr) options = &defaults;
  if (size == 0) return ftf_fail(report, PSFFT_E_FONT, "Font file is empty");
  if (size > 0x7FFFFFFF) return ftf_fail(report, PSFFT_E_LIMIT, "Font file is larger than 2 GiB");
  read_state state;
  psf_file result;
  psf_file_new(&result);
  const int rc = convert(&state, data, size, options, &result, report);
  release(&state);
  if (rc != PSF_E_OK) {
    psf_file_delete(&result);
    return rc;
  }
  psf_file_delete(font);
  *font = result;
  return PSF_E_OK;
}
