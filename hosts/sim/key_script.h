// Scripts of timed key presses for the simulated host, with keys named as SDL names them:
//   "6.0:space,20.5:Escape,7:shift+Tab,8:ctrl+c,9-12.5:a"
// Each item is TIME:KEY, a press at TIME seconds, or FROM-TO:KEY, the key held down from
// FROM to TO with the keyboard's automatic repeat. Modifiers go before the key: shift+,
// ctrl+, alt+, altgr+. Keys go by SDL's names ("Keypad +", "Left Shift", "F1", "A"),
// which ignore case and blanks ("Page Up" = "pageup"); "comma" and "plus" stand for the
// comma key and the + of Shift and =, which the script's own punctuation would hide.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_event.h"
#include "console/outcome.h"
#include "hosts/sim/sim_host.h"

namespace mendrix {

// A number of seconds written as a decimal number, 0 to 10,000,000, or nothing; the
// script's times and those of mendrix-sim's command line.
std::optional<double> parseSeconds(std::string_view text);
// Seconds as nanoseconds, to the nearest.
std::int64_t nanosOfSeconds(double seconds);

// A key by name, and what a US layout types with it.
struct KeyName {
    std::string_view name;  // as SDL spells it
    Key key;
    char plain;              // what the key types, 0 for nothing
    char shifted;            // ... with Shift
    bool withShift = false;  // the name stands for the key with Shift held ("plus")
};

// Every name of a key of a PC keyboard, each key's own name first.
std::span<const KeyName> keyNames();
// A key's own name, as SDL spells it; empty for Key::Unknown.
std::string_view keyName(Key key);

// The key press a name stands for, with the character a US layout types with it. The
// names SDL gives to keys a PC keyboard lacks (F13, Mute, ...) press Key::Unknown.
std::optional<KeyEvent> namedKeyPress(std::string_view name);

// A script: its presses as events in time order, its FROM-TO items as held keys, whose
// events the simulated host makes as time passes (a hold of hours costs no memory).
struct KeyScript {
    std::vector<TimedKeyEvent> presses;
    std::vector<HeldKey> holds;
};

// The script, or what is wrong with it.
Outcome<KeyScript> parseKeyScript(std::string_view script);

// The events of one press at `at`: down, then up 80 ms later.
std::vector<TimedKeyEvent> pressAt(std::int64_t at, const KeyEvent& press);

}  // namespace mendrix
