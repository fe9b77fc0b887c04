// From character codes to Unicode values: the font's Unicode character map,
// or its declared encoding (BDF/PCF charset properties, the character set of
// a Windows font) through a built-in codepage table.
#include <ft2build.h>
#include FT_BDF_H
#include FT_WINFONTS_H

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "ftinternal.h"
#include "mappings.h"
#include "psfalloc.h"

namespace {

struct winfnt_charset {
  std::uint8_t charset;
  const char *table;
};

// Windows character sets and the codepages that carry them. OEM fonts are
// taken as codepage 437, the OEM codepage of the fonts Windows ships; the
// double-byte sets, Symbol and Mac Roman have no table here.
constexpr winfnt_charset winfnt_charsets[] = {
    {0, "CP1252"},   {161, "CP1253"}, {162, "CP1254"}, {163, "CP1258"},
    {177, "CP1255"}, {178, "CP1256"}, {186, "CP1257"}, {204, "CP1251"},
    {222, "CP874"},  {238, "CP1250"}, {255, "CP437"},
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A codepage table by its built-in name, never a mapping file: the name comes
// from the font, which must not make the reader open files.
const psf_mapping *builtin_table(const char *name) {
  for (const psf_mapping *const *map = builtin_codepages; *map != nullptr; ++map) {
    if (equal_ignoring_case((*map)->pm_name, name)) return *map;
  }
  return nullptr;
}

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 6) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int grow_entries(ftf_plan *plan, std::uint32_t *capacity) {
  const std::uint32_t wanted = *capacity == 0 ? 256 : *capacity * 2;
  void *grown = psf_realloc(plan->entries, std::size_t{wanted} * sizeof(ftf_entry));
  if (grown == nullptr) return PSF_E_NOMEM;
  plan->entries = static_cast<ftf_entry *>(grown);
  *capacity = wanted;
  return PSF_E_OK;
}

// Every code of the selected character map with its glyph, in code order.
int list_codes(FT_Face face, ftf_plan *plan, psfft_report *report) {
  std::uint32_t capacity = 0;
  FT_UInt gindex = 0;
  FT_ULong code = FT_Get_First_Char(face, &gindex);
  while (gindex != 0) {
    if (code > 0xFFFFFFFFu) break;
    if (plan->count == PSFFT_MAX_GLYPHS * 32)
      return ftf_fail(report, PSFFT_E_LIMIT, "Font's character map has too many codes");
    if (plan->count == capacity && grow_entries(plan, &capacity) != PSF_E_OK)
      return ftf_fail(report, PSF_E_NOMEM, "Out of memory");
    plan->entries[plan->count++] = {static_cast<std::uint32_t>(code), gindex};
    const FT_ULong previous = code;
    code = FT_Get_Next_Char(face, code, &gindex);
    if (code <= previous) break;
  }
  return PSF_E_OK;
}

// A font without character map: its glyphs in index order, one more than a
// PSF font holds at most, so that the builder can refuse the excess.
int list_indexes(FT_Face face, ftf_plan *plan) {
  plan->by_index = true;
  const FT_Long glyphs = face->num_glyphs;
  const std::uint32_t count = glyphs <= 0                 ? 0
                              : glyphs > PSFFT_MAX_GLYPHS ? PSFFT_MAX_GLYPHS + 1
                                                          : glyphs;
  if (count == 0) return PSF_E_OK;
  plan->entries = static_cast<ftf_entry *>(psf_malloc(std::size_t{count} * sizeof(ftf_entry)));
  if (plan->entries == nullptr) return PSF_E_NOMEM;
  for (std::uint32_t i = 0; i < count; ++i)
    plan->entries[i] = {i, i};
  plan->count = count;
  return PSF_E_OK;
}

bool use_any_charmap(FT_Face face) {
  if (face->charmap == nullptr && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
  return face->charmap != nullptr;
}

// Sets the plan's table from what the font declares; false when it declares
// nothing known, after a warning.
bool choose_encoding(FT_Face face, ftf_plan *plan, psfft_report *report) {
  FT_WinFNT_HeaderRec header;
  if (FT_Get_WinFNT_Header(face, &header) == 0) {
    plan->map = ftf_winfnt_charset_map(header.charset);
    if (plan->map != nullptr) return true;
    ftf_warn(report,
             "Font's Windows character set %u is not known; its glyphs keep their codes and "
             "the font gets no Unicode table",
             header.charset);
    return false;
  }
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    plan->unicode = true;
    return true;
  }
  const char *encoding = nullptr;
  const char *registry = nullptr;
  if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 && registry && encoding) {
    plan->map = ftf_bdf_charset_map(registry, encoding);
    if (plan->map != nullptr) return true;
    ftf_warn(report,
             "Font's encoding %s-%s is not known; its glyphs keep their codes and the font "
             "gets no Unicode table",
             registry, encoding);
    return false;
  }
  ftf_warn(report,
           "Font has neither a Unicode character map nor a known encoding; its glyphs keep "
           "their order and the font gets no Unicode table");
  return false;
}

}  // namespace

const psf_mapping *ftf_winfnt_charset_map(std::uint8_t charset) {
  for (const winfnt_charset &entry : winfnt_charsets) {
    if (entry.charset == charset) return builtin_table(entry.table);
  }
  return nullptr;
}

const psf_mapping *ftf_bdf_charset_map(const char *registry, const char *encoding) {
  char name[32];
  std::string_view code = encoding;
  if (equal_ignoring_case(registry, "ISO8859")) {
    if (!all_digits(code)) return nullptr;
    std::snprintf(name, sizeof name, "8859-%.*s", static_cast<int>(code.size()), code.data());
    return builtin_table(name);
  }
  // Vendor registries name a codepage: microsoft-cp1251, IBM-CP437, IBM-850.
  const bool vendor = equal_ignoring_case(registry, "microsoft") ||
                      equal_ignoring_case(registry, "ibm") || equal_ignoring_case(registry, "cp");
  if (!vendor) return nullptr;
  if (code.size() > 2 && equal_ignoring_case(code.substr(0, 2), "cp")) code.remove_prefix(2);
  if (!all_digits(code)) return nullptr;
  std::snprintf(name, sizeof name, "CP%.*s", static_cast<int>(code.size()), code.data());
  return builtin_table(name);
}

int ftf_make_plan(FT_Face face, ftf_plan *plan, psfft_report *report) {
  *plan = ftf_plan{};
  choose_encoding(face, plan, report);
  int rc = PSF_E_OK;
  if (use_any_charmap(face)) {
    rc = list_codes(face, plan, report);
  } else {
    plan->unicode = false;
    plan->map = nullptr;
    if (list_indexes(face, plan) != PSF_E_OK) rc = ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  }
  if (rc != PSF_E_OK) ftf_free_plan(plan);
  return rc;
}

void ftf_free_plan(ftf_plan *plan) {
  psf_free(plan->entries);
  *plan = ftf_plan{};
}

bool ftf_plan_has_table(const ftf_plan *plan) {
  return plan->unicode || plan->map != nullptr;
}

const std::uint32_t *ftf_code_values(const ftf_plan *plan, std::uint32_t code,
                                     std::uint32_t single[2]) {
  if (plan->unicode) {
    if (code > 0x10FFFF) return nullptr;
    single[0] = code;
    single[1] = PSF_MAP_END;
    return single;
  }
  if (plan->map == nullptr || code > 255) return nullptr;
  return plan->map->pm_lists[code];
}
