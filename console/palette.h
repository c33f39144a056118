// The 16-entry palette: its default colours, the DAC write protocol, packed colours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "console/types.h"

namespace mendrix {

// The 16 standard colours that openScreen and resetPalette load.
inline constexpr Palette kDefaultPalette = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// The DAC's write protocol: values go to red, green, blue of the start entry, then of
// the next entry; only the low six bits count. Values past entry 15 are dropped, since
// no colour number shows a register above 15.
void writeDac(Palette& palette, int startEntry, std::span<const std::uint8_t> values);

// The DacColor of a PackedColor, or nothing when its top byte is set or a component
// is above 63.
std::optional<DacColor> unpackColor(PackedColor packed);

// A 6-bit component as an 8-bit intensity: round(c * 255 / 63).
constexpr std::uint8_t expandComponent(std::uint8_t c) {
    return static_cast<std::uint8_t>((c * 255U + 31U) / 63U);
}

}  // namespace mendrix
