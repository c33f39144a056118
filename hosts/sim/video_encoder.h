// What the video module gives the program: an encoder behind an interface, made by the one
// function the module exports. The module holds FFmpeg, so that the program loads FFmpeg's
// libraries only when it writes a video; the module takes the program's own symbols (the
// output file, the frame's pixels) from the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "console/outcome.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/common/output_file.h"
#include "hosts/sim/video_file.h"

namespace mendrix {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    virtual void addFrame(std::int64_t at, const Screen& screen, const Palette& palette) = 0;
    virtual void addSound(std::span<const std::int16_t> samples) = 0;
    virtual Outcome<void> close(std::int64_t end) = 0;
};

using VideoEncoderOutcome = Outcome<std::unique_ptr<VideoEncoder>>;

// The module's file name, and the name and type of the function it exports.
inline constexpr const char* kVideoModuleName = "mendrix-sim-video.so";
inline constexpr const char* kOpenVideoSymbol = "mendrixOpenVideo";
using OpenVideo = void (*)(OutputFile& out, VideoKind kind, int sampleRate, VideoEncoderOutcome& result);

}  // namespace mendrix
