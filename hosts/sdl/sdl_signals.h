// SIGINT and SIGTERM from outside the window (a terminal's Ctrl+C, kill) end the program
// cleanly, like closing the window. The handlers only set a flag; the host looks at it
// while it waits for input. SDL's own handlers are kept off (SDL_HINT_NO_SIGNAL_HANDLERS),
// and Ctrl+C typed in the window stays an ordinary key.
#pragma once

namespace mendrix {

// Installs the handlers. A second signal while the first is still being handled ends the
// program the default way, for a program that no longer answers.
void installQuitSignals();

// Whether SIGINT or SIGTERM has arrived since the handlers were installed.
bool quitSignalled();

}  // namespace mendrix
