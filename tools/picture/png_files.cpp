/*
 * Reads and writes whole PNG files through libpng's simplified png_image API. Reading converts to
 * RGBA bytes; writing pairs palette indices with a 16-colour map. Both turn libpng failures into
 * exceptions prefixed with the path.
 */
#include "tools/picture/png_files.h"

#include <png.h>

#include <stdexcept>

#include "console/palette.h"

namespace mendrix::tool {

RgbaImage readPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        throw std::runtime_error(path + ": " + png.message);
    }
    // Set between begin and finish: begin fills in the file's own format, and PNG_IMAGE_SIZE
    // depends on this one. A 3x2 picture needs 3 * 2 * 4 = 24 bytes.
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        const std::string message = png.message;
        png_image_free(&png);
        throw std::runtime_error(path + ": " + message);
    }
    return image;
}

void writePalettePng(const std::string& path, const IndexedImage& image) {
    if (image.width < 1 || image.height < 1) {
        throw std::runtime_error(path + ": the picture has no pixels to write");
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = 16;
    std::uint8_t colormap[16 * 3];
    // Packed RGB triples: entry 5 fills bytes 15 to 17.
    for (std::size_t k = 0; k < 16; ++k) {
        colormap[3 * k] = expandComponent(image.palette[k].red);
        colormap[3 * k + 1] = expandComponent(image.palette[k].green);
        colormap[3 * k + 2] = expandComponent(image.palette[k].blue);
    }
    // Row stride 0 means rows without padding, so pixels must hold width * height one-byte
    // indices, each below 16.
    if (png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, colormap) == 0) {
        throw std::runtime_error(path + ": " + png.message);
    }
}

}  // namespace mendrix::tool
