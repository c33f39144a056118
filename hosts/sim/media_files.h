// Writing what the simulated host saw and heard: the screen as PNG, the tone log as text,
// the sound as WAV.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "console/outcome.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/common/output_file.h"
#include "hosts/sim/sim_host.h"

namespace mendrix {

// A writer's failure names the file and the reason. Each writes into an OutputFile opened
// before the run, so that a name that cannot be written is told at once and a failure
// leaves what stood at the name.

// The screen as the viewer sees it through the palette, 640x480 RGB, written and put in
// place.
Outcome<void> writeScreenPng(OutputFile out, const Screen& screen, const Palette& palette);

// Why an output could not be opened or written, in the simulated host's words.
Failure cannotWrite(const std::filesystem::path& path, const std::string& reason);

// One line per tone as it starts: seconds, hertz, tone steps.
class ToneLogFile {
public:
    explicit ToneLogFile(OutputFile out) : out_(std::move(out)) {}
    void add(const LoggedTone& tone);
    Outcome<void> close();

private:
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

    WavFile(OutputFile out, int sampleRate);
    // Samples past kMaxSamples are not written: the file fails with the reason.
    void add(std::span<const std::int16_t> samples);
    Outcome<void> close();

private:
    OutputFile out_;
    std::uint64_t samples_ = 0;
};

}  // namespace mendrix
