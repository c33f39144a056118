// The show's host in a web page (WebAssembly): the page's canvas for the screen, Web Audio
// for the tones, the page's keyboard events, performance.now() and the browser's local
// time. The show's routine runs unchanged: a wait of the console suspends it and gives
// control back to the browser until an event for the host arrives or the wait is over
// (see web_bridge.h for the page's side).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/host.h"
#include "hosts/common/data_files.h"
#include "hosts/web/screen_text.h"
#include "hosts/web/web_sound.h"

namespace mendrix {

class Trace;

class WebHost final : public Host {
public:
    // Where the page puts the pictures it ships with.
    static constexpr const char* kPictureDir = "/pictures";
    // The longest single sleep: a wait with no deadline sleeps in turns of this.
    static constexpr std::int64_t kLongestSleepNanos = 60'000'000'000;

    WebHost();
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Host
    bool openDisplay() override;
    void present(const VideoFrame& frame) override;
    void closeDisplay() override;
    std::int64_t monotonicNanos() override;
    std::int64_t nanosSinceMidnight() override;
    void waitForInput(std::int64_t deadline, HostInput& input) override;
    bool idlePollsWaitForInput() override { return true; }  // the page sleeps at the board
    void startSound(Playback& playback) override;
    void stopSound() override;
    bool consoleRedirected() override;
    FileOpen openFile(std::string_view name) override;
    void tellUser(std::string_view line) override;

    // After the run: the canvas says that the show has ended, with the fatal report's
    // line if there was one.
    void showEnded();

private:
    // Takes the key events the page's keyboard holds; returns whether there were any.
    bool deliverQueued(HostInput& input);
    // Keeps the playback in step with the clock and writes the trace.
    void advanceSoundAndFlushTrace(std::int64_t now);

    // A line for the user: in the browser's console and on the page.
    void tellPage(const std::string& line);
    // Hands the page the screen's text when it changed.
    void showText(const VideoFrame& frame);

    std::unique_ptr<Trace> trace_;  // never null
    DataFileLookup files_;
    ScreenText text_;
    WebSound sound_;
    std::string told_;     // the fatal report's line, the only one the console tells
    std::string cause_;    // the host's own line on why a file could not be opened
    std::string picture_;  // the name of the picture file last opened, for the page's text
    bool open_ = false;
};

// The page's steady clock in nanoseconds.
std::int64_t webSteadyNanos();

}  // namespace mendrix
