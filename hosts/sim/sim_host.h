// A host on a virtual clock: the whole show runs deterministically, as fast as the
// machine allows. Input comes from a script of timed key events; the tones are logged as
// they start; the screen can be looked at, at any moment and at chosen virtual times.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "console/host.h"
#include "console/palette.h"
#include "console/playback.h"
#include "console/screen.h"
#include "console/time_units.h"
#include "hosts/common/data_files.h"
#include "hosts/common/sound_driver.h"
#include "hosts/common/sound_volume.h"

namespace mendrix {

struct TimedKeyEvent {
    std::int64_t at = 0;  // virtual nanoseconds since the start
    KeyEvent event;
};

struct LoggedTone {
    std::int64_t at = 0;  // virtual nanoseconds at which its first step began
    int frequency = 0;
    std::uint16_t steps = 0;
};

// The keyboard's automatic repeat: the first repeat half a second after the press, then
// thirty a second.
inline constexpr std::int64_t kKeyRepeatDelay = kNanosPerSecond / 2;
inline constexpr std::int64_t kKeyRepeatPeriod = kNanosPerSecond / 30;

// A key held down from `from` to `to`, repeating automatically; its events are made as
// time passes, so a hold of hours costs no memory.
struct HeldKey {
    KeyEvent press;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t repeatDelay = kKeyRepeatDelay;
    std::int64_t repeatPeriod = kKeyRepeatPeriod;
};

struct SimOptions {
    std::int64_t startOfDay = 12 * kNanosPerSecond * 3600;  // local time at virtual 0
    std::vector<TimedKeyEvent> keys;                        // in time order
    std::optional<std::int64_t> until;                      // end the run at this time
    bool redirected = false;                                // as if input came from a file
    bool displayFails = false;                              // no screen to be had
    bool soundFails = false;                                // no sound device: no log, no WAV
    bool recordSound = false;
    SoundVolume volume;  // the listener's: the WAV's samples follow it
    bool logTones = true;
    // A poll that keeps finding nothing, with no tone sounding, waits until the next key,
    // shot or the end of the run, as a host on real time sleeps until a key; when false,
    // each such poll moves the clock by its own short wait.
    bool idleWaitsJump = true;
    // When set, called for each tone as it starts instead of keeping it in tones().
    std::function<void(const LoggedTone&)> onTone;
    // When set with recordSound, called with the sound as it is made instead of keeping
    // it in sound(), so that a run of hours keeps none of it.
    std::function<void(std::span<const std::int16_t>)> onSound;
    // Keys held down, each made event by event as time passes; at equal times the events
    // of `keys` come first.
    std::vector<HeldKey> holds;
    std::vector<std::filesystem::path> dataDirs = {"."};
};

class SimHost final : public Host {
public:
    explicit SimHost(SimOptions options);
    ~SimHost() override;

    // Host
    bool openDisplay() override;
    void present(const VideoFrame& frame) override;
    void closeDisplay() override;
    std::int64_t monotonicNanos() override { return now_; }
    std::int64_t nanosSinceMidnight() override;
    void waitForInput(std::int64_t deadline, HostInput& input) override;
    void startSound(Playback& playback) override;
    void stopSound() override;
    bool idlePollsWaitForInput() override { return options_.idleWaitsJump; }
    bool consoleRedirected() override { return options_.redirected; }
    FileOpen openFile(std::string_view name) override;
    void tellUser(std::string_view line) override;
    void tellFatalReport(std::string_view line, const FatalCause& cause) override;

    // Observation.
    std::int64_t now() const { return now_; }
    bool timedOut() const { return timedOut_; }
    const std::vector<LoggedTone>& tones() const { return tones_; }
    const std::vector<std::int16_t>& sound() const { return sound_; }
    int soundRate() const { return Playback::kDefaultSampleRate; }
    const std::vector<std::string>& toldUser() const { return told_; }
    // Copies of the screen and palette as last presented (blank and the default colours
    // before the first present); they outlive the console.
    const Screen& screen() const;
    const Palette& palette() const;

    // Calls `observer` once virtual time reaches `at`, with the screen as shown then.
    using Snapshot = std::function<void(std::int64_t at, const Screen&, const Palette&)>;
    void snapshotAt(std::int64_t at, Snapshot observer);
    // Calls `observer` after every present.
    void onPresent(Snapshot observer) { presentObserver_ = std::move(observer); }
    // Adds key events during a run (from an observer, say); kept in time order.
    void addKey(const TimedKeyEvent& key);

private:
    void advanceTo(std::int64_t t);  // runs the snapshots due on the way
    void moveClock(std::int64_t t);  // virtual time and playback
    bool deliverDue(HostInput& input);
    std::optional<std::int64_t> nextEventTime() const;
    // Where a held key is: its next event and whether that is the press, a repeat or the
    // release, or done.
    struct HoldState {
        std::int64_t next = 0;
        enum Phase { Press, Repeating, Released } phase = Press;
    };
    // The held key whose event comes first, if any is still to come.
    std::optional<std::size_t> nextHold() const;
    KeyEvent takeHeldEvent(std::size_t hold);  // the event of holds[hold] due at its `next`
    // What the sound driver tells of each tone: kept or handed on, as the options ask.
    SoundDriver::ToneHeard toneLog();

    SimOptions options_;
    DataFileLookup files_;
    std::int64_t now_ = 0;
    std::size_t nextKey_ = 0;
    std::vector<HoldState> holdStates_;  // one for each of options_.holds
    bool timedOut_ = false;
    bool displayOpen_ = false;
    std::unique_ptr<Screen> shown_ = std::make_unique<Screen>();  // as last presented
    Palette shownPalette_ = kDefaultPalette;
    SoundDriver driver_;
    std::vector<LoggedTone> tones_;
    std::vector<std::int16_t> sound_;
    std::vector<std::string> told_;
    std::vector<std::pair<std::int64_t, Snapshot>> snapshots_;  // sorted by time
    Snapshot presentObserver_;
};

}  // namespace mendrix
