// The trace's tone lines: each tone as it starts, at the time it is heard.
#pragma once

#include "hosts/common/sound_driver.h"

namespace mendrix {

class Trace;

// What a sound driver tells the trace (which writes nothing when tracing is off). `wake`,
// when set, is called when the host's main thread sleeps too long to write the line in time.
SoundDriver::ToneHeard traceTones(Trace& trace, void (*wake)() = nullptr);

}  // namespace mendrix
