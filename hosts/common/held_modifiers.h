// The Shift, Ctrl, Alt and Windows keys a host has seen go down and not yet up. When the
// window or page loses the keyboard their key-ups never come, so the host releases them
// itself, and no modifier stays held for the show.
#pragma once

#include <bitset>
#include <vector>

#include "console/key_event.h"

namespace mendrix {

class HeldModifiers {
public:
    // Takes note of a modifier key going down or up; other keys are no concern of it.
    void note(const KeyEvent& event);
    // A key-up for every modifier held, with the lock states given; none is held after.
    std::vector<KeyEvent> release(bool numLock, bool capsLock);

private:
    std::bitset<256> held_;  // by Key
};

}  // namespace mendrix
