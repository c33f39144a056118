// Writing what the simulated host saw and heard: the screen as PNG, the sound as WAV.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "console/screen.h"
#include "console/types.h"

namespace mendrix {

// The screen as the viewer sees it through the palette, 640x480 RGB. Returns an error
// text, empty on success.
std::string writeScreenPng(const std::filesystem::path& path, const Screen& screen, const Palette& palette);

// Mono 16-bit PCM.
std::string writeWav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
                     int sampleRate);

}  // namespace mendrix
