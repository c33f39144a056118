// mendrix-sim and mendrix-picture under input that once made them abort, hang or take
// gigabytes: each is refused or done with the status the README promises, told in one line,
// and nothing waits for a run that cannot write what it was asked to.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const auto crc = ::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
    put32(png, static_cast<std::uint32_t>(crc));
}

// A PNG of a few dozen bytes whose header claims width x height RGB pixels.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", {0x78, 0x01, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk(png, "IEND", {});
    return png;
}

struct BadInput {
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* says;       // in the first line on standard error
    std::size_t lines = 1;  // on standard error: 2 when a run also tells how it ended
};

class BadInputTest : public ::testing::Test {
protected:
    BadInputTest() {
        dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
        dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
        dir.write("huge.png", pngClaiming(30000, 30000));
        dir.write("huger.png", pngClaiming(1000000, 1000000));
        std::filesystem::create_directory(dir.path() / "broken");
        dir.write("broken/Mendrix.bsv", pictureFile({}, 10));  // a header without its data
        dir.write("broken/quackbye.bsv", pictureFile(pictureData(farewellPicture())));
    }

    ProgramRun run(const BadInput& c) const {
        std::vector<std::string> argv{c.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const bool broken = !c.args.empty() && c.args[0] == "--redirected";
        return runProgram(argv, broken ? dir.path() / "broken" : dir.path());
    }

    TempDir dir;
};

std::string shown(const BadInput& c) {
    std::string text = std::filesystem::path(c.program).filename().string();
    for (const std::string& arg : c.args) {
        text += " '" + arg + "'";
    }
    return text;
}

constexpr const char* kSim = MENDRIX_SIM_PROGRAM;
constexpr const char* kPicture = MENDRIX_PICTURE_PROGRAM;

TEST_F(BadInputTest, EachIsToldInOneLineWithItsStatus) {
    const BadInput cases[] = {
        // Numbers on the command line are read without exceptions.
        {kSim, {"--keys", "1:F2147483648"}, 2, "unknown key name 'F2147483648'"},
        {kSim, {"--keys", "99999999999999999999:a"}, 2, "bad time '99999999999999999999'"},
        {kSim, {"--until", "1e400"}, 2, "--until takes a number of seconds, not '1e400'"},
        {kPicture,
         {"from-png", "a.png", "b.bsv", "--pin", "99999999999999999999=000000"},
         2,
         "expected N=RRGGBB"},
        // Folders and devices are no picture files; nothing reads them.
        {kPicture, {"info", "."}, 1, ".: a folder, not a file that can be read"},
        {kPicture, {"to-png", ".", "x.png"}, 1, ".: a folder, not a file that can be read"},
        {kPicture, {"from-png", ".", "x.bsv"}, 1, ".: a folder, not a file that can be read"},
        {kPicture, {"info", "/dev/zero"}, 1, "/dev/zero: a character device, not a file that can be read"},
        {kPicture, {"to-png", "/dev/full", "out.png"}, 1, "/dev/full: a character device"},
        // A PNG is judged by its header before it is decoded.
        {kPicture,
         {"from-png", "huger.png", "out.bsv", "--fit", "title"},
         1,
         "huger.png is 1000000x1000000, more than --fit scales down (at most 16777216 pixels, 4096x4096"},
        {kPicture,
         {"from-png", "huge.png", "out.bsv", "--fit=farewell"},
         1,
         "huge.png is 30000x30000, more than"},
        {kPicture,
         {"from-png", "huge.png", "out.bsv"},
         1,
         "huge.png is 30000x30000, a picture the show cannot put"},
        // A line break typed into a name stays inside the one line.
        {kSim, {"--keys", "1:a\nb"}, 2, "unknown key name 'a\\nb'"},
        {kPicture, {"info", "a\nb.bsv"}, 1, "a\\nb.bsv: cannot open: No such file or directory"},
        // What the run cannot write is told before it runs.
        {kSim, {"--until", "44800", "--wav", "big.wav"}, 2, "--wav holds at most 44739 s of sound"},
        {kSim, {"--wav", "gone/x.wav"}, 4, "cannot write gone/x.wav: No such file or directory"},
        {kSim, {"--tones", "gone/t.txt"}, 4, "cannot write gone/t.txt: No such file or directory"},
        {kSim, {"--shot", "3:gone/x.png"}, 4, "cannot write gone/x.png: No such file or directory"},
        {kSim, {"--wav", "."}, 4, "cannot write .: Is a directory"},
        {kSim,
         {"--until", "5", "--shot", "9:x.png"},
         2,
         "the shot at 9 s comes after the run ends at --until 5 s"},
        // A write that fails is status 4, whatever stopped the show, and the one line
        // told: --until reached is not told beside it.
        {kSim, {"--until", "5", "--wav", "/dev/full"}, 4, "cannot write /dev/full: No space left on device"},
        {kSim,
         {"--until", "6", "--tones", "/dev/full"},
         4,
         "cannot write /dev/full: No space left on device"},
        // The fatal error report is the show's own end: it wins over a shot never reached.
        {kSim, {"--redirected", "--shot", "1:x.png"}, 1, "Bad file mode in module MENDRIX  at address ", 2},
        // SDL's own names of keys, and the script's own words.
        {kSim, {"--keys", "1:Keypad +", "--until", "2"}, 3, "still running at virtual time 2 s"},
        {kSim, {"--keys", "1:plus,1.5:shift+Keypad +,1.7:Keypad comma", "--until", "2"}, 3, "still running"},
    };
    for (const BadInput& c : cases) {
        const ProgramRun r = run(c);
        EXPECT_EQ(r.status, c.status) << shown(c) << "\n" << r.err;
        const auto lines = linesOf(r.err);
        ASSERT_FALSE(lines.empty()) << shown(c);
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << shown(c) << ": " << r.err;
        EXPECT_EQ(lines.size(), c.lines) << shown(c) << ":\n" << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "big.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bsv"));
}

}  // namespace
}  // namespace mendrix
