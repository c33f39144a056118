// The rules every host's keyboard follows between its own events, once translated into
// KeyEvents, and the show:
// - Alt+Enter (either Enter key, with Alt that is not AltGr) switches between window and
//   full screen: neither its press, its repeats nor its release reach the show;
// - a press the host keeps for itself keeps its release too, so that the show never sees
//   a key go up that it never saw go down;
// - when the keyboard goes away (the window or page loses focus), every Shift, Ctrl, Alt
//   and Windows key seen going down and not yet up goes up for the show, as its own
//   release will never come.
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "console/key_event.h"
#include "hosts/common/held_modifiers.h"

namespace mendrix {

// A key event for the show, with the host's own name of the key behind it (for the
// trace; empty where there is none: a character typed without a key, a release the
// host made).
struct HostKeyEvent {
    KeyEvent event;
    std::string hostKey;
};

// What one event of a host's keyboard comes to.
struct KeyOutcome {
    std::vector<HostKeyEvent> forShow;  // in order
    bool toggleFullScreen = false;
};

class KeyRules {
public:
    // One translated event of the host's keyboard.
    KeyOutcome take(const KeyEvent& event, std::string hostKey);

    // The host keeps the press of `key` for itself: the key's next release goes with it.
    void keepRelease(Key key);

    // The keyboard went away, with these lock states: the modifiers held go up, and no
    // release is kept any more (it will not come).
    KeyOutcome keyboardLost(bool numLock, bool capsLock);

private:
    HeldModifiers held_;
    std::bitset<256> kept_;  // by Key: keys whose next release is the host's
};

}  // namespace mendrix
