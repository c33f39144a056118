// The listener's volume, as the programs take it (--volume, MENDRIX_VOLUME): a percentage
// of the tones' full level, linear in amplitude, so that 50 halves every sample (-6.0 dB)
// and 0 is silence. The show's timing is the same at every volume.
#pragma once

#include <optional>
#include <string_view>

namespace mendrix {

struct SoundVolume {
    static constexpr int kFull = 100;

    int percent = kFull;

    // What every sample is multiplied by.
    double gain() const { return static_cast<double>(percent) / kFull; }
    // Nothing is heard: a host need not open a sound device at all.
    bool silent() const { return percent == 0; }
};

// A whole number from 0 to 100, in plain digits; nothing for anything else.
std::optional<SoundVolume> volumeNamed(std::string_view text);

}  // namespace mendrix
