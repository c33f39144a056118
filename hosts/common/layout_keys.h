// Which key a press is: by its position, except the letter keys, which follow the user's
// layout, so that Ctrl+A and Alt+A are the keys marked A (on AZERTY, the key beside Tab).
#pragma once

#include "console/key_event.h"

namespace mendrix {

// The keys of the main block that type characters: the ones a layout may put a letter on.
bool isCharacterKey(Key key);

// The key at `position` whose layout puts `layoutCharacter` on it (the host's own value of
// the key in the layout, 0 when it has none): the letter's key for a character key that
// carries a letter a-z in either case, else the key at the position.
Key keyInLayout(Key position, char32_t layoutCharacter);

}  // namespace mendrix
