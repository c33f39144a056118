// The envelope: the answer printed invisibly in colour 4, then faded in by the palette.
#pragma once

#include "console/console.h"
#include "show/board.h"

namespace mendrix {

// The dark blue background of every board, and the same colour packed for setPalette
// (65536 x blue + 256 x green + red = 1,638,400): colour 4 in it cannot be seen.
inline constexpr DacColor kBackground{0, 0, 25};
inline constexpr PackedColor kHiddenColor =
    65536 * kBackground.blue + 256 * kBackground.green + kBackground.red;

// Palette entry 0 becomes the dark blue background of every board.
void setBackground(Console& console);

// Colour 4 becomes the background, then the answer and the magician's line go in it.
void hideAnswer(Console& console, const Arrangement& arrangement);

// The envelope caption, 64 fade steps with rising tones, then a pause.
void revealAnswer(Console& console);

}  // namespace mendrix
