// The SDL host's sound on a real sound server: a PulseAudio server of the test's own, in a
// private runtime folder, with a null sink whose monitor is recorded. The device rests after
// a silence, and a tone then still sounds within 20 ms of the clock's half tick it is due at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/playback.h"
#include "hosts/sdl/sdl_host_impl.h"
#include "tests/file_bytes.h"
#include "tests/half_tick.h"
#include "tests/pulse_server.h"
#include "tests/traced_tone.h"
#include "tests/xvfb_fixture.h"

namespace mendrix {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kMillis = 1'000'000;

struct Input final : HostInput {
    void keyEvent(const KeyEvent&) override {}
    void quitRequested() override {}
};

class SdlPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = PulseServer::unavailable()) {
            GTEST_SKIP() << *why;
        }
        dir_ = fs::temp_directory_path() / ("mendrix-pulse-" + std::to_string(::getpid()));
        server_ = std::make_unique<PulseServer>(dir_);
        ASSERT_TRUE(server_->up()) << "the sound server did not start";
        recording_ = server_->record(dir_ / "sound.raw");
        for (const std::string& e : server_->env()) {
            const std::size_t equals = e.find('=');
            ::setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
        }
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    }
    void TearDown() override {
        if (server_) {
            for (const std::string& e : server_->env()) {
                ::unsetenv(e.substr(0, e.find('=')).c_str());
            }
        }
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_VIDEODRIVER");
        recording_.reset();
        server_.reset();
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    fs::path dir_;
    std::unique_ptr<PulseServer> server_;
    std::unique_ptr<Child> recording_;
};

TEST_F(SdlPulseTest, ATonePlaysWithin20MillisecondsOfItsHalfTickAlsoWhenTheDeviceRested) {
    const fs::path tracePath = dir_ / "trace.txt";
    std::vector<std::int64_t> accepted;
    {
        SdlHost host(std::make_unique<FileTrace>(std::fopen(tracePath.c_str(), "w")));
        Playback playback;
        playback.setClock(0);
        Input input;
        const auto waitUntil = [&](auto done, std::int64_t limit) {
            const std::int64_t end = host.monotonicNanos() + limit;
            while (!done() && host.monotonicNanos() < end) {
                host.waitForInput(std::min(end, host.monotonicNanos() + 5 * kMillis), input);
            }
            return done();
        };
        host.startSound(playback);
        ASSERT_TRUE(waitUntil([&] { return host.audio().hasDevice(); }, 3'000 * kMillis));
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(waitUntil([&] { return host.audio().resting(); }, 3'000 * kMillis))
                << "round " << round;
            EXPECT_FALSE(host.audio().hasDevice());
            // As the console does: the tone accepted into silence, due at the next half tick
            // (16 tone steps to one), then the host's next call.
            accepted.push_back(host.monotonicNanos());
            playback.accept({700, 100}, halfTickAfter(accepted.back()) * 16);
            host.waitForInput(0, input);
            EXPECT_TRUE(host.audio().opening() || host.audio().hasDevice()) << "round " << round;
            ASSERT_TRUE(waitUntil([&] { return playback.silent(); }, 3'000 * kMillis)) << "round " << round;
        }
        // The last tone's last buffers are still on their way to the server when the playback
        // has rendered them: stopping the sound at once would cut them off.
        waitUntil([] { return false; }, 100 * kMillis);
        host.stopSound();
    }
    std::vector<std::int64_t> tones;
    std::vector<std::int64_t> clockSteps;
    for (const TracedTone& tone : tracedTonesIn(fileBytes(tracePath))) {
        if (tone.frequency == 700 && tone.steps == 100) {
            tones.push_back(tone.nanos);
            clockSteps.push_back(tone.clockStep);
        }
    }
    ASSERT_EQ(tones.size(), accepted.size());
    for (std::size_t i = 0; i < tones.size(); ++i) {
        // It starts at its half tick on the clock, or, when the device opened again only
        // after it, in the device's first buffer; it is heard no sooner, and soon after.
        const std::int64_t halfTick = halfTickAfter(accepted[i]);
        EXPECT_GE(clockSteps[i], halfTick * 16) << "tone " << i;
        const double heard = static_cast<double>(tones[i]) - nanosOfHalfTick(halfTick);
        EXPECT_GE(heard, 0.0) << "tone " << i;
        EXPECT_LE(heard, 20.0 * kMillis) << "tone " << i;
    }

    // The server heard three tones, each 172 ms of square wave.
    recording_.reset();
    std::ifstream raw(dir_ / "sound.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    int bursts = 0;
    int quiet = 48000;
    int loud = 0;
    std::vector<int> lengths;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                      (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        if (std::abs(sample) > 1000) {
            if (quiet > 4800) {
                ++bursts;
                lengths.push_back(0);
            }
            quiet = 0;
            ++loud;
            lengths.back() = loud;
        } else if (++quiet > 4800) {
            loud = 0;
        }
    }
    EXPECT_EQ(bursts, 3);
    // 100 tone steps of 2048 timer periods at 48000 Hz, to 5 ms (the level's edges are not
    // counted as loud).
    constexpr int kToneSamples = static_cast<int>(100LL * 2048 * 48000 / 1193182);
    for (int length : lengths) {
        EXPECT_NEAR(length, kToneSamples, 240) << "samples of one tone";
    }
}

}  // namespace
}  // namespace mendrix
