// Keys: what a press reports in the BIOS's terms, the held keys, and how presses end a
// pause on the console.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/bios_keys.h"
#include "console/keyboard.h"
#include "hosts/common/utf8.h"
#include "hosts/sim/key_script.h"
#include "tests/console_sim_support.h"

namespace mendrix {
namespace {

using testing::holdBetween;
using testing::kMilli;
using testing::kSecond;
using testing::SimConsole;

KeyEvent press(const char* name) {
    const auto event = namedKeyPress(name);
    EXPECT_TRUE(event) << name;
    return event.value_or(KeyEvent{});
}

KeyEvent release(KeyEvent event) {
    event.down = false;
    event.text = 0;
    return event;
}

// What pollKey would return for a press on its own: "" when the press yields nothing.
std::string keyString(const KeyEvent& event) {
    const auto key = biosKeyFor(event);
    return key ? keyStringOf(*key) : std::string();
}

std::string extended(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

struct KeyCase {
    const char* name;
    std::string expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class BiosKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BiosKeyTable, APressGivesItsKeyString) {
    const KeyCase c = GetParam();
    EXPECT_EQ(keyString(press(c.name)), c.expected);
    // A press held and taken through the keyboard gives the same string.
    Keyboard keyboard;
    keyboard.handle(press(c.name));
    const auto held = keyboard.take();
    EXPECT_EQ(held ? keyStringOf(*held) : std::string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BiosKeyTable,
    ::testing::Values(
        KeyCase{"up", extended(72)}, KeyCase{"f1", extended(59)}, KeyCase{"f10", extended(68)},
        KeyCase{"f11", extended(133)}, KeyCase{"f12", extended(134)}, KeyCase{"shift+f1", extended(84)},
        KeyCase{"ctrl+f1", extended(94)}, KeyCase{"alt+f1", extended(104)}, KeyCase{"alt+f10", extended(113)},
        KeyCase{"shift+f11", extended(135)}, KeyCase{"ctrl+f12", extended(138)},
        KeyCase{"alt+f12", extended(140)}, KeyCase{"alt+a", extended(30)}, KeyCase{"alt+m", extended(50)},
        KeyCase{"alt+1", extended(120)}, KeyCase{"alt+0", extended(129)}, KeyCase{"alt+-", extended(130)},
        KeyCase{"alt+=", extended(131)}, KeyCase{"shift+tab", extended(15)}, KeyCase{"ctrl+c", "\x03"},
        KeyCase{"ctrl+a", "\x01"}, KeyCase{"ctrl+z", "\x1a"}, KeyCase{"ctrl+[", "\x1b"},
        KeyCase{"escape", "\x1b"}, KeyCase{"return", "\r"}, KeyCase{"backspace", "\x08"},
        KeyCase{"tab", "\t"}, KeyCase{"ctrl+return", "\n"}, KeyCase{"ctrl+backspace", "\x7f"},
        KeyCase{"ctrl+2", extended(3)}, KeyCase{"ctrl+printscreen", extended(114)},
        KeyCase{"ctrl+left", extended(115)}, KeyCase{"ctrl+right", extended(116)},
        KeyCase{"ctrl+end", extended(117)}, KeyCase{"ctrl+pagedown", extended(118)},
        KeyCase{"ctrl+home", extended(119)}, KeyCase{"ctrl+pageup", extended(132)},
        KeyCase{"home", extended(71)}, KeyCase{"pageup", extended(73)}, KeyCase{"left", extended(75)},
        KeyCase{"right", extended(77)}, KeyCase{"end", extended(79)}, KeyCase{"down", extended(80)},
        KeyCase{"pagedown", extended(81)}, KeyCase{"insert", extended(82)}, KeyCase{"delete", extended(83)},
        KeyCase{"keypad8", extended(72)}, KeyCase{"keypad4", extended(75)}, KeyCase{"a", "a"},
        KeyCase{"shift+a", "A"}, KeyCase{"space", " "}, KeyCase{"7", "7"}, KeyCase{"shift+7", "&"},
        // Combinations that only an enhanced keyboard reports, and keys that type nothing.
        KeyCase{"ctrl+up", ""}, KeyCase{"alt+return", ""}, KeyCase{"alt+up", ""}, KeyCase{"keypad5", ""},
        KeyCase{"alt+tab", ""}, KeyCase{"printscreen", ""}, KeyCase{"pause", ""}, KeyCase{"shift", ""},
        KeyCase{"ctrl", ""}, KeyCase{"alt", ""}, KeyCase{"capslock", ""}, KeyCase{"numlock", ""}));

TEST(BiosKeys, KeypadDigitsWithNumLockTypeDigits) {
    for (int digit = 0; digit <= 9; ++digit) {
        SCOPED_TRACE(digit);
        KeyEvent event = press(("keypad" + std::to_string(digit)).c_str());
        event.mods.numLock = true;
        EXPECT_EQ(keyString(event), std::string(1, static_cast<char>('0' + digit)));
    }
    KeyEvent period = press("keypad.");
    period.mods.numLock = true;
    EXPECT_EQ(keyString(period), ".");
    // Without NumLock they are the cursor keys.
    EXPECT_EQ(keyString(press("keypad8")), keyString(press("up")));
    EXPECT_EQ(keyString(press("keypad.")), keyString(press("delete")));
}

TEST(BiosKeys, NoKeyThatTypesNoCharacterReportsEscape) {
    // Every key with every combination of modifiers, and no character typed: the one-
    // character string 27 comes only from Escape itself and Ctrl+[, whose character it is.
    // Extended keys are always two characters, code 0 first.
    for (int k = 0; k <= static_cast<int>(Key::Menu); ++k) {
        const auto key = static_cast<Key>(k);
        for (int m = 0; m < 64; ++m) {
            KeyEvent event;
            event.key = key;
            event.mods = {(m & 1) != 0, (m & 2) != 0,  (m & 4) != 0,
                          (m & 8) != 0, (m & 16) != 0, (m & 32) != 0};
            const auto bios = biosKeyFor(event);
            if (!bios) {
                continue;
            }
            const std::string s = keyStringOf(*bios);
            SCOPED_TRACE("key " + std::to_string(k) + " modifiers " + std::to_string(m));
            if (s == "\x1b") {
                EXPECT_TRUE(key == Key::Escape || (key == Key::LeftBracket && event.mods.ctrl));
            }
            if (bios->character == 0) {
                ASSERT_EQ(s.size(), 2U);
                EXPECT_EQ(s[0], '\0');
            } else {
                EXPECT_EQ(s.size(), 1U);
            }
        }
    }
}

TEST(BiosKeys, ACharacterKeyThatTypedNothingGivesNothing) {
    KeyEvent dead;
    dead.key = Key::Apostrophe;  // a dead key on some layouts
    EXPECT_EQ(keyString(dead), "");
}

TEST(BiosKeys, TheLayoutsCharacterIsReportedInCodePage437) {
    KeyEvent e;
    e.key = Key::E;
    e.text = U'\u00E9';               // é
    EXPECT_EQ(keyString(e), "\x82");  // 130
    KeyEvent sharpS;
    sharpS.key = Key::Minus;
    sharpS.text = U'\u00DF';               // ß
    EXPECT_EQ(keyString(sharpS), "\xE1");  // 225
    KeyEvent sharpSOnALetter;
    sharpSOnALetter.key = Key::S;
    sharpSOnALetter.text = U'\u00DF';
    EXPECT_EQ(keyString(sharpSOnALetter), "\xE1");
    KeyEvent notInTheCodePage;
    notInTheCodePage.key = Key::E;
    notInTheCodePage.text = U'\u20AC';  // the euro sign
    EXPECT_EQ(keyString(notInTheCodePage), "");
}

TEST(BiosKeys, ReleasesGiveNothing) {
    EXPECT_EQ(keyString(release(press("a"))), "");
    EXPECT_EQ(keyString(release(press("f1"))), "");
}

// --- The held keys --------------------------------------------------------------------

TEST(Keyboard, AltAndKeypadDigitsTypeTheCodeWhenAltIsReleased) {
    Keyboard keyboard;
    const KeyEvent alt = press("alt");
    KeyEvent six = press("keypad6");
    six.mods.alt = true;
    KeyEvent five = press("keypad5");
    five.mods.alt = true;
    keyboard.handle(alt);
    keyboard.handle(six);
    keyboard.handle(release(six));
    keyboard.handle(five);
    keyboard.handle(release(five));
    EXPECT_TRUE(keyboard.empty());  // nothing until Alt goes up
    keyboard.handle(release(alt));
    const auto key = keyboard.take();
    ASSERT_TRUE(key);
    EXPECT_EQ(keyStringOf(*key), "A");
    EXPECT_TRUE(keyboard.empty());
}

TEST(Keyboard, CtrlPauseEmptiesTheHeldKeys) {
    Keyboard keyboard;
    for (const char* name : {"a", "b", "f1"}) {
        keyboard.handle(press(name));
    }
    ASSERT_EQ(keyboard.size(), 3);
    keyboard.handle(press("ctrl+pause"));
    EXPECT_TRUE(keyboard.empty());
    keyboard.handle(press("c"));
    const auto key = keyboard.take();
    ASSERT_TRUE(key);
    EXPECT_EQ(keyStringOf(*key), "c");
}

TEST(Keyboard, ModifiersAndLocksAloneAreNeverHeldButCountAsPresses) {
    Keyboard keyboard;
    for (const char* name : {"shift", "rightshift", "ctrl", "rightctrl", "alt", "rightalt", "leftgui", "menu",
                             "capslock", "numlock", "scrolllock"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(keyboard.handle(press(name)));
        EXPECT_FALSE(keyboard.handle(release(press(name))));
    }
    EXPECT_TRUE(keyboard.empty());
}

TEST(Keyboard, HoldsFifteenKeysAndDropsTheRest) {
    Keyboard keyboard;
    const std::string typed = "abcdefghijklmnopqrst";  // 20 keys
    for (const char c : typed) {
        keyboard.handle(press(std::string(1, c).c_str()));
    }
    EXPECT_EQ(keyboard.size(), 15);
    EXPECT_EQ(keyboard.dropped(), 5U);
    std::string taken;
    while (auto key = keyboard.take()) {
        taken += keyStringOf(*key);
    }
    EXPECT_EQ(taken, typed.substr(0, 15));
    // Room again: the next press is held.
    keyboard.handle(press("z"));
    EXPECT_EQ(keyboard.size(), 1);
    EXPECT_EQ(keyboard.dropped(), 5U);
}

TEST(Keyboard, KeepsOrderAcrossTheEndOfItsRing) {
    // Ten keys ahead, then one in and one out, forty times: the ring wraps round more
    // than twice and keys still come out in the order they went in.
    Keyboard keyboard;
    const auto letter = [](int i) { return std::string(1, static_cast<char>('a' + i % 26)); };
    int typed = 0;
    std::string taken;
    for (; typed < 10; ++typed) {
        keyboard.handle(press(letter(typed).c_str()));
    }
    for (int round = 0; round < 40; ++round, ++typed) {
        keyboard.handle(press(letter(typed).c_str()));
        taken += keyStringOf(keyboard.take().value_or(BiosKey{'?', 0}));
    }
    while (auto key = keyboard.take()) {
        taken += keyStringOf(*key);
    }
    std::string expected;
    for (int i = 0; i < typed; ++i) {
        expected += letter(i);
    }
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(keyboard.dropped(), 0U);
}

// --- Presses on the console -----------------------------------------------------------

SimOptions withKeys(std::vector<TimedKeyEvent> keys) {
    SimOptions options = testing::quietOptions();
    options.keys = std::move(keys);
    return options;
}

std::vector<TimedKeyEvent> join(std::initializer_list<std::vector<TimedKeyEvent>> parts) {
    std::vector<TimedKeyEvent> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Ticks of the clock in nanoseconds.
constexpr double kTickNanos = 65536.0 * 1e9 / 1193182.0;

TEST(ConsoleKeys, ShiftAloneEndsAPauseAndIsNotReturned) {
    SimConsole sim(withKeys(pressAt(2 * kSecond, press("shift"))));
    sim.console.sleepOrKey(5);
    EXPECT_EQ(sim.host.now(), 2 * kSecond);
    EXPECT_EQ(sim.console.pollKey(), "");
}

TEST(ConsoleKeys, AKeyDuringAPauseEndsItAndIsReturnedNext) {
    SimConsole sim(withKeys(pressAt(1500 * kMilli, press("f1"))));
    sim.console.sleepOrKey(5);
    EXPECT_EQ(sim.host.now(), 1500 * kMilli);
    EXPECT_EQ(sim.console.pollKey(), extended(59));
    EXPECT_EQ(sim.console.pollKey(), "");
}

TEST(ConsoleKeys, KeysTypedBeforeAPauseLeaveItAtFullLengthAndComeAfterInOrder) {
    // Typed at the start; their releases come 80 ms later, during the pause.
    SimConsole sim(
        withKeys(join({pressAt(0, press("x")), pressAt(0, press("y")), pressAt(0, press("escape"))})));
    sim.console.sleepOrKey(5);
    const auto lasted = static_cast<double>(sim.host.now());
    EXPECT_GT(lasted, 90 * kTickNanos);
    EXPECT_LE(lasted, 91 * kTickNanos + 1);
    EXPECT_EQ(sim.console.pollKey(), "x");
    EXPECT_EQ(sim.console.pollKey(), "y");
    EXPECT_EQ(sim.console.pollKey(), "\x1b");
    EXPECT_EQ(sim.console.pollKey(), "");
}

TEST(ConsoleKeys, KeysHeldFromAnEarlierPauseDoNotEndTheNextOne) {
    SimConsole sim(withKeys(join({pressAt(1 * kSecond, press("a"))})));
    sim.console.sleepOrKey(5);  // ended by the press, which stays held
    EXPECT_EQ(sim.host.now(), 1 * kSecond);
    const std::int64_t start = sim.host.now();
    sim.console.sleepOrKey(1);
    EXPECT_GT(static_cast<double>(sim.host.now() - start), 17 * kTickNanos);
    EXPECT_EQ(sim.console.pollKey(), "a");
}

TEST(ConsoleKeys, AutomaticRepeatsEndAPause) {
    // Pressed at the start and held: the first repeat comes after half a second.
    SimConsole sim(withKeys(holdBetween(0, 4 * kSecond, press("b"))));
    sim.console.sleepOrKey(5);
    EXPECT_EQ(sim.host.now(), 500 * kMilli);
    EXPECT_EQ(sim.console.pollKey(), "b");
    EXPECT_EQ(sim.console.pollKey(), "b");
}

TEST(ConsoleKeys, ReleasesDoNotEndAPause) {
    TimedKeyEvent up{1 * kSecond, release(press("c"))};
    SimConsole sim(withKeys({up}));
    sim.console.sleepOrKey(2);
    EXPECT_GT(static_cast<double>(sim.host.now()), 35 * kTickNanos);
    EXPECT_EQ(sim.console.pollKey(), "");
}

TEST(ConsoleKeys, CtrlPauseDropsTheTypedKeysAndTheProgramGoesOn) {
    SimConsole sim(
        withKeys(join({pressAt(0, press("a")), pressAt(10 * kMilli, press("b")),
                       pressAt(20 * kMilli, press("ctrl+pause")), pressAt(30 * kMilli, press("d"))})));
    const auto status = testing::endStatus([&] {
        sim.console.sleepOrKey(1);  // ended by the press of "b"
        sim.console.sleepOrKey(1);  // ended by Ctrl+Pause
        sim.console.sleepOrKey(1);  // ended by "d"
    });
    EXPECT_EQ(status, std::nullopt);
    EXPECT_EQ(sim.console.pollKey(), "d");
    EXPECT_EQ(sim.console.pollKey(), "");
}

TEST(ConsoleKeys, PollKeyReturnsNothingWhenNoKeyIsHeld) {
    SimConsole sim;
    EXPECT_EQ(sim.console.pollKey(), "");
    EXPECT_EQ(sim.console.pollKey(), "");
    EXPECT_GT(sim.host.now(), 0);  // an empty poll waits a little instead of spinning
}

}  // namespace
}  // namespace mendrix

namespace mendrix {
namespace {

using testing::holdBetween;

// Every key event the host delivers, with the virtual time it came at.
struct EventLog final : HostInput {
    explicit EventLog(SimHost& h) : host(h) {}
    void keyEvent(const KeyEvent& event) override { events.push_back({host.now(), event}); }
    void quitRequested() override { quit = true; }
    SimHost& host;
    std::vector<TimedKeyEvent> events;
    bool quit = false;
};

std::vector<TimedKeyEvent> deliveredUntil(SimOptions options, std::int64_t end) {
    options.until = end;
    SimHost host(std::move(options));
    EventLog log(host);
    while (!log.quit) {
        host.waitForInput(end, log);
    }
    return log.events;
}

bool sameEvent(const TimedKeyEvent& a, const TimedKeyEvent& b) {
    return a.at == b.at && a.event.key == b.event.key && a.event.down == b.event.down &&
           a.event.repeat == b.event.repeat && a.event.text == b.event.text;
}

// A FROM-TO item is one held key, not its events: a hold of ten hours takes no more room
// than one of a second.
TEST(KeyScript, AHoldIsOneHeldKeyWhateverItsLength) {
    const Outcome<KeyScript> script = parseKeyScript("1-36001:a,2:space,3-3.5:shift+Tab");
    ASSERT_TRUE(script) << script.error();
    ASSERT_EQ(script->holds.size(), 2U);
    EXPECT_EQ(script->holds[0].from, kSecond);
    EXPECT_EQ(script->holds[0].to, 36001 * kSecond);
    EXPECT_EQ(script->holds[0].press.key, Key::A);
    EXPECT_EQ(script->holds[1].press.key, Key::Tab);
    EXPECT_TRUE(script->holds[1].press.mods.shift);
    ASSERT_EQ(script->presses.size(), 2U);  // the space's down and up
}

// Held keys made as time passes give the very events that the whole hold written out
// does, interleaved with the presses and with each other.
TEST(HeldKeys, DeliverTheEventsOfTheHoldWrittenOut) {
    SimOptions lazy = testing::quietOptions();
    lazy.holds = {HeldKey{press("a"), kSecond, 3 * kSecond}, HeldKey{press("b"), 1200 * kMilli, 2 * kSecond},
                  HeldKey{press("c"), 4 * kSecond, 4 * kSecond}};
    lazy.keys = pressAt(1550 * kMilli, press("space"));
    SimOptions eager = testing::quietOptions();
    eager.keys = join(
        {holdBetween(kSecond, 3 * kSecond, press("a")), holdBetween(1200 * kMilli, 2 * kSecond, press("b")),
         holdBetween(4 * kSecond, 4 * kSecond, press("c")), pressAt(1550 * kMilli, press("space"))});
    const auto made = deliveredUntil(lazy, 5 * kSecond);
    const auto written = deliveredUntil(eager, 5 * kSecond);
    // a: press, 46 repeats from 1.5 s on every 33,333,333 ns while before 3 s, release;
    // b: press, 10 repeats from 1.7 s, release; c: press and release at once; the space:
    // down and up.
    ASSERT_EQ(written.size(), 48U + 12 + 2 + 2);
    for (std::size_t i = 0; i < std::max(made.size(), written.size()); ++i) {
        if (i >= made.size() || i >= written.size() || !sameEvent(made[i], written[i])) {
            ADD_FAILURE() << "event " << i << ": made " << (i < made.size() ? made[i].at : -1) << " written "
                          << (i < written.size() ? written[i].at : -1);
            break;
        }
    }
    ASSERT_EQ(made.size(), written.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_TRUE(sameEvent(made[i], written[i])) << "event " << i << " at " << made[i].at;
    }
}

TEST(Utf8, DecodesWholeCharactersAndSkipsBrokenOnes) {
    struct Case {
        const char* text;
        std::u32string expected;
    } const cases[] = {
        {"a", U"a"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xC3", U"a"},        // cut short
        {"\xE9x", U"x"},        // a Latin-1 byte, not UTF-8
        {"\xC0\xAF", U""},      // overlong
        {"\xED\xA0\x80", U""},  // a surrogate
        {"\x80\xBF"
         "b",
         U"b"},  // stray continuation bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeUtf8(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace mendrix
