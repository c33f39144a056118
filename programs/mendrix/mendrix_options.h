// mendrix's command line, apart from the program so that its fuzz target reads it too.
#pragma once

#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "hosts/common/scaling_mode.h"

namespace mendrix {

struct MendrixCommandLine {
    Scaling scaling = Scaling::Sharp;
    bool help = false;     // --help (or -h) came: answer it and run nothing
    bool version = false;  // --version came: answer it and run nothing
};

// Reads the arguments after the program's name; `scalingVariable` is the value of
// MENDRIX_SCALING (null or empty when it is not set), which gives the scaling when
// --scaling does not. A failure is the one line that names the mistake.
Outcome<MendrixCommandLine> parseMendrixCommandLine(const std::vector<std::string_view>& args,
                                                    const char* scalingVariable);

}  // namespace mendrix
