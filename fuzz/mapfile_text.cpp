// Fuzz target: the text mapping-file loader, which reads by file name.
#include "fuzz_support.h"
#include "mapping_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const char *path = fuzz::scratch_file(input.payload());
  if (path == nullptr) return 0;
  if (const psf_mapping *map = psf_load_uni(path, "fuzz")) fuzz::check_mapping(*map, "fuzz");
  fuzz::reset_mappings();
  return 0;
}
