// Sound: an SDL audio device whose callback renders the playback, 48000 Hz mono 16-bit
// asked for, with a short buffer so that a tone sounds soon after it is accepted. When no
// device can be had, or the one in use goes away, the show goes on silently: the playback
// is then driven by the steady clock, from the frames already played on, so that its
// timing (and so the show's) stays the same.
//
// An open device keeps SDL's audio thread waking for every buffer, paused or not, so the
// device is closed after a short silence and opened again as soon as a tone waits; the
// playback's frames stand still meanwhile, as nothing sounds, and its first buffer again
// places them on the clock.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/outcome.h"
#include "console/playback.h"
#include "hosts/common/sound_driver.h"
#include "hosts/common/sound_volume.h"

namespace mendrix {

class Trace;

// Closes audio devices on a thread of its own, in order: closing can wait for a sound
// server to play out what it holds (more than a second with some), which the show's thread
// must not. The thread sleeps while there is nothing to close.
class DeviceCloser {
public:
    DeviceCloser() = default;
    ~DeviceCloser();
    DeviceCloser(const DeviceCloser&) = delete;
    DeviceCloser& operator=(const DeviceCloser&) = delete;

    // `device` must be paused already, so that its callback runs no more.
    void close(SDL_AudioDeviceID device);
    // Returns when every device given has been closed.
    void finish();
    // When a device was last closed (steady clock), or -1.
    std::int64_t lastClosed() const { return lastClosed_.load(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<SDL_AudioDeviceID> waiting_;
    bool finishing_ = false;
    std::atomic<std::int64_t> lastClosed_{-1};
    std::thread thread_;
};

class SdlAudio {
public:
    static constexpr int kWantedRate = 48000;
    static constexpr int kWantedBufferSamples = 512;
    // How long the playback stays silent before the device is closed.
    static constexpr std::int64_t kIdleCloseNanos = 250'000'000;
    // How often the main thread looks at the playback while tones sound, when nothing else
    // wakes it sooner (the fade's waits do, every clock tick).
    static constexpr std::int64_t kSoundingLookNanos = 100'000'000;

    // `tellUser` gets the one line about sound that is lost; `trace` writes nothing when tracing is off.
    // `wake`, when set, is called from the audio thread after a tone's trace line is told
    // while the main thread sleeps too long to write it in time.
    // At `volume` 0 no device is opened: the steady clock drives the playback from the start.
    SdlAudio(std::function<void(std::string_view)> tellUser, Trace& trace, void (*wake)() = nullptr,
             SoundVolume volume = {});
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts driving `playback` at steady-clock time `nowNanos`.
    void start(Playback& playback, std::int64_t nowNanos);
    // Stops driving it; the audio callback has returned for good when this returns.
    void stop();

    // Main thread, often: without a device, moves the playback on to `nowNanos`; with
    // one, closes it after a silence and opens it again when a tone waits.
    void advanceTo(std::int64_t nowNanos);
    // When advanceTo must be called next, at the latest (INT64_MAX: not before a tone).
    std::int64_t nextLook(std::int64_t nowNanos) const;
    // Takes SDL_AUDIODEVICEREMOVED for the device in use; ignores every other event.
    void handleEvent(const SDL_Event& event, std::int64_t nowNanos);

    bool started() const { return driver_.playback() != nullptr; }
    bool hasDevice() const { return device_ != 0; }
    // Closed for a silence, to be opened again at the next tone.
    bool resting() const { return resting_; }
    SDL_AudioDeviceID device() const { return device_; }

private:
    static void SDLCALL fill(void* self, Uint8* stream, int length);
    // Opens the device for the playback; a failure gives SDL's reason.
    Outcome<void> openDevice(std::int64_t nowNanos);
    static bool mayRest();
    void goSilent(std::int64_t nowNanos);

    std::function<void(std::string_view)> tellUser_;
    Trace& trace_;
    bool heard_;  // the volume is above 0
    SoundDriver driver_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    bool resting_ = false;
    std::int64_t silentSince_ = -1;      // main thread's first sight of the current silence
    std::int64_t openedNanos_ = 0;       // when the device in use was opened
    std::atomic<int> bufferSamples_{0};  // read by the callback, known once the device is open
    DeviceCloser closer_;
};

// The steady clock in nanoseconds (CLOCK_MONOTONIC).
std::int64_t steadyNanos();

}  // namespace mendrix
