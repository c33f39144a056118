#include "picture/picture.h"

#include <span>

namespace mendrix {
namespace {

constexpr std::size_t kHeaderBytes = 7;

}  // namespace

int pictureFileErrorCode(FileError error) {
    switch (error) {
        case FileError::None: return 0;
        case FileError::NotFound: return 53;
        case FileError::PathNotFound: return 76;
        case FileError::Locked: return 70;
        case FileError::AccessRefused: return 75;
        case FileError::NotReady: return 71;
        case FileError::UnknownMedium: return 72;
        case FileError::NoSuchUnit: return 68;
        case FileError::DeviceError: return 57;
        case FileError::ReadFailed: return 54;
    }
    return 53;
}

void loadPictureFile(Console& console, PictureBuffer& buffer, std::string_view fileName, CallSite site) {
    FileOpen opened = console.openFile(fileName);
    if (opened.error != FileError::None || !opened.file) {
        // A host that gives no file yet names no error: the file cannot be opened.
        const int code = opened.error == FileError::None ? 53 : pictureFileErrorCode(opened.error);
        console.reportFatalError(code, site);
    }
    // The file is closed before any failure is reported.
    const auto fail = [&](int code) {
        opened.file.reset();
        console.reportFatalError(code, site);
    };

    std::array<std::uint8_t, kHeaderBytes> header{};
    const FileRead head = opened.file->read(header);
    if (head.error != FileError::None) {
        fail(pictureFileErrorCode(head.error));
    }
    if (head.count < kHeaderBytes) {
        fail(54);
    }
    const std::size_t length = header[5] | (header[6] << 8);
    const std::size_t taken = std::min(length, PictureBuffer::kBytes);
    const FileRead data = opened.file->read(std::span(buffer.bytes().data(), taken));
    if (data.error != FileError::None) {
        fail(pictureFileErrorCode(data.error));
    }
    if (data.count < taken) {
        fail(54);
    }
}

void applyPicturePalette(Console& console, const PictureBuffer& buffer) {
    std::array<std::uint8_t, 48> components{};
    for (std::size_t i = 0; i < components.size(); ++i) {
        components[i] = buffer.byte(2 * i);  // the low byte of word i
    }
    console.writeDac(0, components);
}

void putImage(Console& console, const PictureBuffer& buffer, int x, int y, CallSite site) {
    const std::uint16_t widthWord = buffer.word(48);
    if (widthWord == 0x8000) {
        console.reportFatalError(6, site);
    }
    const int width = static_cast<std::int16_t>(widthWord);
    const int height = static_cast<std::int16_t>(buffer.word(49));
    if (width < 1 || height < 1 || x < 0 || y < 0 || x + width - 1 > kScreenWidth - 1 ||
        y + height - 1 > kScreenHeight - 1) {
        console.reportFatalError(5, site);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t imageEnd = PictureBuffer::kRowsStart + 4 * static_cast<std::size_t>(height) * rowBytes;
    if (imageEnd > PictureBuffer::kBytes) {
        // The image block would run past the buffer: it does not fit, like an image that
        // does not fit the screen.
        console.reportFatalError(5, site);
    }
    std::size_t at = PictureBuffer::kRowsStart;
    for (int r = 0; r < height; ++r) {
        for (int plane = 0; plane < 4; ++plane) {
            const int bit = 1 << plane;
            for (int c = 0; c < width; ++c) {
                const std::uint8_t byte = buffer.byte(at + static_cast<std::size_t>(c / 8));
                if ((byte & (0x80 >> (c % 8))) != 0) {
                    console.writePixel(x + c, y + r, console.readPixel(x + c, y + r) ^ bit);
                }
            }
            at += rowBytes;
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
