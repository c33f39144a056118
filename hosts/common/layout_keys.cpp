#include "hosts/common/layout_keys.h"

namespace mendrix {
namespace {

// The key of a US letter, lower case 'a' to 'z': the keys lie by position, not in the
// alphabet's order.
Key letterKey(char32_t lowerCase) {
    constexpr Key kLetters[26] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H, Key::I,
                                  Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P, Key::Q, Key::R,
                                  Key::S, Key::T, Key::U, Key::V, Key::W, Key::X, Key::Y, Key::Z};
    return kLetters[lowerCase - U'a'];
}

}  // namespace

bool isCharacterKey(Key key) {
    return (key >= Key::Grave && key <= Key::Equals) || (key >= Key::Q && key <= Key::RightBracket) ||
           (key >= Key::A && key <= Key::Backslash) || (key >= Key::NonUsBackslash && key <= Key::Slash);
}

Key keyInLayout(Key position, char32_t layoutCharacter) {
    if (!isCharacterKey(position)) {
        return position;
    }
    if (layoutCharacter >= U'a' && layoutCharacter <= U'z') {
        return letterKey(layoutCharacter);
    }
    if (layoutCharacter >= U'A' && layoutCharacter <= U'Z') {
        return letterKey(layoutCharacter - U'A' + U'a');
    }
    return position;
}

}  // namespace mendrix
