// What a host does with the console's frames during the fade, a step of which recolours
// one palette entry: the console works out the part that shows differently, and the host
// converts only that into its kept pixels (the desktop's ARGB frame; the page's canvas
// pixels and the screen's text). Each iteration is one fade step presented.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "console/console.h"
#include "console/time_units.h"
#include "hosts/common/frame_pixels.h"
#include "hosts/web/screen_text.h"
#include "hosts/web/web_frame.h"

namespace {

using namespace mendrix;

// A host whose waits return at once, with its clocks moving on a microsecond at each look,
// that hands each frame to `present`.
class FrameHost final : public Host {
public:
    explicit FrameHost(std::function<void(const VideoFrame&)> present) : present_(std::move(present)) {}
    void present(const VideoFrame& frame) override { present_(frame); }
    std::int64_t monotonicNanos() override { return now_ += 1000; }
    std::int64_t nanosSinceMidnight() override { return kNoon + (now_ += 1000); }
    void waitForInput(std::int64_t, HostInput&) override {}

private:
    static constexpr std::int64_t kNoon = 12 * kNanosPerSecond * 3600;
    std::function<void(const VideoFrame&)> present_;
    std::int64_t now_ = 0;
};

// A board as the show draws it: rows of numbers in its colours, the envelope, the answer
// and its caption in colour 4, the background dark blue; then fade steps, one presented
// in each iteration.
void fade(benchmark::State& state, const std::function<void(const VideoFrame&)>& present) {
    FrameHost host(present);
    Console console(host);
    console.openScreen();
    const std::array<std::uint8_t, 3> background = {0, 0, 25};
    console.writeDac(0, background);
    for (int row = 2; row <= 22; row += 2) {
        console.setColor(9 + row % 6);
        console.locate(row, 3);
        console.printText(" 99 \x9C  108 \x9C  117 \x9C  126 \x9C  135 \x9C  144 \x9C  153 \x9C  162 \x9C",
                          false);
    }
    console.drawBox(300, 326, 350, 360, 12);
    constexpr PackedColor kHidden = 25 * 65536;
    console.setPalette(4, kHidden);
    console.setColor(4);
    console.locate(22, 41);
    console.printText("\x9C", true);
    console.locate(22, 50);
    console.printText("The AMAZING Mendrix!", true);
    console.pollKey();
    int step = 0;
    for (auto _ : state) {
        step = step % 63 + 1;
        console.setPalette(4, kHidden + step);
        console.pollKey();
    }
}

void fadeStepDesktopFrame(benchmark::State& state) {
    std::vector<std::uint32_t> frame(kFramePixels);
    fade(state, [&frame](const VideoFrame& f) {
        renderFrame(f.screen, f.palette, frame, f.changed);
        benchmark::DoNotOptimize(frame.data());
    });
}
BENCHMARK(fadeStepDesktopFrame);

void fadeStepPageFrame(benchmark::State& state) {
    WebCanvas canvas;
    canvas.resize(1280, 960);
    ScreenText text;
    fade(state, [&canvas, &text](const VideoFrame& f) {
        benchmark::DoNotOptimize(canvas.present(f));
        benchmark::DoNotOptimize(text.update(f));
    });
}
BENCHMARK(fadeStepPageFrame);

}  // namespace
