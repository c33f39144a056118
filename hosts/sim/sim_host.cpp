/*
 * Plays the host's part on a clock that moves only inside waitForInput. A wait first hands over
 * input already due; otherwise it picks the nearest of deadline, key event, snapshot and end of
 * run, and advanceTo moves there, running snapshots on the way. moveClock sets now_ and takes the
 * sound driver along, so tones and samples keep to the same time. Scripted keys and snapshots stay
 * sorted by time, and the code that reads them relies on that order.
 */
#include "hosts/sim/sim_host.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "console/time_units.h"

namespace mendrix {

namespace {

// Being the largest value, it loses every std::min to a real event time, so a target still equal
// to it means that nothing is to come.
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
// How far a wait with no deadline and nothing to come moves the clock in a run with no end.
constexpr std::int64_t kIdleStepNanos = kNanosPerSecond;

}  // namespace

// toneLog() reads options_ while the members are being built, so options_ must stay declared
// before driver_. The function it returns touches driver_ and tones_ only when a tone is reported.
SimHost::SimHost(SimOptions options)
    : options_(std::move(options)),
      files_("mendrix-sim", DataFiles(options_.dataDirs)),
      driver_(toneLog(), options_.volume) {
    // Stable, so events given for the same time keep their order, such as a down followed by its
    // up.
    std::stable_sort(options_.keys.begin(), options_.keys.end(),
                     [](const TimedKeyEvent& a, const TimedKeyEvent& b) { return a.at < b.at; });
    for (const HeldKey& hold : options_.holds) {
        holdStates_.push_back({hold.from});
    }
}

SimHost::~SimHost() {
    stopSound();
}

bool SimHost::openDisplay() {
    displayOpen_ = !options_.displayFails;
    if (!displayOpen_) {
        tellUser("mendrix-sim: no display");
    }
    return displayOpen_;
}

void SimHost::present(const VideoFrame& frame) {
    // Only what changed is copied: a fade step copies a few words.
    shown_->copyArea(frame.screen, frame.changed);
    shownPalette_ = frame.palette;
    if (presentObserver_) {
        presentObserver_(now_, *shown_, shownPalette_);
    }
}

void SimHost::closeDisplay() {
    displayOpen_ = false;
}

const Screen& SimHost::screen() const {
    return *shown_;
}
const Palette& SimHost::palette() const {
    return shownPalette_;
}

// Wraps at midnight: a start at 23:59 and two minutes of run give 00:01. The remainder of a
// negative sum is negative in C++, hence the added day.
std::int64_t SimHost::nanosSinceMidnight() {
    const std::int64_t t = (options_.startOfDay + now_) % kNanosPerDay;
    return t < 0 ? t + kNanosPerDay : t;
}

// upper_bound places the new entry after those of equal time, so observers for one moment run in
// the order they were added.
void SimHost::snapshotAt(std::int64_t at, Snapshot observer) {
    auto it = std::upper_bound(snapshots_.begin(), snapshots_.end(), at,
                               [](std::int64_t t, const auto& s) { return t < s.first; });
    snapshots_.insert(it, {at, std::move(observer)});
}

// The search starts at nextKey_, so the delivered events before it keep their places. A key whose
// time has already passed lands among the undelivered ones and goes out at the next delivery.
void SimHost::addKey(const TimedKeyEvent& key) {
    auto it =
        std::upper_bound(options_.keys.begin() + static_cast<std::ptrdiff_t>(nextKey_), options_.keys.end(),
                         key.at, [](std::int64_t t, const TimedKeyEvent& k) { return t < k.at; });
    options_.keys.insert(it, key);
}

// The clock never runs backwards: an earlier or equal time changes nothing, neither now_ nor the
// sound.
void SimHost::moveClock(std::int64_t t) {
    if (t <= now_) {
        return;
    }
    now_ = t;
    if (options_.recordSound && !options_.soundFails) {
        driver_.advanceTo(now_, [this](std::span<const std::int16_t> frames) {
            if (options_.onSound) {
                options_.onSound(frames);
            } else {
                sound_.insert(sound_.end(), frames.begin(), frames.end());
            }
        });
    } else {
        driver_.advanceTo(now_);
    }
}

void SimHost::advanceTo(std::int64_t t) {
    while (!snapshots_.empty() && snapshots_.front().first <= t) {
        // The entry is moved out and erased before the call, so the observer may itself add
        // snapshots; the loop then looks at the front anew. For a time already passed the clock
        // stays, and the observer is still given the time it asked for.
        auto [at, observer] = std::move(snapshots_.front());
        snapshots_.erase(snapshots_.begin());
        moveClock(at);
        observer(at, screen(), palette());
    }
    moveClock(t);
}

// On equal times the hold with the lower index wins, which keeps runs repeatable.
std::optional<std::size_t> SimHost::nextHold() const {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < holdStates_.size(); ++i) {
        if (holdStates_[i].phase != HoldState::Released &&
            (!first || holdStates_[i].next < holdStates_[*first].next)) {
            first = i;
        }
    }
    return first;
}

std::optional<std::int64_t> SimHost::nextEventTime() const {
    std::optional<std::int64_t> next;
    if (nextKey_ < options_.keys.size()) {
        next = options_.keys[nextKey_].at;
    }
    if (const auto hold = nextHold()) {
        const std::int64_t at = holdStates_[*hold].next;
        next = next ? std::min(*next, at) : at;
    }
    return next;
}

// Makes one event and sets the time of the next. A hold from 0 to 1 s with the default repeat
// gives a press at 0, repeats from 0.5 s about 33 ms apart, and the release at 1 s.
KeyEvent SimHost::takeHeldEvent(std::size_t hold) {
    const HeldKey& held = options_.holds[hold];
    HoldState& state = holdStates_[hold];
    KeyEvent event = held.press;
    if (state.phase == HoldState::Press) {
        state.phase = HoldState::Repeating;
        state.next = held.from + held.repeatDelay;
    } else if (state.next < held.to) {
        event.repeat = true;
        state.next += held.repeatPeriod;
    } else {
        event.down = false;
        event.text = 0;
        state.phase = HoldState::Released;
    }
    // A next repeat at or past the end is replaced by the release, so a hold shorter than the
    // delay never repeats. If `to` lies before `from`, the release falls at `from`, not before the
    // press.
    if (state.phase == HoldState::Repeating && state.next >= held.to) {
        state.next = std::max(held.to, held.from);  // the release comes next
    }
    return event;
}

// Delivers in time order everything due by now_, choosing afresh on each pass because a hold may
// have several events due. The result tells waitForInput whether its wait is already over.
bool SimHost::deliverDue(HostInput& input) {
    bool delivered = false;
    for (;;) {
        const bool scripted = nextKey_ < options_.keys.size() && options_.keys[nextKey_].at <= now_;
        auto hold = nextHold();
        if (hold && holdStates_[*hold].next > now_) {
            hold.reset();
        }
        if (!scripted && !hold) {
            return delivered;
        }
        if (scripted && (!hold || options_.keys[nextKey_].at <= holdStates_[*hold].next)) {
            input.keyEvent(options_.keys[nextKey_++].event);
        } else {
            input.keyEvent(takeHeldEvent(*hold));
        }
        delivered = true;
    }
}

void SimHost::waitForInput(std::int64_t deadline, HostInput& input) {
    if (deliverDue(input) || deadline <= now_) {
        return;
    }
    // From here the target lies after now_: the deadline does, undelivered events do, and an
    // overdue snapshot counts as now_ + 1. So the wait moves time forward unless `until` has been
    // reached.
    std::int64_t target = deadline;
    if (const auto next = nextEventTime()) {
        target = std::min(target, *next);
    }
    if (!snapshots_.empty()) {
        // A wait with no deadline ends at a shot too, so that the screen is seen as the
        // shot's observer may change what comes next (a key added, say).
        target = std::min(target, std::max(snapshots_.front().first, now_ + 1));
    }
    if (target == kNoDeadline) {
        // Nothing will ever come: the run can only end at --until, or never.
        target = options_.until ? *options_.until : now_ + kIdleStepNanos;
    }
    // The end of the run wins a tie: a key due exactly at `until` is not delivered by this call,
    // which asks the console to quit instead.
    if (options_.until && target >= *options_.until) {
        advanceTo(*options_.until);
        timedOut_ = true;
        input.quitRequested();
        return;
    }
    advanceTo(target);
    deliverDue(input);
}

SoundDriver::ToneHeard SimHost::toneLog() {
    if (options_.soundFails || !options_.logTones) {
        return {};  // no device: playback still keeps time, but nothing is heard or logged
    }
    return [this](const ToneStart& start, std::int64_t /*heardNanos*/) {
        // The playback keeps to the clock's grid exactly here: the tone begins at its step.
        const LoggedTone tone{driver_.playback()->nanosOfClockStep(start.step), start.frequency, start.steps};
        if (options_.onTone) {
            options_.onTone(tone);
        } else {
            tones_.push_back(tone);
        }
    };
}

void SimHost::startSound(Playback& playback) {
    // Playback goes on from the frames it played before an earlier stop, if any.
    driver_.start(playback);
    driver_.followClock(now_);
}

void SimHost::stopSound() {
    driver_.stop();
}

FileOpen SimHost::openFile(std::string_view name) {
    return files_.open(name, [this](std::string_view line) { tellUser(line); });
}

void SimHost::tellUser(std::string_view line) {
    told_.emplace_back(line);
}

void SimHost::tellFatalReport(std::string_view line, const FatalCause& cause) {
    // The line about the damaged file, if the cause leads to one, comes before the report itself.
    if (const std::optional<DamagedFile> damaged = files_.damaged(cause)) {
        tellUser("mendrix-sim: " + damagedFileLine(*damaged));
    }
    tellUser(line);
}

}  // namespace mendrix
