#include "programs/mendrix-picture/png_files.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/palette.h"
#include "programs/mendrix-picture/input_files.h"
#include "programs/mendrix-picture/scale.h"

namespace mendrix::tool {

bool looksLikePng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

namespace {

// What libpng's error handler reaches: where to jump back to, and its message.
struct PngErrors {
    std::jmp_buf jump;
    std::array<char, 200> message;
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message.data(), errors->message.size(), "%s", message);
    std::longjmp(errors->jump, 1);
}

void onPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}  // the image is read anyway

// Every ancillary chunk libpng knows but transparency: none changes the pixels as read here,
// and none is read, so no text or profile takes memory.
constexpr char kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// libpng reads and checks the header, and is set to give 8-bit RGBA rows. The functions
// that call libpng hold nothing that a jump back from its error handler would leak.
bool readPngHeader(png_structp png, png_infop info, PngErrors& errors, png_uint_32& width,
                   png_uint_32& height, bool& interlaced) {
    if (setjmp(errors.jump) != 0) {
        return false;
    }
    // The tool's own limits on the size stand, not libpng's million pixels a side; a chunk
    // may be as long as a PNG allows, since all but the few read are skipped unread.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER,
                                reinterpret_cast<png_const_bytep>(kSkippedChunks),
                                static_cast<int>(sizeof kSkippedChunks / 5));
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_set_expand(png);  // palette and low-bit grey to 8 bits, transparency to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return true;
}

// Reads the rows into `row` (4 bytes a column), each pass's of an interlaced file on its own
// (each is an image of every few pixels), and hands them on.
template <typename Take>
bool readPngRows(png_structp png, PngErrors& errors, png_uint_32 width, png_uint_32 height, bool interlaced,
                 std::uint8_t* row, const Take& take) {
    if (setjmp(errors.jump) != 0) {
        return false;
    }
    const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0) {
            continue;  // libpng skips a pass without pixels
        }
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, row, nullptr);
            const png_uint_32 y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
            const png_uint_32 x0 = interlaced ? PNG_COL_FROM_PASS_COL(0, pass) : 0;
            const png_uint_32 dx = interlaced ? (1U << PNG_PASS_COL_SHIFT(pass)) : 1;
            take(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(dx), static_cast<int>(columns));
        }
    }
    return true;
}

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    explicit PngReader(PngErrors& errors)
        : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, &onPngError, &onPngWarning)),
          info(png != nullptr ? png_create_info_struct(png) : nullptr) {}
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

Outcome<RgbaImage> readPng(const std::string& path, const PngSizeCheck& check, const PngReadSize& readSize) {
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
    PngErrors errors{};
    PngReader reader(errors);
    if (reader.info == nullptr) {
        return Failure{path + ": not enough memory to read it"};
    }
    png_init_io(reader.png, file.get());
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    if (!readPngHeader(reader.png, reader.info, errors, width, height, interlaced)) {
        return Failure{path + ": a damaged PNG file: " + errors.message.data()};
    }
    if (const auto refused = check ? check(width, height) : std::nullopt) {
        return Failure{*refused};
    }
    const PictureSize own{static_cast<int>(width), static_cast<int>(height)};
    const PictureSize size = readSize ? readSize(own) : own;
    std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(width));
    bool read = false;
    RgbaImage image;
    if (size == own) {
        image.width = own.width;
        image.height = own.height;
        image.rgba.resize(4 * static_cast<std::size_t>(width) * height);
        read = readPngRows(
            reader.png, errors, width, height, interlaced, row.data(), [&](int y, int x0, int dx, int count) {
                for (int i = 0; i < count; ++i) {
                    const std::size_t to =
                        4 * (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x0 + i * dx));
                    std::copy_n(&row[4 * static_cast<std::size_t>(i)], 4, &image.rgba[to]);
                }
            });
    } else {
        DownScaler scaler(own, size);
        read =
            readPngRows(reader.png, errors, width, height, interlaced, row.data(),
                        [&](int y, int x0, int dx, int count) { scaler.add(y, x0, dx, row.data(), count); });
        image = scaler.result();
    }
    if (!read) {
        return Failure{path + ": a damaged PNG file: " + errors.message.data()};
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
