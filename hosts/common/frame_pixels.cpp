/*
 * Turns the screen's colour numbers into 32-bit pixels in two steps. The palette first becomes a
 * table of 16 ready-made pixels, then the loop over the wanted rectangle only looks each colour
 * number up in it.
 */
#include "hosts/common/frame_pixels.h"

#include <cassert>

#include "console/palette.h"

namespace mendrix {

std::array<std::uint32_t, 16> paletteToArgb(const Palette& palette) {
    std::array<std::uint32_t, 16> argb{};
    for (std::size_t i = 0; i < 16; ++i) {
        const DacColor& c = palette[i];
        argb[i] = 0xFF000000U | (std::uint32_t{expandComponent(c.red)} << 16) |
                  (std::uint32_t{expandComponent(c.green)} << 8) | expandComponent(c.blue);
    }
    return argb;
}

void renderArea(const Screen& screen, const std::array<std::uint32_t, 16>& colors, const PixelRect& area,
                std::span<std::uint32_t> out) {
    // The buffer must hold a whole frame even for a small area, since pixels go to their screen
    // positions.
    assert(out.size() >= kFramePixels);
    const PixelRect shown = intersected(area, kWholeScreen);
    const std::uint8_t* pixels = screen.data();
    for (int y = shown.y; y < shown.bottom(); ++y) {
        // For x 10 and y 2 this is 2 * 640 + 10 = 1290.
        const std::size_t first =
            static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(shown.x);
        const std::size_t end = first + static_cast<std::size_t>(shown.width);
        for (std::size_t i = first; i < end; ++i) {
            // The mask keeps the index within the table's 16 entries.
            out[i] = colors[pixels[i] & 0x0FU];
        }
    }
}

void renderFrame(const Screen& screen, const Palette& palette, std::span<std::uint32_t> out,
                 const PixelRect& area) {
    renderArea(screen, paletteToArgb(palette), area, out);
}

}  // namespace mendrix
