// A video frame as a display's pixels: each colour number through the palette's 8-bit
// form, converted only where the frame changed, into pixels a host keeps from frame to
// frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/frame.h"
#include "console/screen.h"
#include "console/types.h"

namespace mendrix {

inline constexpr std::size_t kFramePixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// 0xFFRRGGBB for each of the 16 entries.
std::array<std::uint32_t, 16> paletteToArgb(const Palette& palette);

// The pixels of `area` of the screen, colour number c as colors[c], written at their own
// places in `out` (640x480 pixels, row by row); the rest of `out` is left as it was.
void renderArea(const Screen& screen, const std::array<std::uint32_t, 16>& colors, const PixelRect& area,
                std::span<std::uint32_t> out);

// The same in 0xFFRRGGBB through the palette, the whole screen unless an area is given.
void renderFrame(const Screen& screen, const Palette& palette, std::span<std::uint32_t> out,
                 const PixelRect& area = kWholeScreen);

}  // namespace mendrix
