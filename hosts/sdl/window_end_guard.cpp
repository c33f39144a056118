#include "hosts/sdl/window_end_guard.h"

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>
#endif

namespace mendrix {
namespace {

std::atomic<int> ignored{0};

#if defined(SDL_VIDEO_DRIVER_X11)
using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

std::atomic<XID> goingWindow{0};
std::atomic<ErrorHandler> previousHandler{nullptr};

extern "C" int onXError(Display* display, XErrorEvent* error) {
    const XID going = goingWindow.load();
    if (going != 0 && error->resourceid == going && error->error_code == BadWindow &&
        error->request_code == X_SendEvent) {
        ignored.fetch_add(1);
        return 0;
    }
    // Xlib gives its own default handler as the previous one when none was set.
    return previousHandler.load()(display, error);
}

// Xlib's handler setter, from the library that SDL's X11 driver has loaded; kept loaded,
// so that the handler set stays valid. Not linked: SDL loads Xlib only when it uses X11.
SetErrorHandler errorHandlerSetter() {
    static void* const xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return xlib != nullptr ? reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")) : nullptr;
}
#endif

}  // namespace

WindowEndGuard::WindowEndGuard([[maybe_unused]] SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    const SetErrorHandler set = errorHandlerSetter();
    if (set == nullptr) {
        return;
    }
    goingWindow.store(info.info.x11.window);
    previousHandler.store(set(&onXError));
    installed_ = true;
#endif
}

WindowEndGuard::~WindowEndGuard() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (installed_) {
        errorHandlerSetter()(previousHandler.load());
        goingWindow.store(0);
    }
#endif
}

int WindowEndGuard::ignoredErrors() {
    return ignored.load();
}

}  // namespace mendrix
