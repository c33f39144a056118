// Helpers shared by the console's tests: a console on the simulated host, and checks
// for the ways an operation ends the program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "hosts/sim/sim_host.h"

namespace mendrix::testing {

inline constexpr std::int64_t kSecond = 1'000'000'000;
inline constexpr std::int64_t kMilli = 1'000'000;

// Options for a console that never waits for a person: a failing call reports and ends at
// once, and a wait that would never end is stopped after a virtual hour.
inline SimOptions quietOptions() {
    SimOptions options;
    options.redirected = true;
    options.until = 3600 * kSecond;
    return options;
}

// A console on a simulated host, its screen open.
struct SimConsole {
    explicit SimConsole(SimOptions options = quietOptions()) : host(std::move(options)), console(host) {
        console.openScreen();
    }
    const Screen& screen() const { return console.screen(); }

    SimHost host;
    Console console;
};

// The events of a key held from `from` to `to`, all made at once: the press, the keyboard's
// repeats (after half a second, thirty a second), the release. The simulated host's own
// holds make the same events as time passes.
inline std::vector<TimedKeyEvent> holdBetween(std::int64_t from, std::int64_t to, const KeyEvent& press) {
    std::vector<TimedKeyEvent> events{{from, press}};
    KeyEvent repeat = press;
    repeat.repeat = true;
    for (std::int64_t t = from + kKeyRepeatDelay; t < to; t += kKeyRepeatPeriod) {
        events.push_back({t, repeat});
    }
    KeyEvent up = press;
    up.down = false;
    up.text = 0;
    events.push_back({std::max(to, from), up});
    return events;
}

// Runs `action`; the status it ended the program with, or nothing if it returned.
template <typename Action>
std::optional<int> endStatus(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (const ProgramEnded& ended) {
        return ended.status;
    }
    return std::nullopt;
}

// Whether the last line told to the user reports error `message`.
inline ::testing::AssertionResult reported(const SimHost& host, const std::string& message) {
    if (host.toldUser().empty()) {
        return ::testing::AssertionFailure() << "nothing was told to the user";
    }
    const std::string& line = host.toldUser().back();
    if (line.rfind(message + " in module ", 0) != 0) {
        return ::testing::AssertionFailure() << "told \"" << line << "\"";
    }
    return ::testing::AssertionSuccess();
}

// Runs `action`, which must end the program with error 5, "Illegal function call".
template <typename Action>
::testing::AssertionResult endsWithIllegalCall(SimConsole& sim, Action&& action) {
    const std::size_t toldBefore = sim.host.toldUser().size();
    const auto status = endStatus(std::forward<Action>(action));
    if (!status) {
        return ::testing::AssertionFailure() << "the call returned";
    }
    if (sim.host.toldUser().size() != toldBefore + 1) {
        return ::testing::AssertionFailure() << "no single report was told";
    }
    return reported(sim.host, "Illegal function call");
}

}  // namespace mendrix::testing
