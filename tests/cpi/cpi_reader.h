// A CPI file reader for tests, written apart from the writer: it follows the
// file's pointers as a program loading the file would (file header, font
// information header, codepage entry headers through their next-entry
// offsets, information headers, font headers, then the bitmaps or the DRFONT
// index tables and glyph blocks) and gives back every glyph. Malformed
// pointers and counts give an error text, never a read outside the bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cpi_reader {

struct Font {
  std::uint32_t header_offset = 0;
  // Screen fonts.
  int height = 0;
  int width = 0;
  int yaspect = 0;
  int xaspect = 0;
  int nchars = 0;
  // Printer fonts.
  int prtype = 0;
  int esclen = 0;
  // Screen fonts: nchars glyphs of glyph_size() bytes, resolved through the
  // index table in DRFONT. Printer fonts: the printer data.
  std::vector<std::uint8_t> data;

  std::size_t glyph_size() const {
    return static_cast<std::size_t>(height) * ((static_cast<std::size_t>(width) + 7) / 8);
  }
  // Empty for a position the font does not hold.
  std::vector<std::uint8_t> glyph(int position) const {
    const std::size_t size = glyph_size();
    if (position < 0 || data.size() / (size ? size : 1) <= static_cast<std::size_t>(position))
      return {};
    const auto start = data.begin() + static_cast<std::ptrdiff_t>(size * position);
    return {start, start + static_cast<std::ptrdiff_t>(size)};
  }
};

struct Codepage {
  std::uint32_t entry_offset = 0;  // where its entry header starts
  int entry_size = 0;              // the entry header's own size field
  std::uint32_t next_field = 0;    // next-entry offset as stored
  std::uint32_t info_field = 0;    // information header offset as stored
  std::uint32_t info_offset = 0;   // the same made absolute
  int devtype = 0;
  std::string devname;
  int number = 0;
  int info_version = 0;  // 1 FONT and FONT.NT, 2 DRFONT
  int font_count = 0;
  int size_field = 0;
  std::vector<Font> fonts;
  std::vector<std::uint16_t> index;  // DRFONT character index table
};

struct Block {
  int charlen = 0;
  std::uint32_t offset = 0;
};

struct File {
  std::uint8_t lead = 0;
  std::string format;
  int pointer_count = 0;
  int pointer_type = 0;
  std::uint32_t info_offset = 0;  // of the font information header
  std::vector<Block> blocks;      // DRFONT, in file order
  std::uint32_t pooled = 0;       // DRFONT glyphs per block: highest index entry + 1
  std::vector<Codepage> pages;
  std::uint32_t data_end = 0;  // just after the last byte that belongs to the fonts

  bool drfont() const { return format == "DRFONT "; }
  bool fontnt() const { return format == "FONT.NT"; }
};

namespace detail {

struct Malformed {
  std::string what;
};

// Bounded little-endian access to the file's bytes.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  void need(std::uint64_t pos, std::uint64_t count, const char *what) const {
    if (pos > bytes_.size() || bytes_.size() - pos < count)
      throw Malformed{std::string(what) + " lies outside the file"};
  }
  std::uint32_t u8(std::uint64_t pos, const char *what) const {
    need(pos, 1, what);
    return bytes_[pos];
  }
  std::uint32_t u16(std::uint64_t pos, const char *what) const {
    need(pos, 2, what);
    return bytes_[pos] | static_cast<std::uint32_t>(bytes_[pos + 1]) << 8;
  }
  std::uint32_t u32(std::uint64_t pos, const char *what) const {
    return u16(pos, what) | u16(pos + 2, what) << 16;
  }
  std::string text(std::uint64_t pos, std::uint64_t count, const char *what) const {
    need(pos, count, what);
    return {reinterpret_cast<const char *>(bytes_.data() + pos), count};
  }
  std::vector<std::uint8_t> run(std::uint64_t pos, std::uint64_t count, const char *what) const {
    need(pos, count, what);
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(pos),
            bytes_.begin() + static_cast<std::ptrdiff_t>(pos + count)};
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A malformed file could make the reader copy the same bytes many times (or,
// in DRFONT, far more glyph bytes than it holds), or read one information
// header for many entries; this bounds what it copies and keeps. Each font
// record counts as font_record_cost bytes.
inline constexpr std::uint64_t max_copied_bytes = std::uint64_t{1} << 28;
inline constexpr std::uint64_t font_record_cost = 1024;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : in_(bytes) {}

  File read() {
    read_header();
    const std::uint32_t count = in_.u16(file_.info_offset, "font information header");
    note_end(std::uint64_t{file_.info_offset} + 2);
    std::uint64_t entry = std::uint64_t{file_.info_offset} + 2;
    std::set<std::uint64_t> seen;
    for (std::uint32_t n = 0; n < count; ++n) {
      in_.need(entry, 28, "codepage entry header");
      if (!seen.insert(entry).second) throw Malformed{"codepage entries form a loop"};
      file_.pages.push_back(read_codepage(static_cast<std::uint32_t>(entry)));
      const Codepage &page = file_.pages.back();
      if (n + 1 == count) break;
      if (file_.fontnt()) {
        entry = std::uint64_t{page.entry_offset} + page.next_field;
      } else {
        if (page.next_field == 0) throw Malformed{"codepage list ends early"};
        entry = page.next_field;
      }
    }
    if (file_.drfont()) resolve_drfont();
    return std::move(file_);
  }

 private:
  void read_header() {
    file_.lead = static_cast<std::uint8_t>(in_.u8(0, "file header"));
    file_.format = in_.text(1, 7, "file header");
    file_.pointer_count = static_cast<int>(in_.u16(16, "file header"));
    file_.pointer_type = static_cast<int>(in_.u8(18, "file header"));
    file_.info_offset = in_.u32(19, "file header");
    if (!file_.drfont()) return;
    const std::uint32_t count = in_.u8(23, "DRFONT header");
    for (std::uint32_t n = 0; n < count; ++n) {
      Block block;
      block.charlen = static_cast<int>(in_.u8(24 + n, "DRFONT glyph size"));
      block.offset = in_.u32(24 + count + 4 * n, "DRFONT block offset");
      file_.blocks.push_back(block);
    }
  }

  void note_end(std::uint64_t end) {
    file_.data_end = std::max(file_.data_end, static_cast<std::uint32_t>(end));
  }

  void charge(std::uint64_t count) {
    copied_ += count;
    if (copied_ > max_copied_bytes) throw Malformed{"too many bytes to copy"};
  }

  std::vector<std::uint8_t> copy(std::uint64_t pos, std::uint64_t count, const char *what) {
    charge(count);
    return in_.run(pos, count, what);
  }

  void read_screen_font(Font &font, std::uint64_t &pos) {
    font.height = static_cast<int>(in_.u8(pos, "font header"));
    font.width = static_cast<int>(in_.u8(pos + 1, "font header"));
    font.yaspect = static_cast<int>(in_.u8(pos + 2, "font header"));
    font.xaspect = static_cast<int>(in_.u8(pos + 3, "font header"));
    font.nchars = static_cast<int>(in_.u16(pos + 4, "font header"));
    pos += 6;
    if (file_.drfont()) return;
    const std::uint64_t length = font.glyph_size() * static_cast<std::uint64_t>(font.nchars);
    font.data = copy(pos, length, "font bitmaps");
    pos += length;
  }

  // A printer font's data runs to the end of what the size field counts.
  void read_printer_font(Font &font, std::uint64_t &pos, const Codepage &page) {
    if (page.font_count != 1) throw Malformed{"printer codepage with several fonts"};
    if (page.size_field < 4) throw Malformed{"printer font size field too small"};
    font.prtype = static_cast<int>(in_.u16(pos, "printer font header"));
    font.esclen = static_cast<int>(in_.u16(pos + 2, "printer font header"));
    font.data = copy(pos + 4, static_cast<std::uint64_t>(page.size_field) - 4, "printer data");
    pos += static_cast<std::uint64_t>(page.size_field);
  }

  // Returns the offset just after the font headers and data. Other device
  // types have no font bytes.
  std::uint64_t read_fonts(Codepage &page) {
    std::uint64_t pos = std::uint64_t{page.info_offset} + 6;
    if (page.devtype != 1 && page.devtype != 2) return pos;
    for (int n = 0; n < page.font_count; ++n) {
      charge(font_record_cost);
      Font font;
      font.header_offset = static_cast<std::uint32_t>(pos);
      if (page.devtype == 1)
        read_screen_font(font, pos);
      else
        read_printer_font(font, pos, page);
      page.fonts.push_back(std::move(font));
    }
    return pos;
  }

  // max(256, largest character count) entries.
  void read_index(Codepage &page, std::uint64_t pos) {
    int entries = 256;
    for (const Font &font : page.fonts)
      entries = std::max(entries, font.nchars);
    charge(2 * std::uint64_t(entries));
    for (int n = 0; n < entries; ++n)
      page.index.push_back(
          static_cast<std::uint16_t>(in_.u16(pos + 2 * std::uint64_t(n), "index")));
    note_end(pos + 2 * std::uint64_t(entries));
  }

  Codepage read_codepage(std::uint32_t entry) {
    const std::uint64_t at = entry;
    Codepage page;
    page.entry_offset = entry;
    page.entry_size = static_cast<int>(in_.u16(at, "codepage entry header"));
    page.next_field = in_.u32(at + 2, "codepage entry header");
    page.devtype = static_cast<int>(in_.u16(at + 6, "codepage entry header"));
    page.devname = in_.text(at + 8, 8, "codepage entry header");
    page.number = static_cast<int>(in_.u16(at + 16, "codepage entry header"));
    page.info_field = in_.u32(at + 24, "codepage entry header");
    const std::uint64_t info = file_.fontnt() ? at + page.info_field : page.info_field;
    in_.need(info, 6, "codepage information header");
    page.info_offset = static_cast<std::uint32_t>(info);
    page.info_version = static_cast<int>(in_.u16(info, "codepage information header"));
    page.font_count = static_cast<int>(in_.u16(info + 2, "codepage information header"));
    page.size_field = static_cast<int>(in_.u16(info + 4, "codepage information header"));
    const std::uint64_t after = read_fonts(page);
    note_end(after);
    if (file_.drfont()) read_index(page, after);
    return page;
  }

  // Each DRFONT screen glyph: glyph index[position] of the first block of the
  // font's glyph size. The blocks hold as many glyphs as the highest index
  // entry in use calls for.
  void resolve_drfont() {
    for (const Codepage &page : file_.pages)
      if (page.devtype == 1)
        for (const Font &font : page.fonts)
          for (int n = 0; n < font.nchars; ++n)
            file_.pooled = std::max<std::uint32_t>(file_.pooled, page.index[n] + 1u);
    for (Codepage &page : file_.pages) {
      if (page.devtype != 1) continue;
      for (Font &font : page.fonts) {
        const std::size_t size = font.glyph_size();
        auto block = std::find_if(file_.blocks.begin(), file_.blocks.end(), [&](const Block &b) {
          return static_cast<std::size_t>(b.charlen) == size;
        });
        if (block == file_.blocks.end()) throw Malformed{"no glyph block of a font's glyph size"};
        for (int n = 0; n < font.nchars; ++n) {
          const auto glyph =
              copy(block->offset + std::uint64_t{size} * page.index[n], size, "glyph");
          font.data.insert(font.data.end(), glyph.begin(), glyph.end());
        }
      }
    }
    for (const Block &block : file_.blocks) {
      const std::uint64_t length = std::uint64_t{file_.pooled} * block.charlen;
      in_.need(block.offset, length, "glyph block");
      note_end(block.offset + length);
    }
  }

  Cursor in_;
  File file_;
  std::uint64_t copied_ = 0;
};

}  // namespace detail

// Reads a whole CPI file. On a malformed file returns false and says why.
inline bool parse(std::span<const std::uint8_t> bytes, File &file, std::string &error) {
  try {
    file = detail::Reader(bytes).read();
    return true;
  } catch (const detail::Malformed &malformed) {
    error = malformed.what;
    return false;
  }
}

}  // namespace cpi_reader
