// A burst of key presses in the real window against the same presses on the simulated host:
// the held keys have one bound and one rule for a full store, the console's, whatever queue
// the window system and SDL keep in front of it, so both run the same turns.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_fixture.h"

#ifndef MENDRIX_SIM_PROGRAM
#error "MENDRIX_SIM_PROGRAM names the mendrix-sim executable"
#endif

namespace mendrix {
namespace {

using namespace std::chrono_literals;

class KeyBurstTest : public MendrixWindowFixture {
protected:
    // Runs xdotool with `arguments` on the test's display, the window given the keyboard.
    void xdotool(const std::vector<std::string>& arguments) {
        ASSERT_TRUE(x_->focus("Mendrix"));
        std::vector<std::string> argv{xdotool_->string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Child typist(argv, {"DISPLAY=" + display_}, fs::path{}, dir_ / "xdotool.log");
        const auto status = typist.wait(30s);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile("xdotool.log");
    }

    // The key presses of the trace as a mendrix-sim key script, timed from the trace's start.
    std::string keyScript() const {
        std::istringstream trace(readFile("trace.txt"));
        std::string line;
        std::optional<long long> start;
        std::string script;
        while (std::getline(trace, line)) {
            long long nanos = 0;
            char rest[64] = {};
            if (std::sscanf(line.c_str(), "%lld %63[^\n]", &nanos, rest) != 2) {
                continue;
            }
            const std::string text = rest;
            if (text == "note start") {
                start = nanos;
            }
            const char* name = text.find(" code=Space ") != std::string::npos        ? "space"
                               : text.find(" code=Left_Shift ") != std::string::npos ? "shift"
                               : text.find(" code=Escape ") != std::string::npos     ? "Escape"
                                                                                     : nullptr;
            if (start && name != nullptr && text.starts_with("key down")) {
                char at[32];
                std::snprintf(at, sizeof at, "%.3f", static_cast<double>(nanos - *start) / 1e9);
                if (!script.empty()) {
                    script += ',';
                }
                script.append(at).append(":").append(name);
            }
        }
        return script;
    }
};

// The space bar held while the first reveal fades in: the X server's automatic repeat makes a
// burst of presses, more than the store holds, in a second and a half. The first press
// opens the first envelope; of the rest, the store holds 15 and drops the others; each held
// key runs one more turn; the board after them waits for the Escape key: 17 boards. The test
// takes as long as those 16 fades, which the show paces on the real clock at 6.4 s at least:
// no shorter run shows the store's bound in the real window.
TEST_F(KeyBurstTest, AHeldSpaceBarRunsAsManyTurnsAsOnTheSimulatedHost) {
    constexpr int kBoards = 17;
    constexpr int kFadeTones = 64;  // of 33 steps each
    startMendrix();
    ASSERT_TRUE(waitFor(boardWaiting, 60s, "the board"));
    press("space");
    const auto fadeLimit = Clock::now() + 30s;
    while (tracedTones(33) == 0) {
        ASSERT_LT(Clock::now(), fadeLimit) << "the first reveal did not begin";
        std::this_thread::sleep_for(20ms);
    }
    xdotool({"keydown", "space", "sleep", "1.5", "keyup", "space"});

    // Each pause after a fade waits out its five seconds for keys held before it: Shift,
    // tapped once a fade is over, cuts it short and is no key. Once the board that the held
    // keys should leave waiting is up, Escape ends the show; a key still held would run one
    // more turn first, and the Escape would end the board after it.
    int boards = tracedTones(231);
    auto lastBoard = Clock::now();
    while (boards < kBoards) {
        ASSERT_LT(Clock::now() - lastBoard, 60s) << "the turns stopped at board " << boards;
        if (tracedTones(33) >= boards * kFadeTones) {
            xdotool({"key", "shift"});
        }
        std::this_thread::sleep_for(250ms);
        if (const int now = tracedTones(231); now != boards) {
            boards = now;
            lastBoard = Clock::now();
        }
    }
    press("Escape");
    expectCleanExit(60s);
    const std::string keys = keyScript();
    int spaces = 0;
    for (std::size_t at = keys.find(":space"); at != std::string::npos; at = keys.find(":space", at + 1)) {
        ++spaces;
    }
    std::istringstream trace(readFile("trace.txt"));
    int repeats = 0;
    for (std::string line; std::getline(trace, line);) {
        repeats += line.find(" code=Space ") != std::string::npos && line.ends_with(" repeat") ? 1 : 0;
    }
    // The press that began the fade, 15 held and at least one dropped, some of them repeats.
    EXPECT_GE(spaces, 17) << "the burst's presses: " << keys;
    EXPECT_GT(repeats, 0) << "the burst holds the X server's automatic repeats";

    // The same presses at the same times on the simulated host.
    const std::string command = "cd '" + dir_.string() + "' && '" MENDRIX_SIM_PROGRAM "' --keys '" + keys +
                                "' --tones sim-tones.txt --until 600 >sim-out.txt 2>&1 </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile("sim-out.txt");
    std::istringstream simTones(readFile("sim-tones.txt"));
    std::string line;
    int simBoards = 0;
    while (std::getline(simTones, line)) {
        simBoards += line.ends_with(" 700 231") ? 1 : 0;
    }
    const int realBoards = tracedTones(231);
    EXPECT_EQ(realBoards, simBoards) << keys;
    EXPECT_EQ(realBoards, kBoards) << keys;
}

}  // namespace
}  // namespace mendrix
