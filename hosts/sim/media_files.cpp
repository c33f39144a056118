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
#include "hosts/common/system_text.h"

namespace mendrix {

namespace {

// A file that could not be written, with the system's reason when it gave one.
Failure cannotWrite(const std::filesystem::path& path, int error) {
    return {"cannot write " + utf8Of(path) + ": " + (error != 0 ? std::strerror(error) : "the write failed")};
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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
    FilePtr file(openFile(path, "wb"));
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
                          : Failure{"cannot write " + utf8Of(path) + ": " + message};
    }
    return written(std::move(file), path);
}

Outcome<void> checkWritable(const std::filesystem::path& path) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    if (std::filesystem::is_directory(path, error)) {
        return cannotWrite(path, EISDIR);
    }
    errno = 0;
    FilePtr file(openFile(path, "ab"));  // appends nothing: the file stays as it is
    if (!file) {
        return cannotWrite(path, errno);
    }
    file.reset();
    if (!existed) {
        std::filesystem::remove(path, error);
    }
    return {};
}

Outcome<OutputFile> OutputFile::open(const std::filesystem::path& path) {
    if (std::error_code error; std::filesystem::is_directory(path, error)) {
        return cannotWrite(path, EISDIR);
    }
    errno = 0;
    std::FILE* file = openFile(path, "wb");
    if (file == nullptr) {
        return cannotWrite(path, errno);
    }
    return OutputFile(path, file);
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (failed() || bytes.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        error_ = errno != 0 ? errno : EIO;
    }
}

bool OutputFile::writeAt(long offset, std::span<const std::uint8_t> bytes) {
    if (failed()) {
        return false;
    }
    errno = 0;
    if (std::fflush(file_.get()) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    if (std::fseek(file_.get(), offset, SEEK_SET) != 0) {
        return false;
    }
    write(bytes);
    return std::fseek(file_.get(), 0, SEEK_END) == 0;
}

void OutputFile::fail(std::string problem) {
    if (!failed()) {
        problem_ = std::move(problem);
    }
}

Outcome<void> OutputFile::close() {
    if (!file_) {
        return {};
    }
    errno = 0;
    const bool flushed = std::fflush(file_.get()) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file_.release()) == 0;
    const int closeError = errno;
    if (!problem_.empty()) {
        return Failure{"cannot write " + utf8Of(path_) + ": " + problem_};
    }
    if (error_ != 0) {
        return cannotWrite(path_, error_);
    }
    if (!flushed || !closed) {
        return cannotWrite(path_, !flushed ? flushError : closeError);
    }
    return {};
}

Outcome<ToneLogFile> ToneLogFile::open(const std::filesystem::path& path) {
    Outcome<OutputFile> out = OutputFile::open(path);
    if (!out) {
        return Failure{out.error()};
    }
    return ToneLogFile(std::move(*out));
}

void ToneLogFile::add(const LoggedTone& tone) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%.6f %d %u\n", static_cast<double>(tone.at) / 1e9,
                                     tone.frequency, static_cast<unsigned>(tone.steps));
    out_.write(std::span(reinterpret_cast<const std::uint8_t*>(line),
                         static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof line) - 1))));
}

namespace {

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

Outcome<WavFile> WavFile::open(const std::filesystem::path& path, int sampleRate) {
    Outcome<OutputFile> out = OutputFile::open(path);
    if (!out) {
        return Failure{out.error()};
    }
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
    out->write(header);
    return WavFile(std::move(*out));
}

void WavFile::add(std::span<const std::int16_t> samples) {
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
    put32(riffSize, 36 + dataBytes);
    std::vector<std::uint8_t> dataSize;
    put32(dataSize, dataBytes);
    // A pipe keeps the sizes of a stream of unknown length.
    if (out_.writeAt(kRiffSizeOffset, riffSize)) {
        out_.writeAt(kDataSizeOffset, dataSize);
    }
    return out_.close();
}

}  // namespace mendrix
