// PNG files in and out, through libpng.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/common/output_file.h"
#include "picture/picture_codec.h"
#include "programs/mendrix-picture/fit.h"

namespace mendrix::tool {

// An 8-bit RGBA image, row by row, 4 bytes a pixel.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The eight bytes every PNG file begins with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Whether the bytes begin with the PNG signature.
bool looksLikePng(std::span<const std::uint8_t> bytes);

// Called with the size a PNG's header gives, before a pixel of it is decoded: a reason to
// refuse the image, or nothing to decode it.
using PngSizeCheck = std::function<std::optional<std::string>(std::uint32_t width, std::uint32_t height)>;

// The size to read an image at, given its own: the same, or smaller in each direction, to
// which it is scaled down as its rows are read.
using PngReadSize = std::function<PictureSize(PictureSize own)>;

// Any PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits, interlaced or not) as
// RGBA, read row by row: what it takes beyond its rows is the new image and a few rows of
// the PNG's width (about 20 bytes a column). Its ancillary chunks other than transparency
// are skipped unread, whatever their size. Fails when the file cannot be opened (with the
// system's reason) or is no regular file, is not a PNG file, is a damaged one (with
// libpng's message), or `check` refuses its size.
Outcome<RgbaImage> readPng(const std::string& path, const PngSizeCheck& check = {},
                           const PngReadSize& readSize = {});

// The image as a 16-entry palette PNG whose colours are the picture's palette, written
// to `out` and put in place; a failure names the file and the system's reason.
Outcome<void> writePalettePng(OutputFile out, const IndexedImage& image);

}  // namespace mendrix::tool
