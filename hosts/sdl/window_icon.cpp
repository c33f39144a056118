/*
 * Holds the icon as 64 by 64 pixels fixed at build time, hands them out as a view, and lends the
 * same memory to SDL when a window is to show it.
 */
#include "hosts/sdl/window_icon.h"

#include <array>

namespace mendrix {
namespace {

constexpr std::array<std::uint32_t, std::size_t{kWindowIconSize}* kWindowIconSize> kIcon = {
#include "hosts/sdl/window_icon.inc"
};

}  // namespace

std::span<const std::uint32_t> windowIconPixels() {
    return kIcon;
}

void setWindowIcon(SDL_Window* window) {
    // SDL copies the pixels; the surface only lends them.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(kIcon.data()),
                                                           kWindowIconSize, kWindowIconSize, 32,
                                                           kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    // Without a surface the window simply keeps the icon it had.
    if (icon != nullptr) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}

}  // namespace mendrix
