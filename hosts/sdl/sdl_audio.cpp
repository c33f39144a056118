#include "hosts/sdl/sdl_audio.h"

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

SdlAudio::SdlAudio(std::function<void(std::string_view)> tellUser, Trace& trace, void (*wake)(),
                   SoundVolume volume)
    : tellUser_(std::move(tellUser)),
      trace_(trace),
      heard_(!volume.silent()),
      driver_(traceTones(trace, wake), volume) {}

SdlAudio::~SdlAudio() {
    stop();
    closer_.finish();
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudio::start(Playback& playback, std::int64_t nowNanos) {
    if (driver_.playback() == &playback) {
        return;
    }
    stop();
    driver_.start(playback);
    if (!heard_) {
        trace_.note(nowNanos, "sound off");
        goSilent(nowNanos);
        return;
    }
    if (const Outcome<void> opened = openDevice(nowNanos); !opened) {
        tellUser_("mendrix: no sound device (" + opened.error() + "); the show goes on without sound");
        goSilent(nowNanos);
    }
}

Outcome<void> SdlAudio::openDevice(std::int64_t nowNanos) {
    if (!subsystem_) {
        subsystem_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!subsystem_) {
            return Failure{SDL_GetError()};
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kWantedRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kWantedBufferSamples;
    wanted.callback = &SdlAudio::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // The rate stays the one the playback was first given, so that its frames keep counting
    // the same time when the device comes again.
    const bool again = driver_.playback()->framesPlayed() > 0 || resting_;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                  again ? SDL_AUDIO_ALLOW_SAMPLES_CHANGE
                                        : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        return Failure{SDL_GetError()};
    }
    if (!again) {
        driver_.setSampleRate(obtained.freq);
    }
    bufferSamples_.store(obtained.samples);
    openedNanos_ = nowNanos;
    resting_ = false;
    silentSince_ = -1;
    trace_.note(nowNanos, [&] {
        return std::string(again ? "sound again" : "sound") + " driver=" + SDL_GetCurrentAudioDriver() +
               " rate=" + std::to_string(obtained.freq) + " buffer=" + std::to_string(obtained.samples);
    });
    SDL_PauseAudioDevice(device_, 0);
    return {};
}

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

void DeviceCloser::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    std::lock_guard lock(mutex_);
    finishing_ = false;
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
        lock.unlock();
        SDL_CloseAudioDevice(device);
        lastClosed_.store(steadyNanos());
        lock.lock();
    }
}

void SdlAudio::stop() {
    if (!started()) {
        return;
    }
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to return
        device_ = 0;
    }
    resting_ = false;
    silentSince_ = -1;
    driver_.stop();
}

void SdlAudio::goSilent(std::int64_t nowNanos) {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    driver_.followClock(nowNanos);
    driver_.advanceTo(nowNanos);
}

void SdlAudio::advanceTo(std::int64_t nowNanos) {
    if (driver_.followsClock()) {
        driver_.advanceTo(nowNanos);
        return;
    }
    if (!started()) {
        return;
    }
    const bool silent = driver_.playback()->silent();
    if (resting_) {
        if (!silent) {
            if (const Outcome<void> opened = openDevice(nowNanos); !opened) {
                tellUser_("mendrix: the sound device cannot be had again (" + opened.error() +
                          "); the show goes on without sound");
                resting_ = false;
                goSilent(nowNanos);
            }
        }
        return;
    }
    if (device_ == 0) {
        return;
    }
    if (!silent) {
        silentSince_ = -1;
    } else if (silentSince_ < 0) {
        silentSince_ = nowNanos;
    } else if (nowNanos - silentSince_ >= kIdleCloseNanos && mayRest()) {
        // No callback after this; the closing itself, which may wait for a sound server to
        // play out its buffer, goes on beside the show.
        SDL_PauseAudioDevice(device_, 1);
        closer_.close(device_);
        device_ = 0;
        resting_ = true;
        trace_.note(nowNanos, "sound resting");
    }
}

bool SdlAudio::mayRest() {
    // SDL's disk driver starts its file anew at each opening, and would lose what it wrote.
    return std::string_view(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "") != "disk";
}

std::int64_t SdlAudio::nextLook(std::int64_t nowNanos) const {
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    if (!started() || resting_) {
        return kNever;
    }
    // While tones sound: the clock drives a playback without a device, the trace's tone
    // lines are written, and the silence that follows is seen.
    if (!driver_.playback()->silent()) {
        return nowNanos + kSoundingLookNanos;
    }
    return silentSince_ >= 0 && device_ != 0 && mayRest() ? silentSince_ + kIdleCloseNanos : kNever;
}

void SdlAudio::handleEvent(const SDL_Event& event, std::int64_t nowNanos) {
    if (event.type != SDL_AUDIODEVICEREMOVED || device_ == 0 || event.adevice.iscapture != 0 ||
        event.adevice.which != device_) {
        return;
    }
    // SDL numbers devices by their slot, so a device closed while this one was open may have
    // had the same number, and its removal be told now: this one still plays.
    if (closer_.lastClosed() >= openedNanos_ && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) {
        return;
    }
    tellUser_("mendrix: the sound device went away; the show goes on without sound");
    trace_.note(nowNanos, "sound device removed");
    goSilent(nowNanos);
}

void SDLCALL SdlAudio::fill(void* self, Uint8* stream, int length) {
    auto& audio = *static_cast<SdlAudio*>(self);
    // The buffer asked for now begins now, so a tone from silence starts in the buffer
    // asked for at its half tick. It sounds after the buffer that is playing: about one
    // buffer on, when the trace says it is heard.
    audio.driver_.renderBuffer(std::span(reinterpret_cast<std::int16_t*>(stream),
                                         static_cast<std::size_t>(length) / sizeof(std::int16_t)),
                               steadyNanos(), audio.bufferSamples_.load());
}

}  // namespace mendrix
