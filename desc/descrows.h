// Taking the rows of a glyph's bitmap straight from a reader's data: the
// lines that hold one run of pixel characters, which make up most of a
// description.
#pragma once

#include <cstddef>

#include "descdraw.h"
#include "desclines.h"

// Draws the lines at the reader's position that are plain rows, each in one
// pass over its characters: blanks and tabs, a run of pixel characters that
// starts at a byte boundary and fits the current row, blanks and tabs, a
// carriage return or not, a line feed, all lying in the reader's data and
// no longer than a line is kept. It stops before the first line of any
// other shape and once the glyph is finished, and returns the number of
// lines taken. What it does is what desc_read_line and desc_draw_row do for
// those lines, a line at a time.
std::size_t desc_take_rows(desc_lines *lines, desc_canvas *canvas);
