/*
 * Drives a playback by the page's clock and, while the page plays sound, passes it tone frames
 * ahead of time. start ties the driver and the feed to one playback, advanceTo does the work at
 * each look at the clock, and stop undoes both; the feed exists only between start and stop.
 */
#include "hosts/web/web_sound.h"

#include "hosts/common/tone_trace.h"
#include "hosts/web/web_bridge.h"

namespace mendrix {

WebSound::WebSound(Trace& trace) : driver_(traceTones(trace)) {}

void WebSound::start(Playback& playback, std::int64_t nowNanos) {
    // Starting the playback already being driven changes nothing, so its clock is not set anew.
    if (driver_.playback() == &playback) {
        return;
    }
    stop();
    driver_.start(playback);
    // A rate of 0 or below leaves the driver's own rate in place.
    if (const int rate = mendrix_web_sound_rate(); rate > 0) {
        driver_.setSampleRate(rate);
    }
    driver_.followClock(nowNanos);
    feed_ = std::make_unique<SoundFeed>(playback);
}

void WebSound::stop() {
    if (driver_.playback() == nullptr) {
        return;
    }
    if (heard_) {
        mendrix_web_sound_stop();
        heard_ = false;
    }
    feed_.reset();
    driver_.stop();
}

void WebSound::advanceTo(std::int64_t nowNanos) {
    if (!feed_) {
        return;
    }
    // When sound comes or goes the feed is reset, before anything more is handed over.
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
                static_cast<double>(driver_.nanosOfFrame(static_cast<double>(handOver->first))) / 1e6);
        }
    }
    driver_.advanceTo(nowNanos);
}

std::optional<std::int64_t> WebSound::refillDue() const {
    if (!heard_ || !feed_) {
        return std::nullopt;
    }
    if (const auto frame = feed_->refillFrame()) {
        return driver_.nanosOfFrame(static_cast<double>(*frame));
    }
    return std::nullopt;
}

}  // namespace mendrix
