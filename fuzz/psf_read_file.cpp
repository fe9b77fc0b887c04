// Fuzz target: the PSF reader over a stdio stream: a regular file, whose size
// the reader can learn, or, with bit 7 of the control byte set, a stream of
// unknown size like a pipe, whose bitmap area grows as the bytes arrive.
#include <cstdio>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  std::FILE *fp = nullptr;
  if ((input.control() & 0x80) != 0) {
    fp = fmemopen(const_cast<std::uint8_t *>(payload.data()), payload.size(), "rb");
  } else if (const char *path = fuzz::scratch_file(payload)) {
    fp = std::fopen(path, "rb");
  }
  if (fp == nullptr) return 0;
  psf_file font;
  psf_file_new(&font);
  const int rc = psf_file_read(&font, fp);
  std::fclose(fp);
  if (rc == PSF_E_OK) fuzz::check_font(font);
  psf_file_delete(&font);
  return 0;
}
