// How every host drives the tones' playback, from the console's startSound to its
// stopSound: by the host's own clock, or by a device that asks for buffers on a thread of
// its own, or first by one and then by the other. Whichever it is, the frames go on from
// those already played, so that playback (and with it the show's timing) never jumps,
// and each tone is told, as it starts, with the steady time at which it is heard.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "console/playback.h"
#include "hosts/common/clocked_playback.h"
#include "hosts/common/sample_clock.h"
#include "hosts/common/sound_volume.h"

namespace mendrix {

class SoundDriver {
public:
    // Called on whatever drives playback, with playback locked, as each tone starts.
    using ToneHeard = std::function<void(const ToneStart& tone, std::int64_t heardNanos)>;
    using Sink = std::function<void(std::span<const std::int16_t>)>;

    explicit SoundDriver(ToneHeard toneHeard = {}, SoundVolume volume = {})
        : toneHeard_(std::move(toneHeard)), volume_(volume) {}
    ~SoundDriver() { stop(); }
    SoundDriver(const SoundDriver&) = delete;
    SoundDriver& operator=(const SoundDriver&) = delete;

    // Takes `playback` on, at the listener's volume; it moves once the clock or a device
    // drives it.
    void start(Playback& playback);
    // The device's or the page's rate, before playback is first driven.
    void setSampleRate(int sampleRate);
    // Lets playback go; whatever drove it must have stopped.
    void stop();
    Playback* playback() const { return playback_; }

    // From now on the host's clock drives playback: the frame after those played is due
    // at `nowNanos`.
    void followClock(std::int64_t nowNanos);
    bool followsClock() const { return clocked_.has_value(); }
    // The clock drives playback no more: a device takes it over from the frames played.
    void leaveClock() { clocked_.reset(); }
    // Moves playback on to `nanos` on that clock; the frames go to `sink` when it is set.
    void advanceTo(std::int64_t nanos, const Sink& sink = {});

    // A device's buffer, on its thread: asked for at `nowNanos`, heard `latencyFrames`
    // later. The device keeps its own time, so each buffer places the frames on the clock
    // again: the frame after those played begins now.
    void renderBuffer(std::span<std::int16_t> out, std::int64_t nowNanos, int latencyFrames);

    // When playback frame `frame` is heard, as far as can be told now.
    std::int64_t nanosOfFrame(double frame) const { return heardZero_.load() + clock_.nanosOf(frame); }

private:
    // The time of frame 0, for the frames played to end at `nowNanos`.
    std::int64_t frameZeroAt(std::int64_t nowNanos, const SampleClock& clock) const;
    void observeTones();

    ToneHeard toneHeard_;
    SoundVolume volume_;
    Playback* playback_ = nullptr;
    SampleClock clock_{Playback::kDefaultSampleRate};  // the rate playback runs at
    std::optional<ClockedPlayback> clocked_;
    // The steady time at which frame 0 is heard; set by whatever drives playback.
    std::atomic<std::int64_t> heardZero_{0};
};

}  // namespace mendrix
