/*
 * Turns what a simulated run produced into files: the screen through libpng, tones as lines of
 * text, samples as a PCM WAV. Every writer owns an OutputFile, fills it and ends with commit(); a
 * failure there or in libpng comes back worded by cannotWrite. The WAV header goes out first with
 * placeholder sizes, add() counts the samples, and close() turns that count into the real sizes
 * before it commits.
 */
#include "hosts/sim/media_files.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "hosts/common/frame_pixels.h"

namespace mendrix {

Failure cannotWrite(const std::filesystem::path& path, const std::string& reason) {
    return {"cannot write " + outputName(path) + ": " + reason};
}

Outcome<void> writeScreenPng(OutputFile out, const Screen& screen, const Palette& palette) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    renderFrame(screen, palette, argb);
    std::vector<std::uint8_t> rgb(argb.size() * 3);
    // Shifts split the pixel, so the order is red, green, blue on any machine: 0x00AA5500 becomes
    // AA 55 00.
    for (std::size_t i = 0; i < argb.size(); ++i) {
        rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB;
    // Cleared so that a nonzero errno after the write comes from the write and not from some
    // earlier call.
    errno = 0;
    if (png_image_write_to_stdio(&image, out.stream(), 0, rgb.data(), kScreenWidth * 3, nullptr) == 0) {
        // Both reasons are copied before png_image_free, which may change them. With errno still 0
        // the failure was libpng's own, and its message is used.
        const int error = errno;
        const std::string message = image.message;
        png_image_free(&image);
        return cannotWrite(out.path(), error != 0 ? systemReason(error) : message);
    }
    if (const Outcome<void> committed = out.commit(); !committed) {
        return cannotWrite(out.path(), committed.error());
    }
    return {};
}

Outcome<void> ToneLogFile::close() {
    if (const Outcome<void> committed = out_.commit(); !committed) {
        return cannotWrite(out_.path(), committed.error());
    }
    return {};
}

void ToneLogFile::add(const LoggedTone& tone) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%.6f %d %u\n", static_cast<double>(tone.at) / 1e9,
                                     tone.frequency, static_cast<unsigned>(tone.steps));
    // snprintf returns the length it wanted, which may exceed the buffer, or a negative number on
    // error. The clamp to 0..63 keeps the span inside the buffer and leaves out the terminating
    // zero.
    out_.write(std::span(reinterpret_cast<const std::uint8_t*>(line),
                         static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof line) - 1))));
}

namespace {

// WAV numbers go least significant byte first, whatever the machine's order: 0x1234 is stored as
// 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
void putText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

constexpr long kRiffSizeOffset = 4;
constexpr long kDataSizeOffset = 40;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

}  // namespace

WavFile::WavFile(OutputFile out, int sampleRate) : out_(std::move(out)) {
    std::vector<std::uint8_t> header;
    putText(header, "RIFF");
    put32(header, kUnknownSize);
    putText(header, "WAVEfmt ");
    put32(header, 16);
    put16(header, 1);  // PCM
    put16(header, 1);  // mono
    put32(header, static_cast<std::uint32_t>(sampleRate));
    put32(header, static_cast<std::uint32_t>(sampleRate) * 2);
    put16(header, 2);
    put16(header, 16);
    putText(header, "data");
    put32(header, kUnknownSize);
    out_.write(header);
}

void WavFile::add(std::span<const std::int16_t> samples) {
    // Subtracting cannot wrap, as samples_ never passes kMaxSamples. A block that does not fit is
    // refused whole and not counted.
    if (samples.size() > kMaxSamples - samples_) {
        out_.fail("the sound is longer than a WAV file holds (" + std::to_string(kMaxSamples) + " samples)");
        return;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        put16(bytes, static_cast<std::uint16_t>(s));
    }
    out_.write(bytes);
    samples_ += samples.size();
}

Outcome<void> WavFile::close() {
    const auto dataBytes = static_cast<std::uint32_t>(samples_ * 2);
    std::vector<std::uint8_t> riffSize;
    // The RIFF size leaves out its own 8-byte start, so 36 of the 44 header bytes count: 1000
    // samples give 2000 data bytes and a RIFF size of 2036.
    put32(riffSize, 36 + dataBytes);
    std::vector<std::uint8_t> dataSize;
    put32(dataSize, dataBytes);
    // A pipe keeps the sizes of a stream of unknown length.
    if (out_.writeAt(kRiffSizeOffset, riffSize)) {
        out_.writeAt(kDataSizeOffset, dataSize);
    }
    if (const Outcome<void> committed = out_.commit(); !committed) {
        return cannotWrite(out_.path(), committed.error());
    }
    return {};
}

}  // namespace mendrix
