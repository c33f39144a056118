// The arithmetic of playTone and the queue of accepted tones, counted in tone steps.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "console/pc_timer.h"

namespace mendrix {

struct Tone {
    std::int16_t frequency = 0;  // hertz; 0 is silence for the tone's length
    std::uint16_t steps = 0;     // length in tone steps, 1 to 65535
};

// What a playTone duration asks for, before any waiting.
struct ToneLength {
    enum Kind { Refused, SilenceAll, Nothing, Play } kind = Nothing;
    std::uint16_t steps = 0;
};
ToneLength toneLength(float duration);

// A frequency that may be played: 37 to 32767 Hz, or 0 for silence.
constexpr bool playableFrequency(int frequency) {
    return frequency == 0 || (frequency >= 37 && frequency <= 32767);
}

// The pitch actually sounded: the timer clock over the integer divisor of kToneDivisorHz / f.
double soundedPitch(int frequency);

class ToneQueue {
public:
    bool ready() const { return soundingLeft_ <= 1 && waitingCount_ < 2; }
    int waitingCount() const { return waitingCount_; }
    // Nothing sounds and nothing waits: a step changes nothing.
    bool idle() const { return soundingLeft_ == 0 && waitingCount_ == 0; }
    std::uint16_t soundingStepsLeft() const { return soundingLeft_; }
    std::optional<Tone> sounding() const {
        return soundingLeft_ > 0 ? std::optional<Tone>(current_) : std::nullopt;
    }

    // Tone steps are numbered on the clock's grid. A tone accepted into silence starts at
    // the boundary of step `firstStep` (or the first one after it that the queue sees);
    // until then it waits. A tone accepted behind another starts where that one ends.
    static constexpr std::int64_t kAnyStep = std::numeric_limits<std::int64_t>::min();
    void accept(const Tone& tone, std::int64_t firstStep = kAnyStep);
    void silence();

    // The tone-step boundary of step `step`: the sounding tone loses a step; when it has
    // none left the next waiting tone starts. Returns the tone that starts here, if any.
    std::optional<Tone> step(std::int64_t step);

private:
    static constexpr int kCapacity = 3;
    Tone current_{};
    std::uint16_t soundingLeft_ = 0;
    std::array<Tone, kCapacity> waiting_{};
    int waitingCount_ = 0;
    std::int64_t firstStep_ = kAnyStep;  // of the first waiting tone, when it waits in silence
};

}  // namespace mendrix
