/*
 * Turns key events into BIOS keys and queues them in a fixed ring, oldest first. Alt releases,
 * Ctrl+Break and Alt with keypad digits are dealt with before biosKeyFor sees a press; resulting
 * keys enter through hold and leave through take.
 */
#include "console/keyboard.h"

#include <string>

namespace mendrix {
namespace {

bool isAltKey(Key key) {
    return key == Key::LeftAlt || key == Key::RightAlt;
}

int keypadDigit(Key key) {
    if (key >= Key::Keypad0 && key <= Key::Keypad9) {
        return static_cast<int>(key) - static_cast<int>(Key::Keypad0);
    }
    return -1;
}

}  // namespace

bool Keyboard::handle(const KeyEvent& event) {
    if (!event.down) {
        // At -1 no digit was typed, so a plain Alt tap holds nothing; codes above 255 wrap, 300
        // giving 44.
        if (isAltKey(event.key) && composed_ >= 0) {
            // Releasing Alt delivers the code typed on the keypad; 0 types nothing.
            const int code = composed_ % 256;
            composed_ = -1;
            if (code != 0) {
                hold({static_cast<std::uint8_t>(code), 0});
            }
        }
        return false;
    }
    const bool alt = event.mods.alt && !event.mods.altGr;
    // Automatic repeats of a held Alt must not reset the code, or digits already typed would be
    // lost.
    if (isAltKey(event.key) && !event.repeat) {
        composed_ = -1;
    }
    if ((event.key == Key::Pause || event.key == Key::ScrollLock) && event.mods.ctrl) {
        clear();  // Ctrl+Break: the keys typed ahead are gone
        return true;
    }
    if (const int digit = keypadDigit(event.key); digit >= 0 && alt && !event.mods.ctrl) {
        if (!event.repeat) {
            composed_ = (composed_ < 0 ? 0 : composed_) * 10 + digit;
            // Keeps the last three digits, so 1, 2, 3, 4 leaves 234 and the number stays bounded.
            composed_ %= 1000;
        }
        return true;
    }
    if (auto key = biosKeyFor(event)) {
        hold(*key);
    }
    return true;
}

void Keyboard::hold(const BiosKey& key) {
    if (count_ == kCapacity) {
        ++dropped_;
        return;
    }
    // With first_ at 14 and count_ at 2, the key goes to slot 1.
    ring_[static_cast<std::size_t>((first_ + count_) % kCapacity)] = key;
    ++count_;
}

std::optional<BiosKey> Keyboard::take() {
    if (count_ == 0) {
        return std::nullopt;
    }
    const BiosKey key = ring_[static_cast<std::size_t>(first_)];
    first_ = (first_ + 1) % kCapacity;
    --count_;
    return key;
}

std::string keyStringOf(const BiosKey& key) {
    if (key.character != 0) {
        return std::string(1, static_cast<char>(key.character));
    }
    // The string starts with a zero byte, so its length must be used, not a terminator.
    return std::string{'\0', static_cast<char>(key.scan)};
}

}  // namespace mendrix
