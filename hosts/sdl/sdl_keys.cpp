/*
 * Turns SDL keyboard events into the console's key events. The free functions work out a press's
 * key and modifiers; the translator adds the typed character and passes the result through its
 * KeyRules, whose outcome holds what goes to the show. Since a key-down looks for its text at the
 * head of SDL's queue, each event must be translated as soon as it is polled, before the next one
 * is taken off. Text that comes without a press goes to the show past the rules, while a loss of
 * focus is answered by the same rules that saw the presses.
 */
#include "hosts/sdl/sdl_keys.h"

#include <array>

#include "hosts/common/layout_keys.h"
#include "hosts/common/utf8.h"

namespace mendrix {
namespace {

struct ScancodeKey {
    SDL_Scancode scancode;
    Key key;
};

// The order is free, since the entries are only copied into a table indexed by scancode. Two
// scancodes may share a key, as SYSREQ and PRINTSCREEN do, but of two entries for one scancode the
// later would win.
constexpr std::array kScancodeKeys = {
    ScancodeKey{SDL_SCANCODE_ESCAPE, Key::Escape},
    ScancodeKey{SDL_SCANCODE_F1, Key::F1},
    ScancodeKey{SDL_SCANCODE_F2, Key::F2},
    ScancodeKey{SDL_SCANCODE_F3, Key::F3},
    ScancodeKey{SDL_SCANCODE_F4, Key::F4},
    ScancodeKey{SDL_SCANCODE_F5, Key::F5},
    ScancodeKey{SDL_SCANCODE_F6, Key::F6},
    ScancodeKey{SDL_SCANCODE_F7, Key::F7},
    ScancodeKey{SDL_SCANCODE_F8, Key::F8},
    ScancodeKey{SDL_SCANCODE_F9, Key::F9},
    ScancodeKey{SDL_SCANCODE_F10, Key::F10},
    ScancodeKey{SDL_SCANCODE_F11, Key::F11},
    ScancodeKey{SDL_SCANCODE_F12, Key::F12},
    ScancodeKey{SDL_SCANCODE_GRAVE, Key::Grave},
    ScancodeKey{SDL_SCANCODE_1, Key::Digit1},
    ScancodeKey{SDL_SCANCODE_2, Key::Digit2},
    ScancodeKey{SDL_SCANCODE_3, Key::Digit3},
    ScancodeKey{SDL_SCANCODE_4, Key::Digit4},
    ScancodeKey{SDL_SCANCODE_5, Key::Digit5},
    ScancodeKey{SDL_SCANCODE_6, Key::Digit6},
    ScancodeKey{SDL_SCANCODE_7, Key::Digit7},
    ScancodeKey{SDL_SCANCODE_8, Key::Digit8},
    ScancodeKey{SDL_SCANCODE_9, Key::Digit9},
    ScancodeKey{SDL_SCANCODE_0, Key::Digit0},
    ScancodeKey{SDL_SCANCODE_MINUS, Key::Minus},
    ScancodeKey{SDL_SCANCODE_EQUALS, Key::Equals},
    ScancodeKey{SDL_SCANCODE_BACKSPACE, Key::Backspace},
    ScancodeKey{SDL_SCANCODE_TAB, Key::Tab},
    ScancodeKey{SDL_SCANCODE_Q, Key::Q},
    ScancodeKey{SDL_SCANCODE_W, Key::W},
    ScancodeKey{SDL_SCANCODE_E, Key::E},
    ScancodeKey{SDL_SCANCODE_R, Key::R},
    ScancodeKey{SDL_SCANCODE_T, Key::T},
    ScancodeKey{SDL_SCANCODE_Y, Key::Y},
    ScancodeKey{SDL_SCANCODE_U, Key::U},
    ScancodeKey{SDL_SCANCODE_I, Key::I},
    ScancodeKey{SDL_SCANCODE_O, Key::O},
    ScancodeKey{SDL_SCANCODE_P, Key::P},
    ScancodeKey{SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
    ScancodeKey{SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
    ScancodeKey{SDL_SCANCODE_RETURN, Key::Return},
    ScancodeKey{SDL_SCANCODE_A, Key::A},
    ScancodeKey{SDL_SCANCODE_S, Key::S},
    ScancodeKey{SDL_SCANCODE_D, Key::D},
    ScancodeKey{SDL_SCANCODE_F, Key::F},
    ScancodeKey{SDL_SCANCODE_G, Key::G},
    ScancodeKey{SDL_SCANCODE_H, Key::H},
    ScancodeKey{SDL_SCANCODE_J, Key::J},
    ScancodeKey{SDL_SCANCODE_K, Key::K},
    ScancodeKey{SDL_SCANCODE_L, Key::L},
    ScancodeKey{SDL_SCANCODE_SEMICOLON, Key::Semicolon},
    ScancodeKey{SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    ScancodeKey{SDL_SCANCODE_BACKSLASH, Key::Backslash},
    // The ISO key left of Enter sits where the US backslash key reports its scan code.
    ScancodeKey{SDL_SCANCODE_NONUSHASH, Key::Backslash},
    ScancodeKey{SDL_SCANCODE_NONUSBACKSLASH, Key::NonUsBackslash},
    ScancodeKey{SDL_SCANCODE_Z, Key::Z},
    ScancodeKey{SDL_SCANCODE_X, Key::X},
    ScancodeKey{SDL_SCANCODE_C, Key::C},
    ScancodeKey{SDL_SCANCODE_V, Key::V},
    ScancodeKey{SDL_SCANCODE_B, Key::B},
    ScancodeKey{SDL_SCANCODE_N, Key::N},
    ScancodeKey{SDL_SCANCODE_M, Key::M},
    ScancodeKey{SDL_SCANCODE_COMMA, Key::Comma},
    ScancodeKey{SDL_SCANCODE_PERIOD, Key::Period},
    ScancodeKey{SDL_SCANCODE_SLASH, Key::Slash},
    ScancodeKey{SDL_SCANCODE_SPACE, Key::Space},
    ScancodeKey{SDL_SCANCODE_CAPSLOCK, Key::CapsLock},
    ScancodeKey{SDL_SCANCODE_NUMLOCKCLEAR, Key::NumLock},
    ScancodeKey{SDL_SCANCODE_SCROLLLOCK, Key::ScrollLock},
    ScancodeKey{SDL_SCANCODE_PRINTSCREEN, Key::PrintScreen},
    ScancodeKey{SDL_SCANCODE_SYSREQ, Key::PrintScreen},
    ScancodeKey{SDL_SCANCODE_PAUSE, Key::Pause},
    ScancodeKey{SDL_SCANCODE_INSERT, Key::Insert},
    ScancodeKey{SDL_SCANCODE_DELETE, Key::Delete},
    ScancodeKey{SDL_SCANCODE_HOME, Key::Home},
    ScancodeKey{SDL_SCANCODE_END, Key::End},
    ScancodeKey{SDL_SCANCODE_PAGEUP, Key::PageUp},
    ScancodeKey{SDL_SCANCODE_PAGEDOWN, Key::PageDown},
    ScancodeKey{SDL_SCANCODE_UP, Key::Up},
    ScancodeKey{SDL_SCANCODE_DOWN, Key::Down},
    ScancodeKey{SDL_SCANCODE_LEFT, Key::Left},
    ScancodeKey{SDL_SCANCODE_RIGHT, Key::Right},
    ScancodeKey{SDL_SCANCODE_KP_0, Key::Keypad0},
    ScancodeKey{SDL_SCANCODE_KP_1, Key::Keypad1},
    ScancodeKey{SDL_SCANCODE_KP_2, Key::Keypad2},
    ScancodeKey{SDL_SCANCODE_KP_3, Key::Keypad3},
    ScancodeKey{SDL_SCANCODE_KP_4, Key::Keypad4},
    ScancodeKey{SDL_SCANCODE_KP_5, Key::Keypad5},
    ScancodeKey{SDL_SCANCODE_KP_6, Key::Keypad6},
    ScancodeKey{SDL_SCANCODE_KP_7, Key::Keypad7},
    ScancodeKey{SDL_SCANCODE_KP_8, Key::Keypad8},
    ScancodeKey{SDL_SCANCODE_KP_9, Key::Keypad9},
    ScancodeKey{SDL_SCANCODE_KP_PERIOD, Key::KeypadPeriod},
    ScancodeKey{SDL_SCANCODE_KP_DIVIDE, Key::KeypadDivide},
    ScancodeKey{SDL_SCANCODE_KP_MULTIPLY, Key::KeypadMultiply},
    ScancodeKey{SDL_SCANCODE_KP_MINUS, Key::KeypadMinus},
    ScancodeKey{SDL_SCANCODE_KP_PLUS, Key::KeypadPlus},
    ScancodeKey{SDL_SCANCODE_KP_ENTER, Key::KeypadEnter},
    ScancodeKey{SDL_SCANCODE_LSHIFT, Key::LeftShift},
    ScancodeKey{SDL_SCANCODE_RSHIFT, Key::RightShift},
    ScancodeKey{SDL_SCANCODE_LCTRL, Key::LeftCtrl},
    ScancodeKey{SDL_SCANCODE_RCTRL, Key::RightCtrl},
    ScancodeKey{SDL_SCANCODE_LALT, Key::LeftAlt},
    ScancodeKey{SDL_SCANCODE_RALT, Key::RightAlt},
    ScancodeKey{SDL_SCANCODE_LGUI, Key::LeftGui},
    ScancodeKey{SDL_SCANCODE_RGUI, Key::RightGui},
    ScancodeKey{SDL_SCANCODE_APPLICATION, Key::Menu},
};

constexpr std::array<Key, SDL_NUM_SCANCODES> makeScancodeTable() {
    // Value-initialised, so a scancode without an entry holds the Key whose value is 0. The
    // Key::Unknown that keyOfScancode owes for such keys rests on Unknown being that value.
    std::array<Key, SDL_NUM_SCANCODES> table{};
    for (const ScancodeKey& entry : kScancodeKeys) {
        table[static_cast<std::size_t>(entry.scancode)] = entry.key;
    }
    return table;
}

// Built at compile time: a lookup is a single index, and an entry beyond the table would not
// compile.
constexpr auto kScancodeTable = makeScancodeTable();

}  // namespace

Key keyOfScancode(SDL_Scancode scancode) {
    // Unsigned, so a negative value becomes a huge one and the single comparison below turns away
    // both ends.
    const auto i = static_cast<std::size_t>(scancode);
    return i < kScancodeTable.size() ? kScancodeTable[i] : Key::Unknown;
}

Key keyOf(const SDL_Keysym& keysym) {
    // Keycodes of characters are their Unicode values; others lie beyond them.
    const bool character = keysym.sym > 0 && keysym.sym < 0x110000;
    // On AZERTY the key beside Tab has the scancode of Q and the keycode 'a' (0x61), so Key::Q and
    // 'a' go in and Key::A comes out. F1's keycode, 0x4000003A, is no character and goes in as 0,
    // which leaves the position to decide.
    return keyInLayout(keyOfScancode(keysym.scancode), character ? static_cast<char32_t>(keysym.sym) : 0);
}

KeyModifiers modifiersOf(std::uint16_t mod, bool rightAltIsAltGr, bool typedText) {
    KeyModifiers mods;
    mods.shift = (mod & KMOD_SHIFT) != 0;
    mods.ctrl = (mod & KMOD_CTRL) != 0;
    // Left Alt only: what right Alt means is settled last, because it can also take back the Ctrl
    // set above.
    mods.alt = (mod & KMOD_LALT) != 0;
    mods.altGr = (mod & KMOD_MODE) != 0;
    mods.numLock = (mod & KMOD_NUM) != 0;
    mods.capsLock = (mod & KMOD_CAPS) != 0;
    if ((mod & KMOD_RALT) != 0) {
        // Where the layout itself has AltGr, a Ctrl held with it is a real one and stays set.
        // Otherwise the test is for left Ctrl alone: left Ctrl and right Alt typing '@' give just
        // altGr, the same pair typing nothing gives ctrl and alt, and so does any combination with
        // right Ctrl.
        if (rightAltIsAltGr) {
            mods.altGr = true;
        } else if ((mod & KMOD_CTRL) == KMOD_LCTRL && typedText) {
            // Left Ctrl with right Alt that typed a character: AltGr, not Ctrl+Alt.
            mods.altGr = true;
            mods.ctrl = false;
        } else {
            mods.alt = true;
        }
    }
    return mods;
}

bool layoutHasAltGr() {
    // Asked anew on each call, so a change of layout counts from the next key event on.
    return SDL_GetKeyFromScancode(SDL_SCANCODE_RALT) == SDLK_MODE;
}

// No value means the event is not the keyboard's business. That differs from an outcome with an
// empty forShow, which is a key event that was taken but has nothing for the show.
std::optional<KeyOutcome> SdlKeyTranslator::translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: return keyDown(event.key);
        case SDL_KEYUP: return keyUp(event.key);
        case SDL_TEXTINPUT: return text(event.text.text);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                return keyboardLost();
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

KeyOutcome SdlKeyTranslator::keyDown(const SDL_KeyboardEvent& key) {
    // The characters this press typed, if SDL queued them right behind it.
    std::u32string typed;
    SDL_Event next;
    // Peeks at the head of the queue whatever its type. Asking for text input only could find text
    // further back that belongs to a later press. Nothing is pumped here, so only text already
    // queued is seen.
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT) {
        // Takes off the event just peeked at. Left in the queue, it would come back through text()
        // and type the character a second time.
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        typed = decodeUtf8(next.text.text);
    }

    KeyEvent event;
    event.key = keyOf(key.keysym);
    event.down = true;
    event.repeat = key.repeat != 0;
    // Needs `typed` settled first, since whether the press typed something can decide between
    // AltGr and Ctrl+Alt.
    event.mods = modifiersOf(key.keysym.mod, altGrLayout(), !typed.empty());
    // The first character rides on the press itself; 0 stands for a press that typed nothing.
    event.text = typed.empty() ? 0 : typed.front();
    KeyOutcome outcome = rules_.take(event, SDL_GetScancodeName(key.keysym.scancode));
    if (outcome.forShow.empty()) {
        return outcome;  // the host's own key: what it typed goes with it
    }
    // Any further characters (an input method committing several at once) each type a
    // key of their own.
    for (std::size_t i = 1; i < typed.size(); ++i) {
        // For three characters typed at once, the first went with the press above, and the second
        // and third follow here in order, without a physical key.
        outcome.forShow.push_back(typedAlone(typed[i], key.keysym.mod));
    }
    return outcome;
}

KeyOutcome SdlKeyTranslator::keyUp(const SDL_KeyboardEvent& key) {
    KeyEvent event;
    event.key = keyOf(key.keysym);
    event.down = false;
    // A release types nothing, so the queue is left alone and typedText is false.
    event.mods = modifiersOf(key.keysym.mod, altGrLayout(), false);
    return rules_.take(event, SDL_GetScancodeName(key.keysym.scancode));
}

KeyOutcome SdlKeyTranslator::text(const char* utf8) {
    // Text with no key press in front of it: an input method, a compose sequence.
    KeyOutcome outcome;
    for (char32_t ch : decodeUtf8(utf8)) {
        // A text event carries no modifier state, so the current one is asked for. The rules are
        // passed by, so typed text cannot set off one of the host's own keys.
        outcome.forShow.push_back(typedAlone(ch, static_cast<std::uint16_t>(SDL_GetModState())));
    }
    return outcome;
}

HostKeyEvent SdlKeyTranslator::typedAlone(char32_t ch, std::uint16_t mod) {
    KeyEvent event;
    // No physical key can be named for such a character, so whoever receives the event has only
    // its text to go by.
    event.key = Key::Unknown;
    event.down = true;
    // Only the lock states: the character is what was typed, whatever else is held.
    event.mods.numLock = (mod & KMOD_NUM) != 0;
    event.mods.capsLock = (mod & KMOD_CAPS) != 0;
    event.text = ch;
    return {event, {}};
}

KeyOutcome SdlKeyTranslator::keyboardLost() {
    // The focus event brings no modifier state either; the locks are read as they stand now.
    const auto mod = static_cast<std::uint16_t>(SDL_GetModState());
    return rules_.keyboardLost((mod & KMOD_NUM) != 0, (mod & KMOD_CAPS) != 0);
}

}  // namespace mendrix
