// What the PC BIOS keyboard service reports for a key press: a character code and a
// scan code, with character 0 and an extended code for keys that type no character.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key_event.h"

namespace mendrix {

struct BiosKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;  // the extended code when character is 0
    friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// The key's scan code (set 1, as the BIOS numbers keys), 0 for keys it does not know.
std::uint8_t scanCodeOf(Key key);

// Shift, Ctrl, Alt, the Windows and menu keys and the three lock keys.
bool isModifierOrLock(Key key);

// The key a press yields, or nothing: for modifiers and locks, for combinations that
// only an enhanced keyboard reports (Ctrl+Up, Alt+Enter, ...), for keypad digits with
// Alt (they compose a code; see Keyboard), and for a character key whose press typed
// nothing (a dead key). Releases yield nothing.
std::optional<BiosKey> biosKeyFor(const KeyEvent& event);

}  // namespace mendrix
