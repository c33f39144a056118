// The 8x16 glyph shapes of code page 437 (see tools/make_font.py for their origin).
#pragma once

#include <array>
#include <cstdint>

namespace mendrix {

// Sixteen rows, top first; bit 7 of a row is the cell's leftmost pixel.
using GlyphShape = std::array<std::uint8_t, 16>;

const GlyphShape& glyphShape(std::uint8_t code);

}  // namespace mendrix
