// The 640x480 screen of colour numbers and the pixel-level drawing on it. The screen keeps
// account of what it changed: the area drawn since it was last asked, and for each colour
// number an area that holds all its pixels, so that a palette change can name the pixels
// it recolours.
#pragma once

#include <array>
#include <cstdint>

#include "console/frame.h"
#include "console/types.h"

namespace mendrix {

class Screen {
public:
    Screen() { clear(); }

    static bool onScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

    std::uint8_t pixel(int x, int y) const { return pixels_[index(x, y)]; }
    void setPixel(int x, int y, std::uint8_t color) {
        const auto c = static_cast<std::uint8_t>(color & 0x0F);
        pixels_[index(x, y)] = c;
        drawn({x, y, 1, 1}, c);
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

    // Copies the pixels of `area` from `from`, as drawing there would.
    void copyArea(const Screen& from, const PixelRect& area);

    const std::uint8_t* data() const { return pixels_.data(); }

    // The area drawn since the last call (the whole screen for the first), which starts
    // again empty.
    PixelRect takeChanged();
    // An area that holds every pixel of colour number `color` (0 to 15); it may hold
    // other pixels too, as it only grows while the screen is drawn on, until a clear.
    const PixelRect& areaOf(int color) const { return colorAreas_[static_cast<std::size_t>(color & 0x0F)]; }

private:
    static std::size_t index(int x, int y) {
        return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
    }
    void setPixelClipped(int x, int y, std::uint8_t color) {
        if (onScreen(x, y)) {
            setPixel(x, y, color);
        }
    }

    void drawn(const PixelRect& area, std::uint8_t color) {
        changed_ = united(changed_, area);
        PixelRect& colorArea = colorAreas_[color];
        colorArea = united(colorArea, area);
    }

    std::array<std::uint8_t, static_cast<std::size_t>(kScreenWidth) * kScreenHeight> pixels_{};
    PixelRect changed_;
    std::array<PixelRect, 16> colorAreas_{};
};

// What shows differently since the screen's changes were last taken, when the palette
// then was `before` and now is `after`: what was drawn, and where the colour numbers stand
// whose entries changed (a fade step recolours a few words). Takes the screen's changes.
PixelRect takeShownChanges(Screen& screen, const Palette& before, const Palette& after);

}  // namespace mendrix
