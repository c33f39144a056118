/*
 * Keeps the console's frame as canvas pixels and plans how the page redraws a changed part of it.
 * present converts the changed pixels and resize records the canvas's size; both return the plan
 * that canvasDraw makes by clipping, scaling and placing the part. Pixels are converted even while
 * no size is known, so that a later resize can show them whole. drawEndedScreen stands apart and
 * writes the closing words to a Screen.
 */
#include "hosts/web/web_frame.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "console/text_output.h"
#include "hosts/common/scaling.h"

namespace mendrix {
namespace {

// Frame pixels around a changed part that the smoothing may mix into its output pixels.
constexpr int kSmoothingMargin = 2;

// 0xAARRGGBB as the little-endian word of the bytes red, green, blue, alpha.
constexpr std::uint32_t canvasOrder(std::uint32_t argb) {
    // Alpha and green keep their places while red and blue swap: 0xFF112233 becomes 0xFF332211.
    return (argb & 0xFF00FF00U) | ((argb >> 16) & 0xFFU) | ((argb & 0xFFU) << 16);
}

void printCentred(TextOutput& text, int row, std::string_view line) {
    const std::string_view shown = line.substr(0, static_cast<std::size_t>(kTextColumns));
    // The cut above keeps this column at 1 or more; when the blanks do not divide evenly, the
    // extra one falls on the right.
    const int column = 1 + (kTextColumns - static_cast<int>(shown.size())) / 2;
    text.moveTo(row, column);
    text.print(shown, false);
}

}  // namespace

std::array<std::uint32_t, 16> canvasColors(const Palette& palette) {
    std::array<std::uint32_t, 16> colors = paletteToArgb(palette);
    std::transform(colors.begin(), colors.end(), colors.begin(), canvasOrder);
    return colors;
}

CanvasDraw canvasDraw(int canvasWidth, int canvasHeight, const PixelRect& changed) {
    CanvasDraw draw;
    const PixelRect part = intersected(changed, kWholeScreen);
    draw.put = part;
    if (part.empty()) {
        return draw;
    }
    const PixelRect picture = pictureRect(canvasWidth, canvasHeight, Scaling::Sharp);
    draw.picture = picture;
    const int k = wholeScaleOf(picture.width, picture.height);
    // For a picture of 1280x960, k is 2 and both sides fit exactly: each frame pixel covers a
    // whole 2x2 square, so neither smoothing nor a margin is needed.
    if (picture.width == kScreenWidth * k && picture.height == kScreenHeight * k) {
        draw.redrawn = {picture.x + part.x * k, picture.y + part.y * k, part.width * k, part.height * k};
        return draw;
    }
    // At scale 1 an enlarged copy would equal the frame, so enlargeFrom stays empty and the page
    // smooths the frame itself.
    if (k > 1) {
        draw.enlargedWidth = kScreenWidth * k;
        draw.enlargedHeight = kScreenHeight * k;
        draw.enlargeFrom = part;
        draw.enlargeTo = {part.x * k, part.y * k, part.width * k, part.height * k};
        draw.fromEnlarged = true;
    }
    // Smoothing mixes each output pixel from the source pixels around it: the margin holds
    // every frame pixel whose output pixels may mix a changed one, and the canvas pixels
    // drawn again are the whole ones that cover it.
    const PixelRect mixed =
        intersected({part.x - kSmoothingMargin, part.y - kSmoothingMargin, part.width + 2 * kSmoothingMargin,
                     part.height + 2 * kSmoothingMargin},
                    kWholeScreen);
    // Rounds outwards: on a picture 1000 pixels wide, frame columns 10 to 14 (end 15) give begin
    // 15 and stop 24, so 9 canvas pixels.
    const auto along = [](int first, int end, int pictureLength, int screenLength) {
        const int begin = first * pictureLength / screenLength;
        const int stop = (end * pictureLength + screenLength - 1) / screenLength;
        return std::pair(begin, stop - begin);
    };
    const auto [x, width] = along(mixed.x, mixed.right(), picture.width, kScreenWidth);
    const auto [y, height] = along(mixed.y, mixed.bottom(), picture.height, kScreenHeight);
    draw.redrawn = {picture.x + x, picture.y + y, width, height};
    draw.smooth = true;
    return draw;
}

std::optional<CanvasDraw> WebCanvas::present(const VideoFrame& frame) {
    // The first frame counts as wholly changed whatever it reports, since pixels_ holds only
    // opaque black until then.
    const PixelRect changed = haveFrame_ ? intersected(frame.changed, kWholeScreen) : kWholeScreen;
    haveFrame_ = true;
    if (changed.empty()) {
        return std::nullopt;
    }
    renderArea(frame.screen, canvasColors(frame.palette), changed, pixels_);
    if (width_ <= 0 || height_ <= 0) {
        return std::nullopt;
    }
    return canvasDraw(width_, height_, changed);
}

std::optional<CanvasDraw> WebCanvas::resize(int width, int height) {
    width_ = width;
    height_ = height;
    if (!haveFrame_ || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return canvasDraw(width, height, kWholeScreen);
}

void drawEndedScreen(Screen& screen, std::string_view fatalLine, std::string_view causeLine, bool touch) {
    screen.clear();
    TextOutput text(screen);
    text.setColor(15);
    const std::string how = touch ? "Tap" : "Press a key or click";
    // A cause given without a fatal line is not shown, as this branch returns first.
    if (fatalLine.empty()) {
        printCentred(text, 13, "The show has ended.");
        printCentred(text, 16, how + " to see it again.");
        return;
    }
    printCentred(text, 12, "The show stopped after an error:");
    printCentred(text, 14, fatalLine);
    if (!causeLine.empty()) {
        printCentred(text, 15, causeLine);
    }
    printCentred(text, 17, how + " to start it again.");
}

}  // namespace mendrix
