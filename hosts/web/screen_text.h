// The screen's text as a sighted viewer sees it, for the page's text layer: read back off
// the screen's pixels (screen_reader), so that it follows whatever the show draws, and
// only where the palette shows it: a glyph in a colour that looks like colour 0, the
// blank parts of every cell, cannot be seen, so it is not there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/frame.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/common/screen_reader.h"

namespace mendrix {

class ScreenText {
public:
    // Reads the text off the frame's screen as its palette shows it; returns whether it
    // changed since the last reading. Only the cells in the frame's changed part are read
    // again (the whole screen for the first frame); a palette change, every step of a
    // fade, only looks again at which colours can be seen.
    bool update(const VideoFrame& frame);

    // Rows 1 to 30 as Unicode (code page 437 mapped), each ending in '\n': blanks where
    // nothing can be read, no blanks at the end of a row.
    const std::u32string& text() const { return text_; }

private:
    static constexpr std::size_t kCells = static_cast<std::size_t>(kTextRows) * kTextColumns;

    bool read_ = false;         // a frame was read
    std::uint16_t unseen_ = 0;  // bit c: colour c looks like colour 0 in the palette
    std::vector<std::optional<CellReading>> cells_ = std::vector<std::optional<CellReading>>(kCells);
    std::u32string text_;
};

}  // namespace mendrix
