// The envelope: the answer printed invisibly in colour 4, then faded in by the palette.
#pragma once

#include "console/console.h"
#include "show/board.h"

namespace mendrix {

inline constexpr PackedColor kHiddenColor = 1638400;  // blue 25: the background's colour

// Palette entry 0 becomes the dark blue background of every board.
void setBackground(Console& console);

// Colour 4 becomes the background, then the answer and the magician's line go in it.
void hideAnswer(Console& console, const Arrangement& arrangement);

// The envelope caption, 64 fade steps with rising tones, then a pause.
void revealAnswer(Console& console);

}  // namespace mendrix
