// Reads text back off the screen: each cell's glyph code and colour number, recovered by
// matching the cell's pixels against the font. Tests say "row 24 from column 30 reads
// `       Your Symbol` in colour 12" instead of comparing hashes, and the web page gives
// screen readers the text read this way.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "console/screen.h"

namespace mendrix {

struct CellReading {
    std::uint8_t code = 32;  // a blank cell reads as 32
    int color = 0;           // the colour of the glyph's pixels; 0 for a blank
};

// The cell at (row, column), or nothing when its pixels are no glyph in one colour on
// colour 0 (a picture, say).
std::optional<CellReading> readCell(const Screen& screen, int row, int column);

struct TextReading {
    std::string text;      // glyph codes; '?' where a cell is no glyph
    std::set<int> colors;  // the colours of the cells that are not blank
};

TextReading readText(const Screen& screen, int row, int column, int count);

// A whole row, columns 1 to 80.
inline TextReading readRow(const Screen& screen, int row) {
    return readText(screen, row, 1, 80);
}

}  // namespace mendrix
