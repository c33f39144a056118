/*
 * Turns a text script such as "1:a,2-3:Left" into timed key events for the console. The parser
 * cuts the text into items, has the name looked up in a table of keys and the time read as
 * seconds, and stores nanoseconds. An item with one time becomes a press and its release in a list
 * sorted by time; an item with a range becomes a hold, kept in a list of its own. The first item
 * that can't be read ends the parse with a message and no partial script.
 */
#include "hosts/sim/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace mendrix {
namespace {

// 80 ms in nanoseconds, the time between the two events of pressAt. A hold takes its length from
// the script instead.
constexpr std::int64_t kPressLength = 80'000'000;

// Both sides of a name comparison go through this, so "Left Shift", "leftshift" and "LEFT SHIFT"
// are one name. Only the space is dropped; a tab stays and makes the name unknown. The cast to
// unsigned char is needed because tolower is undefined for the negative values a plain char can
// hold.
std::string folded(std::string_view name) {
    std::string out;
    for (char ch : name) {
        if (ch != ' ') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    return out;
}

// SDL's name of every key of a PC keyboard, each key's own name first, then the other
// names that stand for it; then the names SDL gives to keys a PC keyboard lacks.
constexpr std::array kKeyNames = {
    KeyName{"Escape", Key::Escape, 0, 0},
    KeyName{"F1", Key::F1, 0, 0},
    KeyName{"F2", Key::F2, 0, 0},
    KeyName{"F3", Key::F3, 0, 0},
    KeyName{"F4", Key::F4, 0, 0},
    KeyName{"F5", Key::F5, 0, 0},
    KeyName{"F6", Key::F6, 0, 0},
    KeyName{"F7", Key::F7, 0, 0},
    KeyName{"F8", Key::F8, 0, 0},
    KeyName{"F9", Key::F9, 0, 0},
    KeyName{"F10", Key::F10, 0, 0},
    KeyName{"F11", Key::F11, 0, 0},
    KeyName{"F12", Key::F12, 0, 0},
    KeyName{"`", Key::Grave, '`', '~'},
    KeyName{"1", Key::Digit1, '1', '!'},
    KeyName{"2", Key::Digit2, '2', '@'},
    KeyName{"3", Key::Digit3, '3', '#'},
    KeyName{"4", Key::Digit4, '4', '$'},
    KeyName{"5", Key::Digit5, '5', '%'},
    KeyName{"6", Key::Digit6, '6', '^'},
    KeyName{"7", Key::Digit7, '7', '&'},
    KeyName{"8", Key::Digit8, '8', '*'},
    KeyName{"9", Key::Digit9, '9', '('},
    KeyName{"0", Key::Digit0, '0', ')'},
    KeyName{"-", Key::Minus, '-', '_'},
    KeyName{"=", Key::Equals, '=', '+'},
    KeyName{"Backspace", Key::Backspace, 0, 0},
    KeyName{"Tab", Key::Tab, 0, 0},
    KeyName{"Q", Key::Q, 'q', 'Q'},
    KeyName{"W", Key::W, 'w', 'W'},
    KeyName{"E", Key::E, 'e', 'E'},
    KeyName{"R", Key::R, 'r', 'R'},
    KeyName{"T", Key::T, 't', 'T'},
    KeyName{"Y", Key::Y, 'y', 'Y'},
    KeyName{"U", Key::U, 'u', 'U'},
    KeyName{"I", Key::I, 'i', 'I'},
    KeyName{"O", Key::O, 'o', 'O'},
    KeyName{"P", Key::P, 'p', 'P'},
    KeyName{"[", Key::LeftBracket, '[', '{'},
    KeyName{"]", Key::RightBracket, ']', '}'},
    KeyName{"Return", Key::Return, 0, 0},
    KeyName{"A", Key::A, 'a', 'A'},
    KeyName{"S", Key::S, 's', 'S'},
    KeyName{"D", Key::D, 'd', 'D'},
    KeyName{"F", Key::F, 'f', 'F'},
    KeyName{"G", Key::G, 'g', 'G'},
    KeyName{"H", Key::H, 'h', 'H'},
    KeyName{"J", Key::J, 'j', 'J'},
    KeyName{"K", Key::K, 'k', 'K'},
    KeyName{"L", Key::L, 'l', 'L'},
    KeyName{";", Key::Semicolon, ';', ':'},
    KeyName{"'", Key::Apostrophe, '\'', '"'},
    KeyName{"\\", Key::Backslash, '\\', '|'},
    // SDL has no name for the ISO key between left Shift and Z; this is its scancode's.
    KeyName{"NonUSBackslash", Key::NonUsBackslash, '\\', '|'},
    KeyName{"Z", Key::Z, 'z', 'Z'},
    KeyName{"X", Key::X, 'x', 'X'},
    KeyName{"C", Key::C, 'c', 'C'},
    KeyName{"V", Key::V, 'v', 'V'},
    KeyName{"B", Key::B, 'b', 'B'},
    KeyName{"N", Key::N, 'n', 'N'},
    KeyName{"M", Key::M, 'm', 'M'},
    KeyName{",", Key::Comma, ',', '<'},
    KeyName{".", Key::Period, '.', '>'},
    KeyName{"/", Key::Slash, '/', '?'},
    KeyName{"Space", Key::Space, ' ', ' '},
    KeyName{"CapsLock", Key::CapsLock, 0, 0},
    KeyName{"Numlock", Key::NumLock, 0, 0},
    KeyName{"ScrollLock", Key::ScrollLock, 0, 0},
    KeyName{"PrintScreen", Key::PrintScreen, 0, 0},
    KeyName{"Pause", Key::Pause, 0, 0},
    KeyName{"Insert", Key::Insert, 0, 0},
    KeyName{"Delete", Key::Delete, 0, 0},
    KeyName{"Home", Key::Home, 0, 0},
    KeyName{"End", Key::End, 0, 0},
    KeyName{"PageUp", Key::PageUp, 0, 0},
    KeyName{"PageDown", Key::PageDown, 0, 0},
    KeyName{"Up", Key::Up, 0, 0},
    KeyName{"Down", Key::Down, 0, 0},
    KeyName{"Left", Key::Left, 0, 0},
    KeyName{"Right", Key::Right, 0, 0},
    KeyName{"Keypad 0", Key::Keypad0, 0, 0},
    KeyName{"Keypad 1", Key::Keypad1, 0, 0},
    KeyName{"Keypad 2", Key::Keypad2, 0, 0},
    KeyName{"Keypad 3", Key::Keypad3, 0, 0},
    KeyName{"Keypad 4", Key::Keypad4, 0, 0},
    KeyName{"Keypad 5", Key::Keypad5, 0, 0},
    KeyName{"Keypad 6", Key::Keypad6, 0, 0},
    KeyName{"Keypad 7", Key::Keypad7, 0, 0},
    KeyName{"Keypad 8", Key::Keypad8, 0, 0},
    KeyName{"Keypad 9", Key::Keypad9, 0, 0},
    KeyName{"Keypad .", Key::KeypadPeriod, 0, 0},
    KeyName{"Keypad /", Key::KeypadDivide, 0, 0},
    KeyName{"Keypad *", Key::KeypadMultiply, 0, 0},
    KeyName{"Keypad -", Key::KeypadMinus, 0, 0},
    KeyName{"Keypad +", Key::KeypadPlus, 0, 0},
    KeyName{"Keypad Enter", Key::KeypadEnter, 0, 0},
    KeyName{"Left Shift", Key::LeftShift, 0, 0},
    KeyName{"Right Shift", Key::RightShift, 0, 0},
    KeyName{"Left Ctrl", Key::LeftCtrl, 0, 0},
    KeyName{"Right Ctrl", Key::RightCtrl, 0, 0},
    KeyName{"Left Alt", Key::LeftAlt, 0, 0},
    KeyName{"Right Alt", Key::RightAlt, 0, 0},
    KeyName{"Left GUI", Key::LeftGui, 0, 0},
    KeyName{"Right GUI", Key::RightGui, 0, 0},
    KeyName{"Application", Key::Menu, 0, 0},
    // SDL's other names for the same keys: the ISO key left of Enter reports the
    // backslash key's code, SysReq is Alt+PrintScreen.
    KeyName{"#", Key::Backslash, '\\', '|'},
    KeyName{"SysReq", Key::PrintScreen, 0, 0},
    // The script's own: shorter names, names SDL used before, the left key of a pair, and
    // words for what the script's punctuation would hide (',' ends an item, '+' joins a
    // modifier): "comma" is the comma key, "plus" the + that Shift and = type.
    KeyName{"Esc", Key::Escape, 0, 0},
    KeyName{"Enter", Key::Return, 0, 0},
    KeyName{"NumLockClear", Key::NumLock, 0, 0},
    KeyName{"Menu", Key::Menu, 0, 0},
    KeyName{"Shift", Key::LeftShift, 0, 0},
    KeyName{"Ctrl", Key::LeftCtrl, 0, 0},
    KeyName{"Alt", Key::LeftAlt, 0, 0},
    KeyName{"comma", Key::Comma, ',', '<'},
    KeyName{"plus", Key::Equals, '+', '+', true},
    KeyName{"Keypad plus", Key::KeypadPlus, 0, 0},
};

// SDL's names of the keys a PC keyboard lacks. A press of one reaches the console as a
// key it does not know, as it would from SDL.
constexpr std::array kKeysBeyondThePc = {"Power",
                                         "Keypad =",
                                         "F13",
                                         "F14",
                                         "F15",
                                         "F16",
                                         "F17",
                                         "F18",
                                         "F19",
                                         "F20",
                                         "F21",
                                         "F22",
                                         "F23",
                                         "F24",
                                         "Execute",
                                         "Help",
                                         "Select",
                                         "Stop",
                                         "Again",
                                         "Undo",
                                         "Cut",
                                         "Copy",
                                         "Paste",
                                         "Find",
                                         "Mute",
                                         "VolumeUp",
                                         "VolumeDown",
                                         "Keypad = (AS400)",
                                         "Keypad ,",
                                         "Keypad comma",
                                         "AltErase",
                                         "Cancel",
                                         "Clear",
                                         "Prior",
                                         "Separator",
                                         "Out",
                                         "Oper",
                                         "Clear / Again",
                                         "CrSel",
                                         "ExSel",
                                         "Keypad 00",
                                         "Keypad 000",
                                         "ThousandsSeparator",
                                         "DecimalSeparator",
                                         "CurrencyUnit",
                                         "CurrencySubUnit",
                                         "Keypad (",
                                         "Keypad )",
                                         "Keypad {",
                                         "Keypad }",
                                         "Keypad Tab",
                                         "Keypad Backspace",
                                         "Keypad A",
                                         "Keypad B",
                                         "Keypad C",
                                         "Keypad D",
                                         "Keypad E",
                                         "Keypad F",
                                         "Keypad XOR",
                                         "Keypad ^",
                                         "Keypad %",
                                         "Keypad <",
                                         "Keypad >",
                                         "Keypad &",
                                         "Keypad &&",
                                         "Keypad |",
                                         "Keypad ||",
                                         "Keypad :",
                                         "Keypad #",
                                         "Keypad Space",
                                         "Keypad @",
                                         "Keypad !",
                                         "Keypad MemStore",
                                         "Keypad MemRecall",
                                         "Keypad MemClear",
                                         "Keypad MemAdd",
                                         "Keypad MemSubtract",
                                         "Keypad MemMultiply",
                                         "Keypad MemDivide",
                                         "Keypad +/-",
                                         "Keypad Clear",
                                         "Keypad ClearEntry",
                                         "Keypad Binary",
                                         "Keypad Octal",
                                         "Keypad Decimal",
                                         "Keypad Hexadecimal",
                                         "ModeSwitch",
                                         "AudioNext",
                                         "AudioPrev",
                                         "AudioStop",
                                         "AudioPlay",
                                         "AudioMute",
                                         "MediaSelect",
                                         "WWW",
                                         "Mail",
                                         "Calculator",
                                         "Computer",
                                         "AC Search",
                                         "AC Home",
                                         "AC Back",
                                         "AC Forward",
                                         "AC Stop",
                                         "AC Refresh",
                                         "AC Bookmarks",
                                         "BrightnessDown",
                                         "BrightnessUp",
                                         "DisplaySwitch",
                                         "KBDIllumToggle",
                                         "KBDIllumDown",
                                         "KBDIllumUp",
                                         "Eject",
                                         "Sleep",
                                         "App1",
                                         "App2",
                                         "AudioRewind",
                                         "AudioFastForward",
                                         "SoftLeft",
                                         "SoftRight",
                                         "Call",
                                         "EndCall"};

// Right Alt counts as alt here; the altGr flag comes only from the "altgr+" prefix. The GUI and
// lock keys set no flag. Flags already set by a prefix stay set, as nothing is cleared.
void markModifierKey(KeyEvent& press) {
    // A modifier pressed by itself carries its own flag, as a keyboard reports it.
    switch (press.key) {
        case Key::LeftShift:
        case Key::RightShift: press.mods.shift = true; break;
        case Key::LeftCtrl:
        case Key::RightCtrl: press.mods.ctrl = true; break;
        case Key::LeftAlt:
        case Key::RightAlt: press.mods.alt = true; break;
        default: break;
    }
}

}  // namespace

// The whole text must be one number: from_chars takes no leading space or plus sign, and an end
// short of the text's end ("1s", "1e") is refused, as is empty text. It does read "inf" and "nan",
// which is why finiteness is checked. The limit of 1e7 seconds keeps the later nanosecond value at
// 1e16 at most, well inside 64 bits.
std::optional<double> parseSeconds(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc{} || result.ptr != end || !std::isfinite(value) || value < 0 || value > 1e7) {
        return std::nullopt;
    }
    return value;
}

// Rounds to the nearest nanosecond, since the product of a decimal fraction may land just below
// the whole number and plain truncation would then lose one. It checks no range itself: the caller
// passes seconds that parseSeconds has accepted, or others small enough to fit.
std::int64_t nanosOfSeconds(double seconds) {
    return std::llround(seconds * static_cast<double>(kNanosPerSecond));
}

// The view covers a table that lives as long as the program. A key with several names occurs
// several times in it, so a caller that wants one entry per key must pass over the repeats.
std::span<const KeyName> keyNames() {
    return kKeyNames;
}

// The first entry for a key wins, so the table's order matters: Key::Return gives "Return" and not
// "Enter", and Key::Equals gives "=" and not "plus". A new alias must go after the key's own name.
// Key::Unknown has no entry and gives an empty name.
std::string_view keyName(Key key) {
    const auto it = std::ranges::find(kKeyNames, key, &KeyName::key);
    return it == kKeyNames.end() ? std::string_view{} : it->name;
}

// Reads a name with any number of modifier prefixes in three steps: strip the prefixes into flags,
// find the rest among the folded names, then add the text the key types. A name found in neither
// table gives nothing, which differs from a key beyond the PC keyboard: that one gives a press of
// Key::Unknown.
std::optional<KeyEvent> namedKeyPress(std::string_view name) {
    KeyEvent press;
    std::string rest = folded(name);
    // The number is the place in the flags array below, so the two orders must agree. "alt+" can't
    // swallow the start of "altgr+", as their fourth characters differ.
    static constexpr std::array<std::pair<const char*, int>, 4> kPrefixes = {
        {{"shift+", 0}, {"ctrl+", 1}, {"alt+", 2}, {"altgr+", 3}}};
    // Passes repeat until one strips nothing, so prefixes may come in any order and number. With
    // "alt+shift+a" the first pass reaches "alt+" after it has tried "shift+", and leaves
    // "shift+a"; the second pass takes the Shift; the third finds nothing and ends the loop.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, which] : kPrefixes) {
            const std::string_view p(prefix);
            // The rest must be longer than the prefix, so a name never becomes empty here: a bare
            // "shift+" stays as it is and is then refused as unknown.
            if (rest.size() > p.size() && rest.compare(0, p.size(), p) == 0) {
                rest.erase(0, p.size());
                bool* flags[] = {&press.mods.shift, &press.mods.ctrl, &press.mods.alt, &press.mods.altGr};
                *flags[which] = true;
                found = true;
            }
        }
    }
    // The names as a script matches them, folded once.
    static const auto kFoldedNames = [] {
        // Built on the first call and kept for later ones. Entry i is the folded name of
        // kKeyNames[i]; the lookup below turns a place in one array into the same place in the
        // other, so no entry may be skipped or sorted.
        std::array<std::string, kKeyNames.size()> names;
        std::ranges::transform(kKeyNames, names.begin(), [](const KeyName& k) { return folded(k.name); });
        return names;
    }();
    static const auto kFoldedBeyondThePc = [] {
        std::array<std::string, kKeysBeyondThePc.size()> names;
        std::ranges::transform(kKeysBeyondThePc, names.begin(), [](const char* k) { return folded(k); });
        return names;
    }();
    const auto at = std::ranges::find(kFoldedNames, rest);
    if (at == kFoldedNames.end()) {
        if (std::ranges::find(kFoldedBeyondThePc, rest) == kFoldedBeyondThePc.end()) {
            return std::nullopt;
        }
        // The prefixes' flags are kept, but no text is set, since these keys have no characters in
        // a table.
        press.key = Key::Unknown;
        return press;
    }
    const auto named = kKeyNames.begin() + (at - kFoldedNames.begin());
    press.key = named->key;
    // Joined with the prefix's flag and not assigned, so that "shift+a" keeps its Shift. "plus"
    // sets it without a prefix: the result is the Equals key with Shift down and '+' as text, as
    // if typed on the keyboard.
    press.mods.shift = press.mods.shift || named->withShift;
    markModifierKey(press);
    // Ctrl or Alt turns the key into a command, so "ctrl+c" carries no text; AltGr alone does not
    // hold the text back. A plain value of 0 marks a key without a character, such as Return, Tab
    // or a keypad key. Case in the script has no effect: "A" and "a" both type 'a', "shift+a"
    // types 'A', and "shift+2" types '@'.
    if (!press.mods.ctrl && !press.mods.alt && named->plain != 0) {
        press.text = static_cast<unsigned char>(press.mods.shift ? named->shifted : named->plain);
    }
    return press;
}

// The release is a copy of the press, so it names the same key with the same modifier flags, but
// it types nothing. A press at 1000000000 is released at 1080000000. The two events come in time
// order, yet those of another press may fall between them, so lists joined from several calls need
// sorting.
std::vector<TimedKeyEvent> pressAt(std::int64_t at, const KeyEvent& press) {
    KeyEvent up = press;
    up.down = false;
    up.text = 0;
    return {{at, press}, {at + kPressLength, up}};
}

// Items have the form TIME:KEY or FROM-TO:KEY and are separated by commas. For "1:a,2-3:Left" the
// result has two events in presses, A down and up, and one entry in holds. An empty script is
// valid and gives empty lists.
Outcome<KeyScript> parseKeyScript(std::string_view script) {
    KeyScript parsed;
    std::vector<TimedKeyEvent>& events = parsed.presses;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t comma = script.find(',', pos);
        // The last item has no comma after it and runs to the end of the script; the next position
        // then lies past the end, which stops the loop.
        if (comma == std::string_view::npos) {
            comma = script.size();
        }
        const std::string_view item = script.substr(pos, comma - pos);
        // Moved on before the item is looked at, because the skip of an empty item goes straight
        // back to the loop's test and would otherwise never end.
        pos = comma + 1;
        // Doubled and trailing commas are harmless. An item of only spaces is not empty and fails
        // for want of a colon.
        if (item.empty()) {
            continue;
        }
        // Split at the first colon, so a key name may itself hold one, as in "1:Keypad :".
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            return Failure{"key item '" + std::string(item) + "' has no TIME:KEY form"};
        }
        // Spaces are not removed from the time as they are from the key name: in "1:a, 2:b" the
        // second time is " 2", which parseSeconds refuses.
        const std::string_view when = item.substr(0, colon);
        // The key is looked up before the time is read, so an item with both wrong is reported for
        // its key. An empty name, as in "1:", is unknown too.
        const auto press = namedKeyPress(item.substr(colon + 1));
        if (!press) {
            return Failure{"unknown key name '" + std::string(item.substr(colon + 1)) + "'"};
        }
        // The first dash divides the range, so a negative time has an empty start and is refused.
        // A start with a negative exponent can't be written either: "1e-3" is taken as a range
        // from "1e" to "3".
        const std::size_t dash = when.find('-');
        const auto from = parseSeconds(when.substr(0, dash));
        // Without a dash the end equals the start, so one test below serves both forms.
        const auto to = dash == std::string_view::npos ? from : parseSeconds(when.substr(dash + 1));
        // Equal times pass, so "2-2:a" is a hold of no length; "3-2:a" fails.
        if (!from || !to || *to < *from) {
            return Failure{"bad time '" + std::string(when) + "' in key item '" + std::string(item) + "'"};
        }
        if (dash == std::string_view::npos) {
            const auto more = pressAt(nanosOfSeconds(*from), *press);
            events.insert(events.end(), more.begin(), more.end());
        } else {
            // Holds stay in the order of the script and are not sorted by time, so a reader of the
            // list can't take the first as the earliest.
            parsed.holds.push_back({*press, nanosOfSeconds(*from), nanosOfSeconds(*to)});
        }
    }
    // Presses may be written out of order or overlap: "1:a,1.05:b" gives A down, B down, A up at
    // 1.08 s and B up at 1.13 s. The sort must be stable so that events of the same moment keep
    // the script's order: in "1:a,1.08:a" the first release and the second press share a time, and
    // the release has to stay ahead.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedKeyEvent& a, const TimedKeyEvent& b) { return a.at < b.at; });
    return parsed;
}

}  // namespace mendrix
