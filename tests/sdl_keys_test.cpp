// SDL keyboard events through the host's translation and the console's keyboard, on
// synthetic events pushed onto SDL's own queue.
#include "hosts/sdl/sdl_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "hosts/sim/key_script.h"
#include "tests/sdl_test_events.h"

namespace mendrix {
namespace {

// What the translator's outcomes came to, in order.
struct Recorder {
    // Only the events meant for the show land here, across all outcomes in the order translated; a
    // single outcome may add none or several.
    std::vector<KeyEvent> events;
    int toggles = 0;
    // Flattens one outcome. The toggle is a flag on the outcome, not an event, so a toggle with an
    // empty `forShow` leaves no trace in `events`.
    void take(const KeyOutcome& outcome) {
        toggles += outcome.toggleFullScreen ? 1 : 0;
        for (const HostKeyEvent& key : outcome.forShow) {
            events.push_back(key.event);
        }
    }
};

// One key going down (with what it typed) and, unless `held`, coming up again; or, for
// `releaseOnly`, a held key coming up.
struct Press {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    // The modifier state is written on each event by hand. Pushing an event doesn't change SDL's
    // own modifier state, so a press made under Shift has to carry the flag itself, whatever was
    // pushed before it.
    std::uint16_t mod = KMOD_NONE;
    // UTF-8, as SDL delivers typed text. Empty stands for a key that types nothing: `push` then
    // queues no text event at all.
    const char* text = "";
    bool held = false;
    bool repeat = false;
    // Takes precedence in `push`: the key comes up once, and `text` and `held` are not looked at.
    bool releaseOnly = false;
};

class SdlKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before SDL_Init, where SDL would otherwise install its own SIGINT and
        // SIGTERM handlers and turn Ctrl+C on the test run into a quit event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Drops whatever starting SDL has queued, so that `run` meets only events the test pushed
        // and the counts of recorded events hold.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // On such a layout the right Alt key is plain Alt, which RightAltOnUsLayoutIsAlt relies
        // on. The cases that want AltGr say so in the event, with KMOD_MODE or with left Ctrl and
        // right Alt together.
        translator.setLayoutHasAltGr(false);
    }
    void TearDown() override { SDL_Quit(); }

    // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it and a
    // negative value an error. The assertion ends this helper alone, and the calling test runs on
    // with the failure recorded.
    static void pushKey(Uint32 type, const Press& p) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = p.repeat ? 1 : 0;
        event.key.keysym.scancode = p.scancode;
        event.key.keysym.sym = p.sym;
        event.key.keysym.mod = p.mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void pushText(const char* text) { pushSdlText(text); }
    static void pushFocusLost() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // Queues down, text, up, in that order. The text has to follow its key directly: text queued
    // after the release counts as an event of its own, as TextAfterAnotherEventIsNotTakenByTheKey
    // shows. The release carries the same `mod` as the press, even for a modifier key.
    static void push(const Press& p) {
        if (p.releaseOnly) {
            pushKey(SDL_KEYUP, p);
            return;
        }
        pushKey(SDL_KEYDOWN, p);
        if (*p.text != '\0') {
            pushText(p.text);
        }
        if (!p.held) {
            pushKey(SDL_KEYUP, p);
        }
    }

    // Runs everything queued through the translator and the console's keyboard.
    void run() {
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1) {
            // Every event a test pushes must give an outcome, even one that holds nothing for the
            // show; an empty result here fails the test.
            const auto outcome = translator.translate(event);
            ASSERT_TRUE(outcome) << "event type " << event.type;
            recorder.take(*outcome);
        }
        // Feeding starts where the last call stopped, so a second `run` in one test doesn't give
        // the keyboard the earlier events again.
        for (; fed < recorder.events.size(); ++fed) {
            keyboard.handle(recorder.events[fed]);
        }
    }
    // Empties the keyboard's store, oldest key first; a second call without new events returns an
    // empty list.
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        while (auto key = keyboard.take()) {
            out.push_back(keyStringOf(*key));
        }
        return out;
    }

    SdlKeyTranslator translator;
    Recorder recorder;
    Keyboard keyboard;
    std::size_t fed = 0;
};

// A key without a character: a zero byte, then its code, so ext(72) is two bytes long. The braces
// matter, since they build the string from a list of characters; a C string would end at the zero.
std::string ext(int code) {
    return std::string{'\0', static_cast<char>(code)};
}
// A key with a character, as one byte in the console's character set and not in UTF-8: the two
// bytes C3 A9 typed for e acute are expected as chr(130).
std::string chr(int code) {
    return std::string(1, static_cast<char>(code));
}

// `name` becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores only.
struct KeyCase {
    const char* name;
    std::vector<Press> presses;
    std::vector<std::string> expected;
};

// googletest finds this by its name and argument type; without it a failing case would be printed
// as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

const Press kLeftAltDown{SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, "", true};
// KMOD_NONE because the state on a release no longer includes the key that came up.
const Press kLeftAltUp{SDL_SCANCODE_LALT, SDLK_LALT, KMOD_NONE, "", false, false, true};

std::vector<KeyCase> keyCases() {
    // Most rows are one press and its key; some need the whole sequence. AltKeypad65TypesA gives
    // nothing for 6 or 5 alone: the digits add up to 65, delivered as "A" when Alt comes up. In
    // CtrlPauseClearsHeldKeys, "a" and "b" are already stored when Ctrl+Pause empties the store,
    // so only "c" is left. An empty expected list means the press must leave no key.
    return {
        {"UsLetter", {{SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a"}}, {"a"}},
        {"ShiftedLetter", {{SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A"}}, {"A"}},
        {"CapsLockLetter", {{SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, "A"}}, {"A"}},
        {"UsDigitAndSymbol",
         {{SDL_SCANCODE_2, SDLK_2, KMOD_NONE, "2"}, {SDL_SCANCODE_2, SDLK_2, KMOD_LSHIFT, "@"}},
         {"2", "@"}},
        {"FrenchEAcuteOnTheTwoKey", {{SDL_SCANCODE_2, 0xE9, KMOD_NONE, "\xC3\xA9"}}, {chr(130)}},
        {"GermanSharpSOnTheMinusKey", {{SDL_SCANCODE_MINUS, 0xDF, KMOD_NONE, "\xC3\x9F"}}, {chr(225)}},
        {"GermanAltGrQTypesAt", {{SDL_SCANCODE_Q, SDLK_q, KMOD_MODE, "@"}}, {"@"}},
        {"WindowsAltGrIsLeftCtrlAndRightAlt", {{SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT, "@"}}, {"@"}},
        {"RightAltOnUsLayoutIsAlt", {{SDL_SCANCODE_Q, SDLK_q, KMOD_RALT}}, {ext(16)}},
        {"TypedCharacterWithoutKnownKey",
         {{SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, "\xC3\xBC"}},
         {chr(129)}},
        {"DeadKeyThenLetterTypesOnce",
         {{SDL_SCANCODE_LEFTBRACKET, 0, KMOD_NONE}, {SDL_SCANCODE_E, SDLK_e, KMOD_NONE, "\xC3\xAA"}},
         {chr(136)}},
        {"TwoCharactersFromOnePress", {{SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "ab"}}, {"a", "b"}},
        {"Escape", {{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE}}, {chr(27)}},
        {"Enter", {{SDL_SCANCODE_RETURN, SDLK_RETURN}}, {chr(13)}},
        {"CtrlEnter", {{SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL}}, {chr(10)}},
        {"Backspace", {{SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE}}, {chr(8)}},
        {"Tab", {{SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, "\t"}}, {chr(9)}},
        {"ShiftTab", {{SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT}}, {ext(15)}},
        {"CtrlC", {{SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL}}, {chr(3)}},
        {"CtrlLetterFollowsTheLayout", {{SDL_SCANCODE_Q, SDLK_a, KMOD_RCTRL}}, {chr(1)}},
        {"AltLetterFollowsTheLayout", {{SDL_SCANCODE_Q, SDLK_a, KMOD_LALT, "a"}}, {ext(30)}},
        {"AltA", {{SDL_SCANCODE_A, SDLK_a, KMOD_LALT}}, {ext(30)}},
        {"F1", {{SDL_SCANCODE_F1, SDLK_F1}}, {ext(59)}},
        {"ShiftF1", {{SDL_SCANCODE_F1, SDLK_F1, KMOD_RSHIFT}}, {ext(84)}},
        {"CtrlF1", {{SDL_SCANCODE_F1, SDLK_F1, KMOD_LCTRL}}, {ext(94)}},
        {"AltF12", {{SDL_SCANCODE_F12, SDLK_F12, KMOD_LALT}}, {ext(140)}},
        {"Up", {{SDL_SCANCODE_UP, SDLK_UP}}, {ext(72)}},
        {"CtrlLeft", {{SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL}}, {ext(115)}},
        {"DeleteWithNumLock", {{SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NUM}}, {ext(83)}},
        {"CtrlUpIsDropped", {{SDL_SCANCODE_UP, SDLK_UP, KMOD_LCTRL}}, {}},
        {"AltEnterIsDropped", {{SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT}}, {}},
        {"Keypad8WithoutNumLockIsUp",
         {{SDL_SCANCODE_KP_8, SDLK_KP_8}, {SDL_SCANCODE_UP, SDLK_UP}},
         {ext(72), ext(72)}},
        {"Keypad7WithoutNumLockIsHome",
         {{SDL_SCANCODE_KP_7, SDLK_KP_7}, {SDL_SCANCODE_HOME, SDLK_HOME}},
         {ext(71), ext(71)}},
        {"Keypad8WithNumLockIsDigit", {{SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, "8"}}, {"8"}},
        {"ShiftKeypad8WithNumLockIsUp", {{SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT}}, {ext(72)}},
        {"KeypadEnter", {{SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER}}, {chr(13)}},
        {"AltKeypad65TypesA",
         {kLeftAltDown,
          {SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_LALT | KMOD_NUM, "6"},
          {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_LALT | KMOD_NUM, "5"},
          kLeftAltUp},
         {"A"}},
        {"CtrlPauseClearsHeldKeys",
         {{SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a"},
          {SDL_SCANCODE_B, SDLK_b, KMOD_NONE, "b"},
          {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL},
          {SDL_SCANCODE_C, SDLK_c, KMOD_NONE, "c"}},
         {"c"}},
        {"ModifiersAloneTypeNothing",
         {{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT}, {SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL}},
         {}},
    };
}

// Joins the fixture to the table, so each row gets its own SetUp, translator and keyboard, and no
// Alt code or held modifier carries over to the next row.
class SdlKeyCases : public SdlKeys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SdlKeyCases, GiveTheBiosKeys) {
    // All presses of the row are queued before the first is translated, so a text event is already
    // waiting when its key's press is polled.
    for (const Press& press : GetParam().presses) {
        push(press);
    }
    run();
    EXPECT_EQ(keys(), GetParam().expected);
}

// Without this function the rows would be numbered; with it a failure reads as
// Table/SdlKeyCases.GiveTheBiosKeys/CtrlC. The outer `param` is googletest's description of the
// instance, the inner one the row.
INSTANTIATE_TEST_SUITE_P(Table, SdlKeyCases, ::testing::ValuesIn(keyCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SdlKeys, KeyDownAndItsTextAreOneEvent) {
    push({SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a"});
    run();
    ASSERT_EQ(recorder.events.size(), 2U);  // the press with its text, then the release
    EXPECT_TRUE(recorder.events[0].down);
    EXPECT_EQ(recorder.events[0].key, Key::A);
    EXPECT_EQ(recorder.events[0].text, U'a');
    EXPECT_FALSE(recorder.events[1].down);
    // A release never carries text, so the character is counted once.
    EXPECT_EQ(recorder.events[1].text, 0U);
}

TEST_F(SdlKeys, TextAfterAnotherEventIsNotTakenByTheKey) {
    // Pushed singly because `push` would put the text before the release, where the key would take
    // it.
    pushKey(SDL_KEYDOWN, {SDL_SCANCODE_A, SDLK_a});
    pushKey(SDL_KEYUP, {SDL_SCANCODE_A, SDLK_a});
    pushText("x");
    run();
    ASSERT_EQ(recorder.events.size(), 3U);
    EXPECT_EQ(recorder.events[0].text, 0U);
    EXPECT_EQ(recorder.events[2].key, Key::Unknown);
    EXPECT_EQ(recorder.events[2].text, U'x');
    // The press of A without text stores no key, even though its key is known: a plain letter
    // comes from what was typed.
    EXPECT_EQ(keys(), std::vector<std::string>{"x"});
}

TEST_F(SdlKeys, ModifiersAndRepeatsGoDownAsEventsThatEndPauses) {
    push({SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT});
    push({SDL_SCANCODE_X, SDLK_x, KMOD_NONE, "x", true, true});
    run();
    ASSERT_EQ(recorder.events.size(), 3U);
    EXPECT_EQ(recorder.events[0].key, Key::LeftShift);
    EXPECT_TRUE(recorder.events[0].down);
    EXPECT_TRUE(recorder.events[2].repeat);
    // A new keyboard, since `run` has already handed these events to the fixture's own. `handle`
    // must return true both for a modifier alone and for an automatic repeat.
    Keyboard fresh;
    EXPECT_TRUE(fresh.handle(recorder.events[0]));
    EXPECT_TRUE(fresh.handle(recorder.events[2]));
}

TEST_F(SdlKeys, AltEnterTogglesFullScreenOnceAndIsNeverDelivered) {
    push(kLeftAltDown);
    Press enter{SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, "", true};
    pushKey(SDL_KEYDOWN, enter);
    // The same key still down, now as an automatic repeat: it must neither toggle a second time
    // nor reach the show. Its release below is swallowed too.
    enter.repeat = true;
    pushKey(SDL_KEYDOWN, enter);
    pushKey(SDL_KEYUP, enter);
    push(kLeftAltUp);
    // With Alt up again, Enter is an ordinary key: both its press and its release must come
    // through, which shows that the swallowing ended with the first Enter.
    push({SDL_SCANCODE_RETURN, SDLK_RETURN});
    run();
    EXPECT_EQ(recorder.toggles, 1);
    std::vector<std::pair<Key, bool>> seen;
    for (const KeyEvent& e : recorder.events) {
        seen.emplace_back(e.key, e.down);
    }
    const std::vector<std::pair<Key, bool>> expected = {
        {Key::LeftAlt, true}, {Key::LeftAlt, false}, {Key::Return, true}, {Key::Return, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(keys(), std::vector<std::string>{chr(13)});
}

TEST_F(SdlKeys, FocusLossReleasesTheModifiersHeld) {
    push({SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, "", true});
    push({SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_LCTRL | KMOD_RSHIFT, "", true});
    push({SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL | KMOD_RSHIFT, "", true});
    // The keys are still down when the focus goes, and no key-up event is queued for them; the
    // releases expected below can come only from the translator. Their order counts as well: right
    // Shift before left Ctrl.
    pushFocusLost();
    pushFocusLost();
    run();
    std::vector<std::pair<Key, bool>> seen;
    for (const KeyEvent& e : recorder.events) {
        seen.emplace_back(e.key, e.down);
    }
    // The letter is no modifier: it is not released; the second loss finds nothing held.
    const std::vector<std::pair<Key, bool>> expected = {{Key::LeftCtrl, true},
                                                        {Key::RightShift, true},
                                                        {Key::A, true},
                                                        {Key::RightShift, false},
                                                        {Key::LeftCtrl, false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(SdlKeys, AltReleasedOnFocusLossDeliversTheComposedCode) {
    // Alt is never released by a key event here. The release made up for the lost focus has to
    // finish the code as a real one would: 9, then 7, gives 97, the letter "a". NumLock is off in
    // these presses, and the digits count all the same.
    push(kLeftAltDown);
    push({SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_LALT});
    push({SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_LALT});
    pushFocusLost();
    run();
    EXPECT_EQ(keys(), std::vector<std::string>{"a"});
}

// The first three fields are the arguments of `modifiersOf`, the rest the modifiers expected from
// it.
struct ModCase {
    std::uint16_t mod;
    bool layoutAltGr;
    bool typed;
    bool shift, ctrl, alt, altGr, numLock, capsLock;
};

TEST(SdlModifiers, FollowTheModifierState) {
    // The rows come in pairs that differ in one argument. KMOD_RALT is Alt, typed or not, unless
    // the layout has AltGr. Left Ctrl with right Alt is AltGr alone if the key typed something,
    // and otherwise Ctrl and Alt. KMOD_MODE is AltGr whatever the layout flag says, and left Alt
    // stays Alt beside it.
    const ModCase cases[] = {
        {KMOD_NONE, false, false, false, false, false, false, false, false},
        {KMOD_LSHIFT, false, false, true, false, false, false, false, false},
        {KMOD_RSHIFT | KMOD_CAPS, false, false, true, false, false, false, false, true},
        {KMOD_RCTRL | KMOD_NUM, false, false, false, true, false, false, true, false},
        {KMOD_LALT, false, false, false, false, true, false, false, false},
        {KMOD_LALT, true, true, false, false, true, false, false, false},
        {KMOD_RALT, false, false, false, false, true, false, false, false},
        {KMOD_RALT, false, true, false, false, true, false, false, false},
        {KMOD_RALT, true, false, false, false, false, true, false, false},
        {KMOD_MODE, false, true, false, false, false, true, false, false},
        {KMOD_LCTRL | KMOD_RALT, false, true, false, false, false, true, false, false},
        {KMOD_LCTRL | KMOD_RALT, false, false, false, true, true, false, false, false},
        {KMOD_LALT | KMOD_MODE, false, true, false, false, true, true, false, false},
    };
    for (const ModCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mod " << std::hex << c.mod << " altgr layout " << c.layoutAltGr
                                          << " typed " << c.typed);
        const KeyModifiers m = modifiersOf(c.mod, c.layoutAltGr, c.typed);
        EXPECT_EQ(m.shift, c.shift);
        EXPECT_EQ(m.ctrl, c.ctrl);
        EXPECT_EQ(m.alt, c.alt);
        EXPECT_EQ(m.altGr, c.altGr);
        EXPECT_EQ(m.numLock, c.numLock);
        EXPECT_EQ(m.capsLock, c.capsLock);
    }
}

// A Latin letter in `sym` decides the key: the Q position with `a` is Key::A. Any other symbol
// leaves it to the position, so 0x439, a Cyrillic letter, on the Q position is still Key::Q, and
// 0xE9 on the 2 position is Digit2. A position the console has no key for, such as F13, gives
// Unknown.
TEST(SdlKeyOf, LettersFollowTheLayoutOtherKeysThePosition) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Key key;
    } const cases[] = {
        {SDL_SCANCODE_A, SDLK_a, Key::A},
        {SDL_SCANCODE_Q, SDLK_a, Key::A},
        {SDL_SCANCODE_SEMICOLON, SDLK_m, Key::M},
        {SDL_SCANCODE_Z, SDLK_y, Key::Y},
        {SDL_SCANCODE_Q, 0x439, Key::Q},
        {SDL_SCANCODE_2, 0xE9, Key::Digit2},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, Key::Keypad1},
        {SDL_SCANCODE_NONUSHASH, SDLK_HASH, Key::Backslash},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, Key::NonUsBackslash},
        {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, Key::Menu},
        {SDL_SCANCODE_RALT, SDLK_MODE, Key::RightAlt},
        {SDL_SCANCODE_F13, SDLK_F13, Key::Unknown},
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, Key::PrintScreen},
    };
    for (const Case& c : cases) {
        SDL_Keysym keysym{};
        keysym.scancode = c.scancode;
        keysym.sym = c.sym;
        EXPECT_EQ(keyOf(keysym), c.key) << SDL_GetScancodeName(c.scancode);
    }
}

}  // namespace
}  // namespace mendrix

namespace mendrix {
namespace {

// The simulator's key scripts name keys as SDL does: every name SDL gives a scancode reads
// as the key the SDL host makes of that scancode, and every key's own name in a script is
// SDL's name of a scancode that gives that key.
TEST(SdlKeyNames, AreTheNamesOfTheSimulatorsKeyScripts) {
    // Names already met, so that only the lowest scancode of a shared name is checked.
    std::set<std::string> seen;
    // Covers the whole range, gaps included: SDL returns an empty name for a scancode it has none
    // for, and those are skipped.
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        const auto scancode = static_cast<SDL_Scancode>(s);
        const std::string name = SDL_GetScancodeName(scancode);
        // SDL names a few keys twice (a second Return); the first one is the key.
        if (name.empty() || !seen.insert(name).second) {
            continue;
        }
        const auto press = namedKeyPress(name);
        ASSERT_TRUE(press) << "SDL's '" << name << "' is no script key name";
        // "Menu" in a script is the PC's menu key, which SDL calls "Application".
        if (name != "Menu") {
            EXPECT_EQ(press->key, keyOfScancode(scancode)) << name;
        }
    }
    // The other direction, from the scripts' names to SDL's: the loop above would not notice a
    // script name that SDL doesn't know.
    for (const KeyName& entry : keyNames()) {
        if (keyName(entry.key) != entry.name || entry.key == Key::NonUsBackslash) {
            continue;  // another name of the key, or the one key SDL leaves unnamed
        }
        // SDL wants a zero-terminated string; the temporary copy provides one and lives until the
        // call returns. An unknown name comes back as SDL_SCANCODE_UNKNOWN, which the next line
        // catches before the keys are compared.
        const SDL_Scancode scancode = SDL_GetScancodeFromName(std::string(entry.name).c_str());
        ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << entry.name;
        EXPECT_EQ(keyOfScancode(scancode), entry.key) << entry.name;
    }
}

}  // namespace
}  // namespace mendrix
