// On Windows a console's Ctrl+C, Ctrl+Break and closing end the program cleanly, as SIGINT
// and SIGTERM do elsewhere. The system calls the handler on a thread of its own, which
// wakes the host directly. A program without a console (mendrix.exe) gets no such events:
// closing its window and ending it from the task manager come as window messages.
#include <windows.h>

#include <atomic>

#include "hosts/sdl/sdl_signals.h"

namespace mendrix {
namespace {

std::atomic<bool> quitSignal{false};
std::atomic<void (*)()> quitWake{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (quitSignal.exchange(true)) {
        return FALSE;  // a second one: the system's own handling ends the program
    }
    if (auto* wake = quitWake.load()) {
        wake();
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns: give the show the system's few seconds to end.
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void installQuitSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void endAtOnceOnQuitSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

bool quitSignalled() {
    return quitSignal.load();
}

void setQuitWake(void (*wake)()) {
    quitWake.store(wake);
}

}  // namespace mendrix
