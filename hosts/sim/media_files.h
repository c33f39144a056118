// Writing what the simulated host saw and heard: the screen as PNG, the sound as WAV.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "console/screen.h"
#include "console/types.h"
#include "hosts/sim/sim_host.h"

namespace mendrix {

// Each writer returns an error text naming the file and the system's reason, empty on
// success.

// The screen as the viewer sees it through the palette, 640x480 RGB.
std::string writeScreenPng(const std::filesystem::path& path, const Screen& screen, const Palette& palette);

// One line per tone as it starts: seconds, hertz, tone steps.
std::string writeToneLog(const std::filesystem::path& path, std::span<const LoggedTone> tones);

// Mono 16-bit PCM.
std::string writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
                     int sampleRate);

}  // namespace mendrix
