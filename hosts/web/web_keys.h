// Browser keyboard events as the console's KeyEvents.
//
// Keys are taken by position (KeyboardEvent.code), except the letter keys: a key whose
// value in the user's layout (KeyboardEvent.key) is a letter a-z counts as that letter's
// key, so Ctrl+A and Alt+A follow the layout the user sees (layout_keys.h). The character a press typed
// is its key value when that is one character ("a", "é", " "); named values ("Enter",
// "Dead", "Unidentified") type nothing.
//
// AltGr: the browser reports it as the AltGraph modifier state, on Windows together with
// both Ctrl and Alt; then neither Ctrl nor Alt counts.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/key_event.h"
#include "hosts/common/key_rules.h"

namespace mendrix {

// One KeyboardEvent as the page hands it over.
struct DomKey {
    std::string_view code;  // KeyboardEvent.code, the key's position
    std::string_view key;   // KeyboardEvent.key, its value in the layout, UTF-8
    bool down = true;
    bool repeat = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool altGraph = false;
    bool numLock = false;
    bool capsLock = false;
};

// The physical key of a KeyboardEvent.code; Key::Unknown for keys a PC keyboard lacks.
Key keyOfCode(std::string_view code);

// The one character of a key value, or 0 for a named value or more than one character.
char32_t characterOfKeyValue(std::string_view key);

// The key of a KeyboardEvent: by its code, letters by its key value (layout_keys.h).
Key keyOf(const DomKey& dom);

class DomKeyTranslator {
public:
    // What a browser key event comes to (see key_rules.h).
    KeyOutcome translate(const DomKey& dom);

    // The page keeps this press for itself: its release goes with it.
    void keepRelease(const DomKey& dom);

    // The page lost the keyboard: key-ups for the modifiers held.
    KeyOutcome keyboardLost(bool numLock, bool capsLock);

private:
    KeyRules rules_;
};

}  // namespace mendrix
