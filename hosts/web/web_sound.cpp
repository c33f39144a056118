#include "hosts/web/web_sound.h"

#include <span>

#include "hosts/common/trace.h"
#include "hosts/web/web_bridge.h"

namespace mendrix {

void WebSound::start(Playback& playback, std::int64_t nowNanos) {
    if (playback_ == &playback) {
        return;
    }
    stop();
    playback_ = &playback;
    if (const int rate = mendrix_web_sound_rate(); rate > 0) {
        playback.setSampleRate(rate);
    }
    playback.setToneObserver([this, rate = playback.sampleRate(), nowNanos](const ToneStart& tone) {
        const auto at = nowNanos + static_cast<std::int64_t>(tone.frame * 1e9 / rate);
        trace_->toneStarted(at, tone.frequency, tone.steps, tone.step);
    });
    clocked_ = std::make_unique<ClockedPlayback>(playback, nowNanos);
    feed_ = std::make_unique<SoundFeed>(playback);
}

void WebSound::stop() {
    if (playback_ == nullptr) {
        return;
    }
    if (heard_) {
        mendrix_web_sound_stop();
        heard_ = false;
    }
    feed_.reset();
    clocked_.reset();
    playback_->setToneObserver({});
    playback_ = nullptr;
}

void WebSound::advanceTo(std::int64_t nowNanos) {
    if (!clocked_) {
        return;
    }
    if (const bool heard = mendrix_web_sound_heard() != 0; heard != heard_) {
        heard_ = heard;
        feed_->reset();
    }
    // The tones queued since the last look go before the playback moves: a tone accepted
    // then starts at the first step after that look, as the playback will count it.
    if (heard_) {
        if (const auto handOver = feed_->update()) {
            mendrix_web_sound_write(
                handOver->frames.data(), static_cast<int>(handOver->frames.size()),
                static_cast<double>(handOver->first),
                static_cast<double>(clocked_->nanosOfFrame(static_cast<double>(handOver->first))) / 1e6);
        }
    }
    if (heard_ && !playback_->silent()) {
        // Rendered, not only counted, so that the next hand-over starts from the wave's
        // exact state; the frames themselves went to the page already.
        clocked_->advanceTo(nowNanos, [](std::span<const std::int16_t>) {});
    } else {
        clocked_->advanceTo(nowNanos);
    }
}

std::optional<std::int64_t> WebSound::refillDue() const {
    if (!heard_ || !feed_) {
        return std::nullopt;
    }
    if (const auto frame = feed_->refillFrame()) {
        return clocked_->nanosOfFrame(static_cast<double>(*frame));
    }
    return std::nullopt;
}

}  // namespace mendrix
