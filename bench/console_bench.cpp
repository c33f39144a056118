// The console's costs that matter to a running show: an idle poll of the keyboard and a
// read of the clock (both called in tight loops), turning the screen into RGB for every
// presented frame, and synthesising the speaker's sound.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/palette.h"
#include "console/playback.h"
#include "console/screen.h"
#include "console/time_units.h"
#include "hosts/common/frame_pixels.h"

namespace {

using namespace mendrix;

// A host whose waits return at once and whose clocks move on a microsecond at each look,
// so that only the console's own work is measured.
class InstantHost final : public Host {
public:
    std::int64_t monotonicNanos() override { return now_ += 1000; }
    std::int64_t nanosSinceMidnight() override { return kNoon + (now_ += 1000); }
    void waitForInput(std::int64_t, HostInput&) override {}

private:
    static constexpr std::int64_t kNoon = 12 * kNanosPerSecond * 3600;
    std::int64_t now_ = 0;
};

void pollKeyIdle(benchmark::State& state) {
    InstantHost host;
    Console console(host);
    console.openScreen();
    for (auto _ : state) {
        benchmark::DoNotOptimize(console.pollKey());
    }
}
BENCHMARK(pollKeyIdle);

void timeOfDay(benchmark::State& state) {
    InstantHost host;
    Console console(host);
    console.openScreen();
    for (auto _ : state) {
        benchmark::DoNotOptimize(console.timeOfDay());
    }
}
BENCHMARK(timeOfDay);

void renderFrameRgb(benchmark::State& state) {
    InstantHost host;
    Console console(host);
    console.openScreen();
    for (int row = 1; row <= 30; ++row) {
        console.setColor(row % 16);
        console.locate(row, 1);
        console.printText("The number you thought of is on the board: look for its symbol.", false);
    }
    console.drawBox(100, 100, 540, 380, 12);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (auto _ : state) {
        renderFrame(console.screen(), console.palette(), frame);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenWidth * kScreenHeight);
}
BENCHMARK(renderFrameRgb);

// One second of sound at 48 kHz during a tone of the given frequency.
void synthesiseOneSecond(benchmark::State& state) {
    const auto frequency = static_cast<std::int16_t>(state.range(0));
    Playback playback(Playback::kDefaultSampleRate);
    std::vector<std::int16_t> pcm(Playback::kDefaultSampleRate);
    for (auto _ : state) {
        if (playback.silent()) {
            playback.accept({frequency, 65535});  // 112 s
        }
        playback.render(pcm);
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Playback::kDefaultSampleRate);
}
BENCHMARK(synthesiseOneSecond)->Arg(600)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
