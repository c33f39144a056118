// Writing what the simulated host saw and heard: the screen as PNG, the sound as WAV.
#pragma once

#include <cstdint>
#include <filesystem>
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

// One line per tone as it starts: seconds, hertz, tone steps.
Outcome<void> writeToneLog(const std::filesystem::path& path, std::span<const LoggedTone> tones);

// Mono 16-bit PCM.
Outcome<void> writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
                       int sampleRate);

}  // namespace mendrix
