#include "hosts/web/web_sound.h"

#include <span>

#include "hosts/sdl/trace.h"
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

void WebSound::advanceTo(std::int64_t nowNanos) {
    if (!clocked_) {
        return;
    }
    // Silence needs no frames: the page's node plays silence when it has none.
    if (playback_->silent() || mendrix_web_sound_heard() == 0) {
        clocked_->advanceTo(nowNanos);
        return;
    }
    clocked_->advanceTo(nowNanos, [](std::span<const std::int16_t> frames) {
        mendrix_web_sound_write(frames.data(), static_cast<int>(frames.size()));
    });
}

bool WebSound::feeding() const {
    return playback_ != nullptr && !playback_->silent() && mendrix_web_sound_heard() != 0;
}

}  // namespace mendrix
