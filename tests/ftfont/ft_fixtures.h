// Small bitmap fonts for the FreeType reader's tests, made from one set of
// drawings in each format: BDF as text, PCF, Windows FNT and a FON (an NE
// executable) holding several FNT fonts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport.h"

namespace ftfix {

using testsupport::Bytes;

// One glyph: its code in the font's encoding and its rows, top first, '#'
// for ink. The rows fill the cell's height; their length is the advance.
struct Drawing {
  // Code the glyph sits at in the font's encoding. make_fnt needs it in 0..255, and make_pcf's
  // encoding table uses it directly as an array index.
  std::uint32_t code;
  // make_fnt reads height() rows from each packed drawing, so every drawing needs exactly as many
  // rows as the font's ascent plus descent.
  std::vector<std::string> rows;

  // The width of row 0 is taken as the advance for the whole drawing. at() throws for a drawing
  // with no rows.
  std::uint32_t width() const { return static_cast<std::uint32_t>(rows.at(0).size()); }
};

// One bitmap font that make_bdf, make_pcf and make_fnt each turn into their format. The defaults
// give an 8-pixel cell, 6 above the baseline and 2 below, in ISO10646-1.
struct Font {
  std::int32_t ascent = 6;
  std::int32_t descent = 2;
  // BDF and PCF write these as the charset registry and encoding properties, and BDF also joins
  // them with '-' into its FONT name. make_fnt ignores them and takes a charset byte instead.
  std::string registry = "ISO10646";
  std::string encoding = "1";
  std::vector<Drawing> glyphs;

  // Cell height: 6 + 2 = 8 with the defaults.
  std::uint32_t height() const { return static_cast<std::uint32_t>(ascent + descent); }
  // Widest advance among the drawings, or 0 for a font with no glyphs. BDF's bounding box, PCF's
  // accelerator bounds and FNT's maximum width all use it.
  std::uint32_t max_width() const {
    std::uint32_t widest = 0;
    for (const Drawing &d : glyphs)
      widest = std::max(widest, d.width());
    return widest;
  }
};

// Each drawing is 6 columns by 8 rows, matching the default height. a, b and g leave the last
// column blank, g uses the two descent rows, and shade inks alternate pixels across the whole
// cell.
inline const std::vector<std::string> letter_a = {"..#...", ".#.#..", "#...#.", "#####.",
                                                  "#...#.", "#...#.", "......", "......"};
inline const std::vector<std::string> letter_b = {"####..", "#...#.", "####..", "#...#.",
                                                  "#...#.", "####..", "......", "......"};
inline const std::vector<std::string> letter_g = {"......", "......", ".####.", "#...#.",
                                                  "#...#.", ".####.", "....#.", ".###.."};
inline const std::vector<std::string> blank = {"......", "......", "......", "......",
                                               "......", "......", "......", "......"};
inline const std::vector<std::string> shade = {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#",
                                               "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"};

// A Unicode font whose Latin and Cyrillic A share one drawing.
inline Font unicode_font() {
  Font font;
  // Six drawings but five distinct pictures: 0x41 and 0x410 share letter_a, and 0x410 and 0x2591
  // are the two codes above 0xFF.
  font.glyphs = {{0x20, blank},    {0x41, letter_a},  {0x42, letter_b},
                 {0x67, letter_g}, {0x410, letter_a}, {0x2591, shade}};
  return font;
}

// The Unicode font's drawings that fit a one-byte encoding.
inline Font unicode_font_low() {
  Font font = unicode_font();
  // Keeps 0x20, 0x41, 0x42 and 0x67 and drops 0x410 and 0x2591. This depends on the list order in
  // unicode_font.
  font.glyphs.resize(4);
  return font;
}

// The packed rows of a drawing: (width + 7) / 8 bytes a row, 0x80 leftmost.
inline Bytes pack_rows(const std::vector<std::string> &rows, std::uint32_t width) {
  // Width 6 gives 1 byte a row and width 9 gives 2; the spare low bits stay zero.
  const std::uint32_t row_bytes = (width + 7) / 8;
  Bytes out(rows.size() * row_bytes, 0);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // Columns at or beyond width are dropped and missing ones stay blank, so any row length still
    // packs into exactly row_bytes.
    for (std::size_t x = 0; x < rows[y].size() && x < width; ++x) {
      // Pixel x goes to byte x / 8 at bit 0x80 >> (x % 8); for example, the shade row "#.#.#."
      // becomes 0xA8.
      if (rows[y][x] == '#')
        out[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return out;
}

inline std::string hex_byte(std::uint8_t value) {
  const char *digits = "0123456789ABCDEF";
  // High nibble first, uppercase, always two digits: 0x0A gives "0A", the form used for BDF bitmap
  // rows.
  return {digits[value >> 4], digits[value & 15]};
}

inline std::string make_bdf(const Font &font) {
  const std::uint32_t width = font.max_width();
  // The bounding box, and every BBX below, sits at x 0 and y -descent. Each glyph's top row is
  // therefore ascent pixels above the baseline, and its rows fill the cell.
  std::string text = "STARTFONT 2.1\nFONT -test-fixture-medium-r-normal--" +
                     std::to_string(font.height()) + "-80-75-75-C-60-" + font.registry + "-" +
                     font.encoding + "\nSIZE " + std::to_string(font.height()) + " 75 75\n" +
                     "FONTBOUNDINGBOX " + std::to_string(width) + " " +
                     std::to_string(font.height()) + " 0 -" + std::to_string(font.descent) + "\n";
  text += "STARTPROPERTIES 4\nFONT_ASCENT " + std::to_string(font.ascent) + "\nFONT_DESCENT " +
          std::to_string(font.descent) + "\nCHARSET_REGISTRY \"" + font.registry +
          "\"\nCHARSET_ENCODING \"" + font.encoding + "\"\nENDPROPERTIES\n";
  text += "CHARS " + std::to_string(font.glyphs.size()) + "\n";
  for (const Drawing &d : font.glyphs) {
    // DWIDTH and the BBX width are both the drawing's own width, so drawings of mixed widths make
    // a proportional BDF.
    const std::string w = std::to_string(d.width());
    text += "STARTCHAR c" + std::to_string(d.code) + "\nENCODING " + std::to_string(d.code) +
            "\nSWIDTH 500 0\nDWIDTH " + w + " 0\nBBX " + w + " " + std::to_string(font.height()) +
            " 0 -" + std::to_string(font.descent) + "\nBITMAP\n";
    // Each packed byte is printed as hex; the letter_a row "..#..." is written as "20".
    const Bytes packed = pack_rows(d.rows, d.width());
    const std::size_t row_bytes = (d.width() + 7) / 8;
    for (std::size_t y = 0; y < d.rows.size(); ++y) {
      for (std::size_t b = 0; b < row_bytes; ++b)
        text += hex_byte(packed[y * row_bytes + b]);
      text += "\n";
    }
    text += "ENDCHAR\n";
  }
  return text + "ENDFONT\n";
}

// Little-endian writers for the binary formats.
inline void put16(Bytes &out, std::uint32_t value) {
  // Low byte first: 0x1234 gives 34 then 12.
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put32(Bytes &out, std::uint32_t value) {
  testsupport::put32(out, value);
}
// Appends zero bytes until the size is a multiple of alignment. Alignment must not be zero, since
// it is used as a modulus.
inline void pad_to(Bytes &out, std::size_t alignment) {
  while (out.size() % alignment != 0)
    out.push_back(0);
}
// Overwrites bytes already reserved. operator[] does not grow out, so at + 1 (at + 3 for set32)
// must already lie inside it.
inline void set16(Bytes &out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void set32(Bytes &out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// PCF tables, all little-endian; bitmaps with the leftmost pixel in the high
// bit and rows padded to one byte.
namespace pcf {
// Table type values written into make_pcf's table of contents; the reader finds each table by its
// type.
constexpr std::uint32_t properties = 1, accelerators = 2, metrics = 4, bitmaps = 8, encodings = 32;
// Bitmap format word: leftmost pixel in the high bit, little-endian bytes, and rows padded to one
// byte.
constexpr std::uint32_t msbit_first = 8;

// One uncompressed metric: six 16-bit fields, namely left and right bearing, advance, ascent,
// descent, and attributes set to 0. The mask keeps negative values as their 16-bit two's
// complement.
inline void put_metric(Bytes &out, std::int32_t left, std::int32_t right, std::int32_t advance,
                       std::int32_t ascent, std::int32_t descent) {
  for (const std::int32_t v : {left, right, advance, ascent, descent, 0})
    put16(out, static_cast<std::uint32_t>(v) & 0xFFFF);
}

// Format-0 properties table. It holds a count, then for each property a 4-byte name offset, a
// 1-byte string flag and a 4-byte value (a number, or another string offset), then padding to 4,
// the string pool's size and the pool itself.
inline Bytes properties_table(const Font &font) {
  struct Prop {
    std::string name;
    bool is_string;
    std::string text;
    std::int32_t value;
  };
  // POINT_SIZE is in tenths of a point, so the 8-pixel default gives 80.
  const std::vector<Prop> props = {
      {"FAMILY_NAME", true, "Fixture", 0},
      {"CHARSET_REGISTRY", true, font.registry, 0},
      {"CHARSET_ENCODING", true, font.encoding, 0},
      {"PIXEL_SIZE", false, "", static_cast<std::int32_t>(font.height())},
      {"POINT_SIZE", false, "", static_cast<std::int32_t>(font.height() * 10)},
      {"RESOLUTION_Y", false, "", 72},
      {"FONT_ASCENT", false, "", font.ascent},
      {"FONT_DESCENT", false, "", font.descent},
  };
  std::string strings;
  Bytes out;
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(props.size()));
  // Each offset is taken just before its string is appended, so names and values interleave in the
  // pool: "FAMILY_NAME" is at 0 and "Fixture" at 12.
  for (const Prop &p : props) {
    put32(out, static_cast<std::uint32_t>(strings.size()));
    strings += p.name + '\0';
    out.push_back(p.is_string ? 1 : 0);
    if (p.is_string) {
      put32(out, static_cast<std::uint32_t>(strings.size()));
      strings += p.text + '\0';
    } else {
      put32(out, static_cast<std::uint32_t>(p.value));
    }
  }
  // Eight 9-byte properties after the 8-byte head end at offset 80, which is already aligned. The
  // padding only matters if the property count changes.
  pad_to(out, 4);
  put32(out, static_cast<std::uint32_t>(strings.size()));
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

// Format-0 accelerators: eight flag bytes, then ascent, descent, a zero overlap, and min and max
// bounds both set to the widest advance.
inline Bytes accelerators_table(const Font &font) {
  Bytes out;
  put32(out, 0);
  // The first five flags are set and the last three clear, whatever the drawings' widths.
  for (const int flag : {1, 1, 1, 1, 1, 0, 0, 0})
    out.push_back(static_cast<std::uint8_t>(flag));
  put32(out, static_cast<std::uint32_t>(font.ascent));
  put32(out, static_cast<std::uint32_t>(font.descent));
  put32(out, 0);
  const auto w = static_cast<std::int32_t>(font.max_width());
  put_metric(out, 0, w, w, font.ascent, font.descent);
  put_metric(out, 0, w, w, font.ascent, font.descent);
  return out;
}

// One metric per drawing, in list order. That order is also the glyph index used by the bitmaps
// and encodings tables.
inline Bytes metrics_table(const Font &font) {
  Bytes out;
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(font.glyphs.size()));
  for (const Drawing &d : font.glyphs) {
    const auto w = static_cast<std::int32_t>(d.width());
    put_metric(out, 0, w, w, font.ascent, font.descent);
  }
  return out;
}

// Layout: format, count, one data offset per glyph, four total sizes for row padding of 1, 2, 4
// and 8 bytes, then the data padded to 1 byte a row.
inline Bytes bitmaps_table(const Font &font) {
  Bytes out;
  put32(out, msbit_first);
  put32(out, static_cast<std::uint32_t>(font.glyphs.size()));
  Bytes data;
  std::uint32_t sizes[4] = {};
  for (const Drawing &d : font.glyphs) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const Bytes packed = pack_rows(d.rows, d.width());
    data.insert(data.end(), packed.begin(), packed.end());
    for (std::uint32_t pad = 0; pad < 4; ++pad) {
      const std::uint32_t unit = 1u << pad;
      const std::uint32_t row = (d.width() + 7) / 8;
      // A 6-pixel, 8-row glyph adds 8, 16, 32 and 64 bytes to the four totals.
      sizes[pad] += ((row + unit - 1) / unit) * unit * font.height();
    }
  }
  for (const std::uint32_t size : sizes)
    put32(out, size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// byte1 runs from 0 to the highest code's upper byte and byte2 from 0 to 255, so each code's array
// slot is the code itself.
inline Bytes encodings_table(const Font &font) {
  std::uint32_t last_row = 0;
  for (const Drawing &d : font.glyphs)
    last_row = std::max(last_row, d.code >> 8);
  // Codes with no drawing hold 0xFFFF. In the Unicode font, 0x2591 gives rows 0..0x25, which is 38
  // * 256 = 9728 entries.
  std::vector<std::uint16_t> index((last_row + 1) * 256, 0xFFFF);
  for (std::size_t i = 0; i < font.glyphs.size(); ++i)
    index[font.glyphs[i].code] = static_cast<std::uint16_t>(i);
  Bytes out;
  put32(out, 0);
  // min and max byte2, min and max byte1, then default character 0.
  for (const std::uint32_t v : {0u, 255u, 0u, last_row, 0u})
    put16(out, v);
  for (const std::uint16_t v : index)
    put16(out, v);
  return out;
}
}  // namespace pcf

// Layout: magic, table count, one 16-byte entry per table (type, format, size, offset), then the
// tables in the same order.
inline Bytes make_pcf(const Font &font) {
  const std::vector<std::pair<std::uint32_t, Bytes>> tables = {
      {pcf::properties, pcf::properties_table(font)},
      {pcf::accelerators, pcf::accelerators_table(font)},
      {pcf::metrics, pcf::metrics_table(font)},
      {pcf::bitmaps, pcf::bitmaps_table(font)},
      {pcf::encodings, pcf::encodings_table(font)},
  };
  Bytes out = {1, 'f', 'c', 'p'};
  put32(out, static_cast<std::uint32_t>(tables.size()));
  // Tables start right after the table of contents: 8 + 16 * 5 = 88 for the five tables here.
  std::uint32_t offset = 8 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const auto &[type, table] : tables) {
    // Rounded up to 4 to match the padding written after each table below, so each offset advances
    // by exactly the bytes written.
    const std::uint32_t size = static_cast<std::uint32_t>((table.size() + 3) / 4 * 4);
    put32(out, type);
    // Every table starts with its own little-endian format word. Its first two bytes suffice
    // because each format here is 0 or 8.
    put32(out, static_cast<std::uint32_t>(table[0] | table[1] << 8));  // the table's format
    put32(out, size);
    put32(out, offset);
    offset += size;
  }
  for (const auto &[type, table] : tables) {
    out.insert(out.end(), table.begin(), table.end());
    pad_to(out, 4);
  }
  return out;
}

// A Windows 3.0 raster font of the drawings, whose codes must lie in 0..255;
// codes between them that have no drawing are blank glyphs of the first
// drawing's width.
inline Bytes make_fnt(const Font &font, std::uint8_t charset) {
  // Size of the 3.0 header; the character table starts right after it.
  constexpr std::size_t header_size = 148;
  // Codes span the lowest to highest drawing code. The font needs at least one drawing, which
  // at(0) below also requires.
  std::uint32_t first = 255, last = 0;
  for (const Drawing &d : font.glyphs) {
    first = std::min(first, d.code);
    last = std::max(last, d.code);
  }
  // One slot per code from first to last, null where no drawing has that code; codes 0x41, 0x42
  // and 0xC0 give 128 slots, 125 of them null.
  std::vector<const Drawing *> by_code(last - first + 1, nullptr);
  for (const Drawing &d : font.glyphs)
    by_code[d.code - first] = &d;
  const std::uint32_t blank_width = font.glyphs.at(0).width();
  Bytes out(header_size, 0);
  const std::size_t table_at = out.size();
  // One 6-byte entry per slot (2-byte width, 4-byte bitmap offset) plus one extra entry at the
  // end. The loop below gives that extra entry a blank glyph.
  out.resize(table_at + 6 * (by_code.size() + 1), 0);
  const std::size_t bits_at = out.size();
  std::uint32_t width_bytes = 0;
  bool fixed = true;
  // Each entry's offset is the current end of out, so bitmap offsets are absolute within the file,
  // and each bitmap is appended right after its entry is filled.
  for (std::size_t i = 0; i <= by_code.size(); ++i) {
    const Drawing *d = i < by_code.size() ? by_code[i] : nullptr;
    const std::uint32_t w = d ? d->width() : blank_width;
    // Stays fixed only while every entry, blanks included, is as wide as the widest drawing;
    // proportional_font's 3-pixel i clears it.
    fixed = fixed && w == font.max_width();
    set16(out, table_at + 6 * i, w);
    set32(out, table_at + 6 * i + 2, static_cast<std::uint32_t>(out.size()));
    // Blank entries get height rows of zero bytes at blank_width.
    const Bytes packed = d ? pack_rows(d->rows, w) : Bytes(font.height() * ((w + 7) / 8), 0);
    const std::uint32_t row_bytes = (w + 7) / 8;
    // Sums the bytes per row over all entries, extra one included; four 6-pixel entries give 4.
    width_bytes += row_bytes;
    // Column-major: each 8-pixel column holds all rows before the next.
    for (std::uint32_t column = 0; column < row_bytes; ++column)
      for (std::uint32_t y = 0; y < font.height(); ++y)
        out.push_back(packed[y * row_bytes + column]);
  }
  const std::size_t face_at = out.size();
  for (const char c : std::string("Fixture"))
    out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(0);
  // The version goes at 0 and the file size at 2; the size is written here because every part has
  // been appended by now.
  set16(out, 0, 0x300);
  set32(out, 2, static_cast<std::uint32_t>(out.size()));
  set16(out, 66, 0);              // raster
  set16(out, 68, font.height());  // points
  // Vertical and horizontal resolution, then the ascent at 74.
  set16(out, 70, 96);
  set16(out, 72, 96);
  set16(out, 74, static_cast<std::uint32_t>(font.ascent));
  // Weight at 83 and the charset byte at 85; the reader derives the glyphs' Unicode values from
  // that byte.
  set16(out, 83, 400);
  out[85] = charset;
  // Pixel width is the common width for a fixed font and 0 otherwise. The pitch byte at 90 is 0
  // when fixed and 1 otherwise.
  set16(out, 86, fixed ? font.max_width() : 0);
  set16(out, 88, font.height());
  out[90] = fixed ? 0 : 1;
  // Average and maximum width both take the widest drawing.
  set16(out, 91, font.max_width());
  set16(out, 93, font.max_width());
  // First and last code at 95 and 96; the bytes at 97 and 98 stay 0.
  out[95] = static_cast<std::uint8_t>(first);
  out[96] = static_cast<std::uint8_t>(last);
  out[97] = 0;
  out[98] = 0;
  // Rounded up to even: 5 becomes 6 and 4 stays 4.
  set16(out, 99, width_bytes + (width_bytes & 1));
  // Absolute offsets of the face name and the bitmaps; the flags at 118 are 1 for fixed and 2 for
  // proportional.
  set32(out, 105, static_cast<std::uint32_t>(face_at));
  set32(out, 113, static_cast<std::uint32_t>(bits_at));
  set32(out, 118, fixed ? 1 : 2);
  return out;
}

// A .fon: an MZ stub pointing at an NE header whose resource table lists
// each FNT as a FONT resource, aligned to 16 bytes.
inline Bytes make_fon(const std::vector<Bytes> &fonts) {
  // The MZ stub's 32-bit value at 0x3C points to the NE header at 0x40. Resources are placed in
  // 16-byte units (shift 4).
  constexpr std::uint32_t ne_at = 0x40, shift = 4;
  Bytes out(ne_at, 0);
  out[0] = 'M';
  out[1] = 'Z';
  set32(out, 0x3C, ne_at);
  Bytes ne(0x40, 0);
  ne[0] = 'N';
  ne[1] = 'E';
  // The resource table follows the header; the resident names (none) follow
  // the resource table: its shift, one type with its entries, the end mark.
  const std::uint32_t table_size = 2 + 8 + 12 * static_cast<std::uint32_t>(fonts.size()) + 2;
  // Both offsets count from the NE header. Two fonts give table_size 2 + 8 + 24 + 2 = 36, so the
  // resident names start at 0x40 + 36.
  set16(ne, 0x24, 0x40);
  set16(ne, 0x26, 0x40 + table_size);
  out.insert(out.end(), ne.begin(), ne.end());
  // Table head: the alignment shift, one type id with its entry count, and four reserved bytes.
  put16(out, shift);
  put16(out, 0x8008);
  put16(out, static_cast<std::uint32_t>(fonts.size()));
  put32(out, 0);
  // Entries are reserved now and filled once each font's position is known.
  const std::size_t names_at = out.size();
  out.resize(names_at + 12 * fonts.size(), 0);
  // A zero type id ends the resource types; the zero byte after it is the empty resident names
  // table.
  put16(out, 0);
  out.push_back(0);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // Padding before and after each font makes its offset and length whole 16-byte units, so the
    // shifts below lose nothing.
    pad_to(out, 1u << shift);
    const std::size_t at = out.size();
    out.insert(out.end(), fonts[i].begin(), fonts[i].end());
    pad_to(out, 1u << shift);
    // Each entry holds offset and length in units, flags, and an id counting up from 0x8001 for
    // the first font.
    set16(out, names_at + 12 * i, static_cast<std::uint32_t>(at >> shift));
    set16(out, names_at + 12 * i + 2, static_cast<std::uint32_t>((out.size() - at) >> shift));
    set16(out, names_at + 12 * i + 4, 0x1C30);
    set16(out, names_at + 12 * i + 6, 0x8001 + static_cast<std::uint32_t>(i));
  }
  return out;
}

}  // namespace ftfix
