// The CPI reader on hostile files: each fault is refused with its own
// message saying what is wrong and where, files that are no CPI files have
// their own status, and a file cut anywhere inside its font data is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cpi.h"
#include "cpi_models.h"
#include "cpi_reader.h"

namespace {

using namespace cpi_test;

// Codepages 437 and 850, each with 14- and 8-row fonts of 4 characters, an
// optional printer codepage 860 in between, and the comment "tail".
struct Fixture {
  // The intact file as the writer saved it.
  Bytes bytes;
  cpi_reader::File file;  // where everything is, by the tests' own reader
};

// Builds the file that every fault starts from and records the offsets of its parts with the
// tests' own reader, so each fault can be aimed at a field without hard-coding offsets that change
// with the layout. The 14-row fonts get different glyphs per codepage and the 8-row fonts share
// one pattern. When printer is set, codepage 860 is added right after 437, so it becomes pages[1].
// inter is passed on to save.
Fixture make_fixture(int layout, bool printer = false, int inter = 1) {
  Model model(layout == CPI_LAYOUT_DRFONT ? CPI_LAYOUT_FONT : layout);
  for (int number : {437, 850}) {
    cpi_codepage *page = add_screen_page(model.get(), number);
    add_font(page, 14, 8, 4, distinct(number));
    add_font(page, 8, 8, 4, distinct(1));
    if (printer && number == 437) {
      // This page shadows the outer one only inside this branch, and the loop goes on with 850
      // afterwards.
      cpi_codepage *page = cpi_add_page(model.get(), 860);
      page->cph_devtype = CPI_DEVTYPE_PRINTER;
      add_font(page, 1, 8, 20, distinct(2));
    }
  }
  set_comment(model.get(), "tail");
  // A DRFONT file is produced by writing FONT fonts and then pooling their glyphs.
  if (layout == CPI_LAYOUT_DRFONT) {
    EXPECT_EQ(cpi_crush(model.get()), PSF_E_OK);
  }
  Fixture fixture;
  fixture.bytes = save(model.get(), inter).bytes;
  fixture.file = read_back(fixture.bytes);
  return fixture;
}

// Little-endian. bytes.at throws std::out_of_range, so a fault aimed past the end fails loudly
// instead of writing outside the vector.
void poke16(Bytes &bytes, std::size_t pos, std::uint32_t value) {
  bytes.at(pos) = static_cast<std::uint8_t>(value);
  bytes.at(pos + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Low half first, so the whole value is little-endian.
void poke32(Bytes &bytes, std::size_t pos, std::uint32_t value) {
  poke16(bytes, pos, value & 0xFFFF);
  poke16(bytes, pos + 2, value >> 16);
}

// The reader's messages name a place as " at offset N", in decimal.
std::string at(std::uint64_t offset) {
  return " at offset " + std::to_string(offset);
}

// One hostile file: the layout and printer flag pick the fixture, and spoil changes its bytes in
// place and returns the exact message expected.
struct Fault {
  const char *name;
  int layout;
  bool printer;
  // Spoils the bytes and gives the message that the reader must give.
  std::function<std::string(Bytes &, const cpi_reader::File &)> spoil;
  // Most faults are malformed files. Only those that stop the file from being recognised at all
  // override this with CPI_E_NOTCPI.
  int status = CPI_E_MALFORMED;
};

const std::string outside = " lies outside the file";
const std::string past_end = " runs past the end of the file";
const std::string overlaps = " overlaps another part of the file";

// In FONT and FONT.NT, offset 19 holds the font information header pointer and offset 23 the
// codepage count. Each 28-byte entry header holds its next-entry pointer at +2, its device type at
// +6 and its information header pointer at +24. An information header holds its font count at +2,
// and a font header holds its character count at +4, with 6 bytes before the glyphs.
const Fault faults[] = {
    {"no bytes", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &) {
       // An empty file counts as not CPI rather than as a truncated CPI file.
       b.clear();
       return "File is not a CPI file";
     },
     CPI_E_NOTCPI},
    {"DRFONT lead byte with FONT name", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &) {
       // Byte 0 is the one that tells a DRFONT file apart, so a DRFONT first byte followed by the
       // FONT name matches no format.
       b[0] = 0x7F;
       return "File is not a CPI file";
     },
     CPI_E_NOTCPI},
    {"unknown format name", CPI_LAYOUT_FONTNT, false,
     [](Bytes &b, const auto &) {
       b[5] = 'X';
       return "File is not a CPI file";
     },
     CPI_E_NOTCPI},
    {"information header at 4 GiB - 1", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &) {
       poke32(b, 19, 0xFFFFFFFF);
       return "the font information header" + at(0xFFFFFFFF) + outside;
     }},
    {"information header at the end", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &) {
       // An offset equal to the file size gives the past-the-end message. An offset far beyond the
       // size, as in the case above, gives the outside message.
       poke32(b, 19, static_cast<std::uint32_t>(b.size()));
       return "the font information header" + at(b.size()) + past_end;
     }},
    {"information header inside the file header", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &) {
       // Offset 10 lies inside the file header itself.
       poke32(b, 19, 10);
       return "the font information header" + at(10) + overlaps;
     }},
    {"more codepages than the file holds", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &) {
       poke16(b, 23, 0xFFFF);
       // The room counts whole 28-byte entry headers in the entire file. For example, a file of
       // 300 bytes would allow 300 / 28 = 10.
       return "the font information header promises 65535 codepages, but the file (" +
              std::to_string(b.size()) + " bytes) has room for at most " +
              std::to_string(b.size() / 28) + " entry headers";
     }},
    {"chain ends early", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // In FONT, a next-entry pointer of 0 ends the chain, here after only 1 of the 2 promised
       // entries.
       poke32(b, f.pages[0].entry_offset + 2, 0);
       return std::string("codepage entry 1 of 2 (codepage 437") + "," + at(25) +
              ") ends the chain of entries early";
     }},
    {"next entry at 4 GiB - 1", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       poke32(b, f.pages[0].entry_offset + 2, 0xFFFFFFFF);
       return "codepage entry 2 of 2" + at(0xFFFFFFFF) + outside;
     }},
    {"next entry inside the first", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // The second entry would start 4 bytes into the first.
       poke32(b, f.pages[0].entry_offset + 2, f.pages[0].entry_offset + 4);
       return "codepage entry 2 of 2" + at(f.pages[0].entry_offset + 4) + overlaps;
     }},
    {"chain loops", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // Raising the count to 3 and pointing entry 2 back at entry 1 makes the third entry read
       // come back to an entry already visited.
       poke16(b, f.info_offset, 3);
       poke32(b, f.pages[1].entry_offset + 2, f.pages[0].entry_offset);
       return "codepage entry 3 of 3 leads back to the entry" + at(f.pages[0].entry_offset) +
              ": the chain of entries loops";
     }},
    {"section over the font information header", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // Entry 1's information header is pointed at the file's font information header, which has
       // already been read.
       poke32(b, f.pages[0].entry_offset + 24, f.info_offset);
       return "the information header of codepage 437" + at(f.info_offset) + overlaps;
     }},
    {"two entries share one section", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // Two codepages may not share one section. The second claim of the same bytes is reported
       // as an overlap.
       poke32(b, f.pages[1].entry_offset + 24, f.pages[0].info_offset);
       return "the information header of codepage 850" + at(f.pages[0].info_offset) + overlaps;
     }},
    {"section at 4 GiB - 1", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       poke32(b, f.pages[0].entry_offset + 24, 0xFFFFFFFF);
       return "the information header of codepage 437" + at(0xFFFFFFFF) + outside;
     }},
    {"unknown device type", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // Only 1 and 2 are known device types.
       poke16(b, f.pages[0].entry_offset + 6, 3);
       return "codepage 437 (entry" + at(25) +
              ") has device type 3, neither screen (1) nor printer (2)";
     }},
    {"more characters than the file holds", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // The glyphs start after the 6-byte font header, so the message names header_offset + 6.
       poke16(b, f.pages[0].fonts[0].header_offset + 4, 0xFFFF);
       return "the 65535 characters of 14x8 font 1 of codepage 437" +
              at(f.pages[0].fonts[0].header_offset + 6) + past_end;
     }},
    {"more fonts than the section holds", CPI_LAYOUT_FONT, false,
     [](Bytes &b, const auto &f) {
       // With the fixture's interleaved layout, entry 2's header directly follows codepage 437's
       // two font headers. So a third font header overlaps it, and the reader names the entry it
       // hits.
       poke16(b, f.pages[0].info_offset + 2, 3);  // font 3 is read from entry 2's header
       return "codepage entry 2 of 2" + at(f.pages[1].entry_offset) + overlaps;
     }},
    {"FONT.NT entry pointing at itself", CPI_LAYOUT_FONTNT, false,
     [](Bytes &b, const auto &f) {
       // In FONT.NT the pointers count from the entry itself, so 0 makes the next entry the first
       // one again, at 25.
       poke32(b, f.pages[0].entry_offset + 2, 0);
       return "codepage entry 2 of 2 leads back to the entry" + at(25) +
              ": the chain of entries loops";
     }},
    {"FONT.NT end pointer outside the file", CPI_LAYOUT_FONTNT, false,
     [](Bytes &b, const auto &f) {
       poke32(b, f.pages[1].entry_offset + 2, 0xFFFFFF00);
       // The message quotes the stored pointer as read, not the place it leads to.
       return "the next-entry offset 4294967040 of codepage 850 (entry" +
              at(f.pages[1].entry_offset) + ") leads outside the file (" +
              std::to_string(b.size()) + " bytes)";
     }},
    {"FONT.NT section pointer outside the file", CPI_LAYOUT_FONTNT, false,
     [](Bytes &b, const auto &f) {
       poke32(b, f.pages[0].entry_offset + 24, 0xFFFFFFF0);
       return "the information header offset 4294967280 of codepage 437 (entry" + at(25) +
              ") leads outside the file (" + std::to_string(b.size()) + " bytes)";
     }},
    {"printer codepage with two fonts", CPI_LAYOUT_FONT, true,
     [](Bytes &b, const auto &f) {
       // The printer codepage is pages[1] because make_fixture adds 860 right after 437.
       poke16(b, f.pages[1].info_offset + 2, 2);
       return "printer codepage 860 holds 2 fonts, but a printer codepage can hold only one";
     }},
    {"printer font shorter than its header", CPI_LAYOUT_FONT, true,
     [](Bytes &b, const auto &f) {
       // For a printer codepage, +4 of the information header counts the bytes of the printer
       // font, and 3 is less than its 4-byte header.
       poke16(b, f.pages[1].info_offset + 4, 3);
       return "the printer font of codepage 860 counts 3 bytes, fewer than its 4-byte header";
     }},
    {"glyph block at 4 GiB - 1", CPI_LAYOUT_DRFONT, false,
     [](Bytes &b, const auto &) {
       // In DRFONT, byte 23 counts the glyph blocks, bytes 24 and 25 hold each block's glyph size,
       // and the block offsets follow from 26.
       poke32(b, 26, 0xFFFFFFFF);
       return "glyph block 1" + at(0xFFFFFFFF) + " lies outside the file (" +
              std::to_string(b.size()) + " bytes)";
     }},
    {"two blocks of one glyph size", CPI_LAYOUT_DRFONT, false,
     [](Bytes &b, const auto &) {
       // Font k names block k only through its glyph size, so two blocks with the same size are
       // ambiguous.
       b[25] = b[24];
       return "glyph blocks 1 and 2 both hold 8-byte glyphs, which the fonts cannot tell apart";
     }},
    {"glyph size other than the block's", CPI_LAYOUT_DRFONT, false,
     [](Bytes &b, const auto &f) {
       // Byte +1 of a font header is its width. A width of 16 with 8 rows needs 16-byte glyphs,
       // but font 1 pairs with the 8-byte block 1.
       b[f.pages[1].fonts[0].header_offset + 1] = 16;
       return std::string("font 1 of codepage 850 (8x16) has 16-byte glyphs, but glyph block 1 ") +
              "holds 8-byte glyphs";
     }},
    {"fonts but no glyph blocks", CPI_LAYOUT_DRFONT, false,
     [](Bytes &b, const auto &) {
       // With a block count of 0, font k has no block k to pair with.
       b[23] = 0;
       return "codepage 437 has 2 fonts, but the file has 0 glyph blocks and font k must name "
              "block k";
     }},
    {"fewer fonts than blocks", CPI_LAYOUT_DRFONT, false,
     [](Bytes &b, const auto &f) {
       // The font count must equal the block count, because each font is paired by position.
       poke16(b, f.pages[0].info_offset + 2, 1);
       return "codepage 437 has 1 fonts, but the file has 2 glyph blocks and font k must name "
              "block k";
     }},
    {"index entry past the blocks' glyphs", CPI_LAYOUT_DRFONT, false,
     [](Bytes &b, const auto &f) {
       // In DRFONT, a codepage's index table follows its last font header, with two bytes per
       // character, so +2 × 3 is character 3 counting from 0. Block 1 ends where block 2 begins,
       // and with 8-byte glyphs its room is that gap divided by 8.
       poke16(b, f.pages[1].fonts.back().header_offset + 6 + 2 * 3, 0xFFFF);
       const std::uint32_t room = (f.blocks[1].offset - f.blocks[0].offset) / 8;
       return "character 3 of codepage 850 uses glyph 65535, but glyph block 1" +
              at(f.blocks[0].offset) + " has room for only " + std::to_string(room) + " glyphs";
     }},
    {"section inside the index table of another", CPI_LAYOUT_DRFONT, false,
     [](Bytes &b, const auto &f) {
       // The table begins where the last font header of codepage 437 ends, and 850's section is
       // pointed 2 bytes into it.
       const std::uint32_t table = f.pages[0].fonts.back().header_offset + 6;
       poke32(b, f.pages[1].entry_offset + 24, table + 2);
       return "the information header of codepage 850" + at(table + 2) + overlaps;
     }},
};

// Checks that the file is intact before spoiling it, so a failure can only come from the one
// fault. It then requires the exact message and status, and a model with no pages or blocks left
// behind.
TEST(CpiReadFaults, EachFaultHasItsMessage) {
  for (const Fault &fault : faults) {
    SCOPED_TRACE(fault.name);
    Fixture fixture = make_fixture(fault.layout, fault.printer);
    {
      const auto intact = read_model(fixture.bytes);
      ASSERT_EQ(intact->status, PSF_E_OK) << intact->info.cri_message;
    }
    Bytes bytes = fixture.bytes;
    const std::string message = fault.spoil(bytes, fixture.file);
    const auto read = read_model(bytes);
    EXPECT_EQ(read->status, fault.status);
    EXPECT_EQ(std::string(read->info.cri_message), message);
    EXPECT_EQ(read->model->cpi_pages, nullptr);
    EXPECT_EQ(read->model->cpi_blocks, nullptr);
  }
}

// Cut short anywhere before the comment, a file is refused; from there on it
// reads, with what is left of the comment.
TEST(CpiReadFaults, EveryCutIsRefused) {
  for (int layout : {CPI_LAYOUT_FONT, CPI_LAYOUT_FONTNT, CPI_LAYOUT_DRFONT}) {
    for (int inter : {1, 0}) {
      const Fixture fixture = make_fixture(layout, true, inter);
      // The comment "tail" takes the last 4 bytes, so data_end is where the font data ends.
      const std::size_t data_end = fixture.bytes.size() - 4;
      for (std::size_t length = 0; length <= fixture.bytes.size(); ++length) {
        const auto read = read_model(Bytes(fixture.bytes.begin(), fixture.bytes.begin() + length));
        int want = PSF_E_OK;
        // A zero-length file is not CPI. Any other prefix short of data_end is malformed. From
        // data_end on the file reads, and it has a comment only if at least one comment byte is
        // left.
        if (length == 0)
          want = CPI_E_NOTCPI;
        else if (length < data_end)
          want = CPI_E_MALFORMED;
        ASSERT_EQ(read->status, want) << layout << " cut at " << length;
        EXPECT_EQ(read->info.cri_comment, length > data_end);
        if (want == CPI_E_MALFORMED) {
          EXPECT_NE(read->info.cri_message[0], '\0');
        }
      }
    }
  }
}

// The message at a cut inside each header field of a small file.
TEST(CpiReadFaults, CutsInsideHeadersNameThePart) {
  struct Cut {
    int layout;
    std::size_t length;
    std::string message;
  };
  // FONT and DRFONT fixtures without a printer codepage, whose recorded offsets place each cut
  // inside a chosen field.
  const Fixture font = make_fixture(CPI_LAYOUT_FONT);
  const Fixture drfont = make_fixture(CPI_LAYOUT_DRFONT);
  const auto &page = font.file.pages[0];
  const auto &drpage = drfont.file.pages[0];
  // Cuts at 3 and 20 both stop inside the file header at 0. A cut at 24 leaves only one byte of
  // the font information header at 23. At 40 bytes, 40 / 28 leaves room for one entry. In DRFONT,
  // two blocks need bytes 24 to 33 for their sizes and offsets, so 30 is short. The last cut stops
  // 100 bytes into 437's index table, before glyph block 1 begins.
  const Cut cuts[] = {
      {CPI_LAYOUT_FONT, 3, "the file header" + at(0) + past_end},
      {CPI_LAYOUT_FONT, 20, "the file header" + at(0) + past_end},
      {CPI_LAYOUT_FONT, 24, "the font information header" + at(23) + past_end},
      {CPI_LAYOUT_FONT, 40,
       "the font information header promises 2 codepages, but the file (40 bytes) has room for "
       "at most 1 entry headers"},
      {CPI_LAYOUT_FONT, font.file.pages[1].entry_offset + 10,
       "codepage entry 2 of 2" + at(font.file.pages[1].entry_offset) + past_end},
      {CPI_LAYOUT_FONT, page.info_offset + 3,
       "the information header of codepage 437" + at(page.info_offset) + past_end},
      {CPI_LAYOUT_FONT, page.fonts[0].header_offset + 5,
       "the header of font 1 of codepage 437" + at(page.fonts[0].header_offset) + past_end},
      {CPI_LAYOUT_FONT, page.fonts[0].header_offset + 20,
       "the 4 characters of 14x8 font 1 of codepage 437" + at(page.fonts[0].header_offset + 6) +
           past_end},
      {CPI_LAYOUT_DRFONT, 23, "the DRFONT header" + at(23) + past_end},
      {CPI_LAYOUT_DRFONT, 30, "the sizes and offsets of 2 glyph blocks" + at(24) + past_end},
      {CPI_LAYOUT_DRFONT, drpage.fonts[1].header_offset + 6 + 100,
       "glyph block 1" + at(drfont.file.blocks[0].offset) + " lies outside the file (" +
           std::to_string(drpage.fonts[1].header_offset + 6 + 100) + " bytes)"},
  };
  for (const Cut &cut : cuts) {
    const Bytes &whole = cut.layout == CPI_LAYOUT_FONT ? font.bytes : drfont.bytes;
    const auto read = read_model(Bytes(whole.begin(), whole.begin() + cut.length));
    EXPECT_EQ(read->status, CPI_E_MALFORMED) << cut.length;
    EXPECT_EQ(std::string(read->info.cri_message), cut.message) << cut.length;
  }
}

// Messages of the status codes, and the text of every other code.
TEST(CpiReadFaults, StatusTexts) {
  // Besides these three codes, the test only checks that -39 and -45, which match no status, give
  // "Unknown error".
  EXPECT_STREQ(cpi_error_string(CPI_E_NOTCPI), "File is not a CPI file");
  EXPECT_STREQ(cpi_error_string(CPI_E_MALFORMED), "CPI file is malformed");
  EXPECT_STREQ(cpi_error_string(PSF_E_NOMEM), "Out of memory");
  EXPECT_STREQ(cpi_error_string(-39), "Unknown error");
  EXPECT_STREQ(cpi_error_string(-45), "Unknown error");
}

}  // namespace
