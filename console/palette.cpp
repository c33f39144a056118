/*
 * Writes streams of colour values into the palette and splits packed colours into components; the
 * first masks oversized values, the second refuses them.
 */
#include "console/palette.h"

namespace mendrix {

void writeDac(Palette& palette, int startEntry, std::span<const std::uint8_t> values) {
    // A negative start is counted through: from -1, three values are skipped and the fourth
    // becomes entry 0's red.
    int entry = startEntry;
    int component = 0;
    for (std::uint8_t value : values) {
        if (entry >= 0 && entry < 16) {
            DacColor& c = palette[static_cast<std::size_t>(entry)];
            const auto v = static_cast<std::uint8_t>(value & 63U);
            (component == 0 ? c.red : component == 1 ? c.green : c.blue) = v;
        }
        if (++component == 3) {
            component = 0;
            ++entry;
        }
    }
}

std::optional<DacColor> unpackColor(PackedColor packed) {
    const auto bits = static_cast<std::uint32_t>(packed);
    const auto red = static_cast<std::uint8_t>(bits & 0xFFU);
    const auto green = static_cast<std::uint8_t>((bits >> 8) & 0xFFU);
    const auto blue = static_cast<std::uint8_t>((bits >> 16) & 0xFFU);
    // 0x15002A passes as red 42, green 0, blue 21.
    if ((bits >> 24) != 0 || red > 63 || green > 63 || blue > 63) {
        return std::nullopt;
    }
    return DacColor{red, green, blue};
}

}  // namespace mendrix
