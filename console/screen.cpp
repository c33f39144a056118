#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "console/font.h"

namespace mendrix {

void Screen::clear() {
    pixels_.fill(0);
    ++changes_;
}

void Screen::drawGlyph(int row, int column, std::uint8_t code, std::uint8_t color) {
    const GlyphShape& shape = glyphShape(code);
    const auto ink = static_cast<std::uint8_t>(color & 0x0F);
    std::uint8_t* line = pixels_.data() + index((column - 1) * kCellWidth, (row - 1) * kCellHeight);
    for (int dy = 0; dy < kCellHeight; ++dy, line += kScreenWidth) {
        const unsigned bits = shape[static_cast<std::size_t>(dy)];
        for (int dx = 0; dx < kCellWidth; ++dx) {
            line[dx] = (bits & (0x80U >> dx)) != 0 ? ink : std::uint8_t{0};
        }
    }
    ++changes_;
}

void Screen::scrollTextWindow() {
    constexpr std::size_t rowBytes = static_cast<std::size_t>(kScreenWidth) * kCellHeight;
    // Text rows 2..29 are pixel rows 16..463; they move to 0..447.
    std::memmove(pixels_.data(), pixels_.data() + rowBytes, rowBytes * 28);
    std::fill_n(pixels_.data() + rowBytes * 28, rowBytes, std::uint8_t{0});
    ++changes_;
}

void Screen::drawBox(int x1, int y1, int x2, int y2, std::uint8_t color) {
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    for (int x = left; x <= right; ++x) {
        setPixelClipped(x, top, color);
        setPixelClipped(x, bottom, color);
    }
    for (int y = top; y <= bottom; ++y) {
        setPixelClipped(left, y, color);
        setPixelClipped(right, y, color);
    }
}

}  // namespace mendrix
