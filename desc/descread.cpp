// Reading a text font description into a font: the line-by-line reader with
// its four states, the header and glyph section closes, and the glyph kept
// at the end of the input.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "desccodes.h"
#include "descdraw.h"
#include "desclines.h"
#include "descrows.h"
#include "descsyntax.h"
#include "descucs.h"
#include "psfalloc.h"
#include "psfdesc.h"

namespace {

enum class reader_state { before_header, header, glyph, bitmap };

// Header values in the order in which a missing one is reported.
enum header_field { VERSION, FLAGS, WIDTH, HEIGHT, LENGTH, HEADER_FIELDS };

constexpr std::string_view header_names[HEADER_FIELDS] = {"Version", "Flags", "Width", "Height",
                                                          "Length"};
constexpr const char *not_set_messages[HEADER_FIELDS] = {
    "Version not set", "Flags not set", "Width not set", "Height not set", "Length not set"};

constexpr std::int32_t MISSING = -1;
constexpr std::uint32_t MAX_UNICODE_GLYPH = 0xFFFF;  // the directory's glyph index is 16 bits

constexpr const char *INVALID_INPUT = "Invalid input format";

struct run_state {
  psf_file *psf;
  std::FILE *reports;
  std::int32_t header[HEADER_FIELDS];
  reader_state state;
  unsigned long long line_number;
  unsigned long long glyph;  // number of the current glyph section
  desc_canvas canvas;        // the working bitmap, psf_charlen bytes shared by every glyph
  char unicode[DESC_LINE_SIZE];
  bool unicode_read;  // the text is also in codes, read in form
  desc_codes codes;
};

[[gnu::format(printf, 2, 3)]] void report(const run_state &run, const char *format, ...) {
  if (run.reports == nullptr) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(run.reports, format, args);
  va_end(args);
}

const char *unexpected_section(const run_state &run) {
  report(run, "Line %llu: Unexpected %% line\n", run.line_number);
  return INVALID_INPUT;
}

const char *unknown_variable(const run_state &run, std::string_view name) {
  report(run, "Line %llu: Unknown variable name '%.*s'\n", run.line_number,
         static_cast<int>(name.size()), name.data());
  return INVALID_INPUT;
}

const char *not_a_variable(const run_state &run) {
  report(run, "Line %llu: Not a Variable: Value pair\n", run.line_number);
  return INVALID_INPUT;
}

const char *value_out_of_range(const run_state &run, std::string_view name) {
  report(run, "Line %llu: Value of '%.*s' is out of range\n", run.line_number,
         static_cast<int>(name.size()), name.data());
  return INVALID_INPUT;
}

const char *unicode_not_in_form(const run_state &run, std::string_view value) {
  report(run, "Line %llu: Unicode value is not in the form [xxxxxxxx]; or [xxxx+yyyy];: %.*s\n",
         run.line_number, static_cast<int>(value.size()), value.data());
  return INVALID_INPUT;
}

// Header values that no font could hold: glyphs without pixels, a negative
// glyph count, or a glyph or bitmap area beyond 32 bits.
const char *check_dimensions(const run_state &run) {
  if (run.header[WIDTH] <= 0) return "Width must be greater than 0";
  if (run.header[HEIGHT] <= 0) return "Height must be greater than 0";
  if (run.header[LENGTH] < 0) return "Length must not be negative";
  std::uint32_t row_bytes = (static_cast<std::uint32_t>(run.header[WIDTH]) + 7) / 8;
  std::uint32_t charlen, area;
  if (__builtin_mul_overflow(static_cast<std::uint32_t>(run.header[HEIGHT]), row_bytes, &charlen) ||
      __builtin_mul_overflow(static_cast<std::uint32_t>(run.header[LENGTH]), charlen, &area))
    return "Font is too large";
  return nullptr;
}

const char *close_header(run_state &run) {
  for (int field = VERSION; field < HEADER_FIELDS; ++field)
    if (run.header[field] == MISSING) return not_set_messages[field];
  if (run.header[VERSION] > 0) return "Versions greater than 0 are not supported";
  if (const char *refused = check_dimensions(run)) return refused;

  const auto width = static_cast<std::uint32_t>(run.header[WIDTH]);
  const auto height = static_cast<std::uint32_t>(run.header[HEIGHT]);
  int rc = psf_file_create(run.psf, width, height, static_cast<std::uint32_t>(run.header[LENGTH]),
                           static_cast<std::uint8_t>(run.header[FLAGS] & 1));
  if (rc != PSF_E_OK) return psf_error_string(rc);
  auto *bitmap = static_cast<std::uint8_t *>(psf_calloc(run.psf->psf_charlen, 1));
  if (bitmap == nullptr) return psf_error_string(PSF_E_NOMEM);

  run.canvas = desc_canvas{bitmap, width, height, (width + 7) / 8, 0, 0, false};
  run.state = reader_state::glyph;
  run.unicode[0] = '\0';
  return nullptr;
}

// Copies the working bitmap into the current glyph and applies the section's
// Unicode text. A section line reports a refused text with its number.
const char *store_glyph(run_state &run, bool at_section_line) {
  const psf_file &psf = *run.psf;
  if (run.glyph < psf.psf_length)
    std::memcpy(psf.psf_data + run.glyph * psf.psf_charlen, run.canvas.bitmap, psf.psf_charlen);
  if (run.unicode[0] == '\0') return nullptr;

  const auto glyph = static_cast<std::uint16_t>(run.glyph);
  int rc = run.glyph > MAX_UNICODE_GLYPH ? PSF_E_RANGE
           : run.unicode_read            ? desc_codes_add(run.psf, glyph, &run.codes)
                                         : psf_unicode_from_string(run.psf, glyph, run.unicode);
  if (rc == PSF_E_OK) return nullptr;
  if (at_section_line)
    report(run, "Line %llu: Failed to decode %s\n", run.line_number, run.unicode);
  return psf_error_string(rc);
}

const char *close_glyph(run_state &run) {
  if (const char *failed = store_glyph(run, true)) return failed;
  run.canvas.finished = false;
  run.state = reader_state::glyph;
  ++run.glyph;
  run.unicode[0] = '\0';
  return nullptr;
}

// Draws pixels of the current bitmap; a finished bitmap ends the state.
void add_pixels(run_state &run, std::string_view pixels) {
  desc_draw_pixels(&run.canvas, pixels);
  if (run.canvas.finished) run.state = reader_state::glyph;
}

const char *on_section(run_state &run, std::string_view line) {
  switch (run.state) {
    case reader_state::before_header:
      if (!desc_section_is(line, "PSF2")) return unexpected_section(run);
      run.state = reader_state::header;
      return nullptr;
    case reader_state::header:
      return close_header(run);
    case reader_state::glyph:
    case reader_state::bitmap:
      break;
  }
  return close_glyph(run);
}

const char *on_header_variable(run_state &run, const desc_line &line) {
  for (int field = VERSION; field < HEADER_FIELDS; ++field) {
    if (line.name != header_names[field]) continue;
    if (desc_parse_decimal(line.value, &run.header[field]) != desc_number::ok)
      return value_out_of_range(run, line.name);
    return nullptr;
  }
  return unknown_variable(run, line.name);
}

const char *on_glyph_variable(run_state &run, const desc_line &line) {
  if (line.name == "Unicode") {
    // A value in the usual form is read here once; any other is checked for
    // text that the notation would misread.
    run.unicode_read = desc_codes_read(line.value, &run.codes);
    if (!run.unicode_read && desc_unicode_misread(line.value))
      return unicode_not_in_form(run, line.value);
    // The value comes from a line, so it always fits.
    std::memcpy(run.unicode, line.value.data(), line.value.size());
    run.unicode[line.value.size()] = '\0';
    return nullptr;
  }
  if (line.name != "Bitmap") return unknown_variable(run, line.name);
  desc_canvas_restart(&run.canvas);
  run.state = reader_state::bitmap;
  add_pixels(run, line.value);
  return nullptr;
}

const char *on_variable(run_state &run, const desc_line &line) {
  switch (run.state) {
    case reader_state::header:
      return on_header_variable(run, line);
    case reader_state::glyph:
      return on_glyph_variable(run, line);
    case reader_state::before_header:
    case reader_state::bitmap:
      break;
  }
  return unknown_variable(run, line.name);
}

const char *on_pixels(run_state &run, std::string_view pixels) {
  if (run.state != reader_state::bitmap) return not_a_variable(run);
  add_pixels(run, pixels);
  return nullptr;
}

const char *on_line(run_state &run, std::string_view text) {
  const desc_line line = desc_classify(text);
  switch (line.kind) {
    case desc_line_kind::section:
      return on_section(run, text);
    case desc_line_kind::variable:
      return on_variable(run, line);
    case desc_line_kind::pixels:
      break;
  }
  return on_pixels(run, line.value);
}

// Most lines of a description are rows of pixels: in a bitmap they are
// drawn a byte at a time without being sorted out first, straight from the
// reader's data while they lie whole in it.
const char *read_lines(run_state &run, desc_lines *lines) {
  char buf[DESC_LINE_SIZE];
  std::string_view text;
  for (;;) {
    if (run.state == reader_state::bitmap) {
      run.line_number += desc_take_rows(lines, &run.canvas);
      if (run.canvas.finished) {
        run.state = reader_state::glyph;
        continue;
      }
    }
    if (!desc_read_line(lines, buf, &text)) break;
    ++run.line_number;
    if (run.state == reader_state::bitmap && desc_draw_row(&run.canvas, text)) {
      if (run.canvas.finished) run.state = reader_state::glyph;
      continue;
    }
    // A line of pixels alone has nothing to strip or sort out.
    const char *failed = nullptr;
    if (desc_only_pixels(text)) {
      failed = on_pixels(run, text);
    } else {
      const std::string_view kept = desc_strip_comment(text);
      if (kept.empty()) continue;
      if (desc_section_is(kept, "STOP")) break;
      failed = on_line(run, kept);
    }
    if (failed != nullptr) return failed;
  }
  return nullptr;
}

// Reads every line, then keeps a last section whose bitmap is complete. The
// font is left empty on failure.
const char *read_description(psf_file *font, desc_lines *lines, std::FILE *reports) {
  psf_file_new(font);
  run_state run{};
  run.psf = font;
  run.reports = reports;
  for (std::int32_t &value : run.header)
    value = MISSING;
  run.state = reader_state::before_header;

  const char *message = read_lines(run, lines);
  if (message == nullptr && run.state == reader_state::glyph && run.canvas.finished)
    message = store_glyph(run, false);
  psf_free(run.canvas.bitmap);
  if (message != nullptr) psf_file_delete(font);
  return message;
}

}  // namespace

const char *psf_text_read(psf_file *font, std::FILE *input, std::FILE *reports) {
  desc_lines lines;
  if (!desc_lines_open_stream(&lines, input)) {
    psf_file_new(font);
    return psf_error_string(PSF_E_NOMEM);
  }
  const char *message = read_description(font, &lines, reports);
  desc_lines_close(&lines);
  return message;
}

const char *psf_text_read_memory(psf_file *font, const char *text, std::size_t size,
                                 std::FILE *reports) {
  desc_lines lines;
  desc_lines_open_memory(&lines, text, size);
  return read_description(font, &lines, reports);
}
