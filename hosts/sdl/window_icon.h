// The program's icon (dist/mendrix.svg, drawn as pixels by tools/make_icon.py) on a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

namespace mendrix {

inline constexpr int kWindowIconSize = 64;

// The icon's pixels, 0xAARRGGBB, row by row.
std::span<const std::uint32_t> windowIconPixels();

// Sets the icon on `window`; a system that shows no icons ignores it.
void setWindowIcon(SDL_Window* window);

}  // namespace mendrix
