// mendrix-sim run as a program: its shots, its tone log and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/full_device.h"
#include "tests/show_fixture.h"

#ifndef MENDRIX_SIM_PROGRAM
#error "MENDRIX_SIM_PROGRAM names the mendrix-sim executable"
#endif

namespace mendrix {
namespace {

class SimCommandTest : public ::testing::Test {
protected:
    SimCommandTest() {
        dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
        dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
    }

    // Runs mendrix-sim in the directory with the pictures; its exit status, -1 when it
    // did not exit by itself. `environment` is set for it ("NAME=VALUE ..."); MENDRIX_VOLUME
    // is taken away unless it sets it.
    int runSim(const std::string& arguments, const std::string& environment = "") const {
        const std::string command = "cd '" + dir.path().string() + "' && env -u MENDRIX_VOLUME " +
                                    environment + " '" MENDRIX_SIM_PROGRAM "' " + arguments +
                                    " >out.txt 2>err.txt </dev/null";
        const int status = std::system(command.c_str());
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string contents(const std::string& name) const { return fileBytes(dir.path() / name); }

    TempDir dir;
};

struct ToneLine {
    double at;
    int frequency;
    unsigned steps;
};

std::vector<ToneLine> toneLines(const std::string& text) {
    std::vector<ToneLine> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        ToneLine tone{};
        char rest = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf %d %u%c", &tone.at, &tone.frequency, &tone.steps, &rest), 3)
            << line;
        lines.push_back(tone);
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(SimCommandTest, WritesTheShotAndTheToneLogAndEndsWithStatus0) {
    ASSERT_EQ(runSim("--keys 6.0:space,30:Escape --shot 5.5:board.png --tones tones.txt"), 0)
        << contents("err.txt");

    const std::string png = contents("board.png");
    ASSERT_GE(png.size(), 24U);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\xE0", 8));  // 640 x 480

    std::vector<ToneLine> expected;
    const auto board = [&expected](double at) {
        expected.push_back({at, 700, 231});
        expected.push_back({-1, 600, 165});
    };
    board(5.0071);  // half a tick after the title pause's 91 ticks from noon
    for (int d = 0; d < 64; ++d) {
        expected.push_back({d == 0 ? 6.0232 : -1, 600 + 2 * d, 33});  // the half tick after the key
    }
    board(-1);
    expected.push_back({30.0256, 700, 132});  // the half tick after the Escape
    expected.push_back({-1, 600, 198});
    expected.push_back({-1, 500, 264});

    const auto lines = toneLines(contents("tones.txt"));
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].frequency, expected[i].frequency) << "line " << i + 1;
        EXPECT_EQ(lines[i].steps, expected[i].steps) << "line " << i + 1;
        if (expected[i].at >= 0) {
            EXPECT_NEAR(lines[i].at, expected[i].at, 0.002) << "line " << i + 1;
        }
        if (i > 0) {
            EXPECT_GT(lines[i].at, lines[i - 1].at) << "line " << i + 1;
        }
    }
}

// The first lines of the tone log, worked out from the timer: tick k of a day begins at
// 65536 k / 1193182 s after its midnight, a half tick 32768 timer periods later, and a
// tone step is 2048 periods (231 steps: 0.396492 s; 396 steps: 0.679702 s). A tone from
// silence starts at the first half tick after its call; one called while another sounds
// starts where that one ends.
struct ToneLogCase {
    const char* name;
    const char* arguments;
    std::vector<std::string> firstLines;
};

void PrintTo(const ToneLogCase& c, std::ostream* os) {
    *os << c.name;
}

class ToneLog : public SimCommandTest, public ::testing::WithParamInterface<ToneLogCase> {};

TEST_P(ToneLog, StartsTonesFromSilenceOnTheClocksHalfTicks) {
    const ToneLogCase& c = GetParam();
    ASSERT_EQ(runSim(std::string(c.arguments) + " --tones tones.txt"), 0) << contents("err.txt");
    std::istringstream log(contents("tones.txt"));
    for (const std::string& expected : c.firstLines) {
        std::string line;
        ASSERT_TRUE(std::getline(log, line)) << "no line for " << expected;
        EXPECT_EQ(line, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ToneLog,
    ::testing::Values(
        // 12:00:00.00 lies in tick 786521 (43199.981441 s); the title pause ends 91 ticks on,
        // at tick 786612, 4.979653 s into the run; the board's tone half a tick later. The
        // key at 6.000000 s (43206 s, in tick 786630, which began at 5.968310 s) gives the
        // fade's first tone at the half tick 6.023235 s. Its wait for a tenth from 43205.96
        // ends at tick 786632 (6.078161 s), which reads 43206.07: the first tone is then in
        // its last step, so the second follows it at once; the third call, at tick 786634
        // (6.188012 s, 43206.18), finds silence and its tone waits for the half tick.
        ToneLogCase{"Noon",
                    "--start 12:00:00.00 --keys 6.0:space,40:Escape",
                    {"5.007115 700 231", "5.403608 600 165", "6.023235 600 33", "6.079877 602 33",
                     "6.215474 604 33"}},
        // 23:59:57.50 lies in tick 1572997 of the day; the pause goes on over midnight into
        // the next day, whose ticks go on on the same grid: it ends at 4.989451 s. The fade's
        // calls come at the first ticks after 6.0 s and then as each tick of the tenth begins.
        ToneLogCase{"OverMidnight",
                    "--start 23:59:57.50 --keys 6.0:space,40:Escape",
                    {"5.016914 700 231", "5.413406 600 165", "6.005571 600 33", "6.115422 602 33",
                     "6.225272 604 33"}},
        // 07:30:15.37 lies in tick 491855; the pause ends at 4.961396 s.
        ToneLogCase{"Morning",
                    "--start 07:30:15.37 --keys 6.0:space,40:Escape",
                    {"4.988859 700 231", "5.385352 600 165", "6.004979 600 33", "6.061621 602 33",
                     "6.197218 604 33"}},
        // A key at 2.5 s ends the title pause: the board's tones are called at 2.500000 s and
        // start at the half tick 2.517216 s. The key is also the board's, so the fade's first
        // call waits behind the two waiting tones, and its tone follows them back to back
        // (396 steps after the first), as do the next two.
        ToneLogCase{"KeyInTheTitle",
                    "--start 07:30:15.37 --keys 2.5:space,40:Escape",
                    {"2.517216 700 231", "2.913709 600 165", "3.196918 600 33", "3.253560 602 33",
                     "3.310201 604 33"}}),
    [](const ::testing::TestParamInfo<ToneLogCase>& c) { return std::string(c.param.name); });

TEST_F(SimCommandTest, AKeylessRunStoppedByUntilEndsWithStatus3) {
    EXPECT_EQ(runSim("--until 30 --tones tones.txt"), 3) << contents("err.txt");
    // It got as far as the first board, which waits for a key.
    const auto lines = toneLines(contents("tones.txt"));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].frequency, 700);
    EXPECT_EQ(lines[1].frequency, 600);
}

// A fatal error ends the run with status 1, whether the report waits for a key or not.
TEST_F(SimCommandTest, AFatalErrorEndsWithStatus1) {
    dir.write("Mendrix.bsv", pictureFile({}, 10));  // a header without its data
    struct Case {
        const char* arguments;
    } const cases[] = {{"--redirected"}, {"--keys 2:space"}};
    for (const Case& c : cases) {
        EXPECT_EQ(runSim(c.arguments), 1) << c.arguments;
        EXPECT_NE(contents("err.txt").find("Bad file mode in module MENDRIX  at address "), std::string::npos)
            << c.arguments << ": " << contents("err.txt");
    }
}

// A picture that is there but cannot be shown is told before the report: which file, found
// where, and the loader's own reason; the report itself is the same as for any cause.
TEST_F(SimCommandTest, ADamagedPictureIsNamedWithWhereItWasFoundAndWhatIsWrong) {
    const auto sized = [](int width, int height) {
        TestPicture picture = titlePicture();
        std::vector<std::uint8_t> data = pictureData(picture);
        data[96] = static_cast<std::uint8_t>(width & 0xFF);
        data[97] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
        data[98] = static_cast<std::uint8_t>(height & 0xFF);
        data[99] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
        return pictureFile(data);
    };
    const std::vector<std::uint8_t> header = pictureFile({}, 10);
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        const char* report;
        const char* problem;
    } const cases[] = {
        {"Mendrix.bsv",
         {0xFD, 0, 0},
         "Bad file mode",
         "it holds 3 bytes, too few for the 7-byte header of a picture file"},
        {"Mendrix.bsv", header, "Bad file mode",
         "it ends after 7 bytes, where its header gives 10 data bytes after the 7-byte header (it is cut "
         "short)"},
        {"quackbye.bsv", sized(0x8000, 10), "Overflow", "its width word is 8000h, no width at all"},
        {"Mendrix.bsv", sized(0, 10), "Illegal function call", "its image is 0x10, no pixels to show"},
        {"quackbye.bsv", sized(406, 10), "Illegal function call",
         "its 406x10 image does not fit the screen from (235, 100): at most 405x380 fits there"},
        {"Mendrix.bsv", sized(480, 300), "Illegal function call",
         "its 480x300 image takes 72100 bytes, more than the 51204-byte picture buffer holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
        dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
        dir.write(c.file, c.bytes);
        EXPECT_EQ(runSim("--redirected --keys 6:Escape"), 1);
        const std::string path = (dir.path() / c.file).string();
        EXPECT_EQ(
            contents("err.txt").rfind(
                "mendrix-sim: the file " + std::string(c.file) + " found in " + dir.path().string() +
                    " (the current directory) cannot be shown: " + c.problem + "; 'mendrix-picture info " +
                    path + "' tells what is amiss with it\n" + c.report + " in module MENDRIX  at address ",
                0),
            0U)
            << contents("err.txt");
    }
}

TEST_F(SimCommandTest, AFileThatCannotBeWrittenIsToldWithTheSystemsReasonAndStatus4) {
    const FullDevice full = fullDevice(dir.path());
    if (full.path.empty()) {
        GTEST_SKIP() << full.missing;
    }
    const std::string device = full.path.string();
    std::filesystem::create_symlink(full.path, dir.path() / "full.mkv");  // a video's name for it
    struct Case {
        std::string option;
        std::string file;
        std::string reason;
    } const cases[] = {
        {"--wav", device, "No space left on device"},
        {"--tones", device, "No space left on device"},
        {"--video", "full.mkv", "No space left on device"},
        {"--wav", "gone/show.wav", "No such file or directory"},
        {"--tones", "gone/tones.txt", "No such file or directory"},
        {"--shot", "gone/board.png", "No such file or directory"},
        {"--video", "gone/show.mkv", "No such file or directory"},
        {"--video", "gone/show.MP4", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::string value = c.option == "--shot" ? "3:" + c.file : c.file;
        EXPECT_EQ(runSim("--keys 6:Escape " + c.option + " '" + value + "'"), 4) << c.option;
        EXPECT_EQ(contents("err.txt"), "mendrix-sim: cannot write " + c.file + ": " + c.reason + "\n")
            << c.option;
    }
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// The sound goes to the file as the run goes; its sizes are written at the end, and agree
// with what the file holds: 6 s of 48000 16-bit samples.
TEST_F(SimCommandTest, TheStreamedWavFileHasItsSizes) {
    ASSERT_EQ(runSim("--until 6 --wav show.wav"), 3) << contents("err.txt");
    const std::string wav = contents("show.wav");
    ASSERT_EQ(wav.size(), 44U + 6U * 48000U * 2U);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 24), 48000U);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    // The board's first tone sounds from about 5.01 s on: the file is not silence.
    EXPECT_NE(wav.find_first_not_of(std::string(1, '\0'), 44), std::string::npos);
}

std::vector<std::int16_t> wavSamples(const std::string& wav) {
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(wav[44 + 2 * i]) |
                                               static_cast<unsigned char>(wav[45 + 2 * i]) << 8);
    }
    return samples;
}

int peakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (const std::int16_t sample : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

// The listener's volume, from the option or the environment (the option wins): the WAV's
// peak follows it linearly, 50 % giving -6.0 dB, 0 % silence of the same length; the tones
// keep their times at every volume.
TEST_F(SimCommandTest, TheVolumeScalesTheWavAndKeepsTheTones) {
    const std::string show = "--keys 6.0:space,20.5:Escape --until 40 ";
    ASSERT_EQ(runSim(show + "--wav full.wav --tones full.txt"), 0) << contents("err.txt");
    const std::vector<std::int16_t> full = wavSamples(contents("full.wav"));
    const int fullPeak = peakOf(full);
    ASSERT_GT(fullPeak, 8000);
    struct Case {
        const char* name;
        const char* option;
        const char* environment;
        int percent;
    } const cases[] = {
        {"option 50", "--volume 50", "", 50},
        {"variable 50", "", "MENDRIX_VOLUME=50", 50},
        {"option over variable", "--volume=25", "MENDRIX_VOLUME=90", 25},
        {"an empty variable is none", "", "MENDRIX_VOLUME=", 100},
        {"option 0", "--volume 0", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runSim(show + c.option + " --wav v.wav --tones v.txt", c.environment), 0)
            << contents("err.txt");
        EXPECT_EQ(contents("v.txt"), contents("full.txt")) << "the tones keep their times";
        const std::vector<std::int16_t> scaled = wavSamples(contents("v.wav"));
        ASSERT_EQ(scaled.size(), full.size());
        const int peak = peakOf(scaled);
        if (c.percent == 0) {
            EXPECT_EQ(peak, 0);
            continue;
        }
        const double decibels = 20 * std::log10(static_cast<double>(peak) / fullPeak);
        EXPECT_NEAR(decibels, 20 * std::log10(c.percent / 100.0), 0.1);
    }
}

}  // namespace
}  // namespace mendrix
