// The page's keyboard, taps and controls, handed over by the page one input at a time as
// the browser reports them: what the page is to do with each (leave it to the browser or
// take it, switch full screen, start the show again), and the key events it makes for the
// show, held until the host takes them.
//
// The browser keeps its own keys: its shortcuts, Tab and Shift+Tab (the focus moves on as
// on any page), the zoom keys, Alt+Left and Alt+Right, reload; and Space or Enter on one of
// the page's buttons, which press it. A tap on the picture is Space, pressed and let go;
// the "End the show" control is Escape. Once the show has ended, a key or a tap starts the
// next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hosts/web/web_keys.h"

namespace mendrix {

class WebKeyboard {
public:
    // The most events held for the show; further ones are dropped, as a PC keyboard drops
    // keys typed beyond its buffer.
    static constexpr std::size_t kMostHeld = 256;

    // One input of the page: `type` kWebKeyDown..., `flags` kWebShift... (web_bridge.txt),
    // `code` and `key` the KeyboardEvent's. Returns the page's answer, kWebTaken... bits.
    std::int32_t input(std::int32_t type, std::int32_t flags, std::string_view code, std::string_view key);

    // A run of the show takes the page's keys from now on (nothing held from before), or
    // no longer: the show has ended.
    void runStarts();
    void runEnds();

    // The events for the show, oldest first; none are held after.
    std::vector<HostKeyEvent> take();

private:
    std::int32_t keyEvent(const DomKey& dom);
    // A press and its release of the key at `code` with the value `key`, no modifiers.
    std::int32_t press(std::string_view code, std::string_view key);
    std::int32_t hold(KeyOutcome outcome);

    DomKeyTranslator translator_;
    std::vector<HostKeyEvent> held_;
    bool running_ = false;
    bool numLock_ = false;  // the lock states of the last key event
    bool capsLock_ = false;
};

}  // namespace mendrix
