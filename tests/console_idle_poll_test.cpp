// The key poll's idle wait: on a host that allows it, a poll that keeps finding nothing
// with no tone sounding waits for input with no deadline; otherwise it waits 10 ms at most.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/playback.h"
#include "hosts/common/clocked_playback.h"

namespace mendrix {
namespace {

constexpr std::int64_t kMillis = 1'000'000;
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// Records every wait's deadline (from its start; -1 for none). A wait with no deadline is
// ended by a key a second later, as a person would end it; so is the `keyAtWait`-th wait.
class RecordingHost final : public Host {
public:
    explicit RecordingHost(bool allowsIdleWait) : allowsIdleWait_(allowsIdleWait) {}

    std::int64_t monotonicNanos() override { return now_; }
    std::int64_t nanosSinceMidnight() override { return 12LL * 3600 * 1'000'000'000 + now_; }
    bool idlePollsWaitForInput() override { return allowsIdleWait_; }
    void startSound(Playback& playback) override {
        clocked_ = std::make_unique<ClockedPlayback>(playback, now_);
    }
    void stopSound() override { clocked_.reset(); }

    void waitForInput(std::int64_t deadline, HostInput& input) override {
        if (deadline <= now_) {
            return;
        }
        waits.push_back({now_, deadline == kNoDeadline ? -1 : deadline - now_});
        const bool key = deadline == kNoDeadline || static_cast<int>(waits.size()) == keyAtWait;
        now_ = key ? now_ + (deadline == kNoDeadline ? 1'000 * kMillis : kMillis) : deadline;
        if (clocked_) {
            clocked_->advanceTo(now_);
        }
        if (key) {
            KeyEvent press;
            press.key = Key::Space;
            press.text = U' ';
            input.keyEvent(press);
        }
    }

    struct Wait {
        std::int64_t at;
        std::int64_t length;
    };
    std::vector<Wait> waits;
    int keyAtWait = -1;

private:
    bool allowsIdleWait_;
    std::int64_t now_ = 0;
    std::unique_ptr<ClockedPlayback> clocked_;
};

// Polls until a key comes; the lengths of the waits on the way.
std::vector<std::int64_t> pollUntilAKey(Console& console, RecordingHost& host) {
    host.waits.clear();
    while (console.pollKey().empty()) {
    }
    std::vector<std::int64_t> lengths;
    for (const auto& wait : host.waits) {
        lengths.push_back(wait.length);
    }
    return lengths;
}

TEST(ConsoleIdlePoll, WaitsWithNoDeadlineAfterThreeEmptyPollsWhereTheHostAllows) {
    struct Case {
        bool allows;
        int keyAtWait;
        std::vector<std::int64_t> lengths;
    } const cases[] = {
        {true, -1, {10 * kMillis, 10 * kMillis, 10 * kMillis, -1}},
        {false, 6, std::vector<std::int64_t>(6, 10 * kMillis)},
    };
    for (const Case& c : cases) {
        RecordingHost host(c.allows);
        Console console(host);
        console.openScreen();
        host.keyAtWait = c.keyAtWait;
        EXPECT_EQ(pollUntilAKey(console, host), c.lengths) << (c.allows ? "allowed" : "not allowed");
        // A key taken starts the count again.
        host.keyAtWait = c.keyAtWait;
        EXPECT_EQ(pollUntilAKey(console, host), c.lengths)
            << (c.allows ? "allowed" : "not allowed") << ", again";
    }
}

TEST(ConsoleIdlePoll, NoWaitWithoutADeadlineWhileAToneSounds) {
    RecordingHost host(true);
    Console console(host);
    console.openScreen();
    console.playTone(700, 7);  // 231 tone steps: 396.5 ms
    pollUntilAKey(console, host);
    ASSERT_FALSE(host.waits.empty());
    EXPECT_EQ(host.waits.back().length, -1);
    for (std::size_t i = 0; i + 1 < host.waits.size(); ++i) {
        EXPECT_EQ(host.waits[i].length, 10 * kMillis) << "wait " << i;
    }
    // The first wait with no deadline comes once the tone has ended, and not much later.
    EXPECT_GE(host.waits.back().at, 396 * kMillis);
    EXPECT_LE(host.waits.back().at, 396 * kMillis + 20 * kMillis);
}

}  // namespace
}  // namespace mendrix
