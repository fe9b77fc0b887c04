// Checks and cleanup shared by the mapping-file fuzz targets.
#include "mapping_support.h"

#include <cstring>

#include "fuzz_support.h"
#include "psfalloc.h"

namespace fuzz {

void check_mapping(const psf_mapping &map, const char *name) {
  FUZZ_CHECK(std::strcmp(map.pm_name, name) == 0);
  for (const std::uint32_t *list : map.pm_lists) {
    FUZZ_CHECK(list != nullptr);
    // Walking to each terminator is the whole check; the values themselves are not examined.
    while (*list != PSF_MAP_END)
      ++list;
  }
}

MappingLists lists_of(const psf_mapping &map) {
  MappingLists lists;
  // One list per slot of pm_lists, in slot order, terminator left out.
  for (const std::uint32_t *list : map.pm_lists) {
    lists.emplace_back();
    for (; *list != PSF_MAP_END; ++list)
      lists.back().push_back(*list);
  }
  return lists;
}

void reset_mappings() {
  // The slot is taken by reference so that the registry stops holding the freed pointer.
  for (psf_mapping *&slot : codepages) {
    psf_free(slot);
    slot = nullptr;
  }
}

}  // namespace fuzz
