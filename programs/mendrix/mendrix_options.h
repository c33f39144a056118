// mendrix's command line, apart from the program so that its fuzz target reads it too.
#pragma once

#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "hosts/common/scaling_mode.h"
#include "hosts/common/sound_volume.h"

namespace mendrix {

struct MendrixCommandLine {
    Scaling scaling = Scaling::Sharp;
    SoundVolume volume;
    bool help = false;     // --help (or -h) came: answer it and run nothing
    bool version = false;  // --version came: answer it and run nothing
};

// The environment's say: each value null or empty when its variable is not set.
struct MendrixEnvironment {
    const char* scaling = nullptr;  // MENDRIX_SCALING: the scaling when --scaling does not give it
    const char* volume = nullptr;   // MENDRIX_VOLUME: the volume when --volume does not give it
};

// Reads the arguments after the program's name. A failure is the one line that names the
// mistake.
Outcome<MendrixCommandLine> parseMendrixCommandLine(const std::vector<std::string_view>& args,
                                                    const MendrixEnvironment& environment);

}  // namespace mendrix
