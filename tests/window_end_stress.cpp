// One end of the window while another thread keeps waking the main thread's wait: the race
// that a quit signal or a tone's trace line can meet as the show ends, made likely. With
// "host", through the SDL host (its wake, its wait, its closing of the display); with "sdl",
// the same steps on SDL alone, with nothing between the wakes and the window's end. The exit
// status is 0 when the round ends cleanly. tools/measure-endings.py --stress runs it again
// and again and counts how the rounds ended.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "hosts/common/trace.h"
#include "hosts/sdl/sdl_host_impl.h"

namespace {

constexpr int kWaits = 20;
constexpr int kWaitMillis = 2;

struct NoInput final : mendrix::HostInput {
    void keyEvent(const mendrix::KeyEvent& /*event*/) override {}
    void quitRequested() override {}
};

// Runs `wake` on a thread of its own until the round is over.
class Waker {
public:
    explicit Waker(void (*wake)())
        : thread_([this, wake] {
              while (running_.load()) {
                  wake();
              }
          }) {}
    ~Waker() {
        running_.store(false);
        thread_.join();
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

int throughTheHost() {
    mendrix::SdlHost host(std::make_unique<mendrix::Trace>());
    if (!host.openDisplay()) {
        return 3;
    }
    const Waker waker(&mendrix::SdlHost::wakeFromAnyThread);
    NoInput input;
    for (int i = 0; i < kWaits; ++i) {
        host.waitForInput(host.monotonicNanos() + std::int64_t{kWaitMillis} * 1'000'000, input);
    }
    host.closeDisplay();
    return 0;
}

Uint32 bareWakeType = 0;

void bareWake() {
    SDL_Event event{};
    event.type = bareWakeType;
    SDL_PushEvent(&event);
}

int onSdlAlone() {
    SDL_Init(SDL_INIT_EVENTS);
    bareWakeType = SDL_RegisterEvents(1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window_end_stress: %s\n", SDL_GetError());
        return 3;
    }
    SDL_Window* window = SDL_CreateWindow("Mendrix", 0, 0, 640, 480, 0);
    {
        const Waker waker(&bareWake);
        for (int i = 0; i < kWaits; ++i) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, kWaitMillis) == 1) {
                while (SDL_PollEvent(&event) == 1) {
                }
            }
        }
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "host";
    if (mode == "host") {
        return throughTheHost();
    }
    if (mode == "sdl") {
        return onSdlAlone();
    }
    std::fprintf(stderr, "usage: window_end_stress [host|sdl]\n");
    return 2;
}
