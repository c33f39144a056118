// Sound on the page: the playback runs on the page's steady clock from the start, so the
// show's timing is the same whether or not it is heard. Browsers start Web Audio only
// after a user gesture; from then on the frames rendered as the clock moves go to the
// page's audio node, which keeps a short lead of them to cover the gaps between the
// host's turns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "console/playback.h"

namespace mendrix {

class Trace;

class WebSound {
public:
    // How often the host must render while a tone sounds, so that the page's audio node
    // never runs dry (sound.js holds back a little more than this). Each render is a wake
    // of the browser: sooner costs CPU, later delays what is heard.
    static constexpr std::int64_t kFeedIntervalNanos = 10'000'000;
    static constexpr std::int64_t kLeastFeedNanos = 4'000'000;

    explicit WebSound(Trace* trace) : trace_(trace) {}
    ~WebSound() { stop(); }
    WebSound(const WebSound&) = delete;
    WebSound& operator=(const WebSound&) = delete;

    // Starts driving `playback` from steady-clock time `nowNanos`, at the sample rate of
    // the page's audio context.
    void start(Playback& playback, std::int64_t nowNanos);
    void stop();

    // Moves the playback on to `nowNanos`; the frames go to the page once it is heard.
    // While it is heard, a look at the clock between two waits moves it on only when a
    // few milliseconds have passed (`always` does so at once): each hand-over of frames
    // costs the page a message to its audio node.
    void advanceTo(std::int64_t nowNanos, bool always);

    // Whether frames must reach the page soon: a tone sounds and the page plays sound.
    bool feeding() const;

private:
    Trace* trace_;
    Playback* playback_ = nullptr;
    std::unique_ptr<ClockedPlayback> clocked_;
    std::vector<std::int16_t> pending_;  // the frames of one advance
    std::int64_t lastAdvance_ = 0;
};

}  // namespace mendrix
