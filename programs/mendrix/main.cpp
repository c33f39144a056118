// mendrix: the show in a window, with sound, on SDL2.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/system_text.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_signals.h"
#include "programs/command_line/command_line.h"
#include "programs/mendrix/mendrix_options.h"
#include "show/show.h"

namespace {

constexpr std::string_view kProgram = "mendrix";

// One literal joined from adjacent pieces: the shared part carries no semicolon, and each branch
// of the #ifdef ends the statement with its own, so a further branch must do so too.
constexpr std::string_view kUsage =
    "Usage: mendrix [--scaling sharp|integer] [--volume PERCENT] [--help] [--version]\n"
    "The Raved Mendrix number trick, in a window.\n"
    "\n"
    "Pick a number from 100 to 200, subtract the sum of its digits, find the result on\n"
    "the board and keep its symbol in mind; press a key and Mendrix opens the envelope.\n"
    "Esc at the board ends the show. Alt+Enter switches between window and full screen.\n"
    "\n"
    "  --scaling sharp    fill the window or screen at 4:3: whole pixels enlarged as far\n"
    "                     as they fit, only the last fraction smoothed (the default)\n"
    "  --scaling integer  whole-number scales only, black around the picture\n"
    "  --volume PERCENT   the sound's level, 0 (silent) to 100 (full, the default);\n"
    "                     50 is half the amplitude (-6 dB)\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "\n"
#ifdef _WIN32
    "The pictures Mendrix.bsv and quackbye.bsv are looked for in the current folder,\n"
    "then in the folder of mendrix.exe.\n"
    "Environment: MENDRIX_SCALING=sharp|integer the scaling when --scaling is not given;\n"
    "MENDRIX_TRACE=FILE writes a timed trace of keys, frames and tones.\n"
    "\n"
    "Exit status: 0 the show ended (Escape, the window closed, Ctrl+C in the console);\n"
    "1 it stopped with a fatal error report, or could not open its window; 2 the command\n"
    "line could not be understood.\n";
#else
    "The pictures Mendrix.bsv and quackbye.bsv are looked for in the current directory,\n"
    "then in the installed data directory, then beside the program.\n"
    "Environment: MENDRIX_SCALING=sharp|integer the scaling when --scaling is not given;\n"
    "MENDRIX_VOLUME=PERCENT the volume when --volume is not given;\n"
    "MENDRIX_TRACE=FILE writes a timed trace of keys, frames and tones.\n"
    "\n"
    "Exit status: 0 the show ended (Escape, the window closed, a signal); 1 it stopped\n"
    "with a fatal error report, or found no display; 2 the command line could not be\n"
    "understood.\n";
#endif

}  // namespace

// Help, version and a command line that failed to parse are answered before the signal handlers
// and the host are set up; only parsed settings go on to the show.
int main(int argc, char** argv) {
    using namespace mendrix;
    useStartingConsole();
    useUtf8Console();
    // Owns the strings that the parser sees only as views, so it must outlive the call. The parser
    // refuses words it does not know, so the program's own name must not be among them.
    const std::vector<std::string> arguments = utf8Arguments(argc, argv);
    const Outcome<MendrixCommandLine> line = parseMendrixCommandLine(
        std::vector<std::string_view>(arguments.begin(), arguments.end()),
        {.scaling = std::getenv("MENDRIX_SCALING"), .volume = std::getenv("MENDRIX_VOLUME")});
    // Also taken for a bad MENDRIX_SCALING when no --scaling was given, since the parser checks
    // the variable too.
    if (!line) {
        return cli::commandLineError(kProgram, line.error());
    }
    // The parser sets at most one of help and version, so the order of these two tests does not
    // matter.
    if (line->help) {
        return cli::printHelp(kUsage);
    }
    if (line->version) {
        return cli::printVersion(kProgram);
    }
    installQuitSignals();
    // The show works on a reference, so the host must live until runShow returns. It does return:
    // runShow catches the exception that ends the show, and the host is destroyed on leaving main.
    const auto host = makeSdlHost(line->scaling, line->volume);
    return runShow(*host);
}
