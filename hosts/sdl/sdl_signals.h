// SIGINT and SIGTERM from outside the window (a terminal's Ctrl+C, kill) end the program
// cleanly, like closing the window. The handlers set a flag and wake a thread that sleeps
// in the system until then; that thread calls the wake function the host gave, so that
// a host asleep in its event wait sees the flag at once, without waking now and then to
// look. SDL's own handlers are kept off (SDL_HINT_NO_SIGNAL_HANDLERS), and Ctrl+C typed
// in the window stays an ordinary key.
#pragma once

namespace mendrix {

// Installs the handlers and starts the waking thread (once). A second signal while the
// first is still being handled ends the program the default way, for a program that no
// longer answers.
void installQuitSignals();

// SIGINT and SIGTERM end the program at once again, the system's way: for the program's
// last moments, in which nothing waits for the flag (a message box after the window).
void endAtOnceOnQuitSignals();

// Whether SIGINT or SIGTERM has arrived since the handlers were installed.
bool quitSignalled();

// What the waking thread calls after a quit signal (nullptr: nothing). It runs on that
// thread, so it must be safe to call from any thread.
void setQuitWake(void (*wake)());

}  // namespace mendrix
