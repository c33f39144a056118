#include "console/square_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "console/tone_queue.h"

namespace mendrix {

SquareSynth::SquareSynth(int sampleRate, float level)
    : framesPerTimerPeriod_(static_cast<double>(sampleRate) / static_cast<double>(kTimerHz)),
      amplitude_(static_cast<double>(level) * 32767.0) {}

void SquareSynth::setPitch(double pitch, double offset) {
    // Edges of the old wave that fall before the change come first.
    while (halfPeriod_ > 0 && nextEdge_ < offset) {
        addEdge(nextEdge_, -2.0 * level_);
        level_ = -level_;
        nextEdge_ += halfPeriod_;
    }
    if (pitch <= 0) {
        if (level_ != 0) {
            addEdge(offset, -level_);
            level_ = 0;
        }
        halfPeriod_ = 0;
        return;
    }
    const double sampleRate = framesPerTimerPeriod_ * static_cast<double>(kTimerHz);
    const double half = sampleRate / pitch / 2.0;
    if (level_ == 0) {
        // From silence the wave starts with its high half at once.
        addEdge(offset, 1.0);
        level_ = 1.0;
        nextEdge_ = offset + half;
    }
    // A sounding wave keeps its current half cycle and changes pitch from the next edge
    // on, so the frequency changes without a gap.
    halfPeriod_ = half;
}

void SquareSynth::addEdge(double at, double delta) {
    // A band-limited impulse centred kTaps/2 frames after `at`, cut off a little below
    // the Nyquist frequency and shaped by a Blackman window; normalised so that every
    // edge integrates to exactly `delta`.
    constexpr double cutoff = 0.45;  // of the sample rate
    constexpr double centre = kTaps / 2.0;
    std::array<double, kTaps> taps{};
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
        const double x = static_cast<double>(k) - at - centre + 0.5;
        const double arg = 2.0 * cutoff * x;
        const double sinc = arg == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        const double w = (x + centre) / kTaps;  // 0..1 across the impulse
        const double window = w <= 0 || w >= 1
                                  ? 0.0
                                  : 0.42 - 0.5 * std::cos(2 * std::numbers::pi * w) +
                                        0.08 * std::cos(4 * std::numbers::pi * w);
        taps[static_cast<std::size_t>(k)] = sinc * window;
        sum += taps[static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < kTaps; ++k) {
        impulses_[static_cast<std::size_t>((head_ + k) & (kRing - 1))] +=
            delta * taps[static_cast<std::size_t>(k)] / sum;
    }
}

std::int16_t SquareSynth::renderFrame() {
    while (halfPeriod_ > 0 && nextEdge_ < 1.0) {
        const double delta = -2.0 * level_;
        addEdge(nextEdge_, delta);
        level_ = -level_;
        nextEdge_ += halfPeriod_;
    }
    if (halfPeriod_ > 0) {
        nextEdge_ -= 1.0;
    }
    double& slot = impulses_[static_cast<std::size_t>(head_)];
    integral_ += slot;
    slot = 0;
    head_ = (head_ + 1) & (kRing - 1);
    if (level_ == 0 && integral_ != 0 &&
        std::all_of(impulses_.begin(), impulses_.end(), [](double v) { return v == 0; })) {
        integral_ = 0;  // settle rounding residue once the last edge has passed
    }
    const double value = std::clamp(integral_ * amplitude_, -32768.0, 32767.0);
    return static_cast<std::int16_t>(std::lround(value));
}

}  // namespace mendrix
