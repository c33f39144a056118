#include "picture/picture.h"

#include <span>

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
    return RunError::FileNotFound;
}

void loadPictureFile(Console& console, PictureBuffer& buffer, std::string_view fileName, CallSite site) {
    FileOpen opened = console.openFile(fileName);
    if (opened.error != FileError::None || !opened.file) {
        // A host that gives no file yet names no error: the file cannot be opened.
        console.reportFatalError(pictureFileError(opened.error), site);
    }
    // The file is closed before any failure is reported.
    const auto fail = [&](RunError error) {
        opened.file.reset();
        console.reportFatalError(error, site);
    };

    std::array<std::uint8_t, kPictureHeaderSize> header{};
    const FileRead head = opened.file->read(header);
    if (head.error != FileError::None) {
        fail(pictureFileError(head.error));
    }
    if (head.count < kPictureHeaderSize) {
        fail(RunError::BadFileMode);
    }
    const std::size_t length = header[kPictureLengthOffset] | (header[kPictureLengthOffset + 1] << 8);
    const std::size_t taken = std::min(length, PictureBuffer::kBytes);
    const FileRead data = opened.file->read(std::span(buffer.bytes().data(), taken));
    if (data.error != FileError::None) {
        fail(pictureFileError(data.error));
    }
    if (data.count < taken) {
        fail(RunError::BadFileMode);
    }
}

void applyPicturePalette(Console& console, const PictureBuffer& buffer) {
    std::array<std::uint8_t, kPicturePaletteBytes / 2> components{};
    for (std::size_t i = 0; i < components.size(); ++i) {
        components[i] = buffer.byte(2 * i);  // the low byte of word i
    }
    console.writeDac(0, components);
}

void putImage(Console& console, const PictureBuffer& buffer, int x, int y, CallSite site) {
    const std::uint16_t widthWord = buffer.word(kPictureWidthOffset / 2);
    if (widthWord == 0x8000) {
        console.reportFatalError(RunError::Overflow, site);
    }
    const int width = static_cast<std::int16_t>(widthWord);
    const int height = static_cast<std::int16_t>(buffer.word(kPictureHeightOffset / 2));
    if (width < 1 || height < 1 || x < 0 || y < 0 || x + width - 1 > kScreenWidth - 1 ||
        y + height - 1 > kScreenHeight - 1) {
        console.reportFatalError(RunError::IllegalFunctionCall, site);
    }
    if (pictureDataLength(width, height) > PictureBuffer::kBytes) {
        // The image block would run past the buffer: it does not fit, like an image that
        // does not fit the screen.
        console.reportFatalError(RunError::IllegalFunctionCall, site);
    }
    // Each set plane bit inverts that bit of the screen pixel: the pixel is XORed with the
    // image's colour number.
    const std::size_t rowBytes = planeRowBytes(width);
    const auto byteAt = [&buffer](std::size_t d) { return buffer.byte(d); };
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const std::uint8_t color =
                planarPixel(byteAt, rowBytes, static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            if (color != 0) {
                console.writePixel(x + c, y + r, console.readPixel(x + c, y + r) ^ color);
            }
        }
    }
}

void showPicture(Console& console, PictureBuffer& buffer, std::string_view fileName, int x, int y,
                 CallSite site) {
    loadPictureFile(console, buffer, fileName, site);
    applyPicturePalette(console, buffer);
    putImage(console, buffer, x, y, site);
}

}  // namespace mendrix
