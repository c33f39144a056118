#include "hosts/sim/sim_host.h"

#include <algorithm>
#include <iostream>

#include "console/time_units.h"

namespace mendrix {
namespace {

const Screen& blankScreen() {
    static const Screen screen;
    return screen;
}

}  // namespace

SimHost::SimHost(SimOptions options) : options_(std::move(options)), files_(options_.dataDirs) {
    std::stable_sort(options_.keys.begin(), options_.keys.end(),
                     [](const TimedKeyEvent& a, const TimedKeyEvent& b) { return a.at < b.at; });
}

SimHost::~SimHost() { stopSound(); }

bool SimHost::openDisplay() {
    displayOpen_ = !options_.displayFails;
    return displayOpen_;
}

void SimHost::present(const Screen& screen, const Palette& palette) {
    screen_ = &screen;
    palette_ = &palette;
    ++presents_;
    if (presentObserver_) {
        presentObserver_(now_, screen, palette);
    }
}

void SimHost::closeDisplay() { displayOpen_ = false; }

const Screen& SimHost::screen() const { return screen_ ? *screen_ : blankScreen(); }
const Palette& SimHost::palette() const { return palette_ ? *palette_ : kDefaultPalette; }

std::int64_t SimHost::nanosSinceMidnight() {
    const std::int64_t t = (options_.startOfDay + now_) % kNanosPerDay;
    return t < 0 ? t + kNanosPerDay : t;
}

void SimHost::snapshotAt(std::int64_t at, Snapshot observer) {
    auto it = std::upper_bound(snapshots_.begin(), snapshots_.end(), at,
                               [](std::int64_t t, const auto& s) { return t < s.first; });
    snapshots_.insert(it, {at, std::move(observer)});
}

void SimHost::addKey(const TimedKeyEvent& key) {
    auto it = std::upper_bound(options_.keys.begin() + static_cast<std::ptrdiff_t>(nextKey_),
                               options_.keys.end(), key.at,
                               [](std::int64_t t, const TimedKeyEvent& k) { return t < k.at; });
    options_.keys.insert(it, key);
}

void SimHost::moveClock(std::int64_t t) {
    if (t <= now_) {
        return;
    }
    now_ = t;
    if (!clocked_) {
        return;
    }
    if (options_.recordSound && !options_.soundFails) {
        clocked_->advanceTo(now_, [this](std::span<const std::int16_t> frames) {
            sound_.insert(sound_.end(), frames.begin(), frames.end());
        });
    } else {
        clocked_->advanceTo(now_);
    }
}

void SimHost::advanceTo(std::int64_t t) {
    while (!snapshots_.empty() && snapshots_.front().first <= t) {
        auto [at, observer] = std::move(snapshots_.front());
        snapshots_.erase(snapshots_.begin());
        moveClock(at);
        observer(at, screen(), palette());
    }
    moveClock(t);
}

bool SimHost::deliverDue(HostInput& input) {
    bool delivered = false;
    while (nextKey_ < options_.keys.size() && options_.keys[nextKey_].at <= now_) {
        input.keyEvent(options_.keys[nextKey_++].event);
        delivered = true;
    }
    return delivered;
}

void SimHost::waitForInput(std::int64_t deadline, HostInput& input) {
    if (deliverDue(input) || deadline <= now_) {
        return;
    }
    std::int64_t target = deadline;
    if (nextKey_ < options_.keys.size()) {
        target = std::min(target, options_.keys[nextKey_].at);
    }
    if (options_.until && target >= *options_.until) {
        advanceTo(*options_.until);
        timedOut_ = true;
        input.quitRequested();
        return;
    }
    advanceTo(target);
    deliverDue(input);
}

void SimHost::startSound(Playback& playback) {
    playback_ = &playback;
    clocked_ = std::make_unique<ClockedPlayback>(playback, now_);
    if (options_.soundFails) {
        return;  // no device: playback still keeps time, but nothing is heard or logged
    }
    playback.setSampleRate(Playback::kDefaultSampleRate);
    const std::int64_t origin = now_;
    playback.setToneObserver([this, origin](const ToneStart& start) {
        const auto offset = static_cast<std::int64_t>(start.frame * 1e9 / Playback::kDefaultSampleRate);
        tones_.push_back({origin + offset, start.frequency, start.steps});
    });
}

void SimHost::stopSound() {
    if (playback_) {
        playback_->setToneObserver({});
    }
    clocked_.reset();
    playback_ = nullptr;
}

void SimHost::tellUser(std::string_view line) { told_.emplace_back(line); }

}  // namespace mendrix
