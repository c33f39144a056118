/*
 * Builds the callback that hands each started tone to the trace and wakes the main thread when its
 * line would be late.
 */
#include "hosts/common/tone_trace.h"

#include "hosts/common/trace.h"

namespace mendrix {

SoundDriver::ToneHeard traceTones(Trace& trace, void (*wake)()) {
    return [&trace, wake](const ToneStart& tone, std::int64_t heardNanos) {
        if (trace.toneStarted(heardNanos, tone.frequency, tone.steps, tone.step) && wake != nullptr) {
            wake();
        }
    };
}

}  // namespace mendrix
