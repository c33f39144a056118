// The real program's words when something goes wrong, as a user who started it from a
// desktop menu meets them: a missing picture brings up a message box with the reason once
// the report is over (standard error is a file here, as from a menu, not a terminal); no
// sound device is one line of the program's own, with nothing of the sound library's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/fatal_box.h"
#include "xvfb_fixture.h"

#ifndef MENDRIX_DATA_DIR
#error "MENDRIX_DATA_DIR names the installed data directory"
#endif

namespace mendrix {
namespace {

using namespace std::chrono_literals;

class MendrixFatalBoxTest : public MendrixWindowFixture {
protected:
    // Starts a copy of the program where no title picture can be found: not here, not beside
    // it (the build tree holds the pictures) and not in the data directory.
    bool startWithoutPictures(bool consoleRedirected) {
        if (fs::exists(fs::path(MENDRIX_DATA_DIR) / "Mendrix.bsv")) {
            return false;
        }
        fs::remove(dir_ / "Mendrix.bsv");
        fs::remove(dir_ / "quackbye.bsv");
        fs::create_directories(dir_ / "bin");
        fs::copy_file(MENDRIX_PROGRAM, dir_ / "bin" / "mendrix");
        MendrixStart how;
        how.program = dir_ / "bin" / "mendrix";
        // Standard output on a device: the report waits for its key; in a file: it does not.
        how.standardOutputToNull = !consoleRedirected;
        startMendrix(how);
        return true;
    }

    // The box's window ("0x..."), found by its title among the screen's windows; its title
    // is UTF-8, which xwininfo reads.
    std::optional<std::string> boxWindow() {
        const auto xwininfo = findProgram("xwininfo");
        if (!xwininfo) {
            ADD_FAILURE() << "xwininfo is needed to find the box";
            return std::nullopt;
        }
        Child list({xwininfo->string(), "-root", "-children"}, {"DISPLAY=" + display_}, fs::path{},
                   dir_ / "windows.txt");
        list.wait(30s);
        std::istringstream windows(readFile("windows.txt"));
        const std::string title = std::string("\"") + kFatalBoxTitle + "\"";
        for (std::string line; std::getline(windows, line);) {
            if (line.find(title) != std::string::npos) {
                std::istringstream fields(line);
                std::string id;
                fields >> id;
                return id;
            }
        }
        return std::nullopt;
    }
    bool boxShown() { return boxWindow().has_value(); }

    bool waitForBox(Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (boxShown()) {
                return true;
            }
            if (!mendrix_->running()) {
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The box names the report, the file, every folder looked in and what to do.
    void expectTheReasonInTheBox() {
        const std::string trace = readFile("trace.txt");
        const std::size_t box = trace.find(" note fatal box ");
        ASSERT_NE(box, std::string::npos) << trace;
        const std::string told = trace.substr(box, trace.find('\n', box) - box);
        for (const std::string& part :
             {std::string("File not found in module MENDRIX  at address "), std::string("Mendrix.bsv"),
              dir_.string() + " (the current directory)", (dir_ / "bin").string(),
              std::string("install Mendrix again")}) {
            EXPECT_NE(told.find(part), std::string::npos) << part << " in: " << told;
        }
    }

    // Its OK button (Return) ends the program, its run failed.
    void closeTheBoxAndExpectTheEnd() {
        ASSERT_TRUE(mendrix_->running()) << "the program did not wait for its box";
        const auto box = boxWindow();
        ASSERT_TRUE(box);
        Child typist({xdotool_->string(), "windowfocus", "--sync", *box, "key", "Return"},
                     {"DISPLAY=" + display_}, fs::path{}, dir_ / "xdotool.log");
        typist.wait(30s);
        const auto status = mendrix_->wait(30s);
        ASSERT_TRUE(status.has_value()) << "mendrix did not end with its box";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
        EXPECT_FALSE(boxShown()) << "the box outlived the program";
    }
};

TEST_F(MendrixFatalBoxTest, AMissingPictureBringsUpTheReasonInABoxOnceTheReportsKeyIsPressed) {
    if (!startWithoutPictures(false)) {
        GTEST_SKIP() << "the pictures are installed in " << MENDRIX_DATA_DIR;
    }
    // The show's own report first, as it is, and no box while it waits for its key.
    ASSERT_TRUE(waitFor(fatalPromptShown, 60s, "the fatal report's prompt"));
    const auto told = tracedTime(" note told File not found in module MENDRIX  at address ");
    ASSERT_TRUE(told) << readFile("output.txt");
    sleepUntilTraceTime(*told + 500'000'000);  // past the short pause before the key wait
    EXPECT_FALSE(boxShown());
    press("space");
    ASSERT_TRUE(waitForBox(30s)) << "no message box:\n" << readFile("output.txt");
    EXPECT_EQ(x_->find("Mendrix"), 0UL) << "the window stayed up under the box";
    expectTheReasonInTheBox();
    closeTheBoxAndExpectTheEnd();
}

TEST_F(MendrixFatalBoxTest, WithTheConsoleRedirectedTheBoxComesWithoutAKey) {
    if (!startWithoutPictures(true)) {
        GTEST_SKIP() << "the pictures are installed in " << MENDRIX_DATA_DIR;
    }
    ASSERT_TRUE(waitForBox(60s)) << "no message box:\n" << readFile("output.txt");
    expectTheReasonInTheBox();
    closeTheBoxAndExpectTheEnd();
}

// A damaged picture is told as a missing one is: the file, where it was found and what is
// wrong with it, on standard error before the report and in the box after it.
TEST_F(MendrixFatalBoxTest, ADamagedPictureIsNamedWithWhereItWasFoundAndWhatIsWrong) {
    fs::remove(dir_ / "Mendrix.bsv");
    std::ofstream(dir_ / "MENDRIX.BSV", std::ios::binary | std::ios::trunc) << "short";
    startMendrix();
    ASSERT_TRUE(waitForBox(60s)) << "no message box:\n" << readFile("output.txt");
    const std::string why =
        "cannot be shown: it holds 5 bytes, too few for the 7-byte header of a picture file";
    const std::string info = "'mendrix-picture info " + (dir_ / "MENDRIX.BSV").string() + "'";
    // A line of its own, wherever the sound library's lines fall around it.
    std::string output(1, '\n');
    output += readFile("output.txt");
    EXPECT_NE(output.find("\nmendrix: the file Mendrix.bsv found in " + dir_.string() +
                          " (the current directory) " + why + "; " + info +
                          " tells what is amiss with it\nBad file mode in module MENDRIX  at address "),
              std::string::npos)
        << readFile("output.txt");
    const std::string trace = readFile("trace.txt");
    const std::size_t box = trace.find(" note fatal box ");
    ASSERT_NE(box, std::string::npos) << trace;
    const std::string told = trace.substr(box, trace.find('\n', box) - box);
    for (const std::string& part :
         {std::string("Mendrix has stopped with this report: Bad file mode in module MENDRIX "),
          std::string("(the current directory) cannot be shown: it holds 5 bytes"),
          info + " tells what is amiss"}) {
        EXPECT_NE(told.find(part), std::string::npos) << part << " in: " << told;
    }
    closeTheBoxAndExpectTheEnd();
}

TEST_F(MendrixFatalBoxTest, WithoutASoundDeviceOnlyTheProgramsOwnLineIsTold) {
    // SDL's ALSA driver with a configuration that knows no device: the ALSA library would
    // tell of it in lines of its own.
    MendrixStart how;
    how.env = {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=/dev/null"};
    startMendrix(how);
    ASSERT_TRUE(waitFor(titleShown, 60s, "the title"));
    // The device is looked for beside the show, which does not wait for it: the line comes
    // once the tries are over, during the title.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (readFile("output.txt").find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string output = readFile("output.txt");
    EXPECT_EQ(output.rfind("mendrix: no sound device (", 0), 0U) << output;
    EXPECT_TRUE(output.ends_with("; the show goes on without sound\n")) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    closeWindow();
    expectCleanExit(30s);
}

}  // namespace
}  // namespace mendrix
