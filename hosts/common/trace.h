// The optional trace of the SDL and the web host: off unless MENDRIX_TRACE names a file.
// One line per event, each starting with the steady clock in nanoseconds (CLOCK_MONOTONIC,
// the clock other processes see too):
//   <nanos> note start (and other notes: the sound driver, a display that failed...)
//   <nanos> key down|up key=<Key number> code=<the host's name of the key> mods=<list>
//           text=U+XXXX [repeat] (the code: SDL's scancode name, or the browser's key code)
//   <nanos> present
//   <nanos> note clock midnight=<nanos> (the steady time at which the show's clock began
//           its tick 0; tick k begins 65536 k / 1193182 s later)
//   <nanos> tone frequency=<Hz> steps=<tone steps> tick=<clock tick> step=<0 to 31>
// A tone's time is when its first frame is heard, as far as the host can tell; tick and
// step say where it starts on the clock (a tone from silence at step 0 or 16, a half tick).
// Tones are told from whatever drives the sound (the audio thread, usually), which does
// no file I/O: they wait in memory and are written by the main thread, so their lines may
// come later than lines with later times. Sort by time to read the trace in order. A tone told
// from another thread is written within kToneLineDelayNanos of its start: by the main
// thread's next wake of its own when that comes soon enough (every clock tick in a fade),
// else by waking it.
//
// A host always holds a trace: `Trace` itself writes nothing, and costs a call that returns
// when tracing is off; `FileTrace` writes the lines.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/key_event.h"

namespace mendrix {

// A function that makes a text.
template <typename Make>
concept MakesText = std::convertible_to<std::invoke_result_t<const Make&>, std::string>;

// A note's text, made only by a trace that writes it: a trace that is off formats nothing.
// Either the text itself or a function that makes it, called at most once, during the note.
class NoteText {
public:
    NoteText(const char* text) : text_(text) {}
    NoteText(std::string_view text) : text_(text) {}
    NoteText(const std::string& text) : text_(text) {}
    template <MakesText Make>
    NoteText(const Make& make)
        : make_(&make),
          call_([](const void* f) -> std::string { return (*static_cast<const Make*>(f))(); }) {}

    std::string str() const { return call_ != nullptr ? call_(make_) : std::string(text_); }

private:
    std::string_view text_;
    const void* make_ = nullptr;
    std::string (*call_)(const void*) = nullptr;
};

class Trace {
public:
    static constexpr std::int64_t kToneLineDelayNanos = 100'000'000;

    // The trace MENDRIX_TRACE asks for: one that writes nothing when it is unset or empty,
    // or when the file cannot be written (told on standard error).
    static std::unique_ptr<Trace> fromEnvironment();

    Trace() = default;
    virtual ~Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Main thread. `code`: the host's own name of the key.
    virtual void keyEvent(std::int64_t /*nanos*/, const KeyEvent& /*event*/, std::string_view /*code*/) {}
    virtual void present(std::int64_t /*nanos*/) {}
    virtual void note(std::int64_t /*nanos*/, const NoteText& /*text*/) {}
    // Notes where the clock's midnight lies on the steady clock.
    virtual void clockMidnight(std::int64_t /*nanos*/, std::int64_t /*midnight*/) {}

    // Writes the tones told since the last flush, and flushes the file. `nextFlushBy`: the
    // main thread is about to sleep until then at the latest, and flushes again when it
    // wakes; without it, it goes on and flushes at its next wait.
    virtual void flush(std::int64_t /*nextFlushBy*/) {}
    void flush() { flush(std::numeric_limits<std::int64_t>::min()); }

    // Any thread; no I/O. True when the main thread must be woken for the tone's line to be
    // written in time.
    // `clockStep`: the tone steps since the clock's midnight at which it starts.
    virtual bool toneStarted(std::int64_t /*nanos*/, int /*frequency*/, int /*steps*/,
                             std::int64_t /*clockStep*/) {
        return false;
    }
};

// The trace written to a file.
class FileTrace final : public Trace {
public:
    // Writes to `file` and closes it at the end.
    explicit FileTrace(std::FILE* file);
    ~FileTrace() override;

    void keyEvent(std::int64_t nanos, const KeyEvent& event, std::string_view code) override;
    void present(std::int64_t nanos) override;
    void note(std::int64_t nanos, const NoteText& text) override;
    void clockMidnight(std::int64_t nanos, std::int64_t midnight) override;
    using Trace::flush;
    void flush(std::int64_t nextFlushBy) override;
    bool toneStarted(std::int64_t nanos, int frequency, int steps, std::int64_t clockStep) override;

    // The text of a key event's line (after the time), for tests.
    static std::string keyEventText(const KeyEvent& event, std::string_view code);

private:
    struct ToneLine {
        std::int64_t nanos;
        int frequency;
        int steps;
        std::int64_t clockStep;
    };
    void writeLine(std::int64_t nanos, std::string_view text);

    std::FILE* file_;
    std::mutex tonesMutex_;
    std::vector<ToneLine> tones_;
    std::vector<ToneLine> writing_;
    std::int64_t nextFlushBy_ = std::numeric_limits<std::int64_t>::min();  // under tonesMutex_
};

}  // namespace mendrix
