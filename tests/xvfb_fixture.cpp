/*
 * Runs the program under test on a private Xvfb display and judges it by its window and the files
 * it writes. SetUp() starts the server and connects an X11Window, startMendrix() launches the
 * program there, and press() and closeWindow() act on its window. shoot() reduces the window to a
 * 640x480 Shot, which waitFor() hands to predicates such as boardShown(). Tone counts and times
 * come from the trace file in the test's own directory. Both processes are held as Child objects,
 * which kill and reap them. startMendrix() has to come before waitFor() and expectCleanExit(),
 * since both use mendrix_ unchecked.
 */
#include "xvfb_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "console/palette.h"
#include "hosts/sdl/sdl_video.h"
#include "picture/picture_codec.h"
#include "tests/file_bytes.h"

#ifndef MENDRIX_PROGRAM
#error "MENDRIX_PROGRAM names the program under test"
#endif

extern char** environ;

namespace mendrix {

using namespace std::chrono_literals;

// Takes the first match in PATH order, as a shell would, and falls back to /usr/bin and /bin when
// PATH is unset.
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

// --- Child ----------------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const fs::path& dir, const fs::path& output, int keepFd)
    : Child(argv, ChildOptions{extraEnv, dir, output, std::nullopt, keepFd, false}) {}

// Environment and argument arrays are built in full before fork(), so the child has nothing left
// to allocate and goes through plain system calls to execve().
Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : options.env) {
            // Only the part before '=' is compared, so "DISPLAY=:5" displaces an inherited
            // "DISPLAY=:0". In a bare NAME find() gives npos and substr() keeps the whole string,
            // so it matches as well.
            replaced = replaced || entry.substr(0, entry.find('=')) == extra.substr(0, extra.find('='));
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    // NAME=value sets a variable, a bare NAME takes it away.
    std::copy_if(options.env.begin(), options.env.end(), std::back_inserter(env),
                 [](const std::string& e) { return e.find('=') != std::string::npos; });
    // args and envp hold pointers into the strings of argv and env, so neither vector may change
    // before execve(). Both arrays must end in a null pointer.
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

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // Killed with the test if it dies without its destructors (a crash, a timeout's
        // SIGKILL): an Xvfb or a show waiting for a key must not outlive it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl(). If the test died between
        // fork() and that call, this child already has another parent and no signal would come, so
        // it ends itself.
        if (::getppid() != parent) {
            ::_exit(126);
        }
        // The child then leads a group whose id is its pid, and a signal sent to the test's group,
        // such as Ctrl-C in a terminal, passes it by.
        if (options.ownProcessGroup) {
            ::setpgid(0, 0);
        }
        // The directory changes before the files are opened, so a relative output path is taken
        // from options.dir.
        if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) {
            ::_exit(126);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Without a separate standard output both streams share one open file and its offset, so
        // their texts follow each other instead of overwriting. With one, only stderr reaches
        // options.output.
        const int standardOut =
            options.standardOutput ? ::open(options.standardOutput->c_str(), O_WRONLY | O_CREAT, 0644) : out;
        ::dup2(in, STDIN_FILENO);
        ::dup2(standardOut, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // Drops what the test had open, such as its X connection and pipe ends. A stray copy of a
        // pipe's write end would keep the reader from ever seeing end of file. keepFd is spared
        // for a program that is told its number, as Xvfb is.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != options.keepFd) {
                ::close(fd);
            }
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
}

// A child that has been reaped must not be signalled, since its pid may belong to another process
// by then. The wait after SIGKILL collects the status so that no zombie stays behind.
Child::~Child() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        wait(10s);
    }
}

// Polls at least once, even with a limit of zero, and may overrun the limit by one `every`. An
// empty result means the child still runs; otherwise it is the raw wait status, to be read with
// WIFEXITED and its kin.
std::optional<int> Child::wait(Clock::duration limit, Clock::duration every) {
    const auto end = Clock::now() + limit;
    while (!poll() && Clock::now() < end) {
        std::this_thread::sleep_for(every);
    }
    return status_;
}

bool Child::poll() {
    // A child can be reaped only once, so the status is kept and later calls answer from it.
    if (status_) {
        return true;
    }
    int status = 0;
    // After a failed fork() pid_ is -1, which waitpid() would take as "any child"; the test on
    // pid_ keeps it from reaping someone else's.
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
    }
    return status_.has_value();
}

// --- Pictures and shots ---------------------------------------------------------------

void writePicture(const fs::path& file, int width, int height, int color) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                        static_cast<std::uint8_t>(color));
    image.palette = kDefaultPalette;
    const std::vector<std::uint8_t> bytes = encodePictureFile(image).value();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The right and bottom edges are left out: 216 to 360 by 64 to 80 looks at 144 * 16 = 2304 pixels.
int Shot::count(std::uint32_t color, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += at(x, y) == color ? 1 : 0;
        }
    }
    return n;
}

// Counts from Clock's own epoch, the same form that sleepUntilTraceTime() turns back into a time
// point.
std::int64_t traceNanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A time already past returns at once, and one too far ahead waits no longer than limit.
void sleepUntilTraceTime(std::int64_t nanos, Clock::duration limit) {
    std::this_thread::sleep_until(
        std::min(Clock::time_point(std::chrono::nanoseconds(nanos)), Clock::now() + limit));
}

std::optional<std::pair<std::unique_ptr<Child>, std::string>> startXvfb(const fs::path& xvfb,
                                                                        const fs::path& log,
                                                                        const std::string& screen) {
    // Xvfb picks a free display itself and names it on the pipe once it is ready.
    int ends[2];
    if (::pipe(ends) != 0) {
        return std::nullopt;
    }
    auto server =
        std::make_unique<Child>(std::vector<std::string>{xvfb.string(), "-displayfd", std::to_string(ends[1]),
                                                         "-screen", "0", screen, "-nolisten", "tcp"},
                                std::vector<std::string>{}, fs::path{}, log, ends[1]);
    ::close(ends[1]);
    // With the test's write end closed, Xvfb holds the only one left. If it dies early, read()
    // returns 0 and the loop stops without sitting out the 30 seconds.
    std::string number;
    pollfd pfd{ends[0], POLLIN, 0};
    const auto end = Clock::now() + 30s;
    // A read may bring only part of the number, so pieces are gathered until the newline that ends
    // it. The 100 ms poll lets the deadline be checked in between.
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
    // Leaving here destroys server, and with it the process that never named its display.
    if (number.find('\n') == std::string::npos) {
        return std::nullopt;
    }
    // "7\n" on the pipe becomes ":7".
    std::string display = ":";
    display.append(number, 0, number.find('\n'));
    return std::make_pair(std::move(server), display);
}

// --- The fixture ----------------------------------------------------------------------

void MendrixWindowFixture::SetUp() {
    // A skip leaves dir_ empty, and TearDown() then has no directory to remove. A missing xdotool,
    // by contrast, fails the test.
    const auto xvfb = findProgram("Xvfb");
    if (!xvfb) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    xdotool_ = findProgram("xdotool");
    ASSERT_TRUE(xdotool_) << "xdotool is needed to type into the window";

    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterised tests contain slashes, which would make nested directories. The pid
    // in the path keeps tests running side by side apart.
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("mendrix-e2e-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Each picture is one flat colour, so a single sample identifies it: titleShown() looks for
    // this one's yellow, farewellShown() for the light green of the other.
    writePicture(dir_ / "Mendrix.bsv", 64, 32, 14);
    writePicture(dir_ / "quackbye.bsv", 32, 32, 10);

    // On this desktop the window's first size (90 % of its height, at 4:3) is 1280x960,
    // twice the show's screen, so that the shots read whole pixels' colours.
    auto started = startXvfb(*xvfb, dir_ / "xvfb.log", "1600x1067x24");
    ASSERT_TRUE(started) << "Xvfb did not start: " << readFile("xvfb.log");
    xvfb_ = std::move(started->first);
    display_ = started->second;
    x_ = std::make_unique<X11Window>(display_);
    ASSERT_TRUE(x_->connected()) << "cannot connect to " << display_;
}

void MendrixWindowFixture::TearDown() {
    // The order matters: the program goes while its display still exists, and the X connection
    // closes before the server dies, because Xlib ends the whole process when it finds its
    // connection broken.
    mendrix_.reset();
    x_.reset();
    xvfb_.reset();
    if (!HasFailure() && !dir_.empty()) {
        fs::remove_all(dir_);
    } else if (!dir_.empty()) {
        std::cout << "kept for a look: " << dir_ << "\n";
    }
}

std::string MendrixWindowFixture::readFile(const std::string& name) const {
    return fileBytes(dir_ / name);
}

void MendrixWindowFixture::startMendrix(const MendrixStart& how) {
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
    // The caller's variables replace the usual ones of the same name.
    const auto name = [](const std::string& e) { return e.substr(0, e.find('=')); };
    // A bare NAME in how.env also removes the usual entry, and Child then drops the inherited
    // variable too, so the program starts without it.
    for (const std::string& e : how.env) {
        std::erase_if(env, [&](const std::string& usual) { return name(usual) == name(e); });
    }
    env.insert(env.end(), how.env.begin(), how.env.end());
    ChildOptions options;
    options.env = env;
    options.dir = dir_;
    options.output = dir_ / "output.txt";
    if (how.standardOutputToNull) {
        options.standardOutput = "/dev/null";
    }
    options.ownProcessGroup = how.ownProcessGroup;
    const fs::path program = how.program.value_or(fs::path(MENDRIX_PROGRAM));
    // An empty launcher runs the program directly. Child uses execve(), which does not search
    // PATH, so a launcher must begin with a path to its executable.
    std::vector<std::string> argv = how.launcher;
    argv.push_back(program.string());
    // When a program is already running, the new one starts first and the old one is killed only
    // by the assignment.
    mendrix_ = std::make_unique<Child>(argv, options);
}

std::optional<Shot> MendrixWindowFixture::shoot() {
    const auto image = x_->grab("Mendrix");
    if (!image) {
        return std::nullopt;
    }
    // Sample the centre of each screen pixel where the window shows it: the picture's place,
    // worked out for each window size the tests meet on the 1280x1024 desktop (a whole
    // scale fills the window; in full screen, 1280x960 at 4:3 between black bars).
    struct Place {
        int windowW, windowH;
        SDL_Rect picture;
    };
    static constexpr Place kPlaces[] = {
        {1280, 960, {0, 0, 1280, 960}}, {640, 480, {0, 0, 640, 480}}, {1280, 1024, {0, 32, 1280, 960}}};
    const Place* place = nullptr;
    // No two places share a window size, so at most one matches; otherwise place stays null.
    for (const Place& p : kPlaces) {
        place = p.windowW == image->width && p.windowH == image->height ? &p : place;
    }
    if (place == nullptr) {
        // Not a size the show keeps (a window still being placed, say): no shot of it.
        std::fprintf(stderr, "no picture place known for a window of %dx%d\n", image->width, image->height);
        return std::nullopt;
    }
    const SDL_Rect where = place->picture;
    Shot shot;
    shot.pixels.resize(std::size_t{640} * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // (2x + 1) / 1280 is the middle of column x as a fraction of the width. At 1280 wide,
            // x = 639 reads column 1279; at 640 wide the halves round down and it reads 639. In
            // the 1280x1024 window y = 0 reads row 32 + 1 = 33, below the black bar.
            const int wx = where.x + (2 * x + 1) * where.w / 1280;
            const int wy = where.y + (2 * y + 1) * where.h / 960;
            shot.pixels[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] = image->at(wx, wy);
        }
    }
    // Set only along with a usable shot, so it keeps the last recognised size when a later shoot()
    // fails.
    windowSize_ = {image->width, image->height};
    return shot;
}

bool MendrixWindowFixture::waitFor(const std::function<bool(const Shot&)>& seen, Clock::duration limit,
                                   const char* what) {
    // Each failure is reported here, so a caller needs the result only to decide whether to go on.
    // The shot is judged before the program's state, and a program that has ended stops the wait
    // early, with its output in the message.
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (auto shot = shoot(); shot && seen(*shot)) {
            return true;
        }
        if (!mendrix_->running()) {
            ADD_FAILURE() << "mendrix ended while waiting for " << what << ":\n" << readFile("output.txt");
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "not seen within the limit: " << what;
    return false;
}

void MendrixWindowFixture::press(const std::string& key) {
    ASSERT_TRUE(x_->focus("Mendrix"));
    std::vector<std::string> argv{xdotool_->string(), "key"};
    if (keysToWindow_) {
        // With --window xdotool sends the key event straight to that window; without it the key
        // goes to whichever window has the focus.
        argv.insert(argv.end(), {"--window", std::to_string(x_->find("Mendrix"))});
    }
    argv.push_back(key);
    Child typist(argv, {"DISPLAY=" + display_}, fs::path{}, dir_ / "xdotool.log");
    const auto status = typist.wait(30s);
    // An xdotool that hangs leaves status empty, which fails here, and typist's destructor then
    // kills it.
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile("xdotool.log");
}

void MendrixWindowFixture::closeWindow() {
    ASSERT_TRUE(x_->close("Mendrix"));
}

void MendrixWindowFixture::expectCleanExit(Clock::duration limit) {
    const auto status = mendrix_->wait(limit);
    // ASSERT leaves the function, so the lines below never read an empty status.
    ASSERT_TRUE(status.has_value()) << "mendrix did not end";
    // Both checks are needed: for a program killed by a signal WEXITSTATUS can read 0 as well.
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << readFile("output.txt");
}

std::vector<TracedTone> MendrixWindowFixture::tones() const {
    return tracedTonesIn(readFile("trace.txt"));
}

int MendrixWindowFixture::tracedTones(int steps) const {
    std::istringstream trace(readFile("trace.txt"));
    std::string line;
    int n = 0;
    // The spaces on both sides keep " steps=1 " from matching a line with " steps=12 ".
    const std::string length = " steps=" + std::to_string(steps) + " ";
    while (std::getline(trace, line)) {
        n += line.find(" tone frequency=") != std::string::npos && line.find(length) != std::string::npos ? 1
                                                                                                          : 0;
    }
    return n;
}

bool MendrixWindowFixture::waitForTones(int steps, int count, Clock::duration limit) const {
    const auto end = Clock::now() + limit;
    while (tracedTones(steps) < count && Clock::now() < end) {
        std::this_thread::sleep_for(50ms);
    }
    // The loop ends once there are enough tones, but the answer is true only for exactly count, so
    // a surplus tone gives false just as a timeout does.
    return tracedTones(steps) == count;
}

std::optional<std::int64_t> MendrixWindowFixture::tracedTime(const std::string& text) const {
    std::istringstream trace(readFile("trace.txt"));
    std::string line;
    while (std::getline(trace, line)) {
        if (line.find(text) != std::string::npos) {
            // stoll() reads the number at the start of the line and stops at the first character
            // that is not part of it. The first line containing text wins.
            return std::stoll(line);
        }
    }
    return std::nullopt;
}

// Text cells are 8x16 pixels: row 5 starts at (5 - 1) * 16 = 64, column 28 at (28 - 1) * 8 = 216,
// and 18 characters are 144 wide. The yellow sample lies 10 pixels inside the picture's corner.
bool MendrixWindowFixture::titleShown(const Shot& s) {
    // The title line in colour 13 at row 5 from column 28, the picture at (160,100).
    return s.count(kLightMagenta, 216, 64, 216 + 18 * 8, 80) > 100 && s.at(170, 110) == kYellow;
}

// Looks for light blue along all four edges of the 80x30 text grid, for light magenta in row 4,
// and for the background in the last pixel. The thresholds are minimum pixel counts, so the exact
// text does not matter.
bool MendrixWindowFixture::boardShown(const Shot& s) {
    return s.at(639, 479) == kDarkBlue && s.inRow(kLightBlue, 1) > 400 && s.inRow(kLightBlue, 30) > 400 &&
           s.inColumn(kLightBlue, 1) > 100 && s.inColumn(kLightBlue, 80) > 100 &&
           s.inRow(kLightMagenta, 4) > 200;
}

// Between this and nextBoard() lies a gap: with 1 to 200 yellow pixels in row 2 neither holds, so
// a half-drawn line counts as neither state.
bool MendrixWindowFixture::revealing(const Shot& s) {
    return boardShown(s) && s.inRow(kYellow, 2) > 200;
}

bool MendrixWindowFixture::nextBoard(const Shot& s) {
    return boardShown(s) && s.inRow(kYellow, 2) == 0;
}

// The board's top edge must be gone as well, so a picture drawn while the board still stands does
// not count.
bool MendrixWindowFixture::farewellShown(const Shot& s) {
    return s.inRow(kLightBlue, 1) == 0 && s.at(240, 110) == kLightGreen;
}

bool MendrixWindowFixture::boardWaiting(const Shot& s) {
    return nextBoard(s) && s.inRow(kYellow, 26) > 200 && s.inRow(kLightBlue, 28) > 100;
}

// Unlike the board checks this does not ask for boardShown(), so it rests on the text in rows 5, 7
// and 9 alone.
bool MendrixWindowFixture::fatalPromptShown(const Shot& s) {
    return s.inRow(kWhite, 7) > 300 && s.inRow(kWhite, 9) > 200 && s.inRow(kLightMagenta, 5) > 100;
}

}  // namespace mendrix
