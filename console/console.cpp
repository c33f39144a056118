#include "console/console.h"

#include <algorithm>
#include <limits>
#include <string>

#include "console/fatal_report.h"
#include "console/keyboard.h"
#include "console/palette.h"
#include "console/playback.h"
#include "console/random.h"
#include "console/screen.h"
#include "console/text_output.h"
#include "console/time_units.h"
#include "console/tone_queue.h"

namespace mendrix {
namespace {

// How long an empty poll waits for input before it returns nothing. Input that arrives
// meanwhile ends the wait at once, so this only bounds how often an idle loop wakes.
constexpr std::int64_t kPollIdleNanos = 10'000'000;
// Empty polls in a row, with no tone sounding, after which a host that allows it waits
// for input with no deadline (Host::idlePollsWaitForInput).
constexpr int kEmptyPollsBeforeIdle = 3;
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
// How often playTone looks again while it waits for the queue to make room.
constexpr std::int64_t kToneWaitNanos = 500'000;
// The short pause of the fatal error report before it waits for its key.
constexpr std::int64_t kFatalPromptPauseNanos = 300'000'000;
constexpr std::int64_t kPast = std::numeric_limits<std::int64_t>::min();

}  // namespace

struct Console::State final : HostInput {
    // The clock's one tick counter starts from the host's time of day and goes on with
    // the steady clock, as the PC's timer counts on from the time it was set to: the time
    // of day and the pauses count the same ticks.
    explicit State(Host& h)
        : host(h), clockStart(h.monotonicNanos()), dayAtClockStart(h.nanosSinceMidnight()) {
        // Tones keep to the same count: their steps lie on the ticks' grid.
        playback.setClock(clockStart - dayAtClockStart);
    }

    Host& host;
    Screen screen;
    TextOutput text{screen};
    Palette palette = kDefaultPalette;
    Palette presentedPalette = kDefaultPalette;  // as the host last showed it
    bool paletteWritten = false;                 // since the last frame, if to no effect
    Playback playback;
    Keyboard keyboard;
    RandomUnit random;

    bool displayAsked = false;  // openDisplay was called: closeDisplay is owed at the end
    bool displayOpen = false;
    bool soundStarted = false;  // the host drives `playback` until stopSound
    bool quit = false;          // the host asked the program to end
    int quitStatus = 0;         // the status a quit ends with: a fatal report's, once made
    std::uint64_t presses = 0;
    std::int64_t clockStart;       // the steady clock's reading when the tick count began
    std::int64_t dayAtClockStart;  // the time of day then: tick 0 began at its midnight
    std::int64_t lastTick = std::numeric_limits<std::int64_t>::min();
    int sameTickReads = 0;
    int emptyPolls = 0;

    void keyEvent(const KeyEvent& event) override {
        if (keyboard.handle(event)) {
            ++presses;
        }
    }
    void quitRequested() override { quit = true; }

    // Every wait of the console goes through here: what changed is shown first, input is
    // delivered, and a quit request ends the program from wherever it waited. Kept out of
    // line: where waits suspend the program (the web build's Asyncify), each copy of it
    // inlined into a caller would carry its own code to save and restore.
    [[gnu::noinline]] void wait(std::int64_t deadline) {
        presentChanges();
        host.waitForInput(deadline, *this);
        if (quit) {
            stopAndEnd(quitStatus);
        }
    }
    void deliverPending() { wait(kPast); }

    void presentChanges() {
        if (!displayOpen) {
            return;
        }
        const PixelRect changed = takeShownChanges(screen, presentedPalette, palette);
        presentedPalette = palette;
        // A palette written to no effect still makes a frame, at the moment it was written,
        // as every other change does.
        if (!changed.empty() || paletteWritten) {
            host.present(VideoFrame{screen, palette, changed});
        }
        paletteWritten = false;
    }

    // The last picture is shown before the display goes: a fatal report that waits for
    // no key is still presented.
    [[noreturn]] void stopAndEnd(int status) {
        playback.silence();
        presentChanges();
        release();
        throw ProgramEnded{status};
    }

    // The one place where the host's sound and display are given back: at every end of
    // the program, and when the console goes however the run ended. The sound stops
    // first, as the host must not go on driving the playback that goes away with the
    // console.
    void release() {
        if (soundStarted) {
            host.stopSound();
            soundStarted = false;
        }
        if (displayAsked) {
            host.closeDisplay();
            displayAsked = false;
            displayOpen = false;
        }
    }

    std::int64_t now() { return host.monotonicNanos(); }
    // The clock's time at steady time `nanos`, counted from the midnight of the start.
    std::int64_t clockAt(std::int64_t nanos) const { return dayAtClockStart + nanos - clockStart; }
    std::int64_t tickAt(std::int64_t nanos) const { return clockTickAt(clockAt(nanos)); }
    // The steady time at which clock tick `tick` begins.
    std::int64_t startOfTick(std::int64_t tick) const {
        return nanosOfClockTick(tick) - dayAtClockStart + clockStart;
    }
};

Console::Console(Host& host) : state_(std::make_unique<State>(host)) {}
Console::~Console() {
    state_->release();
}

const Screen& Console::screen() const {
    return state_->screen;
}
const Palette& Console::palette() const {
    return state_->palette;
}

// --- Screen and text -------------------------------------------------------------------

void Console::openScreen() {
    State& s = *state_;
    s.displayAsked = true;
    s.displayOpen = s.host.openDisplay();
    s.screen.clear();
    s.palette = kDefaultPalette;
    s.text.moveTo(1, 1);
    s.text.setColor(15);
    if (!s.displayOpen) {
        // No screen to write a report on: the host has told why, and the run fails.
        s.stopAndEnd(kFatalErrorStatus);
    }
    s.host.startSound(s.playback);
    s.soundStarted = true;
}

void Console::clearScreen() {
    state_->screen.clear();
    state_->text.moveTo(1, 1);
}

void Console::setColor(int color, CallSite site) {
    if (color < 0 || color > 15) {
        reportFatalError(RunError::IllegalFunctionCall, site);
    }
    state_->text.setColor(static_cast<std::uint8_t>(color));
}

void Console::locate(int row, int column, CallSite site) {
    if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) {
        reportFatalError(RunError::IllegalFunctionCall, site);
    }
    state_->text.moveTo(row, column);
}

void Console::printText(std::string_view text, bool lineBreak) {
    state_->text.print(text, lineBreak);
}

void Console::printNumber(std::int16_t value) {
    printText(formatNumber(value), false);
}

Text Console::glyph(int code, CallSite site) {
    if (code < 0 || code > 255) {
        reportFatalError(RunError::IllegalFunctionCall, site);
    }
    return Text(1, static_cast<char>(code));
}

void Console::drawBox(int x1, int y1, int x2, int y2, int color, CallSite site) {
    if (color < 0 || color > 15) {
        reportFatalError(RunError::IllegalFunctionCall, site);
    }
    state_->screen.drawBox(x1, y1, x2, y2, static_cast<std::uint8_t>(color));
}

int Console::readPixel(int x, int y) {
    return Screen::onScreen(x, y) ? state_->screen.pixel(x, y) : 0;
}

void Console::writePixel(int x, int y, int color) {
    if (Screen::onScreen(x, y)) {
        state_->screen.setPixel(x, y, static_cast<std::uint8_t>(color & 0x0F));
    }
}

// --- Palette ---------------------------------------------------------------------------

void Console::writeDac(int startEntry, std::span<const std::uint8_t> values) {
    mendrix::writeDac(state_->palette, startEntry, values);
    state_->paletteWritten = true;
}

void Console::setPalette(int color, PackedColor packed, CallSite site) {
    if (color < 0 || color > 15) {
        reportFatalError(RunError::IllegalFunctionCall, site);
    }
    if (packed == -1) {
        return;
    }
    const auto unpacked = unpackColor(packed);
    if (!unpacked) {
        reportFatalError(RunError::IllegalFunctionCall, site);
    }
    state_->palette[static_cast<std::size_t>(color)] = *unpacked;
    state_->paletteWritten = true;
}

void Console::resetPalette() {
    state_->palette = kDefaultPalette;
    state_->paletteWritten = true;
}

// --- Tones, keys, clock ----------------------------------------------------------------

void Console::playTone(int frequency, float duration, CallSite site) {
    State& s = *state_;
    const ToneLength length = toneLength(duration);
    switch (length.kind) {
        case ToneLength::Refused: reportFatalError(RunError::IllegalFunctionCall, site);
        case ToneLength::SilenceAll: s.playback.silence(); return;
        case ToneLength::Nothing: return;
        case ToneLength::Play: break;
    }
    // Wait until at most one tone waits and the sounding one is in its last step. The
    // serial catches a moment of readiness that passed between two looks.
    const std::uint64_t serial = s.playback.readySerial();
    while (!s.playback.readyForTone() && s.playback.readySerial() == serial) {
        // Sleep through the steps the sounding tone surely has left, then look often.
        const std::int64_t sure = static_cast<std::int64_t>(s.playback.stepsBeforeReady()) *
                                  kTimerPeriodsPerStep * kNanosPerSecond / kTimerHz;
        s.wait(s.now() + std::max(sure, kToneWaitNanos));
    }
    if (!playableFrequency(frequency)) {
        reportFatalError(RunError::IllegalFunctionCall, site);
    }
    // From silence the tone starts at the clock's next half-tick boundary; behind another
    // tone, where that one ends.
    s.playback.accept({static_cast<std::int16_t>(frequency), length.steps},
                      stepOfHalfTickAfter(s.clockAt(s.now())));
}

KeyString Console::pollKey() {
    State& s = *state_;
    s.deliverPending();
    if (s.keyboard.empty()) {
        const bool idle =
            ++s.emptyPolls > kEmptyPollsBeforeIdle && s.host.idlePollsWaitForInput() && s.playback.silent();
        s.wait(idle ? kNoDeadline : s.now() + kPollIdleNanos);
    }
    if (auto key = s.keyboard.take()) {
        s.emptyPolls = 0;
        return keyStringOf(*key);
    }
    return {};
}

float Console::timeOfDay() {
    State& s = *state_;
    s.deliverPending();
    std::int64_t tick = s.tickAt(s.now());
    if (tick != s.lastTick) {
        s.sameTickReads = 0;
    } else if (++s.sameTickReads >= 2) {
        // Read again and again within one tick: the caller is waiting for the clock, so
        // sleep until its next tick instead of spinning.
        s.wait(s.startOfTick(tick + 1));
        tick = s.tickAt(s.now());
        s.sameTickReads = 0;
    }
    s.lastTick = tick;
    return timeOfDayValue(hundredthsOfDayAt(tick));
}

void Console::sleepOrKey(std::int32_t seconds) {
    State& s = *state_;
    // Presses made before the call are delivered first, so that only a press during the
    // pause ends it.
    s.deliverPending();
    const std::uint64_t pressesBefore = s.presses;
    const auto ticks = pauseTicks(seconds);
    const std::int64_t end = ticks ? s.startOfTick(s.tickAt(s.now()) + *ticks) : 0;
    constexpr std::int64_t kUnlimitedSlice = kNanosPerSecond;
    while (s.presses == pressesBefore) {
        const std::int64_t now = s.now();
        if (ticks && now >= end) {
            return;
        }
        s.wait(ticks ? end : now + kUnlimitedSlice);
    }
}

void Console::reseedRandom(double seed) {
    state_->random.reseed(seed);
}

float Console::randomUnit() {
    return state_->random.next();
}

FileOpen Console::openFile(std::string_view name) {
    return state_->host.openFile(name);
}

// --- The ends of the program -----------------------------------------------------------

void Console::endProgram() {
    state_->stopAndEnd(0);
}

void Console::reportFatalError(RunError error, CallSite site, const FatalCause& cause) {
    State& s = *state_;
    // A quit while the report waits for its key still ends the run as failed.
    s.quitStatus = kFatalErrorStatus;
    const std::string line = fatalReportLine(error, site);
    s.host.tellFatalReport(line, cause);

    // On the screen at the cursor, one character at a time. White, so that the report can
    // be read whatever colour the show was printing in.
    s.text.setColor(15);
    const auto put = [&s](std::string_view text) {
        for (char ch : text) {
            s.text.print(std::string_view(&ch, 1), false);
        }
    };
    s.text.lineBreak();
    put(line);
    s.text.lineBreak();
    s.playback.silence();

    if (s.displayOpen && !s.host.consoleRedirected()) {
        s.text.lineBreak();
        put("Hit any key to return to system");
        const std::int64_t pauseEnd = s.now() + kFatalPromptPauseNanos;
        while (s.now() < pauseEnd) {
            s.wait(pauseEnd);
        }
        s.keyboard.clear();
        while (s.keyboard.empty()) {
            s.wait(s.now() + kNanosPerSecond);
        }
        s.keyboard.take();
        s.text.lineBreak();
    }
    s.stopAndEnd(kFatalErrorStatus);
}

}  // namespace mendrix
