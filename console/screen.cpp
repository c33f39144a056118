/*
 * Draws into the pixel array and keeps two accounts beside it: the rectangle touched since the
 * last take, and for each colour number a rectangle that covers its pixels. Each drawing operation
 * updates both, either itself or through setPixel. takeShownChanges joins them into the one area
 * that looks different after drawing and a palette change. A colour's rectangle may be too large
 * but not too small, or a palette change would leave some of its pixels out.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstring>

#include "console/font.h"

namespace mendrix {

namespace {

// The text window, rows 1 to 29, and the bottom line, row 30, in pixels.
constexpr PixelRect kTextWindow{0, 0, kScreenWidth, (kTextRows - 1) * kCellHeight};
constexpr PixelRect kBottomLine{0, (kTextRows - 1) * kCellHeight, kScreenWidth, kCellHeight};

}  // namespace

void Screen::clear() {
    pixels_.fill(0);
    changed_ = kWholeScreen;
    colorAreas_.fill({});
    colorAreas_[0] = kWholeScreen;
}

PixelRect Screen::takeChanged() {
    const PixelRect changed = changed_;
    changed_ = {};
    return changed;
}

PixelRect takeShownChanges(Screen& screen, const Palette& before, const Palette& after) {
    PixelRect changed = screen.takeChanged();
    // The current colour areas are enough here: a pixel that lost colour c since the last take was
    // drawn over, so the taken area already holds it.
    for (std::size_t c = 0; c < after.size(); ++c) {
        if (after[c] != before[c]) {
            changed = united(changed, screen.areaOf(static_cast<int>(c)));
        }
    }
    return changed;
}

void Screen::copyArea(const Screen& from, const PixelRect& area) {
    // Clipping first keeps the row copies below inside both pixel arrays.
    const PixelRect copied = intersected(area, kWholeScreen);
    if (copied.empty()) {
        return;
    }
    for (int y = copied.y; y < copied.bottom(); ++y) {
        const std::size_t first = index(copied.x, y);
        std::copy_n(from.pixels_.begin() + static_cast<std::ptrdiff_t>(first), copied.width,
                    pixels_.begin() + static_cast<std::ptrdiff_t>(first));
    }
    // Whatever colours the copy brought, they stand where they stood in `from`.
    changed_ = united(changed_, copied);
    for (std::size_t c = 0; c < colorAreas_.size(); ++c) {
        colorAreas_[c] = united(colorAreas_[c], intersected(from.colorAreas_[c], copied));
    }
}

// Nothing is clipped, so row must be 1 to 30 and column 1 to 80. Row 2, column 3 starts at pixel
// (16, 16).
void Screen::drawGlyph(int row, int column, std::uint8_t code, std::uint8_t color) {
    const GlyphShape& shape = glyphShape(code);
    const auto ink = static_cast<std::uint8_t>(color & 0x0F);
    const int left = (column - 1) * kCellWidth;
    const int top = (row - 1) * kCellHeight;
    std::uint8_t* line = pixels_.data() + index(left, top);
    // Gathered over all the glyph's lines to tell afterwards whether the cell holds any ink and
    // any colour 0.
    unsigned anySet = 0;
    unsigned allSet = 0xFFU;
    for (int dy = 0; dy < kCellHeight; ++dy, line += kScreenWidth) {
        const unsigned bits = shape[static_cast<std::size_t>(dy)];
        anySet |= bits;
        allSet &= bits;
        for (int dx = 0; dx < kCellWidth; ++dx) {
            line[dx] = (bits & (0x80U >> dx)) != 0 ? ink : std::uint8_t{0};
        }
    }
    // A blank puts no ink in the cell, a solid block no colour 0.
    const PixelRect cell{left, top, kCellWidth, kCellHeight};
    changed_ = united(changed_, cell);
    if (anySet != 0) {
        colorAreas_[ink] = united(colorAreas_[ink], cell);
    }
    if ((allSet & 0xFFU) != 0xFFU) {
        colorAreas_[0] = united(colorAreas_[0], cell);
    }
}

void Screen::scrollTextWindow() {
    constexpr std::size_t rowBytes = static_cast<std::size_t>(kScreenWidth) * kCellHeight;
    // Text rows 2..29 are pixel rows 16..463; they move to 0..447.
    std::memmove(pixels_.data(), pixels_.data() + rowBytes, rowBytes * 28);
    std::fill_n(pixels_.data() + rowBytes * 28, rowBytes, std::uint8_t{0});
    // Each colour's area moves up with the rows it covers; the bottom line keeps its own.
    changed_ = united(changed_, kTextWindow);
    // The part that survives the scroll: text row 1 is left out, as its pixels are overwritten.
    constexpr PixelRect kMoved{0, kCellHeight, kScreenWidth, kTextWindow.height - kCellHeight};
    for (PixelRect& area : colorAreas_) {
        // An area over pixel rows 8 to 27 is cut to 16 to 27 and ends up at 0 to 11.
        PixelRect moved = intersected(area, kMoved);
        if (!moved.empty()) {
            moved.y -= kCellHeight;
        }
        area = united(intersected(area, kBottomLine), moved);
    }
    // The emptied row 29 is all colour 0, wherever that colour stood before.
    colorAreas_[0] = united(colorAreas_[0], {0, kTextWindow.height - kCellHeight, kScreenWidth, kCellHeight});
}

// The corners may come in either order, and equal corners give a single pixel. Clipping is done
// per pixel, so a box partly off the screen still shows the parts of its sides that are on it.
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
