// The page's keyboard events reach the show as the same BIOS keys as on the desktop.
#include "hosts/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"

namespace mendrix {
namespace {

// Passes browser key events through DomKeyTranslator and then the console's Keyboard, and checks
// the key string that comes out. translate answers with a KeyOutcome, feed hands its events to the
// Keyboard in order, and keyStringOf turns the key taken into a string. Both objects remember
// earlier events, such as modifiers held, so each test makes its own and the order of calls
// matters. The last two tests do without the Keyboard and look at keyboardLost and
// characterOfKeyValue directly.
struct Press {
    const char* what;
    DomKey dom;
    std::string expected;  // the key string pollKey returns; empty for none
};

// The remaining fields keep their defaults, which make a press without modifiers; a release is
// made by clearing down afterwards.
DomKey key(const char* code, const char* value) {
    DomKey dom;
    dom.code = code;
    dom.key = value;
    return dom;
}
// Works on a copy, like the helpers below, so calls can be nested around key and the caller's
// event stays as it was.
DomKey withShift(DomKey d) {
    d.shift = true;
    return d;
}
DomKey withCtrl(DomKey d) {
    d.ctrl = true;
    return d;
}
DomKey withAlt(DomKey d) {
    d.alt = true;
    return d;
}
DomKey withNumLock(DomKey d) {
    d.numLock = true;
    return d;
}
// Ctrl and Alt are set as well, so only altGraph tells this from a real Ctrl+Alt: the case below
// expects the character 0x84, not a control or Alt key.
DomKey withAltGraphAsCtrlAlt(DomKey d) {
    d.ctrl = true;
    d.alt = true;
    d.altGraph = true;
    return d;
}

// Hands the outcome's events to the console's keyboard.
void feed(Keyboard& keyboard, const KeyOutcome& outcome) {
    for (const HostKeyEvent& key : outcome.forShow) {
        keyboard.handle(key.event);
    }
}

std::string ext(int code) {
    // The zero byte is built by count, since the literal "\0" would convert to an empty string. F1
    // gives the bytes 0 and 59.
    return std::string(1, '\0') + static_cast<char>(code);
}

class WebKeys : public testing::TestWithParam<Press> {};

TEST_P(WebKeys, GiveTheBiosKeyOfTheDesktop) {
    const Press& press = GetParam();
    DomKeyTranslator translator;
    Keyboard keyboard;
    feed(keyboard, translator.translate(press.dom));
    DomKey up = press.dom;
    // The release keeps the modifier flags of the press.
    up.down = false;
    feed(keyboard, translator.translate(up));
    const auto held = keyboard.take();
    // No key held counts as the empty string, which is what the dead key and Shift alone expect.
    EXPECT_EQ(held ? keyStringOf(*held) : std::string(), press.expected) << press.what;
    EXPECT_TRUE(keyboard.empty()) << press.what << ": one press is one key";
}

// Expected characters are single code page 437 bytes, not UTF-8: e acute goes in as c3 a9 and
// comes out as 82.
INSTANTIATE_TEST_SUITE_P(
    Presses, WebKeys,
    testing::Values(
        Press{"a letter", key("KeyA", "a"), "a"}, Press{"Shift+A", withShift(key("KeyA", "A")), "A"},
        Press{"Escape", key("Escape", "Escape"), "\x1b"}, Press{"Enter", key("Enter", "Enter"), "\r"},
        Press{"Space", key("Space", " "), " "}, Press{"F1", key("F1", "F1"), ext(59)},
        Press{"F11", key("F11", "F11"), ext(133)}, Press{"Up", key("ArrowUp", "ArrowUp"), ext(72)},
        Press{"Ctrl+C is a key", withCtrl(key("KeyC", "c")), "\x03"},
        Press{"Alt+A", withAlt(key("KeyA", "a")), ext(30)},
        Press{"Shift+Tab", withShift(key("Tab", "Tab")), ext(15)},
        Press{"Ctrl+Up only an enhanced keyboard reports", withCtrl(key("ArrowUp", "ArrowUp")), ""},
        // AZERTY: the key beside Tab types a, and Ctrl+A follows the layout.
        Press{"Ctrl+A on AZERTY", withCtrl(key("KeyQ", "a")), "\x01"},
        Press{"e acute", key("Digit2", "\xc3\xa9"), "\x82"},
        Press{"a dead key types nothing", key("BracketLeft", "Dead"), ""},
        Press{"AltGr, reported as Ctrl+Alt, types the layout's character",
              withAltGraphAsCtrlAlt(key("KeyE", "\xc3\xa4")), "\x84"},
        Press{"keypad 7 with Num Lock", withNumLock(key("Numpad7", "7")), "7"},
        Press{"keypad 7 without Num Lock is Home", key("Numpad7", "Home"), ext(71)},
        Press{"Shift alone yields nothing", key("ShiftLeft", "Shift"), ""},
        Press{"a key the PC lacks, with a character", key("IntlRo", "\\"), "\\"}));

TEST(WebKeys, AltWithKeypadDigitsTypesTheCodeOnRelease) {
    DomKeyTranslator translator;
    Keyboard keyboard;
    DomKey alt = withAlt(key("AltLeft", "Alt"));
    feed(keyboard, translator.translate(alt));
    for (const char* code : {"Numpad1", "Numpad3", "Numpad0"}) {
        // The key value names no character, so the digit can only come from the code, Numpad1 and
        // so on.
        DomKey digit = withAlt(key(code, "Unidentified"));
        feed(keyboard, translator.translate(digit));
        digit.down = false;
        feed(keyboard, translator.translate(digit));
    }
    alt.down = false;
    // By the time Alt's release is reported, the modifier itself no longer counts as held.
    alt.alt = false;
    feed(keyboard, translator.translate(alt));
    const auto held = keyboard.take();
    ASSERT_TRUE(held);
    // The digits 1, 3 and 0 are read as decimal: (1 * 10 + 3) * 10 + 0 = 130.
    EXPECT_EQ(keyStringOf(*held), std::string(1, static_cast<char>(130)));
}

TEST(WebKeys, CtrlBreakEmptiesTheHeldKeysAndIsNoKeyItself) {
    DomKeyTranslator translator;
    Keyboard keyboard;
    // The letter is not taken, so one key is waiting when Ctrl+Break arrives.
    feed(keyboard, translator.translate(key("KeyA", "a")));
    ASSERT_EQ(keyboard.size(), 1);
    feed(keyboard, translator.translate(withCtrl(key("Pause", "Cancel"))));
    EXPECT_TRUE(keyboard.empty());
}

TEST(WebKeys, LosingTheKeyboardReleasesEveryModifierHeld) {
    DomKeyTranslator translator;
    // The outcomes are ignored here; what counts is which modifiers the translator remembers as
    // held.
    translator.translate(withShift(key("ShiftLeft", "Shift")));
    translator.translate(withCtrl(key("ControlRight", "Control")));
    DomKey altDown = withAlt(key("AltLeft", "Alt"));
    translator.translate(altDown);
    altDown.down = false;
    translator.translate(altDown);  // Alt went up already
    // A letter still down gets no release: only two events are expected below.
    translator.translate(key("KeyA", "a"));

    // The first argument comes back as numLock in each release.
    const KeyOutcome released = translator.keyboardLost(true, false);
    ASSERT_EQ(released.forShow.size(), 2U);
    EXPECT_EQ(released.forShow[0].event.key, Key::LeftShift);
    EXPECT_EQ(released.forShow[1].event.key, Key::RightCtrl);
    for (const HostKeyEvent& e : released.forShow) {
        EXPECT_FALSE(e.event.down);
        EXPECT_TRUE(e.event.mods.numLock);
    }
    EXPECT_TRUE(translator.keyboardLost(true, false).forShow.empty()) << "released once";
}

TEST(WebKeys, KeyValuesOfOneCharacterOnly) {
    struct Case {
        const char* value;
        char32_t expected;
    };
    // The last two are malformed UTF-8: decoded without checks, c0 af would give a slash and ed a0
    // 80 the surrogate D800. "ab" gives 0, not its first character.
    for (const Case& c :
         {Case{"a", U'a'}, Case{" ", U' '}, Case{"\xe2\x82\xac", U'\u20ac'},
          Case{"\xf0\x9f\x98\x80", U'\U0001F600'}, Case{"Enter", 0}, Case{"Dead", 0}, Case{"", 0},
          Case{"ab", 0}, Case{"\xc0\xaf", 0} /* overlong */, Case{"\xed\xa0\x80", 0} /* surrogate */}) {
        EXPECT_EQ(characterOfKeyValue(c.value), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace mendrix
