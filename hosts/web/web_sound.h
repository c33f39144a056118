// Sound on the page: the playback runs on the page's steady clock from the start, so the
// show's timing is the same whether or not it is heard. Browsers start Web Audio only
// after a user gesture; from then on the frames rendered as the clock moves go to the
// page's audio node, which keeps a short lead of them to cover the gaps between the
// host's turns.
#pragma once

#include <cstdint>
#include <memory>

#include "console/playback.h"

namespace mendrix {

class Trace;

class WebSound {
public:
    // How often the host must render while a tone sounds, so that the page's audio node
    // never runs dry.
    static constexpr std::int64_t kFeedIntervalNanos = 5'000'000;

    explicit WebSound(Trace* trace) : trace_(trace) {}
    ~WebSound() { stop(); }
    WebSound(const WebSound&) = delete;
    WebSound& operator=(const WebSound&) = delete;

    // Starts driving `playback` from steady-clock time `nowNanos`, at the sample rate of
    // the page's audio context.
    void start(Playback& playback, std::int64_t nowNanos);
    void stop();

    // Moves the playback on to `nowNanos`; the frames go to the page once it is heard.
    void advanceTo(std::int64_t nowNanos);

    // Whether frames must reach the page soon: a tone sounds and the page plays sound.
    bool feeding() const;

private:
    Trace* trace_;
    Playback* playback_ = nullptr;
    std::unique_ptr<ClockedPlayback> clocked_;
};

}  // namespace mendrix
