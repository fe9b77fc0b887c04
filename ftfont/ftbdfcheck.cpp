// Checks of a BDF font's text that FreeType lets pass: it reads a file cut
// short, a CHARS count that does not match the glyphs, and glyphs with fewer
// bitmap rows than their BBX, as if nothing were wrong, and would give a font
// with glyphs missing or blank.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ftinternal.h"

namespace {

struct bdf_scan {
  std::string_view text;
  std::size_t pos = 0;
  unsigned line = 0;
};

bool next_line(bdf_scan *scan, std::string_view *line) {
  if (scan->pos >= scan->text.size()) return false;
  const std::size_t end = scan->text.find('\n', scan->pos);
  const std::size_t stop = end == std::string_view::npos ? scan->text.size() : end;
  *line = scan->text.substr(scan->pos, stop - scan->pos);
  if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
  scan->pos = stop + 1;
  ++scan->line;
  return true;
}

bool starts_with_word(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word &&
         (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

// The first number after the keyword; -1 when there is none.
long number_after(std::string_view line, std::size_t skip, int index) {
  char buffer[96];
  const std::size_t size = line.size() < sizeof buffer - 1 ? line.size() : sizeof buffer - 1;
  line.copy(buffer, size);
  buffer[size] = '\0';
  const char *cursor = buffer + (skip < size ? skip : size);
  long value = -1;
  for (int i = 0; i <= index; ++i) {
    char *end = nullptr;
    value = std::strtol(cursor, &end, 10);
    if (end == cursor) return -1;
    cursor = end;
  }
  return value;
}

struct bdf_counts {
  long declared = -1;  // CHARS
  long glyphs = 0;     // STARTCHAR lines
  bool ended = false;  // ENDFONT seen
};

// The bitmap of one glyph: as many rows as its BBX height before ENDCHAR.
int check_bitmap(bdf_scan *scan, long rows_wanted, psfft_report *report) {
  const unsigned start = scan->line;
  std::string_view line;
  long rows = 0;
  while (next_line(scan, &line)) {
    if (starts_with_word(line, "ENDCHAR")) {
      if (rows >= rows_wanted) return PSF_E_OK;
      return ftf_fail(report, PSFFT_E_FONT,
                      "BDF glyph bitmap at line %u has %ld rows where its BBX gives %ld", start,
                      rows, rows_wanted);
    }
    ++rows;
  }
  return ftf_fail(report, PSFFT_E_FONT, "BDF font ends inside the glyph bitmap at line %u", start);
}

int scan_glyphs(bdf_scan *scan, bdf_counts *counts, psfft_report *report) {
  std::string_view line;
  long height = 0;
  while (next_line(scan, &line)) {
    if (starts_with_word(line, "CHARS")) counts->declared = number_after(line, 5, 0);
    if (starts_with_word(line, "STARTCHAR")) {
      ++counts->glyphs;
      height = 0;
    }
    if (starts_with_word(line, "BBX")) height = number_after(line, 3, 1);
    if (starts_with_word(line, "BITMAP")) {
      const int rc = check_bitmap(scan, height, report);
      if (rc != PSF_E_OK) return rc;
    }
    if (starts_with_word(line, "ENDFONT")) {
      counts->ended = true;
      break;
    }
  }
  return PSF_E_OK;
}

}  // namespace

int ftf_check_bdf(const std::uint8_t *data, std::size_t size, psfft_report *report) {
  bdf_scan scan;
  scan.text = std::string_view(reinterpret_cast<const char *>(data), size);
  if (!starts_with_word(scan.text.substr(0, scan.text.find('\n')), "STARTFONT")) return PSF_E_OK;
  bdf_counts counts;
  const int rc = scan_glyphs(&scan, &counts, report);
  if (rc != PSF_E_OK) return rc;
  if (!counts.ended)
    return ftf_fail(report, PSFFT_E_FONT, "BDF font ends at line %u without ENDFONT", scan.line);
  if (counts.declared != counts.glyphs)
    return ftf_fail(report, PSFFT_E_FONT, "BDF font declares %ld glyphs (CHARS) but holds %ld",
                    counts.declared, counts.glyphs);
  return PSF_E_OK;
}
