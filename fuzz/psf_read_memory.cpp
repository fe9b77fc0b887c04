// Fuzz target: the PSF reader over a memory area.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const auto payload = input.payload();
  psf_file font;
  psf_file_new(&font);
  const int rc = psf_memory_read(&font, payload.data(), static_cast<std::uint32_t>(payload.size()));
  if (rc == PSF_E_OK) fuzz::check_font(font);
  psf_file_delete(&font);
  return 0;
}
