// The screen reader lives with the console, so that every host can read text off its
// screen; this name stays for the code that includes it from here.
#pragma once

#include "console/screen_reader.h"
