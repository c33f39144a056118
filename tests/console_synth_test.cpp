// The square-wave synthesiser, judged on the PCM it renders: pitch, length, level, DC,
// silence and aliasing; the queued tones rendered ahead; and Playback driven from two
// threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "console/playback.h"
#include "console/tone_queue.h"

namespace mendrix {
namespace {

constexpr int kRate = Playback::kDefaultSampleRate;
constexpr double kLevel = SquareSynth::kDefaultLevel * 32767.0;
// Frames in one tone step of 2048 timer periods.
constexpr double kFramesPerStep = 2048.0 * kRate / 1193182.0;
// The Gibbs overshoot of a band-limited step: 8.95% of its jump, which for a square wave
// between -level and +level is 2 x level.
constexpr double kGibbs = 0.0895;

// The PCM of one tone rendered from silence, with silence after it.
struct Rendered {
    std::vector<std::int16_t> pcm;
    std::vector<ToneStart> starts;
};

Rendered render(std::span<const Tone> tones, std::size_t frames) {
    Rendered out;
    Playback playback(kRate);
    playback.setToneObserver([&out](const ToneStart& start) { out.starts.push_back(start); });
    for (const Tone& tone : tones) {
        playback.accept(tone);
    }
    out.pcm.resize(frames);
    // In pieces of different sizes: a piece boundary must not change the sound.
    std::size_t done = 0;
    for (std::size_t piece = 1; done < frames; piece = piece * 3 % 1021 + 1) {
        const std::size_t n = std::min(piece, frames - done);
        playback.render(std::span(out.pcm).subspan(done, n));
        done += n;
    }
    return out;
}

Rendered renderTone(int frequency, std::uint16_t steps, std::size_t frames) {
    const Tone tone{static_cast<std::int16_t>(frequency), steps};
    return render(std::span(&tone, 1), frames);
}

// The fractional frames at which the signal crosses upwards through zero, within [from, to).
std::vector<double> risingZeroCrossings(const std::vector<std::int16_t>& pcm, std::size_t from,
                                        std::size_t to) {
    std::vector<double> crossings;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
        const double a = pcm[i - 1];
        const double b = pcm[i];
        if (a < 0 && b >= 0) {
            crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
        }
    }
    return crossings;
}

// The amplitude of the component at `frequency` in pcm[from, from + count), through a Hann
// window so that nearby components leak as little as possible.
double amplitudeAt(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t count,
                   double frequency) {
    double re = 0;
    double im = 0;
    double weights = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(count - 1));
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
        const double x = pcm[from + i];
        re += w * x * std::cos(phase);
        im -= w * x * std::sin(phase);
        weights += w;
    }
    return 2 * std::hypot(re, im) / weights;
}

// Where a harmonic above the Nyquist frequency lands when it aliases.
double aliasOf(double frequency) {
    const double folded = std::fmod(frequency, static_cast<double>(kRate));
    return folded > kRate / 2.0 ? kRate - folded : folded;
}

class TonePitch : public ::testing::TestWithParam<int> {};

TEST_P(TonePitch, ZeroCrossingsComeAtTheSoundedPitch) {
    const int frequency = GetParam();
    const auto tone = renderTone(frequency, 600, 48000);  // about one second
    const auto crossings = risingZeroCrossings(tone.pcm, 1000, 40000);
    ASSERT_GT(crossings.size(), 100U);
    const double measured =
        static_cast<double>(crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
    EXPECT_NEAR(measured, soundedPitch(frequency), soundedPitch(frequency) * 0.001);
}

TEST_P(TonePitch, LastsItsStepsToAFrame) {
    const int frequency = GetParam();
    const std::uint16_t steps = 165;
    const auto tone = renderTone(frequency, steps, 24000);
    ASSERT_EQ(tone.starts.size(), 1U);
    // The first edge rises from 0 through half the level; the last falls from the level to
    // 0 through half of it. Both come the same filter delay after their moment.
    const auto& pcm = tone.pcm;
    const auto first = std::find_if(pcm.begin(), pcm.end(), [](std::int16_t v) { return v >= kLevel / 2; });
    const auto last =
        std::find_if(pcm.rbegin(), pcm.rend(), [](std::int16_t v) { return std::abs(v) >= kLevel / 2; });
    ASSERT_NE(first, pcm.end());
    const auto begin = static_cast<double>(first - pcm.begin());
    const auto end = static_cast<double>(pcm.rend() - last);
    EXPECT_NEAR(end - begin, steps * kFramesPerStep, 1.0);
}

TEST_P(TonePitch, HasNoDirectCurrent) {
    const int frequency = GetParam();
    const auto tone = renderTone(frequency, 600, 48000);
    const double period = kRate / soundedPitch(frequency);
    const auto count = static_cast<std::size_t>(std::lround(100 * period));  // 100 whole periods
    double sum = 0;
    for (std::size_t i = 2000; i < 2000 + count; ++i) {
        sum += tone.pcm[i];
    }
    EXPECT_LT(std::abs(sum / static_cast<double>(count)), kLevel * 0.002);
}

TEST_P(TonePitch, SwingsToTheLevelWithNoMoreThanTheBandLimitedOvershoot) {
    const int frequency = GetParam();
    const auto tone = renderTone(frequency, 600, 30000);
    const auto [low, high] = std::minmax_element(tone.pcm.begin(), tone.pcm.end());
    EXPECT_GE(*high, kLevel * 0.99);
    EXPECT_GE(-*low, kLevel * 0.99);
    EXPECT_LE(*high, kLevel * (1 + 2 * kGibbs));
    EXPECT_LE(-*low, kLevel * (1 + 2 * kGibbs));
    // Flat between the edges: half way between two edges the wave is at its level.
    const auto crossings = risingZeroCrossings(tone.pcm, 1000, 20000);
    ASSERT_GE(crossings.size(), 2U);
    const double period = kRate / soundedPitch(frequency);
    const auto middleOfHigh = static_cast<std::size_t>(std::lround(crossings[0] + period / 4));
    EXPECT_NEAR(tone.pcm[middleOfHigh], kLevel, kLevel * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Show, TonePitch, ::testing::Values(600, 700, 726, 500));

TEST(Synth, RendersExactZerosBeforeAndAfterATone) {
    const auto tone = renderTone(700, 33, 6000);
    ASSERT_EQ(tone.starts.size(), 1U);
    const double start = tone.starts[0].frame;
    const double end = start + 33 * kFramesPerStep;
    // The filter reaches no further than 16 frames from an edge.
    for (std::size_t i = 0; i < static_cast<std::size_t>(start); ++i) {
        ASSERT_EQ(tone.pcm[i], 0) << "frame " << i;
    }
    for (auto i = static_cast<std::size_t>(end + 17); i < tone.pcm.size(); ++i) {
        ASSERT_EQ(tone.pcm[i], 0) << "frame " << i;
    }
    EXPECT_NE(tone.pcm[static_cast<std::size_t>(start) + 40], 0);
}

TEST(Synth, SilencingMidToneRendersExactZerosAfterTheTail) {
    Playback playback(kRate);
    playback.accept({600, 1000});
    std::vector<std::int16_t> pcm(3000);
    playback.render(std::span(pcm).first(1000));
    playback.silence();
    EXPECT_TRUE(playback.silent());
    playback.render(std::span(pcm).subspan(1000));
    for (std::size_t i = 1017; i < pcm.size(); ++i) {
        ASSERT_EQ(pcm[i], 0) << "frame " << i;
    }
}

TEST(Synth, AToneOfFrequencyZeroIsSilent) {
    const auto tone = renderTone(0, 200, 20000);
    EXPECT_TRUE(std::all_of(tone.pcm.begin(), tone.pcm.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_EQ(tone.starts.size(), 1U);
}

TEST(Synth, FollowingTonesChangePitchWithoutAGap) {
    const std::array<Tone, 2> tones = {{{700, 231}, {600, 165}}};
    const auto both = render(tones, 40000);
    ASSERT_EQ(both.starts.size(), 2U);
    EXPECT_NEAR(both.starts[1].frame - both.starts[0].frame, 231 * kFramesPerStep, 1e-6);
    const auto change = static_cast<std::size_t>(both.starts[1].frame);
    // No stretch of silence around the change: the wave keeps swinging.
    for (std::size_t i = change - 200; i < change + 200; i += 20) {
        const auto window = std::span(both.pcm).subspan(i, 80);
        const auto peak = std::max_element(window.begin(), window.end());
        EXPECT_GE(*peak, kLevel * 0.9) << "frames from " << i;
    }
    const auto before = risingZeroCrossings(both.pcm, 2000, change - 100);
    const auto after = risingZeroCrossings(both.pcm, change + 200, change + 8000);
    const auto rate = [](const std::vector<double>& c) {
        return static_cast<double>(c.size() - 1) * kRate / (c.back() - c.front());
    };
    EXPECT_NEAR(rate(before), soundedPitch(700), 0.7);
    EXPECT_NEAR(rate(after), soundedPitch(600), 0.6);
}

struct AliasCase {
    int frequency;
    std::vector<int> harmonics;  // odd harmonics above the Nyquist frequency to look at
};

void PrintTo(const AliasCase& c, std::ostream* os) {
    *os << c.frequency << " Hz";
}

class Aliasing : public ::testing::TestWithParam<AliasCase> {};

TEST_P(Aliasing, HarmonicsAboveNyquistDoNotFoldBackIntoTheAudibleBand) {
    const AliasCase c = GetParam();
    const double pitch = soundedPitch(c.frequency);
    const auto tone = renderTone(c.frequency, 60000, 30000);
    constexpr std::size_t kFrom = 1000;
    constexpr std::size_t kCount = 24000;  // half a second: 2 Hz bins
    const double fundamental = amplitudeAt(tone.pcm, kFrom, kCount, pitch);
    ASSERT_GT(fundamental, kLevel);
    for (const int k : c.harmonics) {
        const double alias = aliasOf(k * pitch);
        SCOPED_TRACE("harmonic " + std::to_string(k) + " folds to " + std::to_string(alias) + " Hz");
        ASSERT_GT(k * pitch, kRate / 2.0);
        ASSERT_LT(alias, 20000.0);
        // Unfiltered, that component would have 1/k of the fundamental's amplitude: -17 to
        // -26 dB. Band-limited edges leave it at least 60 dB below the fundamental.
        EXPECT_LT(amplitudeAt(tone.pcm, kFrom, kCount, alias), fundamental * 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(HighTones, Aliasing,
                         ::testing::Values(AliasCase{5000, {7, 9, 11, 13, 17, 19}},
                                           AliasCase{9000, {5, 7, 9, 11}}, AliasCase{12000, {3, 5, 7}}));

TEST(Synth, KeepsTheLevelOfEveryPitchBelowTheCutoff) {
    // A band-limited square wave keeps the harmonics it has exactly as loud as the
    // unfiltered one: the fundamental of every tone is 4 / pi x level.
    for (const int frequency : {200, 600, 1000, 3000, 5000, 7000, 9000, 10000, 12000}) {
        SCOPED_TRACE(frequency);
        const auto tone = renderTone(frequency, 60000, 30000);
        const double fundamental = amplitudeAt(tone.pcm, 1000, 24000, soundedPitch(frequency));
        EXPECT_NEAR(fundamental, 4 / std::numbers::pi * kLevel, 4 / std::numbers::pi * kLevel * 0.01);
    }
}

// --- Rendering the queued tones ahead ----------------------------------------------------

// Tones accepted before frame `acceptAt`, more tones accepted there, and where the frames
// are rendered ahead from.
struct AheadCase {
    const char* name;
    std::vector<Tone> first;  // accepted at frame 0
    std::size_t acceptAt;     // frame at which `later` are accepted
    std::vector<Tone> later;
    std::size_t aheadFrom;  // frame (at or after acceptAt) from which to render ahead
};

std::ostream& operator<<(std::ostream& out, const AheadCase& c) {
    return out << c.name;
}

class Ahead : public ::testing::TestWithParam<AheadCase> {};

// What rendering ahead gives from a frame is what rendering gives from there: the same
// samples to the end of the queued tones and their settling, and exact zeros after.
TEST_P(Ahead, GivesTheFramesThatRenderingGives) {
    const AheadCase& c = GetParam();
    Playback ahead(kRate);
    Playback played(kRate);
    std::vector<std::int16_t> scratch(c.aheadFrom);
    std::vector<std::int16_t> expected(c.aheadFrom + 200000);
    for (const Tone& tone : c.first) {
        ahead.accept(tone);
        played.accept(tone);
    }
    ahead.render(std::span(scratch).first(c.acceptAt));
    played.render(std::span(expected).first(c.acceptAt));
    for (const Tone& tone : c.later) {
        ahead.accept(tone);
        played.accept(tone);
    }
    ahead.render(std::span(scratch).subspan(c.acceptAt));
    played.render(std::span(expected).subspan(c.acceptAt));

    int starts = 0;
    ahead.setToneObserver([&starts](const ToneStart&) { ++starts; });
    const std::uint64_t serial = ahead.queueSerial();
    const std::vector<std::int16_t> frames = ahead.renderQueued(expected.size());
    // Playback did not move: no tone started, the frame count and the queue are as before.
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(ahead.framesPlayed(), c.aheadFrom);
    EXPECT_EQ(ahead.queueSerial(), serial);
    EXPECT_EQ(ahead.silent(), c.first.empty() && c.later.empty());

    ASSERT_LT(c.aheadFrom + frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i], expected[c.aheadFrom + i]) << "frame " << c.aheadFrom + i;
    }
    for (std::size_t i = c.aheadFrom + frames.size(); i < expected.size(); ++i) {
        ASSERT_EQ(expected[i], 0) << "frame " << i << ", after the frames rendered ahead";
    }
    // The settling is part of it, and no more than that: it ends on a zero.
    if (!frames.empty()) {
        EXPECT_EQ(frames.back(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, Ahead,
    ::testing::Values(AheadCase{"NothingQueued", {}, 0, {}, 0},
                      AheadCase{"OneToneBeforeItStarts", {{700, 33}}, 0, {}, 0},
                      AheadCase{"OneToneFromItsMiddle", {{700, 33}}, 0, {}, 1000},
                      AheadCase{"TheBoardsTwoTones", {{700, 231}, {600, 165}}, 0, {}, 5000},
                      AheadCase{"AToneAcceptedInTheLastStepOfAnother", {{700, 33}}, 2650, {{612, 33}}, 2650},
                      AheadCase{"ASilentToneBetweenTwo", {{700, 20}, {0, 20}, {500, 20}}, 0, {}, 100},
                      AheadCase{"AfterSilenceAToneAcceptedLater", {{700, 10}}, 9000, {{600, 33}}, 9000}),
    [](const ::testing::TestParamInfo<AheadCase>& param) { return std::string(param.param.name); });

// The queue changes after its tones were rendered ahead, while playback is only moved on
// (a driver whose device has the frames already): what is rendered ahead then is what
// rendering straight gives, and the frames rendered ahead before are not worked out again.
struct ChangeCase {
    const char* name;
    int rate;
    std::vector<Tone> first;  // accepted at frame 0, then rendered ahead
    std::size_t changeAt;     // playback moved on to this frame, then:
    std::vector<Tone> later;  // accepted, each from the clock's step `firstStep`
    std::int64_t firstStep;
    bool silence;
    std::uint64_t reworked;  // frames worked out again or never played, at most
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) {
    return out << c.name;
}

class AheadThenChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AheadThenChange, GivesWhatRenderingGives) {
    const ChangeCase& c = GetParam();
    Playback ahead(c.rate);
    Playback played(c.rate);
    std::vector<std::int16_t> expected(c.changeAt + 100000);
    const auto change = [&c](Playback& playback) {
        for (const Tone& tone : c.later) {
            playback.accept(tone, c.firstStep);
        }
        if (c.silence) {
            playback.silence();
        }
    };
    for (const Tone& tone : c.first) {
        ahead.accept(tone);
        played.accept(tone);
    }
    const std::vector<std::int16_t> before = ahead.renderQueued(expected.size());
    ahead.advance(c.changeAt);
    change(ahead);
    const std::vector<std::int16_t> after = ahead.renderQueued(expected.size());
    played.render(std::span(expected).first(c.changeAt));
    change(played);
    played.render(std::span(expected).subspan(c.changeAt));

    ASSERT_GE(before.size(), c.changeAt) << "the change comes while rendering ahead holds";
    for (std::size_t i = 0; i < c.changeAt; ++i) {
        ASSERT_EQ(before[i], expected[i]) << "frame " << i;
    }
    ASSERT_LT(c.changeAt + after.size(), expected.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i], expected[c.changeAt + i]) << "frame " << c.changeAt + i;
    }
    for (std::size_t i = c.changeAt + after.size(); i < expected.size(); ++i) {
        ASSERT_EQ(expected[i], 0) << "frame " << i << ", after the frames rendered ahead";
    }
    EXPECT_EQ(ahead.framesPlayed(), c.changeAt);
    EXPECT_GE(ahead.framesRendered(), played.framesRendered());
    EXPECT_LE(ahead.framesRendered(), played.framesRendered() + c.reworked);
}

// Frames in `steps` tone steps at `rate`, and one more for the step they end in.
constexpr std::uint64_t stepFrames(int rate, std::uint64_t steps) {
    return steps * 2048 * static_cast<std::uint64_t>(rate) / 1193182 + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AheadThenChange,
    ::testing::Values(
        // The farewell's third tone, accepted in the first one's last step: only the
        // settling rendered ahead for the silence after is worked out again.
        ChangeCase{"AToneBehindTheSoundingOne",
                   kRate,
                   {{700, 132}, {600, 198}},
                   10800,
                   {{500, 264}},
                   ToneQueue::kAnyStep,
                   false,
                   SquareSynth::kSettleFrames},
        ChangeCase{"TwoTonesBehindTheSoundingOne",
                   kRate,
                   {{700, 33}},
                   1000,
                   {{600, 20}, {500, 20}},
                   ToneQueue::kAnyStep,
                   false,
                   SquareSynth::kSettleFrames},
        // A tone from silence while the last edge still settles, to start at a half tick.
        ChangeCase{"AToneWhileTheLastEdgeSettles",
                   kRate,
                   {{700, 10}},
                   stepFrames(kRate, 11) + 4,
                   {{600, 33}},
                   32,
                   false,
                   0},
        // At a rate this low a step is shorter than the settling: rendering ahead has passed
        // the step at which the new tone starts, and the wave is worked out again from the
        // last step before the change.
        ChangeCase{"AToneFromTheNextStepRenderedAheadAlready",
                   8000,
                   {{700, 10}},
                   stepFrames(8000, 11) + 2,
                   {{600, 33}},
                   ToneQueue::kAnyStep,
                   false,
                   stepFrames(8000, 1) + SquareSynth::kSettleFrames},
        // Silenced: the rest of the tone rendered ahead is never played, and the wave is
        // worked out again from the last step.
        ChangeCase{"SilencedMidTone",
                   kRate,
                   {{600, 100}},
                   4000,
                   {},
                   0,
                   true,
                   stepFrames(kRate, 101) + SquareSynth::kSettleFrames - 4000 + stepFrames(kRate, 1)},
        // Nothing sounds any more, the last edge still settling: nothing changes.
        ChangeCase{
            "SilencedAfterTheToneEnded", kRate, {{600, 10}}, stepFrames(kRate, 11) + 4, {}, 0, true, 0}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.name); });

TEST(Ahead, MovingOnPastWhatWasRenderedAheadKeepsTheWaveExact) {
    // A tone longer than one part: the driver looks again only after playback has gone
    // past the part, and then gets what rendering straight gives.
    Playback ahead(kRate);
    Playback played(kRate);
    ahead.accept({600, 3000});
    played.accept({600, 3000});
    const std::vector<std::int16_t> part = ahead.renderQueued(2000);
    ASSERT_EQ(part.size(), 2000U);
    ahead.advance(5000);
    const std::vector<std::int16_t> next = ahead.renderQueued(1000);
    std::vector<std::int16_t> expected(6000);
    played.render(expected);
    ASSERT_EQ(next.size(), 1000U);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin()));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), expected.begin() + 5000));
    EXPECT_EQ(ahead.framesRendered(), played.framesRendered());
}

TEST(Ahead, AfterSilencingOnlyTheLastEdgeSettles) {
    Playback playback(kRate);
    playback.accept({600, 1000});
    std::vector<std::int16_t> pcm(1000);
    playback.render(pcm);
    playback.silence();
    const auto frames = playback.renderQueued(100000);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(SquareSynth::kSettleFrames));
    EXPECT_NE(frames.front(), 0);
    EXPECT_EQ(frames.back(), 0);
}

TEST(Ahead, StopsAtTheMostFramesAsked) {
    Playback playback(kRate);
    playback.accept({600, 60000});
    const auto frames = playback.renderQueued(4800);
    ASSERT_EQ(frames.size(), 4800U);
    EXPECT_NE(*std::max_element(frames.begin(), frames.end()), 0);
}

TEST(Ahead, TheQueueSerialChangesWithEveryToneAndSilencingOnly) {
    Playback playback(kRate);
    std::vector<std::uint64_t> serials{playback.queueSerial()};
    playback.accept({600, 10});
    serials.push_back(playback.queueSerial());
    std::vector<std::int16_t> pcm(3000);
    playback.render(pcm);  // the tone plays out
    playback.advance(1000);
    serials.push_back(playback.queueSerial());
    playback.accept({0, 10});
    serials.push_back(playback.queueSerial());
    playback.silence();
    serials.push_back(playback.queueSerial());
    EXPECT_NE(serials[0], serials[1]);
    EXPECT_EQ(serials[1], serials[2]) << "rendering and advancing keep the serial";
    EXPECT_NE(serials[2], serials[3]);
    EXPECT_NE(serials[3], serials[4]);
}

TEST(Playback, RenderingAndAcceptingOnTwoThreads) {
    Playback playback(kRate);
    std::atomic<int> started{0};
    playback.setToneObserver(
        [&started](const ToneStart&) { started.fetch_add(1, std::memory_order_relaxed); });
    constexpr int kTones = 60;
    std::atomic<bool> accepting{true};
    std::atomic<bool> rendering{true};
    std::thread render([&] {
        std::vector<std::int16_t> buffer(64);
        // Until every tone was accepted and has played; bounded in time in any case, and
        // generously, so that a starved accepting thread on a loaded machine still finishes.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((accepting.load() || !playback.silent()) && std::chrono::steady_clock::now() < giveUp) {
            playback.render(buffer);
        }
        rendering.store(false);
    });
    std::thread accept([&] {
        for (int i = 0; i < kTones && rendering.load();) {
            if (playback.readyForTone()) {
                playback.accept({static_cast<std::int16_t>(400 + i), 2});
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
        accepting.store(false);
    });
    accept.join();
    render.join();
    EXPECT_EQ(started.load(), kTones);
    EXPECT_TRUE(playback.silent());
    EXPECT_GT(playback.framesPlayed(), 0U);
}

// A long silence is moved over in one go, counting its steps at once: a tone accepted
// afterwards starts on the very frame it starts on after the same silence moved over in
// small, uneven pieces, at either common rate and after hours.
TEST(SilentAdvance, InOneGoLandsOnTheStepGridAsPieceByPiece) {
    for (const int rate : {44100, 48000}) {
        for (const std::uint64_t silence :
             {std::uint64_t{1}, std::uint64_t{2047}, std::uint64_t{48'000 * 3601 + 17}}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(silence) + " frames");
            std::vector<double> starts;
            for (const bool inOneGo : {true, false}) {
                Playback playback(rate);
                double start = -1;
                playback.setToneObserver([&start](const ToneStart& tone) { start = tone.frame; });
                if (inOneGo) {
                    playback.advance(silence);
                } else {
                    std::uint64_t left = silence;
                    for (std::uint64_t piece = 1; left > 0; piece = piece * 7 % 4093 + 1) {
                        const std::uint64_t n = std::min(left, piece);
                        playback.advance(n);
                        left -= n;
                    }
                }
                ASSERT_EQ(playback.framesPlayed(), silence);
                playback.accept({440, 3});
                std::vector<std::int16_t> buffer(4096);
                playback.render(buffer);
                starts.push_back(start);
            }
            ASSERT_GE(starts[0], static_cast<double>(silence));
            EXPECT_EQ(starts[0], starts[1]);
        }
    }
}

}  // namespace
}  // namespace mendrix
