/*
 * Turns the arguments of mendrix-sim into one settled description of the run, or into a one-line
 * failure. The parser walks the arguments once, looks up what kind of value each option takes, and
 * hands the value to the small parsers for times, key scripts, volumes and file endings. Checks
 * that compare options with each other wait until the walk is over, because the options may come
 * in any order. No output file is opened here.
 */
#include "programs/mendrix-sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "hosts/sim/key_script.h"
#include "hosts/sim/media_files.h"
#include "hosts/sim/video_file.h"
#include "programs/command_line/command_line.h"

namespace mendrix {

std::string simUsage() {
    // kVideoMissing is empty when the build can write video; otherwise its text tells why not, and
    // the help shows that in place of the formats.
    const std::string video =
        kVideoMissing.empty()
            ? "  --video FILE          write the show as a video with its sound, by the name's ending:\n"
              "                        .mp4 (H.264, AAC), .webm (VP9, Opus) or .mkv (lossless FFV1, FLAC)\n"
            : "  --video FILE          not in this build: " + std::string(kVideoMissing) + "\n";
    return "Usage: mendrix-sim [options]\n"
           "Runs the whole show on a simulated host with a virtual clock, in the current directory.\n"
           "  --start HH:MM:SS.hh   time of day at the start (default 12:00:00.00)\n"
           "  --keys SCRIPT         timed key presses, e.g. 6.0:space,20.5:Escape,7:shift+Tab\n"
           "                        (FROM-TO:KEY holds a key down with automatic repeat)\n"
           "  --shot T:FILE.png     write the screen as the viewer sees it at virtual time T (repeatable)\n"
           "  --tones FILE          one line per tone as it starts: seconds, hertz, tone steps\n"
           "  --wav FILE            write the sound (mono, 16-bit, 48000 Hz)\n" +
           video +
           "  --volume PERCENT      the sound's level, 0 (silent) to 100 (full, the default), linear\n"
           "                        in amplitude: 50 halves every sample (-6 dB)\n"
           "  --until T             end a run still going at virtual time T with status 3 (default 600)\n"
           "  --redirected          behave as if input came from a file (no key wait after a fatal error)\n"
           "  --help                this text\n"
           "  --version             the program's version\n"
           "An option's value may also follow an equals sign: --until=30.\n"
           "Environment: MENDRIX_VOLUME=PERCENT the volume when --volume is not given.\n"
           "\n"
           "Exit status: 0 the show ended normally; 1 it stopped with a fatal error report;\n"
           "2 the command line could not be understood; 3 --until was reached; 4 a shot, the tone\n"
           "log, the sound or the video could not be written. When several apply, the first of\n"
           "2, 1, 4, 3 wins.\n";
}

// Reads the hours and minutes as whole numbers, each ending at a colon, and leaves the rest to
// parseSeconds. The number of digits is not fixed, so "7:5:0" has a valid hour and minute.
// "01:02:03.5" becomes 3600 + 120 + 3.5 = 3723.5 seconds, in nanoseconds.
std::optional<std::int64_t> parseTimeOfDay(std::string_view text) {
    int hours = 0;
    int minutes = 0;
    const auto* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, hours);
    // The end is tested before the character is read, since the text need not be followed by a
    // terminator. A number too large for an int fails here through r.ec.
    if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ':') {
        return std::nullopt;
    }
    r = std::from_chars(r.ptr + 1, end, minutes);
    if (r.ec != std::errc{} || r.ptr == end || *r.ptr != ':') {
        return std::nullopt;
    }
    const auto seconds = parseSeconds(text.substr(static_cast<std::size_t>(r.ptr + 1 - text.data())));
    // from_chars accepts a minus sign, so negative values have to be refused as well as large
    // ones. Seconds stop short of 60, which keeps the result below 24 hours.
    if (!seconds || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || *seconds >= 60) {
        return std::nullopt;
    }
    return (static_cast<std::int64_t>(hours) * 3600 + static_cast<std::int64_t>(minutes) * 60) *
               kNanosPerSecond +
           nanosOfSeconds(*seconds);
}

std::string secondsText(std::int64_t nanos) {
    char text[32];
    // Nine significant digits with trailing zeros dropped: 9500000000 gives "9.5". Long times lose
    // their finest digits, so 12345.678901234 s reads "12345.6789".
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(nanos) / 1e9);
    return text;
}

namespace {

// Whether `name` is more than `ending` (lower case) and ends in it, letter case aside.
bool endsIn(std::string_view name, std::string_view ending) {
    // A name that is nothing but the ending is refused too: ".png" has no name before it.
    if (name.size() <= ending.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c = end[i];
        // Only the ASCII capitals of the name are folded, whatever the locale: "A.PNG" matches
        // ".png". The ending itself is compared as given.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != ending[i]) {
            return false;
        }
    }
    return true;
}

// The video a file name's ending asks for.
std::optional<VideoKind> videoKindOf(std::string_view name) {
    constexpr std::pair<std::string_view, VideoKind> kEndings[] = {
        {".mp4", VideoKind::Mp4}, {".webm", VideoKind::WebM}, {".mkv", VideoKind::Matroska}};
    for (const auto& [ending, kind] : kEndings) {
        if (endsIn(name, ending)) {
            return kind;
        }
    }
    return std::nullopt;
}

// What the option's value is called in its messages, or nothing for an unknown option.
std::string_view valueNameOf(std::string_view option) {
    // An option missing from this table is reported as unknown, so one that takes a value must be
    // listed here with a name that is not empty.
    constexpr std::pair<std::string_view, std::string_view> kValueNames[] = {
        {"--start", "HH:MM:SS.hh"},
        {"--keys", "a key script"},
        {"--shot", "T:FILE.png"},
        {"--tones", "a file name"},
        {"--wav", "a file name"},
        {"--video", "a file name"},
        {"--until", "a number of seconds"},
        {cli::kVolumeOption, cli::kVolumeValueName},
    };
    for (const auto& [name, value] : kValueNames) {
        if (name == option) {
            return value;
        }
    }
    return {};
}

// The longest run whose sound a WAV file holds, at `sampleRate` samples a second.
std::int64_t wavNanosLimit(int sampleRate) {
    // The division drops a part second, so the limit is a whole number of seconds and never more
    // than the file holds: 100000 samples at 48000 a second would count as 2 s.
    return static_cast<std::int64_t>(WavFile::kMaxSamples / static_cast<std::uint64_t>(sampleRate)) *
           kNanosPerSecond;
}

}  // namespace

// Stops at the first problem in the order of the arguments. When --tones, --wav, --video,
// --volume, --start or --until is repeated, the last one wins, while --keys and --shot add to what
// came before.
Outcome<SimCommandLine> parseSimCommandLine(const std::vector<std::string_view>& args,
                                            const char* volumeVariable) {
    SimCommandLine line;
    std::optional<SoundVolume> volume;
    // The default is set before the walk so that --until can replace it, and so that the checks at
    // the end have a value to read.
    line.host.until = nanosOfSeconds(600);
    cli::ArgumentReader reader(args);
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        const auto bad = [&arg](std::string_view form, std::string_view value) {
            // Gives, for example: --until takes a number of seconds, not 'soon'.
            return Failure{std::string(arg.text) + " takes " + std::string(form) + ", not '" +
                           std::string(value) + "'"};
        };
        if (arg.text == "--help" || arg.text == "-h" || arg.text == "--version" ||
            arg.text == "--redirected") {
            if (const Outcome<void> plain = cli::ArgumentReader::takesNoValue(arg); !plain) {
                return Failure{plain.error()};
            }
            if (arg.text == "--redirected") {
                line.host.redirected = true;
                continue;
            }
            // Like the other programs: --help and --version answer at once, whatever follows.
            line.help = arg.text != "--version";
            // Exactly one of the two flags is set. Arguments before this one have already been
            // checked, so a bad option ahead of --help still fails, but the volume variable and
            // the final checks are not reached.
            line.version = !line.help;
            return line;
        }
        const std::string_view valueName = valueNameOf(arg.text);
        if (valueName.empty()) {
            return Failure{cli::unknownArgument(arg)};
        }
        const Outcome<std::string_view> v = reader.valueOf(arg, valueName);
        if (!v) {
            return Failure{v.error()};
        }
        if (arg.text == "--start") {
            const auto t = parseTimeOfDay(*v);
            if (!t) {
                return bad(valueName, *v);
            }
            line.host.startOfDay = *t;
        } else if (arg.text == "--keys") {
            Outcome<KeyScript> keys = parseKeyScript(*v);
            if (!keys) {
                return Failure{keys.error()};
            }
            // Presses from several scripts are only appended here; they are put in order of time
            // after the walk.
            line.host.keys.insert(line.host.keys.end(), keys->presses.begin(), keys->presses.end());
            line.host.holds.insert(line.host.holds.end(), keys->holds.begin(), keys->holds.end());
        } else if (arg.text == "--shot") {
            const std::size_t colon = v->find(':');
            const auto t = colon == std::string_view::npos ? std::nullopt : parseSeconds(v->substr(0, colon));
            // Without a colon `t` is empty, so the test ends before `colon + 1` could wrap round
            // to 0. "5:" is refused by the second half, as it names no file.
            if (!t || colon + 1 >= v->size()) {
                return bad(valueName, *v);
            }
            const std::string_view file = v->substr(colon + 1);
            if (!endsIn(file, ".png")) {
                return Failure{"--shot writes PNG files, so its file name must end in .png, not '" +
                               std::string(file) + "'"};
            }
            // Shots keep the order of the command line; the main program pairs them by index with
            // the files it opens.
            line.shots.push_back({nanosOfSeconds(*t), std::string(file)});
        } else if ((arg.text == "--tones" || arg.text == "--wav" || arg.text == "--video") && v->empty()) {
            // An empty tones or WAV name means "not asked for" later on, so accepting one here
            // would silently drop the output.
            return Failure{std::string(arg.text) + " takes a file name, not an empty one"};
        } else if (arg.text == "--tones") {
            line.tonesFile = *v;
        } else if (arg.text == cli::kVolumeOption) {
            const Outcome<SoundVolume> named = cli::volumeFrom(*v, arg.text);
            if (!named) {
                return Failure{named.error()};
            }
            volume = *named;
        } else if (arg.text == "--wav") {
            line.wavFile = *v;
            line.host.recordSound = true;
        } else if (arg.text == "--video") {
            // Tested before the file's ending, so a build without video gives that reason whatever
            // the name is.
            if (!kVideoMissing.empty()) {
                return Failure{"--video is not in this build: " + std::string(kVideoMissing)};
            }
            const std::optional<VideoKind> kind = videoKindOf(*v);
            if (!kind) {
                return Failure{
                    "--video writes .mp4, .webm or .mkv files, so its file name must end in one of "
                    "them, not '" +
                    std::string(*v) + "'"};
            }
            line.video = VideoRequest{std::string(*v), *kind};
            line.host.recordSound = true;
        } else {  // --until
            // This branch takes whatever the table lists and no branch above handles: a new option
            // needs a branch of its own, or its value would be read as the end of the run.
            const auto t = parseSeconds(*v);
            if (!t) {
                return bad(valueName, *v);
            }
            line.host.until = nanosOfSeconds(*t);
        }
    }
    // `volume` is still empty if --volume was not given, which is how 0 percent differs from no
    // choice at all.
    const Outcome<SoundVolume> heard = cli::volumeOf(volume, volumeVariable);
    if (!heard) {
        return Failure{heard.error()};
    }
    line.host.volume = *heard;
    // The sort is stable, so presses at the same time keep the order in which they were written.
    std::stable_sort(line.host.keys.begin(), line.host.keys.end(),
                     [](const TimedKeyEvent& a, const TimedKeyEvent& b) { return a.at < b.at; });
    // What the run cannot do is told before it starts, not after it.
    const std::int64_t until = *line.host.until;
    for (const ShotRequest& shot : line.shots) {
        // A shot exactly at the end of the run is allowed; only a later one is refused.
        if (shot.at > until) {
            return Failure{"the shot at " + secondsText(shot.at) + " s comes after the run ends at --until " +
                           secondsText(until) + " s"};
        }
    }
    const std::int64_t wavLimit = wavNanosLimit(Playback::kDefaultSampleRate);
    // The limit is compared with --until, not with the show's real length, which is not known yet.
    // A long --until is therefore refused with --wav even if the show would end sooner.
    if (!line.wavFile.empty() && until > wavLimit) {
        return Failure{"--wav holds at most " + secondsText(wavLimit) +
                       " s of sound (a WAV file's sizes are " + "32-bit), less than --until " +
                       secondsText(until) + " s"};
    }
    return line;
}

}  // namespace mendrix
