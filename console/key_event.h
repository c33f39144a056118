// The host-neutral key event: which physical key, which modifiers, what it typed.
// Every host turns its own keyboard events into these; the console turns them into
// the character and scan codes of the PC BIOS keyboard service.
#pragma once

#include <cstdint>

namespace mendrix {

// Physical keys of a PC/AT enhanced keyboard, by position (US names).
enum class Key : std::uint8_t {
    Unknown,
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Grave,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Minus,
    Equals,
    Backspace,
    Tab,
    Q,
    W,
    E,
    R,
    T,
    Y,
    U,
    I,
    O,
    P,
    LeftBracket,
    RightBracket,
    Return,
    A,
    S,
    D,
    F,
    G,
    H,
    J,
    K,
    L,
    Semicolon,
    Apostrophe,
    Backslash,
    NonUsBackslash,
    Z,
    X,
    C,
    V,
    B,
    N,
    M,
    Comma,
    Period,
    Slash,
    Space,
    CapsLock,
    NumLock,
    ScrollLock,
    PrintScreen,
    Pause,
    // The separate cursor and editing block of an enhanced keyboard.
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    // The numeric keypad.
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadPeriod,
    KeypadDivide,
    KeypadMultiply,
    KeypadMinus,
    KeypadPlus,
    KeypadEnter,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    LeftGui,
    RightGui,
    Menu,
};

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;    // left Alt, or right Alt where it is not AltGr
    bool altGr = false;  // right Alt acting as AltGr on layouts that have it
    bool numLock = false;
    bool capsLock = false;
};

struct KeyEvent {
    Key key = Key::Unknown;
    bool down = true;
    bool repeat = false;  // an automatic repeat of a held key
    KeyModifiers mods;
    // The character the user's keyboard layout typed with this press, as Unicode, or 0.
    char32_t text = 0;
};

}  // namespace mendrix
