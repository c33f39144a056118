// The command line of mendrix-picture, read without touching any file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "programs/mendrix-picture/quantize.h"
#include "show/picture_places.h"

namespace mendrix::tool {

struct PictureCommand {
    enum class Kind { FromPng, ToPng, Info, Help, Version };
    Kind kind = Kind::Help;
    // from-png: IN.png, OUT.bsv; to-png: IN.bsv, OUT.png; info: IN.bsv.
    std::vector<std::string> files;
    QuantizeOptions quantize;              // from-png
    std::optional<PicturePlace> place;     // --fit for from-png, --as for info
    std::optional<std::string> titleFile;  // info --title: the title loaded before a farewell
};

// The usage text of --help.
std::string pictureUsage();

// The command, or the mistake on the command line in one line. --help and --version
// answer at once wherever they stand, as in the other programs.
Outcome<PictureCommand> parsePictureCommandLine(const std::vector<std::string_view>& args);

}  // namespace mendrix::tool
