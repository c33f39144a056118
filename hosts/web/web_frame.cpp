#include "hosts/web/web_frame.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

#include "console/palette.h"
#include "console/text_output.h"

namespace mendrix {
namespace {

// 0xAARRGGBB as the little-endian word of the bytes red, green, blue, alpha.
constexpr std::uint32_t canvasOrder(std::uint32_t argb) {
    return (argb & 0xFF00FF00U) | ((argb >> 16) & 0xFFU) | ((argb & 0xFFU) << 16);
}

void printCentred(TextOutput& text, int row, std::string_view line) {
    const std::string_view shown = line.substr(0, static_cast<std::size_t>(kTextColumns));
    const int column = 1 + (kTextColumns - static_cast<int>(shown.size())) / 2;
    text.moveTo(row, column);
    text.print(shown, false);
}

}  // namespace

FrameRect canvasFrame(const Screen& screen, const Palette& palette, std::span<std::uint32_t> out) {
    assert(out.size() >= kFramePixels);
    std::array<std::uint32_t, 16> colors = paletteToArgb(palette);
    std::transform(colors.begin(), colors.end(), colors.begin(), canvasOrder);
    const std::uint8_t* pixels = screen.data();
    int left = kScreenWidth;
    int right = -1;
    int top = kScreenHeight;
    int bottom = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * kScreenWidth;
        int rowLeft = kScreenWidth;
        int rowRight = -1;
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::size_t i = row + static_cast<std::size_t>(x);
            const std::uint32_t color = colors[pixels[i] & 0x0FU];
            if (out[i] != color) {
                out[i] = color;
                rowLeft = std::min(rowLeft, x);
                rowRight = x;
            }
        }
        if (rowRight >= 0) {
            left = std::min(left, rowLeft);
            right = std::max(right, rowRight);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) {
        return {};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

void drawEndedScreen(Screen& screen, std::string_view fatalLine, std::string_view causeLine) {
    screen.clear();
    TextOutput text(screen);
    text.setColor(15);
    if (fatalLine.empty()) {
        printCentred(text, 13, "The show has ended.");
        printCentred(text, 16, "Press a key or click to see it again.");
        return;
    }
    printCentred(text, 12, "The show stopped after an error:");
    printCentred(text, 14, fatalLine);
    if (!causeLine.empty()) {
        printCentred(text, 15, causeLine);
    }
    printCentred(text, 17, "Press a key or click to start it again.");
}

}  // namespace mendrix
