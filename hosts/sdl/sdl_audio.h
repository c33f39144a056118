// Sound: an SDL audio device whose callback renders the playback, 48000 Hz mono 16-bit
// asked for, with a short buffer so that a tone sounds soon after it is accepted. When no
// device can be had, or the one in use goes away, the show goes on silently: the playback
// is then driven by the steady clock, from the frames already played on, so that its
// timing (and so the show's) stays the same.
//
// An open device keeps SDL's audio thread waking for every buffer, paused or not, so the
// device is closed after a short silence and opened again as soon as a tone waits; the
// playback's frames stand still meanwhile, as nothing sounds, and its first buffer again
// places them on the clock. Devices are opened and closed on a thread of their own, one
// after the other, so that an opening never meets the device that a closing still holds,
// and the show's thread never waits for a sound server: while a device is on its way, the
// tones wait for it a little, and then play on the steady clock, from when the device was
// asked for, as if it had come then; its first buffer, when it comes, takes them over from
// the frame they have reached. So a slow server costs the sound of the tones before it
// comes, never their places on the clock. A long timed wait (the title's pause, the
// opened envelope's) lets the device rest too, but has it opened again a second before
// its end, when the next board's tones come: they find it open and settled.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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
    // Returns when every device given so far has been closed.
    void waitForClosings();
    // Returns when every device given has been closed, and the thread has ended.
    void finish();
    // When a device was last closed (steady clock), or -1.
    std::int64_t lastClosed() const { return lastClosed_.load(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable closed_;
    std::vector<SDL_AudioDeviceID> waiting_;
    bool closing_ = false;  // one is being closed
    bool finishing_ = false;
    std::atomic<std::int64_t> lastClosed_{-1};
    std::thread thread_;
};

// Opens audio devices on a thread of its own, so that a sound server that answers late
// never holds the show's thread. Some drivers have one device only, which cannot be opened
// again before its closing has finished: an opening that fails waits for the closings
// under way, and is tried again a few times. The thread sleeps while there is nothing to do.
class DeviceKeeper {
public:
    // How often an opening is tried before it fails, and the pause before each new try.
    static constexpr int kOpenTries = 4;
    static constexpr std::int64_t kFirstRetryNanos = 50'000'000;  // doubled at each try

    struct Opened {
        SDL_AudioDeviceID device = 0;  // 0: it failed, for `error`
        SDL_AudioSpec obtained{};
        std::string driver;  // SDL's name of its audio driver
        std::string error;
        int tries = 0;
    };

    // Called on the keeper's thread with a device just opened, paused, and whether it has
    // the rate asked for; whatever it does, the device plays from then on.
    using Started = std::function<void(SDL_AudioDeviceID device, bool rateAsAsked)>;

    // `done` is called on the keeper's thread when an opening is over.
    explicit DeviceKeeper(Started started, std::function<void()> done = {})
        : started_(std::move(started)), done_(std::move(done)) {}
    ~DeviceKeeper();
    DeviceKeeper(const DeviceKeeper&) = delete;
    DeviceKeeper& operator=(const DeviceKeeper&) = delete;

    // Opens a device and sets it playing. One opening at a time: its outcome is taken
    // before the next is asked for.
    void open(const SDL_AudioSpec& wanted, int allowedChanges);
    // The opening's outcome, once it is over; the device is the caller's from then on.
    std::optional<Opened> takeOpened();
    // `device` must be paused already, so that its callback runs no more.
    void close(SDL_AudioDeviceID device);
    // Returns when every request has been done; a device opened and not taken is closed.
    // Its callback has returned for good then.
    void finish();
    // When a device was last closed (steady clock), or -1.
    std::int64_t lastClosed() const { return closer_.lastClosed(); }

private:
    struct Request {
        SDL_AudioSpec wanted{};
        int allowedChanges = 0;
    };
    void run();
    Opened openNow(const Request& request);

    Started started_;
    std::function<void()> done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Request> waiting_;
    std::optional<Opened> opened_;
    bool finishing_ = false;
    bool subsystem_ = false;  // the keeper's thread started SDL's audio
    DeviceCloser closer_;
    std::thread thread_;
};

class SdlAudio {
public:
    static constexpr int kWantedRate = 48000;
    static constexpr int kWantedBufferSamples = 512;
    // How long the playback stays silent before the device is closed.
    static constexpr std::int64_t kIdleCloseNanos = 250'000'000;
    // How long tones wait for a device on its way before they play on the clock: longer
    // than a sound server takes to open one when it answers at once.
    static constexpr std::int64_t kOpenGraceNanos = 60'000'000;
    // A wait at least this long is one after which the show's sounds come (a pause of the
    // show); the device is opened again this long before its end.
    static constexpr std::int64_t kLongWaitNanos = 2'000'000'000;
    static constexpr std::int64_t kOpenAheadNanos = 1'000'000'000;
    // How often the main thread looks at the playback while tones sound, when nothing else
    // wakes it sooner (the fade's waits do, every clock tick).
    static constexpr std::int64_t kSoundingLookNanos = 100'000'000;

    // `tellUser` gets the one line about sound that is lost; `trace` writes nothing when tracing is off.
    // `wake`, when set, is called from another thread when the main thread has something
    // to do: a tone's trace line to write in time, a device that came.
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
    // Main thread, as it starts to wait for input until `deadline` (INT64_MAX: none): a long
    // wait tells that sounds are due at its end.
    void waitsUntil(std::int64_t deadline, std::int64_t nowNanos);
    // Takes SDL_AUDIODEVICEREMOVED for the device in use; ignores every other event.
    void handleEvent(const SDL_Event& event, std::int64_t nowNanos);

    bool started() const { return driver_.playback() != nullptr; }
    bool hasDevice() const { return device_ != 0; }
    // A device is on its way.
    bool opening() const { return opening_; }
    // Closed for a silence, to be opened again at the next tone.
    bool resting() const { return resting_; }
    SDL_AudioDeviceID device() const { return device_; }

private:
    static void SDLCALL fill(void* self, Uint8* stream, int length);
    // Asks the keeper for a device for the playback.
    void askForDevice(std::int64_t nowNanos);
    // Takes the device asked for, if it came (or tells that it cannot be had).
    void takeDevice(std::int64_t nowNanos);
    // On the keeper's thread: a device came; it drives the playback at once unless the
    // clock does, or its rate is not the playback's.
    void deviceStarted(bool rateAsAsked);
    // Pauses the device in use and gives it to the keeper to close.
    void letDeviceGo();
    // With `driving_` held: once the device has taken the playback over from the clock, the
    // clock is left; returns whether it was.
    bool retireClock();
    bool mayRest() const;
    void goSilent(std::int64_t nowNanos);

    std::function<void(std::string_view)> tellUser_;
    Trace& trace_;
    bool heard_;  // the volume is above 0
    SoundDriver driver_;
    SDL_AudioDeviceID device_ = 0;
    std::string driverName_;  // SDL's audio driver, once a device came
    bool resting_ = false;
    bool opening_ = false;
    bool everOpened_ = false;            // a device came once: the next is one "again"
    bool lost_ = false;                  // the show goes on without sound for good
    std::int64_t openAsked_ = 0;         // when the device on its way was asked for
    std::int64_t soundsDue_ = -1;        // the end of the long wait under way, or -1
    std::int64_t silentSince_ = -1;      // main thread's first sight of the current silence
    std::int64_t openedNanos_ = 0;       // when the device in use was opened
    std::atomic<int> bufferSamples_{0};  // read by the callback, known once the device is open
    // Who drives the playback while a device comes: the clock, or the device's callback.
    // The callback renders only once it may, and the clock stops before it does.
    std::mutex driving_;
    bool clockDrives_ = false;   // the show's thread moves the playback on by the clock
    bool deviceDrives_ = false;  // the device's callback renders it
    bool handOver_ = false;      // the device's next buffer takes the playback over from the clock
    DeviceKeeper keeper_;
};

// The steady clock in nanoseconds (CLOCK_MONOTONIC).
std::int64_t steadyNanos();

}  // namespace mendrix
