// Running the real program in a window on an Xvfb server of its own: child processes, a
// temp folder with pictures, screenshots of the window read at 640x480, keys typed into it,
// and the trace it writes. Shared by the end-to-end tests; every wait has a limit. Xlib
// itself stays in x11_window.cpp.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/traced_tone.h"
#include "x11_window.h"

namespace mendrix {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::optional<fs::path> findProgram(const std::string& name);

// How a child process starts, beyond its arguments.
struct ChildOptions {
    // NAME=value sets a variable, a bare NAME takes it away; the rest comes from this process.
    std::vector<std::string> env;
    fs::path dir;     // working directory; empty: this one
    fs::path output;  // standard output and standard error (standard input is /dev/null)
    // Standard output elsewhere than `output`, e.g. /dev/null: a character device, which the
    // program does not take for a redirected console, where a file is.
    std::optional<fs::path> standardOutput;
    int keepFd = -1;               // a descriptor left open for the child
    bool ownProcessGroup = false;  // the child leads a process group of its own
};

// A child process, killed if still running at the end.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const fs::path& dir,
          const fs::path& output, int keepFd = -1);
    Child(const std::vector<std::string>& argv, const ChildOptions& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running() { return pid_ > 0 && !status_ && !poll(); }
    // The raw wait status once the child has ended within `limit`, looking every `every`.
    std::optional<int> wait(Clock::duration limit, Clock::duration every = std::chrono::milliseconds(20));

private:
    bool poll();

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// An Xvfb server with one `screen` (WIDTHxHEIGHTxDEPTH) on a display it picks itself,
// logging to `log`, and the name of its display (":N"); nothing when it did not start
// within 30 s.
std::optional<std::pair<std::unique_ptr<Child>, std::string>> startXvfb(const fs::path& xvfb,
                                                                        const fs::path& log,
                                                                        const std::string& screen);

// A picture file of one filled rectangle in one colour, with the default palette.
void writePicture(const fs::path& file, int width, int height, int color);

inline constexpr std::uint32_t kLightMagenta = 0xFF55FF;  // colour 13
inline constexpr std::uint32_t kLightBlue = 0x5555FF;     // colour 9
inline constexpr std::uint32_t kYellow = 0xFFFF55;        // colour 14
inline constexpr std::uint32_t kLightGreen = 0x55FF55;    // colour 10
inline constexpr std::uint32_t kWhite = 0xFFFFFF;         // colour 15
inline constexpr std::uint32_t kDarkBlue = 0x000065;      // entry 0 at the boards: (0,0,25)

// The window's picture, read back at 640x480 through the window's scale.
struct Shot {
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
    }
    int count(std::uint32_t color, int x0, int y0, int x1, int y1) const;
    // Text rows and columns from 1, as the console counts them.
    int inRow(std::uint32_t color, int row) const { return count(color, 0, (row - 1) * 16, 640, row * 16); }
    int inColumn(std::uint32_t color, int column) const {
        return count(color, (column - 1) * 8, 0, column * 8, 480);
    }
};

// A steady-clock time in the trace's nanoseconds (the trace's clock is CLOCK_MONOTONIC).
std::int64_t traceNanos(Clock::time_point t);
// Sleeps until the trace's clock reads `nanos`, or for `limit` at most (a trace whose
// times run ahead of the clock must not hold a test up).
void sleepUntilTraceTime(std::int64_t nanos, Clock::duration limit = std::chrono::seconds(10));

// How startMendrix starts the program, beyond the usual (the disk audio driver writing
// sound.raw and the trace trace.txt, both in the temp folder).
struct MendrixStart {
    std::vector<std::string> env;       // as ChildOptions::env, in place of the usual ones
    std::optional<fs::path> program;    // another copy of the program
    bool standardOutputToNull = false;  // standard error still goes to output.txt
    bool ownProcessGroup = false;
    std::vector<std::string> launcher;  // what runs the program, e.g. an emulator
};

// A test with its own Xvfb server (on a free display), a temp folder holding the pictures
// Mendrix.bsv and quackbye.bsv, and an X connection to look at the window with.
class MendrixWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string readFile(const std::string& name) const;
    void startMendrix(const MendrixStart& how = {});

    std::optional<Shot> shoot();
    // Polls the window until `seen` holds for a shot.
    bool waitFor(const std::function<bool(const Shot&)>& seen, Clock::duration limit, const char* what);
    void press(const std::string& key);
    void closeWindow();
    void expectCleanExit(Clock::duration limit);

    // The tones of the trace, in the order of their times.
    std::vector<TracedTone> tones() const;
    // The tones of the given length (in tone steps) in the trace.
    int tracedTones(int steps) const;
    // Polls the trace until it holds `count` tones of `steps` tone steps.
    bool waitForTones(int steps, int count, Clock::duration limit) const;
    // The time of the first trace line that holds `text`.
    std::optional<std::int64_t> tracedTime(const std::string& text) const;

    static bool titleShown(const Shot& s);
    static bool boardShown(const Shot& s);
    static bool revealing(const Shot& s);
    static bool nextBoard(const Shot& s);
    static bool farewellShown(const Shot& s);
    // The board with its captions (drawn once its tones are queued), the reveal not begun.
    static bool boardWaiting(const Shot& s);
    // The fatal error report on row 7 and its prompt on row 9, below the title line.
    static bool fatalPromptShown(const Shot& s);

    fs::path dir_;
    std::string display_;
    std::optional<fs::path> xdotool_;
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> mendrix_;
    std::unique_ptr<X11Window> x_;
    std::pair<int, int> windowSize_{0, 0};
    bool keysToWindow_ = false;  // keys sent to the window's id (xdotool key --window)
};

}  // namespace mendrix
