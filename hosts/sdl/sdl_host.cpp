#include "hosts/sdl/sdl_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "console/time_units.h"
#include "hosts/sdl/sdl_host_impl.h"
#include "hosts/sdl/sdl_signals.h"
#include "hosts/sdl/sound_library.h"

namespace mendrix {
namespace {

// A file or a pipe rather than a terminal, a device or a socket (how a desktop starts a
// program): then no person reads the console there.
bool isFileOrPipe(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode));
}

// The event that wakes the host's wait (after a quit signal, or a tone's trace line to
// write); it carries nothing.
std::atomic<Uint32> wakeEventType{0};
// Held by a wake while SDL passes it on to the window, and by the main thread while it
// destroys the window: SDL's wake reads the window's data, which the destruction frees,
// without a lock of its own between the two (window_end_guard.h tells the rest).
std::mutex wakeMutex;

void wakeTheHost() {
    SDL_Event event{};
    event.type = wakeEventType.load();
    if (event.type != 0) {
        const std::lock_guard lock(wakeMutex);
        SDL_PushEvent(&event);
    }
}

// Whole milliseconds from `now` to `deadline`, rounded up so that a wait does not end
// just short of its deadline and spin; -1 (no limit) for a deadline beyond SDL's reach.
int millisUntil(std::int64_t now, std::int64_t deadline) {
    const std::int64_t millis = (deadline - now) / 1'000'000 + 1;
    return millis > std::numeric_limits<int>::max() / 2 ? -1 : static_cast<int>(millis);
}

}  // namespace

SdlHost::Library::Library() {
    // The quit signals are the program's own business (sdl_signals.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_APP_NAME, "Mendrix");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Mendrix");
    quietenSoundLibrary();
    SDL_Init(SDL_INIT_EVENTS);
    wakeEventType.store(SDL_RegisterEvents(1));
    setQuitWake(&wakeTheHost);
}

SdlHost::Library::~Library() {
    setQuitWake(nullptr);
    wakeEventType.store(0);
    SDL_Quit();
}

void SdlHost::wakeFromAnyThread() {
    wakeTheHost();
}

std::unique_ptr<Host> makeSdlHost(Scaling scaling, SoundVolume volume) {
    return std::make_unique<SdlHost>(scaling, volume);
}

SdlHost::SdlHost(Scaling scaling, SoundVolume volume) : SdlHost(Trace::fromEnvironment(), scaling, volume) {}

SdlHost::SdlHost(std::unique_ptr<Trace> trace, Scaling scaling, SoundVolume volume)
    : trace_(trace ? std::move(trace) : std::make_unique<Trace>()),
      files_("mendrix", DataFiles(defaultDataDirs())),
      video_(scaling),
      audio_([this](std::string_view line) { tellUser(line); }, *trace_, &wakeTheHost, volume) {
    trace_->note(steadyNanos(), "start");
}

SdlHost::~SdlHost() {
    audio_.stop();
    closeDisplay();
    trace_->flush();
}

// --- Display ---------------------------------------------------------------------------

bool SdlHost::openDisplay() {
    if (video_.isOpen()) {
        return true;
    }
    if (const Outcome<void> opened = video_.open("Mendrix"); !opened) {
        tellUser("mendrix: no display to open a window on (" + opened.error() + ")");
        trace_->note(steadyNanos(), [&] { return "no display: " + opened.error(); });
        return false;
    }
    SDL_StartTextInput();
    trace_->note(steadyNanos(), [this] {
        const SDL_Rect where = video_.currentPictureRect();
        return "display driver=" + std::string(SDL_GetCurrentVideoDriver()) +
               " renderer=" + video_.rendererName() + " picture=" + std::to_string(where.w) + "x" +
               std::to_string(where.h);
    });
    return true;
}

void SdlHost::present(const VideoFrame& frame) {
    video_.present(frame);
    const std::int64_t now = steadyNanos();
    trace_->present(now);
    advanceSoundAndFlushTrace(now);
}

void SdlHost::closeDisplay() {
    if (video_.isOpen()) {
        SDL_StopTextInput();
        {
            const std::lock_guard lock(wakeMutex);
            video_.close();
        }
        showFatalReason();
    }
}

void SdlHost::showFatalReason() {
    if (!fatalReport_ || quitAsked_ || quitSignalled() || !fatalBoxWanted()) {
        return;
    }
    const std::string text = fatalBoxText(*fatalReport_, files_.lastMissing(), damaged_);
    fatalReport_.reset();
    trace_->note(steadyNanos(), [&] {
        std::string line = "fatal box " + text;  // one trace line
        std::replace(line.begin(), line.end(), '\n', ' ');
        return line;
    });
    trace_->flush();
    // Nothing is left to end cleanly but the box: a quit signal ends the program at once.
    endAtOnceOnQuitSignals();
    if (!showFatalBox(text)) {
        trace_->note(steadyNanos(), [] { return "no fatal box: " + std::string(SDL_GetError()); });
    }
}

// --- Clocks ----------------------------------------------------------------------------

std::int64_t SdlHost::monotonicNanos() {
    const std::int64_t now = steadyNanos();
    advanceSoundAndFlushTrace(now);
    return now;
}

std::int64_t SdlHost::nanosSinceMidnight() {
    advanceSoundAndFlushTrace(steadyNanos());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now.tv_sec);
#else
    localtime_r(&now.tv_sec, &local);
#endif
    const std::int64_t seconds = local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    // A leap second (tm_sec 60) stays within the day.
    return std::min(seconds * kNanosPerSecond + now.tv_nsec, kNanosPerDay - 1);
}

void SdlHost::advanceSoundAndFlushTrace(std::int64_t now) {
    audio_.advanceTo(now);
    trace_->flush();
}

// --- Input -----------------------------------------------------------------------------

void SdlHost::waitForInput(std::int64_t deadline, HostInput& input) {
    input_ = &input;
    delivered_ = false;
    std::int64_t now = steadyNanos();
    audio_.waitsUntil(deadline, now);
    advanceSoundAndFlushTrace(now);
    // A wait to come looks for new input itself when it starts, so only a wait that is
    // over already has to ask the system for it here, and not again within a millisecond
    // (asking costs a dozen system calls; the console asks again and again while it polls).
    const bool over = now >= deadline || !video_.isOpen();
    handleQueued(over && now - lastPump_ >= kPumpIntervalNanos);
    while (!delivered_) {
        now = steadyNanos();
        advanceSoundAndFlushTrace(now);
        if (now >= deadline) {
            break;
        }
        // Asleep until input, the deadline, or the sound's next need of the main thread
        // (none once it rests); a quit signal wakes the wait with an event of its own.
        const std::int64_t until = std::min(deadline, audio_.nextLook(now));
        trace_->flush(video_.isOpen() ? until
                                      : std::min(until, now + std::int64_t{kLongestSleepMillis} * 1'000'000));
        if (video_.isOpen()) {
            SDL_Event event;
            const bool got = SDL_WaitEventTimeout(&event, millisUntil(now, until)) == 1;
            lastPump_ = steadyNanos();
            if (got) {
                handle(event);
            }
            handleQueued(false);  // what came with it, and a quit signal
        } else {
            // No window: nothing to wait for but the clock and the signals.
            const int millis = millisUntil(now, until);
            std::this_thread::sleep_for(std::chrono::milliseconds(
                millis < 0 ? kLongestSleepMillis : std::min(millis, kLongestSleepMillis)));
            handleQueued(true);
        }
    }
    advanceSoundAndFlushTrace(steadyNanos());
    input_ = nullptr;
}

void SdlHost::handleQueued(bool pump) {
    if (pump) {
        SDL_PumpEvents();
        lastPump_ = steadyNanos();
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        handle(event);
    }
    video_.redrawIfNeeded();
    if (quitSignalled()) {
        quit();
    }
}

void SdlHost::handle(const SDL_Event& event) {
    if (const auto outcome = keys_.translate(event)) {
        take(*outcome);
        if (event.type != SDL_WINDOWEVENT) {
            return;
        }
    }
    switch (event.type) {
        case SDL_QUIT: quit(); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                quit();
            } else {
                video_.handleEvent(event);
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: video_.handleEvent(event); break;
        case SDL_AUDIODEVICEREMOVED: audio_.handleEvent(event, steadyNanos()); break;
        default: break;
    }
}

void SdlHost::take(const KeyOutcome& outcome) {
    if (outcome.toggleFullScreen) {
        video_.toggleFullScreen();
    }
    for (const HostKeyEvent& key : outcome.forShow) {
        trace_->keyEvent(steadyNanos(), key.event, key.hostKey);
        if (input_ != nullptr) {
            input_->keyEvent(key.event);
            delivered_ = true;
        }
    }
}

void SdlHost::quit() {
    quitAsked_ = true;
    trace_->note(steadyNanos(), "quit");
    if (input_ != nullptr) {
        input_->quitRequested();
        delivered_ = true;
    }
}

// --- Sound -----------------------------------------------------------------------------

void SdlHost::startSound(Playback& playback) {
    trace_->clockMidnight(steadyNanos(), playback.clockMidnight());
    audio_.start(playback, steadyNanos());
}

void SdlHost::stopSound() {
    audio_.stop();
}

// --- Files and the user ----------------------------------------------------------------

bool SdlHost::consoleRedirected() {
    return isFileOrPipe(STDIN_FILENO) || isFileOrPipe(STDOUT_FILENO);
}

FileOpen SdlHost::openFile(std::string_view name) {
    return files_.open(name, [this](std::string_view line) { tellUser(line); });
}

void SdlHost::tellFatalReport(std::string_view line, const FatalCause& cause) {
    damaged_ = files_.damaged(cause);
    if (damaged_) {
        tellUser("mendrix: " + damagedFileLine(*damaged_));
    }
    tellUser(line);
    fatalReport_ = std::string(line);
}

void SdlHost::tellUser(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    trace_->note(steadyNanos(), [line] { return "told " + std::string(line); });
}

}  // namespace mendrix
