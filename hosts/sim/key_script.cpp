#include "hosts/sim/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace mendrix {
namespace {

constexpr std::int64_t kPressLength = 80'000'000;

std::string folded(std::string_view name) {
    std::string out;
    for (char ch : name) {
        if (ch != ' ') {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    return out;
}

struct NamedKey {
    const char* name;  // folded
    Key key;
    char plain;    // what a US layout types, 0 for nothing
    char shifted;  // ... with Shift
};

constexpr std::array kNamedKeys = {
    NamedKey{"escape", Key::Escape, 0, 0},
    NamedKey{"esc", Key::Escape, 0, 0},
    NamedKey{"return", Key::Return, 0, 0},
    NamedKey{"enter", Key::Return, 0, 0},
    NamedKey{"backspace", Key::Backspace, 0, 0},
    NamedKey{"tab", Key::Tab, 0, 0},
    NamedKey{"space", Key::Space, ' ', ' '},
    NamedKey{"-", Key::Minus, '-', '_'},
    NamedKey{"=", Key::Equals, '=', '+'},
    NamedKey{"[", Key::LeftBracket, '[', '{'},
    NamedKey{"]", Key::RightBracket, ']', '}'},
    NamedKey{"\\", Key::Backslash, '\\', '|'},
    NamedKey{";", Key::Semicolon, ';', ':'},
    NamedKey{"'", Key::Apostrophe, '\'', '"'},
    NamedKey{"`", Key::Grave, '`', '~'},
    NamedKey{"comma", Key::Comma, ',', '<'},
    NamedKey{".", Key::Period, '.', '>'},
    NamedKey{"/", Key::Slash, '/', '?'},
    NamedKey{"1", Key::Digit1, '1', '!'},
    NamedKey{"2", Key::Digit2, '2', '@'},
    NamedKey{"3", Key::Digit3, '3', '#'},
    NamedKey{"4", Key::Digit4, '4', '$'},
    NamedKey{"5", Key::Digit5, '5', '%'},
    NamedKey{"6", Key::Digit6, '6', '^'},
    NamedKey{"7", Key::Digit7, '7', '&'},
    NamedKey{"8", Key::Digit8, '8', '*'},
    NamedKey{"9", Key::Digit9, '9', '('},
    NamedKey{"0", Key::Digit0, '0', ')'},
    NamedKey{"capslock", Key::CapsLock, 0, 0},
    NamedKey{"numlock", Key::NumLock, 0, 0},
    NamedKey{"numlockclear", Key::NumLock, 0, 0},
    NamedKey{"scrolllock", Key::ScrollLock, 0, 0},
    NamedKey{"printscreen", Key::PrintScreen, 0, 0},
    NamedKey{"pause", Key::Pause, 0, 0},
    NamedKey{"insert", Key::Insert, 0, 0},
    NamedKey{"delete", Key::Delete, 0, 0},
    NamedKey{"home", Key::Home, 0, 0},
    NamedKey{"end", Key::End, 0, 0},
    NamedKey{"pageup", Key::PageUp, 0, 0},
    NamedKey{"pagedown", Key::PageDown, 0, 0},
    NamedKey{"up", Key::Up, 0, 0},
    NamedKey{"down", Key::Down, 0, 0},
    NamedKey{"left", Key::Left, 0, 0},
    NamedKey{"right", Key::Right, 0, 0},
    NamedKey{"keypad/", Key::KeypadDivide, 0, 0},
    NamedKey{"keypad*", Key::KeypadMultiply, 0, 0},
    NamedKey{"keypad-", Key::KeypadMinus, 0, 0},
    NamedKey{"keypadplus", Key::KeypadPlus, 0, 0},
    NamedKey{"keypadenter", Key::KeypadEnter, 0, 0},
    NamedKey{"keypad.", Key::KeypadPeriod, 0, 0},
    NamedKey{"leftshift", Key::LeftShift, 0, 0},
    NamedKey{"rightshift", Key::RightShift, 0, 0},
    NamedKey{"shift", Key::LeftShift, 0, 0},
    NamedKey{"leftctrl", Key::LeftCtrl, 0, 0},
    NamedKey{"rightctrl", Key::RightCtrl, 0, 0},
    NamedKey{"ctrl", Key::LeftCtrl, 0, 0},
    NamedKey{"leftalt", Key::LeftAlt, 0, 0},
    NamedKey{"rightalt", Key::RightAlt, 0, 0},
    NamedKey{"alt", Key::LeftAlt, 0, 0},
    NamedKey{"leftgui", Key::LeftGui, 0, 0},
    NamedKey{"rightgui", Key::RightGui, 0, 0},
    NamedKey{"menu", Key::Menu, 0, 0},
};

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

std::optional<double> parseSeconds(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc{} || result.ptr != end || !std::isfinite(value) || value < 0 || value > 1e7) {
        return std::nullopt;
    }
    return value;
}

std::int64_t nanosOfSeconds(double seconds) {
    return std::llround(seconds * static_cast<double>(kNanosPerSecond));
}

std::optional<KeyEvent> namedKeyPress(std::string_view name) {
    KeyEvent press;
    std::string rest = folded(name);
    static constexpr std::array<std::pair<const char*, int>, 4> kPrefixes = {
        {{"shift+", 0}, {"ctrl+", 1}, {"alt+", 2}, {"altgr+", 3}}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, which] : kPrefixes) {
            const std::string_view p(prefix);
            if (rest.size() > p.size() && rest.compare(0, p.size(), p) == 0) {
                rest.erase(0, p.size());
                bool* flags[] = {&press.mods.shift, &press.mods.ctrl, &press.mods.alt, &press.mods.altGr};
                *flags[which] = true;
                found = true;
            }
        }
    }
    char plain = 0;
    char shifted = 0;
    if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') {
        press.key = letterKey(rest[0]);
        plain = rest[0];
        shifted = static_cast<char>(rest[0] - 'a' + 'A');
    } else if (rest.size() >= 2 && rest[0] == 'f' && std::all_of(rest.begin() + 1, rest.end(), [](char c) {
                   return std::isdigit(static_cast<unsigned char>(c));
               })) {
        const int n = std::stoi(rest.substr(1));
        if (n < 1 || n > 12) {
            return std::nullopt;
        }
        press.key = static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
    } else if (rest.size() == 7 && rest.compare(0, 6, "keypad") == 0 &&
               std::isdigit(static_cast<unsigned char>(rest[6]))) {
        press.key = static_cast<Key>(static_cast<int>(Key::Keypad0) + (rest[6] - '0'));
    } else {
        const auto it = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                     [&rest](const NamedKey& k) { return rest == k.name; });
        if (it == kNamedKeys.end()) {
            return std::nullopt;
        }
        press.key = it->key;
        plain = it->plain;
        shifted = it->shifted;
    }
    markModifierKey(press);
    if (!press.mods.ctrl && !press.mods.alt && plain != 0) {
        press.text = static_cast<unsigned char>(press.mods.shift ? shifted : plain);
    }
    return press;
}

std::vector<TimedKeyEvent> pressAt(std::int64_t at, const KeyEvent& press) {
    KeyEvent up = press;
    up.down = false;
    up.text = 0;
    return {{at, press}, {at + kPressLength, up}};
}

std::vector<TimedKeyEvent> holdBetween(std::int64_t from, std::int64_t to, const KeyEvent& press) {
    std::vector<TimedKeyEvent> events{{from, press}};
    KeyEvent repeat = press;
    repeat.repeat = true;
    for (std::int64_t t = from + kKeyRepeatDelay; t < to; t += kKeyRepeatPeriod) {
        events.push_back({t, repeat});
    }
    KeyEvent up = press;
    up.down = false;
    up.text = 0;
    events.push_back({std::max(to, from), up});
    return events;
}

Outcome<KeyScript> parseKeyScript(std::string_view script) {
    KeyScript parsed;
    std::vector<TimedKeyEvent>& events = parsed.presses;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t comma = script.find(',', pos);
        if (comma == std::string_view::npos) {
            comma = script.size();
        }
        const std::string_view item = script.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) {
            continue;
        }
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) {
            return Failure{"key item '" + std::string(item) + "' has no TIME:KEY form"};
        }
        const std::string_view when = item.substr(0, colon);
        const auto press = namedKeyPress(item.substr(colon + 1));
        if (!press) {
            return Failure{"unknown key name '" + std::string(item.substr(colon + 1)) + "'"};
        }
        const std::size_t dash = when.find('-');
        const auto from = parseSeconds(when.substr(0, dash));
        const auto to = dash == std::string_view::npos ? from : parseSeconds(when.substr(dash + 1));
        if (!from || !to || *to < *from) {
            return Failure{"bad time '" + std::string(when) + "' in key item '" + std::string(item) + "'"};
        }
        if (dash == std::string_view::npos) {
            const auto more = pressAt(nanosOfSeconds(*from), *press);
            events.insert(events.end(), more.begin(), more.end());
        } else {
            parsed.holds.push_back({*press, nanosOfSeconds(*from), nanosOfSeconds(*to)});
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedKeyEvent& a, const TimedKeyEvent& b) { return a.at < b.at; });
    return parsed;
}

}  // namespace mendrix
