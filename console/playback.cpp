#include "console/playback.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "console/time_units.h"

namespace mendrix {

Playback::Playback(int sampleRate) : sampleRate_(sampleRate), synth_(sampleRate) {}

void Playback::setSampleRate(int sampleRate) {
    // A host sets the rate before it drives playback, on its own thread.
    SquareSynth::prepare();
    std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    synth_ = SquareSynth(sampleRate);
    stepPhase_ = 0;
}

int Playback::sampleRate() const {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

void Playback::setClock(std::int64_t midnightNanos) {
    clockMidnight_.store(midnightNanos);
}

std::int64_t Playback::clockMidnight() const {
    return clockMidnight_.load();
}

std::int64_t Playback::nanosOfClockStep(std::int64_t step) const {
    return clockMidnight() + nanosOfStep(step);
}

void Playback::setFrameZero(std::int64_t nanos) {
    std::lock_guard lock(mutex_);
    frameZero_ = nanos;
}

void Playback::alignLocked() {
    if (!frameZero_ || queue_.sounding()) {
        return;
    }
    // The next frame's place on the clock, in timer periods x sample rate: the same for
    // the same frame zero, so that setting it again changes nothing.
    __extension__ using Wide = __int128;
    const auto rate = static_cast<Wide>(sampleRate_);
    const Wide zero = static_cast<Wide>(*frameZero_ - clockMidnight_.load()) * kTimerHz * rate;
    Wide at = zero / kNanosPerSecond;
    if (zero < 0 && zero % kNanosPerSecond != 0) {
        --at;
    }
    at += static_cast<Wide>(frames_) * kTimerHz;
    const Wide stepUnits = static_cast<Wide>(kTimerPeriodsPerStep) * rate;
    Wide last = at / stepUnits;  // the boundary at or before the frame
    if (at < 0 && at % stepUnits != 0) {
        --last;
    }
    stepPhase_ = static_cast<std::uint64_t>(at - last * stepUnits);
    nextStep_ = static_cast<std::int64_t>(last) + 1;
}

bool Playback::readyForTone() const {
    std::lock_guard lock(mutex_);
    return queue_.ready();
}

std::uint64_t Playback::readySerial() const {
    std::lock_guard lock(mutex_);
    return readySerial_;
}

std::uint32_t Playback::stepsBeforeReady() const {
    std::lock_guard lock(mutex_);
    if (queue_.waitingCount() >= 2 || queue_.soundingStepsLeft() <= 2) {
        return 0;
    }
    return queue_.soundingStepsLeft() - 2u;
}

void Playback::accept(const Tone& tone, std::int64_t firstStep) {
    std::lock_guard lock(mutex_);
    queue_.accept(tone, firstStep);
    ++queueSerial_;
}

void Playback::silence() {
    std::lock_guard lock(mutex_);
    queue_.silence();
    ++queueSerial_;
    synth_.setPitch(0, 0);
}

bool Playback::silent() const {
    std::lock_guard lock(mutex_);
    return !queue_.sounding() && queue_.waitingCount() == 0;
}

void Playback::render(std::span<std::int16_t> out) {
    std::lock_guard lock(mutex_);
    renderLocked(out);
}

void Playback::advance(std::uint64_t frames) {
    // Nothing is heard, so only the queue moves: from tone step to tone step, not frame by
    // frame. The synthesiser then restarts from the tone sounding at the end.
    std::lock_guard lock(mutex_);
    alignLocked();
    const auto stepUnits =
        static_cast<std::uint64_t>(kTimerPeriodsPerStep) * static_cast<std::uint64_t>(sampleRate_);
    const auto perFrame = static_cast<std::uint64_t>(kTimerHz);
    std::uint64_t left = frames;
    while (left > 0) {
        // Frames until the next step boundary falls inside a frame.
        const std::uint64_t toBoundary = (stepUnits - stepPhase_ + perFrame - 1) / perFrame;
        if (toBoundary > left) {
            stepPhase_ += left * perFrame;
            frames_ += left;
            break;
        }
        stepPhase_ += toBoundary * perFrame - stepUnits;
        frames_ += toBoundary;
        left -= toBoundary;
        const double offset = 1.0 - static_cast<double>(stepPhase_) / static_cast<double>(perFrame);
        stepQueue(static_cast<double>(frames_ - 1) + offset, false);
    }
    synthStale_ = true;
}

void Playback::stepQueue(double frame, bool toSynth) {
    const double offset = frame - std::floor(frame);
    const bool wasReady = queue_.ready();
    const auto before = queue_.sounding();
    const std::int64_t step = nextStep_++;
    if (auto started = queue_.step(step)) {
        if (toSynth) {
            synth_.setPitch(started->frequency == 0 ? 0 : soundedPitch(started->frequency), offset);
        }
        if (observer_) {
            observer_({frame, started->frequency, started->steps, step});
        }
    } else if (before && !queue_.sounding() && toSynth) {
        synth_.setPitch(0, offset);
    }
    if (!wasReady && queue_.ready()) {
        ++readySerial_;
    }
}

std::uint64_t Playback::framesPlayed() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<std::int16_t> Playback::renderQueued(std::size_t most) const {
    // A copy renders ahead with the same code, so its frames are the ones this playback
    // would render; it tells no observer.
    Playback ahead;
    {
        std::lock_guard lock(mutex_);
        ahead.sampleRate_ = sampleRate_;
        ahead.queue_ = queue_;
        ahead.synth_ = synth_;
        ahead.stepPhase_ = stepPhase_;
        ahead.nextStep_ = nextStep_;
        ahead.clockMidnight_.store(clockMidnight_.load());
        ahead.frameZero_ = frameZero_;
        ahead.frames_ = frames_;
        ahead.synthStale_ = synthStale_;
    }
    ahead.alignLocked();
    std::vector<std::int16_t> out;
    std::int16_t frame = 0;
    while (out.size() < most && (ahead.queue_.sounding() || ahead.queue_.waitingCount() > 0)) {
        ahead.renderLocked(std::span(&frame, 1));
        out.push_back(frame);
    }
    for (int k = 0; k < SquareSynth::kSettleFrames && out.size() < most; ++k) {
        ahead.renderLocked(std::span(&frame, 1));
        out.push_back(frame);
    }
    return out;
}

std::uint64_t Playback::queueSerial() const {
    std::lock_guard lock(mutex_);
    return queueSerial_;
}

void Playback::setToneObserver(std::function<void(const ToneStart&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void Playback::renderLocked(std::span<std::int16_t> out) {
    // Time is counted exactly in timer periods x sample rate: each frame adds kTimerHz,
    // each tone step takes kTimerPeriodsPerStep x sampleRate.
    alignLocked();
    const auto stepUnits =
        static_cast<std::uint64_t>(kTimerPeriodsPerStep) * static_cast<std::uint64_t>(sampleRate_);
    if (synthStale_ && !out.empty()) {
        // Output is heard again after a stretch that was only counted: the wave restarts
        // with the tone sounding now.
        synth_ = SquareSynth(sampleRate_);
        if (const auto tone = queue_.sounding(); tone && tone->frequency != 0) {
            synth_.setPitch(soundedPitch(tone->frequency), 0);
        }
        synthStale_ = false;
    }
    const auto perFrame = static_cast<std::uint64_t>(kTimerHz);
    std::size_t done = 0;
    while (done < out.size()) {
        // The frames before the one in which the next step boundary falls go in one run.
        const std::uint64_t boundaryFrame = (stepUnits - stepPhase_ + perFrame - 1) / perFrame;
        const auto run =
            static_cast<std::size_t>(std::min<std::uint64_t>(boundaryFrame - 1, out.size() - done));
        synth_.render(out.subspan(done, run));
        stepPhase_ += run * perFrame;
        frames_ += run;
        done += run;
        if (done == out.size()) {
            break;
        }
        stepPhase_ += perFrame - stepUnits;
        // The boundary lies this far into the frame.
        const double offset = 1.0 - static_cast<double>(stepPhase_) / static_cast<double>(perFrame);
        stepQueue(static_cast<double>(frames_) + offset, true);
        out[done] = synth_.renderFrame();
        ++frames_;
        ++done;
    }
}

void ClockedPlayback::advanceTo(std::int64_t nanos,
                                const std::function<void(std::span<const std::int16_t>)>& sink) {
    const auto rate = static_cast<std::int64_t>(playback_.sampleRate());
    const std::int64_t elapsed = nanos - startNanos_;
    if (elapsed <= 0) {
        return;
    }
    // Frames due by now; 128-bit so that days of uptime do not overflow.
    __extension__ using Wide = __int128;
    const auto due = static_cast<std::uint64_t>(static_cast<Wide>(elapsed) * rate / kNanosPerSecond);
    const std::uint64_t played = playback_.framesPlayed();
    if (due <= played) {
        return;
    }
    if (!sink) {
        playback_.advance(due - played);
        return;
    }
    std::array<std::int16_t, 1024> buffer{};
    std::uint64_t left = due - played;
    while (left > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        playback_.render(std::span(buffer.data(), n));
        sink(std::span<const std::int16_t>(buffer.data(), n));
        left -= n;
    }
}

std::int64_t ClockedPlayback::nanosOfFrame(double frame) const {
    return startNanos_ +
           static_cast<std::int64_t>(frame * static_cast<double>(kNanosPerSecond) / sampleRate_);
}

}  // namespace mendrix
