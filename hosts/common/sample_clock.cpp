#include "hosts/common/sample_clock.h"

#include <cmath>

#include "console/time_units.h"

namespace mendrix {

// 128-bit, so that days of frames do not overflow.
__extension__ using Wide = __int128;

std::int64_t SampleClock::nanosOf(std::uint64_t frame) const {
    const Wide scaled = static_cast<Wide>(frame) * kNanosPerSecond;
    return static_cast<std::int64_t>((scaled + rate_ - 1) / rate_);
}

std::int64_t SampleClock::nanosOf(double frame) const {
    const double whole = std::floor(frame > 0 ? frame : 0);
    const double part = frame > 0 ? frame - whole : 0;
    return nanosOf(static_cast<std::uint64_t>(whole)) +
           static_cast<std::int64_t>(part * static_cast<double>(kNanosPerSecond) / rate_);
}

std::uint64_t SampleClock::framesBy(std::int64_t nanos) const {
    if (nanos <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(static_cast<Wide>(nanos) * rate_ / kNanosPerSecond);
}

}  // namespace mendrix
