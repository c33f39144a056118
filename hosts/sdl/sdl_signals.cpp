#include "hosts/sdl/sdl_signals.h"

#include <signal.h>

#include <atomic>

namespace mendrix {
namespace {

std::atomic<bool> quitSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onQuitSignal(int number) {
    if (quitSignal.exchange(true)) {
        signal(number, SIG_DFL);
        raise(number);
    }
}

}  // namespace

void installQuitSignals() {
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool quitSignalled() {
    return quitSignal.load();
}

}  // namespace mendrix
