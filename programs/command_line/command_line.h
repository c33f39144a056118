// How the three programs speak on the command line: the same --help and --version, one
// line for a mistake on the command line, and the exit statuses they share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "hosts/common/sound_volume.h"

namespace mendrix::cli {

// Exit statuses all three programs share. Between them, 1 is the show's after a fatal
// error report (kFatalErrorStatus) and the picture tool's for a file with problems;
// mendrix-sim adds its own above these (programs/mendrix-sim/sim_options.h).
inline constexpr int kExitNormal = 0;       // the show ended normally, or --help, --version
inline constexpr int kExitCommandLine = 2;  // the command line could not be understood

// Writes "PROGRAM VERSION" to standard output; returns kExitNormal.
int printVersion(std::string_view program);

// Writes `text` to standard output; returns kExitNormal.
int printHelp(std::string_view text);

// `text` as one plain line: a control character in it (a line break in a file name, say)
// is shown as \n, \r, \t or \xNN.
std::string oneLine(std::string_view text);

// One line on standard error that names the problem and points to --help; returns
// kExitCommandLine. The whole usage text is not repeated: it would bury the problem.
int commandLineError(std::string_view program, std::string_view problem);

struct Argument;

// Answers --help (also -h) and --version: the status to exit with, or nothing when `arg`
// is neither of them.
std::optional<int> answerHelpOrVersion(std::string_view program, const Argument& arg, std::string_view usage);

// An argument as read: an option's name with the value given after '=' if any
// ("--until=30"), or a plain word (a file name, a command).
struct Argument {
    std::string_view text;                     // the option's name, or the whole word
    std::optional<std::string_view> attached;  // what followed '=' in "--name=value"
    bool isOption() const { return text.size() > 1 && text.front() == '-'; }
};

// Reads a command line from left to right. An option's value is what follows '=' in the
// same argument, or else the next argument.
class ArgumentReader {
public:
    explicit ArgumentReader(std::vector<std::string_view> args) : args_(std::move(args)) {}

    bool atEnd() const { return next_ >= args_.size(); }
    Argument take();

    // The value of `option`, just taken; "--x needs VALUE-NAME" when there is none.
    Outcome<std::string_view> valueOf(const Argument& option, std::string_view valueName);
    // Fails with "--x takes no value" when `option`, just taken, came with one.
    static Outcome<void> takesNoValue(const Argument& option);

private:
    std::vector<std::string_view> args_;
    std::size_t next_ = 0;
};

// The listener's volume, as the programs that sound take it: --volume PERCENT, else the
// environment's MENDRIX_VOLUME, else full.
inline constexpr std::string_view kVolumeOption = "--volume";
inline constexpr std::string_view kVolumeVariable = "MENDRIX_VOLUME";
inline constexpr std::string_view kVolumeValueName = "a percentage from 0 to 100";
// The volume `value` names, given by `where` (the option or the variable).
Outcome<SoundVolume> volumeFrom(std::string_view value, std::string_view where);
// The option's volume if it came, else the variable's (`variable` null or empty when it is
// not set), else full.
Outcome<SoundVolume> volumeOf(std::optional<SoundVolume> option, const char* variable);

// "unknown option '--x'", "unexpected argument 'x'": the problem of an argument that no
// program option matches.
std::string unknownArgument(const Argument& argument);

}  // namespace mendrix::cli
