// The writer's layout pass: the checks that a model fits the file format, the
// sort orders of blocks and fonts, and the file offsets of every part.
#pragma once

#include <cstdint>

#include "cpi.h"

inline constexpr std::uint32_t CPI_FILE_HEADER_SIZE = 23;
inline constexpr std::uint32_t CPI_ENTRY_HEADER_SIZE = 28;
inline constexpr std::uint32_t CPI_INFO_HEADER_SIZE = 6;
inline constexpr std::uint32_t CPI_SCREEN_FONT_HEADER_SIZE = 6;
inline constexpr std::uint32_t CPI_PRINTER_FONT_HEADER_SIZE = 4;
inline constexpr std::uint32_t CPI_MIN_INDEX_ENTRIES = 256;

// Ascending glyph size.
int compare_drfonts(const cpi_drfont *a, const cpi_drfont *b);
// Ascending glyph size, the blocks' order, then height and width (DRFONT fonts).
int comp_dcpf(const cpi_font *a, const cpi_font *b);
// Descending height (FONT and FONT.NT fonts).
int comp_cpf(const cpi_font *a, const cpi_font *b);

// False for a DRFONT model with more blocks, a larger glyph size or more
// pooled characters than the file's fields can hold.
bool cpi_drfont_fits(const cpi_file *file);

// Sorts the blocks (DRFONT) and the fonts of every codepage. A codepage whose
// temporary array cannot be allocated keeps its font order.
void cpi_sort_model(cpi_file *file, bool drfont);

// Entries of a codepage's DRFONT index table in the file: max(256, n).
std::uint32_t cpi_index_entries(const cpi_codepage *page);

// Fills every offset field of the model and stores the end offset (where the
// comment begins). False when the file, comment included, would not fit in
// 32-bit offsets; the offset fields then mean nothing.
bool cpi_lay_out(cpi_file *file, bool drfont, bool inter, std::uint32_t *end);
