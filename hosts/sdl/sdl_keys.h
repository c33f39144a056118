// SDL keyboard events as the console's KeyEvents.
//
// Keys are taken by position (the SDL scancode), except the letter keys: a key whose
// keycode in the user's layout is a letter a-z counts as that letter's key, so Ctrl+A and
// Alt+A follow the layout the user sees (on AZERTY the key beside Tab is A). The
// character a press typed comes from the SDL_TEXTINPUT event that SDL queues right after
// its SDL_KEYDOWN; the two become one KeyEvent, so one press is always one key.
//
// Right Alt is AltGr when SDL reports KMOD_MODE, when the layout maps the right Alt key
// to SDLK_MODE (X11 layouts with ISO_Level3_Shift), or when it comes with left Ctrl and
// the press typed a character (how AltGr arrives on Windows); otherwise it is Alt.
#pragma once

#include <SDL.h>

#include <optional>

#include "console/key_event.h"
#include "hosts/common/key_rules.h"

namespace mendrix {

// The physical key of an SDL scancode; Key::Unknown for keys a PC keyboard lacks.
Key keyOfScancode(SDL_Scancode scancode);

// The key of a key event: by scancode, letters by the layout's keycode (layout_keys.h).
Key keyOf(const SDL_Keysym& keysym);

// The modifiers of an SDL modifier state. `typedText`: whether the press typed a character.
KeyModifiers modifiersOf(std::uint16_t mod, bool rightAltIsAltGr, bool typedText);

// Whether the current layout has AltGr on the right Alt key.
bool layoutHasAltGr();

class SdlKeyTranslator {
public:
    // What a keyboard event (key down or up, text input) or a focus loss comes to; nothing
    // for every other event. A key-down takes the text input queued behind it off the SDL
    // event queue.
    std::optional<KeyOutcome> translate(const SDL_Event& event);

    // The window lost the keyboard: key-ups for the modifiers held (see key_rules.h).
    KeyOutcome keyboardLost();

    // For tests: how AltGr is decided; by default from the current layout.
    void setLayoutHasAltGr(bool hasAltGr) { altGrOverride_ = hasAltGr ? 1 : 0; }

private:
    KeyOutcome keyDown(const SDL_KeyboardEvent& key);
    KeyOutcome keyUp(const SDL_KeyboardEvent& key);
    static KeyOutcome text(const char* utf8);
    static HostKeyEvent typedAlone(char32_t ch, std::uint16_t mod);
    bool altGrLayout() const { return altGrOverride_ >= 0 ? altGrOverride_ == 1 : layoutHasAltGr(); }

    KeyRules rules_;
    int altGrOverride_ = -1;
};

}  // namespace mendrix
