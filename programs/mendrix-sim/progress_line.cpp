/*
 * Shows progress on a terminal by writing over one line of standard error. Calls to at() pass
 * through a time limit before they reach show(), which draws the line and records that it did;
 * finish() relies on that record and comes last.
 */
#include "programs/mendrix-sim/progress_line.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "console/time_units.h"

namespace mendrix {

namespace {

bool standardErrorIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

constexpr auto kQuietFor = std::chrono::seconds(1);  // a write this short tells nothing
constexpr auto kRewriteEvery = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine(std::string doing)
    : doing_(std::move(doing)), terminal_(standardErrorIsTerminal()) {}

void ProgressLine::at(std::int64_t nanos) {
    if (!terminal_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // Both limits must have passed; a call that comes too early is dropped, not kept for later.
    if (now - started_ < kQuietFor || now - lastShown_ < kRewriteEvery) {
        return;
    }
    lastShown_ = now;
    show(nanos);
}

void ProgressLine::finish(std::int64_t nanos) {
    // A write that never drew a line gets no closing line either, so short runs leave standard
    // error untouched.
    if (shown_) {
        show(nanos);
        std::fputc('\n', stderr);
    }
}

void ProgressLine::show(std::int64_t nanos) {
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    // \r and the erase to the end of the line: the line is written over in place.
    std::fprintf(stderr, "\rmendrix-sim: %s: %.1f s of the show in %.1f s\x1b[K", doing_.c_str(),
                 static_cast<double>(nanos) / kNanosPerSecond, seconds);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace mendrix
