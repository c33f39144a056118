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

bool ScreenText::update(const Screen& screen, const Palette& palette) {
    // Which colours cannot be seen: a fade's step that changes none of that changes no text.
    std::uint16_t unseen = 0;
    for (std::size_t c = 0; c < palette.size(); ++c) {
        unseen |= palette[c] == palette[0] ? static_cast<std::uint16_t>(1U << c) : 0U;
    }
    const std::uint8_t* pixels = screen.data();
    const std::size_t count = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    const bool samePixels = !pixels_.empty() && std::equal(pixels, pixels + count, pixels_.begin());
    if (samePixels && unseen == unseen_) {
        return false;
    }
    unseen_ = unseen;
    if (!samePixels) {
        pixels_.assign(pixels, pixels + count);
        for (int row = 1; row <= kTextRows; ++row) {
            for (int column = 1; column <= kTextColumns; ++column) {
                cells_[cellIndex(row - 1, column - 1)] = readCell(screen, row, column);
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
