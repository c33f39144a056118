/*
 * Carries a quit signal out of its handler, where hardly any call is allowed, to an ordinary
 * thread that may call the wake function. The handler sets the flag before it writes a byte to a
 * pipe, so a host woken by the thread finds quitSignalled() true.
 */
#include "hosts/sdl/sdl_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace mendrix {
namespace {

std::atomic<bool> quitSignal{false};
std::atomic<void (*)()> quitWake{nullptr};
int wakeRead = -1;
int wakeWrite = -1;
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<void (*)()>::is_always_lock_free);

extern "C" void onQuitSignal(int number) {
    if (quitSignal.exchange(true)) {
        // The signal is blocked while its handler runs, so the raised one ends the program once
        // this returns.
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    errno = saved;
}

// Sleeps in read() until a handler writes, then wakes the host.
void wakeOnSignals() {
    char byte = 0;
    for (;;) {
        const ssize_t got = read(wakeRead, &byte, 1);
        if (got == 1) {
            if (auto* wake = quitWake.load()) {
                wake();
            }
        } else if (got == 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace

void installQuitSignals() {
    // Pipe and thread are made once, before the handlers that need them; the handlers are set on
    // every call.
    static const bool started = [] {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            wakeRead = ends[0];
            wakeWrite = ends[1];
            // A full pipe must not hold up the handler.
            fcntl(wakeWrite, F_SETFL, O_NONBLOCK);
            std::thread(wakeOnSignals).detach();
        }
        return true;
    }();
    (void)started;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void endAtOnceOnQuitSignals() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

bool quitSignalled() {
    return quitSignal.load();
}

void setQuitWake(void (*wake)()) {
    quitWake.store(wake);
}

}  // namespace mendrix
