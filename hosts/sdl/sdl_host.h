// The real program's host on SDL2, as the program's entry sees it: a Host, and nothing of
// SDL (its headers stay inside hosts/sdl).
#pragma once

#include <memory>

#include "console/host.h"
#include "hosts/common/scaling_mode.h"
#include "hosts/common/sound_volume.h"

namespace mendrix {

// The host of the real program, with the trace that MENDRIX_TRACE asks for, scaling its
// window's picture as `scaling` says and sounding at the listener's `volume`.
std::unique_ptr<Host> makeSdlHost(Scaling scaling = Scaling::Sharp, SoundVolume volume = {});

// Gives the program the console it was started from for its standard output and error,
// where the system gives a windowed program none of its own (Windows, from a command
// prompt); elsewhere, or with them redirected, it does nothing. The first thing main does.
void useStartingConsole();

}  // namespace mendrix
