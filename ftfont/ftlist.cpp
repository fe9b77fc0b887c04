// The list of characters to choose from a font: codepage names, Unicode
// values and ranges, and list files with one item a line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "ftinternal.h"
#include "mappings.h"
#include "psfalloc.h"

namespace {

// This is one past U+10FFFF. It is also the number of bits in fs_taken: 0x110000 / 8 = 139264
// bytes.
constexpr std::uint32_t unicode_limit = 0x110000;

// Trailing CR and LF are also removed, so lines read by fgets lose their line ends.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// "U+" and one to six hexadecimal digits, a value of U+10FFFF at most.
bool parse_value(std::string_view text, std::uint32_t *value) {
  // A length of 3 to 8 allows "U+" plus one to six digits, with 'U' in either case. Any other
  // character fails.
  if (text.size() < 3 || text.size() > 8 || (text[0] != 'U' && text[0] != 'u') || text[1] != '+')
    return false;
  std::uint32_t result = 0;
  for (const char c : text.substr(2)) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // Six hex digits reach at most 0xFFFFFF, so the result cannot overflow.
    result = result * 16 + static_cast<std::uint32_t>(digit);
  }
  // For example, U+110000 is refused here.
  if (result >= unicode_limit) return false;
  *value = result;
  return true;
}

// A banned value is skipped without error; only a single-value item is refused for it in add_item.
// fs_taken must already exist, and psfft_selection_parse allocates it.
int add_char(psfft_selection *selection, std::uint32_t value) {
  if (psf_unicode_banned(value) != PSF_E_OK) return PSF_E_OK;
  if (selection->fs_taken[value / 8] & (1u << (value % 8))) return PSF_E_OK;
  if (selection->fs_count == selection->fs_capacity) {
    // Capacity grows 256, 512, 1024 and so on.
    const std::uint32_t capacity = selection->fs_capacity == 0 ? 256 : selection->fs_capacity * 2;
    void *grown = psf_realloc(selection->fs_chars, std::size_t{capacity} * sizeof(std::uint32_t));
    if (grown == nullptr) return PSF_E_NOMEM;
    selection->fs_chars = static_cast<std::uint32_t *>(grown);
    selection->fs_capacity = capacity;
  }
  // The bit is set only after any growth succeeds, so an allocation failure leaves the character
  // neither listed nor marked as taken.
  selection->fs_taken[value / 8] |= static_cast<std::uint8_t>(1u << (value % 8));
  selection->fs_chars[selection->fs_count++] = value;
  return PSF_E_OK;
}

int add_range(psfft_selection *selection, std::uint32_t first, std::uint32_t last) {
  // last is at most 0x10FFFF from parse_value, so value++ cannot wrap and end the loop early.
  for (std::uint32_t value = first; value <= last; ++value) {
    const int rc = add_char(selection, value);
    if (rc != PSF_E_OK) return rc;
  }
  return PSF_E_OK;
}

// Walks codes 0 to 255 in order, taking each code's primary values. Codes without a list are
// passed over, and values at or beyond U+110000 are skipped.
int add_codepage(psfft_selection *selection, const psf_mapping *map) {
  for (const std::uint32_t *list : map->pm_lists) {
    if (list == nullptr) continue;
    for (; *list != PSF_MAP_END && *list != PSF_MAP_SECONDARY; ++list) {
      if (*list >= unicode_limit) continue;
      const int rc = add_char(selection, *list);
      if (rc != PSF_E_OK) return rc;
    }
  }
  return PSF_E_OK;
}

// where: "" for the command line, "file:line: " inside a list file.
int bad_item(psfft_report *report, const char *where, std::string_view item) {
  // The quoted item is cut to 64 characters.
  return ftf_fail(report, PSFFT_E_LIST,
                  "%sBad item \"%.*s\" in the glyph list: neither a codepage name nor a Unicode "
                  "value or range such as U+20AC or U+2500-U+257F",
                  where, static_cast<int>(item.size() > 64 ? 64 : item.size()), item.data());
}

int add_item(psfft_selection *selection, std::string_view item, const char *where,
             psfft_report *report) {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  int rc = PSF_E_OK;
  // The search starts at index 3, so a range dash must follow "U+" and at least one character. For
  // "U+2500-U+257F" the dash is at 6, both halves parse, and the 128 values from 0x2500 to 0x257F
  // are added.
  const std::size_t dash = item.find('-', 3);
  // Anything not starting with "U+" is taken as a codepage name. An empty item, as from "a,,b" or
  // a trailing comma, goes there and is refused.
  if (item.size() > 2 && (item[0] == 'U' || item[0] == 'u') && item[1] == '+') {
    if (dash == std::string_view::npos) {
      if (!parse_value(item, &first)) return bad_item(report, where, item);
      if (psf_unicode_banned(first) != PSF_E_OK)
        return ftf_fail(report, PSFFT_E_LIST, "%s%.*s is not a character a font can hold", where,
                        static_cast<int>(item.size()), item.data());
      rc = add_char(selection, first);
    } else {
      if (!parse_value(item.substr(0, dash), &first) || !parse_value(item.substr(dash + 1), &last))
        return bad_item(report, where, item);
      if (last < first)
        return ftf_fail(report, PSFFT_E_LIST, "%sRange \"%.*s\" in the glyph list runs backwards",
                        where, static_cast<int>(item.size()), item.data());
      rc = add_range(selection, first, last);
    }
  } else {
    char name[64];
    // Names of 64 characters or more are refused before copying, so name keeps room for its
    // terminator.
    if (item.empty() || item.size() >= sizeof name) return bad_item(report, where, item);
    std::memcpy(name, item.data(), item.size());
    name[item.size()] = '\0';
    const psf_mapping *map = psf_find_mapping(name);
    if (map == nullptr) return bad_item(report, where, item);
    rc = add_codepage(selection, map);
  }
  // The add functions fail only for memory, so any code reaching here is PSF_E_NOMEM.
  if (rc != PSF_E_OK) return ftf_fail(report, rc, "Out of memory");
  return PSF_E_OK;
}

// A line longer than 255 characters is read by fgets in pieces, each piece numbered as its own
// line.
int add_file(psfft_selection *selection, const char *name, psfft_report *report) {
  std::FILE *file = std::fopen(name, "r");
  if (file == nullptr) return ftf_fail(report, PSF_E_ERRNO, "%s: %s", name, std::strerror(errno));
  char line[256];
  char where[300];
  int rc = PSF_E_OK;
  for (unsigned number = 1; rc == PSF_E_OK && std::fgets(line, sizeof line, file); ++number) {
    const std::string_view item = trim(line);
    if (item.empty() || item[0] == '#') continue;
    // The file name is cut to 256 characters so the prefix fits in where.
    std::snprintf(where, sizeof where, "%.256s:%u: ", name, number);
    if (item[0] == '@')
      rc = ftf_fail(report, PSFFT_E_LIST, "%sA list file cannot name another one", where);
    else
      rc = add_item(selection, item, where, report);
  }
  // A read error is reported only when no item has failed first.
  if (rc == PSF_E_OK && std::ferror(file))
    rc = ftf_fail(report, PSF_E_ERRNO, "%s: %s", name, std::strerror(errno));
  std::fclose(file);
  return rc;
}

}  // namespace

void psfft_selection_new(psfft_selection *selection) {
  *selection = psfft_selection{};
}

void psfft_selection_delete(psfft_selection *selection) {
  psf_free(selection->fs_chars);
  psf_free(selection->fs_taken);
  *selection = psfft_selection{};
}

int psfft_selection_parse(psfft_selection *selection, const char *list, psfft_report *report) {
  report->fr_error[0] = '\0';
  // The bitmap is allocated on the first parse and kept, so later lists also skip characters
  // already chosen.
  if (selection->fs_taken == nullptr) {
    selection->fs_taken = static_cast<std::uint8_t *>(psf_calloc(unicode_limit / 8, 1));
    if (selection->fs_taken == nullptr) return ftf_fail(report, PSF_E_NOMEM, "Out of memory");
  }
  std::string_view rest = list;
  int rc = PSF_E_OK;
  while (rc == PSF_E_OK) {
    // The last item has no comma, and substr with npos takes the rest of the list.
    const std::size_t comma = rest.find(',');
    const std::string_view item = trim(rest.substr(0, comma));
    if (!item.empty() && item[0] == '@') {
      char name[1024];
      // A file name of 1024 characters or more is refused.
      if (item.size() - 1 >= sizeof name) return bad_item(report, "", item);
      std::memcpy(name, item.data() + 1, item.size() - 1);
      name[item.size() - 1] = '\0';
      rc = add_file(selection, name, report);
    } else {
      rc = add_item(selection, item, "", report);
    }
    // The loop ends after the last item or at the first failure, keeping the characters added
    // before it.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return rc;
}
