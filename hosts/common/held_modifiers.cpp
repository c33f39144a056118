/*
 * Keeps one bit for each modifier key, set by a press and cleared by a release, and turns the bits
 * still set into key-ups on request.
 */
#include "hosts/common/held_modifiers.h"

#include <cstddef>

namespace mendrix {

namespace {

bool isHoldModifier(Key key) {
    // Relies on the modifiers standing together in Key's order.
    return key >= Key::LeftShift && key <= Key::RightGui;
}

}  // namespace

void HeldModifiers::note(const KeyEvent& event) {
    if (isHoldModifier(event.key)) {
        held_.set(static_cast<std::size_t>(event.key), event.down);
    }
}

std::vector<KeyEvent> HeldModifiers::release(bool numLock, bool capsLock) {
    std::vector<KeyEvent> released;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (!held_.test(i)) {
            continue;
        }
        KeyEvent event;
        event.key = static_cast<Key>(i);
        event.down = false;
        event.mods.numLock = numLock;
        event.mods.capsLock = capsLock;
        released.push_back(event);
    }
    // Without this a second call would release the same keys again.
    held_.reset();
    return released;
}

}  // namespace mendrix
