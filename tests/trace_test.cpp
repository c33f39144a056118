// The MENDRIX_TRACE writer: off unless the variable names a file it can write, and then
// off for good (nothing written, nothing formatted); on, its lines and when a tone's line
// wakes the main thread.
#include "hosts/common/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "tests/file_bytes.h"

namespace mendrix {
namespace {

namespace fs = std::filesystem;

struct Told {
    int textsMade = 0;  // how often the note's text was made
    int wakes = 0;      // tones whose line asked to wake the main thread
};

// Everything a host tells its trace, once, the tones while the main thread sleeps long.
Told tellEverything(Trace& trace) {
    Told told;
    KeyEvent key;
    key.key = Key::Space;
    key.text = U' ';
    trace.note(100, "start");
    trace.note(150, [&told] {
        ++told.textsMade;
        return std::string("display driver=x11");
    });
    trace.keyEvent(200, key, "Space");
    trace.present(300);
    trace.clockMidnight(400, 7);
    trace.flush(std::numeric_limits<std::int64_t>::max());
    told.wakes += trace.toneStarted(500, 600, 33, 16) ? 1 : 0;
    trace.flush(std::numeric_limits<std::int64_t>::max());
    told.wakes += trace.toneStarted(600, 700, 2, 48) ? 1 : 0;
    trace.flush();
    return told;
}

TEST(Trace, OffUnlessTheVariableNamesAFileThatCanBeWritten) {
    const fs::path dir = fs::temp_directory_path() / ("mendrix-trace-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path written = dir / "trace.txt";
    const fs::path unwritable = dir / "no-such-folder" / "trace.txt";
    struct Case {
        std::optional<std::string> variable;  // none: unset
        bool on;
        std::string stderrText;
    } const cases[] = {
        {std::nullopt, false, ""},
        {"", false, ""},
        {unwritable.string(), false,
         "mendrix: cannot write the trace to " + unwritable.string() + ": No such file or directory\n"},
        {written.string(), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        if (c.variable) {
            ::setenv("MENDRIX_TRACE", c.variable->c_str(), 1);
        } else {
            ::unsetenv("MENDRIX_TRACE");
        }
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        std::unique_ptr<Trace> trace = Trace::fromEnvironment();
        ASSERT_NE(trace, nullptr);
        const Told told = tellEverything(*trace);
        trace.reset();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // Off, a note's text is never even made, and no tone wakes the main thread.
        EXPECT_EQ(told.textsMade, c.on ? 1 : 0);
        EXPECT_EQ(told.wakes, c.on ? 2 : 0);
    }
    ::unsetenv("MENDRIX_TRACE");
    EXPECT_EQ(fileBytes(written),
              "100 note start\n"
              "150 note display driver=x11\n"
              "200 key down key=" +
                  std::to_string(static_cast<int>(Key::Space)) +
                  " code=Space mods=none text=U+0020\n"
                  "300 present\n"
                  "400 note clock midnight=7\n"
                  "500 tone frequency=600 steps=33 tick=0 step=16\n"
                  "600 tone frequency=700 steps=2 tick=1 step=16\n");
    fs::remove_all(dir);
}

TEST(Trace, ATonesLineWakesTheMainThreadOnlyWhenItSleepsTooLongToWriteItInTime) {
    constexpr std::int64_t kTone = 5'000'000'000;
    constexpr std::int64_t kDelay = Trace::kToneLineDelayNanos;
    struct Case {
        std::optional<std::int64_t> sleepsUntil;  // none: the main thread goes on
        bool wake;
    } const cases[] = {
        {std::nullopt, false},
        {kTone - 1'000'000, false},  // woke already, flushes at its next wait
        {kTone + kDelay, false},
        {kTone + kDelay + 1, true},
        {kTone + 10 * kDelay, true},
        {std::numeric_limits<std::int64_t>::max(), true},  // waits for input with no deadline
    };
    for (const Case& c : cases) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        FileTrace trace(file);
        if (c.sleepsUntil) {
            trace.flush(*c.sleepsUntil);
        } else {
            trace.flush();
        }
        EXPECT_EQ(trace.toneStarted(kTone, 600, 33, 5 * 32 + 16), c.wake)
            << (c.sleepsUntil ? *c.sleepsUntil : -1);
        trace.flush();
        std::rewind(file);
        char line[128] = {};
        ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
        EXPECT_STREQ(line, "5000000000 tone frequency=600 steps=33 tick=5 step=16\n");
    }
}

TEST(Trace, KeyLinesNameTheKeyItsModifiersAndText) {
    KeyEvent e;
    e.key = Key::A;
    e.mods.ctrl = true;
    e.mods.numLock = true;
    EXPECT_EQ(FileTrace::keyEventText(e, "A"), "key down key=42 code=A mods=ctrl,numlock text=none");
    e.down = false;
    e.repeat = true;
    e.mods = {};
    e.text = U'\u00DF';
    EXPECT_EQ(FileTrace::keyEventText(e, "Left Alt"),
              "key up key=42 code=Left_Alt mods=none text=U+00DF repeat");
    EXPECT_EQ(FileTrace::keyEventText(e, ""), "key up key=42 code=none mods=none text=U+00DF repeat");
}

}  // namespace
}  // namespace mendrix
