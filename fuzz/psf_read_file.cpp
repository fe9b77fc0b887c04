// Fuzz target: the PSF reader over every kind of source it meets. The same
// bytes read from a memory area, a regular file (whose size the reader
// learns), a memory stream and a real pipe (both of unknown size, where the
// bitmap area grows as the bytes arrive) must give the same font or the same
// error. An input that makes an allocation fail (control bit 4) may end in
// PSF_E_NOMEM on some paths; the paths that succeed still agree.
#include <cerrno>
#include <cstdio>
#include <optional>

#include "font_snapshot.h"
#include "fuzz_support.h"
#include "pipe_stream.h"

namespace {

struct Outcome {
  int rc = PSF_E_OK;
  int error = 0;  // errno of PSF_E_ERRNO
  std::optional<fuzz::FontSnapshot> font;
};

Outcome finish(psf_file &font, int rc) {
  Outcome outcome{rc, rc == PSF_E_ERRNO ? errno : 0, std::nullopt};
  if (rc == PSF_E_OK) {
    fuzz::check_font(font);
    outcome.font = fuzz::snapshot(font);
  }
  psf_file_delete(&font);
  return outcome;
}

Outcome read_memory(std::span<const std::uint8_t> bytes) {
  psf_file font;
  psf_file_new(&font);
  const int rc = psf_memory_read(&font, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return finish(font, rc);
}

Outcome read_stream(std::FILE *fp) {
  psf_file font;
  psf_file_new(&font);
  errno = 0;
  const int rc = psf_file_read(&font, fp);
  return finish(font, rc);
}

std::optional<Outcome> read_file(std::span<const std::uint8_t> bytes) {
  const char *path = fuzz::scratch_file(bytes);
  if (path == nullptr) return std::nullopt;
  std::FILE *fp = std::fopen(path, "rb");
  if (fp == nullptr) return std::nullopt;
  Outcome outcome = read_stream(fp);
  std::fclose(fp);
  return outcome;
}

std::optional<Outcome> read_memory_stream(std::span<const std::uint8_t> bytes) {
  std::FILE *fp = fmemopen(const_cast<std::uint8_t *>(bytes.data()), bytes.size(), "rb");
  if (fp == nullptr) return std::nullopt;
  Outcome outcome = read_stream(fp);
  std::fclose(fp);
  return outcome;
}

std::optional<Outcome> read_pipe(std::span<const std::uint8_t> bytes) {
  fuzz::PipeStream pipe(bytes);
  if (pipe.stream() == nullptr) return std::nullopt;
  return read_stream(pipe.stream());
}

void check_same(const Outcome &want, const std::optional<Outcome> &got, bool failing) {
  if (!got) return;
  if (failing && (want.rc == PSF_E_NOMEM || got->rc == PSF_E_NOMEM)) return;
  FUZZ_CHECK(want.rc == got->rc);
  FUZZ_CHECK(want.error == got->error);
  FUZZ_CHECK(want.font == got->font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  const bool failing = (input.control() & 0x10) != 0;
  const Outcome memory = read_memory(payload);
  check_same(memory, read_file(payload), failing);
  check_same(memory, read_memory_stream(payload), failing);
  check_same(memory, read_pipe(payload), failing);
  return 0;
}
