// The real program's host on SDL2, as the program's entry sees it: a Host, and nothing of
// SDL (its headers stay inside hosts/sdl).
#pragma once

#include <memory>

#include "console/host.h"

namespace mendrix {

// The host of the real program, with the trace that MENDRIX_TRACE asks for.
std::unique_ptr<Host> makeSdlHost();

}  // namespace mendrix
