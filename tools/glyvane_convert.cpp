// Compiling a text font description into a PSF font: the line-by-line reader
// with its four states, the header and glyph section closes, the pixels, and
// writing the font at the end of the input.
#include "glyvane_convert.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "glyvane_text.h"
#include "psfalloc.h"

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
  std::int32_t header[HEADER_FIELDS];
  reader_state state;
  unsigned long long line_number;
  unsigned long long glyph;  // number of the current glyph section
  std::uint32_t row_bytes;
  std::uint8_t *bitmap;  // psf_charlen bytes, shared by every glyph
  std::uint32_t row;
  std::uint32_t column;
  bool finished;  // the current section's bitmap is complete
  char unicode[GLYVANE_LINE_SIZE];
};

const char *unexpected_section(const run_state &run) {
  std::fprintf(stderr, "Line %llu: Unexpected %% line\n", run.line_number);
  return INVALID_INPUT;
}

const char *unknown_variable(const run_state &run, std::string_view name) {
  std::fprintf(stderr, "Line %llu: Unknown variable name '%.*s'\n", run.line_number,
               static_cast<int>(name.size()), name.data());
  return INVALID_INPUT;
}

const char *not_a_variable(const run_state &run) {
  std::fprintf(stderr, "Line %llu: Not a Variable: Value pair\n", run.line_number);
  return INVALID_INPUT;
}

const char *value_out_of_range(const run_state &run, std::string_view name) {
  std::fprintf(stderr, "Line %llu: Value of '%.*s' is out of range\n", run.line_number,
               static_cast<int>(name.size()), name.data());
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
  int rc = psf_file_create(run.psf, width, static_cast<std::uint32_t>(run.header[HEIGHT]),
                           static_cast<std::uint32_t>(run.header[LENGTH]),
                           static_cast<std::uint8_t>(run.header[FLAGS] & 1));
  if (rc != PSF_E_OK) return psf_error_string(rc);
  run.bitmap = static_cast<std::uint8_t *>(psf_calloc(run.psf->psf_charlen, 1));
  if (run.bitmap == nullptr) return psf_error_string(PSF_E_NOMEM);

  run.state = reader_state::glyph;
  run.unicode[0] = '\0';
  run.row_bytes = (width + 7) / 8;
  return nullptr;
}

// Copies the working bitmap into the current glyph and applies the section's
// Unicode text. A section line reports a refused text with its number.
const char *store_glyph(run_state &run, bool at_section_line) {
  const psf_file &psf = *run.psf;
  if (run.glyph < psf.psf_length)
    std::memcpy(psf.psf_data + run.glyph * psf.psf_charlen, run.bitmap, psf.psf_charlen);
  if (run.unicode[0] == '\0') return nullptr;

  int rc =
      run.glyph > MAX_UNICODE_GLYPH
          ? PSF_E_RANGE
          : psf_unicode_from_string(run.psf, static_cast<std::uint16_t>(run.glyph), run.unicode);
  if (rc == PSF_E_OK) return nullptr;
  if (at_section_line)
    std::fprintf(stderr, "Line %llu: Failed to decode %s\n", run.line_number, run.unicode);
  return psf_error_string(rc);
}

const char *close_glyph(run_state &run) {
  if (const char *failed = store_glyph(run, true)) return failed;
  run.finished = false;
  run.state = reader_state::glyph;
  ++run.glyph;
  run.unicode[0] = '\0';
  return nullptr;
}

// Row and column live in locals here: stores through the bitmap's byte
// pointer could change any run field as far as the compiler knows. Whole
// bytes of a row, drawn by eight pixel characters in a row, are set at once.
void add_pixels(run_state &run, std::string_view pixels) {
  const std::uint32_t width = run.psf->psf_width;
  const std::uint32_t height = run.psf->psf_height;
  std::uint8_t *row_start = run.bitmap + std::size_t{run.row} * run.row_bytes;
  std::uint32_t row = run.row;
  std::uint32_t column = run.column;
  for (std::size_t at = 0; at < pixels.size();) {
    int whole = -1;
    if (column % 8 == 0 && width - column >= 8 && pixels.size() - at >= 8)
      whole = glyvane_eight_pixels(pixels.data() + at);
    if (whole >= 0) {
      row_start[column / 8] = static_cast<std::uint8_t>(whole);
      column += 8;
      at += 8;
    } else {
      const char c = pixels[at++];
      if (c != '#' && c != '-') continue;
      std::uint8_t &byte = row_start[column / 8];
      const auto mask = static_cast<std::uint8_t>(0x80u >> (column % 8));
      byte = static_cast<std::uint8_t>(c == '#' ? byte | mask : byte & ~mask);
      ++column;
    }
    if (column == width) {
      column = 0;
      row_start += run.row_bytes;
      if (++row == height) {
        run.finished = true;
        run.state = reader_state::glyph;
        break;
      }
    }
  }
  run.row = row;
  run.column = column;
}

const char *on_section(run_state &run, std::string_view line) {
  switch (run.state) {
    case reader_state::before_header:
      if (!glyvane_section_is(line, "PSF2")) return unexpected_section(run);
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

const char *on_header_variable(run_state &run, const glyvane_line &line) {
  for (int field = VERSION; field < HEADER_FIELDS; ++field) {
    if (line.name != header_names[field]) continue;
    if (glyvane_parse_decimal(line.value, &run.header[field]) != glyvane_number::ok)
      return value_out_of_range(run, line.name);
    return nullptr;
  }
  return unknown_variable(run, line.name);
}

const char *on_glyph_variable(run_state &run, const glyvane_line &line) {
  if (line.name == "Unicode") {
    // The value comes from the line buffer, so it always fits.
    std::memcpy(run.unicode, line.value.data(), line.value.size());
    run.unicode[line.value.size()] = '\0';
    return nullptr;
  }
  if (line.name != "Bitmap") return unknown_variable(run, line.name);
  run.row = 0;
  run.column = 0;
  run.finished = false;
  run.state = reader_state::bitmap;
  add_pixels(run, line.value);
  return nullptr;
}

const char *on_variable(run_state &run, const glyvane_line &line) {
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
  const glyvane_line line = glyvane_classify(text);
  switch (line.kind) {
    case glyvane_line_kind::section:
      return on_section(run, text);
    case glyvane_line_kind::variable:
      return on_variable(run, line);
    case glyvane_line_kind::pixels:
      break;
  }
  return on_pixels(run, line.value);
}

// The end of the input: keeps a last section whose bitmap is complete, then
// reshapes and writes the font.
const char *finish(run_state &run, std::FILE *output, bool force_v1, bool force_v2) {
  if (run.state == reader_state::glyph && run.finished)
    if (const char *failed = store_glyph(run, false)) return failed;
  if (force_v1) {
    int rc = psf_force_v1(run.psf);
    if (rc != PSF_E_OK) return psf_error_string(rc);
  }
  if (force_v2) psf_force_v2(run.psf);
  int rc = psf_file_write(run.psf, output);
  if (rc == PSF_E_OK && std::fflush(output) != 0) rc = PSF_E_ERRNO;
  return rc == PSF_E_OK ? nullptr : psf_error_string(rc);
}

// Most lines of a description are rows of pixels, eight characters or a few
// times eight that fill whole bytes of one row: each eight are checked and
// turned into their byte in one step, and the bytes go into the row once the
// whole line has proved to be pixels. False, with nothing drawn, for a line
// of any other content or shape.
bool draw_whole_bytes(run_state &run, std::string_view line) {
  const std::uint32_t width = run.psf->psf_width;
  const std::uint32_t column = run.column;
  if (line.empty() || line.size() % 8 != 0 || column % 8 != 0 || width - column < line.size())
    return false;
  std::uint8_t bytes[GLYVANE_LINE_SIZE / 8];
  const std::size_t count = line.size() / 8;
  for (std::size_t i = 0; i < count; ++i) {
    const int byte = glyvane_eight_pixels(line.data() + 8 * i);
    if (byte < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(byte);
  }
  std::uint8_t *const out = run.bitmap + std::size_t{run.row} * run.row_bytes + column / 8;
  if (count == 1)
    *out = bytes[0];  // the usual row of a narrow font, without a call
  else
    std::memcpy(out, bytes, count);
  if (column + line.size() < width) {
    run.column = column + static_cast<std::uint32_t>(line.size());
  } else {
    run.column = 0;
    if (++run.row == run.psf->psf_height) {
      run.finished = true;
      run.state = reader_state::glyph;
    }
  }
  return true;
}

const char *read_description(run_state &run, std::FILE *input) {
  const std::unique_ptr<glyvane_reader> reader(new (std::nothrow) glyvane_reader);
  if (reader == nullptr) return psf_error_string(PSF_E_NOMEM);
  glyvane_reader_init(reader.get(), input);
  char buf[GLYVANE_LINE_SIZE];
  std::string_view text;
  while (glyvane_read_line(reader.get(), buf, &text)) {
    ++run.line_number;
    if (run.state == reader_state::bitmap && draw_whole_bytes(run, text)) continue;
    // A line of pixels alone has nothing to strip or sort out.
    const char *failed = nullptr;
    if (glyvane_only_pixels(text)) {
      failed = on_pixels(run, text);
    } else {
      const std::string_view kept = glyvane_strip_comment(text);
      if (kept.empty()) continue;
      if (glyvane_section_is(kept, "STOP")) break;
      failed = on_line(run, kept);
    }
    if (failed != nullptr) return failed;
  }
  return nullptr;
}

}  // namespace

const char *glyvane_convert(psf_file *font, std::FILE *input, std::FILE *output, bool force_v1,
                            bool force_v2) {
  psf_file_new(font);
  run_state run{};
  run.psf = font;
  for (std::int32_t &value : run.header)
    value = MISSING;
  run.state = reader_state::before_header;

  const char *message = read_description(run, input);
  if (message == nullptr) message = finish(run, output, force_v1, force_v2);
  psf_free(run.bitmap);
  psf_file_delete(font);
  return message;
}
