// The key names of mendrix-sim's scripts: the whole table read both ways, and scripts
// whose numbers no parser could hold refused in words.
#include "hosts/sim/key_script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace mendrix {
namespace {

// The first loop goes from each name in the table to its key, the second from each key to its name
// and back. Several names may share a key, but the name that keyName gives must lead back to the
// same key.
TEST(KeyNames, EveryNameReadsAsItsKeyAndEveryKeyHasItsOwnName) {
    for (const KeyName& entry : keyNames()) {
        const auto press = namedKeyPress(entry.name);
        // Fatal, since the next lines read the press.
        ASSERT_TRUE(press) << entry.name;
        EXPECT_EQ(press->key, entry.key) << entry.name;
        // A Shift key carries its own flag, as a keyboard reports it.
        const bool shiftKey = entry.key == Key::LeftShift || entry.key == Key::RightShift;
        EXPECT_EQ(press->mods.shift, entry.withShift || shiftKey) << entry.name;
        // Case and blanks aside, as a user may write it.
        std::string loose;
        // Puts each letter in upper case and doubles each blank: "Left Shift" becomes "LEFT
        // SHIFT".
        for (char c : entry.name) {
            loose += c == ' ' ? std::string("  ") : std::string(1, static_cast<char>(std::toupper(c)));
        }
        ASSERT_TRUE(namedKeyPress(loose)) << loose;
        EXPECT_EQ(namedKeyPress(loose)->key, entry.key) << loose;
    }
    std::set<Key> named;
    // Relies on Key having no gaps between Unknown and Menu. A key added after Menu would not be
    // checked until this bound moves.
    for (int k = static_cast<int>(Key::Unknown) + 1; k <= static_cast<int>(Key::Menu); ++k) {
        const auto key = static_cast<Key>(k);
        const std::string_view own = keyName(key);
        ASSERT_FALSE(own.empty()) << "key " << k << " has no name";
        const auto press = namedKeyPress(own);
        ASSERT_TRUE(press) << own;
        EXPECT_EQ(press->key, key) << own;
        EXPECT_TRUE(named.insert(key).second);
    }
    EXPECT_TRUE(keyName(Key::Unknown).empty());
}

// The same sign can mean different keys: "Keypad +" is the keypad's key and has no text, while
// "plus" is the Equals key with Shift held and types '+'.
TEST(KeyNames, WhatTheyType) {
    struct Case {
        const char* name;
        Key key;
        // 0 where the press carries no character.
        unsigned char text;
        bool shift;
    } const cases[] = {
        {"Keypad +", Key::KeypadPlus, 0, false},
        {"keypadplus", Key::KeypadPlus, 0, false},
        {"plus", Key::Equals, '+', true},
        {"=", Key::Equals, '=', false},
        {"shift+=", Key::Equals, '+', true},
        {"comma", Key::Comma, ',', false},
        {"A", Key::A, 'a', false},
        {"shift+a", Key::A, 'A', true},
        {"Left Shift", Key::LeftShift, 0, true},
        {"Application", Key::Menu, 0, false},
        {"#", Key::Backslash, '\\', false},
        {"F13", Key::Unknown, 0, false},
        {"Keypad comma", Key::Unknown, 0, false},
        {"AC Home", Key::Unknown, 0, false},
    };
    for (const Case& c : cases) {
        const auto press = namedKeyPress(c.name);
        // A name can be known and still give Key::Unknown, as F13 does. That is a valid press,
        // unlike the names refused below.
        ASSERT_TRUE(press) << c.name;
        EXPECT_EQ(press->key, c.key) << c.name;
        EXPECT_EQ(press->text, c.text) << c.name;
        EXPECT_EQ(press->mods.shift, c.shift) << c.name;
    }
    // F0 and F25 lie just outside the function keys accepted, and F2147483648 is one more than a
    // 32-bit int holds. "shift+" has a modifier but no key.
    for (const char* unknown : {"F2147483648", "F0", "F25", "Keypad 10", "shift+", "nokey", ""}) {
        EXPECT_FALSE(namedKeyPress(unknown)) << unknown;
    }
}

// Numbers too large must come back as an error that quotes them, not as an exception or a wrapped
// value: 1e400 is beyond a double. "nan" reads as a number in the C library but is no time.
TEST(KeyScripts, NumbersOutOfRangeAreRefusedInWords) {
    struct Case {
        const char* script;
        // Only a part of the message, searched for below, so the words around it may change.
        const char* problem;
    } const cases[] = {
        {"1:F2147483648", "unknown key name 'F2147483648'"},
        {"1:F99999999999999999999999", "unknown key name 'F99999999999999999999999'"},
        {"1e400:a", "bad time '1e400'"},
        {"99999999999:a", "bad time '99999999999'"},
        {"nan:a", "bad time 'nan'"},
        {"-1:a", "bad time '-1'"},
        {"2-1:a", "bad time '2-1'"},
        {"1-2-3:a", "bad time '1-2-3'"},
        {"space", "has no TIME:KEY form"},
    };
    for (const Case& c : cases) {
        const Outcome<KeyScript> parsed = parseKeyScript(c.script);
        // Fatal, because error() is read next and has a meaning only for a refused script.
        ASSERT_FALSE(parsed) << c.script;
        EXPECT_NE(parsed.error().find(c.problem), std::string::npos) << c.script << ": " << parsed.error();
    }
}

}  // namespace
}  // namespace mendrix
