#include "hosts/web/web_sound.h"

#include <span>

#include "hosts/trace/trace.h"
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
    if (trace_ != nullptr) {
        const int rate = playback.sampleRate();
        playback.setToneObserver([this, rate, nowNanos](const ToneStart& tone) {
            const auto at = nowNanos + static_cast<std::int64_t>(tone.frame * 1e9 / rate);
            trace_->toneStarted(at, tone.frequency, tone.steps);
        });
    }
    clocked_ = std::make_unique<ClockedPlayback>(playback, nowNanos);
}

void WebSound::stop() {
    if (playback_ == nullptr) {
        return;
    }
    clocked_.reset();
    playback_->setToneObserver({});
    playback_ = nullptr;
}

void WebSound::advanceTo(std::int64_t nowNanos, bool always) {
    if (!clocked_) {
        return;
    }
    // Silence needs no frames: the page's node plays silence when it has none.
    if (playback_->silent() || mendrix_web_sound_heard() == 0) {
        clocked_->advanceTo(nowNanos);
        lastAdvance_ = nowNanos;
        return;
    }
    if (!always && nowNanos - lastAdvance_ < kLeastFeedNanos) {
        return;
    }
    lastAdvance_ = nowNanos;
    // One hand-over per turn: each one costs the page a message to its audio node.
    pending_.clear();
    clocked_->advanceTo(nowNanos, [this](std::span<const std::int16_t> frames) {
        pending_.insert(pending_.end(), frames.begin(), frames.end());
    });
    if (!pending_.empty()) {
        mendrix_web_sound_write(pending_.data(), static_cast<int>(pending_.size()));
    }
}

bool WebSound::feeding() const {
    return playback_ != nullptr && !playback_->silent() && mendrix_web_sound_heard() != 0;
}

}  // namespace mendrix
