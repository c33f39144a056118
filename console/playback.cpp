#include "console/playback.h"

#include <algorithm>
#include <cmath>

#include "console/time_units.h"

namespace mendrix {

Playback::Playback(int sampleRate) : sampleRate_(sampleRate), voice_(sampleRate) {}

void Playback::setSampleRate(int sampleRate) {
    // A host sets the rate before it drives playback, on its own thread.
    SquareSynth::prepare();
    std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    voice_.synth = makeSynth();
    voice_.stepPhase = 0;
    ahead_.reset();
}

void Playback::setGain(double gain) {
    std::lock_guard lock(mutex_);
    const auto level = static_cast<float>(SquareSynth::kDefaultLevel * std::clamp(gain, 0.0, 1.0));
    if (level == level_) {
        return;  // a wave under way is left as it is
    }
    level_ = level;
    voice_.synth = makeSynth();
    ahead_.reset();
}

SquareSynth Playback::makeSynth() const {
    return SquareSynth(sampleRate_, level_);
}

int Playback::sampleRate() const {
    std::lock_guard lock(mutex_);
    return sampleRate_;
}

void Playback::setClock(std::int64_t midnightNanos) {
    clockMidnight_.store(midnightNanos);
}

std::int64_t Playback::clockMidnight() const {
    return clockMidnight_.load();
}

std::int64_t Playback::nanosOfClockStep(std::int64_t step) const {
    return clockMidnight() + nanosOfStep(step);
}

void Playback::setFrameZero(std::int64_t nanos) {
    std::lock_guard lock(mutex_);
    if (ahead_ && frameZero_ != nanos) {
        dropAhead();  // a silence rendered ahead may lie elsewhere on the grid now
    }
    frameZero_ = nanos;
}

void Playback::alignLocked(Voice& voice) const {
    if (!frameZero_ || voice.queue.sounding()) {
        return;
    }
    // The next frame's place on the clock, in timer periods x sample rate: the same for
    // the same frame zero, so that setting it again changes nothing.
    __extension__ using Wide = __int128;
    const auto rate = static_cast<Wide>(sampleRate_);
    const Wide zero = static_cast<Wide>(*frameZero_ - clockMidnight_.load()) * kTimerHz * rate;
    Wide at = zero / kNanosPerSecond;
    if (zero < 0 && zero % kNanosPerSecond != 0) {
        --at;
    }
    at += static_cast<Wide>(voice.frames) * kTimerHz;
    const Wide stepUnits = static_cast<Wide>(kTimerPeriodsPerStep) * rate;
    Wide last = at / stepUnits;  // the boundary at or before the frame
    if (at < 0 && at % stepUnits != 0) {
        --last;
    }
    voice.stepPhase = static_cast<std::uint64_t>(at - last * stepUnits);
    voice.nextStep = static_cast<std::int64_t>(last) + 1;
}

bool Playback::readyForTone() const {
    std::lock_guard lock(mutex_);
    return voice_.queue.ready();
}

std::uint64_t Playback::readySerial() const {
    std::lock_guard lock(mutex_);
    return readySerial_;
}

std::uint32_t Playback::stepsBeforeReady() const {
    std::lock_guard lock(mutex_);
    const ToneQueue& queue = voice_.queue;
    if (queue.waitingCount() >= 2 || queue.soundingStepsLeft() <= 2) {
        return 0;
    }
    return queue.soundingStepsLeft() - 2u;
}

void Playback::accept(const Tone& tone, std::int64_t firstStep) {
    std::lock_guard lock(mutex_);
    const bool wasQuiet = voice_.quiet();
    const int waiting = voice_.queue.waitingCount();
    voice_.queue.accept(tone, firstStep);
    ++queueSerial_;
    if (ahead_ && voice_.queue.waitingCount() > waiting) {
        acceptAhead(tone, firstStep, wasQuiet);
    }
}

void Playback::acceptAhead(const Tone& tone, std::int64_t firstStep, bool wasQuiet) {
    Ahead& ahead = *ahead_;
    alignLocked(voice_);  // as moving on will: its next step is where a tone from silence may start
    if (!wasQuiet) {
        // Behind the tones queued: what was rendered ahead holds up to the step at which
        // they run dry, and rendering goes on from there.
        const auto dry = std::find_if(ahead.steps.begin(), ahead.steps.end(), [this](const Voice& step) {
            return step.frames >= voice_.frames && step.queue.waitingCount() == 0 &&
                   step.queue.soundingStepsLeft() == 1;
        });
        if (dry != ahead.steps.end()) {
            ahead.voice = *dry;
            ahead.steps.erase(dry, ahead.steps.end());
            ahead.voice.queue.accept(tone, firstStep);
            ahead.frames.resize(static_cast<std::size_t>(ahead.voice.frames - voice_.frames));
            ahead.quietFrames = 0;
            if (ahead.steps.empty()) {
                ahead.steps.push_back(ahead.voice);  // it stood at playback's frame
            }
            return;
        }
        if (!ahead.voice.quiet()) {
            ahead.voice.queue.accept(tone, firstStep);  // not rendered that far yet
            return;
        }
    } else if (ahead.voice.quiet() && ahead.voice.nextStep <= std::max(firstStep, voice_.nextStep)) {
        // Into silence: rendering ahead has not passed the step at which the tone starts.
        ahead.voice.queue.accept(tone, firstStep);
        return;
    }
    dropAhead();
}

void Playback::silence() {
    std::lock_guard lock(mutex_);
    const bool wasQuiet = voice_.quiet();
    voice_.queue.silence();
    ++queueSerial_;
    if (ahead_ && !wasQuiet) {
        dropAhead();
    }
    if (ahead_) {
        ahead_->voice.queue.silence();  // nothing sounded: the wave stays as it was
    } else {
        voice_.synth.setPitch(0, 0);
    }
}

bool Playback::silent() const {
    std::lock_guard lock(mutex_);
    return voice_.quiet();
}

void Playback::render(std::span<std::int16_t> out) {
    std::lock_guard lock(mutex_);
    moveLocked(out.size(), &out);
}

void Playback::advance(std::uint64_t frames) {
    std::lock_guard lock(mutex_);
    moveLocked(frames, nullptr);
}

void Playback::moveLocked(std::uint64_t frames, std::span<std::int16_t>* out) {
    alignLocked(voice_);
    if (ahead_) {
        // Frames rendered ahead are played as they are; the wave is that of the rendering
        // ahead, which goes on as far as playback does.
        renderAheadTo(voice_.frames + frames);
        Ahead& ahead = *ahead_;
        const std::uint64_t taken = std::min(frames, ahead.voice.frames - voice_.frames);
        if (out != nullptr) {
            std::copy_n(ahead.frames.begin(), taken, out->begin());
        }
        countVoice(voice_, taken);
        trimAhead();
        if (ahead.voice.frames == voice_.frames && ahead.voice.quiet() && ahead.voice.synth.settled()) {
            // Nothing sounds and nothing will until a tone comes: the settled wave is
            // playback's own again.
            voice_.synth = ahead.voice.synth;
            voice_.synthStale = false;
            ahead_.reset();
        }
        frames -= taken;
        if (frames == 0) {
            return;
        }
    }
    if (out != nullptr) {
        renderVoice(voice_, out->last(static_cast<std::size_t>(frames)), true);
    } else {
        // Nothing is heard, so only the queue moves: from tone step to tone step, not frame
        // by frame. The synthesiser then restarts from the tone sounding at the end.
        countVoice(voice_, frames);
        voice_.synthStale = true;
    }
}

std::uint64_t Playback::framesThroughNextStep(const Voice& voice) const {
    const auto stepUnits =
        static_cast<std::uint64_t>(kTimerPeriodsPerStep) * static_cast<std::uint64_t>(sampleRate_);
    const auto perFrame = static_cast<std::uint64_t>(kTimerHz);
    return (stepUnits - voice.stepPhase + perFrame - 1) / perFrame;
}

void Playback::countVoice(Voice& voice, std::uint64_t frames) {
    const auto stepUnits =
        static_cast<std::uint64_t>(kTimerPeriodsPerStep) * static_cast<std::uint64_t>(sampleRate_);
    const auto perFrame = static_cast<std::uint64_t>(kTimerHz);
    if (voice.queue.idle()) {
        // No step changes anything: the steps crossed are only counted, so that a long
        // silence costs the same as a short one.
        // frames x perFrame split so that no product overflows: every stepUnits frames
        // cross perFrame steps exactly.
        const std::uint64_t phase = voice.stepPhase + (frames % stepUnits) * perFrame;
        voice.nextStep += static_cast<std::int64_t>((frames / stepUnits) * perFrame + phase / stepUnits);
        voice.stepPhase = phase % stepUnits;
        voice.frames += frames;
        return;
    }
    std::uint64_t left = frames;
    while (left > 0) {
        const std::uint64_t toBoundary = framesThroughNextStep(voice);
        if (toBoundary > left) {
            voice.stepPhase += left * perFrame;
            voice.frames += left;
            break;
        }
        voice.stepPhase += toBoundary * perFrame - stepUnits;
        voice.frames += toBoundary;
        left -= toBoundary;
        const double offset = 1.0 - static_cast<double>(voice.stepPhase) / static_cast<double>(perFrame);
        stepQueue(voice, static_cast<double>(voice.frames - 1) + offset, false, true);
    }
}

void Playback::stepQueue(Voice& voice, double frame, bool toSynth, bool tell) {
    const double offset = frame - std::floor(frame);
    const bool wasReady = voice.queue.ready();
    const auto before = voice.queue.sounding();
    const std::int64_t step = voice.nextStep++;
    if (auto started = voice.queue.step(step)) {
        if (toSynth) {
            voice.synth.setPitch(started->frequency == 0 ? 0 : soundedPitch(started->frequency), offset);
        }
        if (tell && observer_) {
            observer_({frame, started->frequency, started->steps, step});
        }
    } else if (before && !voice.queue.sounding() && toSynth) {
        voice.synth.setPitch(0, offset);
    }
    if (tell && !wasReady && voice.queue.ready()) {
        ++readySerial_;
    }
}

std::uint64_t Playback::framesPlayed() const {
    std::lock_guard lock(mutex_);
    return voice_.frames;
}

std::vector<std::int16_t> Playback::renderQueued(std::size_t most) {
    std::lock_guard lock(mutex_);
    if (!ahead_) {
        ahead_.emplace(voice_);
    }
    Ahead& ahead = *ahead_;
    const auto end = voice_.frames + most;
    while (ahead.voice.frames < end) {
        if (!ahead.voice.quiet()) {
            renderAhead(std::min(framesThroughNextStep(ahead.voice), end - ahead.voice.frames));
        } else if (ahead.quietFrames < SquareSynth::kSettleFrames) {
            renderAhead(std::min(SquareSynth::kSettleFrames - ahead.quietFrames, end - ahead.voice.frames));
        } else {
            break;
        }
    }
    const auto count = std::min(ahead.frames.size(), most);
    return {ahead.frames.begin(), ahead.frames.begin() + static_cast<std::ptrdiff_t>(count)};
}

void Playback::renderAhead(std::uint64_t count) {
    Ahead& ahead = *ahead_;
    alignLocked(ahead.voice);
    const bool quiet = ahead.voice.quiet();
    const std::size_t from = ahead.frames.size();
    ahead.frames.resize(from + static_cast<std::size_t>(count));
    renderVoice(ahead.voice, std::span(ahead.frames).subspan(from), false, &ahead.steps);
    ahead.quietFrames = quiet ? ahead.quietFrames + count : 0;
}

void Playback::renderAheadTo(std::uint64_t until) {
    Ahead& ahead = *ahead_;
    while (ahead.voice.frames < until && !(ahead.voice.quiet() && ahead.voice.synth.settled())) {
        renderAhead(std::min(framesThroughNextStep(ahead.voice), until - ahead.voice.frames));
    }
}

void Playback::trimAhead() {
    Ahead& ahead = *ahead_;
    const auto played =
        static_cast<std::ptrdiff_t>(ahead.frames.size() - (ahead.voice.frames - voice_.frames));
    ahead.frames.erase(ahead.frames.begin(), ahead.frames.begin() + played);
    // The last step at or before playback's frame is kept: its wave can be worked out on
    // to playback's frame.
    const auto later =
        std::upper_bound(ahead.steps.begin(), ahead.steps.end(), voice_.frames,
                         [](std::uint64_t frame, const Voice& step) { return frame < step.frames; });
    ahead.steps.erase(ahead.steps.begin(), later - 1);
}

void Playback::dropAhead() {
    // From the last step at or before playback's frame, no boundary lies before it.
    Ahead& ahead = *ahead_;
    const auto later =
        std::upper_bound(ahead.steps.begin(), ahead.steps.end(), voice_.frames,
                         [](std::uint64_t frame, const Voice& step) { return frame < step.frames; });
    Voice wave = *(later - 1);
    std::vector<std::int16_t> scratch(static_cast<std::size_t>(voice_.frames - wave.frames));
    renderVoice(wave, scratch, false);
    voice_.synth = wave.synth;
    voice_.synthStale = wave.synthStale;
    ahead_.reset();
}

std::uint64_t Playback::queueSerial() const {
    std::lock_guard lock(mutex_);
    return queueSerial_;
}

std::uint64_t Playback::framesRendered() const {
    std::lock_guard lock(mutex_);
    return framesRendered_;
}

void Playback::setToneObserver(std::function<void(const ToneStart&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void Playback::renderVoice(Voice& voice, std::span<std::int16_t> out, bool tell, std::vector<Voice>* steps) {
    // Time is counted exactly in timer periods x sample rate: each frame adds kTimerHz,
    // each tone step takes kTimerPeriodsPerStep x sampleRate.
    alignLocked(voice);
    const auto stepUnits =
        static_cast<std::uint64_t>(kTimerPeriodsPerStep) * static_cast<std::uint64_t>(sampleRate_);
    if (voice.synthStale && !out.empty()) {
        // Output is heard again after a stretch that was only counted: the wave restarts
        // with the tone sounding now.
        voice.synth = makeSynth();
        if (const auto tone = voice.queue.sounding(); tone && tone->frequency != 0) {
            voice.synth.setPitch(soundedPitch(tone->frequency), 0);
        }
        voice.synthStale = false;
    }
    const auto perFrame = static_cast<std::uint64_t>(kTimerHz);
    std::size_t done = 0;
    while (done < out.size()) {
        // The frames before the one in which the next step boundary falls go in one run.
        const std::uint64_t boundaryFrame = framesThroughNextStep(voice);
        const auto run =
            static_cast<std::size_t>(std::min<std::uint64_t>(boundaryFrame - 1, out.size() - done));
        framesRendered_ += voice.synth.render(out.subspan(done, run));
        voice.stepPhase += run * perFrame;
        voice.frames += run;
        done += run;
        if (done == out.size()) {
            break;
        }
        if (steps != nullptr) {
            steps->push_back(voice);
        }
        voice.stepPhase += perFrame - stepUnits;
        // The boundary lies this far into the frame.
        const double offset = 1.0 - static_cast<double>(voice.stepPhase) / static_cast<double>(perFrame);
        stepQueue(voice, static_cast<double>(voice.frames) + offset, true, tell);
        framesRendered_ += voice.synth.settled() ? 0 : 1;
        out[done] = voice.synth.renderFrame();
        ++voice.frames;
        ++done;
    }
}

}  // namespace mendrix
