// A libFuzzer target for mendrix-picture's command line: the input is a list of arguments
// separated by NUL bytes. Every list is either refused with a message or read into one
// command with the files it needs and colours the palette can hold. Nothing is read or
// written: the command is only parsed.
#include <cstdint>

#include "fuzz/argument_list.h"
#include "programs/mendrix-picture/picture_command_line.h"

namespace {

using namespace mendrix;
using namespace mendrix::tool;
using fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome<PictureCommand> command = parsePictureCommandLine(fuzz::argumentsOf(data, size));
    if (!command) {
        require(!command.error().empty());
        return 0;
    }
    using Kind = PictureCommand::Kind;
    switch (command->kind) {
        case Kind::Help:
        case Kind::Version: break;
        case Kind::FromPng:
        case Kind::ToPng: require(command->files.size() == 2); break;
        case Kind::Info: require(command->files.size() == 1); break;
    }
    for (const auto& pin : command->quantize.pins) {
        require(!pin || (pin->red <= 63 && pin->green <= 63 && pin->blue <= 63));
    }
    require(command->kind == Kind::FromPng || command->quantize.dither);
    require(!command->titleFile || command->kind == Kind::Info);
    return 0;
}
