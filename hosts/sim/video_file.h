// A show as a video with its sound, written as the run goes: each present becomes a frame
// at the virtual time it was presented, and the sound is the samples as they are made.
// The encoding library stays behind this header, in a module of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "console/outcome.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/common/output_file.h"

namespace mendrix {

class VideoEncoder;

enum class VideoKind {
    Mp4,       // H.264 and AAC, yuv420p at twice the screen's size
    WebM,      // VP9 and Opus, yuv420p at twice the screen's size
    Matroska,  // lossless: FFV1 with the screen's own RGB pixels, and FLAC
};

// The picture's size in the file: each screen pixel a 2x2 block in the lossy kinds, so
// that the half-size colour planes of yuv420p fall on whole screen pixels.
inline int videoScale(VideoKind kind) {
    return kind == VideoKind::Matroska ? 1 : 2;
}

// Why this build writes no video, told in its help and when --video is asked for; empty
// where it does.
extern const std::string_view kVideoMissing;

class VideoFile {
public:
    // Starts the container in `out`, opened before the run as every output is.
    // `sampleRate` is the sound's, mono 16-bit.
    static Outcome<VideoFile> open(OutputFile out, VideoKind kind, int sampleRate);
    VideoFile(VideoFile&&) noexcept;
    VideoFile& operator=(VideoFile&&) noexcept;
    ~VideoFile();

    // The screen as presented at virtual time `at` (nanoseconds, at or after the frame
    // before). Frames keep the container's resolution, a millisecond: each is shown from
    // the first millisecond after its present, and a later frame for the same millisecond
    // takes the place of the one before.
    void addFrame(std::int64_t at, const Screen& screen, const Palette& palette);
    // The next samples of the sound, whose first sample is at virtual time 0.
    void addSound(std::span<const std::int16_t> samples);
    // The last frame shown until virtual time `end`; the encoders drained, the container
    // finished and the file put in place, or the first thing that went wrong (and what
    // stood at the name left as it was).
    Outcome<void> close(std::int64_t end);

private:
    explicit VideoFile(std::unique_ptr<VideoEncoder> encoder);
    std::unique_ptr<VideoEncoder> encoder_;
};

}  // namespace mendrix
