/*
 * Turns browser key events into console key events and passes them through the shared key rules. A
 * key's position comes from a table of codes, its letter from the layout's key value, and keyOf
 * joins the two. DomKeyTranslator::translate builds the event with its modifiers and typed
 * character and returns what the rules make of it. keepRelease and keyboardLost act on the same
 * rules object, so presses, kept releases and a lost keyboard have to go through one translator to
 * be seen together.
 */
#include "hosts/web/web_keys.h"

#include <array>
#include <string>

#include "hosts/common/layout_keys.h"
#include "hosts/common/utf8.h"

namespace mendrix {
namespace {

// The view points at a string literal, so an entry can stand in a constexpr table without owning
// its text.
struct CodeKey {
    std::string_view code;
    Key key;
};

// Only an exact match counts and the array's size is deduced, so a row can be added anywhere as
// long as its code is new; of two rows with one code the first would win. Two codes may share a
// key, as MetaLeft and OSLeft do.
constexpr std::array kCodeKeys = {
    CodeKey{"Escape", Key::Escape},
    CodeKey{"F1", Key::F1},
    CodeKey{"F2", Key::F2},
    CodeKey{"F3", Key::F3},
    CodeKey{"F4", Key::F4},
    CodeKey{"F5", Key::F5},
    CodeKey{"F6", Key::F6},
    CodeKey{"F7", Key::F7},
    CodeKey{"F8", Key::F8},
    CodeKey{"F9", Key::F9},
    CodeKey{"F10", Key::F10},
    CodeKey{"F11", Key::F11},
    CodeKey{"F12", Key::F12},
    CodeKey{"Backquote", Key::Grave},
    CodeKey{"Digit1", Key::Digit1},
    CodeKey{"Digit2", Key::Digit2},
    CodeKey{"Digit3", Key::Digit3},
    CodeKey{"Digit4", Key::Digit4},
    CodeKey{"Digit5", Key::Digit5},
    CodeKey{"Digit6", Key::Digit6},
    CodeKey{"Digit7", Key::Digit7},
    CodeKey{"Digit8", Key::Digit8},
    CodeKey{"Digit9", Key::Digit9},
    CodeKey{"Digit0", Key::Digit0},
    CodeKey{"Minus", Key::Minus},
    CodeKey{"Equal", Key::Equals},
    CodeKey{"Backspace", Key::Backspace},
    CodeKey{"Tab", Key::Tab},
    CodeKey{"KeyQ", Key::Q},
    CodeKey{"KeyW", Key::W},
    CodeKey{"KeyE", Key::E},
    CodeKey{"KeyR", Key::R},
    CodeKey{"KeyT", Key::T},
    CodeKey{"KeyY", Key::Y},
    CodeKey{"KeyU", Key::U},
    CodeKey{"KeyI", Key::I},
    CodeKey{"KeyO", Key::O},
    CodeKey{"KeyP", Key::P},
    CodeKey{"BracketLeft", Key::LeftBracket},
    CodeKey{"BracketRight", Key::RightBracket},
    CodeKey{"Enter", Key::Return},
    CodeKey{"KeyA", Key::A},
    CodeKey{"KeyS", Key::S},
    CodeKey{"KeyD", Key::D},
    CodeKey{"KeyF", Key::F},
    CodeKey{"KeyG", Key::G},
    CodeKey{"KeyH", Key::H},
    CodeKey{"KeyJ", Key::J},
    CodeKey{"KeyK", Key::K},
    CodeKey{"KeyL", Key::L},
    CodeKey{"Semicolon", Key::Semicolon},
    CodeKey{"Quote", Key::Apostrophe},
    CodeKey{"Backslash", Key::Backslash},
    CodeKey{"IntlBackslash", Key::NonUsBackslash},
    CodeKey{"KeyZ", Key::Z},
    CodeKey{"KeyX", Key::X},
    CodeKey{"KeyC", Key::C},
    CodeKey{"KeyV", Key::V},
    CodeKey{"KeyB", Key::B},
    CodeKey{"KeyN", Key::N},
    CodeKey{"KeyM", Key::M},
    CodeKey{"Comma", Key::Comma},
    CodeKey{"Period", Key::Period},
    CodeKey{"Slash", Key::Slash},
    CodeKey{"Space", Key::Space},
    CodeKey{"CapsLock", Key::CapsLock},
    CodeKey{"NumLock", Key::NumLock},
    CodeKey{"ScrollLock", Key::ScrollLock},
    CodeKey{"PrintScreen", Key::PrintScreen},
    CodeKey{"Pause", Key::Pause},
    CodeKey{"Insert", Key::Insert},
    CodeKey{"Delete", Key::Delete},
    CodeKey{"Home", Key::Home},
    CodeKey{"End", Key::End},
    CodeKey{"PageUp", Key::PageUp},
    CodeKey{"PageDown", Key::PageDown},
    CodeKey{"ArrowUp", Key::Up},
    CodeKey{"ArrowDown", Key::Down},
    CodeKey{"ArrowLeft", Key::Left},
    CodeKey{"ArrowRight", Key::Right},
    CodeKey{"Numpad0", Key::Keypad0},
    CodeKey{"Numpad1", Key::Keypad1},
    CodeKey{"Numpad2", Key::Keypad2},
    CodeKey{"Numpad3", Key::Keypad3},
    CodeKey{"Numpad4", Key::Keypad4},
    CodeKey{"Numpad5", Key::Keypad5},
    CodeKey{"Numpad6", Key::Keypad6},
    CodeKey{"Numpad7", Key::Keypad7},
    CodeKey{"Numpad8", Key::Keypad8},
    CodeKey{"Numpad9", Key::Keypad9},
    CodeKey{"NumpadDecimal", Key::KeypadPeriod},
    CodeKey{"NumpadDivide", Key::KeypadDivide},
    CodeKey{"NumpadMultiply", Key::KeypadMultiply},
    CodeKey{"NumpadSubtract", Key::KeypadMinus},
    CodeKey{"NumpadAdd", Key::KeypadPlus},
    CodeKey{"NumpadEnter", Key::KeypadEnter},
    CodeKey{"ShiftLeft", Key::LeftShift},
    CodeKey{"ShiftRight", Key::RightShift},
    CodeKey{"ControlLeft", Key::LeftCtrl},
    CodeKey{"ControlRight", Key::RightCtrl},
    CodeKey{"AltLeft", Key::LeftAlt},
    CodeKey{"AltRight", Key::RightAlt},
    CodeKey{"MetaLeft", Key::LeftGui},
    CodeKey{"MetaRight", Key::RightGui},
    // Older browsers' names for the Windows keys.
    CodeKey{"OSLeft", Key::LeftGui},
    CodeKey{"OSRight", Key::RightGui},
    CodeKey{"ContextMenu", Key::Menu},
};

}  // namespace

Key keyOfCode(std::string_view code) {
    for (const CodeKey& entry : kCodeKeys) {
        if (entry.code == code) {
            return entry.key;
        }
    }
    // Codes outside the table end here, F13 or BrowserBack for example.
    return Key::Unknown;
}

char32_t characterOfKeyValue(std::string_view key) {
    // One whole character, and nothing else: named values such as "Enter" have several.
    const std::u32string characters = decodeUtf8(key);
    // The byte count has to match too: "é" is one character of two bytes and passes, while "Enter"
    // gives five characters and an empty value none, so both come to 0. Comparing lengths also
    // turns away a value whose single decoded character does not account for exactly the bytes
    // given.
    if (characters.size() != 1 || utf8Length(characters[0]) != key.size()) {
        return 0;
    }
    return characters[0];
}

Key keyOf(const DomKey& dom) {
    return keyInLayout(keyOfCode(dom.code), characterOfKeyValue(dom.key));
}

KeyOutcome DomKeyTranslator::translate(const DomKey& dom) {
    KeyEvent event;
    event.key = keyOf(dom);
    event.down = dom.down;
    // A release is never a repeat, whatever flag came with it.
    event.repeat = dom.down && dom.repeat;
    event.mods.shift = dom.shift;
    event.mods.ctrl = dom.ctrl;
    event.mods.alt = dom.alt;
    event.mods.numLock = dom.numLock;
    event.mods.capsLock = dom.capsLock;
    // AltGr typing a character on Windows arrives with ctrl, alt and altGraph set and leaves with
    // altGr alone. The inner test reads dom.alt because event.mods.alt has been cleared by then;
    // with altGraph and ctrl but no alt, ctrl stays set.
    if (dom.altGraph) {
        event.mods.altGr = true;
        event.mods.alt = false;
        if (dom.ctrl && dom.alt) {
            event.mods.ctrl = false;  // Windows reports AltGr as Ctrl+Alt
        }
    }
    // Only a press types; a release carries 0 as its text.
    event.text = dom.down ? characterOfKeyValue(dom.key) : 0;
    // DomKey holds only views of the text, so the code is handed on as a string of its own.
    return rules_.take(event, std::string(dom.code));
}

void DomKeyTranslator::keepRelease(const DomKey& dom) {
    // Goes through keyOf as translate does, so that a kept press and its later release are named
    // by the same mapping.
    rules_.keepRelease(keyOf(dom));
}

KeyOutcome DomKeyTranslator::keyboardLost(bool numLock, bool capsLock) {
    // There is no key event here to read the lock states from, so the caller supplies them.
    return rules_.keyboardLost(numLock, capsLock);
}

}  // namespace mendrix
