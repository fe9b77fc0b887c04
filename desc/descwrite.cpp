// Writing a font as a text font description: the header values, then one
// section per glyph with a comment naming it, its Unicode list and its rows.
// The text is formatted into one large buffer, which goes out with fwrite
// whenever the next piece might not fit.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "descchars.h"
#include "descnotation.h"
#include "psfalloc.h"
#include "psfdesc.h"

namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 18;

// Pixels on one line: a multiple of 8 that the reader keeps whole.
constexpr std::uint32_t row_chunk = 1024;
static_assert(row_chunk % 8 == 0 && row_chunk < DESC_LINE_SIZE);

// Room for any piece other than a row: a line of header text, one Unicode
// entry, one shown character.
constexpr std::size_t piece_room = 64;

struct text_out {
  std::FILE *fp;
  char *buf;
  std::size_t size;
  std::size_t used;
  bool failed;
};

bool flush(text_out &out) {
  if (out.used != 0 && std::fwrite(out.buf, 1, out.used, out.fp) != out.used) out.failed = true;
  out.used = 0;
  return !out.failed;
}

// Where `count` more characters can go, at most out.size; null once the
// stream has refused text.
char *room(text_out &out, std::size_t count) {
  if (out.size - out.used < count && !flush(out)) return nullptr;
  return out.failed ? nullptr : out.buf + out.used;
}

void commit(text_out &out, const char *end) {
  out.used = static_cast<std::size_t>(end - out.buf);
}

char *put_text(char *at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char *put_decimal(char *at, std::uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0)
    *at++ = digits[--count];
  return at;
}

char *put_hex8(char *at, std::uint32_t value) {
  constexpr char digits[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4)
    *at++ = digits[value >> shift & 0xF];
  return at;
}

void put_header(text_out &out, const psf_file *font) {
  struct field {
    std::string_view name;
    std::uint32_t value;
  };
  const field fields[] = {{"Version: ", 0},
                          {"Flags: ", font->psf_flags & PSF_FLAG_UNICODE},
                          {"Length: ", font->psf_length},
                          {"Width: ", font->psf_width},
                          {"Height: ", font->psf_height}};
  char *at = room(out, piece_room);
  if (at == nullptr) return;
  at = put_text(at, "%PSF2\n");
  commit(out, at);
  for (const field &f : fields) {
    if ((at = room(out, piece_room)) == nullptr) return;
    at = put_text(at, f.name);
    at = put_decimal(at, f.value);
    *at++ = '\n';
    commit(out, at);
  }
  if ((at = room(out, piece_room)) != nullptr) commit(out, put_text(at, "%\n"));
}

// The single code points of a list come first; each sequence mark starts a
// sequence that runs to the next mark. The visitor gets each single code
// point and each sequence as its first node, its end and its value count;
// it stops the visit by returning false.
template <typename Visitor>
void visit_entries(const psf_unicode_dirent *node, Visitor &visitor) {
  for (; node != nullptr && node->ud_token != PSF_SEQUENCE_MARK; node = node->ud_next)
    if (!visitor.single(node->ud_token)) return;
  while (node != nullptr) {
    std::size_t values = 0;
    const psf_unicode_dirent *end = desc_sequence_end(node, &values);
    if (!visitor.sequence(node->ud_next, end, values)) return;
    node = end;
  }
}

// The list in the Unicode text notation: "[xxxxxxxx];" for a single code
// point, "[xxxxxxxx+yyyyyyyy];" for a sequence, "[xxxxxxxx+];" for a
// sequence of one value and "[+];" for an empty one. Only whole entries that
// fit the line are written: a list too long for it is cut, never garbled.
struct notation_writer {
  text_out &out;
  std::size_t left = DESC_UNICODE_ROOM;

  bool single(std::uint32_t value) {
    if (left < desc_single_length) return false;
    left -= desc_single_length;
    char *at = room(out, piece_room);
    if (at == nullptr) return false;
    *at++ = '[';
    commit(out, put_text(put_hex8(at, value), "];"));
    return true;
  }
  bool sequence(const psf_unicode_dirent *node, const psf_unicode_dirent *end, std::size_t values) {
    if (left < desc_sequence_length(values)) return false;
    left -= desc_sequence_length(values);
    char *at = room(out, piece_room);
    if (at == nullptr) return false;
    *at++ = '[';
    for (; node != end; node = node->ud_next) {
      commit(out, put_hex8(at, node->ud_token));
      if ((at = room(out, piece_room)) == nullptr) return false;
      if (node->ud_next != end) *at++ = '+';
    }
    commit(out, put_text(at, values < 2 ? "+];" : "];"));
    return true;
  }
};

// The characters of the list for the comment line: entries after one blank
// each, a sequence's characters joined.
struct shown_writer {
  text_out &out;

  bool put(std::uint32_t value, bool starts_entry) {
    char *at = room(out, piece_room);
    if (at == nullptr) return false;
    if (starts_entry) *at++ = ' ';
    commit(out, desc_put_shown(at, value, starts_entry));
    return true;
  }
  bool single(std::uint32_t value) { return put(value, true); }
  bool sequence(const psf_unicode_dirent *node, const psf_unicode_dirent *end, std::size_t) {
    for (bool first = true; node != end; node = node->ud_next, first = false)
      if (!put(node->ud_token, first)) return false;
    return true;
  }
};

// "// 65: A" and, when the glyph has entries that a "Unicode" line can
// reach, "Unicode: [00000041];".
void put_glyph_names(text_out &out, std::uint32_t glyph, const psf_unicode_dirent *list) {
  char *at = room(out, piece_room);
  if (at == nullptr) return;
  at = put_decimal(put_text(at, "// "), glyph);
  if (list != nullptr) *at++ = ':';
  commit(out, at);
  shown_writer shown{out};
  visit_entries(list, shown);
  if ((at = room(out, piece_room)) == nullptr) return;
  *at++ = '\n';
  const bool unicode_line = list != nullptr && glyph <= DESC_UNICODE_LAST_GLYPH;
  if (unicode_line) at = put_text(at, DESC_UNICODE_PREFIX);
  commit(out, at);
  if (!unicode_line) return;
  notation_writer notation{out};
  visit_entries(list, notation);
  if ((at = room(out, piece_room)) != nullptr) commit(out, put_text(at, "\n"));
}

// The eight pixel characters of each byte value.
constexpr auto byte_pixels = [] {
  std::array<std::array<char, 8>, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    for (int bit = 0; bit < 8; ++bit)
      table[byte][bit] = (byte & (0x80 >> bit)) != 0 ? '#' : '-';
  return table;
}();

// Pixel characters of the row bytes from pixel `first` on, `count` of them;
// first is a multiple of 8.
char *put_pixels(char *at, const std::uint8_t *bytes, std::uint32_t first, std::uint32_t count) {
  bytes += first / 8;
  for (; count >= 8; count -= 8, at += 8)
    std::memcpy(at, byte_pixels[*bytes++].data(), 8);
  if (count == 0) return at;
  std::memcpy(at, byte_pixels[*bytes].data(), count);
  return at + count;
}

// One row per line; a row longer than the reader keeps of a line runs on
// over lines of row_chunk pixels.
void put_rows(text_out &out, const psf_file *font, const std::uint8_t *glyph) {
  const std::uint32_t width = font->psf_width;
  const std::uint32_t row_bytes = (width + 7) / 8;
  for (std::uint32_t row = 0; row < font->psf_height; ++row) {
    const std::uint8_t *bytes = glyph + std::size_t{row} * row_bytes;
    for (std::uint32_t first = 0, left = width; left > 0;) {
      const std::uint32_t count = left < row_chunk ? left : row_chunk;
      char *at = room(out, std::size_t{count} + 1);
      if (at == nullptr) return;
      at = put_pixels(at, bytes, first, count);
      *at++ = '\n';
      commit(out, at);
      first += count;
      left -= count;
    }
  }
}

void put_glyph(text_out &out, const psf_file *font, std::uint32_t glyph) {
  const psf_unicode_dirent *list =
      font->psf_dirents != nullptr ? font->psf_dirents[glyph] : nullptr;
  put_glyph_names(out, glyph, list);
  char *at = room(out, piece_room);
  if (at == nullptr) return;
  commit(out, put_text(at, "Bitmap: \n"));
  put_rows(out, font, font->psf_data + std::size_t{glyph} * font->psf_charlen);
  if ((at = room(out, piece_room)) != nullptr) commit(out, put_text(at, "%\n"));
}

}  // namespace

int psf_text_write(const psf_file *font, std::FILE *output) {
  if (font->psf_data == nullptr || font->psf_height == 0) return PSF_E_EMPTY;
  text_out out{output, static_cast<char *>(psf_malloc(buffer_size)), buffer_size, 0, false};
  if (out.buf == nullptr) return PSF_E_NOMEM;
  put_header(out, font);
  for (std::uint32_t glyph = 0; glyph < font->psf_length && !out.failed; ++glyph)
    put_glyph(out, font, glyph);
  flush(out);
  psf_free(out.buf);
  if (out.failed || std::fflush(output) != 0) {
    if (errno == 0) errno = EIO;
    return PSF_E_ERRNO;
  }
  return PSF_E_OK;
}
