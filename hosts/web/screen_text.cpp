#include "hosts/web/screen_text.h"

#include <algorithm>

#include "console/cp437.h"
#include "hosts/common/frame_pixels.h"

namespace mendrix {
namespace {

// Cells row by row from the top left, 0-based.
std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>(row) * kTextColumns + static_cast<std::size_t>(column);
}

// The glyphs of shades and solid blocks: what a picture's flat areas read as, never the
// show's text.
bool isBlock(std::uint8_t code) {
    return (code >= 176 && code <= 178) || (code >= 219 && code <= 223);
}

// Whether the cell's pixels hold two colours besides colour 0, as only a picture's do (a
// glyph has one, and so has a line drawn across the cell).
bool isManyColoured(const Screen& screen, int row, int column) {
    const int left = (column - 1) * kCellWidth;
    const int top = (row - 1) * kCellHeight;
    int first = 0;
    for (int y = top; y < top + kCellHeight; ++y) {
        for (int x = left; x < left + kCellWidth; ++x) {
            const int c = screen.pixel(x, y);
            if (c != 0 && first != 0 && c != first) {
                return true;
            }
            first = c != 0 ? c : first;
        }
    }
    return false;
}

// What one cell holds.
Cell cellAt(const Screen& screen, int row, int column) {
    const auto reading = readCell(screen, row, column);
    if (reading && !isBlock(reading->code)) {
        return {Cell::Kind::Glyph, *reading};
    }
    const bool picture = reading || isManyColoured(screen, row, column);
    return {picture ? Cell::Kind::Picture : Cell::Kind::Drawing, {}};
}

// x to the power 2.4 for x in (0, 1], as x² times the fifth root of x² by Newton's method:
// the mathematics library's pow would add 7 KB to the page's WebAssembly for this alone.
constexpr double powerTwoPointFour(double x) {
    const double square = x * x;
    double root = 1.0;  // from above, where the iteration falls monotonically to the root
    for (int i = 0; i < 64; ++i) {
        const double fourth = root * root * root * root;
        const double next = root - (fourth * root - square) / (5.0 * fourth);
        if (next >= root) {
            break;
        }
        root = next;
    }
    return square * root;
}

// WCAG's relative luminance of an 8-bit sRGB colour, 0xRRGGBB in the low bits.
double luminance(std::uint32_t rgb) {
    const auto linear = [](std::uint32_t component) {
        const double c = static_cast<double>(component & 0xFFU) / 255.0;
        return c <= 0.04045 ? c / 12.92 : powerTwoPointFour((c + 0.055) / 1.055);
    };
    return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

}  // namespace

double contrastRatio(DacColor a, DacColor b) {
    Palette two{};
    two[0] = a;
    two[1] = b;
    const auto argb = paletteToArgb(two);
    const double la = luminance(argb[0]);
    const double lb = luminance(argb[1]);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool ScreenText::update(const VideoFrame& frame) {
    const Palette& palette = frame.palette;
    // Which colours can be read on colour 0, the colour behind every glyph: a fade's step
    // that changes none of that changes no text.
    std::uint16_t readable = 0;
    for (std::size_t c = 1; c < palette.size(); ++c) {
        if (contrastRatio(palette[c], palette[0]) >= kReadableContrast) {
            readable |= static_cast<std::uint16_t>(1U << c);
        }
    }
    const PixelRect changed = read_ ? intersected(frame.changed, kWholeScreen) : kWholeScreen;
    read_ = true;
    if (changed.empty() && readable == readable_) {
        return false;
    }
    readable_ = readable;
    // The cells the changed part touches.
    if (!changed.empty()) {
        const int firstRow = changed.y / kCellHeight + 1;
        const int lastRow = (changed.bottom() - 1) / kCellHeight + 1;
        const int firstColumn = changed.x / kCellWidth + 1;
        const int lastColumn = (changed.right() - 1) / kCellWidth + 1;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                cells_[cellIndex(row - 1, column - 1)] = cellAt(frame.screen, row, column);
            }
        }
    }
    std::u32string text;
    text.reserve(kCells + kTextRows);
    std::optional<CellRect> picture;
    for (int row = 0; row < kTextRows; ++row) {
        const std::size_t start = text.size();
        for (int column = 0; column < kTextColumns; ++column) {
            const Cell& cell = cells_[cellIndex(row, column)];
            if (cell.kind == Cell::Kind::Picture) {
                const CellRect here{row + 1, column + 1, row + 1, column + 1};
                picture = !picture ? here
                                   : CellRect{picture->top, std::min(picture->left, here.left), here.bottom,
                                              std::max(picture->right, here.right)};
            }
            const bool seen = cell.kind == Cell::Kind::Glyph && cell.reading.code != 32 &&
                              ((readable >> cell.reading.color) & 1U) != 0;
            text += seen ? cp437ToUnicode(cell.reading.code) : U' ';
        }
        const std::size_t end = text.find_last_not_of(U' ');
        text.resize(end == std::u32string::npos || end < start ? start : end + 1);
        text += U'\n';
    }
    if (text == text_ && picture == picture_) {
        return false;
    }
    text_ = std::move(text);
    picture_ = picture;
    return true;
}

}  // namespace mendrix
