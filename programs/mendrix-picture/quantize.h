// Turning a true-colour image into a 16-colour picture on the 6-bit DAC palette.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture_codec.h"
#include "programs/mendrix-picture/png_files.h"

namespace mendrix::tool {

// An 8-bit component as the nearest 6-bit DAC value: round(c * 63 / 255).
constexpr std::uint8_t snapComponent(std::uint8_t c) {
    return static_cast<std::uint8_t>((c * 63U + 127U) / 255U);
}

struct QuantizeOptions {
    // A colour for some palette entries, to sit at exactly that index.
    std::array<std::optional<DacColor>, 16> pins{};
    bool dither = true;
    // The picture's own background, one flag a pixel (or none): those pixels all take
    // entry 0, shown in the colour pinned there.
    std::vector<bool> background;
};

struct QuantizeResult {
    IndexedImage image;
    int colorsUsed = 0;  // distinct palette entries that some pixel shows
    std::vector<std::string> notes;
};

// Quantises to at most 16 colours, each snapped to 6 bits, with every pinned colour at its
// index. Transparent pixels are composited on the colour pinned at entry 0, or on black;
// background pixels are that colour, at entry 0.
// Palette entries that no pixel uses and no pin names get the standard colour of their index.
// Fails when the size cannot be stored or the quantiser fails.
Outcome<QuantizeResult> quantize(const RgbaImage& source, const QuantizeOptions& options);

}  // namespace mendrix::tool
