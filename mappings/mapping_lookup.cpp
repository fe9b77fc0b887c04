// Finding a mapping by the name a user gives: a loaded mapping, a file name,
// an alias, a built-in table's name or bare number, and last a file again.
#include <cstring>

#include "mappings.h"
#include "mappings_internal.h"

namespace {

using Alias = psf_alias;

}  // namespace

// Every alias begins with "CP" and names a built-in table.
constexpr psf_alias psf_aliases[] = {
    {"CP813", "8859-7"},    {"CP819", "8859-1"},    {"CP912", "8859-2"},    {"CP913", "8859-3"},
    {"CP914", "8859-4"},    {"CP915", "8859-5"},    {"CP916", "8859-8"},    {"CP919", "8859-10"},
    {"CP920", "8859-9"},    {"CP28591", "8859-1"},  {"CP28592", "8859-2"},  {"CP28593", "8859-3"},
    {"CP28594", "8859-4"},  {"CP28595", "8859-5"},  {"CP28596", "8859-6"},  {"CP28597", "8859-7"},
    {"CP28599", "8859-9"},  {"CP28600", "8859-10"}, {"CP28603", "8859-13"}, {"CP28604", "8859-14"},
    {"CP28605", "8859-15"}, {"CP28606", "8859-16"},
};

namespace {

bool same(const char *a, const char *b) {
  return std::strcmp(a, b) == 0;
}

// The text behind a leading "CP", or null when there is none.
const char *after_cp(const char *name) {
  return std::strncmp(name, "CP", 2) == 0 ? name + 2 : nullptr;
}

const psf_mapping *find_loaded(const char *name) {
  for (int slot = 0; slot < CODEPAGE_SLOTS && codepages[slot] != nullptr; ++slot) {
    if (same(codepages[slot]->pm_name, name)) return codepages[slot];
  }
  return nullptr;
}

// The table name an alias stands for ("CP819" or "819"), else name itself.
const char *resolve_alias(const char *name) {
  for (const Alias &row : psf_aliases) {
    const char *number = after_cp(row.alias);
    if (same(row.alias, name) || (number != nullptr && same(number, name))) return row.table;
  }
  return name;
}

const psf_mapping *find_builtin(const char *name) {
  for (const psf_mapping *const *table = builtin_codepages; *table != nullptr; ++table) {
    if (same((*table)->pm_name, name)) return *table;
  }
  return nullptr;
}

// "437" finds "CP437".
const psf_mapping *find_builtin_number(const char *name) {
  if (name[0] < '0' || name[0] > '9') return nullptr;
  for (const psf_mapping *const *table = builtin_codepages; *table != nullptr; ++table) {
    const char *number = after_cp((*table)->pm_name);
    if (number != nullptr && same(number, name)) return *table;
  }
  return nullptr;
}

}  // namespace

const psf_mapping *psf_find_mapping(const char *name) {
  psf_mapping_memory_short = false;
  if (name == nullptr) return nullptr;
  if (const psf_mapping *map = find_loaded(name)) return map;
  // A name with a path character is tried as a file first. No alias or table
  // name holds one, so trying it again at the end would only read the same
  // file twice (and report a file in error twice).
  const bool tried_as_file = std::strpbrk(name, "./\\:") != nullptr;
  if (tried_as_file) {
    if (const psf_mapping *map = psf_load_cp(name, name)) return map;
  }
  name = resolve_alias(name);
  if (const psf_mapping *map = find_builtin(name)) return map;
  if (const psf_mapping *map = find_builtin_number(name)) return map;
  return tried_as_file ? nullptr : psf_load_cp(name, name);
}

void psf_list_mappings(std::FILE *out) {
  for (const psf_mapping *const *table = builtin_codepages; *table != nullptr; ++table) {
    std::fprintf(out, "%s ", (*table)->pm_name);
  }
  for (int slot = 0; slot < CODEPAGE_SLOTS && codepages[slot] != nullptr; ++slot) {
    std::fprintf(out, "%s ", codepages[slot]->pm_name);
  }
  for (const Alias &row : psf_aliases)
    std::fprintf(out, "%s ", row.alias);
}
