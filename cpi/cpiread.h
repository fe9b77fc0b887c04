// The reader's state, shared by the module that walks the codepages and the
// one that reads the DRFONT header, index tables and glyph blocks.
#pragma once

#include <cstdint>

#include "cpi.h"
#include "cpisource.h"

struct cpi_reader {
  cpi_source src;
  cpi_file *file;
  bool fontnt;
  bool drfont;
  cpi_codepage *last_page;
  std::uint32_t block_room;  // DRFONT: glyphs that every block has room for
  std::uint32_t room_block;  // the block that sets block_room
  std::uint32_t pooled;      // DRFONT: highest index entry in use + 1
};

// Reads the DRFONT header after the file header: the glyph sizes and offsets
// of the blocks, into the model's block array.
int cpi_read_drfont_header(cpi_reader *reader);

// Checks that a DRFONT screen codepage has one font per block, font k of
// block k's glyph size.
int cpi_check_drfont_fonts(cpi_reader *reader, const cpi_codepage *page);

// Reads the index table of a DRFONT codepage that starts at pos.
int cpi_read_index_table(cpi_reader *reader, cpi_codepage *page, std::uint64_t pos);

// Takes and copies the glyph blocks, as long as the index entries call for.
int cpi_read_glyph_blocks(cpi_reader *reader);
