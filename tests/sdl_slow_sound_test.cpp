// The real program on a sound server that answers late: a PulseAudio server of the test's
// own behind tests/slow_sound_server.py, which holds every request to create a playback
// stream for a second. SDL keeps one connection to the server for the whole run and opens
// the device again (after it rested) by creating a new stream on it, so that request is
// the one an opening waits for: each opening of the device takes the server's second.
// The key at the board, which the device rested at, reopens it: the fade's first frame
// still follows the key at once, and the tones keep the clock's grid, a tone late by at
// most the server's delay once, never piling up. Everything is judged on the trace's times
// (the show's own clock).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/half_tick.h"
#include "tests/pulse_server.h"
#include "tests/traced_tone.h"
#include "tests/xvfb_fixture.h"

#ifndef MENDRIX_SLOW_SOUND_SERVER
#error "MENDRIX_SLOW_SOUND_SERVER names tests/slow_sound_server.py"
#endif

namespace mendrix {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kMillis = 1'000'000;
constexpr std::int64_t kServerDelay = 1'000 * kMillis;

// The trace's lines, each its time and the rest.
struct Line {
    std::int64_t nanos;
    std::string text;
};

std::vector<Line> linesOf(const std::string& trace) {
    std::istringstream in(trace);
    std::vector<Line> lines;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            lines.push_back({std::stoll(line.substr(0, space)), line.substr(space + 1)});
        }
    }
    // Tone lines are written after the moment they tell of.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.nanos < b.nanos; });
    return lines;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The times of the lines that start with `start`, from `from` on.
std::vector<std::int64_t> timesOf(const std::vector<Line>& lines, const std::string& start,
                                  std::int64_t from = 0) {
    std::vector<std::int64_t> times;
    for (const Line& line : lines) {
        if (line.nanos >= from && startsWith(line.text, start)) {
            times.push_back(line.nanos);
        }
    }
    return times;
}

// The traced tones of `steps` tone steps heard from `from` on.
std::vector<TracedTone> tonesOf(const std::vector<TracedTone>& traced, int steps, std::int64_t from) {
    std::vector<TracedTone> tones;
    std::copy_if(traced.begin(), traced.end(), std::back_inserter(tones),
                 [&](const TracedTone& t) { return t.nanos >= from && t.steps == steps; });
    return tones;
}

class SlowSoundServerTest : public MendrixWindowFixture {
protected:
    void SetUp() override {
        if (const auto why = PulseServer::unavailable()) {
            GTEST_SKIP() << *why;
        }
        const auto python = findProgram("python3");
        if (!python) {
            GTEST_SKIP() << "needs python3 for the slow server";
        }
        MendrixWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The proxy passes no credentials on: the server takes the client without them.
        pulse_ = std::make_unique<PulseServer>(dir_ / "pulse", "auth-anonymous=1");
        ASSERT_TRUE(pulse_->up()) << "the sound server did not start";
        slowSocket_ = pulse_->runtime() / "slow";
        proxy_ = std::make_unique<Child>(
            std::vector<std::string>{python->string(), MENDRIX_SLOW_SOUND_SERVER, slowSocket_.string(),
                                     pulse_->socket().string(), std::to_string(kServerDelay / 1e9),
                                     (dir_ / "held.txt").string()},
            std::vector<std::string>{}, dir_, dir_ / "proxy.txt");
        for (int i = 0; i < 200 && !fs::exists(slowSocket_); ++i) {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(fs::exists(slowSocket_)) << readFile("proxy.txt");
        // Nothing the proxy cannot pass on: no shared memory, no descriptors.
        std::ofstream(dir_ / "client.conf") << "autospawn = no\nenable-shm = no\nenable-memfd = no\n";
    }
    void TearDown() override {
        MendrixWindowFixture::TearDown();
        proxy_.reset();
        pulse_.reset();
    }

    void startOnTheSlowServer() {
        MendrixStart how;
        how.env = pulse_->env();
        std::erase_if(how.env, [](const std::string& e) { return startsWith(e, "PULSE_SERVER="); });
        how.env.insert(how.env.end(), {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER=pulseaudio",
                                       "PULSE_SERVER=unix:" + slowSocket_.string(),
                                       "PULSE_CLIENTCONFIG=" + (dir_ / "client.conf").string()});
#if defined(__SANITIZE_ADDRESS__)
        // The sound library keeps some small allocations of each opening to the end, as in the
        // tests that run SDL's sound in their own process (tests/lsan.supp).
        std::ofstream(dir_ / "lsan-pulse.supp") << "leak:libdbus-1.so\nleak:libpulse\n";
        how.env.push_back("LSAN_OPTIONS=suppressions=" + (dir_ / "lsan-pulse.supp").string() +
                          ":print_suppressions=0");
#endif
        startMendrix(how);
    }

    // Polls the trace until a line starting with `start` comes at `from` or later.
    bool waitForLine(const std::string& start, std::int64_t from, Clock::duration limit) const {
        const auto end = Clock::now() + limit;
        while (timesOf(linesOf(readFile("trace.txt")), start, from).empty() && Clock::now() < end) {
            std::this_thread::sleep_for(50ms);
        }
        return !timesOf(linesOf(readFile("trace.txt")), start, from).empty();
    }

    // The openings the proxy held: when each request came and when it was passed on.
    std::vector<std::pair<std::int64_t, std::int64_t>> held() const {
        std::istringstream in(readFile("held.txt"));
        std::vector<std::pair<std::int64_t, std::int64_t>> requests;
        std::int64_t came = 0;
        std::int64_t passed = 0;
        std::string rest;
        while (in >> came >> passed && std::getline(in, rest)) {
            requests.emplace_back(came, passed);
        }
        return requests;
    }

    std::unique_ptr<PulseServer> pulse_;
    fs::path slowSocket_;
    std::unique_ptr<Child> proxy_;
};

// A tone on the clock's grid, as the show plays it: from silence, heard within 20 ms of the
// half tick it starts at (a device's buffer ahead, and the moment its buffer was asked for),
// a half tick no later than the first after its call, which comes before `frame`; or
// behind the tone before, where that one ends. Returns how late it is heard against the
// latest place it may have on the grid, if it keeps to none.
std::optional<double> offTheGrid(const TracedTone& tone, const TracedTone* before, std::int64_t frame,
                                 std::int64_t midnight) {
    constexpr double kStepNanos = kHalfTickNanos / kStepsPerHalfTick;
    const double heard = static_cast<double>(tone.nanos - midnight);
    const double latest = nanosOfHalfTick(halfTickAfter(frame - midnight));
    // The trace's times are whole nanoseconds.
    const auto heardSoonAfter = [&](double place) {
        return heard >= place - 1.0 && heard <= place + 20.0 * kMillis;
    };
    const double halfTick = nanosOfHalfTick(tone.clockStep / kStepsPerHalfTick);
    if (halfTick <= latest + 1.0 && heardSoonAfter(halfTick)) {
        return std::nullopt;
    }
    if (before != nullptr && tone.clockStep == before->clockStep + before->steps &&
        heardSoonAfter(static_cast<double>(tone.clockStep) * kStepNanos)) {
        return std::nullopt;
    }
    return heard - latest;
}

// The tones keep the grid, each called before the frame of the same index, but for one at
// most, late by no more than the server's delay.
void expectOnTheGrid(const std::vector<TracedTone>& tones, const std::vector<std::int64_t>& frames,
                     std::int64_t midnight, const char* what) {
    int late = 0;
    for (std::size_t i = 0; i < tones.size() && i < frames.size(); ++i) {
        const auto off = offTheGrid(tones[i], i > 0 ? &tones[i - 1] : nullptr, frames[i], midnight);
        if (off) {
            ++late;
            std::cout << what << " tone " << i << " keeps off the clock's grid, heard " << *off / 1e6
                      << " ms after the latest half tick it may start at\n";
            EXPECT_GE(*off, 0.0) << what << " tone " << i << " came before its place on the clock";
            EXPECT_LE(*off, static_cast<double>(kServerDelay + 20 * kMillis)) << what << " tone " << i;
        }
    }
    EXPECT_LE(late, 1) << what << ": tones off the clock's grid";
    std::cout << what << " " << tones.size() << " tone(s): " << late << " off the clock's grid\n";
}

TEST_F(SlowSoundServerTest, TheFadeStartsAtTheKeyAndItsTonesKeepTheGrid) {
    startOnTheSlowServer();
    ASSERT_TRUE(waitFor(boardWaiting, 60s, "the board"));
    ASSERT_TRUE(waitForTones(165, 1, 30s)) << "the board's second tone";
    const std::int64_t boardTone = tones().back().nanos;
    ASSERT_TRUE(waitForLine("note sound resting", boardTone, 30s)) << "the device rested at the board";
    press("space");
    ASSERT_TRUE(waitForTones(33, 64, 60s)) << "the fade's tones";
    ASSERT_TRUE(waitForTones(165, 2, 60s)) << "the next board's second tone";
    ASSERT_TRUE(waitFor(boardWaiting, 30s, "the next board"));
    press("Escape");
    ASSERT_TRUE(waitFor(farewellShown, 30s, "the farewell"));
    expectCleanExit(60s);

    const std::vector<Line> lines = linesOf(readFile("trace.txt"));
    const std::vector<std::int64_t> midnights = timesOf(lines, "note clock midnight=");
    ASSERT_EQ(midnights.size(), 1U);
    const auto midnightLine = std::find_if(lines.begin(), lines.end(), [](const Line& line) {
        return startsWith(line.text, "note clock midnight=");
    });
    const std::int64_t midnight =
        std::stoll(midnightLine->text.substr(std::string("note clock midnight=").size()));
    const std::int64_t rested = timesOf(lines, "note sound resting", boardTone).front();
    const std::vector<std::int64_t> keys = timesOf(lines, "key down", rested);
    ASSERT_FALSE(keys.empty());
    const std::int64_t key = keys.front();

    // The server was slow where it matters: the opening the key asked for was held its
    // second, and the device came only after it, well into the fade.
    const auto requests = held();
    const auto reopening = std::find_if(requests.begin(), requests.end(), [&](const auto& request) {
        return request.first >= key && request.first < key + 100 * kMillis;
    });
    ASSERT_NE(reopening, requests.end()) << "no opening after the key was held\n" << readFile("held.txt");
    EXPECT_GE(reopening->second - reopening->first, kServerDelay);
    const std::vector<std::int64_t> again = timesOf(lines, "note sound again", key);
    ASSERT_FALSE(again.empty());
    EXPECT_GE(again.front() - key, kServerDelay) << "the device came before the server's delay was over";

    // The fade's first frame follows the key at once.
    const std::vector<std::int64_t> frames = timesOf(lines, "present", key);
    ASSERT_GE(frames.size(), 64U);
    EXPECT_LE(frames.front() - key, 20 * kMillis) << "the first frame waited for the sound server";
    std::cout << "key to the fade's first frame: " << static_cast<double>(frames.front() - key) / 1e6
              << " ms; the device came " << static_cast<double>(again.front() - key) / 1e6
              << " ms after the key\n";

    // The fade's 64 tones, each due at the half tick after the frame it comes with.
    const std::vector<TracedTone> traced = tones();
    const std::vector<TracedTone> fade = tonesOf(traced, 33, key);
    ASSERT_EQ(fade.size(), 64U);
    expectOnTheGrid(fade, frames, midnight, "the fade's");
    // The clock plays the tones from when the device was asked for, as if it had come then:
    // the first, which the key asked for while the device rested, keeps its place too.
    EXPECT_FALSE(offTheGrid(fade.front(), nullptr, frames.front(), midnight)) << "the fade's first tone";

    // The next board's tones, after the reveal's pause, for which the device was opened ahead
    // (a second before the pause's end, and the server takes a second): the first is due at
    // the half tick after its call, the second behind it.
    const std::vector<TracedTone> board = tonesOf(traced, 231, fade.back().nanos);
    ASSERT_FALSE(board.empty());
    // Its frames: the screen cleared (shown as the board's pick reads the clock), then the
    // board, shown just after its first tone's call.
    const std::vector<std::int64_t> boardFrames = timesOf(lines, "present", fade.back().nanos);
    ASSERT_GE(boardFrames.size(), 2U);
    const std::vector<TracedTone> second = tonesOf(traced, 165, board.front().nanos);
    ASSERT_FALSE(second.empty());
    expectOnTheGrid({board.front(), second.front()}, {boardFrames[1], boardFrames[1]}, midnight,
                    "the next board's");
}

}  // namespace
}  // namespace mendrix
