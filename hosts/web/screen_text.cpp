#include "hosts/web/screen_text.h"

#include <algorithm>

#include "console/cp437.h"

namespace mendrix {

bool ScreenText::update(const Screen& screen, const Palette& palette) {
    const std::uint8_t* pixels = screen.data();
    const std::size_t count = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;
    if (pixels_.empty() || !std::equal(pixels, pixels + count, pixels_.begin())) {
        pixels_.assign(pixels, pixels + count);
        for (int row = 1; row <= kTextRows; ++row) {
            for (int column = 1; column <= kTextColumns; ++column) {
                cells_[static_cast<std::size_t>((row - 1) * kTextColumns + column - 1)] =
                    readCell(screen, row, column);
            }
        }
    }
    std::u32string text;
    text.reserve(kCells + kTextRows);
    for (int row = 0; row < kTextRows; ++row) {
        const std::size_t start = text.size();
        for (int column = 0; column < kTextColumns; ++column) {
            const auto& cell = cells_[static_cast<std::size_t>(row * kTextColumns + column)];
            const bool seen =
                cell && cell->code != 32 && palette[static_cast<std::size_t>(cell->color)] != palette[0];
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
