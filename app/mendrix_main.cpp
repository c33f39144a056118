// mendrix: the show in a window, with sound, on SDL2.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_signals.h"
#include "show/show.h"

namespace {

constexpr std::string_view kProgram = "mendrix";

constexpr std::string_view kUsage =
    "Usage: mendrix [--scaling sharp|integer] [--help] [--version]\n"
    "The Raved Mendrix number trick, in a window.\n"
    "\n"
    "Pick a number from 100 to 200, subtract the sum of its digits, find the result on\n"
    "the board and keep its symbol in mind; press a key and Mendrix opens the envelope.\n"
    "Esc at the board ends the show. Alt+Enter switches between window and full screen.\n"
    "\n"
    "  --scaling sharp    fill the window or screen at 4:3: whole pixels enlarged as far\n"
    "                     as they fit, only the last fraction smoothed (the default)\n"
    "  --scaling integer  whole-number scales only, black around the picture\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "\n"
    "The pictures Mendrix.bsv and quackbye.bsv are looked for in the current directory,\n"
    "then in the installed data directory, then beside the program.\n"
    "Environment: MENDRIX_SCALING=sharp|integer the scaling when --scaling is not given;\n"
    "MENDRIX_TRACE=FILE writes a timed trace of keys, frames and tones.\n"
    "\n"
    "Exit status: 0 the show ended (Escape, the window closed, a signal); 1 it stopped\n"
    "with a fatal error report, or found no display; 2 the command line could not be\n"
    "understood.\n";

// The scaling named `value`, given by `where` (an option or a variable).
mendrix::Outcome<mendrix::Scaling> scalingFrom(std::string_view value, std::string_view where) {
    // An unknown name comes back empty and becomes a message that opens with `where`, so the
    // option and the variable share one wording: "MENDRIX_SCALING takes sharp or integer, not
    // 'big'".
    if (const auto scaling = mendrix::scalingNamed(value)) {
        return *scaling;
    }
    return mendrix::Failure{std::string(where) + " takes sharp or integer, not '" + std::string(value) + "'"};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mendrix;
    useStartingConsole();
    // Staying empty until --scaling is seen keeps "not given" apart from an explicit sharp, which
    // the look at the environment below depends on.
    std::optional<Scaling> scaling;
    // The views point into argv rather than copying it; argv lasts as long as main, so the reader
    // and the arguments it hands out stay valid. The program's own name is skipped.
    cli::ArgumentReader reader(std::vector<std::string_view>(argv + 1, argv + argc));
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        // An answer here ends the program before later arguments are read: "--help --bogus" gives
        // the help, while "--bogus --help" is refused at its first word.
        if (const auto answered = cli::answerHelpOrVersion(kProgram, arg, kUsage)) {
            return *answered;
        }
        if (arg.text == "--scaling") {
            const Outcome<std::string_view> value = reader.valueOf(arg, "sharp or integer");
            if (!value) {
                return cli::commandLineError(kProgram, value.error());
            }
            const Outcome<Scaling> named = scalingFrom(*value, arg.text);
            if (!named) {
                return cli::commandLineError(kProgram, named.error());
            }
            // A repeated option overwrites the earlier one, so "--scaling sharp --scaling integer"
            // ends as integer. Each value is still checked as it is read, so a bad first one is an
            // error.
            scaling = *named;
            continue;
        }
        return cli::commandLineError(kProgram, cli::unknownArgument(arg));
    }
    // The environment gives the default; the command line wins.
    if (const char* env = std::getenv("MENDRIX_SCALING"); !scaling && env != nullptr && *env != '\0') {
        // A bad value in the variable is an error only when the variable is needed. With --scaling
        // given its value is not judged, and a variable set to nothing counts as unset.
        const Outcome<Scaling> named = scalingFrom(env, "MENDRIX_SCALING");
        if (!named) {
            return cli::commandLineError(kProgram, named.error());
        }
        scaling = *named;
    }
    installQuitSignals();
    // With neither option nor variable the scaling is sharp, as the usage text promises. The host
    // belongs to main and outlives the show, whose result becomes the exit status.
    const auto host = makeSdlHost(scaling.value_or(Scaling::Sharp));
    return runShow(*host);
}
