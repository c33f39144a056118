// Ending the real program from each state of the show, in each way a person or the system
// ends it: the window closed, SIGINT, SIGTERM. Every time the program must end by itself,
// at once, with status 0 (1 at a fatal report's prompt), its sound stopped at the quit, and
// nothing of it left running.
// Each state is reached by what the window shows or what the trace says, never by a
// guessed sleep. How long the ending took is printed; it is judged only against limits
// far above it: one that tells a hang, and one shorter than the show's pauses, which
// tells a quit left waiting until a pause is over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "console/tone_queue.h"
#include "xvfb_fixture.h"

#ifndef MENDRIX_DATA_DIR
#error "MENDRIX_DATA_DIR names where the program looks for its pictures once installed"
#endif

namespace mendrix {
namespace {

using namespace std::chrono_literals;

enum class State { Title, Board, Fade, Pause, Farewell, FatalPrompt };
enum class Way { WindowClosed, Interrupted, Terminated };

const char* nameOf(State state) {
    switch (state) {
        case State::Title: return "Title";
        case State::Board: return "Board";
        case State::Fade: return "Fade";
        case State::Pause: return "Pause";
        case State::Farewell: return "Farewell";
        case State::FatalPrompt: return "FatalPrompt";
    }
    return "?";
}

const char* nameOf(Way way) {
    switch (way) {
        case Way::WindowClosed: return "WindowClosed";
        case Way::Interrupted: return "Interrupted";
        case Way::Terminated: return "Terminated";
    }
    return "?";
}

void PrintTo(State state, std::ostream* out) {
    *out << nameOf(state);
}
void PrintTo(Way way, std::ostream* out) {
    *out << nameOf(way);
}

// The longest the program may take to end once asked before it counts as hung; the
// time it took is printed.
constexpr auto kHangLimit = 15s;
// Ending takes a tenth of a second or so (half a second under a sanitizer); the title's,
// the reveal's and the farewell's pauses last 4 to 5 s.
constexpr auto kPromptLimit = 3s;
constexpr double kStepNanos = 1e9 * static_cast<double>(kTimerPeriodsPerStep) / static_cast<double>(kTimerHz);

// A tone heard this long after the quit means the show went on after it. A tone that the
// audio device had rendered before the quit sounds up to two of its buffers later.
constexpr std::int64_t kLatestToneAfterQuitNanos = 250'000'000;

// The threads of a process by name, numbers left out: "llvmpipe-# x15, SDLAudioP2 x1".
std::string threadsOf(pid_t pid) {
    std::map<std::string, int> names;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        for (char& c : name) {
            c = c >= '0' && c <= '9' ? '#' : c;
        }
        ++names[name];
    }
    std::string text;
    int total = 0;
    for (const auto& [name, n] : names) {
        text += (text.empty() ? "" : ", ") + name + " x" + std::to_string(n);
        total += n;
    }
    return std::to_string(total) + " (" + text + ")";
}

// The processes whose parent is this one, but for `except`.
std::vector<std::pair<pid_t, std::string>> childrenOfThisProcess(pid_t except) {
    std::vector<std::pair<pid_t, std::string>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        const pid_t pid = std::stoi(name);
        if (parent == ::getpid() && pid != except) {
            found.emplace_back(pid, stat.substr(0, close + 1));
        }
    }
    return found;
}

class MendrixQuitTest : public MendrixWindowFixture,
                        public ::testing::WithParamInterface<std::tuple<State, Way>> {
protected:
    void SetUp() override {
        MendrixWindowFixture::SetUp();
        // What the program leaves running when it ends comes to this process, not to init.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    // Starts the program and brings the show to `state`.
    void reach(State state) {
        MendrixStart how;
        how.ownProcessGroup = true;
        if (state == State::FatalPrompt) {
            // No title picture anywhere the program looks: here, beside the program (a
            // copy of it, so not the build tree, which holds the pictures) and the data
            // directories. Standard output on a device, so that the report waits for a key.
            if (fs::exists(fs::path(MENDRIX_DATA_DIR) / "Mendrix.bsv")) {
                GTEST_SKIP() << "the pictures are installed in " << MENDRIX_DATA_DIR;
            }
            fs::remove(dir_ / "Mendrix.bsv");
            fs::remove(dir_ / "quackbye.bsv");
            fs::create_directories(dir_ / "bin");
            fs::copy_file(MENDRIX_PROGRAM, dir_ / "bin" / "mendrix");
            how.program = dir_ / "bin" / "mendrix";
            how.standardOutputToNull = true;
        }
        startMendrix(how);
        if (state == State::FatalPrompt) {
            ASSERT_TRUE(waitFor(fatalPromptShown, 60s, "the fatal report's prompt"));
            const auto told = tracedTime(" note told File not found in module MENDRIX  at address ");
            ASSERT_TRUE(told) << readFile("output.txt");
            // Past the short pause before the wait for a key.
            sleepUntilTraceTime(*told + 500'000'000);
            return;
        }
        ASSERT_TRUE(waitFor(titleShown, 60s, "the title"));
        switch (state) {
            case State::Title: return;
            case State::Board:
                // Shift ends the title's pause without typing anything for the board.
                press("shift");
                ASSERT_TRUE(waitFor(boardWaiting, 60s, "the board waiting for a key"));
                return;
            case State::Fade:
                // A key that types ends the title's pause and opens the first envelope.
                press("space");
                ASSERT_TRUE(waitFor(revealing, 60s, "the reveal's caption"));
                return;
            case State::Pause: {
                press("space");
                ASSERT_TRUE(waitForTones(33, 64, 60s)) << "the fade's 64 tones";
                // The fade ends one tenth of a second (two clock ticks) after its last tone.
                sleepUntilTraceTime(tones().back().nanos + 300'000'000);
                return;
            }
            case State::Farewell: {
                // Escape ends the title's pause and the first board takes it: the farewell,
                // here in its pause after its three tones.
                press("Escape");
                ASSERT_TRUE(waitFor(farewellShown, 60s, "the farewell"));
                ASSERT_TRUE(waitForTones(264, 1, 30s)) << "the farewell's last tone";
                sleepUntilTraceTime(tones().back().nanos + static_cast<std::int64_t>(264 * kStepNanos) +
                                    100'000'000);
                return;
            }
            case State::FatalPrompt: return;
        }
    }

    void askToEnd(Way way) {
        switch (way) {
            case Way::WindowClosed: closeWindow(); break;
            case Way::Interrupted: ::kill(mendrix_->pid(), SIGINT); break;
            case Way::Terminated: ::kill(mendrix_->pid(), SIGTERM); break;
        }
    }

    // Checks that the program ended in `state`, not after it.
    void expectEndedIn(State state, std::int64_t quitNanos) {
        const std::vector<TracedTone> heard = tones();
        const auto count = [&heard](int frequency, int steps) {
            int n = 0;
            for (const TracedTone& t : heard) {
                n += t.frequency == frequency && t.steps == steps ? 1 : 0;
            }
            return n;
        };
        switch (state) {
            case State::Title: EXPECT_EQ(count(700, 231), 0) << "the board began"; break;
            case State::Board: EXPECT_EQ(tracedTones(33), 0) << "the reveal began"; break;
            case State::Fade: EXPECT_LT(tracedTones(33), 64) << "the fade ran to its end"; break;
            case State::Pause:
                EXPECT_EQ(tracedTones(33), 64);
                EXPECT_EQ(count(700, 231), 1) << "the next board began";
                EXPECT_GT(quitNanos, heard.back().nanos + 200'000'000) << "the quit came in the fade";
                break;
            case State::Farewell: EXPECT_EQ(count(700, 231), 1); break;
            case State::FatalPrompt:
                EXPECT_NE(readFile("output.txt").find("File not found in module MENDRIX  at address "),
                          std::string::npos);
                break;
        }
    }
};

TEST_P(MendrixQuitTest, EndsCleanlyAndAtOnce) {
    const auto [state, way] = GetParam();
    reach(state);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(mendrix_->running()) << readFile("output.txt");
    const pid_t pid = mendrix_->pid();
    const std::string threads = threadsOf(pid);

    const auto asked = Clock::now();
    askToEnd(way);
    const auto status = mendrix_->wait(kHangLimit, 1ms);
    const auto gone = Clock::now();
    ASSERT_TRUE(status.has_value()) << "still running " << kHangLimit.count()
                                    << " s after being asked to end";
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status << "\n" << readFile("output.txt");
    // Ended at the fatal report's prompt, the run still failed.
    EXPECT_EQ(WEXITSTATUS(*status), state == State::FatalPrompt ? 1 : 0) << readFile("output.txt");
    EXPECT_LT(gone - asked, kPromptLimit) << "the quit waited for the show to go on";

    // The quit was seen, and the show went no further.
    const auto quit = tracedTime(" note quit");
    ASSERT_TRUE(quit) << "no quit in the trace:\n" << readFile("trace.txt");
    expectEndedIn(state, *quit);
    // Nothing drawn after it: the show did not go on to its next step.
    std::istringstream lines(readFile("trace.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with(" present")) {
            EXPECT_LT(std::stoll(line), *quit) << "a frame shown after the quit";
        }
    }
    // The sound stopped at the quit: no tone started after it.
    for (const TracedTone& tone : tones()) {
        EXPECT_LT(tone.nanos, *quit + kLatestToneAfterQuitNanos)
            << "a tone of " << tone.frequency << " Hz started " << (tone.nanos - *quit) / 1'000'000
            << " ms after the quit";
    }
    const std::string output = readFile("output.txt");
    for (const char* report : {"Sanitizer", "runtime error:"}) {
        EXPECT_EQ(output.find(report), std::string::npos) << output;
    }

    // Nothing of it left: none of its process group, no process it started.
    errno = 0;
    EXPECT_EQ(::kill(-pid, 0), -1) << "processes of its group still run";
    EXPECT_EQ(errno, ESRCH);
    for (const auto& [orphan, what] : childrenOfThisProcess(xvfb_->pid())) {
        ADD_FAILURE() << "left running by the program: " << what;
        ::kill(orphan, SIGKILL);
        ::waitpid(orphan, nullptr, 0);
    }

    std::printf(
        "%s/%s: the quit seen %.1f ms after it was asked for, the process gone %.1f ms after it; "
        "threads at the quit: %s\n",
        nameOf(state), nameOf(way), static_cast<double>(*quit - traceNanos(asked)) / 1e6,
        static_cast<double>(traceNanos(gone) - traceNanos(asked)) / 1e6, threads.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    States, MendrixQuitTest,
    ::testing::Combine(::testing::Values(State::Title, State::Board, State::Fade, State::Pause,
                                         State::Farewell, State::FatalPrompt),
                       ::testing::Values(Way::WindowClosed, Way::Interrupted, Way::Terminated)),
    [](const auto& param) {
        return std::string(nameOf(std::get<0>(param.param))) + "_" + nameOf(std::get<1>(param.param));
    });

}  // namespace
}  // namespace mendrix
