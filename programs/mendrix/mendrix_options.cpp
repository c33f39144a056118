/*
 * Turns the arguments and two environment values into the show's settings, or into one message
 * about the first mistake met. Arguments are read left to right, and scaling and volume wait in
 * optionals, so that "not given" stays distinct from "given with the default value". The
 * environment is consulted only after the last argument, for what is still empty.
 */
#include "programs/mendrix/mendrix_options.h"

#include <optional>
#include <string>

#include "programs/command_line/command_line.h"

namespace mendrix {
namespace {

// The scaling named `value`, given by `where` (an option or a variable).
Outcome<Scaling> scalingFrom(std::string_view value, std::string_view where) {
    // Option and variable share this check; `where` lets the message name the source of the bad
    // value.
    if (const auto scaling = scalingNamed(value)) {
        return *scaling;
    }
    return Failure{std::string(where) + " takes sharp or integer, not '" + std::string(value) + "'"};
}

}  // namespace

// A repeated option overwrites the earlier one: --scaling sharp --scaling integer gives integer.
Outcome<MendrixCommandLine> parseMendrixCommandLine(const std::vector<std::string_view>& args,
                                                    const MendrixEnvironment& environment) {
    MendrixCommandLine line;
    std::optional<Scaling> scaling;
    std::optional<SoundVolume> volume;
    cli::ArgumentReader reader(args);
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        // Mistakes before this argument still win: --bogus --help fails, while --help --bogus
        // gives the help.
        if (arg.text == "--help" || arg.text == "-h" || arg.text == "--version") {
            if (const Outcome<void> plain = cli::ArgumentReader::takesNoValue(arg); !plain) {
                return Failure{plain.error()};
            }
            // Like the other programs: --help and --version answer at once, whatever follows.
            line.help = arg.text != "--version";
            line.version = !line.help;
            return line;
        }
        if (arg.text == cli::kVolumeOption) {
            const Outcome<std::string_view> value = reader.valueOf(arg, cli::kVolumeValueName);
            if (!value) {
                return Failure{value.error()};
            }
            const Outcome<SoundVolume> named = cli::volumeFrom(*value, arg.text);
            if (!named) {
                return Failure{named.error()};
            }
            volume = *named;
            continue;
        }
        // The other options are dealt with above, so a bare word ends here as well as an unknown
        // option.
        if (arg.text != "--scaling") {
            return Failure{cli::unknownArgument(arg)};
        }
        const Outcome<std::string_view> value = reader.valueOf(arg, "sharp or integer");
        if (!value) {
            return Failure{value.error()};
        }
        const Outcome<Scaling> named = scalingFrom(*value, arg.text);
        if (!named) {
            return Failure{named.error()};
        }
        scaling = *named;
    }
    // The environment gives the default; the command line wins.
    if (!scaling && environment.scaling != nullptr && *environment.scaling != '\0') {
        // Reached only without --scaling, so a bad variable goes unnoticed when the option is
        // given.
        const Outcome<Scaling> named = scalingFrom(environment.scaling, "MENDRIX_SCALING");
        if (!named) {
            return Failure{named.error()};
        }
        scaling = *named;
    }
    line.scaling = scaling.value_or(Scaling::Sharp);
    // Unlike the scaling, an absent volume is settled in volumeOf, which gets both the option and
    // the variable's raw text.
    const Outcome<SoundVolume> heard = cli::volumeOf(volume, environment.volume);
    if (!heard) {
        return Failure{heard.error()};
    }
    line.volume = *heard;
    return line;
}

}  // namespace mendrix
