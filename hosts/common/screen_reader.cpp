#include "hosts/common/screen_reader.h"

#include <map>

#include "console/font.h"
#include "console/types.h"

namespace mendrix {
namespace {

// Shape to code, preferring printable codes where two codes share a shape (a blank is
// 32, not 0 or 255).
const std::map<GlyphShape, std::uint8_t>& shapeIndex() {
    static const std::map<GlyphShape, std::uint8_t> index = [] {
        std::map<GlyphShape, std::uint8_t> m;
        const auto add = [&m](int from, int to) {
            for (int code = from; code <= to; ++code) {
                m.emplace(glyphShape(static_cast<std::uint8_t>(code)), static_cast<std::uint8_t>(code));
            }
        };
        add(32, 126);
        add(128, 255);
        add(0, 31);
        add(127, 127);
        return m;
    }();
    return index;
}

}  // namespace

std::optional<CellReading> readCell(const Screen& screen, int row, int column) {
    const int left = (column - 1) * kCellWidth;
    const int top = (row - 1) * kCellHeight;
    int color = 0;
    GlyphShape shape{};
    for (int dy = 0; dy < kCellHeight; ++dy) {
        for (int dx = 0; dx < kCellWidth; ++dx) {
            const int c = screen.pixel(left + dx, top + dy);
            if (c == 0) {
                continue;
            }
            if (color != 0 && c != color) {
                return std::nullopt;
            }
            color = c;
            shape[static_cast<std::size_t>(dy)] |= static_cast<std::uint8_t>(0x80U >> dx);
        }
    }
    const auto& index = shapeIndex();
    const auto it = index.find(shape);
    if (it == index.end()) {
        return std::nullopt;
    }
    return CellReading{it->second, color};
}

TextReading readText(const Screen& screen, int row, int column, int count) {
    TextReading reading;
    for (int c = column; c < column + count && c <= kTextColumns; ++c) {
        const auto cell = readCell(screen, row, c);
        if (!cell) {
            reading.text += '?';
            continue;
        }
        reading.text += static_cast<char>(cell->code);
        if (cell->color != 0) {
            reading.colors.insert(cell->color);
        }
    }
    return reading;
}

}  // namespace mendrix
