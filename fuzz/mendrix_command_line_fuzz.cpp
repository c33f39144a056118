// A libFuzzer target for mendrix's command line: the input is a list of arguments
// separated by NUL bytes, the first of them standing for MENDRIX_SCALING. Every list is
// either refused with a message or read into a scaling the window knows, and a scaling
// given as an option wins over the variable.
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
    std::string variable;
    if (!args.empty()) {
        variable = std::string(args.front());
        args.erase(args.begin());
    }
    const Outcome<MendrixCommandLine> line = parseMendrixCommandLine(args, variable.c_str());
    if (!line) {
        require(!line.error().empty());
        return 0;
    }
    if (line->help || line->version) {
        require(line->help != line->version);
        return 0;
    }
    require(line->scaling == Scaling::Sharp || line->scaling == Scaling::Integer);
    // Without the variable the same arguments give the same scaling, or the one they name.
    const Outcome<MendrixCommandLine> alone = parseMendrixCommandLine(args, nullptr);
    require(static_cast<bool>(alone));
    if (alone->scaling != line->scaling) {
        require(scalingNamed(variable) == line->scaling);
    }
    return 0;
}
