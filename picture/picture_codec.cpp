/*
 * Converts between picture file bytes and indexed images, and describes a file in text. Encoding
 * is strict and returns a Failure for the first thing the format cannot hold; decoding goes on
 * past what is odd and records it as warnings. Decoding and describing both start from readLayout,
 * which works out how much of the data block reaches the buffer. Reads go through Bytes, which
 * fills in the earlier buffer's content or 0 where the file has nothing, so a short file can still
 * give an image. bufferAfterLoad yields a buffer that can serve as bufferBefore for the next file.
 */
#include "picture/picture_codec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace mendrix {

namespace {

// The largest width that reads back as positive from a signed 16-bit word; 32768 would come back
// as -32768.
constexpr int kMaxWidth = 32767;

// The bytes of a file, where every byte past its end reads from what lies under it (the
// buffer as an earlier load left it), and past that as 0.
class Bytes {
public:
    // Both spans are borrowed, so the memory behind them has to outlive this object. An index
    // means the same place in each: byte 20 of under stands in for a missing byte 20 of bytes.
    explicit Bytes(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> under = {})
        : bytes_(bytes), under_(under) {}

    std::uint8_t byte(std::size_t i) const {
        // With 10 bytes over an under of 50, index 9 reads the first, 10 to 49 read the second,
        // and 50 gives 0.
        return i < bytes_.size() ? bytes_[i] : (i < under_.size() ? under_[i] : 0);
    }
    std::uint16_t word(std::size_t i) const {
        // The two bytes are looked up separately, so a word across the end joins a low byte from
        // the data with a high byte from under.
        return static_cast<std::uint16_t>(byte(i) | (byte(i + 1) << 8));
    }
    std::int16_t signedWord(std::size_t i) const { return static_cast<std::int16_t>(word(i)); }
    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> from(std::size_t offset, std::size_t count) const {
        // Returns only bytes that are really there, never those under them. subspan may not start
        // past the end, hence this test; of 10 bytes, from(7, 100) gives the last 3.
        if (offset >= bytes_.size()) {
            return {};
        }
        return bytes_.subspan(offset, std::min(count, bytes_.size() - offset));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::span<const std::uint8_t> under_;
};

// What the header says and how much of the data block the loader gets.
struct Layout {
    // The length the LoadContext gives, if it gives one, otherwise the number of bytes at hand;
    // the two can differ.
    std::size_t fileLength = 0;
    std::uint8_t marker = 0;
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    std::size_t declaredLength = 0;  // L
    std::size_t loadedLength = 0;    // data bytes that reach the buffer: L, cut by buffer and file
    // Signed, so zero and negative sizes occur and must be tested before use.
    int width = 0;
    int height = 0;
};

Layout readLayout(const Bytes& file, const LoadContext& context) {
    Layout layout;
    layout.fileLength = context.fileLength.value_or(file.size());
    // A marker byte and three words at 1, 3 and 5 make up the header. This Bytes has nothing under
    // it, so what a short file lacks reads as 0.
    layout.marker = file.byte(0);
    layout.segment = file.word(1);
    layout.offset = file.word(3);
    layout.declaredLength = file.word(5);
    // The test keeps the unsigned subtraction from wrapping for a file shorter than the header.
    const std::size_t inFile = file.size() > kPictureHeaderSize ? file.size() - kPictureHeaderSize : 0;
    // With L = 60000 in a file of 1007 bytes, 1000 bytes follow the 7-byte header, so 1000 are
    // loaded.
    layout.loadedLength = std::min({layout.declaredLength, kPictureDataCapacity, inFile});
    // The size is read with the earlier buffer underneath, so a data block that ends before the
    // size words takes the size left there.
    const Bytes data(file.from(kPictureHeaderSize, layout.loadedLength), context.bufferBefore);
    layout.width = data.signedWord(kPictureWidthOffset);
    layout.height = data.signedWord(kPictureHeightOffset);
    return layout;
}

void put(std::vector<std::uint8_t>& out, std::uint16_t word) {
    // Low byte first: 1234h is stored as 34h, 12h.
    out.push_back(static_cast<std::uint8_t>(word & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

// MinGW's printf attribute checks against msvcrt's formats, which lack %zu; the Windows
// build uses MinGW's own stdio (__USE_MINGW_ANSI_STDIO), which has the C99 ones.
#if defined(__MINGW32__)
#define MENDRIX_PRINTF_FORMAT gnu_printf
#else
#define MENDRIX_PRINTF_FORMAT printf
#endif

// The attribute has the compiler check the arguments against the pattern, as it does for printf.
__attribute__((format(MENDRIX_PRINTF_FORMAT, 1, 2))) std::string format(const char* pattern, ...) {
    // Once to measure, once to write: the arguments are walked anew each time.
    std::va_list args;
    va_start(args, pattern);
    // Without a buffer vsnprintf only returns the length needed; a negative result, its sign of
    // failure, becomes an empty text below.
    const int length = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    va_start(args, pattern);
    // The size counts the closing zero, which lands on the string's own terminator; without the +
    // 1 the last character would be lost.
    std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    va_end(args);
    return text;
}

}  // namespace

Outcome<void> checkPictureSize(int width, int height) {
    if (width < 1 || width > kMaxWidth) {
        return Failure{format("width %d is not 1 to %d", width, kMaxWidth)};
    }
    if (height < 1) {
        return Failure{format("height %d is below 1", height)};
    }
    // Multiplied as size_t, since a large height times the row bytes could overflow int. The limit
    // below also bounds the height, which has no upper limit of its own.
    const std::size_t rowBytes = static_cast<std::size_t>(height) * planeRowBytes(width);
    if (rowBytes > kPictureMaxRowBytes) {
        return Failure{
            format("%dx%d needs height * B = %d * %zu = %zu plane-row bytes, more than the %zu that fit "
                   "the loader's %zu-byte buffer",
                   width, height, height, planeRowBytes(width), rowBytes, kPictureMaxRowBytes,
                   kPictureDataCapacity)};
    }
    return {};
}

Outcome<std::vector<std::uint8_t>> encodePictureFile(const IndexedImage& image) {
    // Has to come first: the casts to size_t below would turn a negative size into a huge one.
    if (const Outcome<void> size = checkPictureSize(image.width, image.height); !size) {
        return Failure{"cannot store the picture: " + size.error()};
    }
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    // Rows are addressed as y * width further down, so with too few pixels the loops would read
    // past the end.
    if (image.pixels.size() != width * height) {
        return Failure{
            format("cannot store the picture: %zu pixels for %zux%zu", image.pixels.size(), width, height)};
    }
    if (auto bad = std::ranges::find_if(image.pixels, [](std::uint8_t p) { return p > 15; });
        bad != image.pixels.end()) {
        // The index splits into column and row: at width 10, pixel 23 is (3, 2).
        const auto at = static_cast<std::size_t>(bad - image.pixels.begin());
        return Failure{format("cannot store the picture: pixel (%zu, %zu) is %d, not 0 to 15", at % width,
                              at / width, *bad)};
    }
    // Larger values are refused rather than masked: the decoder keeps six bits, so 64 would come
    // back as 0.
    for (std::size_t k = 0; k < image.palette.size(); ++k) {
        const DacColor& c = image.palette[k];
        if (c.red > 63 || c.green > 63 || c.blue > 63) {
            return Failure{format("cannot store the picture: palette entry %zu (%d, %d, %d) is not 6-bit", k,
                                  c.red, c.green, c.blue)};
        }
    }

    const std::size_t length = pictureDataLength(image.width, image.height);
    std::vector<std::uint8_t> out;
    out.reserve(kPictureHeaderSize + length);
    out.push_back(kPictureMarker);
    put(out, 0);  // segment
    put(out, 0);  // offset
    // The size check has kept the data within the loader's 51,204 bytes, so the length fits 16
    // bits.
    put(out, static_cast<std::uint16_t>(length));
    for (const DacColor& c : image.palette) {
        // A component fills a whole word whose high byte is 0, which makes 6 bytes for each
        // palette entry.
        put(out, c.red);
        put(out, c.green);
        put(out, c.blue);
    }
    put(out, static_cast<std::uint16_t>(image.width));
    put(out, static_cast<std::uint16_t>(image.height));

    const std::size_t rowBytes = planeRowBytes(image.width);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = image.pixels.data() + y * width;
        // Planes alternate within each row: this row's bytes of plane 0, then those of planes 1, 2
        // and 3, before the next row begins. Colour 5 sets its bit in planes 0 and 2.
        for (unsigned plane = 0; plane < kPicturePlanes; ++plane) {
            for (std::size_t j = 0; j < rowBytes; ++j) {
                unsigned bits = 0;
                // Stopping at width leaves the unused bits of a row's last byte 0.
                for (std::size_t x = 8 * j; x < std::min(8 * j + 8, width); ++x) {
                    // The leftmost pixel goes to bit 7: x = 10 lies in byte 1 at bit 7 - 2 = 5.
                    bits |= ((row[x] >> plane) & 1U) << (7 - (x - 8 * j));
                }
                out.push_back(static_cast<std::uint8_t>(bits));
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> bufferAfterLoad(std::span<const std::uint8_t> bytes,
                                          std::span<const std::uint8_t> before) {
    // The result has the full capacity whatever the inputs' lengths, with 0 where neither the
    // earlier buffer nor the file supplies a byte.
    std::vector<std::uint8_t> buffer(kPictureDataCapacity, 0);
    std::copy_n(before.begin(), std::min(before.size(), buffer.size()), buffer.begin());
    const Bytes file(bytes);
    // loadedLength does not depend on the context, so an empty one will do. It is at most the
    // capacity, which keeps the copy below inside the buffer.
    const std::span<const std::uint8_t> loaded =
        file.from(kPictureHeaderSize, readLayout(file, {}).loadedLength);
    std::ranges::copy(loaded, buffer.begin());
    return buffer;
}

// Takes header, palette, size and rows in turn and goes on after a warning; only a width or height
// below 1 ends it early.
DecodedPicture decodePictureFile(std::span<const std::uint8_t> bytes, const LoadContext& context) {
    const Bytes file(bytes);
    const Layout layout = readLayout(file, context);
    const Bytes data(file.from(kPictureHeaderSize, layout.loadedLength), context.bufferBefore);
    // What stands where the file brings no bytes.
    const bool layered = !context.bufferBefore.empty();
    const char* const missingBytes =
        layered ? "are what the picture before it left in the buffer" : "read as 0";
    DecodedPicture result;
    result.declaredWidth = layout.width;
    result.declaredHeight = layout.height;
    auto warn = [&result](std::string line) { result.warnings.push_back(std::move(line)); };

    if (layout.fileLength < kPictureHeaderSize) {
        warn(
            format("the file is %zu bytes long, shorter than the %zu-byte header; the missing "
                   "header bytes read as 0",
                   layout.fileLength, kPictureHeaderSize));
    }
    // An empty file has had its warning above, and its marker is merely the 0 of a missing byte.
    if (layout.fileLength > 0 && layout.marker != kPictureMarker) {
        warn(format("the marker byte is %02Xh, not %02Xh", layout.marker, kPictureMarker));
    }
    if (layout.declaredLength > kPictureDataCapacity) {
        warn(
            format("the data length L = %zu is above the loader's %zu-byte buffer; only the first "
                   "%zu data bytes count",
                   layout.declaredLength, kPictureDataCapacity, kPictureDataCapacity));
    }
    // Capped as the load is, so that a length above the buffer is not also reported as missing
    // data: L = 60000 with 51,204 data bytes present lacks nothing.
    const std::size_t wanted = std::min(layout.declaredLength, kPictureDataCapacity);
    if (layout.fileLength >= kPictureHeaderSize && layout.loadedLength < wanted) {
        warn(
            format("the file ends %zu bytes before the end of its data block (7 + L = %zu bytes); "
                   "the missing bytes %s",
                   wanted - layout.loadedLength, kPictureHeaderSize + layout.declaredLength, missingBytes));
    }
    if (layout.fileLength > kPictureHeaderSize + layout.declaredLength) {
        warn(format("%zu bytes after the data block are never read",
                    layout.fileLength - kPictureHeaderSize - layout.declaredLength));
    }

    // The palette: the low byte of each word, of which only the low six bits reach the DAC.
    int loudComponents = 0;
    for (std::size_t k = 0; k < 16; ++k) {
        std::uint8_t component[3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Component c of entry k is word 3k + c: the green of entry 2 is word 7, at byte 14.
            const std::uint8_t value = data.byte(2 * (3 * k + c));
            // A value of 70 is counted here and becomes 70 - 64 = 6 below.
            loudComponents += value > 63 ? 1 : 0;
            component[c] = static_cast<std::uint8_t>(value & 63U);
        }
        result.image.palette[k] = DacColor{component[0], component[1], component[2]};
    }
    if (layout.loadedLength < kPicturePaletteBytes) {
        warn(format("the data block ends inside the palette (%zu of %zu bytes); the rest %s",
                    layout.loadedLength, kPicturePaletteBytes,
                    layered ? "is what the picture before it left in the buffer" : "reads as 0"));
    }
    if (loudComponents > 0) {
        warn(format("%d palette components are above 63; only their low 6 bits count", loudComponents));
    }

    if (layered && layout.loadedLength < kPictureRowsOffset) {
        warn(
            format("the data block ends before the size words (%zu of %zu bytes): the size, %d x %d, is "
                   "what the picture before it left in the buffer",
                   layout.loadedLength, kPictureRowsOffset, layout.width, layout.height));
    }
    // May be cut below, while layout.height keeps the declared value for the messages.
    int height = layout.height;
    if (layout.width < 1 || layout.height < 1) {
        if (layout.width < 1) {
            warn(format("the width %d is below 1: there is no image", layout.width));
        }
        if (layout.height < 1) {
            warn(format("the height %d is below 1: there is no image", layout.height));
        }
        // The palette and the declared size are already in the result; no pixels are decoded.
        return result;
    }
    const std::size_t rowBytes = planeRowBytes(layout.width);
    const std::size_t imageBytes = kPicturePlanes * static_cast<std::size_t>(height) * rowBytes;
    if (static_cast<std::size_t>(height) * rowBytes > kPictureMaxRowBytes) {
        // The division rounds down, so a row that would fit only in part is dropped.
        height = static_cast<int>(kPictureMaxRowBytes / rowBytes);
        warn(
            format("the %d rows of %d pixels need %zu image bytes, more than the loader's buffer "
                   "holds; only the first %d rows are kept",
                   layout.height, layout.width, imageBytes, height));
    }
    // Counts only the rows kept, so a picture cut above is not reported as short merely for the
    // rows it lost.
    const std::size_t needed = pictureDataLength(layout.width, height);
    if (layout.loadedLength < needed) {
        // 0 when the data stops within the palette or the size words, where the subtraction would
        // wrap.
        const std::size_t present =
            layout.loadedLength > kPictureRowsOffset ? layout.loadedLength - kPictureRowsOffset : 0;
        // With 2 bytes to a plane row, a pixel row takes 8: if 20 bytes are present, 20 / 8 = 2,
        // so row 2, counted from 0, is the first one incomplete.
        warn(format(
            "the data block holds %zu of the %zu bytes of the image; from row %zu on the "
            "image is %s",
            present, needed - kPictureRowsOffset, present / (kPicturePlanes * rowBytes),
            layered ? "what the picture before it left in the buffer" : "undefined (read as colour 0)"));
    } else if (layout.declaredLength > needed && height == layout.height) {
        // Reached only when the image's data is complete and no rows were cut; otherwise the
        // surplus would be measured against a size the file did not declare.
        warn(
            format("the data length L = %zu is %zu bytes more than the image needs; those bytes "
                   "are not part of the picture",
                   layout.declaredLength, layout.declaredLength - needed));
    }

    IndexedImage& image = result.image;
    image.width = layout.width;
    image.height = height;
    const auto width = static_cast<std::size_t>(image.width);
    image.pixels.assign(width * static_cast<std::size_t>(height), 0);
    // data.byte falls back to the earlier buffer or 0, so each pixel gets a value even where the
    // data ends early.
    const auto byteAt = [&data](std::size_t d) { return data.byte(d); };
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        std::uint8_t* row = image.pixels.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            row[x] = planarPixel(byteAt, rowBytes, y, x);
        }
    }
    return result;
}

std::string describePictureFile(std::span<const std::uint8_t> bytes,
                                std::span<const std::string> moreWarnings, const LoadContext& context) {
    const Bytes file(bytes);
    const Layout layout = readLayout(file, context);
    // Decoded with the same context as the layout, so the palette and warnings match the figures
    // printed.
    DecodedPicture decoded = decodePictureFile(bytes, context);
    // The caller's warnings follow the decoder's own and count in the total.
    decoded.warnings.insert(decoded.warnings.end(), moreWarnings.begin(), moreWarnings.end());
    const std::size_t rowBytes = planeRowBytes(layout.width);
    // A negative height would become huge as size_t, so anything below 1 counts as no bytes. The
    // declared height is used here, not the one the decoder may have cut, so the figure can exceed
    // the limit printed with it.
    const std::size_t imageBytes =
        layout.height < 1 ? 0 : kPicturePlanes * static_cast<std::size_t>(layout.height) * rowBytes;

    std::string out;
    out += format("file length     %zu bytes\n", layout.fileLength);
    out += format("marker          %02Xh\n", layout.marker);
    out += format("segment:offset  %04X:%04X\n", layout.segment, layout.offset);
    out += format("data length L   %zu bytes (%zu of them loaded)\n", layout.declaredLength,
                  layout.loadedLength);
    out += format("size            %d x %d pixels\n", layout.width, layout.height);
    // imageBytes is planes * height * B, so dividing by the planes gives height * B exactly.
    out += format("plane row B     %zu bytes; height * B = %zu of at most %zu\n", rowBytes,
                  imageBytes / kPicturePlanes, kPictureMaxRowBytes);
    out += format("image bytes     %zu, data bytes %zu (palette and size %zu + image %zu)\n", imageBytes,
                  kPictureRowsOffset + imageBytes, kPictureRowsOffset, imageBytes);
    out += "palette         6-bit red, green, blue\n";
    for (std::size_t k = 0; k < 16; ++k) {
        // These are the decoded values, already reduced to their low six bits.
        const DacColor& c = decoded.image.palette[k];
        out += format("  %2zu  %2d %2d %2d\n", k, c.red, c.green, c.blue);
    }
    if (decoded.warnings.empty()) {
        out += "warnings        none\n";
    } else {
        out += format("warnings        %zu\n", decoded.warnings.size());
        for (const std::string& line : decoded.warnings) {
            out += "  " + line + "\n";
        }
    }
    return out;
}

}  // namespace mendrix
