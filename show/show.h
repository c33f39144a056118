// The show: the title, turn after turn of the trick at the board, the farewell.
#pragma once

#include "console/console.h"

namespace mendrix {

// Runs the whole show on the console; it ends through endProgram.
[[noreturn]] void showSequence(Console& console);

// Runs the show on a host from start to end and returns the program's exit status: 0
// after a normal end, kFatalErrorStatus after a fatal error report.
int runShow(Host& host);

}  // namespace mendrix
