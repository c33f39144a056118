// The optional trace of the SDL and the web host: off unless MENDRIX_TRACE names a file.
// One line per event, each starting with the steady clock in nanoseconds (CLOCK_MONOTONIC,
// the clock other processes see too):
//   <nanos> note start (and other notes: the sound driver, a display that failed...)
//   <nanos> key down|up key=<Key number> sdl=<scancode name> mods=<list> text=U+XXXX [repeat]
//   <nanos> present
//   <nanos> tone frequency=<Hz> steps=<tone steps>
// Tones are told from whatever drives the sound (the audio thread, usually), which does
// no file I/O: they wait in memory and are written by the main thread, so their lines may
// come later than lines with later times. Sort by time to read the trace in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_event.h"

namespace mendrix {

class Trace {
public:
    // The trace MENDRIX_TRACE asks for, or nothing when it is unset or empty, or when the
    // file cannot be written (told on standard error).
    static std::unique_ptr<Trace> fromEnvironment();

    // Writes to `file` and closes it at the end.
    explicit Trace(std::FILE* file);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Main thread.
    void keyEvent(std::int64_t nanos, const KeyEvent& event, std::string_view sdlName);
    void present(std::int64_t nanos);
    void note(std::int64_t nanos, std::string_view text);
    // Writes the tones told since the last flush, and flushes the file.
    void flush();

    // Any thread; no I/O.
    void toneStarted(std::int64_t nanos, int frequency, int steps);

    // The text of a key event's line (after the time), for tests.
    static std::string keyEventText(const KeyEvent& event, std::string_view sdlName);

private:
    struct ToneLine {
        std::int64_t nanos;
        int frequency;
        int steps;
    };
    void writeLine(std::int64_t nanos, std::string_view text);

    std::FILE* file_;
    std::mutex tonesMutex_;
    std::vector<ToneLine> tones_;
    std::vector<ToneLine> writing_;
};

}  // namespace mendrix
