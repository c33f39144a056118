// A libFuzzer target for mendrix's command line: the input is a list of arguments
// separated by NUL bytes, the first two of them standing for MENDRIX_SCALING and
// MENDRIX_VOLUME. Every list is either refused with a message or read into a scaling the
// window knows and a volume from 0 to 100, and what an option gives wins over the variable.
#include <cstdint>
#include <string>

#include "fuzz/argument_list.h"
#include "programs/mendrix/mendrix_options.h"

namespace {

using namespace mendrix;
using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> args = fuzz::argumentsOf(data, size);
    std::string variables[2];
    for (std::string& variable : variables) {
        if (!args.empty()) {
            variable = std::string(args.front());
            args.erase(args.begin());
        }
    }
    const Outcome<MendrixCommandLine> line =
        parseMendrixCommandLine(args, {.scaling = variables[0].c_str(), .volume = variables[1].c_str()});
    if (!line) {
        require(!line.error().empty());
        return 0;
    }
    if (line->help || line->version) {
        require(line->help != line->version);
        return 0;
    }
    require(line->scaling == Scaling::Sharp || line->scaling == Scaling::Integer);
    require(line->volume.percent >= 0 && line->volume.percent <= SoundVolume::kFull);
    // Without the variables the same arguments give the same scaling and volume, or the ones
    // they name.
    const Outcome<MendrixCommandLine> alone = parseMendrixCommandLine(args, {});
    require(static_cast<bool>(alone));
    if (alone->scaling != line->scaling) {
        require(scalingNamed(variables[0]) == line->scaling);
    }
    if (alone->volume.percent != line->volume.percent) {
        const auto named = volumeNamed(variables[1]);
        require(named && named->percent == line->volume.percent);
    }
    return 0;
}
