// Drives a Playback from a clock in nanoseconds, for hosts without an audio callback (or
// whose device went away).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "console/playback.h"
#include "hosts/common/sample_clock.h"

namespace mendrix {

class ClockedPlayback {
public:
    // `frameZeroNanos` is the clock's time of the playback's frame 0: for a playback that
    // was driven before, the time its frames played so far would have taken to play.
    ClockedPlayback(Playback& playback, std::int64_t frameZeroNanos);

    // Moves playback on to `nanos`; the frames rendered go to `sink` when it is set.
    void advanceTo(std::int64_t nanos, const std::function<void(std::span<const std::int16_t>)>& sink = {});
    // The clock's time at which playback frame `frame` (with its fraction) is due. Needs
    // no lock of the playback, so a tone observer may call it.
    std::int64_t nanosOfFrame(double frame) const { return startNanos_ + clock_.nanosOf(frame); }

private:
    Playback& playback_;
    std::int64_t startNanos_;
    SampleClock clock_;
};

}  // namespace mendrix
