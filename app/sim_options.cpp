/*
 * Turns the simulator's arguments into one settings record: the simulated host's options, the
 * files to write and the help or version request. A single loop takes the arguments in order, and
 * an option that needs a value takes it from the same reader. The first mistake stops the parse
 * with an empty result and its text in `error`. Times are turned into whole nanoseconds here, so
 * the record holds no text still to be parsed for them. After the loop the key presses are put in
 * time order.
 */
#include "app/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/command_line.h"
#include "hosts/sim/key_script.h"

namespace mendrix {

const char* const kSimUsage =
    "Usage: mendrix-sim [options]\n"
    "Runs the whole show on a simulated host with a virtual clock, in the current directory.\n"
    "  --start HH:MM:SS.hh   time of day at the start (default 12:00:00.00)\n"
    "  --keys SCRIPT         timed key presses, e.g. 6.0:space,20.5:Escape,7:shift+Tab\n"
    "                        (FROM-TO:KEY holds a key down with automatic repeat)\n"
    "  --shot T:FILE.png     write the screen as the viewer sees it at virtual time T (repeatable)\n"
    "  --tones FILE          one line per tone as it starts: seconds, hertz, tone steps\n"
    "  --wav FILE            write the sound (mono, 16-bit, 48000 Hz)\n"
    "  --until T             end a run still going at virtual time T with status 3 (default 600)\n"
    "  --redirected          behave as if input came from a file (no key wait after a fatal error)\n"
    "  --help                this text\n"
    "  --version             the program's version\n"
    "An option's value may also follow an equals sign: --until=30.\n"
    "\n"
    "Exit status: 0 the show ended normally; 1 it stopped with a fatal error report;\n"
    "2 the command line could not be understood; 3 --until was reached; 4 a shot, the tone\n"
    "log or the sound could not be written.\n";

// Reads hours and minutes up to their colons and leaves the rest to parseSeconds. The number of
// digits is not fixed, so "7:5:3" passes. "01:02:03.50" becomes 3720 s from the first two fields
// plus 3.5 s, in nanoseconds.
std::optional<std::int64_t> parseTimeOfDay(std::string_view text) {
    int hours = 0;
    int minutes = 0;
    const auto* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, hours);
    // The end is tested before the character is looked at, because a string_view need not be
    // followed by a readable byte. "12" alone stops here.
    if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ':') {
        return std::nullopt;
    }
    r = std::from_chars(r.ptr + 1, end, minutes);
    if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ':') {
        return std::nullopt;
    }
    // r.ptr stands on the second colon, so the seconds start one past it. With nothing after the
    // colon the offset equals the text's size, which substr allows, giving an empty view.
    const auto seconds = parseSeconds(text.substr(static_cast<std::size_t>(r.ptr + 1 - text.data())));
    // from_chars accepts a minus sign, so negative hours and minutes have to be refused here. The
    // upper limits keep the result below 24 hours.
    if (!seconds || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || *seconds >= 60) {
        return std::nullopt;
    }
    // Widening the hours first makes the sum 64-bit before it is scaled: 23 hours is about 8.3e13
    // ns, far beyond 32 bits.
    return (static_cast<std::int64_t>(hours) * 3600 + minutes * 60) * kNanosPerSecond +
           nanosOfSeconds(*seconds);
}

namespace {

bool endsInPng(std::string_view name) {
    constexpr std::string_view kEnding = ".png";
    // Using <= also refuses a bare ".png", which has no name before the ending, and keeps the
    // subtraction below from wrapping.
    if (name.size() <= kEnding.size()) {
        return false;
    }
    const std::string_view ending = name.substr(name.size() - kEnding.size());
    for (std::size_t i = 0; i < kEnding.size(); ++i) {
        const char c = ending[i];
        // Folds ASCII capitals only, independent of the locale: 'P' (80) + 32 is 'p' (112), so
        // "a.PNG" passes.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kEnding[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<SimCommandLine> parseSimCommandLine(const std::vector<std::string_view>& args,
                                                  std::string& error) {
    SimCommandLine line;
    // Set before the loop so that --until can replace it; without the option a run is stopped at
    // 600 virtual seconds.
    line.host.until = nanosOfSeconds(600);
    cli::ArgumentReader reader(args);
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        // Binds the current argument, the reader and `error`, so a branch names only what it
        // expects. When this comes back empty the branch returns at once and leaves the message as
        // it is.
        const auto value = [&](std::string_view what) { return reader.valueOf(arg, what, error); };
        if (arg.text == "--help" || arg.text == "-h" || arg.text == "--version" ||
            arg.text == "--redirected") {
            // These options refuse an attached value, so "--help=x" is an error and not a request
            // for help.
            if (!cli::ArgumentReader::takesNoValue(arg, error)) {
                return std::nullopt;
            }
            if (arg.text == "--redirected") {
                line.host.redirected = true;
                continue;
            }
            // Like the other programs: --help and --version answer at once, whatever follows.
            line.help = arg.text != "--version";
            // Exactly one of the two flags is set on this path. The return skips the sort at the
            // end, so the caller has to look at help and version before using the host options.
            line.version = !line.help;
            return line;
        } else if (arg.text == "--start") {
            auto v = value("HH:MM:SS.hh");
            if (!v)
                return std::nullopt;
            const auto t = parseTimeOfDay(*v);
            if (!t) {
                error = "--start takes HH:MM:SS.hh, not '" + std::string(*v) + "'";
                return std::nullopt;
            }
            line.host.startOfDay = *t;
        } else if (arg.text == "--keys") {
            auto v = value("a key script");
            if (!v)
                return std::nullopt;
            auto keys = parseKeyScript(*v, error);
            if (!keys)
                return std::nullopt;
            // Scripts are appended, so repeated --keys add up. Their presses may interleave in
            // time, which the sort after the loop settles.
            line.host.keys.insert(line.host.keys.end(), keys->presses.begin(), keys->presses.end());
            line.host.holds.insert(line.host.holds.end(), keys->holds.begin(), keys->holds.end());
        } else if (arg.text == "--shot") {
            auto v = value("T:FILE.png");
            if (!v)
                return std::nullopt;
            // The first colon splits the value, so the file name may contain more: "6.5:c:/x.png"
            // is time 6.5 and file "c:/x.png".
            const std::size_t colon = v->find(':');
            const auto t = colon == std::string_view::npos ? std::nullopt : parseSeconds(v->substr(0, colon));
            // Without a colon `t` is empty and the test ends there, before npos + 1 could wrap to
            // 0. For "5:" the colon is at 1 and the size is 2, so the missing file name is caught.
            if (!t || colon + 1 >= v->size()) {
                error = "--shot takes T:FILE.png, not '" + std::string(*v) + "'";
                return std::nullopt;
            }
            const std::string_view file = v->substr(colon + 1);
            if (!endsInPng(file)) {
                error = "--shot writes PNG files, so its file name must end in .png, not '" +
                        std::string(file) + "'";
                return std::nullopt;
            }
            line.shots.push_back({nanosOfSeconds(*t), std::string(file)});
        } else if (arg.text == "--tones") {
            auto v = value("a file name");
            if (!v)
                return std::nullopt;
            line.tonesFile = *v;
        } else if (arg.text == "--wav") {
            auto v = value("a file name");
            if (!v)
                return std::nullopt;
            line.wavFile = *v;
            // Only --wav turns recording on, so a run without it is not asked to keep its sound.
            line.host.recordSound = true;
        } else if (arg.text == "--until") {
            auto v = value("a number of seconds");
            if (!v)
                return std::nullopt;
            const auto t = parseSeconds(*v);
            if (!t) {
                error = "--until takes a number of seconds, not '" + std::string(*v) + "'";
                return std::nullopt;
            }
            line.host.until = nanosOfSeconds(*t);
        } else {
            error = cli::unknownArgument(arg);
            return std::nullopt;
        }
    }
    // The sort is stable, so presses given for the same moment keep their command-line order: with
    // "7:a,7:b", a stays ahead of b. Holds are left in the order given.
    std::stable_sort(line.host.keys.begin(), line.host.keys.end(),
                     [](const TimedKeyEvent& a, const TimedKeyEvent& b) { return a.at < b.at; });
    return line;
}

}  // namespace mendrix
