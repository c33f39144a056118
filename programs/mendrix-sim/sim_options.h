// The command line of mendrix-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "hosts/sim/sim_host.h"
#include "hosts/sim/video_file.h"

namespace mendrix {

struct ShotRequest {
    std::int64_t at = 0;
    std::string file;
};

struct VideoRequest {
    std::string file;
    VideoKind kind = VideoKind::Matroska;
};

struct SimCommandLine {
    SimOptions host;
    std::vector<ShotRequest> shots;
    std::string tonesFile;
    std::string wavFile;
    std::optional<VideoRequest> video;
    bool help = false;
    bool version = false;
};

// Exit statuses of mendrix-sim beyond those of all the programs (programs/command_line/command_line.h).
inline constexpr int kExitUntilReached = 3;  // the show was still running at --until
inline constexpr int kExitOutputFailed = 4;  // a shot, the tone log, the sound or the video was not written

// The --help text.
std::string simUsage();

// "HH:MM:SS.hh" as nanoseconds since midnight.
std::optional<std::int64_t> parseTimeOfDay(std::string_view text);

// Virtual nanoseconds as seconds, as the messages write them: "5", "9.5".
std::string secondsText(std::int64_t nanos);

// The options in order; an unknown option or a bad value fails with the problem in one line.
// `volumeVariable` is the value of MENDRIX_VOLUME (null or empty when it is not set), the
// volume when --volume does not give it.
Outcome<SimCommandLine> parseSimCommandLine(const std::vector<std::string_view>& args,
                                            const char* volumeVariable = nullptr);

}  // namespace mendrix
