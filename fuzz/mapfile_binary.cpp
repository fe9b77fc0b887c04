// Fuzz target: the binary mapping-file loader, which reads by file name, and
// the lookup that hands a file that is not a binary map to the text loader
// (control bit 7). A reader of a few lines here, written from the format
// alone, says whether the file is a binary map and which lists it holds; the
// loader must agree value for value.
#include <climits>
#include <cstring>
#include <optional>
#include <span>

#include "fuzz_support.h"
#include "mapping_support.h"
#include "mappings.h"

namespace {

// A 128-byte header: the magic text with its NUL in bytes 0 to 24, a value
// count in bytes 64 to 67 (at most INT_MAX). Then little-endian 32-bit
// values: the lists of codes 0 to 255, each ended by 0xFFFF. Lists that the
// data does not reach are empty; a partial value at the end is ignored.
std::optional<fuzz::MappingLists> reference(std::span<const std::uint8_t> file) {
  static constexpr char magic[] = "VORNDALE CODEPAGE MAP\r\n\x1a";
  if (file.size() < 128 || std::memcmp(file.data(), magic, sizeof magic) != 0) return std::nullopt;
  auto value_at = [&](std::size_t pos) {
    return std::uint32_t{file[pos]} | std::uint32_t{file[pos + 1]} << 8 |
           std::uint32_t{file[pos + 2]} << 16 | std::uint32_t{file[pos + 3]} << 24;
  };
  if (value_at(64) > INT_MAX) return std::nullopt;
  fuzz::MappingLists lists(256);
  std::size_t pos = 128;
  for (auto &list : lists) {
    for (; file.size() - pos >= 4; pos += 4) {
      const std::uint32_t value = value_at(pos);
      if (value == PSF_MAP_END) {
        pos += 4;
        break;
      }
      list.push_back(value);
    }
  }
  return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const fuzz::Input input(data, size);
  const char *path = fuzz::scratch_file(input.payload());
  if (path == nullptr) return 0;
  const bool failing = (input.control() & 0x10) != 0;
  const auto want = reference(input.payload());
  const psf_mapping *map = nullptr;
  const char *name = "fuzz";
  if ((input.control() & 0x80) != 0) {
    // The path holds a '/', so lookup loads it as a file before anything else.
    map = psf_find_mapping(path);
    name = path;
  } else {
    map = psf_load_cp2(path, name);
    // Nothing but a binary map loads here.
    FUZZ_CHECK(map == nullptr || want);
  }
  if (map != nullptr) fuzz::check_mapping(*map, name);
  if (want && !failing) FUZZ_CHECK(map != nullptr);
  if (want && map != nullptr) FUZZ_CHECK(fuzz::lists_of(*map) == *want);
  fuzz::reset_mappings();
  return 0;
}
