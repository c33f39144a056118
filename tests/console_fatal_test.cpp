// The fatal error report: its line, its place on the screen, and the prompt that waits for
// a new key unless the console is redirected.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

#include "console/fatal_report.h"
#include "hosts/common/screen_reader.h"
#include "hosts/sim/key_script.h"
#include "tests/console_sim_support.h"

namespace mendrix {
namespace {

using testing::kMilli;
using testing::kSecond;
using testing::SimConsole;

const char* const kPrompt = "Hit any key to return to system";

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// A row read back off the screen, without the blanks after its text.
std::string rowText(const Screen& screen, int row) {
    std::string text = readRow(screen, row).text;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(FatalReport, TheLineNamesTheErrorTheModuleAndTheAddress) {
    const CallSite site("show/board.cpp", 0x1A2B);
    const std::string line = fatalReportLine(RunError::FileNotFound, site);
    EXPECT_TRUE(
        std::regex_match(line, std::regex("File not found in module MENDRIX  at address [0-9A-F]{4}:1A2B")))
        << line;
    EXPECT_EQ(line.substr(line.size() - 9), fatalErrorAddress(site));
}

TEST(FatalReport, TheOffsetIsTheLineInFourHexDigits) {
    struct Case {
        unsigned line;
        const char* offset;
    };
    for (const Case c : {Case{1, "0001"}, Case{48, "0030"}, Case{0xBEEF, "BEEF"}, Case{65535, "FFFF"}}) {
        SCOPED_TRACE(c.line);
        const std::string address = fatalErrorAddress(CallSite("console.cpp", c.line));
        ASSERT_EQ(address.size(), 9U);
        EXPECT_EQ(address[4], ':');
        EXPECT_EQ(address.substr(5), c.offset);
    }
}

TEST(FatalReport, TheSameCallGivesTheSameAddressWhereverItWasBuilt) {
    const CallSite here("show/reveal.cpp", 52);
    EXPECT_EQ(fatalErrorAddress(here), fatalErrorAddress(CallSite("show/reveal.cpp", 52)));
    EXPECT_EQ(fatalErrorAddress(here),
              fatalErrorAddress(CallSite("/home/someone/mendrix/show/reveal.cpp", 52)));
    EXPECT_EQ(fatalErrorAddress(here), fatalErrorAddress(CallSite("C:\\build\\show\\reveal.cpp", 52)));
}

TEST(FatalReport, DifferentFilesGiveDifferentSegments) {
    std::set<std::string> segments;
    const char* const files[] = {"board.cpp",   "reveal.cpp",  "title_farewell.cpp", "show_sequence.cpp",
                                 "picture.cpp", "console.cpp", "palette.cpp"};
    for (const char* file : files) {
        segments.insert(fatalErrorAddress(CallSite(file, 10)).substr(0, 4));
    }
    EXPECT_EQ(segments.size(), std::size(files));
}

TEST(FatalReport, ANumberWithoutAMessageIsUnprintable) {
    for (const int code : {99, 0, -1, 1000}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(runErrorMessage(RunError{code}), "Unprintable error");
        EXPECT_EQ(fatalReportLine(RunError{code}, CallSite("board.cpp", 1))
                      .rfind("Unprintable error in module MENDRIX  at", 0),
                  0U);
    }
    EXPECT_EQ(runErrorMessage(RunError::IllegalFunctionCall), "Illegal function call");
    EXPECT_EQ(runErrorMessage(RunError::FileNotFound), "File not found");
    EXPECT_EQ(runErrorMessage(RunError{54}), "Bad file mode");
}

// --- On the console ---------------------------------------------------------------------

// A console whose screen shows "xyz" at (10, 20), and whose keyboard holds a key typed at
// half a second, before the error.
class Report : public ::testing::Test {
protected:
    void start(bool redirected, std::vector<TimedKeyEvent> laterKeys) {
        SimOptions options;
        options.redirected = redirected;
        options.until = 10 * kSecond;
        options.keys = pressAt(500 * kMilli, *namedKeyPress("a"));
        options.keys.insert(options.keys.end(), laterKeys.begin(), laterKeys.end());
        sim = std::make_unique<SimConsole>(options);
        sim->console.locate(10, 20);
        sim->console.printText("xyz", false);
        sim->console.sleepOrKey(1);  // ended by the early key, which stays held
        ASSERT_EQ(sim->host.now(), 500 * kMilli);
    }
    std::optional<int> fail(int code) {
        return testing::endStatus(
            [this, code] { sim->console.reportFatalError(RunError{code}, CallSite("board.cpp", 77)); });
    }
    std::string line(int code) const { return fatalReportLine(RunError{code}, CallSite("board.cpp", 77)); }

    std::unique_ptr<SimConsole> sim;
};

TEST_F(Report, ShowsTheLineAndAPromptThenWaitsForANewKey) {
    start(false, pressAt(3 * kSecond, *namedKeyPress("space")));
    EXPECT_EQ(fail(53), kFatalErrorStatus);
    EXPECT_FALSE(sim->host.timedOut());
    // The key held from before the report did not end it; the one typed after did.
    EXPECT_EQ(sim->host.now(), 3 * kSecond);
    for (const Screen* screen : {&sim->screen(), &sim->host.screen()}) {
        EXPECT_EQ(rowText(*screen, 10), blanks(19) + "xyz");
        EXPECT_EQ(rowText(*screen, 11), line(53));  // the line break, then the line
        EXPECT_EQ(rowText(*screen, 12), "");
        EXPECT_EQ(rowText(*screen, 13), kPrompt);
        EXPECT_EQ(rowText(*screen, 14), "");
    }
    ASSERT_EQ(sim->host.toldUser().size(), 1U);
    EXPECT_EQ(sim->host.toldUser()[0], line(53));
}

TEST_F(Report, WithoutANewKeyThePromptWaitsOn) {
    start(false, {});
    EXPECT_EQ(fail(53), kFatalErrorStatus);  // stopped while it waits, the run still failed
    EXPECT_TRUE(sim->host.timedOut());       // still waiting when the run was stopped
    EXPECT_EQ(sim->host.now(), 10 * kSecond);
    EXPECT_EQ(rowText(sim->host.screen(), 13), kPrompt);
}

TEST_F(Report, WhenRedirectedItShowsNoPromptAndDoesNotWait) {
    start(true, pressAt(3 * kSecond, *namedKeyPress("space")));
    EXPECT_EQ(fail(99), kFatalErrorStatus);
    EXPECT_EQ(sim->host.now(), 500 * kMilli);
    EXPECT_FALSE(sim->host.timedOut());
    // Drawn and presented, though the report waits for nothing.
    for (const Screen* screen : {&sim->screen(), &sim->host.screen()}) {
        EXPECT_EQ(rowText(*screen, 11), line(99));
        EXPECT_EQ(rowText(*screen, 12), "");
        EXPECT_EQ(rowText(*screen, 13), "");
    }
    ASSERT_EQ(sim->host.toldUser().size(), 1U);
    EXPECT_EQ(sim->host.toldUser()[0], line(99));
    EXPECT_TRUE(sim->host.toldUser()[0].starts_with("Unprintable error in module MENDRIX  at address "));
}

TEST(FatalReportOnScreen, AtTheBottomOfTheWindowTheReportScrollsLikeAnyText) {
    SimConsole sim;
    sim.console.locate(29, 5);
    sim.console.printText("last", false);
    const CallSite site("board.cpp", 9);
    EXPECT_EQ(testing::endStatus([&] { sim.console.reportFatalError(RunError::IllegalFunctionCall, site); }),
              kFatalErrorStatus);
    // From row 29 the line break scrolls, the line goes on row 29, and the line break
    // after it scrolls again.
    EXPECT_EQ(rowText(sim.screen(), 27), blanks(4) + "last");
    EXPECT_EQ(rowText(sim.screen(), 28), fatalReportLine(RunError::IllegalFunctionCall, site));
    EXPECT_EQ(rowText(sim.screen(), 29), "");
}

TEST(FatalReportOnScreen, ARefusedCallEndsTheProgramWithTheFatalStatusAndStopsTheSound) {
    SimOptions options = testing::quietOptions();
    options.recordSound = true;
    SimConsole sim(options);
    sim.console.playTone(700, 50);
    sim.console.pollKey();
    EXPECT_EQ(testing::endStatus([&] { sim.console.setColor(20); }), kFatalErrorStatus);
    EXPECT_TRUE(testing::reported(sim.host, "Illegal function call"));
    // The host drives the sound no more: time that passes adds no frames.
    const std::size_t frames = sim.host.sound().size();
    EXPECT_GT(frames, 0U);
    EXPECT_EQ(testing::endStatus([&] { sim.console.sleepOrKey(1); }), std::nullopt);
    EXPECT_EQ(sim.host.sound().size(), frames);
}

// Without a display there is no screen to write the report on: the host's own line is all
// the user is told, and the run fails.
TEST(FatalReportOnScreen, NoDisplayEndsTheRunAsFailedWithTheHostsLineAlone) {
    SimOptions options = testing::quietOptions();
    options.displayFails = true;
    SimHost host(options);
    int presents = 0;
    host.onPresent([&presents](std::int64_t, const Screen&, const Palette&) { ++presents; });
    Console console(host);
    EXPECT_EQ(testing::endStatus([&] { console.openScreen(); }), kFatalErrorStatus);
    EXPECT_EQ(host.toldUser(), std::vector<std::string>{"mendrix-sim: no display"});
    EXPECT_EQ(presents, 0);
}

}  // namespace
}  // namespace mendrix
