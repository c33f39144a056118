// The picture file: a memory image of a 16-colour planar picture with its palette.
//
// Layout: a 7-byte header (marker FDh, segment, offset, data length L, all words
// little-endian), then L data bytes. The data hold the palette as 48 words (red, green,
// blue of entries 0 to 15; the low byte is the 6-bit component), the width and height as
// signed words at data offsets 96 and 98, and from offset 100 the pixel rows, top to
// bottom. Each pixel row is four plane rows, for bit planes 0 to 3, of B = (W + 7) / 8
// bytes; byte j of a plane row holds pixels 8j to 8j+7 in bits 7 down to 0.
//
// These are pure functions on bytes: no files are read or written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/types.h"

namespace mendrix {

inline constexpr std::uint8_t kPictureMarker = 0xFD;
inline constexpr std::size_t kPictureHeaderSize = 7;
// The loader's buffer: the most data bytes a picture can bring in.
inline constexpr std::size_t kPictureDataCapacity = 51204;
// Data offsets of the palette block, the width and height words, and the pixel rows.
inline constexpr std::size_t kPicturePaletteBytes = 96;
inline constexpr std::size_t kPictureWidthOffset = 96;
inline constexpr std::size_t kPictureHeightOffset = 98;
inline constexpr std::size_t kPictureRowsOffset = 100;
// The most plane-row bytes (height times B) whose pixel rows fit the loader's buffer.
inline constexpr std::size_t kPictureMaxRowBytes = (kPictureDataCapacity - kPictureRowsOffset) / 4;  // 12776

// A picture as colour numbers: width * height pixels, row by row, each 0 to 15, and the
// palette the picture brings with it.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    Palette palette{};

    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

// B: the bytes of one plane row of a picture `width` pixels wide.
constexpr std::size_t planeRowBytes(int width) {
    return width < 1 ? 0 : (static_cast<std::size_t>(width) + 7) / 8;
}

// The data length L of a complete picture of this size: palette, size words and rows.
constexpr std::size_t pictureDataLength(int width, int height) {
    return kPictureRowsOffset + 4 * static_cast<std::size_t>(height < 1 ? 0 : height) * planeRowBytes(width);
}

// Why a picture of this size cannot be stored, or nothing when it can: the width must be
// 1 to 32767, the height at least 1, and height * B at most kPictureMaxRowBytes.
std::optional<std::string> pictureSizeProblem(int width, int height);

// The complete picture file of an image: marker FDh, segment and offset 0, L exactly the
// data length. Throws std::invalid_argument when the size cannot be stored, the pixel count
// is not width * height, a pixel is above 15 or a palette component above 63.
std::vector<std::uint8_t> encodePictureFile(const IndexedImage& image);

struct DecodedPicture {
    // The picture as the loader sees it. Its width and height are 0 when the size words are
    // unusable; rows past the loader's buffer are left out. Bytes the file does not hold
    // read as 0, so a short file gives colour 0 where its pixel rows are missing.
    IndexedImage image;
    // The size words as the file gives them, whether or not they make an image.
    int declaredWidth = 0;
    int declaredHeight = 0;
    // One line each for everything that is not as a complete, well-formed file has it.
    std::vector<std::string> warnings;
};

// Reads any sequence of bytes as a picture file; never reads outside `bytes`.
DecodedPicture decodePictureFile(std::span<const std::uint8_t> bytes);

// A few lines for a person: the file and data lengths, the header words, the size, the
// plane-row length, image bytes against data bytes, the 16 palette entries and the warnings,
// with `moreWarnings` (what a caller found amiss beyond the file itself) after the file's own.
std::string describePictureFile(std::span<const std::uint8_t> bytes,
                                std::span<const std::string> moreWarnings = {});

}  // namespace mendrix
