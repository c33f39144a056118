// A band-limited square-wave generator: the speaker's one voice, rendered to PCM.
// Each edge of the wave is a band-limited step (a windowed-sinc impulse, integrated),
// placed at its exact fractional time, so no edge aliases and no DC builds up. Silence
// is level 0; a tone swings between +level and -level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mendrix {

class SquareSynth {
public:
    static constexpr float kDefaultLevel = 0.25F;  // of full scale: clear but not harsh
    // Frames over which an edge's impulse spreads: after the last edge of a tone the
    // output is exact zero again this many frames later.
    static constexpr int kSettleFrames = 16;

    explicit SquareSynth(int sampleRate, float level = kDefaultLevel);

    // Builds the shape of an edge, once per process (a few milliseconds). The first edge
    // rendered builds it if nothing did before; a host that renders on a thread of its own
    // calls this first, so that its first buffer is not late. Playback that is only
    // counted, never heard, never needs it.
    static void prepare();

    // Starts a tone of the given pitch (hertz, already the sounded pitch), or silence
    // for a pitch of 0, at `offset` (0 to 1) into the next frame to be rendered.
    void setPitch(double pitch, double offset);

    // Renders one frame.
    std::int16_t renderFrame();
    // Renders frames one after another; a silence whose last edge has settled is written
    // without working out each frame. Returns the frames worked out.
    std::size_t render(std::span<std::int16_t> out);
    // Silent with every edge passed: rendering gives zeros and changes nothing.
    bool settled() const { return settled_; }

private:
    void addEdge(double at, double delta);

    static constexpr int kTaps = kSettleFrames;  // impulse length in frames
    static constexpr int kRing = 32;             // > kTaps, a power of two
    double framesPerTimerPeriod_;
    double amplitude_;
    double halfPeriod_ = 0;  // frames; 0 while silent
    double nextEdge_ = 0;    // frames from the start of the next frame
    double level_ = 0;       // -1, 0 or +1
    double integral_ = 0;    // running sum of the impulses: the output before scaling
    std::array<double, kRing> impulses_{};
    int head_ = 0;
    bool settled_ = true;  // silent, every edge passed: the output is exactly 0 until an edge
};

}  // namespace mendrix
