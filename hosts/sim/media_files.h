// Writing what the simulated host saw and heard: the screen as PNG, the tone log as text,
// the sound as WAV.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "console/outcome.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/sim/sim_host.h"

namespace mendrix {

// A writer's failure names the file and the system's reason.

// The screen as the viewer sees it through the palette, 640x480 RGB.
Outcome<void> writeScreenPng(const std::filesystem::path& path, const Screen& screen, const Palette& palette);

// Whether a file can be written at `path` (its folder exists, it is no folder, writing is
// allowed), found by opening it without changing it; a file that the check made is
// removed again.
Outcome<void> checkWritable(const std::filesystem::path& path);

// A file written piece by piece as a run goes on: opened before the run, so that a path
// that cannot be written is told at once, and written as the run goes, so that a long
// run keeps nothing in memory. The first failure is kept and told by close().
class OutputFile {
public:
    static Outcome<OutputFile> open(const std::filesystem::path& path);

    void write(std::span<const std::uint8_t> bytes);
    // Writes over bytes already written; false when the file cannot be sought back into
    // (a pipe, say), which leaves it as it was.
    bool writeAt(long offset, std::span<const std::uint8_t> bytes);
    bool failed() const { return error_ != 0 || !problem_.empty(); }
    // A failure that is not the system's, told in place of the first failed write.
    void fail(std::string problem);
    // Flushed and closed, or the first thing that went wrong with the file.
    Outcome<void> close();

    const std::filesystem::path& path() const { return path_; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    OutputFile(std::filesystem::path path, std::FILE* file) : path_(std::move(path)), file_(file) {}

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Closer> file_;
    int error_ = 0;  // errno of the first failed write
    std::string problem_;
};

// One line per tone as it starts: seconds, hertz, tone steps.
class ToneLogFile {
public:
    static Outcome<ToneLogFile> open(const std::filesystem::path& path);
    void add(const LoggedTone& tone);
    Outcome<void> close() { return out_.close(); }

private:
    explicit ToneLogFile(OutputFile out) : out_(std::move(out)) {}
    OutputFile out_;
};

// Mono 16-bit PCM in a RIFF WAV file. Its two sizes are written when it is closed; a file
// that cannot be sought back into (a pipe) keeps FFFFFFFFh, the sizes of a stream whose
// length is not known.
class WavFile {
public:
    // The most samples a RIFF WAV file holds: its sizes are 32-bit, and the RIFF size
    // counts 36 bytes of header besides the samples.
    static constexpr std::uint64_t kMaxSamples = (0xFFFFFFFFULL - 36) / 2;

    static Outcome<WavFile> open(const std::filesystem::path& path, int sampleRate);
    // Samples past kMaxSamples are not written: the file fails with the reason.
    void add(std::span<const std::int16_t> samples);
    Outcome<void> close();

private:
    explicit WavFile(OutputFile out) : out_(std::move(out)) {}
    OutputFile out_;
    std::uint64_t samples_ = 0;
};

}  // namespace mendrix
