// mendrix: the show in a window, with sound, on SDL2.
#include <cstdio>
#include <string_view>

#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_signals.h"
#include "show/show.h"

#ifndef MENDRIX_VERSION
#define MENDRIX_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: mendrix [--help] [--version]\n"
    "The Raved Mendrix number trick, in a window.\n"
    "\n"
    "Pick a number from 100 to 200, subtract the sum of its digits, find the result on\n"
    "the board and keep its symbol in mind; press a key and Mendrix opens the envelope.\n"
    "Esc at the board ends the show. Alt+Enter switches between window and full screen.\n"
    "\n"
    "The pictures Mendrix.bsv and quackbye.bsv are looked for in the current directory,\n"
    "then in the installed data directory, then beside the program.\n"
    "Environment: MENDRIX_TRACE=FILE writes a timed trace of keys, frames and tones.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("mendrix " MENDRIX_VERSION);
            return 0;
        }
        // Anything else is ignored, as the show takes no arguments.
    }
    mendrix::installQuitSignals();
    const auto host = mendrix::makeSdlHost();
    return mendrix::runShow(*host);
}
