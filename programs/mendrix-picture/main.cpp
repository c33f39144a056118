// mendrix-picture: makes picture files from PNG images, turns them back into PNG, and
// describes them and checks them against where the show puts them.
#include <string_view>
#include <vector>

#include "hosts/common/output_file.h"
#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/command_support.h"
#include "programs/mendrix-picture/commands.h"
#include "programs/mendrix-picture/picture_command_line.h"

using namespace mendrix;
using namespace mendrix::tool;

int main(int argc, char** argv) {
    const Outcome<PictureCommand> command =
        parsePictureCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!command) {
        return cli::commandLineError(kProgram, command.error());
    }
    treatWriteSignalsAsWriteErrors();
    switch (command->kind) {
        case PictureCommand::Kind::Help: return cli::printHelp(pictureUsage());
        case PictureCommand::Kind::Version: return cli::printVersion(kProgram);
        case PictureCommand::Kind::FromPng: return fromPng(*command);
        case PictureCommand::Kind::ToPng: return toPng(*command);
        case PictureCommand::Kind::Info: return info(*command);
    }
    return cli::kExitCommandLine;
}
