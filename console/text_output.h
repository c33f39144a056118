// The text cursor, the text colour and the printing of texts on the 80x30 grid.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen.h"
#include "console/types.h"

namespace mendrix {

// The number format of printNumber: blank or minus, the digits, a blank.
Text formatNumber(std::int16_t value);

class TextOutput {
public:
    explicit TextOutput(Screen& screen) : screen_(screen) {}

    int row() const { return row_; }
    int column() const { return column_; }  // 81 is the pending column after a glyph in 80
    std::uint8_t color() const { return color_; }

    void setColor(std::uint8_t color) { color_ = color; }
    void moveTo(int row, int column) {
        row_ = row;
        column_ = column;
    }

    // Prints at the cursor with the fit test; a line break after it when asked for.
    void print(std::string_view text, bool lineBreak);

    // Column 1; from row 30 to 29 first; on row 29 the window scrolls, else one row down.
    void lineBreak();

private:
    Screen& screen_;
    int row_ = 1;
    int column_ = 1;
    std::uint8_t color_ = 15;
};

}  // namespace mendrix
