/*
 * Renders the playback's queued tones up to two seconds ahead and works out which of those frames
 * the page still lacks. update compares each new rendering with handed_, the record of what the
 * page holds, and hands over only the tail that differs. reset empties that record, and
 * refillFrame gives the frame at which update's own refill test comes true.
 */
#include "hosts/web/sound_feed.h"

#include <algorithm>

namespace mendrix {

std::optional<SoundFeed::HandOver> SoundFeed::update() {
    const std::uint64_t serial = playback_.queueSerial();
    const std::uint64_t now = playback_.framesPlayed();
    const std::uint64_t handedEnd = handedFrom_ + handed_.size();
    const bool refill = part_ && now + framesOf(kRefillSeconds) >= handedEnd;
    // After a reset the serial may still match tones the page has dropped, so only silence counts
    // then.
    if (fresh_ ? playback_.silent() : serial == serial_ && !refill) {
        return std::nullopt;
    }
    serial_ = serial;
    const auto most = static_cast<std::size_t>(framesOf(kMostAheadSeconds));
    std::vector<std::int16_t> frames = playback_.renderQueued(most);
    part_ = frames.size() == most;
    // Frames the page has already are not sent again: only from the first that differs,
    // or from the end of what it has.
    std::size_t same = 0;
    if (!fresh_ && now >= handedFrom_ && now <= handedEnd) {
        const auto have = std::span(handed_).subspan(static_cast<std::size_t>(now - handedFrom_));
        same = static_cast<std::size_t>(
            std::mismatch(frames.begin(), frames.end(), have.begin(), have.end()).first - frames.begin());
        // A shorter rendering that matches as far as it goes is still handed over, as an empty
        // span, so that the page falls silent there.
        if (same == frames.size() && same == have.size()) {
            handed_ = std::move(frames);
            handedFrom_ = now;
            return std::nullopt;
        }
    }
    fresh_ = false;
    handed_ = std::move(frames);
    handedFrom_ = now;
    // The span views handed_, so it holds only until the next update or reset.
    return HandOver{now + same, std::span(handed_).subspan(same)};
}

std::uint64_t SoundFeed::framesOf(int seconds) const {
    return static_cast<std::uint64_t>(seconds) * static_cast<std::uint64_t>(playback_.sampleRate());
}

void SoundFeed::reset() {
    fresh_ = true;
    handed_.clear();
    part_ = false;
}

std::optional<std::uint64_t> SoundFeed::refillFrame() const {
    if (!part_) {
        return std::nullopt;
    }
    const std::uint64_t end = handedFrom_ + handed_.size();
    const std::uint64_t lead = framesOf(kRefillSeconds);
    // Stops at 0, since the unsigned difference would wrap.
    return end > lead ? end - lead : 0;
}

}  // namespace mendrix
