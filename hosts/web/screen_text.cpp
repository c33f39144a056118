#include "hosts/web/screen_text.h"

#include <algorithm>

#include "console/cp437.h"

namespace mendrix {
namespace {

// Cells row by row from the top left, 0-based.
std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>(row) * kTextColumns + static_cast<std::size_t>(column);
}

}  // namespace

bool ScreenText::update(const VideoFrame& frame) {
    const Palette& palette = frame.palette;
    // Which colours cannot be seen: a fade's step that changes none of that changes no text.
    std::uint16_t unseen = 0;
    for (std::size_t c = 0; c < palette.size(); ++c) {
        unseen |= palette[c] == palette[0] ? static_cast<std::uint16_t>(1U << c) : 0U;
    }
    const PixelRect changed = read_ ? intersected(frame.changed, kWholeScreen) : kWholeScreen;
    read_ = true;
    if (changed.empty() && unseen == unseen_) {
        return false;
    }
    unseen_ = unseen;
    // The cells the changed part touches.
    if (!changed.empty()) {
        const int firstRow = changed.y / kCellHeight + 1;
        const int lastRow = (changed.bottom() - 1) / kCellHeight + 1;
        const int firstColumn = changed.x / kCellWidth + 1;
        const int lastColumn = (changed.right() - 1) / kCellWidth + 1;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                cells_[cellIndex(row - 1, column - 1)] = readCell(frame.screen, row, column);
            }
        }
    }
    std::u32string text;
    text.reserve(kCells + kTextRows);
    for (int row = 0; row < kTextRows; ++row) {
        const std::size_t start = text.size();
        for (int column = 0; column < kTextColumns; ++column) {
            const auto& cell = cells_[cellIndex(row, column)];
            const bool seen = cell && cell->code != 32 && ((unseen >> cell->color) & 1U) == 0;
            text += seen ? cp437ToUnicode(cell->code) : U' ';
        }
        const std::size_t end = text.find_last_not_of(U' ');
        text.resize(end == std::u32string::npos || end < start ? start : end + 1);
        text += U'\n';
    }
    if (text == text_) {
        return false;
    }
    text_ = std::move(text);
    return true;
}

}  // namespace mendrix
