// What the page's canvas shows: the screen through the palette as canvas pixels, and the
// screen the page shows once the show has ended.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/screen.h"
#include "console/types.h"

namespace mendrix {

inline constexpr std::size_t kFramePixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// The screen as 640x480 canvas pixels (bytes red, green, blue, alpha in memory order),
// each colour number through the palette's 8-bit form (paletteToArgb).
void canvasFrame(const Screen& screen, const Palette& palette, std::span<std::uint32_t> out);

// The screen after the show: white words on black that say it has ended and how to start
// it again; after a fatal error also the report's line, `fatalLine` (empty for none).
void drawEndedScreen(Screen& screen, std::string_view fatalLine);

}  // namespace mendrix
