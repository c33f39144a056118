/*
 * Translates a host's key event into the pair of bytes a PC BIOS keyboard read returns: a
 * character with its scan code, or 0 with an extended code. biosKeyFor is the way in. It drops
 * releases and modifiers, finds the key in a constant table, then hands function, navigation and
 * keypad keys to their own helpers before Alt and Ctrl are considered for the rest. What remains
 * types the text the event carries. An empty result means the event puts no keystroke in. Nothing
 * is kept between calls, but several helpers depend on the order in which Key declares its values.
 */
#include "console/bios_keys.h"

#include <array>

#include "console/cp437.h"

namespace mendrix {
namespace {

// A nonzero `letter` also serves as the test for "is a letter key" in altKey and ctrlKey, so
// giving one to another key would send it down their letter paths.
struct KeyInfo {
    Key key;
    std::uint8_t scan;
    char letter;  // for letter keys, the lower-case US letter; else 0
};

// Searched by key, never indexed, so the order of entries is free, but the first match wins and a
// key should appear once. Scan codes repeat, for instance 0x47 for Keypad7 and Home, so the table
// cannot be read backwards from scan code to key.
constexpr std::array kKeys = {
    KeyInfo{Key::Escape, 0x01, 0},
    KeyInfo{Key::Digit1, 0x02, 0},
    KeyInfo{Key::Digit2, 0x03, 0},
    KeyInfo{Key::Digit3, 0x04, 0},
    KeyInfo{Key::Digit4, 0x05, 0},
    KeyInfo{Key::Digit5, 0x06, 0},
    KeyInfo{Key::Digit6, 0x07, 0},
    KeyInfo{Key::Digit7, 0x08, 0},
    KeyInfo{Key::Digit8, 0x09, 0},
    KeyInfo{Key::Digit9, 0x0A, 0},
    KeyInfo{Key::Digit0, 0x0B, 0},
    KeyInfo{Key::Minus, 0x0C, 0},
    KeyInfo{Key::Equals, 0x0D, 0},
    KeyInfo{Key::Backspace, 0x0E, 0},
    KeyInfo{Key::Tab, 0x0F, 0},
    KeyInfo{Key::Q, 0x10, 'q'},
    KeyInfo{Key::W, 0x11, 'w'},
    KeyInfo{Key::E, 0x12, 'e'},
    KeyInfo{Key::R, 0x13, 'r'},
    KeyInfo{Key::T, 0x14, 't'},
    KeyInfo{Key::Y, 0x15, 'y'},
    KeyInfo{Key::U, 0x16, 'u'},
    KeyInfo{Key::I, 0x17, 'i'},
    KeyInfo{Key::O, 0x18, 'o'},
    KeyInfo{Key::P, 0x19, 'p'},
    KeyInfo{Key::LeftBracket, 0x1A, 0},
    KeyInfo{Key::RightBracket, 0x1B, 0},
    KeyInfo{Key::Return, 0x1C, 0},
    KeyInfo{Key::LeftCtrl, 0x1D, 0},
    KeyInfo{Key::A, 0x1E, 'a'},
    KeyInfo{Key::S, 0x1F, 's'},
    KeyInfo{Key::D, 0x20, 'd'},
    KeyInfo{Key::F, 0x21, 'f'},
    KeyInfo{Key::G, 0x22, 'g'},
    KeyInfo{Key::H, 0x23, 'h'},
    KeyInfo{Key::J, 0x24, 'j'},
    KeyInfo{Key::K, 0x25, 'k'},
    KeyInfo{Key::L, 0x26, 'l'},
    KeyInfo{Key::Semicolon, 0x27, 0},
    KeyInfo{Key::Apostrophe, 0x28, 0},
    KeyInfo{Key::Grave, 0x29, 0},
    KeyInfo{Key::LeftShift, 0x2A, 0},
    KeyInfo{Key::Backslash, 0x2B, 0},
    KeyInfo{Key::Z, 0x2C, 'z'},
    KeyInfo{Key::X, 0x2D, 'x'},
    KeyInfo{Key::C, 0x2E, 'c'},
    KeyInfo{Key::V, 0x2F, 'v'},
    KeyInfo{Key::B, 0x30, 'b'},
    KeyInfo{Key::N, 0x31, 'n'},
    KeyInfo{Key::M, 0x32, 'm'},
    KeyInfo{Key::Comma, 0x33, 0},
    KeyInfo{Key::Period, 0x34, 0},
    KeyInfo{Key::Slash, 0x35, 0},
    KeyInfo{Key::RightShift, 0x36, 0},
    KeyInfo{Key::KeypadMultiply, 0x37, 0},
    KeyInfo{Key::LeftAlt, 0x38, 0},
    KeyInfo{Key::Space, 0x39, 0},
    KeyInfo{Key::CapsLock, 0x3A, 0},
    KeyInfo{Key::F1, 0x3B, 0},
    KeyInfo{Key::F2, 0x3C, 0},
    KeyInfo{Key::F3, 0x3D, 0},
    KeyInfo{Key::F4, 0x3E, 0},
    KeyInfo{Key::F5, 0x3F, 0},
    KeyInfo{Key::F6, 0x40, 0},
    KeyInfo{Key::F7, 0x41, 0},
    KeyInfo{Key::F8, 0x42, 0},
    KeyInfo{Key::F9, 0x43, 0},
    KeyInfo{Key::F10, 0x44, 0},
    KeyInfo{Key::NumLock, 0x45, 0},
    KeyInfo{Key::ScrollLock, 0x46, 0},
    KeyInfo{Key::Keypad7, 0x47, 0},
    KeyInfo{Key::Keypad8, 0x48, 0},
    KeyInfo{Key::Keypad9, 0x49, 0},
    KeyInfo{Key::KeypadMinus, 0x4A, 0},
    KeyInfo{Key::Keypad4, 0x4B, 0},
    KeyInfo{Key::Keypad5, 0x4C, 0},
    KeyInfo{Key::Keypad6, 0x4D, 0},
    KeyInfo{Key::KeypadPlus, 0x4E, 0},
    KeyInfo{Key::Keypad1, 0x4F, 0},
    KeyInfo{Key::Keypad2, 0x50, 0},
    KeyInfo{Key::Keypad3, 0x51, 0},
    KeyInfo{Key::Keypad0, 0x52, 0},
    KeyInfo{Key::KeypadPeriod, 0x53, 0},
    KeyInfo{Key::NonUsBackslash, 0x56, 0},
    KeyInfo{Key::F11, 0x57, 0},
    KeyInfo{Key::F12, 0x58, 0},
    // The enhanced keyboard's separate keys report the scan codes of their keypad twins.
    KeyInfo{Key::Home, 0x47, 0},
    KeyInfo{Key::Up, 0x48, 0},
    KeyInfo{Key::PageUp, 0x49, 0},
    KeyInfo{Key::Left, 0x4B, 0},
    KeyInfo{Key::Right, 0x4D, 0},
    KeyInfo{Key::End, 0x4F, 0},
    KeyInfo{Key::Down, 0x50, 0},
    KeyInfo{Key::PageDown, 0x51, 0},
    KeyInfo{Key::Insert, 0x52, 0},
    KeyInfo{Key::Delete, 0x53, 0},
    KeyInfo{Key::KeypadEnter, 0x1C, 0},
    KeyInfo{Key::KeypadDivide, 0x35, 0},
    KeyInfo{Key::RightCtrl, 0x1D, 0},
    KeyInfo{Key::RightAlt, 0x38, 0},
};

// The pointer leads into the constant table and stays valid for the whole run. Null means the key
// has no entry, which both callers check.
const KeyInfo* infoOf(Key key) {
    for (const KeyInfo& info : kKeys) {
        if (info.key == key) {
            return &info;
        }
    }
    return nullptr;
}

// A character byte of 0 marks the second byte as a code rather than a scan code. The largest code
// built here is 140, for Alt+F12, so the narrowing from int loses nothing.
constexpr BiosKey extended(int code) {
    return {0, static_cast<std::uint8_t>(code)};
}
constexpr BiosKey character(int code, std::uint8_t scan) {
    return {static_cast<std::uint8_t>(code), scan};
}

// Both ends are included. The answer follows the declaration order of Key, so moving or inserting
// an enumerator can silently change which keys a range covers.
bool between(Key key, Key first, Key last) {
    return key >= first && key <= last;
}

// F1 to F12: the plain code, then Shift, Ctrl and Alt, each a run of ten (F1-F10) or of
// two (F11, F12). Alt wins over Ctrl, Ctrl over Shift, as the BIOS tests them.
BiosKey functionKey(Key key, const KeyModifiers& mods, bool alt) {
    // Ctrl+F3 has i = 2 and gives 94 + 2 = 96. Plain F3 gives 59 + 2 = 61, which is also its scan
    // code, 0x3D.
    if (between(key, Key::F1, Key::F10)) {
        const int i = static_cast<int>(key) - static_cast<int>(Key::F1);
        const int base = alt ? 104 : mods.ctrl ? 94 : mods.shift ? 84 : 59;
        return extended(base + i);
    }
    // The only caller passes F1 to F12, so whatever is not F11 here is F12. Shift+F12 gives 135 +
    // 1 = 136.
    const int i = key == Key::F11 ? 0 : 1;
    const int base = alt ? 139 : mods.ctrl ? 137 : mods.shift ? 135 : 133;
    return extended(base + i);
}

// The navigation code of a cursor or editing key (by its scan code), plain or with Ctrl.
std::optional<BiosKey> navigationKey(std::uint8_t scan, bool ctrl) {
    if (!ctrl) {
        // Unmodified, the extended code is the scan code itself: Home is 0x47, or 71. 0x4C is the
        // keypad's 5, which has no cursor meaning and so gives nothing.
        return scan == 0x4C ? std::nullopt : std::optional(extended(scan));
    }
    switch (scan) {
        case 0x4B: return extended(115);  // Ctrl+Left
        case 0x4D: return extended(116);  // Ctrl+Right
        case 0x4F: return extended(117);  // Ctrl+End
        case 0x51: return extended(118);  // Ctrl+Page Down
        case 0x47: return extended(119);  // Ctrl+Home
        case 0x49: return extended(132);  // Ctrl+Page Up
        default: return std::nullopt;     // Ctrl+Up and the like: enhanced only
    }
}

// The operators and Enter come first because NumLock and Shift do not change what they give. The
// digits and the period then go through Alt, Ctrl and NumLock in that order.
std::optional<BiosKey> keypadKey(const KeyEvent& e, std::uint8_t scan, bool alt) {
    const Key key = e.key;
    switch (key) {
        case Key::KeypadDivide:
            return alt || e.mods.ctrl ? std::nullopt : std::optional(character('/', scan));
        case Key::KeypadMultiply:
            return alt || e.mods.ctrl ? std::nullopt : std::optional(character('*', scan));
        case Key::KeypadMinus: return alt || e.mods.ctrl ? std::nullopt : std::optional(character('-', scan));
        case Key::KeypadPlus: return alt || e.mods.ctrl ? std::nullopt : std::optional(character('+', scan));
        case Key::KeypadEnter:
            // Ctrl turns Enter's carriage return (13) into a line feed (10), as ctrlKey does for
            // the main Return key.
            return alt ? std::nullopt : std::optional(character(e.mods.ctrl ? 10 : 13, scan));
        default: break;
    }
    if (alt) {
        return std::nullopt;  // Alt with keypad digits composes a code (Keyboard)
    }
    if (e.mods.ctrl) {
        return navigationKey(scan, true);
    }
    // Shift reverses NumLock while it is held: exactly one of the two gives digits, both or
    // neither give navigation. With NumLock on, Shift+Keypad7 is therefore Home.
    if (e.mods.numLock != e.mods.shift) {
        if (key == Key::KeypadPeriod) {
            return character('.', scan);
        }
        // Needs Keypad0 to Keypad9 declared in a row, in rising order; the period is dealt with
        // above because it lies outside that run. Keypad7 gives '0' + 7.
        const int digit = static_cast<int>(key) - static_cast<int>(Key::Keypad0);
        return character('0' + digit, scan);
    }
    return navigationKey(scan, false);
}

// With Alt a letter has no character, only its scan code as the extended code: Alt+A is 0x1E, or
// 30.
std::optional<BiosKey> altKey(Key key, std::uint8_t scan, const KeyInfo& info) {
    if (info.letter != 0) {
        return extended(scan);
    }
    if (between(key, Key::Digit1, Key::Digit0)) {
        // Counts in keyboard order, where 0 follows 9: Alt+1 is 120 and Alt+0 is 129. Minus and
        // Equals carry on with 130 and 131.
        return extended(120 + static_cast<int>(key) - static_cast<int>(Key::Digit1));
    }
    switch (key) {
        case Key::Minus: return extended(130);
        case Key::Equals: return extended(131);
        case Key::Space: return character(' ', scan);
        default: return std::nullopt;  // Alt+Enter, Alt+Tab, Alt+[ ...: enhanced only
    }
}

std::optional<BiosKey> ctrlKey(Key key, std::uint8_t scan, const KeyInfo& info) {
    if (info.letter != 0) {
        // Maps a to z onto control codes 1 to 26: Ctrl+C is 'c' - 'a' + 1 = 3. The table's US
        // letter is used, not the text of the event.
        return character(info.letter - 'a' + 1, scan);
    }
    switch (key) {
        case Key::LeftBracket: return character(27, scan);
        case Key::Backslash: return character(28, scan);
        case Key::RightBracket: return character(29, scan);
        case Key::Digit6: return character(30, scan);
        case Key::Minus: return character(31, scan);
        // The control character for Ctrl+2 would be 0, the very value that marks an extended code,
        // so it is reported as extended code 3.
        case Key::Digit2: return extended(3);
        case Key::Return: return character(10, scan);
        case Key::Backspace: return character(127, scan);
        case Key::Escape: return character(27, scan);
        case Key::Space: return character(' ', scan);
        default: return std::nullopt;
    }
}

}  // namespace

// Returns 0 for a key without a table entry, Print Screen and Pause among them, so 0 must be read
// as "no scan code".
std::uint8_t scanCodeOf(Key key) {
    const KeyInfo* info = infoOf(key);
    return info ? info->scan : 0;
}

// The range test needs the modifier keys declared together from LeftShift to Menu. The three locks
// are named one by one.
bool isModifierOrLock(Key key) {
    return between(key, Key::LeftShift, Key::Menu) || key == Key::CapsLock || key == Key::NumLock ||
           key == Key::ScrollLock;
}

std::optional<BiosKey> biosKeyFor(const KeyEvent& e) {
    if (!e.down || isModifierOrLock(e.key)) {
        return std::nullopt;
    }
    // AltGr is not treated as Alt, so a character typed with it can reach the layout's text at the
    // end instead of ending in altKey.
    const bool alt = e.mods.alt && !e.mods.altGr;
    const Key key = e.key;
    // Print Screen and Pause have no scan code of their own in the table below.
    if (key == Key::PrintScreen) {
        return e.mods.ctrl && !alt ? std::optional(extended(114)) : std::nullopt;
    }
    if (key == Key::Pause) {
        return std::nullopt;  // Ctrl+Pause is Ctrl+Break, which Keyboard handles
    }
    const KeyInfo* info = infoOf(key);
    if (info == nullptr) {
        // A character typed without a key the BIOS knows (an input method, say).
        auto code = e.text ? unicodeToCp437(e.text) : std::nullopt;
        // No physical key is known, so the character goes in with scan code 0. Text that code page
        // 437 lacks gives nothing.
        return code ? std::optional(character(*code, 0)) : std::nullopt;
    }
    const std::uint8_t scan = info->scan;

    // These three ranges must come before the general Alt and Ctrl tests: altKey and ctrlKey know
    // none of their keys and would return nothing for Alt+F1 or Ctrl+Left.
    if (between(key, Key::F1, Key::F12)) {
        return functionKey(key, e.mods, alt);
    }
    if (between(key, Key::Insert, Key::Right)) {
        return alt ? std::nullopt : navigationKey(scan, e.mods.ctrl);
    }
    if (between(key, Key::Keypad0, Key::KeypadEnter)) {
        return keypadKey(e, scan, alt);
    }
    // Alt is tested ahead of Ctrl, so Ctrl+Alt+A gives the same code as Alt+A.
    if (alt) {
        return altKey(key, scan, *info);
    }
    if (e.mods.ctrl) {
        return ctrlKey(key, scan, *info);
    }
    // These keys are decided by the key alone, whether or not the event carries text. Shift+Tab
    // has no character and becomes extended code 15.
    switch (key) {
        case Key::Escape: return character(27, scan);
        case Key::Backspace: return character(8, scan);
        case Key::Tab: return e.mods.shift ? extended(15) : character(9, scan);
        case Key::Return: return character(13, scan);
        default: break;
    }
    // Character keys type what the user's layout says.
    auto code = e.text ? unicodeToCp437(e.text) : std::nullopt;
    // The character comes from the layout and the scan code from the key's position: if the key in
    // the Y place types 'z', the result is 'z' with scan code 0x15. No text, or text outside code
    // page 437, gives nothing.
    return code ? std::optional(character(*code, scan)) : std::nullopt;
}

}  // namespace mendrix
