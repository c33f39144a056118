// What the hosts' trace costs at a present, where a host tells it the most: the present,
// the flush of the tones waiting, and a note whose text must be formatted. Off (MENDRIX_TRACE
// unset) against on, writing to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hosts/common/trace.h"

namespace {

using namespace mendrix;

// Through a pointer whose target the compiler cannot see, as a host's.
void tellAPresent(benchmark::State& state, Trace* trace) {
    benchmark::DoNotOptimize(trace);
    std::int64_t now = 0;
    for (auto _ : state) {
        trace->present(++now);
        trace->flush();
        trace->note(now, [now] { return "display picture=" + std::to_string(now); });
    }
}

void traceOff(benchmark::State& state) {
    ::unsetenv("MENDRIX_TRACE");
    const std::unique_ptr<Trace> off = Trace::fromEnvironment();
    tellAPresent(state, off.get());
}
BENCHMARK(traceOff);

void traceOn(benchmark::State& state) {
    std::FILE* file = std::fopen("/dev/null", "wb");
    if (file == nullptr) {
        state.SkipWithError("no /dev/null");
        return;
    }
    FileTrace on(file);
    tellAPresent(state, &on);
}
BENCHMARK(traceOn);

}  // namespace
