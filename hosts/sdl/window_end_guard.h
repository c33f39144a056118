// While the window goes away. A thread that wakes the main thread's wait (the sound's, the
// quit signals') does so through SDL, which passes the wake on to the window: an X
// SendEvent request from the waking thread, on a display connection of its own. When a
// wake and the end of the show come at once, the server can take that request after the
// main thread's destruction of the window, on its other connection, and answer it with a
// BadWindow error; Xlib's default handler then ends the program with status 1 when SDL
// closes its connections. The host lets no wake of its own through while the window is
// destroyed (sdl_host.cpp), but one sent just before can still arrive late, and SDL's own
// threads wake it too, so this error, and only this one, is ignored while the window and
// its connections go. Any other error goes to the handler that was there before, which is
// set again when the guard goes. Nothing is done on a display that is not X11's.
#pragma once

#include <SDL.h>

namespace mendrix {

class WindowEndGuard {
public:
    // Before anything of `window` is destroyed; lasts until SDL's video has been quit.
    explicit WindowEndGuard(SDL_Window* window);
    ~WindowEndGuard();
    WindowEndGuard(const WindowEndGuard&) = delete;
    WindowEndGuard& operator=(const WindowEndGuard&) = delete;

    // How many errors about a window gone were ignored in this process (for tests).
    static int ignoredErrors();

private:
    bool installed_ = false;
};

}  // namespace mendrix
