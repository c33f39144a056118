// The background of an image: what its edge shows most, transparency or one colour, and
// the pixels of it that reach the edge. Fitted into its place, a picture's background
// goes to palette entry 0, the colour of the screen around it, so that it shows no box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "programs/mendrix-picture/png_files.h"

namespace mendrix::tool {

struct Background {
    bool transparent = false;
    std::array<std::uint8_t, 3> rgb{};  // when not transparent
    // One flag a pixel: part of the background, joined to the edge through more of it.
    std::vector<bool> pixels;
};

// Nothing when no colour, nor transparency, holds a part of the edge (every edge pixel
// partly transparent).
std::optional<Background> findBackground(const RgbaImage& image);

}  // namespace mendrix::tool
