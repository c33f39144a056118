// Tone playback: the queue of accepted tones and the square-wave synthesiser, shared
// between the show's thread (accepting tones) and whatever drives playback in time (an
// audio callback, a virtual clock, or the steady clock when there is no sound device).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "console/square_synth.h"
#include "console/tone_queue.h"

namespace mendrix {

// A tone as it starts to sound: the frame (at the playback's sample rate, with its
// fraction) at which its first tone step begins, and that step on the clock's grid.
struct ToneStart {
    double frame = 0;
    int frequency = 0;
    std::uint16_t steps = 0;
    std::int64_t step = 0;  // tone steps since the clock's midnight
};

class Playback {
public:
    static constexpr int kDefaultSampleRate = 48000;

    explicit Playback(int sampleRate = kDefaultSampleRate);

    // Changes the sample rate; only before playback is first driven. Prepares the
    // synthesiser, so that a device's first buffer is rendered in time.
    void setSampleRate(int sampleRate);
    int sampleRate() const;
    // Scales the tones' level by `gain` (0 to 1, linear in amplitude): the listener's
    // volume, applied where the samples are made. Only before playback is first driven.
    void setGain(double gain);

    // The clock the tone steps keep to: the steady time at which its tick 0 began (its
    // midnight). Tone steps are counted from there in 2048 timer periods, 32 to a tick, so
    // that tones lie on one grid with the ticks and half ticks. Set by the console.
    void setClock(std::int64_t midnightNanos);
    std::int64_t clockMidnight() const;
    // The steady time of a tone step on that grid. Needs no lock of the playback, so a tone
    // observer may call it.
    std::int64_t nanosOfClockStep(std::int64_t step) const;
    // The driver's side: the steady time that frame 0 stands for, as far as the driver can
    // tell now (a device: the time its next buffer is asked for, less the frames before it).
    // Whenever nothing sounds, the next frame is placed on the clock's grid from it; while a
    // tone sounds the frames are counted on, so that tones follow each other back to back.
    // A driver on a clock sets it once; one whose device keeps its own time sets it before
    // each buffer.
    void setFrameZero(std::int64_t nanos);

    // The show's side.
    // True when a new tone may be accepted: at most one tone waits and the sounding
    // tone, if any, is in its last step.
    bool readyForTone() const;
    // Counts the moments at which playback became ready; a waiter that sees it change
    // knows the queue was ready at some moment, even if it is no longer.
    std::uint64_t readySerial() const;
    // Whole tone steps that must pass before playback can be ready, as far as the
    // sounding tone tells; 0 when it may be ready within the current step.
    std::uint32_t stepsBeforeReady() const;
    // A tone accepted into silence starts at the clock's step `firstStep` (see ToneQueue).
    void accept(const Tone& tone, std::int64_t firstStep = ToneQueue::kAnyStep);
    // Stops the sounding tone and drops every waiting one.
    void silence();
    bool silent() const;

    // The driving side: renders mono 16-bit frames, moving playback on by their length.
    void render(std::span<std::int16_t> out);
    // Moves playback on without keeping the output. Once the tones queued were rendered
    // ahead (renderQueued), the wave keeps its exact state through this too.
    void advance(std::uint64_t frames);
    std::uint64_t framesPlayed() const;

    // For a driver that hands its device whole tones ahead of time: the frames from the
    // current one to the end of the tones queued now, then the settling of the last edge
    // (at most `most` frames in all), as rendering would give them if no tone were
    // accepted and nothing silenced meanwhile. Playback stays where it is, but keeps what
    // it rendered: moving on over those frames later renders nothing again, and a tone
    // accepted behind the queued ones is rendered on from where they end.
    std::vector<std::int16_t> renderQueued(std::size_t most);
    // Changes whenever a tone is accepted or playback is silenced: only then does what
    // renderQueued gives, from a given frame on, change.
    std::uint64_t queueSerial() const;
    // Frames the synthesiser has worked out so far, ahead or not; a silence that has
    // settled costs none.
    std::uint64_t framesRendered() const;

    // Called (on the driving thread, with playback locked) whenever a tone starts.
    void setToneObserver(std::function<void(const ToneStart&)> observer);

private:
    // Where a rendering of the tones stands after `frames` frames: the queue, the wave,
    // and the place on the clock's grid.
    struct Voice {
        explicit Voice(int sampleRate) : synth(sampleRate) {}
        bool quiet() const { return !queue.sounding() && queue.waitingCount() == 0; }

        ToneQueue queue;
        SquareSynth synth;
        std::uint64_t stepPhase = 0;  // timer periods x sample rate since the last tone step
        std::int64_t nextStep = 1;    // the clock's number of the next tone-step boundary
        std::uint64_t frames = 0;
        bool synthStale = false;  // advanced without output: the wave must restart
    };
    // What renderQueued rendered and playback has not yet moved over.
    struct Ahead {
        explicit Ahead(const Voice& from) : voice(from), steps{from} {}

        Voice voice;                       // after the last frame rendered ahead
        std::vector<std::int16_t> frames;  // from playback's frame on, up to voice.frames
        // The voice as it stood after playback's frame or before it, then just before each
        // tone-step boundary rendered ahead: where rendering can go on from when the queue
        // changes.
        std::vector<Voice> steps;
        std::uint64_t quietFrames = 0;  // frames rendered in a row from an empty queue
    };

    void moveLocked(std::uint64_t frames, std::span<std::int16_t>* out);
    // Renders `out` from `voice`; playback's own voice tells the observer. `steps`, when
    // given, gets the voice just before each tone-step boundary.
    void renderVoice(Voice& voice, std::span<std::int16_t> out, bool tell,
                     std::vector<Voice>* steps = nullptr);
    // Moves playback's voice on from tone step to tone step, its wave left behind.
    void countVoice(Voice& voice, std::uint64_t frames);
    // Lays the next frame on the clock's grid from the frame zero given, if nothing sounds.
    void alignLocked(Voice& voice) const;
    // One tone-step boundary at `frame` (with its fraction); the wave follows when
    // `toSynth`; playback's own voice tells the observer.
    void stepQueue(Voice& voice, double frame, bool toSynth, bool tell);
    // Frames from the voice's next one up to and including the one in which the next
    // tone-step boundary falls.
    std::uint64_t framesThroughNextStep(const Voice& voice) const;

    // Renders `count` more frames ahead.
    void renderAhead(std::uint64_t count);
    // Renders ahead up to frame `until`, or until the queue is empty and its wave settled.
    void renderAheadTo(std::uint64_t until);
    // Forgets the frames before playback's, and the steps no change can go back to.
    void trimAhead();
    // The queue changed where rendering ahead cannot follow: playback's wave is worked
    // out at its frame, and what was rendered ahead is dropped.
    void dropAhead();
    void acceptAhead(const Tone& tone, std::int64_t firstStep, bool wasQuiet);

    // A synthesiser at the playback's rate and level.
    SquareSynth makeSynth() const;

    mutable std::mutex mutex_;
    int sampleRate_;
    float level_ = SquareSynth::kDefaultLevel;
    Voice voice_;                                 // where playback is
    std::optional<Ahead> ahead_;                  // what renderQueued rendered ahead of it
    std::atomic<std::int64_t> clockMidnight_{0};  // read without the lock, by tone observers
    std::optional<std::int64_t> frameZero_;
    std::uint64_t readySerial_ = 0;
    std::uint64_t queueSerial_ = 0;
    std::uint64_t framesRendered_ = 0;
    std::function<void(const ToneStart&)> observer_;
};

}  // namespace mendrix
