#include "console/square_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "console/tone_queue.h"

namespace mendrix {

namespace {

// The impulse of one edge, frame by frame, for kPhases + 1 positions of the edge within a
// frame (0, 1/kPhases, ... 1): a windowed sinc, cut off a little below the Nyquist
// frequency, shaped by a Blackman window `Taps` frames long and centred Taps/2 frames after
// the edge. Each frame takes the impulse's integral over that frame; a value sampled at the
// frame's middle instead would lift the high partials by 1 / sinc(f / rate) (11% at 12 kHz)
// and make every edge overshoot. Each row is normalised to add up to exactly 1.
constexpr int kPhases = 256;

template <int Taps>
const std::vector<std::array<double, Taps>>& edgeTable() {
    static const std::vector<std::array<double, Taps>> table = [] {
        constexpr double cutoff = 0.45;  // of the sample rate
        constexpr double centre = Taps / 2.0;
        constexpr int slices = 32;  // per frame, for the integral
        const auto impulse = [](double x) {
            const double arg = 2.0 * cutoff * x;
            const double sinc = arg == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            const double w = (x + centre) / Taps;  // 0..1 across the impulse
            const double window = w <= 0 || w >= 1 ? 0.0
                                                   : 0.42 - 0.5 * std::cos(2 * std::numbers::pi * w) +
                                                         0.08 * std::cos(4 * std::numbers::pi * w);
            return sinc * window;
        };
        // Frame k of phase p spans x from k - p / kPhases - centre to one frame later, and
        // its slices' middles are whole numbers of 1 / kPhases frames, exactly in a double:
        // so the impulse is worked out once at each (a thirtieth of the sines and cosines,
        // which the web page's start waits for) and read from there, the same values.
        static_assert(kPhases % (2 * slices) == 0);
        constexpr int step = kPhases / slices;
        constexpr int lowest = -kPhases - kPhases * Taps / 2 + step / 2;
        constexpr int highest = kPhases * (Taps - 1) + step * (slices - 1) + step / 2 - kPhases * Taps / 2;
        std::vector<double> impulses(static_cast<std::size_t>(highest - lowest + 1));
        for (int n = lowest; n <= highest; ++n) {
            impulses[static_cast<std::size_t>(n - lowest)] = impulse(static_cast<double>(n) / kPhases);
        }
        std::vector<std::array<double, Taps>> rows(kPhases + 1);
        for (int p = 0; p <= kPhases; ++p) {
            auto& row = rows[static_cast<std::size_t>(p)];
            double sum = 0;
            for (int k = 0; k < Taps; ++k) {
                double integral = 0;
                for (int j = 0; j < slices; ++j) {
                    const int n = kPhases * k - p - kPhases * Taps / 2 + step * j + step / 2;
                    integral += impulses[static_cast<std::size_t>(n - lowest)];
                }
                row[static_cast<std::size_t>(k)] = integral / slices;
                sum += row[static_cast<std::size_t>(k)];
            }
            for (double& tap : row) {
                tap /= sum;
            }
        }
        return rows;
    }();
    return table;
}

}  // namespace

SquareSynth::SquareSynth(int sampleRate, float level)
    : framesPerTimerPeriod_(static_cast<double>(sampleRate) / static_cast<double>(kTimerHz)),
      amplitude_(static_cast<double>(level) * 32767.0) {}

void SquareSynth::prepare() {
    edgeTable<kTaps>();
}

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
    settled_ = false;
    // The band-limited impulse of an edge `at` frames (0 to 1) into the next frame: the
    // two tabulated positions around it, interpolated. Both rows add up to 1, so every
    // edge integrates to exactly `delta`.
    const auto& table = edgeTable<kTaps>();
    const double position = std::clamp(at, 0.0, 1.0) * kPhases;
    const int below = std::min(static_cast<int>(position), kPhases - 1);
    const double t = position - below;
    const auto& a = table[static_cast<std::size_t>(below)];
    const auto& b = table[static_cast<std::size_t>(below) + 1];
    for (int k = 0; k < kTaps; ++k) {
        const auto i = static_cast<std::size_t>(k);
        impulses_[static_cast<std::size_t>((head_ + k) & (kRing - 1))] += delta * (a[i] + t * (b[i] - a[i]));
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
    if (level_ == 0 && !settled_ &&
        std::all_of(impulses_.begin(), impulses_.end(), [](double v) { return v == 0; })) {
        integral_ = 0;  // settle rounding residue once the last edge has passed
        settled_ = true;
    }
    const double value = std::clamp(integral_ * amplitude_, -32768.0, 32767.0);
    return static_cast<std::int16_t>(std::lround(value));
}

std::size_t SquareSynth::render(std::span<std::int16_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (settled_) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), std::int16_t{0});
            return i;
        }
        out[i] = renderFrame();
    }
    return out.size();
}

}  // namespace mendrix
