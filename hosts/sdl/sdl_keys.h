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

#include <bitset>
#include <string>

#include "console/key_event.h"
#include "hosts/common/held_modifiers.h"

namespace mendrix {

// The physical key of an SDL scancode; Key::Unknown for keys a PC keyboard lacks.
Key keyOfScancode(SDL_Scancode scancode);

// The key of a key event: by scancode, letters by the layout's keycode.
Key keyOf(const SDL_Keysym& keysym);

// The modifiers of an SDL modifier state. `typedText`: whether the press typed a character.
KeyModifiers modifiersOf(std::uint16_t mod, bool rightAltIsAltGr, bool typedText);

// Whether the current layout has AltGr on the right Alt key.
bool layoutHasAltGr();

// Where translated key events go.
class KeySink {
public:
    virtual void keyEvent(const KeyEvent& event, SDL_Scancode scancode) = 0;
    // Alt+Enter: the host switches between window and full screen; the show never sees it.
    virtual void toggleFullScreen() = 0;

protected:
    ~KeySink() = default;
};

class KeyTranslator {
public:
    // Takes the keyboard events (key down and up, text input) and focus loss; returns
    // false for every other event. A key-down takes the text input queued behind it off
    // the SDL event queue.
    bool handle(const SDL_Event& event, KeySink& sink);

    // Key-up events for every Shift, Ctrl, Alt or Windows key seen going down and not yet
    // up, so that none stays held after the window lost the keyboard.
    void releaseModifiers(KeySink& sink);

    // For tests: how AltGr is decided; by default from the current layout.
    void setLayoutHasAltGr(bool hasAltGr) { altGrOverride_ = hasAltGr ? 1 : 0; }

private:
    void keyDown(const SDL_KeyboardEvent& key, KeySink& sink);
    void keyUp(const SDL_KeyboardEvent& key, KeySink& sink);
    void text(const char* utf8, KeySink& sink);
    void typedAlone(char32_t ch, std::uint16_t mod, KeySink& sink);
    bool altGrLayout() const { return altGrOverride_ >= 0 ? altGrOverride_ == 1 : layoutHasAltGr(); }

    HeldModifiers heldModifiers_;
    std::bitset<SDL_NUM_SCANCODES> eaten_;  // key-downs consumed whose key-up is consumed too
    int altGrOverride_ = -1;
};

}  // namespace mendrix
