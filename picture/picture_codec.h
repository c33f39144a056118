// The picture file format (picture_format.h) as pure functions on bytes, for the tools
// and tests: no files are read or written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/outcome.h"
#include "console/types.h"
#include "picture/picture_format.h"

namespace mendrix {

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

// Whether a picture of this size can be stored, and why not: the width must be 1 to 32767,
// the height at least 1, and height * B at most kPictureMaxRowBytes.
Outcome<void> checkPictureSize(int width, int height);

// The complete picture file of an image: marker FDh, segment and offset 0, L exactly the
// data length. Fails ("cannot store the picture: ...") when the size cannot be stored, the
// pixel count is not width * height, a pixel is above 15 or a palette component above 63.
Outcome<std::vector<std::uint8_t>> encodePictureFile(const IndexedImage& image);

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

// What a load finds besides the file's bytes.
struct LoadContext {
    // The file's whole length, when the bytes given are only its start (the loader never
    // reads more than the header and kPictureDataCapacity data bytes).
    std::optional<std::size_t> fileLength;
    // The picture buffer as an earlier load left it (nothing clears it between loads):
    // what the file does not bring is read from here, and past its end as 0.
    std::span<const std::uint8_t> bufferBefore;
};

// Reads any sequence of bytes as a picture file; never reads outside `bytes` and the
// context's buffer.
DecodedPicture decodePictureFile(std::span<const std::uint8_t> bytes, const LoadContext& context = {});

// The picture buffer after the file is loaded into it: its first L data bytes (as far as
// the file and the buffer go) over the buffer as it was, `before` (all zero when empty).
std::vector<std::uint8_t> bufferAfterLoad(std::span<const std::uint8_t> bytes,
                                          std::span<const std::uint8_t> before = {});

// A few lines for a person: the file and data lengths, the header words, the size, the
// plane-row length, image bytes against data bytes, the 16 palette entries and the warnings,
// with `moreWarnings` (what a caller found amiss beyond the file itself) after the file's own.
std::string describePictureFile(std::span<const std::uint8_t> bytes,
                                std::span<const std::string> moreWarnings = {},
                                const LoadContext& context = {});

}  // namespace mendrix
