#include "hosts/sim/media_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "console/palette.h"

namespace mendrix {

namespace {

// A file that could not be written, with the system's reason when it gave one.
Failure cannotWrite(const std::filesystem::path& path, int error) {
    return {"cannot write " + path.string() + ": " +
            (error != 0 ? std::strerror(error) : "the write failed")};
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for writing in binary, so that every system writes the same bytes (no CR
// before each line feed on Windows), by its wide name where the system's names are wide.
FilePtr createFile(const std::filesystem::path& path) {
#if defined(_WIN32)
    return FilePtr(_wfopen(path.c_str(), L"wb"));
#else
    return FilePtr(std::fopen(path.c_str(), "wb"));
#endif
}

// Closes the file; false when a write or the close failed, with errno saying why.
bool closedCleanly(FilePtr file) {
    const bool written = std::ferror(file.get()) == 0;
    const int writeError = errno;
    if (std::fclose(file.release()) != 0) {
        return false;
    }
    if (!written) {
        errno = writeError != 0 ? writeError : EIO;
        return false;
    }
    return true;
}

// The file closed, or why what was written did not reach it.
Outcome<void> written(FilePtr file, const std::filesystem::path& path) {
    if (!closedCleanly(std::move(file))) {
        return cannotWrite(path, errno);
    }
    return {};
}

}  // namespace

Outcome<void> writeScreenPng(const std::filesystem::path& path, const Screen& screen,
                             const Palette& palette) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    renderFrame(screen, palette, argb);
    std::vector<std::uint8_t> rgb(argb.size() * 3);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    errno = 0;
    FilePtr file = createFile(path);
    if (!file) {
        return cannotWrite(path, errno);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_stdio(&image, file.get(), 0, rgb.data(), kScreenWidth * 3, nullptr) == 0) {
        const int error = errno;
        std::string message = image.message;
        png_image_free(&image);
        return error != 0 ? cannotWrite(path, error)
                          : Failure{"cannot write " + path.string() + ": " + message};
    }
    return written(std::move(file), path);
}

namespace {

void put16(std::FILE* out, std::uint16_t v) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
    std::fwrite(bytes, 1, 2, out);
}
void put32(std::FILE* out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

Outcome<void> writeToneLog(const std::filesystem::path& path, std::span<const LoggedTone> tones) {
    errno = 0;
    FilePtr file = createFile(path);
    if (!file) {
        return cannotWrite(path, errno);
    }
    for (const LoggedTone& tone : tones) {
        std::fprintf(file.get(), "%.6f %d %u\n", static_cast<double>(tone.at) / 1e9, tone.frequency,
                     static_cast<unsigned>(tone.steps));
    }
    return written(std::move(file), path);
}

Outcome<void> writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
                       int sampleRate) {
    errno = 0;
    FilePtr file = createFile(path);
    if (!file) {
        return cannotWrite(path, errno);
    }
    std::FILE* out = file.get();
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::fputs("RIFF", out);
    put32(out, 36 + dataBytes);
    std::fputs("WAVEfmt ", out);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    std::fputs("data", out);
    put32(out, dataBytes);
    for (std::int16_t s : samples) {
        put16(out, static_cast<std::uint16_t>(s));
    }
    return written(std::move(file), path);
}

}  // namespace mendrix
