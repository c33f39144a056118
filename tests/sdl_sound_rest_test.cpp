// The sound device at rest, through the console and the SDL host on SDL's dummy video
// driver: a key that comes just after the device went to rest (closed 0.25 s after the
// board's tones) gets its tone on a device again, whatever moment it comes at, also on
// drivers that have one device only (the dummy driver) and where the closing is still under
// way; and the listener's volume scales what reaches the device (the disk driver's file).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "hosts/sdl/sdl_host_impl.h"
#include "tests/file_bytes.h"

namespace mendrix {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kMillis = 1'000'000;

struct NoInput final : HostInput {
    void keyEvent(const KeyEvent& /*event*/) override {}
    void quitRequested() override {}
};

// Lets the host look at the clock until `done`, for at most `limit`.
template <typename Done>
bool lookUntil(SdlHost& host, Done done, std::int64_t limit = 10'000 * kMillis) {
    NoInput input;
    const std::int64_t giveUp = host.monotonicNanos() + limit;
    while (!done() && host.monotonicNanos() < giveUp) {
        host.waitForInput(host.monotonicNanos() + 2 * kMillis, input);
    }
    return done();
}

class SdlSoundRestTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mendrix-sound-rest-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir_ / "sound.raw").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("SDL_AUDIODRIVER");
        fs::remove_all(dir_);
    }

    fs::path dir_;
};

struct RestCase {
    const char* driver;
    int keyAfterMillis;  // after the rest: when the main thread saw 0.25 s of silence
};

class KeyAfterTheRest : public SdlSoundRestTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(KeyAfterTheRest, KeepsTheSound) {
    const RestCase& c = GetParam();
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    const fs::path tracePath = dir_ / "trace.txt";
    bool kept = false;
    {
        std::FILE* file = std::fopen(tracePath.c_str(), "w");
        ASSERT_NE(file, nullptr);
        SdlHost host(std::make_unique<FileTrace>(file));
        Console console(host);
        console.openScreen();
        ASSERT_TRUE(lookUntil(host, [&] { return host.audio().hasDevice(); }))
            << "no " << c.driver << " device";
        // The board's tones, then the silence after them.
        console.playTone(700, 7);
        console.playTone(600, 5);
        const std::int64_t tonesAsked = host.monotonicNanos();
        const bool rests = std::string(c.driver) != "disk";  // its file would start anew
        ASSERT_TRUE(lookUntil(host, [&] {
            return rests ? host.audio().resting()
                         : host.monotonicNanos() > tonesAsked + 700 * kMillis + SdlAudio::kIdleCloseNanos;
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.keyAfterMillis));
        // The key: the fade's first tone, and the show's looks at the clock after it.
        console.playTone(600, 1);
        kept = lookUntil(
            host, [&] { return host.audio().hasDevice(); }, 2'000 * kMillis);
        console.sleepOrKey(1);
    }
    EXPECT_TRUE(kept);
    const std::string trace = fileBytes(tracePath);
    EXPECT_EQ(trace.find("told mendrix:"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" tone frequency=600 steps=33 "), std::string::npos) << trace;
    if (std::string(c.driver) != "disk") {
        const auto rest = trace.find(" note sound resting");
        ASSERT_NE(rest, std::string::npos) << trace;
        const auto again = trace.find(" note sound again driver=dummy", rest);
        ASSERT_NE(again, std::string::npos) << trace;
        EXPECT_NE(trace.find(" tone frequency=600 steps=33 ", again), std::string::npos)
            << "the tone after the key sounds on the device that came again\n"
            << trace;
    } else {
        // One opening: the file holds the whole show, the tone after the key included.
        const std::string raw = fileBytes(dir_ / "sound.raw");
        EXPECT_GT(raw.size(), 2U * 48000U);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, KeyAfterTheRest,
                         ::testing::Values(RestCase{"dummy", 0}, RestCase{"dummy", 10}, RestCase{"dummy", 20},
                                           RestCase{"dummy", 30}, RestCase{"dummy", 50}, RestCase{"disk", 0},
                                           RestCase{"disk", 10}, RestCase{"disk", 20}, RestCase{"disk", 30},
                                           RestCase{"disk", 50}),
                         [](const ::testing::TestParamInfo<RestCase>& param) {
                             return std::string(param.param.driver) + "_" +
                                    std::to_string(param.param.keyAfterMillis) + "ms";
                         });

// The time of the first line holding `text` from `from` on, or -1.
std::int64_t timeOf(const std::string& trace, const std::string& text, std::size_t from = 0) {
    const auto at = trace.find(text, from);
    return at == std::string::npos ? -1 : std::stoll(trace.substr(trace.rfind('\n', at) + 1));
}

// A pause of the show lets the device rest, and has it open again a second before its end,
// so that the tones after it find it open; then the board, waiting for a key, lets it rest.
TEST_F(SdlSoundRestTest, ALongPauseOpensTheDeviceAheadOfTheSoundsAfterIt) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path tracePath = dir_ / "trace.txt";
    std::int64_t pauseEnd = 0;
    bool restsAtTheBoard = false;
    {
        SdlHost host(std::make_unique<FileTrace>(std::fopen(tracePath.c_str(), "w")));
        Console console(host);
        console.openScreen();
        ASSERT_TRUE(lookUntil(host, [&] { return host.audio().hasDevice(); }));
        console.playTone(700, 1);
        console.sleepOrKey(3);
        pauseEnd = host.monotonicNanos();
        // As the show goes on to the next board: it looks at the clock and at the keys before
        // its tones come.
        console.timeOfDay();
        console.pollKey();
        console.playTone(600, 5);
        restsAtTheBoard = lookUntil(
            host, [&] { return host.audio().resting(); }, 2'000 * kMillis);
    }
    EXPECT_TRUE(restsAtTheBoard);
    const std::string trace = fileBytes(tracePath);
    const std::int64_t rest = timeOf(trace, " note sound resting");
    ASSERT_GE(rest, 0) << trace;
    const std::int64_t again = timeOf(trace, " note sound again", trace.find(" note sound resting"));
    ASSERT_GE(again, 0) << trace;
    // Asked for a second before the end, taken at the host's next look: open well before the
    // end, and rested for most of the pause.
    EXPECT_LE(pauseEnd - again, 1'050 * kMillis) << trace;
    EXPECT_GE(pauseEnd - again, 500 * kMillis) << trace;
    const std::int64_t tone = timeOf(trace, " tone frequency=600 steps=165 ");
    ASSERT_GT(tone, pauseEnd) << trace;
    EXPECT_LT(tone - pauseEnd, 40 * kMillis) << "the tone waited for a device\n" << trace;
    EXPECT_EQ(trace.find(" note sound again", trace.find(" note sound again") + 1), std::string::npos)
        << "opened once after the first rest\n"
        << trace;
}

// The board's two tones as the disk driver's file holds them, at `volume`.
std::vector<std::int16_t> boardTonesOnDisk(const fs::path& dir, SoundVolume volume) {
    std::vector<std::int16_t> samples;
    {
        SdlHost host(nullptr, Scaling::Sharp, volume);
        Console console(host);
        console.openScreen();
        if (!volume.silent() && !lookUntil(host, [&] { return host.audio().hasDevice(); })) {
            return samples;
        }
        console.playTone(700, 7);
        console.playTone(600, 5);
        console.sleepOrKey(1);
    }
    const std::string raw = fileBytes(dir / "sound.raw");
    samples.resize(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                               static_cast<unsigned char>(raw[2 * i + 1]) << 8);
    }
    return samples;
}

// The level of what sounds, as its RMS over the samples that are not silence: unlike the
// peak, it does not depend on where the edges fall between frames, which differs from run
// to run on a device.
double levelOf(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    std::size_t count = 0;
    for (const std::int16_t sample : samples) {
        if (sample != 0) {
            sum += static_cast<double>(sample) * sample;
            ++count;
        }
    }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

TEST_F(SdlSoundRestTest, TheVolumeScalesWhatTheDeviceGetsAndAtZeroNoDeviceIsOpened) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    const double full = levelOf(boardTonesOnDisk(dir_, {}));
    ASSERT_GT(full, 6000);
    const double half = levelOf(boardTonesOnDisk(dir_, {50}));
    EXPECT_NEAR(20 * std::log10(half / full), -6.02, 0.1);

    fs::remove(dir_ / "sound.raw");
    const fs::path tracePath = dir_ / "trace.txt";
    {
        SdlHost host(std::make_unique<FileTrace>(std::fopen(tracePath.c_str(), "w")), Scaling::Sharp, {0});
        Console console(host);
        console.openScreen();
        EXPECT_FALSE(host.audio().opening() || host.audio().hasDevice());
        console.playTone(700, 7);
        console.playTone(600, 5);
        console.sleepOrKey(1);  // the tones keep their times on the clock
        EXPECT_FALSE(host.audio().hasDevice());
    }
    EXPECT_FALSE(fs::exists(dir_ / "sound.raw")) << "a device was opened";
    const std::string trace = fileBytes(tracePath);
    EXPECT_NE(trace.find(" note sound off"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" tone frequency=600 steps=165 "), std::string::npos) << trace;
}

}  // namespace
}  // namespace mendrix
