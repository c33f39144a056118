// The sound device lost in the middle of a long tone, through the console and the SDL
// host on SDL's dummy video driver and its disk audio driver. SDL tells of a lost device
// with SDL_AUDIODEVICEREMOVED, pushed here from another thread while the 700 Hz tone
// sounds and the show waits to queue the 600 Hz one: the show goes on silently, the
// sounding tone keeps its length and the next one starts when it would have.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/tone_queue.h"
#include "hosts/sdl/sdl_host_impl.h"
#include "tests/file_bytes.h"
#include "tests/traced_tone.h"

namespace mendrix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr double kStepNanos = 1e9 * static_cast<double>(kTimerPeriodsPerStep) / static_cast<double>(kTimerHz);

std::string readWholeLines(const fs::path& file) {
    std::string all = fileBytes(file);
    all.resize(all.rfind('\n') == std::string::npos ? 0 : all.rfind('\n') + 1);  // a line being written
    return all;
}

// The time of the first line holding `text`.
std::optional<std::int64_t> timeOf(const std::string& trace, const std::string& text) {
    const auto at = trace.find(text);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(trace.substr(trace.rfind('\n', at) + 1));
}

// Where the first tone of `frequency` and `steps` starts on the show's clock, in tone steps
// (32 a clock tick).
std::optional<std::int64_t> placeOf(const std::string& trace, int frequency, int steps) {
    for (const TracedTone& tone : tracedTonesIn(trace)) {
        if (tone.frequency == frequency && tone.steps == steps) {
            return tone.clockStep;
        }
    }
    return std::nullopt;
}

struct NoInput final : HostInput {
    void keyEvent(const KeyEvent& /*event*/) override {}
    void quitRequested() override {}
};

// The device comes from the audio host's own thread; the host takes it as it looks at the clock.
bool waitForDevice(SdlHost& host) {
    NoInput input;
    const std::int64_t giveUp = host.monotonicNanos() + 10'000'000'000;
    while (!host.audio().hasDevice() && host.monotonicNanos() < giveUp) {
        host.waitForInput(host.monotonicNanos() + 5'000'000, input);
    }
    return host.audio().hasDevice();
}

class SdlSoundLossTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mendrix-sound-loss-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", (dir_ / "sound.raw").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(SdlSoundLossTest, ToneTimingGoesOnWhenTheDeviceGoesAwayInATonesMiddle) {
    const fs::path tracePath = dir_ / "trace.txt";
    bool lostDevice = false;
    bool stillDriven = false;
    {
        std::FILE* file = std::fopen(tracePath.c_str(), "w");
        ASSERT_NE(file, nullptr);
        SdlHost host(std::make_unique<FileTrace>(file));
        Console console(host);
        console.openScreen();
        ASSERT_TRUE(waitForDevice(host)) << "no disk audio device";
        const SDL_AudioDeviceID device = host.audio().device();

        // Once the trace tells that the 700 Hz tone started, the device goes away in its
        // middle: the tone lasts 3.96 s, so that a busy machine, which may hold the tone's
        // line and this thread back a few hundred milliseconds, still takes it away there.
        std::thread remover([&tracePath, device] {
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            std::optional<std::int64_t> started;
            while (!started && std::chrono::steady_clock::now() < giveUp) {
                started = timeOf(readWholeLines(tracePath), " tone frequency=700 ");
                std::this_thread::sleep_for(5ms);
            }
            if (started) {
                const std::chrono::steady_clock::time_point middle(
                    std::chrono::nanoseconds(*started + static_cast<std::int64_t>(1155 * kStepNanos)));
                std::this_thread::sleep_until(std::min(middle, std::chrono::steady_clock::now() + 2s));
            }
            SDL_Event removed{};
            removed.type = SDL_AUDIODEVICEREMOVED;
            removed.adevice.which = device;
            removed.adevice.iscapture = 0;
            SDL_PushEvent(&removed);
        });
        // The board's two tones, the first ten times its length; the second waits for the
        // first's last step.
        console.playTone(700, 70);
        console.playTone(600, 5);
        console.sleepOrKey(5);
        remover.join();
        lostDevice = !host.audio().hasDevice();
        stillDriven = host.audio().started();
    }
    EXPECT_TRUE(lostDevice);
    EXPECT_TRUE(stillDriven);

    const std::string trace = readWholeLines(tracePath);
    EXPECT_NE(trace.find(" note told mendrix: the sound device went away; the show goes on without sound\n"),
              std::string::npos)
        << trace;
    const auto first = timeOf(trace, " tone frequency=700 steps=2310 ");
    const auto second = timeOf(trace, " tone frequency=600 steps=165 ");
    const auto lost = timeOf(trace, " note sound device removed\n");
    ASSERT_TRUE(first && second && lost) << trace;
    const double length = 2310 * kStepNanos;
    ASSERT_GT(*lost, *first) << "the device went away before the tone";
    ASSERT_LT(static_cast<double>(*lost - *first), length) << "the device went away after the tone";

    const double gap = static_cast<double>(*second - *first);
    std::printf(
        "device lost %.1f ms into the 700 Hz tone; the 600 Hz tone %.2f ms after the 700 Hz one "
        "(its steps take %.2f ms: %+.2f ms)\n",
        static_cast<double>(*lost - *first) / 1e6, gap / 1e6, length / 1e6, (gap - length) / 1e6);
    // The tone goes on from where the device left it: on the show's clock the next one
    // starts exactly the tone's 2310 steps after it. Had the tone started over at the loss,
    // or stopped there, the next one would be ~2 s later or earlier, on the clock and as
    // heard. As heard, within a few audio buffers (10.7 ms each) and the disk driver's own
    // pace: it sleeps whole milliseconds, 10 for each buffer, and so has played a sixteenth
    // more than the time it ran when it goes away.
    const auto firstPlace = placeOf(trace, 700, 2310);
    const auto secondPlace = placeOf(trace, 600, 165);
    ASSERT_TRUE(firstPlace && secondPlace) << trace;
    EXPECT_EQ(*secondPlace - *firstPlace, 2310) << trace;
    EXPECT_NEAR(gap, length, 100e6 + static_cast<double>(*lost - *first) / 16);
}

}  // namespace
}  // namespace mendrix
