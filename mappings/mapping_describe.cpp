// Describing the built-in tables for a listing: a short text for each table
// and the aliases that lead to it.
#include <cstring>

#include "mappings.h"
#include "mappings_internal.h"

namespace {

// Pairs a built-in table's name with the text that the listing prints after it.
struct Description {
  const char *table;
  const char *text;
};

// Rows are matched by exact table name; a built-in table without a row here gets an empty
// description, and a row naming no built-in table is never printed.
constexpr Description descriptions[] = {
    {"8859-1", "ISO/IEC 8859-1, Latin-1, Western European"},
    {"8859-2", "ISO/IEC 8859-2, Latin-2, Central European"},
    {"8859-3", "ISO/IEC 8859-3, Latin-3, South European"},
    {"8859-4", "ISO/IEC 8859-4, Latin-4, North European"},
    {"8859-5", "ISO/IEC 8859-5, Latin/Cyrillic"},
    {"8859-6", "ISO/IEC 8859-6, Latin/Arabic"},
    {"8859-7", "ISO/IEC 8859-7, Latin/Greek"},
    {"8859-8", "ISO/IEC 8859-8, Latin/Hebrew"},
    {"8859-9", "ISO/IEC 8859-9, Latin-5, Turkish"},
    {"8859-10", "ISO/IEC 8859-10, Latin-6, Nordic"},
    {"8859-13", "ISO/IEC 8859-13, Latin-7, Baltic Rim"},
    {"8859-14", "ISO/IEC 8859-14, Latin-8, Celtic"},
    {"8859-15", "ISO/IEC 8859-15, Latin-9, Western European with the euro sign"},
    {"8859-16", "ISO/IEC 8859-16, Latin-10, South-Eastern European"},
    {"AMSTRAD", "Amstrad CPC character set"},
    {"BBCMICRO", "BBC Micro character set"},
    {"CP367", "US-ASCII"},
    {"CP437", "DOS, United States (the original IBM PC set)"},
    {"CP737", "DOS Greek"},
    {"CP775", "DOS Baltic Rim"},
    {"CP850", "DOS Latin-1, Western European"},
    {"CP852", "DOS Latin-2, Central European"},
    {"CP855", "DOS Cyrillic"},
    {"CP857", "DOS Turkish"},
    {"CP858", "DOS Latin-1 with the euro sign"},
    {"CP860", "DOS Portuguese"},
    {"CP861", "DOS Icelandic"},
    {"CP862", "DOS Hebrew"},
    {"CP863", "DOS Canadian French"},
    {"CP864", "DOS Arabic"},
    {"CP865", "DOS Nordic"},
    {"CP866", "DOS Cyrillic, Russian"},
    {"CP869", "DOS Greek 2"},
    {"CP874", "Thai"},
    {"CP1250", "Windows Central European"},
    {"CP1251", "Windows Cyrillic"},
    {"CP1252", "Windows Western European"},
    {"CP1253", "Windows Greek"},
    {"CP1254", "Windows Turkish"},
    {"CP1255", "Windows Hebrew"},
    {"CP1256", "Windows Arabic"},
    {"CP1257", "Windows Baltic"},
    {"CP1258", "Windows Vietnamese"},
    {"PCGEM", "GEM desktop character set"},
    {"PPC437", "Amstrad PPC, DOS United States"},
    {"PPC860", "Amstrad PPC, DOS Portuguese"},
    {"PPC865", "Amstrad PPC, DOS Nordic"},
    {"PPCGREEK", "Amstrad PPC, Greek"},
};

// Scans every row with strcmp and gives the first match, else the empty string, so the line still
// shows the padded name followed by one blank.
const char *description_of(const char *table) {
  for (const Description &row : descriptions)
    if (std::strcmp(row.table, table) == 0) return row.text;
  return "";
}

// Writes each alias of the table in both forms that lookup accepts, with and without its leading
// "CP" (row.alias + 2 skips it). For "8859-1" this gives "; also CP819, 819, CP28591, 28591".
// Nothing is written for a table without aliases.
void write_aliases(std::FILE *out, const char *table) {
  const char *separator = "; also ";
  for (const psf_alias &row : psf_aliases) {
    if (std::strcmp(row.table, table) != 0) continue;
    std::fprintf(out, "%s%s, %s", separator, row.alias, row.alias + 2);
    // Only the first alias is introduced by "; also "; the rest are joined by commas.
    separator = ", ";
  }
}

}  // namespace

// Full when cp_free_slot finds no empty slot, so cp_alloc would refuse any new file.
bool psf_mapping_registry_full(void) {
  return cp_free_slot() < 0;
}

// Compares pointers, not names, so a loaded file that has a built-in table's name is not reported
// as built-in.
bool psf_mapping_is_builtin(const psf_mapping *map) {
  for (const psf_mapping *const *table = builtin_codepages; *table != nullptr; ++table)
    if (*table == map) return true;
  return false;
}

void psf_describe_mappings(std::FILE *out) {
  for (const psf_mapping *const *table = builtin_codepages; *table != nullptr; ++table) {
    const char *name = (*table)->pm_name;
    // The name is left-justified in 9 columns, then one blank, so "CP437" is followed by five
    // blanks.
    std::fprintf(out, "%-9s %s", name, description_of(name));
    write_aliases(out, name);
    std::fputc('\n', out);
  }
}
