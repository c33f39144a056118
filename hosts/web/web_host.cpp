#include "hosts/web/web_host.h"

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console/palette.h"
#include "console/screen.h"
#include "console/time_units.h"
#include "hosts/common/trace.h"
#include "hosts/web/web_bridge.h"
#include "hosts/web/web_frame.h"
#include "hosts/web/web_keyboard.h"

namespace mendrix {
namespace {

// The canvas's frame outlives every host: the page may draw it on an animation frame
// after the run that made it is over, and draw it again when the canvas is resized.
WebCanvas& canvas() {
    static WebCanvas kept;
    return kept;
}

// The trace goes to the browser's console line by line, as standard output does here.
std::unique_ptr<Trace> traceIfWanted() {
    std::FILE* out = mendrix_web_trace_wanted() != 0 ? fdopen(dup(STDOUT_FILENO), "w") : nullptr;
    if (out == nullptr) {
        return std::make_unique<Trace>();
    }
    return std::make_unique<FileTrace>(out);
}

// The page's keyboard outlives every run: once the show has ended it starts the next.
WebKeyboard& pageKeyboard() {
    static WebKeyboard keyboard;
    return keyboard;
}

// Why the page could not fetch a picture, as the site answered.
std::string siteHint(std::string_view name) {
    const std::string file(name);
    const int status = mendrix_web_fetch_status(file.c_str());
    const std::string hint = "the file " + file;
    if (status < 0) {
        return hint + " is not one the page fetches";
    }
    if (status >= 300) {
        return hint + " is not on the site (HTTP " + std::to_string(status) + ")";
    }
    return hint + " could not be fetched from the site";
}

// Tells the page the steps by which it draws a frame (web_bridge.h).
void show(const std::optional<CanvasDraw>& draw) {
    if (!draw) {
        return;
    }
    const PixelRect& put = draw->put;
    mendrix_web_put_frame(canvas().pixels().data(), put.x, put.y, put.width, put.height);
    if (!draw->enlargeFrom.empty()) {
        const PixelRect& from = draw->enlargeFrom;
        const PixelRect& to = draw->enlargeTo;
        mendrix_web_enlarge_frame(draw->enlargedWidth, draw->enlargedHeight, from.x, from.y, from.width,
                                  from.height, to.x, to.y, to.width, to.height);
    }
    const PixelRect& picture = draw->picture;
    const PixelRect& redrawn = draw->redrawn;
    mendrix_web_paint_frame(draw->fromEnlarged ? 1 : 0, draw->smooth ? 1 : 0, picture.x, picture.y,
                            picture.width, picture.height, redrawn.x, redrawn.y, redrawn.width,
                            redrawn.height);
}

}  // namespace

std::int64_t webSteadyNanos() {
    return static_cast<std::int64_t>(std::llround(mendrix_web_now_ms() * 1e6));
}

WebHost::WebHost()
    : trace_(traceIfWanted()), files_("mendrix", DataFiles({kPictureDir}), &siteHint), sound_(*trace_) {
    pageKeyboard().runStarts();
    trace_->note(webSteadyNanos(), "start");
}

WebHost::~WebHost() {
    pageKeyboard().runEnds();
    sound_.stop();
    trace_->flush();
}

// --- Display ---------------------------------------------------------------------------

bool WebHost::openDisplay() {
    open_ = true;
    return true;
}

void WebHost::present(const VideoFrame& frame) {
    show(canvas().present(frame));
    showText(frame);
    const std::int64_t now = webSteadyNanos();
    trace_->present(now);
    advanceSoundAndFlushTrace(now);
}

void WebHost::closeDisplay() {
    open_ = false;
}

void WebHost::showEnded() {
    Screen ended;
    drawEndedScreen(ended, told_, cause_, mendrix_web_touch() != 0);
    const VideoFrame frame{ended, kDefaultPalette, ended.takeChanged()};
    show(canvas().present(frame));
    showText(frame);
}

void WebHost::showText(const VideoFrame& frame) {
    if (text_.update(frame)) {
        const std::u32string& text = text_.text();
        static_assert(sizeof(char32_t) == sizeof(std::uint32_t));
        const CellRect picture = text_.picture().value_or(CellRect{});
        mendrix_web_text(reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                         picture.top, picture.left, picture.bottom, picture.right, picture_.c_str());
    }
}

// --- Clocks ----------------------------------------------------------------------------

std::int64_t WebHost::monotonicNanos() {
    const std::int64_t now = webSteadyNanos();
    advanceSoundAndFlushTrace(now);
    return now;
}

std::int64_t WebHost::nanosSinceMidnight() {
    advanceSoundAndFlushTrace(webSteadyNanos());
    const auto nanos = static_cast<std::int64_t>(std::llround(mendrix_web_ms_since_midnight() * 1e6));
    return std::clamp<std::int64_t>(nanos, 0, kNanosPerDay - 1);
}

void WebHost::advanceSoundAndFlushTrace(std::int64_t now) {
    sound_.advanceTo(now);
    trace_->flush();
}

// --- Input -----------------------------------------------------------------------------

void WebHost::waitForInput(std::int64_t deadline, HostInput& input) {
    bool delivered = deliverQueued(input);
    while (!delivered) {
        const std::int64_t now = webSteadyNanos();
        if (now >= deadline) {
            break;
        }
        advanceSoundAndFlushTrace(now);
        // The page has every queued tone's frames: the browser may sleep until the
        // deadline or the next event, but for the next part of a very long tone.
        std::int64_t wake = std::min(deadline, now + kLongestSleepNanos);
        if (const auto refill = sound_.refillDue()) {
            wake = std::min(wake, std::max(*refill, now));
        }
        mendrix_web_sleep(static_cast<double>(wake - now) / 1e6);
        delivered = deliverQueued(input);
    }
    advanceSoundAndFlushTrace(webSteadyNanos());
}

bool WebHost::deliverQueued(HostInput& input) {
    const std::vector<HostKeyEvent> events = pageKeyboard().take();
    for (const HostKeyEvent& key : events) {
        trace_->keyEvent(webSteadyNanos(), key.event, key.hostKey);
        input.keyEvent(key.event);
    }
    return !events.empty();
}

// --- Sound -----------------------------------------------------------------------------

void WebHost::startSound(Playback& playback) {
    trace_->clockMidnight(webSteadyNanos(), playback.clockMidnight());
    sound_.start(playback, webSteadyNanos());
}

void WebHost::stopSound() {
    sound_.stop();
}

// --- Files and the user ----------------------------------------------------------------

bool WebHost::consoleRedirected() {
    return false;  // a person looks at the page
}

FileOpen WebHost::openFile(std::string_view name) {
    picture_ = std::string(name);  // the show opens only its pictures
    // Told as the desktop tells its missing files, with what the site answered.
    return files_.open(name, [this](std::string_view line) {
        cause_ = std::string(line);
        tellPage(cause_);
    });
}

void WebHost::tellUser(std::string_view line) {
    told_ = std::string(line);
    tellPage(told_);
}

void WebHost::tellPage(const std::string& line) {
    mendrix_web_tell(line.c_str());
    trace_->note(webSteadyNanos(), [&line] { return "told " + line; });
}

}  // namespace mendrix

extern "C" EMSCRIPTEN_KEEPALIVE std::int32_t mendrix_web_input(std::int32_t type, std::int32_t flags,
                                                               const char* code, const char* key) {
    return mendrix::pageKeyboard().input(type, flags, code, key);
}

// The page's canvas is now width x height pixels: the last frame is drawn whole at that size.
extern "C" EMSCRIPTEN_KEEPALIVE void mendrix_web_canvas_resized(int width, int height) {
    mendrix::show(mendrix::canvas().resize(width, height));
}
