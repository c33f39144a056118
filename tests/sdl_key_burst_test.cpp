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

TEST_F(KeyBurstTest, AHeldSpaceBarRunsAsManyTurnsAsOnTheSimulatedHost) {
    startMendrix();
    ASSERT_TRUE(waitFor(boardWaiting, 60s, "the board"));
    // The space bar held for three seconds: the X server's automatic repeat makes a burst of
    // presses, all while the first reveal fades in.
    xdotool({"keydown", "space", "sleep", "3", "keyup", "space"});
    // The turns run on with the keys held; Shift alone, tapped, cuts each reveal's pause short
    // and is no key. They have stopped once no board has come for longer than a turn takes.
    int boards = tracedTones(231);
    auto lastBoard = Clock::now();
    const auto limit = Clock::now() + 240s;
    while (Clock::now() - lastBoard < 12s && Clock::now() < limit) {
        xdotool({"key", "shift"});
        std::this_thread::sleep_for(1s);
        if (const int now = tracedTones(231); now != boards) {
            boards = now;
            lastBoard = Clock::now();
        }
    }
    ASSERT_LT(Clock::now(), limit) << "the turns did not stop";
    press("Escape");
    expectCleanExit(60s);
    const std::string keys = keyScript();
    int spaces = 0;
    for (std::size_t at = keys.find(":space"); at != std::string::npos; at = keys.find(":space", at + 1)) {
        ++spaces;
    }
    EXPECT_GT(spaces, 40) << "the burst's presses: " << keys;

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
    EXPECT_EQ(boards, simBoards) << keys;
    // The first press opens the first envelope; of the rest, which come during its fade, the
    // store holds 15 and drops the others; each held key runs one more turn; the board after
    // them waits for the Escape key: 17 boards.
    EXPECT_EQ(boards, 17) << keys;
}

}  // namespace
}  // namespace mendrix
