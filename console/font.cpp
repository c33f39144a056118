/*
 * Serves glyph shapes from a constant 256-entry table, which every 8-bit code indexes within
 * range.
 */
#include "console/font.h"

namespace mendrix {
namespace {

constexpr std::array<GlyphShape, 256> kFont = {{
#include "console/font_cp437.inc"
}};

}  // namespace

const GlyphShape& glyphShape(std::uint8_t code) {
    return kFont[code];
}

}  // namespace mendrix
