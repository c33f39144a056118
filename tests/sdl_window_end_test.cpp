// The window's end on a real X server: while the window and SDL's connections go, the
// server's report that a message sent to the window found it gone (what a wake can meet at
// the end of the show) is ignored, also once SDL's video has quit and put back the handler
// it found, and every other error still reaches the handler that was there before, as does
// that one once the window's end is over. The late message is sent here on a connection of
// the test's own, so the order is certain, not raced.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hosts/sdl/window_end_guard.h"
#include "xvfb_fixture.h"

// Xlib last: its macros (None, Bool, Status...) clash with names in the headers above.
// clang-format off
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
// clang-format on

namespace mendrix {
namespace {

struct SeenError {
    XID resource;
    int code;
    int request;
};
std::vector<SeenError> seenErrors;

extern "C" int recordError(Display* /*display*/, XErrorEvent* error) {
    seenErrors.push_back({error->resourceid, error->error_code, error->request_code});
    return 0;
}

// A client message sent to `window` on `display`, and a round trip, so that any error about
// it has come back.
void sendTo(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 8;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

class WindowEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto xvfb = findProgram("Xvfb");
        if (!xvfb) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        dir_ = fs::temp_directory_path() / ("mendrix-window-end-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        auto started = startXvfb(*xvfb, dir_ / "xvfb.log", "800x600x24");
        ASSERT_TRUE(started) << "Xvfb did not start";
        xvfb_ = std::move(started->first);
        ::setenv("DISPLAY", started->second.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        own_ = XOpenDisplay(started->second.c_str());
        ASSERT_NE(own_, nullptr);
    }
    void TearDown() override {
        if (own_ != nullptr) {
            XCloseDisplay(own_);
        }
        SDL_Quit();
        xvfb_.reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::unique_ptr<Child> xvfb_;
    Display* own_ = nullptr;
};

TEST_F(WindowEndTest, OnlyAMessageToTheWindowGoneIsIgnoredAndOnlyWhileItGoes) {
    // The handler there before the program's, in place of Xlib's default one, which would end
    // the test; then the program's, as the window's opening sets it, under SDL's own.
    const auto before = XSetErrorHandler(&recordError);
    setWindowEndErrorHandler();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Mendrix", 0, 0, 640, 480, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window, &info), SDL_TRUE) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const Window gone = info.info.x11.window;
    const Window neverThere = XAllocID(own_);  // an id no window holds

    seenErrors.clear();
    const int ignoredBefore = WindowEndGuard::ignoredErrors();
    {
        const WindowEndGuard guard(window);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sendTo(own_, gone);
        EXPECT_EQ(WindowEndGuard::ignoredErrors(), ignoredBefore + 1);
        EXPECT_TRUE(seenErrors.empty());

        // A message to another window that is not there, and another request to the one gone.
        sendTo(own_, neverThere);
        XMapWindow(own_, gone);
        XSync(own_, False);
        ASSERT_EQ(seenErrors.size(), 2U);
        EXPECT_EQ(seenErrors[0].resource, neverThere);
        EXPECT_EQ(seenErrors[0].request, X_SendEvent);
        EXPECT_EQ(seenErrors[1].resource, gone);
        EXPECT_EQ(seenErrors[1].request, X_MapWindow);
        EXPECT_EQ(WindowEndGuard::ignoredErrors(), ignoredBefore + 1);
    }
    // The window's end is over: the same late message is an error again.
    sendTo(own_, gone);
    ASSERT_EQ(seenErrors.size(), 3U);
    EXPECT_EQ(seenErrors[2].resource, gone);
    EXPECT_EQ(seenErrors[2].code, BadWindow);
    EXPECT_EQ(WindowEndGuard::ignoredErrors(), ignoredBefore + 1);
    XSetErrorHandler(before);
}

}  // namespace
}  // namespace mendrix
