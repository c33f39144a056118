// The simulated host's idle waits: a show that only waits for a key moves its clock
// straight to the next event, and gives exactly what walking the clock poll by poll gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "hosts/sim/key_script.h"
#include "hosts/sim/sim_host.h"
#include "show/show.h"
#include "tests/show_fixture.h"

namespace mendrix {
namespace {

struct IdleRun {
    int status = -1;
    std::int64_t end = 0;
    std::vector<LoggedTone> tones;
    std::uint64_t samples = 0;
    std::uint64_t soundHash = 14695981039346656037ULL;  // FNV-1a of the samples, as the sound is a quarter of an hour long
    std::vector<std::vector<std::uint8_t>> shots;       // the screen's colour numbers, shot by shot
};

IdleRun runWaiting(bool idleWaitsJump) {
    TempDir dir;
    dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
    dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
    SimOptions options;
    options.dataDirs = {dir.path()};
    options.idleWaitsJump = idleWaitsJump;
    options.recordSound = true;
    // Boards left waiting for minutes, keys in the middle of a tone and of a
    // pause, the end of the run while a board waits.
    for (const auto& [at, key] : std::vector<std::pair<double, const char*>>{
             {6.0, "space"}, {300.0, "space"}, {301.3, "x"}, {900.0, "Escape"}}) {
        const auto more = pressAt(seconds(at), *namedKeyPress(key));
        options.keys.insert(options.keys.end(), more.begin(), more.end());
    }
    options.until = seconds(930);
    IdleRun run;
    options.onSound = [&run](std::span<const std::int16_t> samples) {
        for (const std::int16_t sample : samples) {
            run.soundHash = (run.soundHash ^ static_cast<std::uint16_t>(sample)) * 1099511628211ULL;
        }
        run.samples += samples.size();
    };
    SimHost host(options);
    for (const double at : {5.5, 200.0, 302.0, 600.0, 902.0}) {
        host.snapshotAt(seconds(at), [&run](std::int64_t, const Screen& screen, const Palette&) {
            std::vector<std::uint8_t> colours;
            for (int y = 0; y < kScreenHeight; ++y) {
                for (int x = 0; x < kScreenWidth; ++x) {
                    colours.push_back(screen.pixel(x, y));
                }
            }
            run.shots.push_back(std::move(colours));
        });
    }
    run.status = runShow(host);
    run.end = host.now();
    run.tones = host.tones();
    return run;
}

TEST(SimIdleWait, JumpingToTheNextEventGivesWhatWalkingEveryPollGives) {
    const IdleRun walked = runWaiting(false);
    const IdleRun jumped = runWaiting(true);
    EXPECT_EQ(jumped.status, walked.status);
    EXPECT_EQ(jumped.end, walked.end);
    ASSERT_EQ(jumped.tones.size(), walked.tones.size());
    for (std::size_t i = 0; i < walked.tones.size(); ++i) {
        EXPECT_EQ(jumped.tones[i].at, walked.tones[i].at) << "tone " << i;
        EXPECT_EQ(jumped.tones[i].frequency, walked.tones[i].frequency) << "tone " << i;
        EXPECT_EQ(jumped.tones[i].steps, walked.tones[i].steps) << "tone " << i;
    }
    EXPECT_EQ(jumped.samples, walked.samples);
    EXPECT_EQ(jumped.soundHash, walked.soundHash);
    ASSERT_EQ(jumped.shots.size(), 5U);
    EXPECT_TRUE(jumped.shots == walked.shots);
    // The run did reach its farewell: the comparison is of a whole show, not of a stall.
    EXPECT_GE(walked.tones.size(), 2U * 3 + 64 * 2 + 3);
}

}  // namespace
}  // namespace mendrix
