/*
 * Keeps a Playback in step with a nanosecond clock by comparing the frames due with those already
 * played and making up the difference, rendered for a sink or merely advanced.
 */
#include "hosts/common/clocked_playback.h"

#include <algorithm>
#include <array>

namespace mendrix {

ClockedPlayback::ClockedPlayback(Playback& playback, std::int64_t frameZeroNanos)
    : playback_(playback), startNanos_(frameZeroNanos), clock_(playback.sampleRate()) {
    playback.setFrameZero(frameZeroNanos);
}

void ClockedPlayback::advanceTo(std::int64_t nanos,
                                const std::function<void(std::span<const std::int16_t>)>& sink) {
    // Counted from frame zero, not from the previous call, so a time already reached does nothing.
    const std::uint64_t due = clock_.framesBy(nanos - startNanos_);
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
        // 2500 frames due reach the sink as 1024, 1024 and 452.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        playback_.render(std::span(buffer.data(), n));
        sink(std::span<const std::int16_t>(buffer.data(), n));
        left -= n;
    }
}

}  // namespace mendrix
