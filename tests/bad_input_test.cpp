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

#include "tests/full_device.h"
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

// The signature and header of a PNG of width x height 8-bit RGB pixels.
std::vector<std::uint8_t> pngStart(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", header);
    return png;
}

// A PNG of a few dozen bytes whose header claims width x height RGB pixels.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = pngStart(width, height);
    chunk(png, "IDAT", {0x78, 0x01, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk(png, "IEND", {});
    return png;
}

// A PNG of width x height RGB pixels of one colour, with `ancillary` (a chunk's type and
// data) before its pixels; its rows are compressed one at a time, so none is ever whole.
std::vector<std::uint8_t> plainPng(std::uint32_t width, std::uint32_t height,
                                   const std::pair<const char*, std::vector<std::uint8_t>>& ancillary = {}) {
    std::vector<std::uint8_t> png = pngStart(width, height);
    if (ancillary.first != nullptr) {
        chunk(png, ancillary.first, ancillary.second);
    }
    std::vector<std::uint8_t> row(1 + 3 * static_cast<std::size_t>(width));
    for (std::size_t i = 1; i < row.size(); ++i) {
        row[i] = static_cast<std::uint8_t>(i % 3 == 1 ? 200 : 40);
    }
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<std::uint8_t> data;
    std::array<std::uint8_t, 1 << 16> out{};
    for (std::uint32_t y = 0; y <= height; ++y) {
        z.next_in = row.data();
        z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            data.insert(data.end(), out.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", {});
    return png;
}

struct BadInput {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string says;       // in the first line on standard error
    std::size_t lines = 1;  // on standard error: 2 when a run also tells how it ended
};

std::string shown(const BadInput& c) {
    std::string text = std::filesystem::path(c.program).filename().string();
    for (const std::string& arg : c.args) {
        text += " '" + arg + "'";
    }
    return text;
}

class BadInputTest : public ::testing::Test {
protected:
    BadInputTest() {
        dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
        dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
        dir.write("huge.png", pngClaiming(30000, 30000));
        dir.write("huger.png", pngClaiming(1000000, 1000000));
        dir.write("over.png", pngClaiming(10001, 10000));
        dir.write("too-wide.png", pngClaiming(4000001, 1));
        dir.write("photo.png", plainPng(800, 600));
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

    // Runs the case and checks its status and what it told on standard error.
    void expectTold(const BadInput& c) const {
        const ProgramRun r = run(c);
        EXPECT_EQ(r.status, c.status) << shown(c) << "\n" << r.err;
        const auto lines = linesOf(r.err);
        ASSERT_FALSE(lines.empty()) << shown(c);
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << shown(c) << ": " << r.err;
        EXPECT_EQ(lines.size(), c.lines) << shown(c) << ":\n" << r.err;
    }

    TempDir dir;
};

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
        {kPicture, {"to-png", "/dev/null", "out.png"}, 1, "/dev/null: a character device"},
        // A PNG is judged by its header before it is decoded.
        {kPicture,
         {"from-png", "huger.png", "out.bsv", "--fit", "title"},
         1,
         "huger.png is 1000000x1000000, more than --fit takes (100000000 pixels, at most 4000000 wide, so "
         "that it reads within 100 MB): make it 10000x10000 or smaller first"},
        {kPicture,
         {"from-png", "huge.png", "out.bsv", "--fit=farewell"},
         1,
         "huge.png is 30000x30000, more than"},
        {kPicture,
         {"from-png", "over.png", "out.bsv", "--fit=title"},
         1,
         "make it 10000x9999 or smaller first"},
        {kPicture, {"from-png", "too-wide.png", "out.bsv", "--fit=title"}, 1, "make it 4000000x1 or smaller"},
        // Too large without --fit: what to do first, in a line a person reads.
        {kPicture,
         {"from-png", "huge.png", "out.bsv"},
         1,
         "huge.png is 30000x30000, too large for the title and the farewell: add --fit title (to 319x319) or "
         "--fit farewell (to 319x319) to scale it down"},
        {kPicture,
         {"from-png", "photo.png", "Mendrix.bsv"},
         1,
         "photo.png is 800x600, too large for the title: add --fit title (to 368x276) to scale it down"},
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
        // The fatal error report is the show's own end: it wins over a shot never reached.
        {kSim, {"--redirected", "--shot", "1:x.png"}, 1, "mendrix-sim: the file Mendrix.bsv found in ", 3},
        // SDL's own names of keys, and the script's own words.
        {kSim, {"--keys", "1:Keypad +", "--until", "2"}, 3, "still running at virtual time 2 s"},
        {kSim, {"--keys", "1:plus,1.5:shift+Keypad +,1.7:Keypad comma", "--until", "2"}, 3, "still running"},
    };
    for (const BadInput& c : cases) {
        expectTold(c);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "big.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bsv"));
}

// A write that fails is status 4, whatever stopped the show, and the one line told:
// --until reached is not told beside it.
TEST_F(BadInputTest, AWriteThatFailsIsStatus4WhateverStoppedTheShow) {
    const FullDevice full = fullDevice(dir.path());
    if (full.path.empty()) {
        GTEST_SKIP() << full.missing;
    }
    const std::string device = full.path.string();
    const std::string told = "cannot write " + device + ": No space left on device";
    const BadInput cases[] = {
        {kSim, {"--until", "5", "--wav", device}, 4, told},
        {kSim, {"--until", "6", "--tones", device}, 4, told},
    };
    for (const BadInput& c : cases) {
        expectTold(c);
    }
}

TEST_F(BadInputTest, ASizeErrorIsOneShortLine) {
    for (const char* to : {"out.bsv", "Mendrix.bsv", "quackbye.bsv"}) {
        const ProgramRun r = runProgram({kPicture, "from-png", "photo.png", to}, dir.path());
        EXPECT_EQ(r.status, 1) << r.err;
        const auto lines = linesOf(r.err);
        ASSERT_EQ(lines.size(), 1U) << r.err;
        EXPECT_LE(lines[0].size(), 200U) << lines[0];
        EXPECT_NE(lines[0].find(": add --fit "), std::string::npos) << lines[0];
    }
}

// --fit takes any shape up to its limit, past libpng's own million pixels a side, reading
// row by row; and a PNG's text, however long, is skipped unread.
TEST_F(BadInputTest, FitTakesAnyShapeUpToItsLimitAndSkipsTextChunks) {
    const std::vector<std::uint8_t> text(60'000'000, 'x');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        const char* fit;
        const char* says;
    } const cases[] = {
        {"wide.png", plainPng(1'000'001, 16), "title", "wide.png scaled down from 1000001x16 to 480x1"},
        {"tall.png", plainPng(1, 16'777'216), "farewell", "tall.png scaled down from 1x16777216 to 1x380"},
        {"text.png", plainPng(100, 80, {"tEXt", text}), "title", nullptr},
    };
    for (const Case& c : cases) {
        dir.write(c.name, c.png);
        const ProgramRun r =
            runProgram({kPicture, "from-png", c.name, "out.bsv", "--fit", c.fit}, dir.path());
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        if (c.says != nullptr) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
        std::filesystem::remove(dir.path() / c.name);
    }
}

}  // namespace
}  // namespace mendrix
