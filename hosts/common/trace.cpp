/*
 * Chooses the trace the environment asks for and writes its lines to the file. Key, present and
 * note events go through writeLine into the stream's buffer, while tones collect in `tones_` until
 * flush writes them. `tonesMutex_` guards `tones_` and `nextFlushBy_`; the file and `writing_` are
 * used without it, so everything but toneStarted belongs on one thread.
 */
#include "hosts/common/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "console/pc_timer.h"

namespace mendrix {

std::unique_ptr<Trace> Trace::fromEnvironment() {
    const char* path = std::getenv("MENDRIX_TRACE");
    if (path == nullptr || *path == '\0') {
        return std::make_unique<Trace>();
    }
    // Binary: the same bytes on every system (Windows would write CR LF line ends).
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "mendrix: cannot write the trace to %s: %s\n", path, std::strerror(errno));
        return std::make_unique<Trace>();
    }
    return std::make_unique<FileTrace>(file);
}

FileTrace::FileTrace(std::FILE* file) : file_(file) {
    // Room for many tones, so that telling one does not allocate on the audio thread.
    tones_.reserve(1024);
    // flush swaps the two vectors, so both need the room: this one becomes `tones_` at the next
    // flush.
    writing_.reserve(1024);
}

FileTrace::~FileTrace() {
    // Tones still waiting in memory are written before the file closes.
    flush();
    std::fclose(file_);
}

std::string FileTrace::keyEventText(const KeyEvent& event, std::string_view code) {
    std::string text = event.down ? "key down" : "key up";
    text += " key=" + std::to_string(static_cast<int>(event.key));
    text += " code=";
    for (char c : code.empty() ? std::string_view("none") : code) {
        // Blanks separate a line's fields, so a name such as "Left Shift" becomes "Left_Shift".
        text += c == ' ' ? '_' : c;
    }
    std::string mods;
    const auto add = [&mods](bool on, const char* name) {
        if (on) {
            mods += mods.empty() ? "" : ",";
            mods += name;
        }
    };
    const KeyModifiers& m = event.mods;
    add(m.shift, "shift");
    add(m.ctrl, "ctrl");
    add(m.alt, "alt");
    add(m.altGr, "altgr");
    add(m.numLock, "numlock");
    add(m.capsLock, "capslock");
    text += " mods=" + (mods.empty() ? std::string("none") : mods);
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04" PRIX32, static_cast<std::uint32_t>(event.text));
    text += " text=";
    text += event.text != 0 ? codePoint : "none";
    if (event.repeat) {
        text += " repeat";
    }
    return text;
}

void FileTrace::keyEvent(std::int64_t nanos, const KeyEvent& event, std::string_view code) {
    writeLine(nanos, keyEventText(event, code));
}

void FileTrace::present(std::int64_t nanos) {
    writeLine(nanos, "present");
}

void FileTrace::note(std::int64_t nanos, const NoteText& text) {
    writeLine(nanos, "note " + text.str());
}

void FileTrace::clockMidnight(std::int64_t nanos, std::int64_t midnight) {
    note(nanos, "clock midnight=" + std::to_string(midnight));
}

bool FileTrace::toneStarted(std::int64_t nanos, int frequency, int steps, std::int64_t clockStep) {
    std::lock_guard lock(tonesMutex_);
    tones_.push_back({nanos, frequency, steps, clockStep});
    // With a flush due by 500 ms, a tone at 300 ms gives 500 > 400 and asks for a wake; one at 450
    // ms does not. The default, the lowest value, never asks.
    return nextFlushBy_ > nanos + kToneLineDelayNanos;
}

void FileTrace::flush(std::int64_t nextFlushBy) {
    {
        // Under the same lock as the telling, so that a tone is either written now or told
        // against the sleep that follows.
        std::lock_guard lock(tonesMutex_);
        // `writing_` is empty here, so the swap leaves `tones_` empty and the file is written
        // without holding up the audio thread.
        writing_.swap(tones_);
        nextFlushBy_ = nextFlushBy;
    }
    for (const ToneLine& tone : writing_) {
        // If a tick has 32 steps, clockStep 70 is written as tick=2 step=6.
        constexpr std::int64_t kStepsPerTick = kTimerPeriodsPerTick / kTimerPeriodsPerStep;
        std::fprintf(file_, "%" PRId64 " tone frequency=%d steps=%d tick=%" PRId64 " step=%d\n", tone.nanos,
                     tone.frequency, tone.steps, tone.clockStep / kStepsPerTick,
                     static_cast<int>(tone.clockStep % kStepsPerTick));
    }
    // Clearing keeps the capacity for the next swap.
    writing_.clear();
    std::fflush(file_);
}

void FileTrace::writeLine(std::int64_t nanos, std::string_view text) {
    std::fprintf(file_, "%" PRId64 " %.*s\n", nanos, static_cast<int>(text.size()), text.data());
}

}  // namespace mendrix
