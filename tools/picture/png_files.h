// PNG files in and out, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_codec.h"

namespace mendrix::tool {

// An 8-bit RGBA image, row by row, 4 bytes a pixel.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Any PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits) as RGBA.
// Throws std::runtime_error with libpng's message when the file cannot be read.
RgbaImage readPng(const std::string& path);

// The image as a 16-entry palette PNG whose colours are the picture's palette.
// Throws std::runtime_error when the file cannot be written.
void writePalettePng(const std::string& path, const IndexedImage& image);

}  // namespace mendrix::tool
