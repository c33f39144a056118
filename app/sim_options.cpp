#include "app/sim_options.h"

#include <charconv>
#include <cmath>

#include "hosts/sim/key_script.h"

namespace mendrix {

const char* const kSimUsage =
    "usage: mendrix-sim [options]\n"
    "Runs the whole show on a simulated host with a virtual clock, in the current directory.\n"
    "  --start HH:MM:SS.hh   time of day at the start (default 12:00:00.00)\n"
    "  --keys SCRIPT         timed key presses, e.g. 6.0:space,20.5:Escape,7:shift+Tab\n"
    "                        (FROM-TO:KEY holds a key down with automatic repeat)\n"
    "  --shot T:FILE.png     write the screen as the viewer sees it at virtual time T (repeatable)\n"
    "  --tones FILE          one line per tone as it starts: seconds, hertz, tone steps\n"
    "  --wav FILE            write the sound (mono, 16-bit, 48000 Hz)\n"
    "  --until T             end a run still going at virtual time T with status 3 (default 600)\n"
    "  --redirected          behave as if input came from a file (no key wait after a fatal error)\n"
    "  --help                this text\n";

namespace {

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc{} || result.ptr != end || !std::isfinite(value) || value < 0 || value > 1e7) {
        return std::nullopt;
    }
    return value;
}

std::int64_t nanosOf(double seconds) {
    return std::llround(seconds * 1e9);
}

}  // namespace

std::optional<std::int64_t> parseTimeOfDay(std::string_view text) {
    int hours = 0;
    int minutes = 0;
    const auto* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, hours);
    if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ':') {
        return std::nullopt;
    }
    r = std::from_chars(r.ptr + 1, end, minutes);
    if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ':') {
        return std::nullopt;
    }
    const auto seconds = parseNumber(text.substr(static_cast<std::size_t>(r.ptr + 1 - text.data())));
    if (!seconds || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || *seconds >= 60) {
        return std::nullopt;
    }
    return (static_cast<std::int64_t>(hours) * 3600 + minutes * 60) * 1'000'000'000LL + nanosOf(*seconds);
}

std::optional<SimCommandLine> parseSimCommandLine(const std::vector<std::string_view>& args,
                                                  std::string& error) {
    SimCommandLine line;
    line.host.until = nanosOf(600);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) {
                error = std::string(arg) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--redirected") {
            line.host.redirected = true;
        } else if (arg == "--start") {
            auto v = value();
            if (!v)
                return std::nullopt;
            const auto t = parseTimeOfDay(*v);
            if (!t) {
                error = "--start takes HH:MM:SS.hh, not '" + std::string(*v) + "'";
                return std::nullopt;
            }
            line.host.startOfDay = *t;
        } else if (arg == "--keys") {
            auto v = value();
            if (!v)
                return std::nullopt;
            auto keys = parseKeyScript(*v, error);
            if (!keys)
                return std::nullopt;
            line.host.keys.insert(line.host.keys.end(), keys->begin(), keys->end());
        } else if (arg == "--shot") {
            auto v = value();
            if (!v)
                return std::nullopt;
            const std::size_t colon = v->find(':');
            const auto t = colon == std::string_view::npos ? std::nullopt : parseNumber(v->substr(0, colon));
            if (!t || colon + 1 >= v->size()) {
                error = "--shot takes T:FILE.png, not '" + std::string(*v) + "'";
                return std::nullopt;
            }
            line.shots.push_back({nanosOf(*t), std::string(v->substr(colon + 1))});
        } else if (arg == "--tones") {
            auto v = value();
            if (!v)
                return std::nullopt;
            line.tonesFile = *v;
        } else if (arg == "--wav") {
            auto v = value();
            if (!v)
                return std::nullopt;
            line.wavFile = *v;
            line.host.recordSound = true;
        } else if (arg == "--until") {
            auto v = value();
            if (!v)
                return std::nullopt;
            const auto t = parseNumber(*v);
            if (!t) {
                error = "--until takes a number of seconds, not '" + std::string(*v) + "'";
                return std::nullopt;
            }
            line.host.until = nanosOf(*t);
        } else {
            error = "unknown option '" + std::string(arg) + "'";
            return std::nullopt;
        }
    }
    std::stable_sort(line.host.keys.begin(), line.host.keys.end(),
                     [](const TimedKeyEvent& a, const TimedKeyEvent& b) { return a.at < b.at; });
    return line;
}

}  // namespace mendrix
