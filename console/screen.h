// The 640x480 screen of colour numbers and the pixel-level drawing on it.
#pragma once

#include <array>
#include <cstdint>

#include "console/types.h"

namespace mendrix {

class Screen {
public:
    Screen() { clear(); }

    static bool onScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

    std::uint8_t pixel(int x, int y) const { return pixels_[index(x, y)]; }
    void setPixel(int x, int y, std::uint8_t color) {
        pixels_[index(x, y)] = color & 0x0F;
        ++changes_;
    }

    // Every pixel to colour 0.
    void clear();

    // Draws a glyph opaquely into a cell (1-based row and column): set bits in the
    // colour, all others in colour 0.
    void drawGlyph(int row, int column, std::uint8_t code, std::uint8_t color);

    // Rows 2 to 29 move up one row, row 1 is lost, row 29 becomes colour 0; row 30 stays.
    void scrollTextWindow();

    // A one-pixel outline with both corners included; pixels off the screen are left out.
    void drawBox(int x1, int y1, int x2, int y2, std::uint8_t color);

    const std::uint8_t* data() const { return pixels_.data(); }

    // How many changes were made to this screen (copies included): a screen and a copy of
    // it with the same count hold the same pixels, so a copy can be brought up to date
    // only when the count moved.
    std::uint64_t changes() const { return changes_; }

private:
    static std::size_t index(int x, int y) {
        return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
    }
    void setPixelClipped(int x, int y, std::uint8_t color) {
        if (onScreen(x, y)) {
            setPixel(x, y, color);
        }
    }

    std::array<std::uint8_t, static_cast<std::size_t>(kScreenWidth) * kScreenHeight> pixels_{};
    std::uint64_t changes_ = 0;
};

}  // namespace mendrix
