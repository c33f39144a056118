/*
 * Turns durations into step counts and plays accepted tones in order, one call of step for each
 * tone step. A returned tone starts now; an empty result means that none starts.
 */
#include "console/tone_queue.h"

#include <algorithm>
#include <cmath>

namespace mendrix {

ToneLength toneLength(float duration) {
    if (!(duration >= 0.0F)) {  // negative, or not a number
        return {ToneLength::Refused, 0};
    }
    if (duration == 0.0F) {
        return {ToneLength::SilenceAll, 0};
    }
    const double d = duration;
    // 65535.5 rounds to 65536 and is refused.
    if (std::nearbyint(d) >= 65536.0) {  // the default rounding: a half to the even neighbour
        return {ToneLength::Refused, 0};
    }
    const double units = std::min(std::nearbyint(22.0 * d), 65535.0);
    if (units == 0.0) {
        return {ToneLength::Nothing, 0};
    }
    const auto u = static_cast<std::uint32_t>(units);
    // Half as many steps again as units, rounded down: duration 1 gives 22 units and 33 steps.
    const std::uint32_t steps = std::min<std::uint32_t>(u + u / 2, 65535);
    return {ToneLength::Play, static_cast<std::uint16_t>(steps)};
}

double soundedPitch(int frequency) {
    const auto divisor = kToneDivisorHz / frequency;
    return static_cast<double>(kTimerHz) / divisor;
}

void ToneQueue::accept(const Tone& tone, std::int64_t firstStep) {
    // Only an idle queue takes the due step; otherwise the tone follows those before it.
    if (soundingLeft_ == 0 && waitingCount_ == 0) {
        firstStep_ = firstStep;
    }
    // A tone that finds the queue full is dropped.
    if (waitingCount_ < kCapacity) {
        waiting_[static_cast<std::size_t>(waitingCount_++)] = tone;
    }
}

void ToneQueue::silence() {
    soundingLeft_ = 0;
    waitingCount_ = 0;
}

std::optional<Tone> ToneQueue::step(std::int64_t step) {
    const bool sounded = soundingLeft_ > 0;
    // The call that counts a tone down to 0 goes on to start the next, leaving no silent step
    // between them.
    if (sounded && --soundingLeft_ > 0) {
        return std::nullopt;
    }
    // Back to back after a tone; from silence, not before the step it is due at.
    if (waitingCount_ == 0 || (!sounded && step < firstStep_)) {
        return std::nullopt;
    }
    current_ = waiting_[0];
    for (int i = 1; i < waitingCount_; ++i) {
        waiting_[static_cast<std::size_t>(i - 1)] = waiting_[static_cast<std::size_t>(i)];
    }
    --waitingCount_;
    soundingLeft_ = current_.steps;
    return current_;
}

}  // namespace mendrix
