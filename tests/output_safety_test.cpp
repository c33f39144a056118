// The outputs of mendrix-picture and mendrix-sim at the edges: a write that fails leaves
// what stood at the name, a device stays a device, a pipe never holds the program, an
// output that is the input or another output is refused before anything is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/program_run.h"
#include "tests/show_fixture.h"

#ifndef MENDRIX_SIM_PROGRAM
#error "MENDRIX_SIM_PROGRAM names the mendrix-sim executable"
#endif
#ifndef MENDRIX_PICTURE_PROGRAM
#error "MENDRIX_PICTURE_PROGRAM names the mendrix-picture executable"
#endif

namespace mendrix {
namespace {

namespace fs = std::filesystem;

// The names in the folder other than the runner's own capture files: a new file left
// beside an output would show here.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != ".run-stdout" && name != ".run-stderr") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One output of one program, with what the output's name is put in place of.
struct OutputCase {
    const char* what;
    std::vector<std::string> argv;  // OUT stands for the output's name
    int failedStatus;
    std::string begins;  // what the output begins with
};

std::vector<OutputCase> outputCases() {
    return {
        {"to-png", {MENDRIX_PICTURE_PROGRAM, "to-png", "Mendrix.bsv", "OUT"}, 1, "\x89PNG"},
        {"from-png", {MENDRIX_PICTURE_PROGRAM, "from-png", "title.png", "OUT"}, 1, "\xFD"},
        {"--tones", {MENDRIX_SIM_PROGRAM, "--keys", "6:space,20.5:Escape", "--tones", "OUT"}, 4, "5."},
        {"--wav", {MENDRIX_SIM_PROGRAM, "--keys", "6:Escape", "--wav", "OUT"}, 4, "RIFF"},
        {"--shot", {MENDRIX_SIM_PROGRAM, "--keys", "6:Escape", "--shot", "5.5:OUT"}, 4, "\x89PNG"},
    };
}

std::vector<std::string> withOutput(std::vector<std::string> argv, const std::string& out) {
    for (std::string& arg : argv) {
        if (const std::size_t at = arg.find("OUT"); at != std::string::npos) {
            arg.replace(at, 3, out);
        }
    }
    return argv;
}

class OutputSafetyTest : public ::testing::Test {
protected:
    OutputSafetyTest() {
        // Large enough that every output is more than the size limit one test sets.
        dir.write("Mendrix.bsv", pictureFile(pictureData(patternPicture(320, 240, 7))));
        dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
        const ProgramRun png =
            runProgram({MENDRIX_PICTURE_PROGRAM, "to-png", "Mendrix.bsv", "title.png"}, dir.path());
        EXPECT_EQ(png.status, 0) << png.err;
    }

    ProgramRun shell(const std::string& script) const {
        return runProgram({"/bin/sh", "-c", script}, dir.path());
    }

    TempDir dir;
};

// A private full device, as root can make one: every output given it fails with the
// system's reason in one line, and the device is still a device afterwards.
TEST_F(OutputSafetyTest, AFullDeviceStaysADevice) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node takes root";
    }
    const fs::path full = dir.path() / "full.png";
    if (::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
        GTEST_SKIP() << "this machine does not let root make a device node (mknod: " << std::strerror(errno)
                     << ")";
    }
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = runProgram(withOutput(c.argv, "full.png"), dir.path());
        EXPECT_EQ(run.status, c.failedStatus) << run.err;
        ASSERT_EQ(linesOf(run.err).size(), 1U) << run.err;
        EXPECT_NE(run.err.find("full.png"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        struct stat status {};
        ASSERT_EQ(::lstat(full.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        EXPECT_EQ(status.st_rdev, ::makedev(1, 7));
    }
}

// A write that fails part way (here at the file size limit) leaves the old file whole,
// with its permissions, and nothing beside it.
TEST_F(OutputSafetyTest, AFailedWriteLeavesTheOldFileAsItWas) {
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.what);
        const fs::path old = dir.path() / "old.png";
        { std::ofstream(old, std::ios::binary) << "the file that was here"; }
        fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const std::vector<std::string> before = namesIn(dir.path());
        std::string command = "ulimit -f 1 && exec";
        for (const std::string& arg : withOutput(c.argv, "old.png")) {
            command += " '" + arg + "'";
        }
        const ProgramRun run = shell(command);
        EXPECT_EQ(run.status, c.failedStatus) << run.err;
        EXPECT_EQ(linesOf(run.err).size(), 1U) << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        EXPECT_EQ(fileBytes(old), "the file that was here");
        EXPECT_EQ(fs::status(old).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(namesIn(dir.path()), before);
    }
}

// A rewrite replaces the contents, keeps the permissions, and keeps a link pointing at
// the file it named.
TEST_F(OutputSafetyTest, ARewriteKeepsPermissionsAndLinks) {
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.what);
        const fs::path real = dir.path() / "real.png";
        const fs::path link = dir.path() / "link.png";
        fs::remove(link);
        { std::ofstream(real, std::ios::binary) << "old"; }
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink("real.png", link);
        const ProgramRun run = runProgram(withOutput(c.argv, "link.png"), dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_GT(fs::file_size(real), 3U);
        EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

// A named pipe with no reader is refused at once, in one line; with a reader it gets
// the whole output, written once.
TEST_F(OutputSafetyTest, APipeNeverHoldsTheProgram) {
    const fs::path pipe = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const OutputCase& c : outputCases()) {
        SCOPED_TRACE(c.what);
        const ProgramRun alone = runProgram(withOutput(c.argv, "pipe.png"), dir.path());
        EXPECT_EQ(alone.status, c.failedStatus) << "-1: still waiting after a minute";
        EXPECT_EQ(alone.err, "mendrix-" +
                                 std::string(c.argv[0].find("sim") != std::string::npos
                                                 ? "sim: cannot write pipe.png"
                                                 : "picture: pipe.png: cannot write") +
                                 ": no program is reading from it\n");

        // The test holds both ends while the program runs: the read end so that the
        // program finds a reader, a write end of its own so that reading ends only once
        // the test lets go of it, after the program has ended.
        const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(readEnd, 0);
        ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
        const int heldWriteEnd = ::open(pipe.c_str(), O_WRONLY);
        ASSERT_GE(heldWriteEnd, 0);
        std::string read;
        std::thread reader([&read, readEnd] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;) {
                read.append(buffer, static_cast<std::size_t>(n));
            }
        });
        const ProgramRun fed = runProgram(withOutput(c.argv, "pipe.png"), dir.path());
        ::close(heldWriteEnd);
        reader.join();
        ::close(readEnd);
        EXPECT_EQ(fed.status, 0) << fed.err;
        EXPECT_EQ(read.substr(0, c.begins.size()), c.begins);
        EXPECT_TRUE(fs::is_fifo(pipe));
    }
}

// A reader that goes away early ends the run with one line and status 4, not a signal.
TEST_F(OutputSafetyTest, AReaderThatGoesAwayIsOneLineAndStatus4) {
    // The program's own status, kept in a file: a pipeline's status is its last command's.
    const ProgramRun piped =
        shell("{ '" MENDRIX_SIM_PROGRAM
              "' --wav - --until 30 2>err.txt; echo $? >status.txt; } | head -c 1000 >/dev/null");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(fileBytes(dir.path() / "status.txt"), "4\n");
    EXPECT_EQ(fileBytes(dir.path() / "err.txt"), "mendrix-sim: cannot write standard output: Broken pipe\n");
}

// An output that is the input, or another output, under any name is a mistake of the
// command line: one line, status 2, and every named file as it was.
TEST_F(OutputSafetyTest, TheSameFileTwiceIsRefusedBeforeAnythingIsWritten) {
    fs::create_hard_link(dir.path() / "title.png", dir.path() / "hard.png");
    fs::create_symlink("Mendrix.bsv", dir.path() / "soft.bsv");
    { std::ofstream(dir.path() / "t.txt") << "old tones"; }
    const std::string picture = fileBytes(dir.path() / "Mendrix.bsv");
    const std::string png = fileBytes(dir.path() / "title.png");
    struct Case {
        std::vector<std::string> argv;
        const char* said;
    } const cases[] = {
        {{MENDRIX_PICTURE_PROGRAM, "from-png", "title.png", "title.png"}, "are the same file"},
        {{MENDRIX_PICTURE_PROGRAM, "from-png", "title.png", "hard.png"}, "are the same file"},
        {{MENDRIX_PICTURE_PROGRAM, "to-png", "Mendrix.bsv", "soft.bsv"}, "are the same file"},
        {{MENDRIX_PICTURE_PROGRAM, "to-png", "Mendrix.bsv", "./sub/../Mendrix.bsv"}, "are the same file"},
        {{MENDRIX_SIM_PROGRAM, "--tones", "t.txt", "--wav", "./t.txt"}, "both name"},
        {{MENDRIX_SIM_PROGRAM, "--tones", "new.txt", "--shot", "5:a.png", "--shot", "6:a.png"}, "both name"},
        {{MENDRIX_SIM_PROGRAM, "--tones", ""}, "takes a file name, not an empty one"},
        {{MENDRIX_SIM_PROGRAM, "--wav="}, "takes a file name, not an empty one"},
        {{MENDRIX_SIM_PROGRAM, "--wav", "t.mkv", "--video", "./t.mkv"}, "both name"},
        {{MENDRIX_SIM_PROGRAM, "--video="}, "takes a file name, not an empty one"},
    };
    fs::create_directory(dir.path() / "sub");
    const std::vector<std::string> before = namesIn(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[1] + " " + c.argv.back());
        const ProgramRun run = runProgram(c.argv, dir.path());
        EXPECT_EQ(run.status, 2);
        ASSERT_EQ(linesOf(run.err).size(), 1U) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_EQ(fileBytes(dir.path() / "Mendrix.bsv"), picture);
    EXPECT_EQ(fileBytes(dir.path() / "title.png"), png);
    EXPECT_EQ(fileBytes(dir.path() / "t.txt"), "old tones");
}

// One output that cannot be opened stops the run before the show, and the others, opened
// already, are left as they were.
TEST_F(OutputSafetyTest, ARefusedOutputLeavesTheOthersAsTheyWere) {
    { std::ofstream(dir.path() / "t.txt") << "old tones"; }
    const std::vector<std::string> before = namesIn(dir.path());
    const ProgramRun run = runProgram({MENDRIX_SIM_PROGRAM, "--tones", "t.txt", "--wav", "new.wav", "--video",
                                       "new.mkv", "--shot", "5:missing/x.png"},
                                      dir.path());
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.err, "mendrix-sim: cannot write missing/x.png: No such file or directory\n");
    EXPECT_EQ(fileBytes(dir.path() / "t.txt"), "old tones");
    EXPECT_EQ(namesIn(dir.path()), before);
}

}  // namespace
}  // namespace mendrix
