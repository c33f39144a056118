// The sound's frames (one sample each, the sound being mono) against the steady clock's
// nanoseconds at one sample rate: the one place where the one is turned into the other.
#pragma once

#include <cstdint>

namespace mendrix {

class SampleClock {
public:
    explicit SampleClock(int sampleRate) : rate_(sampleRate) {}
    int rate() const { return rate_; }

    // The first nanosecond of frame `frame`, with frame 0 beginning at 0; framesBy of it
    // gives `frame` back, so that a playback set going again at that time loses nothing.
    std::int64_t nanosOf(std::uint64_t frame) const;
    // The nanosecond of a point within the frames (a tone's start, with its fraction).
    std::int64_t nanosOf(double frame) const;
    // The frames that have played out whole by `nanos`.
    std::uint64_t framesBy(std::int64_t nanos) const;

private:
    int rate_;
};

}  // namespace mendrix
