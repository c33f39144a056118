#include "hosts/sdl/sdl_audio.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "hosts/common/tone_trace.h"
#include "hosts/common/trace.h"

namespace mendrix {

std::int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// --- The closer's and the keeper's threads ----------------------------------------------

DeviceCloser::~DeviceCloser() {
    finish();
}

void DeviceCloser::close(SDL_AudioDeviceID device) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(device);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void DeviceCloser::waitForClosings() {
    std::unique_lock lock(mutex_);
    closed_.wait(lock, [this] { return waiting_.empty() && !closing_; });
}

namespace {

// Has a worker's thread do what it was given and end, and waits for it; the worker may be
// given more afterwards, which starts its thread again.
void endWorker(std::mutex& mutex, std::condition_variable& wake, bool& finishing, std::thread& thread) {
    {
        std::lock_guard lock(mutex);
        finishing = true;
        wake.notify_one();
    }
    if (thread.joinable()) {
        thread.join();
    }
    std::lock_guard lock(mutex);
    finishing = false;
}

}  // namespace

void DeviceCloser::finish() {
    endWorker(mutex_, wake_, finishing_, thread_);
}

void DeviceCloser::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;
        }
        const SDL_AudioDeviceID device = waiting_.front();
        waiting_.erase(waiting_.begin());
        closing_ = true;
        lock.unlock();
        SDL_CloseAudioDevice(device);
        lastClosed_.store(steadyNanos());
        lock.lock();
        closing_ = false;
        closed_.notify_all();
    }
}

DeviceKeeper::~DeviceKeeper() {
    finish();
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void DeviceKeeper::open(const SDL_AudioSpec& wanted, int allowedChanges) {
    std::lock_guard lock(mutex_);
    waiting_.push_back({wanted, allowedChanges});
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

std::optional<DeviceKeeper::Opened> DeviceKeeper::takeOpened() {
    std::lock_guard lock(mutex_);
    std::optional<Opened> opened = std::move(opened_);
    opened_.reset();
    return opened;
}

void DeviceKeeper::close(SDL_AudioDeviceID device) {
    closer_.close(device);
}

void DeviceKeeper::finish() {
    endWorker(mutex_, wake_, finishing_, thread_);
    std::unique_lock lock(mutex_);
    if (opened_ && opened_->device != 0) {
        SDL_PauseAudioDevice(opened_->device, 1);
        closer_.close(opened_->device);
    }
    opened_.reset();
    lock.unlock();
    closer_.finish();
}

void DeviceKeeper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            SDL_TLSCleanup();  // what SDL keeps for this thread (its error text), which it does not free
                               // itself
            return;
        }
        const Request request = waiting_.front();
        waiting_.erase(waiting_.begin());
        lock.unlock();
        Opened opened = openNow(request);
        if (opened.device != 0) {
            if (started_) {
                started_(opened.device, opened.obtained.freq == request.wanted.freq);
            }
            SDL_PauseAudioDevice(opened.device, 0);
        }
        lock.lock();
        opened_ = std::move(opened);
        if (done_) {
            done_();
        }
    }
}

DeviceKeeper::Opened DeviceKeeper::openNow(const Request& request) {
    Opened opened;
    if (!subsystem_) {
        subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!subsystem_) {
            opened.error = SDL_GetError();  // no driver: trying again would not find one
            return opened;
        }
    }
    std::int64_t pause = kFirstRetryNanos;
    for (int attempt = 1;; ++attempt) {
        opened.tries = attempt;
        opened.device =
            SDL_OpenAudioDevice(nullptr, 0, &request.wanted, &opened.obtained, request.allowedChanges);
        if (opened.device != 0) {
            const char* driver = SDL_GetCurrentAudioDriver();
            opened.driver = driver != nullptr ? driver : "";
            return opened;
        }
        opened.error = SDL_GetError();
        if (attempt == kOpenTries) {
            return opened;
        }
        // A driver of one device still closing the one before: it is free once that is
        // closed. A server waking up, a device another program is letting go: a moment
        // later it may be there.
        closer_.waitForClosings();
        std::unique_lock lock(mutex_);
        if (finishing_) {
            return opened;
        }
        if (attempt > 1) {
            wake_.wait_for(lock, std::chrono::nanoseconds(pause), [this] { return finishing_; });
            pause *= 2;
        }
    }
}

// --- The device for the playback --------------------------------------------------------

SdlAudio::SdlAudio(std::function<void(std::string_view)> tellUser, Trace& trace, void (*wake)(),
                   SoundVolume volume)
    : tellUser_(std::move(tellUser)),
      trace_(trace),
      heard_(!volume.silent()),
      driver_(traceTones(trace, wake), volume),
      keeper_([this](SDL_AudioDeviceID /*device*/, bool rateAsAsked) { deviceStarted(rateAsAsked); },
              [this, wake] {
                  // Tones waiting for the device: the main thread takes it at once. Else its
                  // next look does, soon enough (see nextLook).
                  if (wake != nullptr && !driver_.playback()->silent()) {
                      wake();
                  }
              }) {}

SdlAudio::~SdlAudio() {
    stop();
}

void SdlAudio::start(Playback& playback, std::int64_t nowNanos) {
    if (driver_.playback() == &playback) {
        return;
    }
    stop();
    driver_.start(playback);
    lost_ = false;
    everOpened_ = false;
    if (!heard_) {
        trace_.note(nowNanos, "sound off");
        goSilent(nowNanos);
        return;
    }
    askForDevice(nowNanos);
}

void SdlAudio::askForDevice(std::int64_t nowNanos) {
    // The rate stays the one the playback was first given, so that its frames keep counting
    // the same time when the device comes again.
    const bool rateSet = driver_.playback()->framesPlayed() > 0 || everOpened_ || driver_.followsClock();
    SDL_AudioSpec wanted{};
    wanted.freq = rateSet ? driver_.playback()->sampleRate() : kWantedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kWantedBufferSamples;
    wanted.callback = &SdlAudio::fill;
    wanted.userdata = this;
    keeper_.open(wanted, rateSet ? SDL_AUDIO_ALLOW_SAMPLES_CHANGE
                                 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    opening_ = true;
    openAsked_ = nowNanos;
}

void SdlAudio::takeDevice(std::int64_t nowNanos) {
    std::optional<DeviceKeeper::Opened> opened = keeper_.takeOpened();
    if (!opened) {
        return;
    }
    opening_ = false;
    if (opened->device == 0) {
        tellUser_(everOpened_
                      ? "mendrix: the sound device cannot be had again (" + opened->error +
                            "); the show goes on without sound"
                      : "mendrix: no sound device (" + opened->error + "); the show goes on without sound");
        goSilent(nowNanos);
        return;
    }
    const int rate = driver_.playback()->sampleRate();
    const bool rateSet = driver_.playback()->framesPlayed() > 0 || everOpened_ || driver_.followsClock();
    if (opened->obtained.freq != rate && rateSet) {
        // The playback ran on the clock while the device came, at the rate it had: a device at
        // that rate is asked for again.
        SDL_PauseAudioDevice(opened->device, 1);
        keeper_.close(opened->device);
        askForDevice(nowNanos);
        return;
    }
    if (opened->obtained.freq != rate) {
        driver_.setSampleRate(opened->obtained.freq);  // its callback renders nothing yet
    }
    {
        std::lock_guard lock(driving_);
        // While the clock drives, it goes on until the device's first buffer, which takes
        // the frames over from where the clock has brought them by then: a tone due before
        // it keeps its place on the clock's grid.
        handOver_ = clockDrives_;
        deviceDrives_ = !clockDrives_;
    }
    const bool again = everOpened_;
    everOpened_ = true;
    device_ = opened->device;
    driverName_ = opened->driver;
    bufferSamples_.store(opened->obtained.samples);
    openedNanos_ = nowNanos;
    resting_ = false;
    silentSince_ = -1;
    trace_.note(nowNanos, [&] {
        return std::string(again ? "sound again" : "sound") + " driver=" + driverName_ +
               " rate=" + std::to_string(opened->obtained.freq) +
               " buffer=" + std::to_string(opened->obtained.samples) +
               (opened->tries > 1 ? " tries=" + std::to_string(opened->tries) : std::string());
    });
    SDL_PauseAudioDevice(device_, 0);
}

void SdlAudio::deviceStarted(bool rateAsAsked) {
    std::lock_guard lock(driving_);
    if (!clockDrives_ && rateAsAsked) {
        deviceDrives_ = true;
    }
}

void SdlAudio::letDeviceGo() {
    SDL_PauseAudioDevice(device_, 1);  // the callback has returned, and runs no more
    {
        std::lock_guard lock(driving_);
        retireClock();
        deviceDrives_ = false;
        handOver_ = false;
    }
    keeper_.close(device_);
    device_ = 0;
}

void SdlAudio::stop() {
    if (!started()) {
        return;
    }
    if (device_ != 0) {
        letDeviceGo();
    }
    keeper_.finish();
    {
        std::lock_guard lock(driving_);
        deviceDrives_ = false;
        clockDrives_ = false;
        handOver_ = false;
    }
    opening_ = false;
    resting_ = false;
    silentSince_ = -1;
    driver_.stop();
}

void SdlAudio::goSilent(std::int64_t nowNanos) {
    if (device_ != 0) {
        letDeviceGo();
    }
    lost_ = true;
    resting_ = false;
    std::lock_guard lock(driving_);
    if (!driver_.followsClock()) {
        driver_.followClock(nowNanos);
        clockDrives_ = true;
    }
    driver_.advanceTo(nowNanos);
}

void SdlAudio::advanceTo(std::int64_t nowNanos) {
    if (!started()) {
        return;
    }
    if (opening_) {
        takeDevice(nowNanos);
    }
    if (driver_.followsClock()) {
        std::lock_guard lock(driving_);
        if (!retireClock()) {  // unless the device has taken the playback over
            driver_.advanceTo(nowNanos);
        }
    }
    if (lost_) {
        return;
    }
    const bool silent = driver_.playback()->silent();
    const bool soundsNear = soundsDue_ >= 0 && nowNanos >= soundsDue_ - kOpenAheadNanos;
    if (device_ == 0) {
        if (silent && !(soundsNear && !opening_)) {
            return;
        }
        if (silent) {
            askForDevice(nowNanos);  // ahead of the sounds at the end of a long wait
            return;
        }
        if (!opening_) {
            askForDevice(nowNanos);  // a tone after a rest
        } else if (!driver_.followsClock() && nowNanos - openAsked_ >= kOpenGraceNanos) {
            // The device is late: the tones go on by the clock, and it takes them over when it
            // comes; unless it came just now and plays them already.
            std::lock_guard lock(driving_);
            if (!deviceDrives_) {
                // On the clock from when the device was asked for, as if it had come then:
                // the tones keep their places on the clock's grid (the first one has not
                // sounded yet, wherever it is due), and none is pushed behind a late one.
                trace_.note(nowNanos, "sound late");
                driver_.followClock(openAsked_);
                driver_.advanceTo(nowNanos);
                clockDrives_ = true;
            }
        }
        return;
    }
    if (!silent) {
        silentSince_ = -1;
    } else if (silentSince_ < 0) {
        silentSince_ = nowNanos;
    } else if (nowNanos - silentSince_ >= kIdleCloseNanos && mayRest() && !soundsNear) {
        // No callback after this; the closing itself, which may wait for a sound server to
        // play out its buffer, goes on beside the show.
        letDeviceGo();
        resting_ = true;
        trace_.note(nowNanos, "sound resting");
    }
}

bool SdlAudio::retireClock() {
    if (!clockDrives_ || !deviceDrives_) {
        return false;
    }
    driver_.leaveClock();
    clockDrives_ = false;
    return true;
}

bool SdlAudio::mayRest() const {
    // SDL's disk driver starts its file anew at each opening, and would lose what it wrote.
    return driverName_ != "disk";
}

std::int64_t SdlAudio::nextLook(std::int64_t nowNanos) const {
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    if (!started()) {
        return kNever;
    }
    const bool silent = driver_.playback()->silent();
    // Tones waiting for a device on its way play on the clock once it is late. A device that
    // comes wakes the main thread.
    if (opening_ && !silent && !driver_.followsClock()) {
        return openAsked_ + kOpenGraceNanos;
    }
    // A device on its way with nothing to play yet is taken (or its failure told) soon.
    if (opening_ && silent) {
        return nowNanos + kSoundingLookNanos;
    }
    // While tones sound: the clock drives a playback without a device, the trace's tone
    // lines are written, and the silence that follows is seen.
    if (!silent) {
        return nowNanos + kSoundingLookNanos;
    }
    const bool soundsNear = soundsDue_ >= 0 && nowNanos >= soundsDue_ - kOpenAheadNanos;
    if (device_ == 0) {
        return soundsDue_ >= 0 && !soundsNear && !opening_ && !lost_ ? soundsDue_ - kOpenAheadNanos : kNever;
    }
    // Open until the sounds at the end of the wait have come.
    return silentSince_ >= 0 && mayRest() && !soundsNear ? silentSince_ + kIdleCloseNanos : kNever;
}

void SdlAudio::waitsUntil(std::int64_t deadline, std::int64_t nowNanos) {
    if (deadline == soundsDue_) {
        return;  // the same wait, gone on after an event
    }
    if (soundsDue_ >= 0) {
        // The long wait is over and its sounds are coming: the silence that lets the device
        // rest is counted from now, not from when it was opened ahead of them.
        silentSince_ = -1;
    }
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    // A deadline past already (the console's look at what is pending) is no wait at all.
    soundsDue_ =
        deadline != kNone && deadline > nowNanos && deadline - nowNanos >= kLongWaitNanos ? deadline : -1;
}

void SdlAudio::handleEvent(const SDL_Event& event, std::int64_t nowNanos) {
    if (event.type != SDL_AUDIODEVICEREMOVED || device_ == 0 || event.adevice.iscapture != 0 ||
        event.adevice.which != device_) {
        return;
    }
    // SDL numbers devices by their slot, so a device closed while this one was open may have
    // had the same number, and its removal be told now: this one still plays.
    if (keeper_.lastClosed() >= openedNanos_ && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) {
        return;
    }
    tellUser_("mendrix: the sound device went away; the show goes on without sound");
    trace_.note(nowNanos, "sound device removed");
    goSilent(nowNanos);
}

void SDLCALL SdlAudio::fill(void* self, Uint8* stream, int length) {
    auto& audio = *static_cast<SdlAudio*>(self);
    bool drives = false;
    {
        std::lock_guard lock(audio.driving_);
        if (audio.handOver_) {
            // The device's first buffer since the clock drove: the clock brings the playback
            // to now, and the device goes on from there.
            audio.driver_.advanceTo(steadyNanos());
            audio.handOver_ = false;
            audio.deviceDrives_ = true;
        }
        drives = audio.deviceDrives_;
    }
    if (!drives) {
        std::fill_n(stream, length, Uint8{0});  // silence, until the clock lets the playback go
        return;
    }
    // The buffer asked for now begins now, so a tone from silence starts in the buffer
    // asked for at its half tick. It sounds after the buffer that is playing: about one
    // buffer on, when the trace says it is heard.
    audio.driver_.renderBuffer(std::span(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(length) / sizeof(std::int16_t)),
                               steadyNanos(), audio.bufferSamples_.load());
}

}  // namespace mendrix
