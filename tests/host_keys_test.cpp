// The key rules every host shares (Alt+Enter, the releases a host keeps, the modifiers
// released when the keyboard goes away, letters by layout), through the SDL translator and
// the browser one alike: the same keystrokes, made up as each host's own events, come to
// the same keys for the show and the same switches of full screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "hosts/common/layout_keys.h"
#include "hosts/sdl/sdl_keys.h"
#include "hosts/web/web_keys.h"
#include "tests/sdl_test_events.h"

namespace mendrix {
namespace {

// Where a key lies for each host, and the browser's value for it when it types nothing.
struct Place {
    // The key's position in the console's own terms. placeOf searches by it, so each key has one
    // row in kPlaces.
    Key key;
    SDL_Scancode scancode;
    const char* code;
    // Used only when the stroke neither types text nor has a letter. The letter rows can leave it
    // empty because their strokes bring a letter.
    const char* name;
};

// Only the keys that the cases press. A case with another key needs a row here first, or placeOf
// fails the test. Both Enter keys have the name "Enter", so only the code tells them apart in the
// browser.
constexpr Place kPlaces[] = {
    {Key::A, SDL_SCANCODE_A, "KeyA", ""},
    {Key::Q, SDL_SCANCODE_Q, "KeyQ", ""},
    {Key::Return, SDL_SCANCODE_RETURN, "Enter", "Enter"},
    {Key::KeypadEnter, SDL_SCANCODE_KP_ENTER, "NumpadEnter", "Enter"},
    {Key::LeftShift, SDL_SCANCODE_LSHIFT, "ShiftLeft", "Shift"},
    {Key::LeftCtrl, SDL_SCANCODE_LCTRL, "ControlLeft", "Control"},
    {Key::LeftAlt, SDL_SCANCODE_LALT, "AltLeft", "Alt"},
};

// A key without a row records a failure but still gets the first row, so the returned reference is
// valid and the run goes on to its other checks.
const Place& placeOf(Key key) {
    for (const Place& place : kPlaces) {
        if (place.key == key) {
            return place;
        }
    }
    ADD_FAILURE() << "no place for key " << static_cast<int>(key);
    return kPlaces[0];
}

// Press is a Down and an Up with the same modifiers. Down and Up on their own let strokes overlap,
// as when Alt is held around Enter. LoseKeyboard uses no other field of the stroke.
enum class Act { Press, Down, Repeat, Up, LoseKeyboard };

// One keystroke: the key at `position`, whose layout puts `letter` on it (0 for none),
// typing `typed`, with the modifiers held.
struct Stroke {
    Act act;
    Key position = Key::Unknown;
    // Lower case, whatever modifiers are held, because the SDL side uses it directly as the key
    // code.
    char letter = 0;
    const char* typed = "";
    // Held modifiers as the event reports them, not worked out from earlier strokes. A case must
    // therefore set them on each stroke they cover.
    bool shift = false, ctrl = false, alt = false, altGr = false;
};

// The starting point for the other strokes: a full press with no modifiers, which with() and as()
// then change.
Stroke press(Key position, char letter = 0, const char* typed = "") {
    return {Act::Press, position, letter, typed};
}
// Works on a copy and sets all four flags, so a second call replaces the first one's modifiers
// instead of adding to them.
Stroke with(Stroke s, bool shift, bool ctrl, bool alt, bool altGr = false) {
    s.shift = shift;
    s.ctrl = ctrl;
    s.alt = alt;
    s.altGr = altGr;
    return s;
}
// Changes only the act, so it can go inside or outside with() to the same effect.
Stroke as(Act act, Stroke s) {
    s.act = act;
    return s;
}
const Stroke kLoseKeyboard{Act::LoseKeyboard};

using Seen = std::vector<std::pair<Key, bool>>;  // the show's events: key, down

struct Case {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::vector<Stroke> strokes;
    Seen seen;
    // Can be shorter than seen suggests: releases and lone modifiers appear there but give no key
    // here.
    std::vector<std::string> keys;  // what pollKey then returns, in order
    int toggles;
};

// GoogleTest finds this by the type's namespace and prints the case's name with it, so it has to
// stay in the same namespace as Case.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// What a host's outcomes came to.
struct Result {
    Seen seen;
    std::vector<std::string> keys;
    int toggles = 0;
    // Fed with the same events that go into seen, so that a case checks both the raw events and
    // the keys they turn into.
    Keyboard keyboard;

    // One outcome may carry no event, one or several: losing the keyboard with Shift and Ctrl held
    // gives two releases at once. They are recorded in the order the host gave them.
    void take(const KeyOutcome& outcome) {
        toggles += outcome.toggleFullScreen ? 1 : 0;
        for (const HostKeyEvent& key : outcome.forShow) {
            seen.emplace_back(key.event.key, key.event.down);
            keyboard.handle(key.event);
        }
    }
    // Empties the keyboard into keys. Call it after the last take(), since keys from later events
    // would not be collected.
    void finish() {
        while (auto key = keyboard.take()) {
            keys.push_back(keyStringOf(*key));
        }
    }
};

// --- SDL: events pushed onto SDL's own queue -------------------------------------------

void pushSdlKey(const Stroke& s, bool down, bool repeat) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = placeOf(s.position).scancode;
    // SDL's codes for letters are their lower case ASCII values, so 'a' (97) is SDLK_a even at the
    // position of Q. Without a letter, the code is the scancode with SDL's mask bit, which is no
    // character.
    event.key.keysym.sym = s.letter != 0 ? s.letter : SDL_SCANCODE_TO_KEYCODE(event.key.keysym.scancode);
    // Pushing an event does not change SDL's own modifier state, so each event has to carry the
    // modifiers itself.
    event.key.keysym.mod = static_cast<Uint16>((s.shift ? KMOD_LSHIFT : 0) | (s.ctrl ? KMOD_LCTRL : 0) |
                                               (s.alt ? KMOD_LALT : 0) | (s.altGr ? KMOD_MODE : 0));
    // A fatal check in a helper leaves only the helper. The remaining strokes are still pushed,
    // and the test is marked failed.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    // Text comes as a separate event right after the key goes down, and never after a release. A
    // press of Q typing "a" queues key down, text, key up.
    if (down && *s.typed != '\0') {
        pushSdlText(s.typed);
    }
}

Result throughSdl(const std::vector<Stroke>& strokes) {
    // Must come before SDL_Init, which would otherwise install SDL's own handlers for SIGINT and
    // SIGTERM in the test program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    EXPECT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Drops whatever starting SDL has queued, so that the translator sees the strokes' events
    // alone.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (const Stroke& s : strokes) {
        switch (s.act) {
            case Act::Press:
                pushSdlKey(s, true, false);
                pushSdlKey(s, false, false);
                break;
            case Act::Down: pushSdlKey(s, true, false); break;
            case Act::Repeat: pushSdlKey(s, true, true); break;
            case Act::Up: pushSdlKey(s, false, false); break;
            case Act::LoseKeyboard: {
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
                break;
            }
        }
    }
    SdlKeyTranslator translator;
    // Fixed for every case. The stroke with AltGr held shows it through KMOD_MODE in its events.
    translator.setLayoutHasAltGr(false);
    Result result;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        // Every queued event must give an outcome, even one that has nothing for the show. An
        // empty result is a failure, but the loop goes on to the next event.
        const auto outcome = translator.translate(event);
        EXPECT_TRUE(outcome) << "event type " << event.type;
        if (outcome) {
            result.take(*outcome);
        }
    }
    // Each case starts and stops SDL for itself, so no queued event passes to the next one. The
    // result keeps its own data and can be finished afterwards.
    SDL_Quit();
    result.finish();
    return result;
}

// --- The browser: KeyboardEvents as the page hands them over ---------------------------

DomKey domKeyOf(const Stroke& s, bool down, bool repeat, std::string& value) {
    const Place& place = placeOf(s.position);
    // Typed text wins, then the layout's letter, then the key's name. Ctrl with the letter 'a'
    // gives "a", and Return gives "Enter". The text is kept in the caller's string, so it outlives
    // this call while the translator reads the event.
    value = *s.typed != '\0' ? s.typed : s.letter != 0 ? std::string(1, s.letter) : place.name;
    DomKey dom;
    dom.code = place.code;
    dom.key = value;
    dom.down = down;
    dom.repeat = repeat;
    dom.shift = s.shift;
    dom.ctrl = s.ctrl;
    dom.alt = s.alt;
    dom.altGraph = s.altGr;
    return dom;
}

Result throughBrowser(const std::vector<Stroke>& strokes) {
    DomKeyTranslator translator;
    Result result;
    // Shared by all strokes: each translate() has returned before the next domKeyOf overwrites it.
    std::string value;
    for (const Stroke& s : strokes) {
        switch (s.act) {
            case Act::Press:
                result.take(translator.translate(domKeyOf(s, true, false, value)));
                result.take(translator.translate(domKeyOf(s, false, false, value)));
                break;
            case Act::Down: result.take(translator.translate(domKeyOf(s, true, false, value))); break;
            case Act::Repeat: result.take(translator.translate(domKeyOf(s, true, true, value))); break;
            case Act::Up: result.take(translator.translate(domKeyOf(s, false, false, value))); break;
            case Act::LoseKeyboard: result.take(translator.keyboardLost(false, false)); break;
        }
    }
    result.finish();
    return result;
}

// The two-character string of an extended key: a zero, then the code. The braces make a list of
// characters, so the zero counts as one and does not end the string.
std::string ext(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

// The event of Alt going down already reports Alt as held, while the event of its release no
// longer does.
const Stroke kAltDown = with(as(Act::Down, press(Key::LeftAlt)), false, false, true);
const Stroke kAltUp = as(Act::Up, press(Key::LeftAlt));
const Stroke kAltEnter = with(press(Key::Return), false, false, true);

// In the first case Enter goes down, repeats and comes up under Alt: one switch, and none of the
// three reaches the show. The plain Return afterwards gives "\r", so nothing stays withheld. When
// the keyboard is lost with Shift, Ctrl and A down, only the two modifiers are released, and a
// second loss adds nothing. After a loss, the late release of the Enter that switched does reach
// the show, without a press before it.
std::vector<Case> cases() {
    return {
        {"AltEnterSwitchesOnceAndNeverReachesTheShow",
         {kAltDown, as(Act::Down, kAltEnter), as(Act::Repeat, kAltEnter), as(Act::Up, kAltEnter), kAltUp,
          press(Key::Return)},
         {{Key::LeftAlt, true}, {Key::LeftAlt, false}, {Key::Return, true}, {Key::Return, false}},
         {"\r"},
         1},
        {"AltWithTheKeypadEnterToo",
         {kAltDown, with(press(Key::KeypadEnter), false, false, true), kAltUp},
         {{Key::LeftAlt, true}, {Key::LeftAlt, false}},
         {},
         1},
        {"CtrlAltEnterToo", {with(press(Key::Return), false, true, true)}, {}, {}, 1},
        {"AltGrEnterIsTheShowsKey",
         {with(press(Key::Return), false, false, false, true)},
         {{Key::Return, true}, {Key::Return, false}},
         {"\r"},
         0},
        {"LettersFollowTheLayout",
         {press(Key::Q, 'a', "a"), with(press(Key::Q, 'a'), false, true, false),
          with(press(Key::Q, 'a'), false, false, true), press(Key::A, 'q', "q")},
         {{Key::A, true},
          {Key::A, false},
          {Key::A, true},
          {Key::A, false},
          {Key::A, true},
          {Key::A, false},
          {Key::Q, true},
          {Key::Q, false}},
         {"a", "\x01", ext(30), "q"},
         0},
        {"LosingTheKeyboardReleasesTheModifiersHeldOnce",
         {as(Act::Down, press(Key::LeftShift)), with(as(Act::Down, press(Key::LeftCtrl)), true, false, false),
          with(as(Act::Down, press(Key::A, 'a')), true, true, false), kLoseKeyboard, kLoseKeyboard},
         {{Key::LeftShift, true},
          {Key::LeftCtrl, true},
          {Key::A, true},
          {Key::LeftShift, false},
          {Key::LeftCtrl, false}},
         {"\x01"},
         0},
        {"AReleaseKeptIsForgottenWithTheKeyboard",
         {kAltDown, as(Act::Down, kAltEnter), kLoseKeyboard, as(Act::Up, press(Key::Return))},
         {{Key::LeftAlt, true}, {Key::LeftAlt, false}, {Key::Return, false}},
         {},
         1},
        {"AModifierAloneGoesDownForTheShowAndTypesNothing",
         {press(Key::LeftShift)},
         {{Key::LeftShift, true}, {Key::LeftShift, false}},
         {},
         0},
    };
}

// Holds no state: each run builds its own translator and result, so the cases can run in any
// order.
class HostKeys : public ::testing::TestWithParam<Case> {};

TEST_P(HostKeys, TheSameOnEveryHost) {
    const Case& c = GetParam();
    // The expected values are the same for both hosts. The checks do not stop at a failure, so one
    // run shows whether one host differs or both.
    for (const auto& [host, result] :
         {std::pair{"SDL", throughSdl(c.strokes)}, std::pair{"browser", throughBrowser(c.strokes)}}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(result.seen, c.seen);
        EXPECT_EQ(result.keys, c.keys);
        EXPECT_EQ(result.toggles, c.toggles);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, HostKeys, ::testing::ValuesIn(cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// A Latin letter in either case moves a character key to that letter's key. Other characters, such
// as a Cyrillic letter, an accented one, a digit or 0 for none, leave the key at its position.
// Keypad, Space and function keys keep theirs even with a letter.
TEST(KeyInLayout, LettersOnCharacterKeysOnly) {
    struct LayoutCase {
        char32_t character;
        Key position;
        Key key;
    } const layoutCases[] = {
        {U'a', Key::Q, Key::A},
        {U'A', Key::Q, Key::A},
        {U'm', Key::Semicolon, Key::M},
        {U'y', Key::Z, Key::Y},
        {U'\u0439', Key::Q, Key::Q},
        {U'\u00e9', Key::Digit2, Key::Digit2},
        {U'2', Key::Digit2, Key::Digit2},
        {U'z', Key::NonUsBackslash, Key::Z},
        {U'a', Key::Keypad1, Key::Keypad1},
        {U'a', Key::Space, Key::Space},
        {U'a', Key::F1, Key::F1},
        {0, Key::A, Key::A},
    };
    for (const LayoutCase& c : layoutCases) {
        EXPECT_EQ(keyInLayout(c.position, c.character), c.key)
            << "position " << static_cast<int>(c.position) << " character " << static_cast<int>(c.character);
    }
}

}  // namespace
}  // namespace mendrix
