// The real program's host on SDL2: a window for the screen, an audio device for the
// tones, the window's keyboard for input, the system's clocks. See sdl_video.h,
// sdl_audio.h, sdl_keys.h and trace.h for each part. Only the host's own files and its
// tests include this; the program's entry sees sdl_host.h, which holds nothing of SDL.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "console/host.h"
#include "hosts/common/data_files.h"
#include "hosts/common/trace.h"
#include "hosts/sdl/fatal_box.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/sdl/sdl_video.h"

namespace mendrix {

class SdlHost final : public Host {
public:
    // The trace as MENDRIX_TRACE asks.
    explicit SdlHost(Scaling scaling = Scaling::Sharp, SoundVolume volume = {});
    // With this trace (null: one that writes nothing).
    explicit SdlHost(std::unique_ptr<Trace> trace, Scaling scaling = Scaling::Sharp, SoundVolume volume = {});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Host
    bool openDisplay() override;
    void present(const VideoFrame& frame) override;
    void closeDisplay() override;
    std::int64_t monotonicNanos() override;
    std::int64_t nanosSinceMidnight() override;
    void waitForInput(std::int64_t deadline, HostInput& input) override;
    bool idlePollsWaitForInput() override { return true; }
    void startSound(Playback& playback) override;
    void stopSound() override;
    bool consoleRedirected() override;
    FileOpen openFile(std::string_view name) override;
    void tellUser(std::string_view line) override;
    void tellFatalReport(std::string_view line, const FatalCause& cause) override;

    // The parts, for tests and tools.
    const SdlVideo& video() const { return video_; }
    SdlVideo& video() { return video_; }
    const SdlAudio& audio() const { return audio_; }
    SdlKeyTranslator& keys() { return keys_; }

    // Wakes the main thread's wait from any thread, as a quit signal or a tone's trace line
    // does (for tools and tests).
    static void wakeFromAnyThread();

    // The longest single sleep while waiting for input without a window (tests only): how
    // soon a quit signal is seen there. With a window, a quit signal wakes the wait.
    static constexpr int kLongestSleepMillis = 100;
    // How long input may wait in the system unasked for when the console only looks for
    // what is pending.
    static constexpr std::int64_t kPumpIntervalNanos = 1'000'000;

private:
    struct Library {
        Library();
        ~Library();
    };

    // What a key event came to: its events for the show, a switch of full screen.
    void take(const KeyOutcome& outcome);

    void handle(const SDL_Event& event);
    // Handles the events in SDL's queue, after asking the system for new ones if `pump`.
    void handleQueued(bool pump);
    void quit();
    // After a fatal report, once the window is gone: the reason in a message box, unless
    // the program was asked to end or standard error is a terminal.
    void showFatalReason();
    // Keeps the clocked playback in step and writes the trace's waiting lines.
    void advanceSoundAndFlushTrace(std::int64_t now);

    Library library_;               // first in, last out: SDL itself
    std::unique_ptr<Trace> trace_;  // never null
    DataFileLookup files_;
    SdlVideo video_;
    SdlAudio audio_;
    SdlKeyTranslator keys_;
    HostInput* input_ = nullptr;  // while waitForInput runs
    std::int64_t lastPump_ = 0;   // when the system was last asked for input
    bool delivered_ = false;
    bool quitAsked_ = false;                  // the window was closed, or a quit signal came
    std::optional<std::string> fatalReport_;  // the fatal report's line, once made
    std::optional<DamagedFile> damaged_;      // the file it is about, if one was found
};

}  // namespace mendrix
