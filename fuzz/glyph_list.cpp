// The glyph lists of glyvane --glyphs: codepage names and Unicode values and
// ranges, comma-separated. Raw text must parse the same way twice and, when
// it parses, give characters that a list of plain values gives back in the
// same order. Lists built from the input's bytes must give exactly what a
// simple reference makes of them.
#include <cstdio>
#include <string>
#include <vector>

#include "ftfont.h"
#include "fuzz_support.h"
#include "mappings.h"

namespace {

struct Parsed {
  int rc;
  std::vector<std::uint32_t> chars;
};

Parsed parse(const std::string &list) {
  psfft_report report;
  psfft_report_init(&report, nullptr, nullptr);
  psfft_selection selection;
  psfft_selection_new(&selection);
  Parsed parsed{psfft_selection_parse(&selection, list.c_str(), &report), {}};
  parsed.chars.assign(selection.fs_chars, selection.fs_chars + selection.fs_count);
  psfft_selection_delete(&selection);
  return parsed;
}

std::string as_values(const std::vector<std::uint32_t> &chars) {
  std::string list;
  char item[16];
  for (std::uint32_t c : chars) {
    std::snprintf(item, sizeof item, "%sU+%04X", list.empty() ? "" : ",", c);
    list += item;
  }
  return list;
}

// The reference: each item's characters in order, each character once.
void take(std::vector<std::uint32_t> &chars, std::vector<bool> &seen, std::uint32_t c) {
  if (psf_unicode_banned(c) != PSF_E_OK || seen[c]) return;
  seen[c] = true;
  chars.push_back(c);
}

constexpr const char *codepages[] = {"437", "850", "CP1252", "8859-5"};

// Two bytes make an item: a codepage, one value or a short range, all
// within the BMP.
std::string build(std::span<const std::uint8_t> bytes, std::vector<std::uint32_t> *expected) {
  std::vector<bool> seen(0x10000, false);
  std::string list;
  char item[32];
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t value = 0x20 + ((bytes[i] << 8 | bytes[i + 1]) % 0xFFC0);
    if (psf_unicode_banned(value) != PSF_E_OK) value = 0x41;  // refused when named alone
    if (!list.empty()) list += ',';
    if (bytes[i] % 8 == 0) {
      const char *name = codepages[bytes[i + 1] % 4];
      list += name;
      const psf_mapping *map = psf_find_mapping(name);
      for (int code = 0; code < 256; ++code)
        for (const std::uint32_t *v = map->pm_lists[code];
             *v != PSF_MAP_END && *v != PSF_MAP_SECONDARY; ++v)
          take(*expected, seen, *v);
    } else if (bytes[i] % 8 == 1 && value + 40 < 0x10000) {
      std::snprintf(item, sizeof item, "U+%04X-U+%04X", value, value + 40);
      list += item;
      for (std::uint32_t c = value; c <= value + 40; ++c)
        take(*expected, seen, c);
    } else {
      std::snprintf(item, sizeof item, "u+%x", value);
      list += item;
      take(*expected, seen, value);
    }
  }
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto payload = input.payload();
  if (input.control() & 0x20) {
    std::vector<std::uint32_t> expected;
    const std::string list = build(payload, &expected);
    if (list.empty()) return 0;
    const Parsed parsed = parse(list);
    if (parsed.rc == PSF_E_NOMEM) return 0;
    input.stop_failing();
    FUZZ_CHECK(parsed.rc == PSF_E_OK);
    FUZZ_CHECK(parsed.chars == expected);
    return 0;
  }
  // No list files: an item "@name" would read whatever file the bytes name.
  std::string text(payload.begin(), payload.end());
  for (char &c : text)
    if (c == '@' || c == '\0') c = ',';
  const Parsed first = parse(text);
  const Parsed second = parse(text);
  input.stop_failing();
  if (first.rc == PSF_E_NOMEM || second.rc == PSF_E_NOMEM) return 0;
  FUZZ_CHECK(first.rc == second.rc && first.chars == second.chars);
  if (first.rc != PSF_E_OK || first.chars.empty()) return 0;
  const Parsed again = parse(as_values(first.chars));
  FUZZ_CHECK(again.rc == PSF_E_OK && again.chars == first.chars);
  return 0;
}
