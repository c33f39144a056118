// SDL events made up for the host's tests and pushed onto SDL's queue.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

namespace mendrix {

// The text SDL queues when a layout types something.
inline void pushSdlText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

}  // namespace mendrix
