// The screen's text as a sighted viewer sees it, for the page's text layer: read back off
// the screen's pixels (screen_reader), so that it follows whatever the show draws, and
// only where the palette lets it be made out: a glyph whose colour stands out from the
// colour behind it by less than the contrast of large text cannot be read, so it is not
// there. A picture's cells (of several colours, or the solid blocks its flat areas read
// as) are no text either: they are told as the rectangle they cover; nor are the cells
// that lines drawn across them leave no glyph in (the envelope).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/frame.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/common/screen_reader.h"

namespace mendrix {

// The contrast of large text that can be read (WCAG's 3:1).
inline constexpr double kReadableContrast = 3.0;

// The contrast ratio of two palette colours as the screen shows them (their 8-bit form),
// from 1 (the same) to 21 (black and white), by WCAG's relative luminance.
double contrastRatio(DacColor a, DacColor b);

// Cells from row `top`, column `left` to row `bottom`, column `right`, all included, 1-based.
struct CellRect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// What a cell of the screen holds, as the text layer sees it.
struct Cell {
    enum class Kind { Glyph, Picture, Drawing };
    Kind kind = Kind::Drawing;
    CellReading reading;  // the glyph's
};

class ScreenText {
public:
    // Reads the text off the frame's screen as its palette shows it; returns whether it
    // (or the picture's place) changed since the last reading. Only the cells in the
    // frame's changed part are read again (the whole screen for the first frame); a
    // palette change, every step of a fade, only looks again at which colours can be read.
    bool update(const VideoFrame& frame);

    // Rows 1 to 30 as Unicode (code page 437 mapped), each ending in '\n': blanks where
    // nothing can be read, no blanks at the end of a row.
    const std::u32string& text() const { return text_; }

    // The cells that a picture covers, as the smallest rectangle around them; nothing when
    // the screen shows none.
    const std::optional<CellRect>& picture() const { return picture_; }

private:
    static constexpr std::size_t kCells = static_cast<std::size_t>(kTextRows) * kTextColumns;

    bool read_ = false;           // a frame was read
    std::uint16_t readable_ = 0;  // bit c: a glyph in colour c can be read on colour 0
    std::vector<Cell> cells_ = std::vector<Cell>(kCells);
    std::u32string text_;
    std::optional<CellRect> picture_;
};

}  // namespace mendrix
