// The console: every operation the show and the picture loader use, and nothing else.
// Screen and text, palette, tones, keyboard, clock, pauses, the random generator, file
// access and the two ways the program ends. It runs on any Host (console/host.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "console/host.h"
#include "console/run_error.h"
#include "console/types.h"

namespace mendrix {

class Screen;

// Thrown by endProgram, reportFatalError and a quit request from the host, once the
// console has silenced the tones and given the host's sound and display back; the
// program's entry catches it and exits with `status`.
struct ProgramEnded {
    int status = 0;
};

// The exit status after a fatal error report; a show that ended normally (endProgram, a
// quit request) exits with 0.
inline constexpr int kFatalErrorStatus = 1;

class Console {
public:
    explicit Console(Host& host);
    // Stops the host's sound and closes its display if the run did not end through one
    // of the ends below (an exception of another kind, say).
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Screen and text output.
    void openScreen();
    void clearScreen();
    void setColor(int color, CallSite site = {});
    void locate(int row, int column, CallSite site = {});
    void printText(std::string_view text, bool lineBreak);
    void printNumber(std::int16_t value);
    void drawBox(int x1, int y1, int x2, int y2, int color, CallSite site = {});
    int readPixel(int x, int y);
    void writePixel(int x, int y, int color);

    // The one-glyph text of a code 0 to 255; any other code is refused with error 5.
    Text glyph(int code, CallSite site = {});

    // Palette.
    void writeDac(int startEntry, std::span<const std::uint8_t> values);
    void setPalette(int color, PackedColor packed, CallSite site = {});
    void resetPalette();

    // Tones, keyboard, clock, pauses, random numbers.
    void playTone(int frequency, float duration, CallSite site = {});
    KeyString pollKey();
    // Seconds since midnight, advancing once per clock tick. The clock is one tick count,
    // set from the host's time of day when the console is made and counted on with its
    // steady clock; sleepOrKey counts the same ticks. A caller that reads it over and
    // over is waiting for it to change: from the third read within one tick on, the call
    // sleeps until the next tick begins (taking input meanwhile) instead of returning
    // the same value at once, so such a wait costs no CPU and ends as the tick begins.
    float timeOfDay();
    void sleepOrKey(std::int32_t seconds);
    void reseedRandom(double seed);
    float randomUnit();

    // Files, for the picture loader.
    FileOpen openFile(std::string_view name);

    // The ends of the program; neither returns.
    [[noreturn]] void endProgram();
    // `cause` goes to the host only: the report on the screen is the same for every cause.
    [[noreturn]] void reportFatalError(RunError error, CallSite site = {}, const FatalCause& cause = {});

    // For hosts, tools and tests: what is on the screen now.
    const Screen& screen() const;
    const Palette& palette() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace mendrix
