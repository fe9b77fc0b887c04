// glyvane's input: the whole input is read into memory (inflated when it is
// gzip data), its format is told by its content, and the matching reader
// builds the font. A description typed at a terminal is read line by line,
// so that a "%STOP" line ends it at once.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "ftfont.h"
#include "glyvane.h"
#include "psfdesc.h"
#include "psfgzip.h"

namespace {

enum class input_kind { description, psf, cpi, other };

std::string message;

bool starts_with(const std::uint8_t *data, std::size_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// PSF and CPI files by their magic; BDF by its first keyword; anything else
// without a zero byte near its start is taken as a description (as every
// text glyvane read before it knew other formats), the rest goes to FreeType.
input_kind kind_of(const std::uint8_t *data, std::size_t size) {
  if (starts_with(data, size, "\x36\x04") || starts_with(data, size, "\x72\xB5\x4A\x86"))
    return input_kind::psf;
  if (starts_with(data, size,
                  "\xFF"
                  "FONT   ") ||
      starts_with(data, size,
                  "\xFF"
                  "FONT.NT") ||
      starts_with(data, size,
                  "\x7F"
                  "DRFONT "))
    return input_kind::cpi;
  if (starts_with(data, size, "STARTFONT")) return input_kind::other;
  const std::size_t head = size < 4096 ? size : 4096;
  return std::memchr(data, 0, head) == nullptr ? input_kind::description : input_kind::other;
}

const char *named(const char *name, const std::string &text) {
  message = std::string(name) + ": " + text;
  return message.c_str();
}

const char *psf_failure(const char *name, int rc) {
  static char text[4200];
  return psf_read_message(rc, name, text, sizeof text);
}

const char *read_psf(const psf_buffer &bytes, const char *name, psf_file *font) {
  if (bytes.pb_size > UINT32_MAX) return named(name, "File is too large for a PSF font");
  const int rc = psf_memory_read(font, bytes.pb_data, static_cast<std::uint32_t>(bytes.pb_size));
  return rc == PSF_E_OK ? nullptr : psf_failure(name, rc);
}

void print_warning(void *context, const char *text) {
  std::fprintf(stderr, "Warning: %s: %s\n", static_cast<const char *>(context), text);
}

const char *read_freetype(const psf_buffer &bytes, const char *name, const glyvane_options &o,
                          psf_file *font) {
  psfft_report report;
  psfft_report_init(&report, print_warning, const_cast<char *>(name));
  const psfft_options options{o.height, o.width};
  const int rc = psfft_read(bytes.pb_data, bytes.pb_size, &options, font, &report);
  if (rc == PSF_E_OK) return nullptr;
  if (rc == PSF_E_NOMEM) return psf_error_string(rc);
  // FreeType could make nothing of these bytes, and none of the toolkit's
  // own readers knew them either.
  if (rc == PSFFT_E_FONT && std::strncmp(report.fr_error, "not a font FreeType", 19) == 0) {
    return named(name, std::string("not a font glyvane reads (expected a text font description, "
                                   "a PSF1 or PSF2 font, a CPI file, or a font FreeType reads: "
                                   "BDF, PCF, Windows FNT or FON, OpenType bitmaps): ") +
                           report.fr_error);
  }
  return named(name, report.fr_error);
}

const char *read_bytes(const psf_buffer &bytes, const char *name, const glyvane_options &o,
                       psf_file *font, bool *chose_codepage) {
  switch (kind_of(bytes.pb_data, bytes.pb_size)) {
    case input_kind::psf:
      return read_psf(bytes, name, font);
    case input_kind::cpi:
      *chose_codepage = true;
      return glyvane_from_cpi(bytes.pb_data, bytes.pb_size, name, o, font);
    case input_kind::description:
      return psf_text_read_memory(font, reinterpret_cast<const char *>(bytes.pb_data),
                                  bytes.pb_size, stderr);
    case input_kind::other:
      break;
  }
  return read_freetype(bytes, name, o, font);
}

// The buffer of one run, released on every way out.
struct input_bytes {
  psf_buffer buffer;
  input_bytes() { psf_buffer_new(&buffer); }
  ~input_bytes() { psf_buffer_delete(&buffer); }
  input_bytes(const input_bytes &) = delete;
  input_bytes &operator=(const input_bytes &) = delete;
};

}  // namespace

namespace {

bool is_regular_file(std::FILE *input) {
  struct stat status;
  return fstat(fileno(input), &status) == 0 && S_ISREG(status.st_mode);
}

// A regular file can be looked at and read again from its start: a
// description or a plain PSF font is then read straight from it, without
// holding the whole file in memory first. Null with *done false for the
// other formats.
const char *read_regular_file(std::FILE *input, const char *name, psf_file *font, bool *done) {
  *done = false;
  const off_t start = ftello(input);
  std::uint8_t head[4096];
  const std::size_t got = std::fread(head, 1, sizeof head, input);
  if (start < 0 || std::ferror(input) || fseeko(input, start, SEEK_SET) != 0) return nullptr;
  if (got > 0 && head[0] == 0x1F) return nullptr;  // gzip data
  const input_kind kind = kind_of(head, got);
  if (kind == input_kind::description) {
    *done = true;
    return psf_text_read(font, input, stderr);
  }
  if (kind == input_kind::psf) {
    *done = true;
    const int rc = psf_file_read(font, input);
    return rc == PSF_E_OK ? nullptr : psf_failure(name, rc);
  }
  return nullptr;
}

}  // namespace

const char *glyvane_read_input(std::FILE *input, const char *name, const glyvane_options &options,
                               psf_file *font, bool *chose_codepage) {
  psf_file_delete(font);
  *chose_codepage = false;
  if (isatty(fileno(input))) return psf_text_read(font, input, stderr);
  if (is_regular_file(input)) {
    bool done = false;
    const char *failed = read_regular_file(input, name, font, &done);
    if (done) return failed;
    psf_file_delete(font);
  }
  input_bytes bytes;
  psf_gzip_error error{};
  if (psf_read_stream(input, &bytes.buffer, &error) != PSF_GZ_OK) {
    char text[512];
    message = psf_gzip_message(&error, name, text, sizeof text);
    return message.c_str();
  }
  return read_bytes(bytes.buffer, name, options, font, chose_codepage);
}
