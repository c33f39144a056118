/*
 * Prints text glyph by glyph at a cursor, moving a text that does not fit to a new line and
 * wrapping one longer than a line.
 */
#include "console/text_output.h"

#include <cstdlib>

namespace mendrix {

Text formatNumber(std::int16_t value) {
    const int magnitude = std::abs(static_cast<int>(value));
    Text text(1, value < 0 ? '-' : ' ');
    text += std::to_string(magnitude);
    text += ' ';
    return text;
}

void TextOutput::print(std::string_view text, bool lineBreak) {
    const auto length = static_cast<int>(text.size());
    // With the cursor in column 75, six glyphs fit and a seventh moves the whole text down.
    if (column_ > 1 && length > 81 - column_) {
        this->lineBreak();
    }
    for (char ch : text) {
        // Wrapping waits for the next glyph, so filling column 80 does not scroll by itself.
        if (column_ == 81) {
            this->lineBreak();
        }
        screen_.drawGlyph(row_, column_, static_cast<std::uint8_t>(ch), color_);
        ++column_;
    }
    if (lineBreak) {
        this->lineBreak();
    }
}

void TextOutput::lineBreak() {
    column_ = 1;
    if (row_ == kTextRows) {
        row_ = kTextRows - 1;
    }
    if (row_ == kTextRows - 1) {
        screen_.scrollTextWindow();
    } else {
        ++row_;
    }
}

}  // namespace mendrix
