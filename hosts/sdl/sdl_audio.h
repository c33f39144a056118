// Sound: an SDL audio device whose callback renders the playback, 48000 Hz mono 16-bit
// asked for, with a short buffer so that a tone sounds soon after it is accepted. When no
// device can be had, or the one in use goes away, the show goes on silently: the playback
// is then driven by the steady clock, from the frames already played on, so that its
// timing (and so the show's) stays the same.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "console/playback.h"

namespace mendrix {

class Trace;

class SdlAudio {
public:
    static constexpr int kWantedRate = 48000;
    static constexpr int kWantedBufferFrames = 512;

    // `tellUser` gets the one line about sound that is lost; `trace` may be null.
    SdlAudio(std::function<void(std::string_view)> tellUser, Trace* trace);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts driving `playback` at steady-clock time `nowNanos`.
    void start(Playback& playback, std::int64_t nowNanos);
    // Stops driving it; the audio callback has returned for good when this returns.
    void stop();

    // Without a device: moves the playback on to `nowNanos`. With one, does nothing.
    void advanceTo(std::int64_t nowNanos);
    // Takes SDL_AUDIODEVICEREMOVED for the device in use; ignores every other event.
    void handleEvent(const SDL_Event& event, std::int64_t nowNanos);

    bool started() const { return playback_ != nullptr; }
    bool hasDevice() const { return device_ != 0; }
    SDL_AudioDeviceID device() const { return device_; }
    int bufferFrames() const { return bufferFrames_.load(); }

private:
    static void SDLCALL fill(void* self, Uint8* stream, int length);
    void goSilent(std::int64_t nowNanos);
    void observeTones();

    std::function<void(std::string_view)> tellUser_;
    Trace* trace_;
    Playback* playback_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    std::atomic<int> bufferFrames_{0};  // read by the callback, known once the device is open
    std::unique_ptr<ClockedPlayback> clocked_;
    // The steady-clock time of frame 0 of the playback, for the trace's tone times; set
    // by whichever thread drives the playback.
    std::atomic<std::int64_t> frameZeroNanos_{0};
};

// The steady clock in nanoseconds (CLOCK_MONOTONIC).
std::int64_t steadyNanos();

}  // namespace mendrix
