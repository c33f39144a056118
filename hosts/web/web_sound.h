// Sound on the page: the playback runs on the page's steady clock from the start, so the
// show's timing is the same whether or not it is heard. Browsers start Web Audio only
// after a user gesture; from then on each tone's frames are rendered ahead as soon as it
// is queued and go to the page with their frame, which plays them at that frame on the
// audio context's clock: the show need not wake while a tone sounds. The playback keeps
// what it rendered ahead, so that moving it on with the clock renders nothing again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "console/playback.h"
#include "hosts/common/sound_driver.h"
#include "hosts/web/sound_feed.h"

namespace mendrix {

class Trace;

class WebSound {
public:
    explicit WebSound(Trace& trace);
    ~WebSound() { stop(); }
    WebSound(const WebSound&) = delete;
    WebSound& operator=(const WebSound&) = delete;

    // Starts driving `playback` from steady-clock time `nowNanos`, at the sample rate of
    // the page's audio context.
    void start(Playback& playback, std::int64_t nowNanos);
    void stop();

    // At each look at the clock: hands the page the frames of the tones queued since the
    // last look, then moves the playback on to `nowNanos`.
    void advanceTo(std::int64_t nowNanos);

    // When the host must look at the clock again for the page to get the next part of a
    // tone too long to hand over at once; nothing otherwise.
    std::optional<std::int64_t> refillDue() const;

private:
    SoundDriver driver_;
    std::unique_ptr<SoundFeed> feed_;
    bool heard_ = false;  // the page plays sound: it has what the feed handed over
};

}  // namespace mendrix
