// Loading picture files (picture_format.h) into the one picture buffer, taking over their
// palette and putting their four-plane image on the screen by exclusive-or.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "picture/picture_format.h"

namespace mendrix {

// 25,602 words (51,204 bytes), all zero at the start, overwritten by each load; its
// layout is the data block's (picture_format.h).
class PictureBuffer {
public:
    static constexpr std::size_t kBytes = kPictureDataCapacity;

    std::uint8_t byte(std::size_t i) const { return bytes_[i]; }
    std::uint16_t word(std::size_t i) const {
        return static_cast<std::uint16_t>(bytes_[2 * i] | (bytes_[2 * i + 1] << 8));
    }
    std::array<std::uint8_t, kBytes>& bytes() { return bytes_; }
    const std::array<std::uint8_t, kBytes>& bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, kBytes> bytes_{};
};

// The error for a failure to open or read a picture file; a host that names no error
// for a file it could not open gives FileNotFound.
RunError pictureFileError(FileError error);

// Loads the file into the buffer: its first L data bytes (at most the buffer's size: of
// a longer data block only what fits is read). Every failure is fatal, and tells the host
// what is wrong with the file.
void loadPictureFile(Console& console, PictureBuffer& buffer, std::string_view fileName, CallSite site = {});

// The palette block (the low bytes of words 0 to 47) becomes palette entries 0 to 15.
void applyPicturePalette(Console& console, const PictureBuffer& buffer);

// Why the buffer's image cannot be put at (x, y): a placement off the screen, or an image
// block that would end past the buffer, is error 5; a width word of 8000h error 6. With
// the problem in words for the user.
struct PlacementProblem {
    RunError error;
    std::string problem;
};
std::optional<PlacementProblem> placementProblem(const PictureBuffer& buffer, int x, int y);

// Puts the buffer's image with its top-left corner at (x, y) by exclusive-or. A placement
// with a problem is refused before anything is drawn; the report names `fileName`, the
// file the image came from.
void putImage(Console& console, const PictureBuffer& buffer, int x, int y, CallSite site = {},
              std::string_view fileName = {});

// Load, palette, put.
void showPicture(Console& console, PictureBuffer& buffer, std::string_view fileName, int x, int y,
                 CallSite site = {});

}  // namespace mendrix
