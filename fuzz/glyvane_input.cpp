// glyvane's intake of any input: the format told from the bytes (text
// description, PSF, CPI, or a font for FreeType), read from a regular file
// (read in place), from a pipe (read whole first) and gzip-compressed. The
// three must give the same font or the same message.
#include <cstring>
#include <string>
#include <vector>

#include "font_snapshot.h"
#include "fuzz_support.h"
#include "glyvane.h"
#include "gzip_writer.h"
#include "pipe_stream.h"

namespace {

struct Outcome {
  std::string message;  // empty on success
  fuzz::FontSnapshot font;
};

Outcome read_from(std::FILE *stream, const glyvane_options &options) {
  psf_file font;
  psf_file_new(&font);
  bool chose_codepage = false;
  const char *message = glyvane_read_input(stream, "input", options, &font, &chose_codepage);
  Outcome outcome;
  if (message != nullptr) {
    outcome.message = message;
  } else {
    outcome.font = fuzz::snapshot(font);
  }
  psf_file_delete(&font);
  return outcome;
}

Outcome from_file(std::span<const std::uint8_t> bytes, const glyvane_options &options) {
  const char *path = fuzz::scratch_file(bytes);
  if (path == nullptr) return {"no scratch file", {}};
  std::FILE *file = std::fopen(path, "rb");
  if (file == nullptr) return {"no scratch file", {}};
  Outcome outcome = read_from(file, options);
  std::fclose(file);
  return outcome;
}

Outcome from_pipe(std::span<const std::uint8_t> bytes, const glyvane_options &options) {
  fuzz::PipeStream pipe(bytes);
  if (pipe.stream() == nullptr) return {"no pipe", {}};
  Outcome outcome = read_from(pipe.stream(), options);
  pipe.close();
  return outcome;
}

// The messages name what could not be read; a compressed input may fail in
// its compression instead, which says so.
bool is_gzip_failure(const std::string &message) {
  return message.find("gzip data") != std::string::npos ||
         message.find("expands to more than") != std::string::npos;
}

bool ran_out(const Outcome &outcome) {
  return outcome.message.find("Out of memory") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input input(data, size);
  // Bits 5 and 6 of the control byte choose among the options that change
  // how a font is taken from a CPI file or a FreeType font.
  glyvane_options options;
  if (input.control() & 0x20) options.codepage = "437";
  if (input.control() & 0x40) options.height = 16;
  const Outcome file = from_file(input.payload(), options);
  const Outcome pipe = from_pipe(input.payload(), options);
  input.stop_failing();
  // Out of memory may strike in one reading and not in the other.
  if (ran_out(file) || ran_out(pipe)) return 0;
  FUZZ_CHECK(file.message == pipe.message);
  FUZZ_CHECK(file.font == pipe.font);

  // Input that is gzip data already is inflated once, not twice.
  if (!input.payload().empty() && input.payload()[0] == 0x1F) return 0;
  const std::vector<std::uint8_t> packed = fuzz::gzip_bytes(input.payload(), 1, 6);
  if (packed.empty()) return 0;
  const Outcome unpacked = from_pipe(packed, options);
  if (is_gzip_failure(unpacked.message) || ran_out(unpacked)) return 0;
  FUZZ_CHECK(unpacked.message == file.message);
  FUZZ_CHECK(unpacked.font == file.font);
  return 0;
}
