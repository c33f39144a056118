/*
 * Reads a picture file into the buffer, sets the colours from its palette block and XORs its image
 * onto the screen. showPicture runs the three steps in order; the latter two take the picture from
 * the buffer alone, which therefore has to be loaded first. Failures end in
 * console.reportFatalError with the file's name and a sentence for the user. placementProblem
 * settles beforehand whether size, position and data length allow drawing, so putImage can address
 * pixels and bytes without further tests.
 */
#include "picture/picture.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

namespace mendrix {
RunError pictureFileError(FileError error) {
    switch (error) {
        case FileError::None:
        case FileError::NotFound: return RunError::FileNotFound;
        case FileError::PathNotFound: return RunError::PathNotFound;
        case FileError::Locked: return RunError::PermissionDenied;
        case FileError::AccessRefused: return RunError::PathFileAccessError;
        case FileError::NotReady: return RunError::DiskNotReady;
        case FileError::UnknownMedium: return RunError::DiskMediaError;
        case FileError::NoSuchUnit: return RunError::DeviceUnavailable;
        case FileError::DeviceError: return RunError::DeviceIoError;
        case FileError::ReadFailed: return RunError::BadFileMode;
    }
    // A value that matches no case still gets an error to report.
    return RunError::FileNotFound;
}

namespace {

// What keeps a picture file from being opened, for the user.
std::string_view openProblem(FileError error) {
    switch (error) {
        case FileError::Locked: return "another program locks it";
        case FileError::AccessRefused:
            return "it may not be read (its permissions, or it is no regular file)";
        case FileError::NotReady: return "its drive is not ready";
        case FileError::UnknownMedium: return "its drive does not recognise the medium";
        case FileError::NoSuchUnit: return "its drive does not exist";
        case FileError::DeviceError: return "the storage device failed while it was opened";
        case FileError::ReadFailed: return "the system could not read it";
        case FileError::None:
        case FileError::NotFound:
        case FileError::PathNotFound: break;
    }
    // A missing file and a missing path share this wording; the RunError reported beside it tells
    // them apart.
    return "it cannot be opened";
}

// Adds the plural s except for exactly 1: "1 byte", but "0 bytes".
std::string count(std::size_t n, std::string_view unit) {
    return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s");
}

}  // namespace

void loadPictureFile(Console& console, PictureBuffer& buffer, std::string_view fileName, CallSite site) {
    FileOpen opened = console.openFile(fileName);
    // The code below reads through opened.file, so it depends on reportFatalError not coming back.
    if (opened.error != FileError::None || !opened.file) {
        // A host that gives no file yet names no error: the file cannot be opened.
        console.reportFatalError(pictureFileError(opened.error), site, {fileName, openProblem(opened.error)});
    }
    // The file is closed before any failure is reported.
    const auto fail = [&](RunError error, const std::string& problem) {
        opened.file.reset();
        console.reportFatalError(error, site, {fileName, problem});
    };

    std::array<std::uint8_t, kPictureHeaderSize> header{};
    const FileRead head = opened.file->read(header);
    if (head.error != FileError::None) {
        fail(pictureFileError(head.error), "the system could not read its header");
    }
    // The count is checked apart from the error: a file of 3 bytes that reads without an error
    // ends here.
    if (head.count < kPictureHeaderSize) {
        fail(RunError::BadFileMode, "it holds " + count(head.count, "byte") + ", too few for the " +
                                        std::to_string(kPictureHeaderSize) +
                                        "-byte header of a picture file");
    }
    // Two bytes, the low one first, give 0 to 65535: 64h 00h is 100.
    const std::size_t length = header[kPictureLengthOffset] | (header[kPictureLengthOffset + 1] << 8);
    // The cap keeps the read inside the buffer: a length of 60000 asks for 51,204 bytes, a length
    // of 0 for none.
    const std::size_t taken = std::min(length, PictureBuffer::kBytes);
    // Reads straight into the buffer, whose bytes beyond the span keep what an earlier load left
    // there.
    const FileRead data = opened.file->read(std::span(buffer.bytes().data(), taken));
    if (data.error != FileError::None) {
        fail(pictureFileError(data.error),
             "the system could not read it after " + count(kPictureHeaderSize + data.count, "byte"));
    }
    // Measured against taken, not length: a file whose header gives 60000 is accepted once 51,204
    // data bytes have arrived.
    if (data.count < taken) {
        fail(RunError::BadFileMode, "it ends after " + count(kPictureHeaderSize + data.count, "byte") +
                                        ", where its header gives " + count(length, "data byte") +
                                        " after the " + std::to_string(kPictureHeaderSize) +
                                        "-byte header (it is cut short)");
    }
}

void applyPicturePalette(Console& console, const PictureBuffer& buffer) {
    // A component occupies a word, so there are half as many components as palette bytes: 48,
    // three for each of 16 entries. Component 4, the green of entry 1, comes from byte 8.
    std::array<std::uint8_t, kPicturePaletteBytes / 2> components{};
    for (std::size_t i = 0; i < components.size(); ++i) {
        components[i] = buffer.byte(2 * i);  // the low byte of word i
    }
    console.writeDac(0, components);
}

std::optional<PlacementProblem> placementProblem(const PictureBuffer& buffer, int x, int y) {
    // The offset is in bytes while word() counts words, hence the halving.
    const std::uint16_t widthWord = buffer.word(kPictureWidthOffset / 2);
    // Tested before the sign conversion, which would make 8000h -32768 and have it reported as a
    // size below 1, with the other error.
    if (widthWord == 0x8000) {
        return PlacementProblem{RunError::Overflow, "its width word is 8000h, no width at all"};
    }
    // FFFFh becomes -1 here, so words above 8000h are refused as below 1 rather than taken as huge
    // sizes.
    const int width = static_cast<std::int16_t>(widthWord);
    const int height = static_cast<std::int16_t>(buffer.word(kPictureHeightOffset / 2));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) {
        return PlacementProblem{RunError::IllegalFunctionCall,
                                "its image is " + size + ", no pixels to show"};
    }
    // x + width - 1 is the last column: an image 10 wide at kScreenWidth - 10 just fits across,
    // and one column further right it does not.
    if (x < 0 || y < 0 || x + width - 1 > kScreenWidth - 1 || y + height - 1 > kScreenHeight - 1) {
        // For a negative x or y the size offered is that of the whole screen in that direction.
        return PlacementProblem{RunError::IllegalFunctionCall,
                                "its " + size + " image does not fit the screen from (" + std::to_string(x) +
                                    ", " + std::to_string(y) + "): at most " +
                                    std::to_string(kScreenWidth - std::max(x, 0)) + "x" +
                                    std::to_string(kScreenHeight - std::max(y, 0)) + " fits there"};
    }
    // PictureBuffer::byte does no range check, so this test is what holds putImage's reads inside
    // the buffer.
    if (pictureDataLength(width, height) > PictureBuffer::kBytes) {
        // The image block would run past the buffer: it does not fit, like an image that
        // does not fit the screen.
        return PlacementProblem{RunError::IllegalFunctionCall,
                                "its " + size + " image takes " +
                                    std::to_string(pictureDataLength(width, height)) +
                                    " bytes, more than the " + std::to_string(PictureBuffer::kBytes) +
                                    "-byte picture buffer holds"};
    }
    return std::nullopt;
}

void putImage(Console& console, const PictureBuffer& buffer, int x, int y, CallSite site,
              std::string_view fileName) {
    if (const std::optional<PlacementProblem> refused = placementProblem(buffer, x, y)) {
        console.reportFatalError(refused->error, site, {fileName, refused->problem});
    }
    // Both words have passed placementProblem, so they are at least 1.
    const int width = static_cast<std::int16_t>(buffer.word(kPictureWidthOffset / 2));
    const int height = static_cast<std::int16_t>(buffer.word(kPictureHeightOffset / 2));
    // Each set plane bit inverts that bit of the screen pixel: the pixel is XORed with the
    // image's colour number.
    const std::size_t rowBytes = planeRowBytes(width);
    const auto byteAt = [&buffer](std::size_t d) { return buffer.byte(d); };
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const std::uint8_t color =
                planarPixel(byteAt, rowBytes, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            // XOR with 0 would leave the pixel as it is, so it is skipped. Colour 3 over 5 gives
            // 6, and putting the same image there again gives 5 back.
            if (color != 0) {
                console.writePixel(x + c, y + r, console.readPixel(x + c, y + r) ^ color);
            }
        }
    }
}

void showPicture(Console& console, PictureBuffer& buffer, std::string_view fileName, int x, int y,
                 CallSite site) {
    // The palette is written before the placement is examined, so an image that putImage refuses
    // has already changed the colours.
    loadPictureFile(console, buffer, fileName, site);
    applyPicturePalette(console, buffer);
    putImage(console, buffer, x, y, site, fileName);
}

}  // namespace mendrix
