// The page's keyboard: which keys the browser keeps, what Alt+Enter, a tap, the end control
// and the loss of the keyboard come to, and the ended page; and the numbers the page and
// the host share, the same on both sides.
#include "hosts/web/web_keyboard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/web/web_bridge_constants.h"
#include "tests/file_bytes.h"

namespace mendrix {
namespace {

// Sends key, tap, focus and end messages to one WebKeyboard and checks both the bits input answers
// with and the events take hands out. Since take empties the buffer, the cases call it between
// steps so that one step's events are not counted in the next. The keyboard tests begin inside a
// run, because input answers differently once runEnds has been called. The last two tests use no
// keyboard: they read two scripts as text and compare names and numbers with kWebBridgeConstants.
std::int32_t down(WebKeyboard& keyboard, const char* code, const char* key, std::int32_t flags = 0) {
    return keyboard.input(kWebKeyDown, flags, code, key);
}
// The flags are those of the release itself: the Alt+Enter test lets go of AltLeft with none set,
// while the table's loop repeats the flags of the press.
std::int32_t up(WebKeyboard& keyboard, const char* code, const char* key, std::int32_t flags = 0) {
    return keyboard.input(kWebKeyUp, flags, code, key);
}

// The show's events held, as key and down.
std::vector<std::pair<Key, bool>> heldKeys(WebKeyboard& keyboard) {
    std::vector<std::pair<Key, bool>> keys;
    // take empties the buffer, so a second call gives only what was queued in between.
    for (const HostKeyEvent& e : keyboard.take()) {
        keys.emplace_back(e.event.key, e.event.down);
    }
    return keys;
}

class PageKeyboard : public ::testing::Test {
protected:
    // Every test starts inside a run; after runEnds a press would answer kWebRestart and queue
    // nothing.
    void SetUp() override { keyboard.runStarts(); }
    WebKeyboard keyboard;
};

TEST_F(PageKeyboard, TheBrowserKeepsItsOwnKeysTheShowTakesTheRest) {
    struct Case {
        const char* code;
        const char* key;
        std::int32_t flags;
        // Stands for three results at once: the kWebTaken bit, the kWebQueued bit, and one held
        // event instead of none.
        bool taken;
    } const cases[] = {
        {"Space", " ", 0, true},
        {"ArrowDown", "ArrowDown", 0, true},
        {"F1", "F1", 0, false},  // every function key is the browser's
        {"F7", "F7", 0, false},
        {"F6", "F6", kWebShift, false},
        {"F12", "F12", 0, false},
        {"F24", "F24", 0, false},
        {"KeyF", "f", 0, true},          // no function key
        {"KeyL", "l", kWebCtrl, false},  // every combination with Ctrl, Alt or Meta
        {"KeyD", "d", kWebAlt, false},
        {"KeyC", "c", kWebCtrl, false},
        {"ArrowUp", "ArrowUp", kWebCtrl, false},
        {"Pause", "Pause", kWebCtrl, false},
        {"KeyI", "I", kWebCtrl | kWebShift, false},
        {"Tab", "Tab", 0, false},
        {"Tab", "Tab", kWebShift, false},
        {"Equal", "=", kWebCtrl, false},
        {"Equal", "+", kWebCtrl | kWebShift, false},
        {"Minus", "-", kWebCtrl, false},
        {"Digit0", "0", kWebCtrl, false},
        {"NumpadAdd", "+", kWebCtrl, false},
        {"Slash", "-", kWebCtrl, false},  // the zoom key of a layout with minus elsewhere
        {"ArrowLeft", "ArrowLeft", kWebAlt, false},
        {"ArrowRight", "ArrowRight", kWebAlt, false},
        {"F5", "F5", 0, false},
        {"KeyR", "r", kWebCtrl, false},
        {"KeyR", "R", kWebCtrl | kWebShift, false},
        {"KeyA", "a", kWebMeta, false},
        {"ArrowLeft", "ArrowLeft", 0, true},
        {"Digit0", "0", 0, true},
        {"Equal", "=", kWebAlt, false},
        {"ControlLeft", "Control", kWebCtrl, true},  // a modifier alone is the show's
        {"AltLeft", "Alt", kWebAlt, true},
        {"ShiftLeft", "Shift", kWebShift, true},
        {"KeyA", "A", kWebShift, true},                            // Shift is no combination
        {"Digit0", "}", kWebCtrl | kWebAlt | kWebAltGraph, true},  // AltGr, reported as Ctrl+Alt
        {"KeyE", "\u20ac", kWebAltGraph, true},
        {"Space", " ", kWebOnControl, false},  // presses the button
        {"Enter", "Enter", kWebOnControl, false},
        {"NumpadEnter", "Enter", kWebOnControl, false},
        {"KeyA", "a", kWebOnControl, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << c.key << " flags " << c.flags);
        // The answer is a set of bits, so each is masked out on its own: Space must give both, and
        // Ctrl+L neither.
        const std::int32_t answer = down(keyboard, c.code, c.key, c.flags);
        EXPECT_EQ((answer & kWebTaken) != 0, c.taken);
        EXPECT_EQ((answer & kWebQueued) != 0, c.taken) << "the show's keys wake it";
        EXPECT_EQ(keyboard.take().size(), c.taken ? 1U : 0U) << "the browser's keys never reach the show";
        // One keyboard serves all rows. Without this release a modifier's row would leave it held,
        // and without the take after it the release would be counted with the next row's press,
        // two events where one is expected.
        up(keyboard, c.code, c.key, c.flags);
        keyboard.take();
    }
}

TEST_F(PageKeyboard, AltEnterSwitchesFullScreenAndIsNoKeyOfTheShow) {
    EXPECT_EQ(down(keyboard, "AltLeft", "Alt", kWebAlt), kWebTaken | kWebQueued);
    // kWebQueued is missing from the answer: the press is kept from the browser, but nothing goes
    // into the show's buffer.
    EXPECT_EQ(down(keyboard, "Enter", "Enter", kWebAlt), kWebTaken | kWebToggleFullScreen);
    EXPECT_EQ(down(keyboard, "Enter", "Enter", kWebAlt | kWebRepeat), kWebTaken) << "switched once";
    // Alt goes up before Enter, so Enter's release arrives without the Alt flag and has to be
    // recognised by its earlier press.
    EXPECT_EQ(up(keyboard, "AltLeft", "Alt"), kWebTaken | kWebQueued);
    EXPECT_EQ(up(keyboard, "Enter", "Enter"), kWebTaken) << "its release goes with it";
    // The comparison is exact, so an Enter event slipping through, press, repeat or release, would
    // fail it.
    const std::vector<std::pair<Key, bool>> expected = {{Key::LeftAlt, true}, {Key::LeftAlt, false}};
    EXPECT_EQ(heldKeys(keyboard), expected);
}

TEST_F(PageKeyboard, ATapIsSpaceAndTheEndControlEscapeWithTheLastLockStates) {
    // Taps and the end control carry no flags, so the Num Lock state they report must be
    // remembered from these key events.
    down(keyboard, "NumLock", "NumLock", kWebNumLock);
    up(keyboard, "NumLock", "NumLock", kWebNumLock);
    // Drops Num Lock's own events, so that the four counted below come from the tap and the end
    // control alone.
    keyboard.take();
    EXPECT_EQ(keyboard.input(kWebTap, 0, "", ""), kWebQueued);
    EXPECT_EQ(keyboard.input(kWebEndShow, 0, "", ""), kWebQueued);
    const std::vector<HostKeyEvent> held = keyboard.take();
    // Must stop the test on failure, as the loop indexes the four entries of keys by the number of
    // events held.
    ASSERT_EQ(held.size(), 4U);
    const Key keys[] = {Key::Space, Key::Space, Key::Escape, Key::Escape};
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(held[i].event.key, keys[i]);
        // Each message becomes a press and a release, so even indices are down: 0 and 1 are Space,
        // 2 and 3 Escape.
        EXPECT_EQ(held[i].event.down, i % 2 == 0);
        EXPECT_TRUE(held[i].event.mods.numLock);
        EXPECT_FALSE(held[i].event.mods.shift || held[i].event.mods.ctrl || held[i].event.mods.alt);
    }
    EXPECT_EQ(held[0].event.text, U' ');
    EXPECT_EQ(held[0].hostKey, "Space");
    EXPECT_EQ(held[2].hostKey, "Escape");
}

TEST_F(PageKeyboard, LosingTheKeyboardReleasesTheModifiersHeldAndWakesTheShow) {
    down(keyboard, "ShiftLeft", "Shift", kWebShift | kWebCapsLock);
    // Takes away Shift's press, leaving only the release that losing the keyboard adds.
    keyboard.take();
    EXPECT_EQ(keyboard.input(kWebFocusLost, 0, "", ""), kWebQueued);
    const std::vector<HostKeyEvent> held = keyboard.take();
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].event.key, Key::LeftShift);
    EXPECT_FALSE(held[0].event.down);
    // The focus message came with flags 0, so Caps Lock can only be known from the Shift press.
    EXPECT_TRUE(held[0].event.mods.capsLock) << "the lock states last seen";
    EXPECT_EQ(held[0].hostKey, "") << "no key of the browser's behind it";
    EXPECT_EQ(keyboard.input(kWebFocusLost, 0, "", ""), 0) << "nothing held any more";
}

TEST_F(PageKeyboard, OnceTheShowHasEndedAKeyOrATapStartsTheNext) {
    // Left in the buffer on purpose, so that runEnds has something to drop.
    down(keyboard, "KeyA", "a");
    keyboard.runEnds();
    EXPECT_TRUE(keyboard.take().empty()) << "what the run left is dropped";
    EXPECT_EQ(keyboard.input(kWebEndShow, 0, "", ""), 0) << "no show to end";
    EXPECT_EQ(keyboard.input(kWebTap, 0, "", ""), kWebRestart);
    EXPECT_EQ(down(keyboard, "F12", "F12"), 0) << "still the browser's";
    EXPECT_EQ(down(keyboard, "KeyL", "l", kWebCtrl), 0) << "as are its combinations";
    // These are taken although the Ctrl and Alt flags are set, unlike Ctrl+L above: a modifier's
    // own key does not count as a combination.
    for (const char* modifier : {"ShiftLeft", "ControlLeft", "AltLeft", "AltRight", "CapsLock"}) {
        EXPECT_EQ(down(keyboard, modifier, modifier, kWebShift | kWebCtrl | kWebAlt), kWebTaken)
            << modifier << " alone starts nothing";
    }
    EXPECT_EQ(down(keyboard, "KeyA", "a", kWebRepeat), kWebTaken) << "a repeat starts nothing";
    // Space stays down across runStarts, so its release falls into the new run.
    EXPECT_EQ(down(keyboard, "Space", " "), kWebTaken | kWebRestart);
    EXPECT_TRUE(keyboard.take().empty());

    keyboard.runStarts();
    // Taken but not queued, or the new run would begin with a release whose press it never saw.
    EXPECT_EQ(up(keyboard, "Space", " "), kWebTaken) << "the release of the key that started the run";
    EXPECT_TRUE(keyboard.take().empty());
    EXPECT_EQ(down(keyboard, "Space", " "), kWebTaken | kWebQueued);
    EXPECT_EQ(up(keyboard, "Space", " "), kWebTaken | kWebQueued);
    const std::vector<std::pair<Key, bool>> expected = {{Key::Space, true}, {Key::Space, false}};
    EXPECT_EQ(heldKeys(keyboard), expected);
}

TEST_F(PageKeyboard, HoldsAtMostItsBufferAndNothingFromTheRunBefore) {
    for (std::size_t i = 0; i < WebKeyboard::kMostHeld + 10; ++i) {
        // A press followed by repeats, as a key held down gives, ten events more than the buffer
        // takes.
        down(keyboard, "KeyA", "a", i == 0 ? 0 : kWebRepeat);
    }
    EXPECT_EQ(keyboard.take().size(), WebKeyboard::kMostHeld);
    down(keyboard, "KeyB", "b");
    // Called with no runEnds before it: starting a run clears the buffer by itself.
    keyboard.runStarts();
    EXPECT_TRUE(keyboard.take().empty());
}

// --- The numbers the page and the host share -------------------------------------------

std::string fileText(const char* path) {
    std::string text = fileBytes(path);
    // ASSERT works only in functions returning void, so the test goes on with an empty text after
    // this failure.
    EXPECT_FALSE(text.empty()) << path << " could not be read";
    return text;
}

TEST(WebBridge, ThePagesConstantsAreTheHosts) {
    // The object literal the build writes into page.js.
    const std::string js = fileText(MENDRIX_WEB_BRIDGE_JS);
    std::map<std::string, long> page;
    // Matches a whole line of name, colon, integer and closing comma. Lines of another form are
    // skipped, so a constant written differently shows up as missing in the comparison of the
    // maps.
    const std::regex entry(R"(^\s*([A-Za-z][A-Za-z0-9]*): (-?[0-9]+),$)");
    std::istringstream lines(js);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) {
            EXPECT_TRUE(page.emplace(m[1], std::stol(m[2])).second) << m[1] << " twice";
        }
    }
    std::map<std::string, long> host;
    for (const WebBridgeConstant& c : kWebBridgeConstants) {
        host.emplace(c.name, c.value);
    }
    // Compares names and values in both directions: a constant missing on either side fails as a
    // wrong number does.
    EXPECT_EQ(page, host);
    // The maps only show that table and page agree; these two lines tie table entries to the
    // constants the C++ code uses.
    EXPECT_EQ(host.at("keyDown"), kWebKeyDown);
    EXPECT_EQ(host.at("restart"), kWebRestart);
}

TEST(WebBridge, ThePageUsesOnlyConstantsTheHostHas) {
    std::set<std::string> names;
    for (const WebBridgeConstant& c : kWebBridgeConstants) {
        names.insert(c.name);
    }
    const std::string script = fileText(MENDRIX_PAGE_SCRIPT);
    // The word boundary keeps out longer identifiers that merely end in bridge; the group captures
    // the name after the dot.
    const std::regex use(R"(\bbridge\.([A-Za-z0-9]+))");
    std::set<std::string> used;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), use); it != std::sregex_iterator();
         ++it) {
        used.insert((*it)[1]);
    }
    // With no match at all the loop below would pass without checking anything.
    EXPECT_FALSE(used.empty()) << "the page reads its numbers from the bridge";
    // Checked one way only: the table may hold names the page does not use.
    for (const std::string& name : used) {
        EXPECT_TRUE(names.count(name) == 1) << "page.js uses bridge." << name << ", which the table lacks";
    }
}

}  // namespace
}  // namespace mendrix
