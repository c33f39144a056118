// The held keys: key presses as the BIOS reports them, kept in order until taken.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/bios_keys.h"
#include "console/key_event.h"

namespace mendrix {

class Keyboard {
public:
    // The one bound of the held keys, on every host: as many keys as a PC BIOS holds. A
    // press that finds the store full is dropped (the keys held stay, in order) until one is
    // taken. Hosts hand the console every key event as it comes and hold no keys of their own,
    // so the same presses at the same times give the same keys on every host.
    static constexpr int kCapacity = 15;

    // Takes one key event. Returns true for every key going down, modifiers, lock keys
    // and automatic repeats included: what ends a pause.
    bool handle(const KeyEvent& event);

    std::optional<BiosKey> take();
    void clear() { count_ = 0; }
    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::uint64_t dropped() const { return dropped_; }

private:
    void hold(const BiosKey& key);

    std::array<BiosKey, kCapacity> ring_{};
    int first_ = 0;
    int count_ = 0;
    std::uint64_t dropped_ = 0;
    int composed_ = -1;  // the code typed so far with Alt and keypad digits, -1 for none
};

// The key string pollKey returns for a held key.
std::string keyStringOf(const BiosKey& key);

}  // namespace mendrix
