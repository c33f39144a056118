#include "programs/mendrix-picture/png_files.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "console/palette.h"
#include "hosts/common/system_text.h"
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
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(pathFromUtf8(path), "rb"), &std::fclose);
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

Outcome<void> writePalettePng(const std::string& path, const IndexedImage& image) {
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
    // As libpng's own writing to a named file does, but with the name the system's way: a
    // file not written whole is removed.
    const std::filesystem::path file = pathFromUtf8(path);
    errno = 0;
    std::FILE* out = openFile(file, "wb");
    if (out == nullptr) {
        return Failure{path + ": cannot write: " + std::strerror(errno)};
    }
    std::string problem;
    if (png_image_write_to_stdio(&png, out, 0, image.pixels.data(), 0, colormap) == 0) {
        problem = png.message;
        std::fclose(out);
    } else if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        problem = std::strerror(errno != 0 ? errno : EIO);
        std::fclose(out);
    } else if (std::fclose(out) != 0) {
        problem = std::strerror(errno);
    }
    if (!problem.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return Failure{path + ": cannot write: " + problem};
    }
    return {};
}

}  // namespace mendrix::tool
