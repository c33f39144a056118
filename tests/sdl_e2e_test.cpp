// The real program, end to end: `mendrix` in a window on its own Xvfb server, with the
// disk audio driver, looked at through screenshots of its window and driven with keys.
// Every wait is on what the window shows (or on the process), with a limit, never a
// fixed sleep. Skipped only when there is no Xvfb to run on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/sdl/sdl_video.h"
#include "tests/file_bytes.h"
#include "xvfb_fixture.h"

namespace mendrix {
namespace {

using namespace std::chrono_literals;

class MendrixWindowTest : public MendrixWindowFixture {};

TEST_F(MendrixWindowTest, RunsTheShowFromTitleToFarewell) {
    startMendrix();
    // 90 % of the 1067 rows of the fixture's desktop, at 4:3: twice 640x480. The window may
    // show the title before it has its size, on a busy machine: the test waits for both.
    const std::pair<int, int> size{1280, 960};
    ASSERT_TRUE(waitFor([&](const Shot& s) { return titleShown(s) && windowSize_ == size; }, 60s,
                        "the title in a window of 1280x960"))
        << "the window: " << windowSize_.first << "x" << windowSize_.second;
    // The program's icon, and no smaller than the screen it shows.
    EXPECT_EQ(x_->iconSize("Mendrix"), (std::pair<int, int>{64, 64}));
    EXPECT_EQ(x_->minimumSize("Mendrix"), (std::pair<int, int>{640, 480}));
    if (!haveGpuRenderNode()) {
        // Without a GPU nothing of OpenGL is loaded: the CPU draws into the window itself.
        const std::string maps = fileBytes("/proc/" + std::to_string(mendrix_->pid()) + "/maps");
        for (const char* library : {"libGL", "libEGL", "libLLVM", "libgallium", "swrast"}) {
            EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
        }
        EXPECT_NE(maps.find("libSDL2"), std::string::npos) << "the maps were read";
    }
    ASSERT_TRUE(waitFor(boardShown, 60s, "the board"));
    ASSERT_TRUE(waitForTones(231, 1, 30s)) << "the board's first tone";
    // A character the keyboard layout has no key for: it comes as text alone.
    press("eacute");
    ASSERT_TRUE(waitFor(revealing, 30s, "the reveal's caption"));
    EXPECT_NE(readFile("trace.txt").find(" key down key=0 code=none mods=none text=U+00E9\n"),
              std::string::npos);
    ASSERT_TRUE(waitFor(nextBoard, 60s, "the next board"));
    EXPECT_EQ(tracedTones(33), 64) << "the reveal's rising tones";
    press("Escape");
    ASSERT_TRUE(waitFor(farewellShown, 30s, "the farewell"));
    expectCleanExit(60s);
    EXPECT_EQ(tracedTones(264), 1) << "the farewell's last tone";
}

// A picture file too short for its header: the report, on standard error as well (a
// file there, so no key is awaited), and status 1 for the failure.
struct Ending {
    const char* name;
    int signal;  // 0: close the window
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class MendrixEndings : public MendrixWindowTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(MendrixEndings, EndCleanlyInTheMiddleOfAFade) {
    startMendrix();
    ASSERT_TRUE(waitFor(boardShown, 60s, "the board"));
    press("space");
    ASSERT_TRUE(waitFor(revealing, 30s, "the reveal's caption"));
    if (GetParam().signal == 0) {
        closeWindow();
    } else {
        ::kill(mendrix_->pid(), GetParam().signal);
    }
    expectCleanExit(60s);
    // It ended in the fade, not after it.
    EXPECT_LT(tracedTones(33), 64);
    EXPECT_NE(readFile("trace.txt").find(" note quit\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, MendrixEndings,
                         ::testing::Values(Ending{"WindowClosed", 0}, Ending{"Terminated", SIGTERM},
                                           Ending{"Interrupted", SIGINT}),
                         [](const auto& param) { return std::string(param.param.name); });

// Runs the program to its end without a display, and returns its status and output.
std::pair<int, std::string> runWithoutDisplay(const std::vector<std::string>& args,
                                              const std::string& videoDriver = "SDL_VIDEODRIVER",
                                              const std::vector<std::string>& moreEnv = {}) {
    const fs::path dir = fs::temp_directory_path() / ("mendrix-nodisplay-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> argv = {MENDRIX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    {
        std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", videoDriver, "SDL_AUDIODRIVER=disk",
                                        "SDL_DISKAUDIOFILE=" + (dir / "sound.raw").string()};
        env.insert(env.end(), moreEnv.begin(), moreEnv.end());
        Child child(argv, env, dir, dir / "output.txt");
        status = child.wait(60s).value_or(-1);
    }
    std::string output = fileBytes(dir / "output.txt");
    fs::remove_all(dir);
    return {status, std::move(output)};
}

TEST(MendrixWithoutDisplay, HelpAndVersionPrintAShortTextAndEnd) {
    struct Case {
        std::vector<std::string> args;
        const char* text;
    } const cases[] = {
        {{"--help"}, "Usage: mendrix [--scaling sharp|integer] [--volume PERCENT] [--help] [--version]\n"},
        {{"--version"}, "mendrix " MENDRIX_VERSION "\n"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = runWithoutDisplay(c.args);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.args.front() << ": " << status;
        EXPECT_NE(output.find(c.text), std::string::npos) << output;
    }
}

// Without a display there is no screen to report on: one plain line that says why, with
// SDL's reason, and the run fails; no fatal report, which would read like a crash.
TEST(MendrixWithoutDisplay, NoWindowIsOnePlainLineAndAFailedRun) {
    const auto [status, output] = runWithoutDisplay({}, "SDL_VIDEODRIVER=x11");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(output.rfind("mendrix: no display to open a window on (", 0), 0U) << output;
    EXPECT_TRUE(output.ends_with(")\n")) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// A desktop session without a runtime folder (a plain ssh login, a cron job): the program's
// own words are the first thing the user reads, not a display library's complaint.
TEST(MendrixWithoutDisplay, ThePlainLineComesFirstAlsoWithoutARuntimeFolder) {
    const auto [status, output] = runWithoutDisplay({}, "SDL_VIDEODRIVER", {"XDG_RUNTIME_DIR"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(output.rfind("mendrix: no display to open a window on (", 0), 0U) << output;
    EXPECT_NE(output.find("neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

// A display named but not there (a server gone, a mistyped number) is named in the line.
TEST(MendrixWithoutDisplay, TheDisplayTriedIsNamed) {
    for (const char* driver : {"SDL_VIDEODRIVER=x11", "SDL_VIDEODRIVER"}) {
        const auto [status, output] = runWithoutDisplay({}, driver, {"DISPLAY=:209"});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << driver << ": " << status;
        EXPECT_EQ(output.rfind("mendrix: no display to open a window on (", 0), 0U) << output;
        EXPECT_TRUE(output.ends_with("; no display answered at DISPLAY=:209)\n")) << driver << ": " << output;
    }
}

TEST(MendrixWithoutDisplay, ScalingOtherThanSharpOrIntegerIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* text;
    } const cases[] = {
        {{"--scaling", "blurry"}, {}, "mendrix: --scaling takes sharp or integer, not 'blurry'"},
        {{"--scaling=Sharp"}, {}, "mendrix: --scaling takes sharp or integer, not 'Sharp'"},
        {{"--scaling"}, {}, "mendrix: --scaling needs sharp or integer"},
        {{}, {"MENDRIX_SCALING=whole"}, "mendrix: MENDRIX_SCALING takes sharp or integer, not 'whole'"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = runWithoutDisplay(c.args, "SDL_VIDEODRIVER=x11", c.env);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.text << ": " << status;
        EXPECT_NE(output.find(c.text), std::string::npos) << output;
        EXPECT_EQ(output.find("Illegal function call"), std::string::npos) << output;
    }
    // The option wins over the environment: a good option with a bad variable starts the show
    // (and meets no display).
    const auto [status, output] =
        runWithoutDisplay({"--scaling=integer"}, "SDL_VIDEODRIVER=x11", {"MENDRIX_SCALING=whole"});
    EXPECT_NE(output.find("mendrix: no display to open a window on ("), std::string::npos) << output;
}

TEST(MendrixWithoutDisplay, AnInvisibleWindowIsNoWindow) {
    // Left to choose, SDL falls back on its offscreen driver; a console display (KMS) would
    // be a real one.
    if (fs::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine may show a window on its console";
    }
    const auto [status, output] = runWithoutDisplay({});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(output.rfind("mendrix: no display to open a window on (SDL found only its ", 0), 0U) << output;
    EXPECT_EQ(output.find("Illegal function call"), std::string::npos) << output;
}

}  // namespace
}  // namespace mendrix
