// The sound library under SDL speaks for itself: ALSA writes its own lines to standard
// error when it finds no card, ahead of the program's one line that the show goes on
// without sound. Its error handler is set to one that says nothing, so that the program's
// line is the only one. Where there is no ALSA (another system, or none installed), there
// is nothing to do.
#pragma once

namespace mendrix {

// Before SDL's sound starts; safe to call more than once.
void quietenSoundLibrary();

}  // namespace mendrix
