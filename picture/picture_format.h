// The picture file format, the one place that states it: the loader, the codec and the
// fuzz target all read it from here.
//
// A file is a 7-byte header (marker FDh, segment, offset, data length L, words
// little-endian), then L data bytes that are loaded byte for byte into the picture
// buffer. The data hold the palette as 48 words (red, green, blue of entries 0 to 15; the
// low byte is the 6-bit component), the width and height as signed words at data offsets
// 96 and 98, and from offset 100 the pixel rows, top to bottom. Each pixel row is four
// plane rows, for bit planes 0 to 3, of B = (W + 7) / 8 bytes; byte j of a plane row holds
// pixels 8j to 8j+7 in bits 7 down to 0, and plane p gives bit p of the colour number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendrix {

inline constexpr std::uint8_t kPictureMarker = 0xFD;
inline constexpr std::size_t kPictureHeaderSize = 7;
inline constexpr std::size_t kPictureLengthOffset = 5;  // the data length word in the header
// The picture buffer: 25,602 words, the most data bytes a picture can bring in.
inline constexpr std::size_t kPictureDataCapacity = 51204;
// Data offsets of the palette block, the width and height words, and the pixel rows.
inline constexpr std::size_t kPicturePaletteBytes = 96;
inline constexpr std::size_t kPictureWidthOffset = 96;
inline constexpr std::size_t kPictureHeightOffset = 98;
inline constexpr std::size_t kPictureRowsOffset = 100;
inline constexpr int kPicturePlanes = 4;
// The most plane-row bytes (height times B) whose pixel rows fit the buffer: 12,776.
inline constexpr std::size_t kPictureMaxRowBytes =
    (kPictureDataCapacity - kPictureRowsOffset) / kPicturePlanes;

// B: the bytes of one plane row of a picture `width` pixels wide.
constexpr std::size_t planeRowBytes(int width) {
    return width < 1 ? 0 : (static_cast<std::size_t>(width) + 7) / 8;
}

// The data length L of a complete picture of this size: palette, size words and rows.
constexpr std::size_t pictureDataLength(int width, int height) {
    return kPictureRowsOffset +
           kPicturePlanes * static_cast<std::size_t>(height < 1 ? 0 : height) * planeRowBytes(width);
}

// The colour number of pixel (column, row) of the pixel rows, its four plane bits put
// together. `byteAt(d)` gives data byte d; `rowBytes` is B.
template <typename ByteAt>
std::uint8_t planarPixel(const ByteAt& byteAt, std::size_t rowBytes, std::size_t row, std::size_t column) {
    unsigned color = 0;
    for (unsigned plane = 0; plane < kPicturePlanes; ++plane) {
        const std::size_t planeRow = kPictureRowsOffset + (kPicturePlanes * row + plane) * rowBytes;
        color |= ((byteAt(planeRow + column / 8) >> (7 - column % 8)) & 1U) << plane;
    }
    return static_cast<std::uint8_t>(color);
}

}  // namespace mendrix
