/*
 * Decides whether a key event goes to the show, stays with the host or switches full screen. A
 * press kept by the host marks its key, and that mark later swallows the release.
 */
#include "hosts/common/key_rules.h"

#include <cstddef>
#include <utility>

namespace mendrix {
namespace {

bool isFullScreenToggle(const KeyEvent& event) {
    return (event.key == Key::Return || event.key == Key::KeypadEnter) && event.mods.alt && !event.mods.altGr;
}

}  // namespace

KeyOutcome KeyRules::take(const KeyEvent& event, std::string hostKey) {
    // Noted before the early returns, so a modifier's release is recorded even when the show never
    // gets it.
    held_.note(event);
    KeyOutcome outcome;
    const auto index = static_cast<std::size_t>(event.key);
    if (!event.down && kept_.test(index)) {
        kept_.reset(index);
        return outcome;
    }
    if (event.down && isFullScreenToggle(event)) {
        outcome.toggleFullScreen = !event.repeat;
        // Marked by key alone, so Enter's release is swallowed even when Alt went up first.
        kept_.set(index);
        return outcome;
    }
    outcome.forShow.push_back({event, std::move(hostKey)});
    return outcome;
}

void KeyRules::keepRelease(Key key) {
    kept_.set(static_cast<std::size_t>(key));
}

KeyOutcome KeyRules::keyboardLost(bool numLock, bool capsLock) {
    KeyOutcome outcome;
    for (const KeyEvent& release : held_.release(numLock, capsLock)) {
        outcome.forShow.push_back({release, {}});
    }
    kept_.reset();
    return outcome;
}

}  // namespace mendrix
