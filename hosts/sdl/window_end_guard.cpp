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
#endif

}  // namespace

void setWindowEndErrorHandler() {
#if defined(SDL_VIDEO_DRIVER_X11)
    static const bool set = [] {
        // The Xlib that SDL's X11 driver uses, already loaded with SDL; kept loaded, so that
        // the handler set stays valid. Not linked: where it is not loaded, X11 is not in use.
        void* const xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        const auto setHandler =
            xlib != nullptr ? reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")) : nullptr;
        if (setHandler == nullptr) {
            return false;
        }
        previousHandler.store(setHandler(&onXError));
        return true;
    }();
    (void)set;
#endif
}

WindowEndGuard::WindowEndGuard([[maybe_unused]] SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        goingWindow.store(info.info.x11.window);
    }
#endif
}

WindowEndGuard::~WindowEndGuard() {
#if defined(SDL_VIDEO_DRIVER_X11)
    goingWindow.store(0);
#endif
}

int WindowEndGuard::ignoredErrors() {
    return ignored.load();
}

}  // namespace mendrix
