// The tone lines of a trace that MENDRIX_TRACE writes (hosts/common/trace.h), as the tests
// read them.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "console/pc_timer.h"

namespace mendrix {

struct TracedTone {
    std::int64_t nanos;  // when it is heard
    int frequency;
    int steps;
    std::int64_t clockStep;  // where it starts on the clock, in tone steps since its midnight
};

// Every tone of the trace's text, in the order they are heard (a tone's line is written
// after the moment it tells of, so lines may come out of order).
inline std::vector<TracedTone> tracedTonesIn(const std::string& trace) {
    constexpr std::int64_t kStepsPerTick = kTimerPeriodsPerTick / kTimerPeriodsPerStep;
    std::istringstream lines(trace);
    std::string line;
    std::vector<TracedTone> found;
    while (std::getline(lines, line)) {
        TracedTone tone{};
        std::int64_t tick = 0;
        int step = 0;
        if (std::sscanf(line.c_str(), "%" SCNd64 " tone frequency=%d steps=%d tick=%" SCNd64 " step=%d",
                        &tone.nanos, &tone.frequency, &tone.steps, &tick, &step) == 5) {
            tone.clockStep = tick * kStepsPerTick + step;
            found.push_back(tone);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TracedTone& a, const TracedTone& b) { return a.nanos < b.nanos; });
    return found;
}

}  // namespace mendrix
