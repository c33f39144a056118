#include "hosts/common/sound_volume.h"

#include <charconv>

namespace mendrix {

std::optional<SoundVolume> volumeNamed(std::string_view text) {
    // Plain digits only: no sign, no blanks, no fraction; at most "100" with leading zeros.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int percent = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
    if (error != std::errc{} || end != text.data() + text.size() || percent > SoundVolume::kFull) {
        return std::nullopt;
    }
    return SoundVolume{percent};
}

}  // namespace mendrix
