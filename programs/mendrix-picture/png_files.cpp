#include "programs/mendrix-picture/png_files.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/palette.h"
#include "programs/mendrix-picture/input_files.h"

namespace mendrix::tool {

bool looksLikePng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

Outcome<RgbaImage> readPng(const std::string& path, const PngSizeCheck& check) {
    if (const Outcome<void> file = checkInputFile(path); !file) {
        return Failure{file.error()};
    }
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return Failure{path + ": cannot open: " + std::strerror(errno)};
    }
    std::array<std::uint8_t, kPngSignature.size()> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
    if (!looksLikePng(std::span(head.data(), got))) {
        return Failure{path + ": not a PNG file (it does not begin with the PNG signature)"};
    }
    std::rewind(file.get());
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_stdio(&png, file.get()) == 0) {
        return Failure{path + ": a damaged PNG file: " + png.message};
    }
    if (const auto refused = check ? check(png.width, png.height) : std::nullopt) {
        png_image_free(&png);
        return Failure{*refused};
    }
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        const std::string message = png.message;
        png_image_free(&png);
        return Failure{path + ": a damaged PNG file: " + message};
    }
    return image;
}

Outcome<void> writePalettePng(OutputFile out, const IndexedImage& image) {
    const std::string path = outputName(out.path());
    if (image.width < 1 || image.height < 1) {
        return Failure{path + ": the picture has no pixels to write"};
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = 16;
    std::uint8_t colormap[16 * 3];
    for (std::size_t k = 0; k < 16; ++k) {
        colormap[3 * k] = expandComponent(image.palette[k].red);
        colormap[3 * k + 1] = expandComponent(image.palette[k].green);
        colormap[3 * k + 2] = expandComponent(image.palette[k].blue);
    }
    // To the open stream, not by name: libpng removes a named file it fails to write.
    errno = 0;
    if (png_image_write_to_stdio(&png, out.stream(), 0, image.pixels.data(), 0, colormap) == 0) {
        const int error = errno;
        const std::string message = png.message;
        png_image_free(&png);
        return Failure{path + ": cannot write: " + (error != 0 ? systemReason(error) : message)};
    }
    if (const Outcome<void> committed = out.commit(); !committed) {
        return Failure{path + ": cannot write: " + committed.error()};
    }
    return {};
}

}  // namespace mendrix::tool
