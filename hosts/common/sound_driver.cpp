#include "hosts/common/sound_driver.h"

namespace mendrix {

void SoundDriver::start(Playback& playback) {
    if (playback_ == &playback) {
        return;
    }
    stop();
    playback_ = &playback;
    playback.setGain(volume_.gain());
    clock_ = SampleClock(playback.sampleRate());
    observeTones();
}

void SoundDriver::setSampleRate(int sampleRate) {
    playback_->setSampleRate(sampleRate);
    clock_ = SampleClock(sampleRate);
    observeTones();  // at the new rate
}

void SoundDriver::stop() {
    if (playback_ == nullptr) {
        return;
    }
    clocked_.reset();
    playback_->setToneObserver({});
    playback_ = nullptr;
}

void SoundDriver::observeTones() {
    if (!toneHeard_) {
        return;
    }
    // The observer runs with playback locked, so it takes the rate with it.
    playback_->setToneObserver([this, clock = clock_](const ToneStart& tone) {
        toneHeard_(tone, heardZero_.load() + clock.nanosOf(tone.frame));
    });
}

std::int64_t SoundDriver::frameZeroAt(std::int64_t nowNanos, const SampleClock& clock) const {
    return nowNanos - clock.nanosOf(playback_->framesPlayed());
}

void SoundDriver::followClock(std::int64_t nowNanos) {
    const std::int64_t frameZero = frameZeroAt(nowNanos, clock_);
    heardZero_.store(frameZero);
    clocked_.emplace(*playback_, frameZero);
}

void SoundDriver::advanceTo(std::int64_t nanos, const Sink& sink) {
    if (clocked_) {
        clocked_->advanceTo(nanos, sink);
    }
}

void SoundDriver::renderBuffer(std::span<std::int16_t> out, std::int64_t nowNanos, int latencyFrames) {
    // The rate is the playback's own here: this thread does not share the host's copy.
    const SampleClock clock(playback_->sampleRate());
    const std::int64_t frameZero = frameZeroAt(nowNanos, clock);
    playback_->setFrameZero(frameZero);
    heardZero_.store(frameZero + clock.nanosOf(static_cast<std::uint64_t>(latencyFrames)));
    playback_->render(out);
}

}  // namespace mendrix
