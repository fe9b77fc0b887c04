// Text map files: lines "0xNN items" or "0xNN-0xMM items", where the items are
// "idem", one "0x" value, or "U+" primary values followed by "U*" secondary
// values. The file is read twice: once to count the values, once to store
// them into a mapping of exactly that size.
#include <climits>
#include <cstdio>
#include <cstring>

#include "mappings_internal.h"

namespace {

// Lines are read in pieces of at most 99 characters; a longer line is cut,
// and every piece is handled and numbered as a line of its own.
constexpr int piece_size = 100;

enum class LineStatus {
  ok,
  not_zero,
  bad_range,
  bad_hex,
  bad_primary,
  bad_secondary,
  too_large,
  no_room
};

struct LineResult {
  LineStatus status;
  const char *item;  // the faulty item, for the item errors
};

// One pass over the file: pass 0 counts the values, pass 1 stores them.
struct TextPass {
  int pass;
  int counter;
  std::uint32_t *cursor;
  std::uint32_t *end;  // end of the value area, in pass 1
  psf_mapping *map;    // in pass 1
};

// Adds one value; false when pass 1 has no room left for it, which only a file
// that changed between the passes can cause.
bool emit(TextPass &tp, std::uint32_t value) {
  if (tp.pass == 1 && tp.end - tp.cursor < 1) return false;
  addtoken(tp.pass, &tp.counter, &tp.cursor, value);
  return true;
}

bool is_trailing(char c) {
  return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

void fold_ascii(char *text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

// Matches "0x" and a number at text; the first character not read, or null.
const char *read_code(const char *text, std::uint32_t *code) {
  if (text[0] != '0' || text[1] != 'x') return nullptr;
  const HexNumber number = mapfile_read_hex(text + 2);
  if (number.status == HexStatus::none) return nullptr;
  // A code too large for 32 bits lies above 255 like any other large code.
  *code = number.status == HexStatus::ok ? number.value : UINT32_MAX;
  return number.end;
}

// The code field: "0x%x", or "0x%x-0x%x" when it holds a '-'.
bool read_range(const char *field, std::uint32_t *first, std::uint32_t *last) {
  const char *rest = read_code(field, first);
  if (rest == nullptr) return false;
  if (std::strchr(field, '-') == nullptr) {
    *last = *first;
    return true;
  }
  return *rest == '-' && read_code(rest + 1, last) != nullptr;
}

// Reads the value behind a two-character item mark such as "u+"; a line in
// error of the given kind when there is no number there, or when it needs
// more than 32 bits.
LineResult read_item(const char *mark, std::uint32_t *value, LineStatus missing) {
  const HexNumber number = mapfile_read_hex(mark + 2);
  *value = number.value;
  if (number.status == HexStatus::none) return {missing, mark};
  if (number.status == HexStatus::too_large) return {LineStatus::too_large, mark};
  return {LineStatus::ok, nullptr};
}

// Adds the primary values of one code's list; *secondary_from is where the
// search for secondary values begins.
LineResult add_primary(TextPass &tp, const char *items, std::uint32_t code,
                       const char **secondary_from) {
  *secondary_from = items;
  std::uint32_t value;
  if (std::strstr(items, "idem") != nullptr) {
    if (!emit(tp, code)) return {LineStatus::no_room, nullptr};
  } else if (const char *hex = std::strstr(items, "0x")) {
    const LineResult item = read_item(hex, &value, LineStatus::bad_hex);
    if (item.status != LineStatus::ok) return item;
    if (!emit(tp, value)) return {LineStatus::no_room, nullptr};
  } else {
    for (const char *u = std::strstr(items, "u+"); u != nullptr; u = std::strstr(u + 2, "u+")) {
      const LineResult item = read_item(u, &value, LineStatus::bad_primary);
      if (item.status != LineStatus::ok) return item;
      if (!emit(tp, value)) return {LineStatus::no_room, nullptr};
      *secondary_from = u + 1;
    }
  }
  return {LineStatus::ok, nullptr};
}

LineResult add_secondary(TextPass &tp, const char *from) {
  const char *u = std::strstr(from, "u*");
  if (u == nullptr) return {LineStatus::ok, nullptr};
  if (!emit(tp, PSF_MAP_SECONDARY)) return {LineStatus::no_room, nullptr};
  for (; u != nullptr; u = std::strstr(u + 2, "u*")) {
    std::uint32_t value;
    const LineResult item = read_item(u, &value, LineStatus::bad_secondary);
    if (item.status != LineStatus::ok) return item;
    if (!emit(tp, value)) return {LineStatus::no_room, nullptr};
  }
  return {LineStatus::ok, nullptr};
}

LineResult add_list(TextPass &tp, const char *items, std::uint32_t code) {
  if (tp.pass == 1) tp.map->pm_lists[code] = tp.cursor;
  const char *secondary_from;
  LineResult result = add_primary(tp, items, code, &secondary_from);
  if (result.status == LineStatus::ok) result = add_secondary(tp, secondary_from);
  if (result.status == LineStatus::ok && !emit(tp, PSF_MAP_END))
    result.status = LineStatus::no_room;
  return result;
}

// Handles one piece of the file, changing it in place.
LineResult process_line(TextPass &tp, char *line) {
  if (char *comment = std::strchr(line, '#')) *comment = '\0';
  std::size_t length = std::strlen(line);
  while (length > 0 && is_trailing(line[length - 1]))
    line[--length] = '\0';
  if (length == 0) return {LineStatus::ok, nullptr};
  if (line[0] != '0') return {LineStatus::not_zero, nullptr};

  char *items = line + std::strcspn(line, " \t");
  if (*items != '\0') {
    *items++ = '\0';
    items += std::strspn(items, " \t");
  }
  fold_ascii(items);

  std::uint32_t first, last;
  if (!read_range(line, &first, &last)) return {LineStatus::bad_range, nullptr};
  for (std::uint32_t code = first; code <= last && code <= 255; ++code) {
    const LineResult result = add_list(tp, items, code);
    if (result.status != LineStatus::ok) return result;
  }
  return {LineStatus::ok, nullptr};
}

void report(const char *path, unsigned long line_number, LineResult result) {
  std::fprintf(stderr, "%s: File format error on line %lu\n", path, line_number);
  switch (result.status) {
    case LineStatus::not_zero:
      std::fputs("Line does not start with a '0'.\n", stderr);
      break;
    case LineStatus::bad_range:
      std::fputs("Character range not formed 0xnn or 0xnn-0xnn.\n", stderr);
      break;
    case LineStatus::bad_hex:
      std::fprintf(stderr, "'%s' starts 0x but is not a hex number.\n", result.item);
      break;
    case LineStatus::bad_primary:
      std::fprintf(stderr, "'%s' starts with U+ but is not a hex number.\n", result.item);
      break;
    case LineStatus::bad_secondary:
      std::fprintf(stderr, "'%s' starts with U* but is not a hex number.\n", result.item);
      break;
    case LineStatus::too_large:
      std::fprintf(stderr, "'%s' is too large: a value has at most 32 bits (0xffffffff).\n",
                   result.item);
      break;
    case LineStatus::ok:
    case LineStatus::no_room:
      break;
  }
}

// Reads the whole file once. False on a line in error (reported), a read
// error, or a file that outgrew the value area.
bool run_pass(TextPass &tp, std::FILE *fp, const char *path) {
  char piece[piece_size];
  unsigned long line_number = 0;
  bool cr_cut_off = false;  // the last piece was full and ended in a CR
  while (std::fgets(piece, sizeof piece, fp) != nullptr) {
    // A line of 98 characters ended by CR LF does not fit one piece; its LF
    // arrives alone and is the end of that line, not an empty line.
    const bool lone_lf = piece[0] == '\n' && piece[1] == '\0';
    if (cr_cut_off && lone_lf) {
      cr_cut_off = false;
      continue;
    }
    const std::size_t length = std::strlen(piece);
    cr_cut_off = length == sizeof piece - 1 && piece[length - 1] == '\r';
    ++line_number;
    const LineResult result = process_line(tp, piece);
    if (result.status == LineStatus::no_room) return false;
    if (result.status != LineStatus::ok) {
      report(path, line_number, result);
      return false;
    }
  }
  return std::ferror(fp) == 0;
}

// Runs one pass from its first value, the empty list that every code not
// named in the file keeps.
bool read_file(TextPass &tp, const char *path) {
  if (!emit(tp, PSF_MAP_END)) return false;
  std::FILE *fp = std::fopen(path, "r");
  if (fp == nullptr) return false;
  const bool ok = run_pass(tp, fp, path);
  std::fclose(fp);
  return ok;
}

}  // namespace

psf_mapping *psf_load_uni(const char *path, const char *name) {
  // With no slot left the file is not read, so a full registry stays silent
  // also for a binary map file handed on by psf_load_cp.
  if (cp_free_slot() < 0) return nullptr;
  TextPass tp{0, 0, nullptr, nullptr, nullptr};
  if (!read_file(tp, path) || tp.counter == INT_MAX) return nullptr;

  const int count = tp.counter;
  const int slot = cp_alloc(count, name);
  if (slot < 0) return nullptr;
  psf_mapping *map = codepages[slot];
  std::uint32_t *values = cp_values(map);
  tp = TextPass{1, 0, values, values + count, map};
  if (read_file(tp, path)) return map;

  // The slot stays taken; leave no list of a half-read line reachable.
  for (auto &list : map->pm_lists)
    list = values;
  return nullptr;
}
