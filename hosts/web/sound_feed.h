// What the page's audio output is given, worked out from the playback alone: the frames of
// the queued tones rendered ahead, once, as soon as they are queued, so that the page
// plays them at their frames with nothing more from the show until the next change. Each
// hand-over holds the frames from its first one on and replaces whatever the page had
// from there on; after its last frame the page plays silence.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/playback.h"

namespace mendrix {

class SoundFeed {
public:
    // The most frames handed over at once, in seconds of sound: a longer tone goes in
    // parts, and the next part goes when the part before has this long left to play.
    static constexpr int kMostAheadSeconds = 2;
    static constexpr int kRefillSeconds = 1;

    struct HandOver {
        std::uint64_t first = 0;  // the playback's frame of frames[0]
        std::span<const std::int16_t> frames;
    };

    explicit SoundFeed(Playback& playback) : playback_(playback) {}

    // What the page must be given now, if anything: the frames from the first that
    // differs from what it has, up to the end of the tones queued (or of a part). Called
    // at each look at the clock, before the playback moves on to the clock's time.
    std::optional<HandOver> update();
    // The page has nothing: the next update hands over whatever is queued.
    void reset();
    // The playback's frame by which update must run again for the page to have the next
    // part of a long tone in time; nothing while the page has every queued frame.
    std::optional<std::uint64_t> refillFrame() const;

private:
    std::uint64_t framesOf(int seconds) const;

    Playback& playback_;
    bool fresh_ = true;  // the page has nothing yet
    std::uint64_t serial_ = 0;
    std::vector<std::int16_t> handed_;  // what the page has, from frame handedFrom_ on
    std::uint64_t handedFrom_ = 0;
    bool part_ = false;  // handed_ is a part of a longer tone
};

}  // namespace mendrix
