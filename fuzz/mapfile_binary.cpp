// Fuzz target: the binary mapping-file loader, which reads by file name, and
// the lookup that hands a file that is not a binary map to the text loader.
#include "fuzz_support.h"
#include "mapping_support.h"
#include "mappings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const char *path = fuzz::scratch_file(input.payload());
  if (path == nullptr) return 0;
  if ((input.control() & 0x80) != 0) {
    // The path holds a '/', so lookup loads it as a file before anything else.
    if (const psf_mapping *map = psf_find_mapping(path)) fuzz::check_mapping(*map, path);
  } else if (const psf_mapping *map = psf_load_cp2(path, "fuzz")) {
    fuzz::check_mapping(*map, "fuzz");
  }
  fuzz::reset_mappings();
  return 0;
}
