// Deterministic inputs for the benchmarks, built with the library itself.
#include "bench_inputs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mappings.h"
#include "psfalloc.h"

namespace bench {
namespace {

// A half-open range of code points: first belongs to it, end does not.
struct CodeRange {
  std::uint32_t first;
  std::uint32_t end;
};

// The blocks the built-in tables draw from: Latin, Greek, Cyrillic, Hebrew,
// Arabic, Thai, punctuation, symbols, box drawing, Arabic presentation forms.
constexpr CodeRange kCodepageBlocks[] = {
    {0x0000, 0x0700}, {0x0E00, 0x0E80}, {0x1E00, 0x1F00}, {0x2000, 0x2400}, {0x2500, 0x2700},
    {0xFE70, 0xFF00}, {0xFFF0, 0xFFFE}, {0x2700, 0x2800}, {0x2400, 0x2500},
};

// Surrogates U+D800..U+DFFF, the non-characters U+FDD0..U+FDEF, and U+FFFE and everything above
// it. For example, U+FFFF and U+10000 are both unusable.
bool unusable(std::uint32_t cp) {
  return (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || cp >= 0xFFFE;
}

// Code points of a font smaller than the BMP: the codepage blocks, then the
// rest of the BMP in order.
const std::vector<std::uint32_t> &small_font_order() {
  // Built once on the first call. Blocks are taken in table order, then the whole BMP in ascending
  // order, and taken keeps a code point from appearing twice. Unusable code points are dropped,
  // which leaves 65536 - 2048 - 32 - 2 = 63454 entries.
  static const std::vector<std::uint32_t> order = [] {
    std::vector<std::uint32_t> result;
    std::vector<bool> taken(kFullBmp, false);
    auto take = [&](std::uint32_t first, std::uint32_t end) {
      for (std::uint32_t cp = first; cp < end; ++cp)
        if (!taken[cp] && !unusable(cp)) {
          taken[cp] = true;
          result.push_back(cp);
        }
    };
    for (CodeRange range : kCodepageBlocks)
      take(range.first, range.end);
    take(0, kFullBmp);
    return result;
  }();
  return order;
}

// Each xor-shift and each multiplication by an odd constant can be undone modulo 2^32, so distinct
// inputs give distinct outputs. The same input always gives the same value.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352D;
  x ^= x >> 15;
  x *= 0x846CA68B;
  x ^= x >> 16;
  return x;
}

// Appends a value as eight lower-case hexadecimal digits.
void append_hex8(std::string &text, std::uint32_t value) {
  // Nine bytes hold the eight digits plus the terminator snprintf writes. A 32-bit value never
  // needs more than eight digits, and only those eight are appended.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
  text.append(digits, 8);
}

// The first value of a mapping list that the whole-BMP font has a glyph for.
bool first_drawn(const std::uint32_t *list, std::uint32_t *code_point) {
  // Secondary marks, values outside the BMP and unusable code points are skipped. A null list, or
  // a list with nothing left, returns false and leaves *code_point untouched.
  for (; list != nullptr && *list != PSF_MAP_END; ++list) {
    if (*list == PSF_MAP_SECONDARY || *list >= kFullBmp || unusable(*list)) continue;
    *code_point = *list;
    return true;
  }
  return false;
}

// Counted by fail and read by failures, which main turns into the exit status.
int failure_count = 0;

}  // namespace

std::uint32_t glyph_code_point(std::uint32_t count, std::uint32_t glyph) {
  // In a whole-BMP font glyph i is U+i. Otherwise glyph indexes small_font_order and must be below
  // its 63454 entries.
  if (count >= kFullBmp) return glyph;
  return small_font_order()[glyph];
}

std::vector<std::uint32_t> glyph_entries(std::uint32_t count, std::uint32_t glyph) {
  const std::uint32_t cp = glyph_code_point(count, glyph);
  // Only whole-BMP fonts reach this branch, because small_font_order holds no unusable code
  // points. For example, U+D800 = 55296 is 0 mod 3 and 20 mod 26, so its glyph duplicates U+0055.
  if (unusable(cp)) {
    switch (cp % 3) {
      case 0:
        return {0x41 + cp % 26};
      case 1:
        return {PSF_SEQUENCE_MARK, 0x61 + cp % 26, 0x300 + cp % 0x70};
      default:
        return {0x10000 + (cp & 0x7FFF)};
    }
  }
  // Every 97th glyph after glyph 0 also gets a sequence of its code point plus U+0301. In the
  // whole-BMP font, glyph 97 gets {0x61, mark, 0x61, 0x301}.
  if (glyph % 97 == 0 && glyph > 0) return {cp, PSF_SEQUENCE_MARK, cp, 0x0301};
  return {cp};
}

std::uint8_t glyph_row(std::uint32_t code_point, std::uint32_t height, std::uint32_t row) {
  // NUL, space and no-break space stay blank. Other rows xor one of four bytes of a hash of the
  // code point and height, chosen by row % 4, with a per-row hash. Folding in the height makes the
  // 8, 14 and 16 fonts differ.
  if (code_point == 0x00 || code_point == 0x20 || code_point == 0xA0) return 0;
  return static_cast<std::uint8_t>(mix(code_point * 64 + height) >> (row % 4 * 8)) ^
         static_cast<std::uint8_t>(mix(code_point + row * 0x10001));
}

void make_font(psf_file *font, std::uint32_t count, std::uint32_t height) {
  // On failure the error is counted and the font is left without glyphs.
  if (psf_file_create(font, kCellWidth, height, count, 1) != PSF_E_OK) {
    fail("psf_file_create");
    return;
  }
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    const std::uint32_t cp = glyph_code_point(count, glyph);
    for (std::uint32_t row = 0; row < height; ++row)
      font->psf_data[glyph * font->psf_charlen + row] = glyph_row(cp, height, row);
    for (std::uint32_t value : glyph_entries(count, glyph))
      if (psf_unicode_add(font, static_cast<std::uint16_t>(glyph), value) != PSF_E_OK) {
        fail("psf_unicode_add");
        return;
      }
  }
}

std::vector<std::uint8_t> font_file(std::uint32_t count, std::uint32_t height) {
  Font font;
  make_font(font.get(), count, height);
  char *data = nullptr;
  std::size_t size = 0;
  // open_memstream grows its own buffer. data and size are only final after fclose, and the buffer
  // is released with free once it has been copied.
  std::FILE *stream = open_memstream(&data, &size);
  if (stream == nullptr) {
    fail("open_memstream");
    return {};
  }
  if (psf_file_write(font.get(), stream) != PSF_E_OK) fail("psf_file_write");
  std::fclose(stream);
  std::vector<std::uint8_t> bytes(data, data + size);
  std::free(data);
  return bytes;
}

// Plain values become [xxxxxxxx]; and each sequence becomes [a+b+...];. For example, {0x61, mark,
// 0x61, 0x301} gives [00000061];[00000061+00000301];
std::vector<std::string> glyph_notations(std::uint32_t count) {
  std::vector<std::string> texts(count);
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    const std::vector<std::uint32_t> values = glyph_entries(count, glyph);
    std::string &text = texts[glyph];
    std::size_t i = 0;
    for (; i < values.size() && values[i] != PSF_SEQUENCE_MARK; ++i) {
      text += '[';
      append_hex8(text, values[i]);
      text += "];";
    }
    while (i < values.size()) {
      // start skips past the mark. A mark with no values after it writes nothing.
      const std::size_t start = ++i;
      for (; i < values.size() && values[i] != PSF_SEQUENCE_MARK; ++i) {
        text += i == start ? '[' : '+';
        append_hex8(text, values[i]);
      }
      if (i > start) text += "];";
    }
  }
  return texts;
}

std::string font_description(std::uint32_t count, std::uint32_t height) {
  std::string text = "%PSF2\nVersion: 0\nFlags: 1\nLength: " + std::to_string(count) +
                     "\nWidth: 8\nHeight: " + std::to_string(height) + "\n";
  const std::vector<std::string> notations = glyph_notations(count);
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    // The first bitmap row follows "Bitmap: " on the same line, and each later row takes a line of
    // its own.
    text += "%\nUnicode: " + notations[glyph] + "\nBitmap: ";
    const std::uint32_t cp = glyph_code_point(count, glyph);
    for (std::uint32_t row = 0; row < height; ++row) {
      const std::uint8_t bits = glyph_row(cp, height, row);
      for (int x = 0; x < 8; ++x)
        text += (bits & (0x80 >> x)) ? '#' : '-';
      text += '\n';
    }
  }
  return text + "%\n";
}

bool make_cpi_model(cpi_file *model, int codepages) {
  // The loop stops at the table's null entry, so a request for more codepages than the table holds
  // takes them all. Codepage numbers are 1000 plus the table position.
  for (int index = 0; index < codepages && builtin_codepages[index] != nullptr; ++index) {
    const psf_mapping *map = builtin_codepages[index];
    cpi_codepage *page = cpi_add_page(model, 1000 + index);
    if (page == nullptr) return false;
    page->cph_devtype = CPI_DEVTYPE_SCREEN;
    // The literal is eight characters plus its terminator, filling all nine bytes of cph_devname.
    std::memcpy(page->cph_devname, "EGA     ", sizeof page->cph_devname);
    for (std::uint32_t height : kCellHeights) {
      cpi_font *font = cph_add_font(page);
      if (font == nullptr) return false;
      font->cpf_height = static_cast<std::int32_t>(height);
      font->cpf_width = kCellWidth;
      font->cpf_nchars = 256;
      font->cpf_datalen = 256 * height;
      // Zeroed memory leaves blank every code whose mapping finds nothing to draw. On a false
      // return, whatever was already added stays in the model for the caller's cpi_delete.
      font->cpf_data = static_cast<std::uint8_t *>(psf_calloc(256, height));
      if (font->cpf_data == nullptr) return false;
      for (std::uint32_t code = 0; code < 256; ++code) {
        std::uint32_t cp = 0;
        if (!first_drawn(map->pm_lists[code], &cp)) continue;
        for (std::uint32_t row = 0; row < height; ++row)
          font->cpf_data[code * height + row] = glyph_row(cp, height, row);
      }
    }
  }
  return true;
}

void fail(const std::string &what) {
  std::fprintf(stderr, "benchmark setup failed: %s\n", what.c_str());
  ++failure_count;
}

int failures() {
  return failure_count;
}

}  // namespace bench
