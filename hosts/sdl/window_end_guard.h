// While the window goes away. SDL passes a wake of the main thread's wait on to the window
// as an X SendEvent request on a display connection of its own: from the thread that wakes
// it (the quit signals', the sound's), and from the main thread itself for each event it
// takes in while it waits (a key that ends the show). When such a wake and the window's end
// come at once, the server can take the request after the destruction of the window, which
// comes on the other connection, and answer it with a BadWindow error; Xlib's default
// handler then ends the program with status 1 when SDL closes its connections. That error,
// and only that one, is ignored while the window and SDL's connections go; any other goes
// to the handler that was there before. Nothing is done where X11 is not in use.
#pragma once

#include <SDL.h>

namespace mendrix {

// Before SDL's video starts; once is enough, more is harmless. SDL sets a handler of its own
// on top and puts back this one when its video quits, before it closes its connections: the
// one that must hear the late error.
void setWindowEndErrorHandler();

class WindowEndGuard {
public:
    // Before anything of `window` is destroyed; lasts until SDL's video has been quit.
    explicit WindowEndGuard(SDL_Window* window);
    ~WindowEndGuard();
    WindowEndGuard(const WindowEndGuard&) = delete;
    WindowEndGuard& operator=(const WindowEndGuard&) = delete;

    // How many errors about a window gone were ignored in this process (for tests).
    static int ignoredErrors();
};

}  // namespace mendrix
