// mendrix: the show in a window, with sound, on SDL2.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_signals.h"
#include "show/show.h"

#ifndef MENDRIX_VERSION
#define MENDRIX_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: mendrix [--scaling sharp|integer] [--help] [--version]\n"
    "The Raved Mendrix number trick, in a window.\n"
    "\n"
    "Pick a number from 100 to 200, subtract the sum of its digits, find the result on\n"
    "the board and keep its symbol in mind; press a key and Mendrix opens the envelope.\n"
    "Esc at the board ends the show. Alt+Enter switches between window and full screen.\n"
    "\n"
    "  --scaling sharp    fill the window or screen at 4:3: whole pixels enlarged as far as\n"
    "                     they fit, only the last fraction smoothed (the default)\n"
    "  --scaling integer  whole-number scales only, black around the picture\n"
    "\n"
    "The pictures Mendrix.bsv and quackbye.bsv are looked for in the current directory,\n"
    "then in the installed data directory, then beside the program.\n"
    "Environment: MENDRIX_SCALING=sharp|integer the scaling when --scaling is not given;\n"
    "MENDRIX_TRACE=FILE writes a timed trace of keys, frames and tones.\n";

// The scaling named by `value`, or a message on standard error and nothing.
std::optional<mendrix::Scaling> scalingFrom(std::string_view value, const char* where) {
    if (const auto scaling = mendrix::scalingNamed(value)) {
        return scaling;
    }
    std::fprintf(stderr, "mendrix: %s takes sharp or integer, not '%.*s'; see mendrix --help\n", where,
                 static_cast<int>(value.size()), value.data());
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<mendrix::Scaling> scaling;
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
        if (arg == "--scaling" || arg.starts_with("--scaling=")) {
            std::string_view value;
            if (arg != "--scaling") {
                value = arg.substr(std::string_view("--scaling=").size());
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            scaling = scalingFrom(value, "--scaling");
            if (!scaling) {
                return 2;
            }
            continue;
        }
        // Anything else is ignored, as the show takes no arguments.
    }
    if (const char* env = std::getenv("MENDRIX_SCALING"); !scaling && env != nullptr && *env != '\0') {
        scaling = scalingFrom(env, "MENDRIX_SCALING");
        if (!scaling) {
            return 2;
        }
    }
    mendrix::installQuitSignals();
    const auto host = mendrix::makeSdlHost(scaling.value_or(mendrix::Scaling::Sharp));
    return mendrix::runShow(*host);
}
