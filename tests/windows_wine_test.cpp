// The Windows programs (the windows preset's build and its zip) under Wine, against the
// Linux build: the simulated show byte for byte, files and folders named in the user's own
// letters, the window through screenshots and keys, the sound through ALSA, the DLLs each
// program needs, the zip's licences against what the programs link, and the zip unpacked
// and run.
// One Wine prefix and one Xvfb server serve every case (making a prefix takes half a
// minute). Run by tests/windows_test.sh after the Windows build; the folder of that build
// comes in MENDRIX_WINDOWS_BUILD.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "tests/file_bytes.h"
#include "xvfb_fixture.h"

namespace mendrix {
namespace {

using namespace std::chrono_literals;

const fs::path kWine = "/usr/lib/wine/wine64";
const fs::path kWineServer = "/usr/lib/wine/wineserver";

// What every case shares: the Windows build, a Wine prefix and an Xvfb server.
struct WineWorld {
    fs::path build;  // the windows preset's build folder
    fs::path root;   // scratch folder of the whole run
    std::string display;
    std::unique_ptr<Child> xvfb;
    std::string problem;  // why the world could not be made, if it could not
};
WineWorld* world = nullptr;

class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        world = new WineWorld;
        const char* build = std::getenv("MENDRIX_WINDOWS_BUILD");
        world->build = build != nullptr ? fs::path(build) : fs::path(MENDRIX_SOURCE_DIR) / "build-windows";
        if (!fs::exists(kWine)) {
            world->problem = "Wine is not installed (scripts/install-deps.sh windows)";
            return;
        }
        if (!fs::exists(world->build / "mendrix.exe")) {
            world->problem =
                "no Windows build in " + world->build.string() + " (tests/windows_test.sh makes it)";
            return;
        }
        world->root = fs::temp_directory_path() / ("mendrix-wine-" + std::to_string(::getpid()));
        fs::remove_all(world->root);
        fs::create_directories(world->root);
        // Quiet, and without the dialogs that offer to install Wine's .NET and HTML parts
        // or the menu entries it would make for the programs.
        ::setenv("WINEPREFIX", (world->root / "prefix").c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
        // Wine reads the Linux side's names and arguments in the locale's encoding.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        const auto xvfb = findProgram("Xvfb");
        if (!xvfb) {
            world->problem = "Xvfb is not installed";
            return;
        }
        // The Linux window tests' desktop: the window's first size is 1280x960, twice the
        // show's screen, so that the shots read whole pixels (Wine's own window frame, 35
        // pixels above and 4 at the sides, fits in the room left for one).
        auto started = startXvfb(*xvfb, world->root / "xvfb.log", "1600x1067x24");
        if (!started) {
            world->problem = "Xvfb did not start: " + fileBytes(world->root / "xvfb.log");
            return;
        }
        world->xvfb = std::move(started->first);
        world->display = started->second;
        ::setenv("DISPLAY", world->display.c_str(), 1);
        Child boot({kWine.string(), "wineboot", "--init"}, {}, world->root, world->root / "wineboot.log");
        const auto status = boot.wait(300s, 100ms);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            world->problem = "wineboot --init failed: " + fileBytes(world->root / "wineboot.log");
        }
    }

    void TearDown() override {
        if (!world->root.empty()) {
            Child stop({kWineServer.string(), "-k"}, {}, fs::path{}, world->root / "wineserver.log");
            stop.wait(30s);
            Child wait({kWineServer.string(), "-w"}, {}, fs::path{}, world->root / "wineserver.log");
            wait.wait(30s);
        }
        world->xvfb.reset();
        if (::testing::UnitTest::GetInstance()->Failed()) {
            std::cout << "kept for a look: " << world->root << "\n";
        } else if (!world->root.empty()) {
            fs::remove_all(world->root);
        }
        delete world;
        world = nullptr;
    }
};

const auto* const kWineEnvironment = ::testing::AddGlobalTestEnvironment(new WineEnvironment);

// Skips or fails a case where the shared world is missing.
#define REQUIRE_WINE()                                                   \
    do {                                                                 \
        if (world->problem.find("not installed") != std::string::npos) { \
            GTEST_SKIP() << world->problem;                              \
        }                                                                \
        ASSERT_TRUE(world->problem.empty()) << world->problem;           \
    } while (false)

fs::path freshFolder(const std::string& name) {
    const fs::path dir = world->root / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void copyPictures(const fs::path& to) {
    for (const char* name : {"Mendrix.bsv", "quackbye.bsv"}) {
        fs::copy_file(fs::path(MENDRIX_SOURCE_DIR) / "data" / name, to / name);
    }
}

// The README's runs of mendrix-sim, with the files they write. On Windows the output
// goes into a subfolder named with backslashes, on Linux with slashes.
struct SimRun {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the output folder and its separator
    std::vector<std::string> outputs;
    // Shots of the farewell, whose row 24 names the compiler each build was made with
    // (Debian's mingw-w64 GCC tells only its major version): the same but for that row.
    std::vector<std::string> farewells = {};
    // A fault made in the title picture's place before the run, and the run's status.
    void (*fault)(const fs::path& picture) = nullptr;
    int status = 0;
};

// The RGB pixels of a PNG file, row by row.
std::optional<std::vector<std::uint8_t>> pixelsOf(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return pixels;
}

// Whether two 640x480 shots are the same outside text row `row`.
bool sameButRow(const fs::path& a, const fs::path& b, int row) {
    auto first = pixelsOf(a);
    auto second = pixelsOf(b);
    if (!first || !second || first->size() != std::size_t{640} * 480 * 3 || first->size() != second->size()) {
        return false;
    }
    const auto rowStart = static_cast<std::ptrdiff_t>((row - 1) * 16 * 640 * 3);
    const auto rowEnd = rowStart + 16 * 640 * 3;
    return std::equal(first->begin(), first->begin() + rowStart, second->begin()) &&
           std::equal(first->begin() + rowEnd, first->end(), second->begin() + rowEnd);
}

std::vector<std::string> withFolder(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> out;
    for (std::string arg : args) {
        if (const auto at = arg.find('@'); at != std::string::npos) {
            arg = arg.substr(0, at) + folder + arg.substr(at + 1);
        }
        out.push_back(arg);
    }
    return out;
}

// What a console program wrote, with Windows' CR LF line ends as LF.
std::string withLineFeeds(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Runs `run` with mendrix-sim.exe and the Linux mendrix-sim, each in a folder of its own
// with the pictures, the output going into its subfolder `out` (named with backslashes on
// Windows): the status, what was written and the files must be the Linux build's.
void expectTheLinuxBuildsFiles(const SimRun& run, const std::string& out) {
    const fs::path linux = freshFolder(std::string("sim-linux-") + run.name);
    const fs::path windows = freshFolder(std::string("sim-windows-") + run.name);
    copyPictures(linux);
    copyPictures(windows);
    if (run.fault != nullptr) {
        run.fault(linux / "Mendrix.bsv");
        run.fault(windows / "Mendrix.bsv");
    }
    fs::create_directories(linux / out);
    fs::create_directories(windows / out);
    std::vector<std::string> linuxArgv{MENDRIX_SIM_PROGRAM};
    std::vector<std::string> windowsArgv{kWine.string(), (world->build / "mendrix-sim.exe").string()};
    for (const std::string& arg : withFolder(run.args, out + "/")) {
        linuxArgv.push_back(arg);
    }
    for (const std::string& arg : withFolder(run.args, out + "\\")) {
        windowsArgv.push_back(arg);
    }
    const ProgramRun onLinux = runProgram(linuxArgv, linux);
    const ProgramRun onWindows = runProgram(windowsArgv, windows);
    ASSERT_EQ(onLinux.status, run.status) << onLinux.err;
    EXPECT_EQ(onWindows.status, run.status) << onWindows.err;
    EXPECT_EQ(withLineFeeds(onWindows.out), onLinux.out);
    for (const std::string& file : run.outputs) {
        const std::string expected = fileBytes(linux / out / file);
        ASSERT_FALSE(expected.empty()) << file;
        EXPECT_TRUE(fileBytes(windows / out / file) == expected) << file << " differs from the Linux build's";
    }
    for (const std::string& file : run.farewells) {
        EXPECT_TRUE(sameButRow(windows / out / file, linux / out / file, 24))
            << file << " differs from the Linux build's";
    }
}

TEST(WindowsSim, GivesTheLinuxBuildsToneLogsAndShotsByteForByte) {
    REQUIRE_WINE();
    const SimRun runs[] = {
        {"readme",
         {"--keys", "6.0:space,20.5:Escape", "--shot", "5.5:@board.png", "--shot", "12:@reveal.png",
          "--tones", "@tones.txt", "--wav", "@show.wav"},
         {"board.png", "reveal.png", "tones.txt", "show.wav"}},
        {"screenshots",
         {"--start", "20:15:00.00", "--keys", "8:space,21:Escape", "--shot", "3:@title.png", "--shot",
          "7:@board.png", "--shot", "15.8:@reveal.png", "--shot", "23:@farewell.png", "--tones",
          "@tones.txt"},
         {"title.png", "board.png", "reveal.png", "tones.txt"},
         {"farewell.png"}},
        // Across midnight, where the time of day wraps and the clock's ticks must not.
        {"midnight",
         {"--start", "23:59:55.00", "--keys", "9:a,30:Escape", "--shot", "20:@reveal.png", "--tones",
          "@tones.txt"},
         {"reveal.png", "tones.txt"}},
        // The file layer's faults in the current folder, which wins over the pictures beside
        // the program, told on the screen as the Linux build tells them.
        {"folder for a picture",
         {"--keys", "3:space", "--shot", "1:@report.png"},
         {"report.png"},
         {},
         [](const fs::path& picture) {
             fs::remove(picture);
             fs::create_directory(picture);
         },
         1},
        {"short picture",
         {"--keys", "3:space", "--shot", "1:@report.png"},
         {"report.png"},
         {},
         [](const fs::path& picture) {
             std::ofstream(picture, std::ios::binary | std::ios::trunc) << "short";
         },
         1},
    };
    for (const SimRun& run : runs) {
        SCOPED_TRACE(run.name);
        expectTheLinuxBuildsFiles(run, "out");
    }
}

// Names in German, French and Japanese, for folders and files: each case runs in each.
const char* const kFolderNames[] = {"Bilder ä", "Café", "画像"};

// Files named in the user's own letters, in a folder so named: the same bytes as on Linux,
// under the names given.
TEST(WindowsNames, TheSimulatedShowWritesItsFilesUnderTheNamesGiven) {
    REQUIRE_WINE();
    for (const char* folder : kFolderNames) {
        SCOPED_TRACE(folder);
        const SimRun run{"names",
                         {"--keys", "6.0:space,20.5:Escape", "--shot", "5.5:@Schuss ä.png", "--tones",
                          "@Töne.txt", "--wav", "@Klang ü.wav"},
                         {"Schuss ä.png", "Töne.txt", "Klang ü.wav"}};
        expectTheLinuxBuildsFiles(run, folder);
    }
}

// A Linux path as Windows programs under Wine name it: Wine's Z: drive is the root.
std::string windowsName(const fs::path& path) {
    std::string name = "Z:" + path.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// What a program wrote to a console of Wine's in a terminal (`script` gives it one): the
// text without the terminal's escape sequences and line ends.
std::string onAConsole(const std::string& command, const fs::path& dir) {
    const auto script = findProgram("script");
    EXPECT_TRUE(script) << "script (bsdutils) makes the terminal";
    if (!script) {
        return {};
    }
    const ProgramRun run = runProgram({script->string(), "-qec", command, "/dev/null"}, dir);
    std::string text;
    for (std::size_t at = 0; at < run.out.size(); ++at) {
        if (run.out[at] == '\x1b' && at + 1 < run.out.size() && run.out[at + 1] == '[') {
            at += 2;
            while (at < run.out.size() && !std::isalpha(static_cast<unsigned char>(run.out[at]))) {
                ++at;
            }
        } else if (run.out[at] != '\r' && run.out[at] != '\n') {
            text += run.out[at];
        }
    }
    return text;
}

// The lines the programs write to a console name the files in the user's letters as they
// are (Windows' console shows UTF-16; the C runtime's own writing would read the bytes in
// its locale's code page).
TEST(WindowsNames, AConsoleShowsTheNamesAsTheyAre) {
    REQUIRE_WINE();
    const fs::path dir = freshFolder("console");
    for (const char* folder : kFolderNames) {
        SCOPED_TRACE(folder);
        fs::create_directories(dir / folder);
        const std::string missing = std::string(folder) + "/Fehlt ü.bsv";
        EXPECT_EQ(onAConsole(kWine.string() + " '" + (world->build / "mendrix-picture.exe").string() +
                                 "' info '" + missing + "'",
                             dir),
                  "mendrix-picture: " + missing + ": cannot open: No such file or directory");
    }
    const fs::path beside = dir / kFolderNames[2];
    fs::copy_file(world->build / "mendrix-sim.exe", beside / "mendrix-sim.exe");
    const std::string told =
        onAConsole(kWine.string() + " '" + (beside / "mendrix-sim.exe").string() + "' --keys 3:space", dir);
    EXPECT_NE(
        told.find("mendrix-sim: the file Mendrix.bsv is in none of these folders (letter case aside): " +
                  windowsName(dir) + " (the current directory), " + windowsName(beside)),
        std::string::npos)
        << told;
}

// The picture tool's three commands on files named in the user's letters, in a folder so
// named, and a file that is not there told by its name: what the Linux tool writes and says.
TEST(WindowsNames, ThePictureToolReadsAndWritesFilesNamedInAnyLanguage) {
    REQUIRE_WINE();
    const std::string windowsTool = (world->build / "mendrix-picture.exe").string();
    for (const char* folder : kFolderNames) {
        SCOPED_TRACE(folder);
        const fs::path linux = freshFolder("picture-names-linux");
        const fs::path windows = freshFolder("picture-names-windows");
        for (const fs::path& dir : {linux, windows}) {
            fs::create_directories(dir / folder);
            fs::copy_file(fs::path(MENDRIX_SOURCE_DIR) / "data" / "quackbye.bsv",
                          dir / folder / "Abschied ß.bsv");
        }
        const std::string in = std::string(folder) + "\\";
        const std::string on = std::string(folder) + "/";
        const ProgramRun toPng = runProgram(
            {kWine.string(), windowsTool, "to-png", in + "Abschied ß.bsv", in + "Tafel ö.png"}, windows);
        EXPECT_EQ(toPng.status, 0) << toPng.err;
        const ProgramRun linuxToPng =
            runProgram({MENDRIX_PICTURE_PROGRAM, "to-png", on + "Abschied ß.bsv", on + "Tafel ö.png"}, linux);
        ASSERT_EQ(linuxToPng.status, 0) << linuxToPng.err;
        EXPECT_TRUE(fileBytes(windows / folder / "Tafel ö.png") == fileBytes(linux / folder / "Tafel ö.png"));

        const ProgramRun fromPng = runProgram({kWine.string(), windowsTool, "from-png", in + "Tafel ö.png",
                                               in + "Neu é.bsv", "--fit", "farewell"},
                                              windows);
        EXPECT_EQ(fromPng.status, 0) << fromPng.err;
        EXPECT_TRUE(withLineFeeds(fromPng.out).starts_with(in + "Neu é.bsv: ")) << fromPng.out;
        const ProgramRun linuxFromPng = runProgram(
            {MENDRIX_PICTURE_PROGRAM, "from-png", on + "Tafel ö.png", on + "Neu é.bsv", "--fit", "farewell"},
            linux);
        ASSERT_EQ(linuxFromPng.status, 0) << linuxFromPng.err;
        EXPECT_TRUE(fileBytes(windows / folder / "Neu é.bsv") == fileBytes(linux / folder / "Neu é.bsv"));
        // info finds the file by its name and says of it what the Linux tool says.
        const ProgramRun info =
            runProgram({kWine.string(), windowsTool, "info", in + "Neu é.bsv", "--as", "farewell"}, windows);
        const ProgramRun linuxInfo =
            runProgram({MENDRIX_PICTURE_PROGRAM, "info", on + "Neu é.bsv", "--as", "farewell"}, linux);
        EXPECT_EQ(info.status, linuxInfo.status) << info.out << info.err;
        EXPECT_NE(info.out.find("size            400 x 255 pixels"), std::string::npos) << info.out;

        const ProgramRun missing =
            runProgram({kWine.string(), windowsTool, "info", in + "Fehlt ü.bsv"}, windows);
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(withLineFeeds(missing.err),
                  "mendrix-picture: " + in + "Fehlt ü.bsv: cannot open: No such file or directory\n");
    }
}

// The show's own lookup, beside a program in a folder named in the user's letters and
// started from elsewhere: the pictures found there, and when they are missing, the folder
// named as it is.
TEST(WindowsNames, ThePicturesAreFoundBesideAProgramInAFolderOfAnyName) {
    REQUIRE_WINE();
    const fs::path linux = freshFolder("lookup-linux");
    copyPictures(linux);
    const std::vector<std::string> show = {"--keys", "6.0:space,20.5:Escape", "--shot", "5.5:board.png"};
    std::vector<std::string> linuxArgv{MENDRIX_SIM_PROGRAM};
    linuxArgv.insert(linuxArgv.end(), show.begin(), show.end());
    ASSERT_EQ(runProgram(linuxArgv, linux).status, 0);
    for (const char* folder : kFolderNames) {
        SCOPED_TRACE(folder);
        const fs::path beside = freshFolder("lookup") / folder;
        fs::create_directories(beside);
        fs::copy_file(world->build / "mendrix-sim.exe", beside / "mendrix-sim.exe");
        copyPictures(beside);
        const fs::path elsewhere = freshFolder("lookup-elsewhere");
        std::vector<std::string> argv{kWine.string(), (beside / "mendrix-sim.exe").string()};
        argv.insert(argv.end(), show.begin(), show.end());
        const ProgramRun found = runProgram(argv, elsewhere);
        EXPECT_EQ(found.status, 0) << found.err;
        EXPECT_TRUE(fileBytes(elsewhere / "board.png") == fileBytes(linux / "board.png"));

        fs::remove(beside / "Mendrix.bsv");
        const ProgramRun missing = runProgram(argv, elsewhere);
        EXPECT_EQ(missing.status, 1);
        EXPECT_NE(
            withLineFeeds(missing.err)
                .find("mendrix-sim: the file Mendrix.bsv is in none of these folders (letter case "
                      "aside): " +
                      windowsName(elsewhere) + " (the current directory), " + windowsName(beside) + "\n"),
            std::string::npos)
            << missing.err;
    }
}

// The DLLs a program imports, as objdump -p lists them.
std::set<std::string> importedDlls(const fs::path& program) {
    const ProgramRun run = runProgram({MENDRIX_OBJDUMP, "-p", program.string()}, fs::current_path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> dlls;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto at = line.find("DLL Name: "); at != std::string::npos) {
            std::string name = line.substr(at + 10);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            dlls.insert(name);
        }
    }
    return dlls;
}

// Statically linked: nothing but Windows' own DLLs, so the zip runs on any Windows. (A
// missing runtime DLL shows under Wine only as status 53 with no word said.)
TEST(WindowsPrograms, NeedOnlyWindowsOwnDllsAndStart) {
    REQUIRE_WINE();
    const std::set<std::string> windowsOwn = {"advapi32.dll", "gdi32.dll",  "imm32.dll",    "kernel32.dll",
                                              "msvcrt.dll",   "ole32.dll",  "oleaut32.dll", "setupapi.dll",
                                              "shell32.dll",  "user32.dll", "version.dll",  "winmm.dll"};
    for (const char* program : {"mendrix.exe", "mendrix-sim.exe", "mendrix-picture.exe"}) {
        SCOPED_TRACE(program);
        const std::set<std::string> dlls = importedDlls(world->build / program);
        EXPECT_TRUE(dlls.contains("kernel32.dll")) << "objdump listed the imports";
        for (const std::string& dll : dlls) {
            EXPECT_TRUE(windowsOwn.contains(dll)) << dll << " is not one of Windows' own DLLs";
        }
        const ProgramRun version =
            runProgram({kWine.string(), (world->build / program).string(), "--version"}, world->root);
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(withLineFeeds(version.out),
                  std::string(fs::path(program).stem().string()) + " " MENDRIX_VERSION "\n");
    }
}

// mendrix.exe in a window of Wine's on the shared Xvfb server, judged from screenshots as
// on Linux; keys go to the window's id.
class WineWindowTest : public MendrixWindowFixture {
protected:
    void SetUp() override {
        REQUIRE_WINE();
        xdotool_ = findProgram("xdotool");
        ASSERT_TRUE(xdotool_) << "xdotool is needed to type into the window";
        dir_ = freshFolder(std::string("window-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        writePicture(dir_ / "Mendrix.bsv", 64, 32, 14);
        writePicture(dir_ / "quackbye.bsv", 32, 32, 10);
        display_ = world->display;
        x_ = std::make_unique<X11Window>(display_);
        ASSERT_TRUE(x_->connected()) << "cannot connect to " << display_;
        keysToWindow_ = true;
    }

    void startOnWine(std::vector<std::string> env = {}) {
        MendrixStart how;
        how.launcher = {kWine.string()};
        how.program = world->build / "mendrix.exe";
        how.env = std::move(env);
        startMendrix(how);
    }
};

TEST_F(WineWindowTest, RunsTheShowFromTitleToFarewell) {
    startOnWine();
    ASSERT_TRUE(waitFor(titleShown, 60s, "the title"));
    ASSERT_TRUE(waitFor(boardShown, 60s, "the board"));
    ASSERT_TRUE(waitForTones(231, 1, 30s)) << "the board's first tone";
    ASSERT_TRUE(waitFor(boardWaiting, 30s, "the board waiting for a key"));
    press("space");
    ASSERT_TRUE(waitFor(revealing, 30s, "the reveal's caption"));
    ASSERT_TRUE(waitFor(nextBoard, 60s, "the next board"));
    EXPECT_EQ(tracedTones(33), 64) << "the reveal's rising tones";
    ASSERT_TRUE(waitFor(boardWaiting, 30s, "the next board waiting for a key"));
    press("Escape");
    ASSERT_TRUE(waitFor(farewellShown, 30s, "the farewell"));
    expectCleanExit(60s);
    EXPECT_EQ(tracedTones(264), 1) << "the farewell's last tone";
}

TEST_F(WineWindowTest, AClosedWindowEndsTheProgramWithStatus0) {
    startOnWine();
    ASSERT_TRUE(waitFor(boardShown, 60s, "the board"));
    closeWindow();
    expectCleanExit(30s);
}

// A folder named in German, French and Japanese at once, for mendrix.exe's own lookup.
const char* const kNestedFolder = "Bilder ä/Café/画像";

// mendrix.exe in such a folder, started from elsewhere: its pictures are found beside it.
TEST_F(WineWindowTest, FindsThePicturesBesideItInAFolderOfAnyName) {
    const fs::path folder = dir_ / kNestedFolder;
    fs::create_directories(folder);
    fs::copy_file(world->build / "mendrix.exe", folder / "mendrix.exe");
    for (const char* picture : {"Mendrix.bsv", "quackbye.bsv"}) {
        fs::rename(dir_ / picture, folder / picture);
    }
    MendrixStart how;
    how.launcher = {kWine.string()};
    how.program = folder / "mendrix.exe";
    startMendrix(how);
    ASSERT_TRUE(waitFor(titleShown, 60s, "the title")) << readFile("output.txt");
    ASSERT_TRUE(waitFor(boardShown, 60s, "the board"));
    closeWindow();
    expectCleanExit(30s);
}

// A missing picture, with standard error in a file as when started from the desktop: the
// show's report, then the reason in a message box of Windows' own; its OK ends the program
// with status 1.
TEST_F(WineWindowTest, AMissingPictureBringsUpTheReasonInAMessageBox) {
    fs::remove(dir_ / "Mendrix.bsv");
    fs::remove(dir_ / "quackbye.bsv");
    const fs::path folder = dir_ / kNestedFolder;
    fs::create_directories(folder);
    fs::copy_file(world->build / "mendrix.exe", folder / "mendrix.exe");
    MendrixStart how;
    how.launcher = {kWine.string()};
    how.program = folder / "mendrix.exe";
    startMendrix(how);
    unsigned long box = 0;
    for (const auto end = Clock::now() + 60s; box == 0 && Clock::now() < end && mendrix_->running();) {
        box = x_->find("Mendrix stopped");
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(box, 0UL) << "no message box:\n" << readFile("output.txt") << readFile("trace.txt");
    const std::string trace = readFile("trace.txt");
    const std::size_t told = trace.find(" note fatal box ");
    ASSERT_NE(told, std::string::npos) << trace;
    const std::string text = trace.substr(told, trace.find('\n', told) - told);
    for (const std::string& part :
         {std::string("File not found in module MENDRIX  at address "), std::string("Mendrix.bsv"),
          windowsName(folder), std::string("extract the zip first")}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
    }
    Child typist({xdotool_->string(), "key", "--window", std::to_string(box), "Return"},
                 {"DISPLAY=" + display_}, fs::path{}, dir_ / "xdotool.log");
    typist.wait(30s);
    const auto status = mendrix_->wait(30s);
    ASSERT_TRUE(status.has_value()) << "mendrix.exe did not end with its box";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
}

// A WAV file's samples of its first channel, scaled to -1..1.
struct Recording {
    int rate = 0;
    std::vector<double> samples;
};

std::optional<Recording> readWav(const std::string& bytes) {
    const auto word = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i) {
            v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return v;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    int format = 0;
    int channels = 0;
    int bits = 0;
    Recording wav;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = word(at + 4, 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            format = static_cast<int>(word(at + 8, 2));
            channels = static_cast<int>(word(at + 10, 2));
            wav.rate = static_cast<int>(word(at + 12, 4));
            bits = static_cast<int>(word(at + 22, 2));
        } else if (id == "data") {
            // The length may not have been written yet: the data runs to the end of the file.
            const std::size_t frame = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
            if (frame == 0) {
                return std::nullopt;
            }
            for (std::size_t p = at + 8; p + frame <= bytes.size(); p += frame) {
                const std::uint32_t raw = word(p, bits / 8);
                double value = 0;
                if (format == 3 && bits == 32) {
                    float f = 0;
                    std::memcpy(&f, &raw, sizeof f);
                    value = f;
                } else if (bits == 16) {
                    value = static_cast<std::int16_t>(raw) / 32768.0;
                } else if (bits == 32) {
                    value = static_cast<std::int32_t>(raw) / 2147483648.0;
                } else {
                    return std::nullopt;
                }
                wav.samples.push_back(value);
            }
            return wav;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

struct HeardTone {
    double frequency;
    double seconds;
};

// The tones of a square-wave recording: runs of rising edges at a steady period.
std::vector<HeardTone> tonesIn(const Recording& wav) {
    double peak = 0;
    for (double s : wav.samples) {
        peak = std::max(peak, std::abs(s));
    }
    const double threshold = peak / 4;
    std::vector<std::size_t> rising;
    int state = 0;
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        if (wav.samples[i] > threshold && state != 1) {
            if (state == -1) {
                rising.push_back(i);
            }
            state = 1;
        } else if (wav.samples[i] < -threshold) {
            state = -1;
        }
    }
    // A tone: a run of edges whose gaps stay within 5 % of the run's first. The gap from a
    // tone's last edge to the next tone's first makes a run of its own, too short to count.
    std::vector<HeardTone> tones;
    std::size_t start = 0;
    while (start + 1 < rising.size()) {
        const auto gap = [&](std::size_t i) { return static_cast<double>(rising[i + 1] - rising[i]); };
        const double period = gap(start);
        std::size_t end = start + 1;
        while (end + 1 < rising.size() && std::abs(gap(end) - period) <= 0.05 * period) {
            ++end;
        }
        if (end - start >= 10) {
            const auto span = static_cast<double>(rising[end] - rising[start]);
            const auto periods = static_cast<double>(end - start);
            tones.push_back({wav.rate * periods / span, (span + span / periods) / wav.rate});
        }
        start = end;
    }
    return tones;
}

// The sound as Wine plays it: SDL's WASAPI output, Wine's ALSA driver, and ALSA's file
// plugin as the default device (in a scratch HOME's .asoundrc), which records it.
TEST_F(WineWindowTest, TheBoardsTonesSoundAtTheirPitchesAndLengths) {
    const fs::path home = dir_ / "home";
    fs::create_directories(home);
    const fs::path recording = dir_ / "sound.wav";
    std::ofstream(home / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                                      << recording.string() << "\"\n  format \"wav\"\n}\n";
    startOnWine({"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "HOME=" + home.string()});
    ASSERT_TRUE(waitFor(boardShown, 60s, "the board"));
    ASSERT_TRUE(waitForTones(165, 1, 30s)) << "the board's second tone";
    // The device rests after the board's tones; opened again it would start a new file.
    const auto rested = [&] {
        const std::string trace = readFile("trace.txt");
        const std::size_t secondTone = trace.find(" tone frequency=600 steps=165");
        return secondTone != std::string::npos &&
               trace.find("note sound resting", secondTone) != std::string::npos;
    };
    for (const auto end = Clock::now() + 30s; !rested() && Clock::now() < end;) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(rested()) << readFile("trace.txt");
    EXPECT_NE(readFile("trace.txt").find("sound driver=wasapi"), std::string::npos) << readFile("trace.txt");
    const auto wav = readWav(fileBytes(recording));
    ASSERT_TRUE(wav) << "no WAV recording in " << recording;
    const std::vector<HeardTone> heard = tonesIn(*wav);
    std::vector<TracedTone> played = tones();
    ASSERT_GE(played.size(), 2U);
    played.resize(2);  // the board's two tones
    ASSERT_EQ(heard.size(), played.size()) << "tones heard in the recording";
    constexpr double kSecondsPerStep = 2048.0 / 1193182.0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE("tone " + std::to_string(i));
        EXPECT_NEAR(heard[i].frequency, played[i].frequency, played[i].frequency * 0.01);
        EXPECT_NEAR(heard[i].seconds, played[i].steps * kSecondsPerStep, 0.005);
    }
    closeWindow();
    expectCleanExit(30s);
}

// The zip unpacked into a fresh folder of the run's, once, before anything else is written
// there: the folder it holds.
fs::path unpackedZip() {
    const std::string name = "mendrix-" MENDRIX_VERSION "-windows-x64";
    const fs::path unpacked = world->root / "unzipped-once";
    if (!fs::exists(unpacked / name)) {
        fs::create_directories(unpacked);
        const ProgramRun unzip = runProgram(
            {MENDRIX_CMAKE, "-E", "tar", "xf", (world->build / "packages" / (name + ".zip")).string()},
            unpacked);
        EXPECT_EQ(unzip.status, 0) << unzip.err;
    }
    return unpacked / name;
}

// The zip's text files that speak of licences, with LF line ends.
std::vector<std::string> licenceTexts(const fs::path& folder) {
    std::vector<std::string> texts;
    for (const char* file : {"README.txt", "copyright.txt", "versions.txt", "LICENSE.txt"}) {
        texts.push_back(withLineFeeds(fileBytes(folder / file)));
    }
    if (fs::is_directory(folder / "licenses")) {
        for (const auto& entry : fs::directory_iterator(folder / "licenses")) {
            texts.push_back(withLineFeeds(fileBytes(entry.path())));
        }
    }
    return texts;
}

// The files of the folder "licenses" that the zip's texts name ("licenses\\GPL-3.txt").
std::set<std::string> licenceTextsNamed(const fs::path& folder) {
    std::set<std::string> named;
    for (const std::string& text : licenceTexts(folder)) {
        for (std::size_t at = text.find("licenses\\"); at != std::string::npos;
             at = text.find("licenses\\", at + 1)) {
            const std::size_t start = at + 9;
            const std::size_t end = text.find(".txt", start);
            if (end != std::string::npos) {
                named.insert(text.substr(start, end + 4 - start));
            }
        }
    }
    return named;
}

// The Debian package, with its version, that each static library a Windows program holds
// comes from: the link map lists every archive the linker took a member of. Mendrix's own
// libraries are left out.
std::map<std::string, std::string> partsOf(const std::string& program) {
    const fs::path deps = fs::canonical(world->build / "deps" / "prefix");
    // The libraries scripts/build-windows-deps.sh built: "package version newest libraries..."
    std::map<fs::path, std::pair<std::string, std::string>> built;
    std::istringstream versions(fileBytes(deps / "versions"));
    for (std::string line; std::getline(versions, line);) {
        std::istringstream fields(line);
        std::string package;
        std::string version;
        std::string newest;
        fields >> package >> version >> newest;
        for (std::string library; fields >> library;) {
            built[fs::canonical(deps / "lib" / library)] = {package, version};
        }
    }
    std::set<fs::path> archives;
    std::istringstream map(fileBytes(world->build / "windows" / (program + ".map")));
    for (std::string line; std::getline(map, line);) {
        const std::size_t member = line.find(".a(");
        if (line.empty() || line.front() == ' ' || member == std::string::npos) {
            continue;
        }
        std::error_code error;
        fs::path archive = line.substr(0, member + 2);
        if (archive.is_relative()) {
            // Ninja names an archive from the build's top folder, Make from the program's.
            const fs::path fromTop = world->build / archive;
            archive = fs::exists(fromTop) ? fromTop : world->build / "programs" / fs::path(program) / archive;
        }
        archives.insert(fs::canonical(archive, error));
        EXPECT_FALSE(error) << line;
    }
    std::map<std::string, std::string> parts;
    const fs::path own = fs::canonical(world->build / "programs").parent_path();
    for (const fs::path& archive : archives) {
        if (const auto found = built.find(archive); found != built.end()) {
            parts.insert(found->second);
            continue;
        }
        if (archive.string().starts_with(own.string() + "/")) {
            continue;  // Mendrix's own
        }
        const ProgramRun owner =
            runProgram({findProgram("dpkg").value_or("dpkg").string(), "-S", archive.string()}, world->root);
        EXPECT_EQ(owner.status, 0) << archive << " is neither built for the zip nor a Debian package's";
        const std::string package = owner.out.substr(0, owner.out.find(':'));
        const ProgramRun version = runProgram(
            {findProgram("dpkg-query").value_or("dpkg-query").string(), "-W", "-f=${Version}", package},
            world->root);
        parts[package] = version.out;
    }
    return parts;
}

// Every library each program holds has its block in copyright.txt, which names the program,
// the Debian package and version, and licence texts that are in the zip; versions.txt names
// each too. No text in the zip points to a Debian system's paths.
TEST(WindowsZip, NamesEveryPartTheProgramsHoldWithItsVersionAndLicence) {
    REQUIRE_WINE();
    const fs::path folder = unpackedZip();
    const std::string copyright = withLineFeeds(fileBytes(folder / "copyright.txt"));
    const std::string versions = withLineFeeds(fileBytes(folder / "versions.txt"));
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < copyright.size();) {
        const std::size_t end = std::min(copyright.find("\n\n", at), copyright.size());
        blocks.push_back(copyright.substr(at, end - at));
        at = end + 2;
    }
    for (const char* program : {"mendrix", "mendrix-sim", "mendrix-picture"}) {
        const std::map<std::string, std::string> parts = partsOf(program);
        EXPECT_GE(parts.size(), 3U) << program << ": the link map names its libraries";
        for (const auto& [package, version] : parts) {
            SCOPED_TRACE(std::string(program) + ": " + package + " " + version);
            const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const std::string& b) {
                return b.find(package + " " + version) != std::string::npos;
            });
            ASSERT_NE(block, blocks.end()) << "no block in copyright.txt:\n" << copyright;
            const std::size_t in = block->find("In:");
            ASSERT_NE(in, std::string::npos) << *block;
            EXPECT_NE(block->substr(in, block->find('\n', in) - in).find(std::string(program) + ".exe"),
                      std::string::npos)
                << *block;
            EXPECT_NE(block->find("Licence:"), std::string::npos) << *block;
            std::size_t shipped = 0;
            for (std::size_t at = block->find("licenses\\"); at != std::string::npos;
                 at = block->find("licenses\\", at + 1)) {
                const std::string file = block->substr(at + 9, block->find(".txt", at) + 4 - (at + 9));
                EXPECT_GT(fs::file_size(folder / "licenses" / file), 1000U) << file;
                ++shipped;
            }
            EXPECT_GE(shipped, 1U) << *block;
            EXPECT_NE(versions.find(package + " " + version), std::string::npos) << versions;
        }
    }
    EXPECT_NE(copyright.find(
                  "mendrix-picture.exe as a whole may be copied, changed\n  and passed on only under the "
                  "GNU General Public License version 3 or later"),
              std::string::npos)
        << copyright;
    for (const std::string& file : licenceTextsNamed(folder)) {
        EXPECT_TRUE(fs::is_regular_file(folder / "licenses" / file))
            << file << " is named but not in the zip";
    }
    for (const std::string& text : licenceTexts(folder)) {
        EXPECT_EQ(text.find("/usr/share/"), std::string::npos) << text.substr(0, 200);
        EXPECT_EQ(text.find("On Debian systems"), std::string::npos) << text.substr(0, 200);
    }
}

// The README's examples of the picture tool, as a user types them at a prompt in another
// folder: cd /d to the unpacked folder in the profile's Documents, then the commands, with
// a picture of the user's in Pictures. The profile is a scratch folder of the test's.
TEST(WindowsZip, TheReadmesExamplesRunFromAnyPrompt) {
    REQUIRE_WINE();
    const std::string name = "mendrix-" MENDRIX_VERSION "-windows-x64";
    const fs::path profile = freshFolder("profile");
    fs::create_directories(profile / "Documents");
    fs::create_directories(profile / "Pictures");
    fs::copy(unpackedZip(), profile / "Documents" / name, fs::copy_options::recursive);
    const ProgramRun picture = runProgram(
        {MENDRIX_PICTURE_PROGRAM, "to-png", (fs::path(MENDRIX_SOURCE_DIR) / "data" / "Mendrix.bsv").string(),
         (profile / "Pictures" / "my title.png").string()},
        profile);
    ASSERT_EQ(picture.status, 0) << picture.err;
    // Each example line, and after it the status it ended with.
    std::string batch = "@echo off\r\nset USERPROFILE=" + windowsName(profile) + "\r\n";
    std::istringstream readme(withLineFeeds(fileBytes(unpackedZip() / "README.txt")));
    int examples = 0;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("  cd /d ") || line.starts_with("  mendrix-picture.exe ")) {
            batch += line.substr(2) + "\r\necho status %errorlevel%\r\n";
            ++examples;
        }
    }
    EXPECT_EQ(examples, 4) << "the README's examples";
    const fs::path prompt = freshFolder("prompt");
    std::ofstream(prompt / "examples.bat", std::ios::binary) << batch;
    const ProgramRun run = runProgram({kWine.string(), "cmd", "/c", "examples.bat"}, prompt);
    std::vector<std::string> statuses;
    for (const std::string& line : linesOf(withLineFeeds(run.out))) {
        if (line.starts_with("status ")) {
            statuses.push_back(line);
        }
    }
    EXPECT_EQ(statuses, std::vector<std::string>(4, "status 0")) << run.out << run.err;
    EXPECT_TRUE(fs::exists(profile / "Pictures" / "farewell.png"));
    EXPECT_NE(fileBytes(profile / "Documents" / name / "Mendrix.bsv"),
              fileBytes(unpackedZip() / "Mendrix.bsv"))
        << "from-png wrote the title picture in the Mendrix folder";
}

// The zip as a user gets it: unpacked into a fresh folder, its programs run from there
// and find the pictures beside them, from any current folder.
TEST(WindowsZip, UnpackedIntoAFreshFolderRunsFromThere) {
    REQUIRE_WINE();
    const std::string name = "mendrix-" MENDRIX_VERSION "-windows-x64";
    const fs::path zip = world->build / "packages" / (name + ".zip");
    ASSERT_TRUE(fs::exists(zip)) << zip;
    EXPECT_LE(fs::file_size(zip), 3U * 1024 * 1024) << "the zip's size";
    const fs::path folder = unpackedZip();
    const fs::path unpacked = folder.parent_path();
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
        files.insert(fs::relative(entry.path(), unpacked).generic_string());
    }
    std::set<std::string> expected = {name,
                                      name + "/mendrix.exe",
                                      name + "/mendrix-sim.exe",
                                      name + "/mendrix-picture.exe",
                                      name + "/Mendrix.bsv",
                                      name + "/quackbye.bsv",
                                      name + "/README.txt",
                                      name + "/LICENSE.txt",
                                      name + "/copyright.txt",
                                      name + "/versions.txt",
                                      name + "/licenses"};
    // The licence texts, each of them named in the zip's texts (WindowsZip.NamesEveryPart...).
    for (const std::string& text : licenceTextsNamed(folder)) {
        expected.insert(name + "/licenses/" + text);
    }
    EXPECT_EQ(files, expected);
    EXPECT_NE(fileBytes(folder / "README.txt").find("Pictures of your own\r\n"), std::string::npos);

    // The show from another folder, with the zip's pictures: the same shot as on Linux.
    const fs::path elsewhere = freshFolder("elsewhere");
    const ProgramRun sim =
        runProgram({kWine.string(), (folder / "mendrix-sim.exe").string(), "--keys", "6.0:space,20.5:Escape",
                    "--shot", "5.5:board.png", "--shot", "12:reveal.png"},
                   elsewhere);
    ASSERT_EQ(sim.status, 0) << sim.err;
    const fs::path linux = freshFolder("zip-linux");
    copyPictures(linux);
    const ProgramRun reference = runProgram({MENDRIX_SIM_PROGRAM, "--keys", "6.0:space,20.5:Escape", "--shot",
                                             "5.5:board.png", "--shot", "12:reveal.png"},
                                            linux);
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (const char* shot : {"board.png", "reveal.png"}) {
        EXPECT_TRUE(fileBytes(elsewhere / shot) == fileBytes(linux / shot)) << shot;
    }
    const ProgramRun info = runProgram(
        {kWine.string(), (folder / "mendrix-picture.exe").string(), "info", "Mendrix.bsv"}, folder);
    EXPECT_EQ(info.status, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("warnings        none"), std::string::npos) << info.out;

    // The picture tool with a drive letter and backslashes (Wine's Z: is the root), and
    // with forward slashes: the PNG the Linux tool makes.
    const std::string windowsPath = windowsName(folder / "quackbye.bsv");
    fs::create_directories(elsewhere / "pictures");
    const ProgramRun toPng = runProgram({kWine.string(), (folder / "mendrix-picture.exe").string(), "to-png",
                                         windowsPath, "pictures/farewell.png"},
                                        elsewhere);
    EXPECT_EQ(toPng.status, 0) << toPng.out << toPng.err;
    const ProgramRun linuxPng = runProgram(
        {MENDRIX_PICTURE_PROGRAM, "to-png", (folder / "quackbye.bsv").string(), "farewell.png"}, linux);
    ASSERT_EQ(linuxPng.status, 0) << linuxPng.err;
    EXPECT_TRUE(fileBytes(elsewhere / "pictures" / "farewell.png") == fileBytes(linux / "farewell.png"));
}

}  // namespace
}  // namespace mendrix
