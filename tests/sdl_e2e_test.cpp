// The real program, end to end: `mendrix` in a window on its own Xvfb server, with the
// disk audio driver, looked at through screenshots of its window and driven with keys.
// Every wait is on what the window shows (or on the process), with a limit, never a
// fixed sleep. Skipped only when there is no Xvfb to run on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/sdl_video.h"
#include "x11_window.h"

extern char** environ;

namespace mendrix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::optional<fs::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A child process, killed if still running at the end.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const fs::path& dir,
          const fs::path& output, int keepFd = -1) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& extra : extraEnv) {
                replaced = replaced || entry.substr(0, entry.find('=')) == extra.substr(0, extra.find('='));
            }
            if (!replaced) {
                env.push_back(entry);
            }
        }
        // NAME=value sets a variable, a bare NAME takes it away.
        std::copy_if(extraEnv.begin(), extraEnv.end(), std::back_inserter(env),
                     [](const std::string& e) { return e.find('=') != std::string::npos; });
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
                ::_exit(126);
            }
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != keepFd) {
                    ::close(fd);
                }
            }
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            wait(10s);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running() { return pid_ > 0 && !status_ && !poll(); }
    // The raw wait status once the child has ended within `limit`.
    std::optional<int> wait(Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (!poll() && Clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        return status_;
    }

private:
    bool poll() {
        if (status_) {
            return true;
        }
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
        }
        return status_.has_value();
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A picture file of one filled rectangle in one colour, with the default palette.
void writePicture(const fs::path& file, int width, int height, int colour) {
    static const std::array<std::array<int, 3>, 16> palette = {{
        {0, 0, 0},
        {0, 0, 42},
        {0, 42, 0},
        {0, 42, 42},
        {42, 0, 0},
        {42, 0, 42},
        {42, 21, 0},
        {42, 42, 42},
        {21, 21, 21},
        {21, 21, 63},
        {21, 63, 21},
        {21, 63, 63},
        {63, 21, 21},
        {63, 21, 63},
        {63, 63, 21},
        {63, 63, 63},
    }};
    std::vector<std::uint8_t> data;
    const auto word = [&data](int v) {
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    for (const auto& entry : palette) {
        for (int c : entry) {
            word(c);
        }
    }
    word(width);
    word(height);
    const int rowBytes = (width + 7) / 8;
    for (int r = 0; r < height; ++r) {
        for (int plane = 0; plane < 4; ++plane) {
            data.insert(data.end(), static_cast<std::size_t>(rowBytes),
                        (colour >> plane) & 1 ? std::uint8_t{0xFF} : std::uint8_t{0});
        }
    }
    std::ofstream out(file, std::ios::binary);
    const std::array<std::uint8_t, 7> header = {0xFD,
                                                0,
                                                0,
                                                0,
                                                0,
                                                static_cast<std::uint8_t>(data.size() & 0xFF),
                                                static_cast<std::uint8_t>(data.size() >> 8)};
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

constexpr std::uint32_t kLightMagenta = 0xFF55FF;  // colour 13
constexpr std::uint32_t kLightBlue = 0x5555FF;     // colour 9
constexpr std::uint32_t kYellow = 0xFFFF55;        // colour 14
constexpr std::uint32_t kLightGreen = 0x55FF55;    // colour 10
constexpr std::uint32_t kDarkBlue = 0x000065;      // entry 0 at the boards: (0,0,25)

// The window's picture, read back at 640x480 through the window's scale.
struct Shot {
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)];
    }
    int count(std::uint32_t colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                n += at(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }
    // Text rows and columns from 1, as the console counts them.
    int inRow(std::uint32_t colour, int row) const { return count(colour, 0, (row - 1) * 16, 640, row * 16); }
    int inColumn(std::uint32_t colour, int column) const {
        return count(colour, (column - 1) * 8, 0, column * 8, 480);
    }
};

class MendrixWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto xvfb = findProgram("Xvfb");
        if (!xvfb) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        xdotool_ = findProgram("xdotool");
        ASSERT_TRUE(xdotool_) << "xdotool is needed to type into the window";

        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("mendrix-e2e-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        writePicture(dir_ / "Mendrix.bsv", 64, 32, 14);
        writePicture(dir_ / "quackbye.bsv", 32, 32, 10);

        // Xvfb picks a free display itself and names it on the pipe once it is ready.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        xvfb_ = std::make_unique<Child>(
            std::vector<std::string>{xvfb->string(), "-displayfd", std::to_string(ends[1]), "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, fs::path{}, dir_ / "xvfb.log", ends[1]);
        ::close(ends[1]);
        std::string number;
        pollfd pfd{ends[0], POLLIN, 0};
        const auto end = Clock::now() + 30s;
        while (Clock::now() < end && number.find('\n') == std::string::npos) {
            if (::poll(&pfd, 1, 100) > 0) {
                char buffer[16];
                const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                number.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(ends[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start: " << readFile("xvfb.log");
        display_ = ":" + number.substr(0, number.find('\n'));
        x_ = std::make_unique<X11Window>(display_);
        ASSERT_TRUE(x_->connected()) << "cannot connect to " << display_;
    }

    void TearDown() override {
        mendrix_.reset();
        x_.reset();
        xvfb_.reset();
        if (!HasFailure() && !dir_.empty()) {
            fs::remove_all(dir_);
        } else if (!dir_.empty()) {
            std::cout << "kept for a look: " << dir_ << "\n";
        }
    }

    std::string readFile(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void startMendrix() {
        std::vector<std::string> env = {"DISPLAY=" + display_, "SDL_AUDIODRIVER=disk",
                                        "SDL_DISKAUDIOFILE=" + (dir_ / "sound.raw").string(),
                                        "MENDRIX_TRACE=" + (dir_ / "trace.txt").string()};
#if defined(__SANITIZE_ADDRESS__)
        // Two system libraries keep memory to the end: libdbus (which SDL never shuts
        // down) and Mesa's software GL driver, unloaded before the leak check so that its
        // leak cannot be named in a suppression. The GL driver is left out by drawing with
        // SDL's software renderer straight to the X server (no GL for the window surface
        // either); libdbus is suppressed. Leaks of the program's own are still reported.
        std::ofstream(dir_ / "lsan.supp") << "leak:libdbus-1.so\n";
        env.push_back("SDL_RENDER_DRIVER=software");
        env.push_back("SDL_FRAMEBUFFER_ACCELERATION=0");
        env.push_back("LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string() + ":print_suppressions=0");
#endif
        mendrix_ = std::make_unique<Child>(std::vector<std::string>{MENDRIX_PROGRAM}, env, dir_,
                                           dir_ / "output.txt");
    }

    std::optional<Shot> shoot() {
        const auto image = x_->grab("Mendrix");
        if (!image) {
            return std::nullopt;
        }
        // Sample the centre of each screen pixel where the window shows it.
        const SDL_Rect where = pictureRect(image->width, image->height);
        Shot shot;
        shot.pixels.resize(std::size_t{640} * 480);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const int wx = where.x + (2 * x + 1) * where.w / 1280;
                const int wy = where.y + (2 * y + 1) * where.h / 960;
                shot.pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] =
                    image->at(wx, wy);
            }
        }
        windowSize_ = {image->width, image->height};
        return shot;
    }

    // Polls the window until `seen` holds for a shot; the last shot goes to `last`.
    bool waitFor(const std::function<bool(const Shot&)>& seen, Clock::duration limit, const char* what) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (auto shot = shoot(); shot && seen(*shot)) {
                return true;
            }
            if (!mendrix_->running()) {
                ADD_FAILURE() << "mendrix ended while waiting for " << what << ":\n"
                              << readFile("output.txt");
                return false;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "not seen within the limit: " << what;
        return false;
    }

    void press(const std::string& key) {
        ASSERT_TRUE(x_->focus("Mendrix"));
        Child typist({xdotool_->string(), "key", key}, {"DISPLAY=" + display_}, fs::path{},
                     dir_ / "xdotool.log");
        const auto status = typist.wait(30s);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile("xdotool.log");
    }

    void closeWindow() {
        ASSERT_TRUE(x_->close("Mendrix"));
    }

    void expectCleanExit(Clock::duration limit) {
        const auto status = mendrix_->wait(limit);
        ASSERT_TRUE(status.has_value()) << "mendrix did not end";
        EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0) << readFile("output.txt");
    }

    // The tones of the given length (in tone steps) in the trace.
    int tracedTones(int steps) const {
        std::istringstream trace(readFile("trace.txt"));
        std::string line;
        int n = 0;
        const std::string length = " steps=" + std::to_string(steps);
        while (std::getline(trace, line)) {
            n += line.find(" tone frequency=") != std::string::npos && line.ends_with(length) ? 1 : 0;
        }
        return n;
    }

    // Polls the trace until it holds `count` tones of `steps` tone steps.
    bool waitForTones(int steps, int count, Clock::duration limit) const {
        const auto end = Clock::now() + limit;
        while (tracedTones(steps) < count && Clock::now() < end) {
            std::this_thread::sleep_for(50ms);
        }
        return tracedTones(steps) == count;
    }

    static bool titleShown(const Shot& s) {
        // The title line in colour 13 at row 5 from column 28, the picture at (160,100).
        return s.count(kLightMagenta, 216, 64, 216 + 18 * 8, 80) > 100 && s.at(170, 110) == kYellow;
    }
    static bool boardShown(const Shot& s) {
        return s.at(639, 479) == kDarkBlue && s.inRow(kLightBlue, 1) > 400 && s.inRow(kLightBlue, 30) > 400 &&
               s.inColumn(kLightBlue, 1) > 100 && s.inColumn(kLightBlue, 80) > 100 &&
               s.inRow(kLightMagenta, 4) > 200;
    }
    static bool revealing(const Shot& s) {
        return boardShown(s) && s.inRow(kYellow, 2) > 200;
    }
    static bool nextBoard(const Shot& s) {
        return boardShown(s) && s.inRow(kYellow, 2) == 0;
    }
    static bool farewellShown(const Shot& s) {
        return s.inRow(kLightBlue, 1) == 0 && s.at(240, 110) == kLightGreen;
    }

    fs::path dir_;
    std::string display_;
    std::optional<fs::path> xdotool_;
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> mendrix_;
    std::unique_ptr<X11Window> x_;
    std::pair<int, int> windowSize_{0, 0};
};

TEST_F(MendrixWindowTest, RunsTheShowFromTitleToFarewell) {
    startMendrix();
    ASSERT_TRUE(waitFor(titleShown, 60s, "the title"));
    // The largest whole scale of 640x480 on a 1280x1024 desktop.
    EXPECT_EQ(windowSize_, (std::pair<int, int>{1280, 960}));
    ASSERT_TRUE(waitFor(boardShown, 60s, "the board"));
    ASSERT_TRUE(waitForTones(231, 1, 30s)) << "the board's first tone";
    // A character the keyboard layout has no key for: it comes as text alone.
    press("eacute");
    ASSERT_TRUE(waitFor(revealing, 30s, "the reveal's caption"));
    EXPECT_NE(readFile("trace.txt").find(" key down key=0 sdl=none mods=none text=U+00E9\n"),
              std::string::npos);
    ASSERT_TRUE(waitFor(nextBoard, 60s, "the next board"));
    EXPECT_EQ(tracedTones(33), 64) << "the reveal's rising tones";
    press("Escape");
    ASSERT_TRUE(waitFor(farewellShown, 30s, "the farewell"));
    expectCleanExit(60s);
    EXPECT_EQ(tracedTones(264), 1) << "the farewell's last tone";
}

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
                                              const std::string& videoDriver = "SDL_VIDEODRIVER") {
    const fs::path dir = fs::temp_directory_path() / ("mendrix-nodisplay-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> argv = {MENDRIX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    {
        Child child(argv,
                    {"DISPLAY", "WAYLAND_DISPLAY", videoDriver, "SDL_AUDIODRIVER=disk",
                     "SDL_DISKAUDIOFILE=" + (dir / "sound.raw").string()},
                    dir, dir / "output.txt");
        status = child.wait(60s).value_or(-1);
    }
    std::ifstream in(dir / "output.txt");
    std::stringstream text;
    text << in.rdbuf();
    fs::remove_all(dir);
    return {status, text.str()};
}

TEST(MendrixWithoutDisplay, HelpAndVersionPrintAShortTextAndEnd) {
    struct Case {
        std::vector<std::string> args;
        const char* text;
    } const cases[] = {
        {{"--help"}, "Usage: mendrix [--help] [--version]\n"},
        {{"--version"}, "mendrix " MENDRIX_VERSION "\n"},
        {{"--unknown", "--version"}, "mendrix " MENDRIX_VERSION "\n"},
    };
    for (const Case& c : cases) {
        const auto [status, output] = runWithoutDisplay(c.args);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.args.front() << ": " << status;
        EXPECT_NE(output.find(c.text), std::string::npos) << output;
    }
}

TEST(MendrixWithoutDisplay, NoWindowIsAnIllegalFunctionCallToldOnStandardError) {
    const auto [status, output] = runWithoutDisplay({}, "SDL_VIDEODRIVER=x11");
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(output.find("Illegal function call"), std::string::npos) << output;
}

TEST(MendrixWithoutDisplay, AnInvisibleWindowIsNoWindow) {
    // Left to choose, SDL falls back on its offscreen driver; a console display (KMS) would
    // be a real one.
    if (fs::exists("/dev/dri")) {
        GTEST_SKIP() << "this machine may show a window on its console";
    }
    const auto [status, output] = runWithoutDisplay({});
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(output.find("Illegal function call"), std::string::npos) << output;
}

}  // namespace
}  // namespace mendrix
