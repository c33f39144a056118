#include "hosts/web/web_keyboard.h"

#include <algorithm>
#include <array>
#include <utility>

#include "hosts/web/web_bridge_constants.h"

namespace mendrix {
namespace {

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The keys the browser keeps whatever Ctrl, Alt or Shift are held, by KeyboardEvent.code:
// Tab (the focus moves on as on any page) and the browser's own keys; and the function
// keys, F1 to F24.
constexpr std::array<std::string_view, 7> kBrowserKeys = {
    "Tab", "BrowserBack", "BrowserForward", "BrowserRefresh", "BrowserHome", "BrowserSearch", "ContextMenu"};
constexpr int kLastFunctionKey = 24;

bool isFunctionKey(std::string_view code) {
    if (code.size() < 2 || code.size() > 3 || code[0] != 'F') {
        return false;
    }
    int number = 0;
    for (const char digit : code.substr(1)) {
        if (digit < '0' || digit > '9') {
            return false;
        }
        number = number * 10 + (digit - '0');
    }
    return number >= 1 && number <= kLastFunctionKey;
}

// The keys that only change what the others mean; alone they are the show's, never a
// combination the browser keeps, and never a start.
constexpr std::array<std::string_view, 14> kModifierKeys = {
    "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",   "MetaLeft",
    "MetaRight", "OSLeft",     "OSRight",     "CapsLock",     "NumLock", "ScrollLock", "AltGraph"};
// Alt+Enter, the page's full screen, is the one combination the page keeps for itself.
constexpr std::array<std::string_view, 2> kEnterKeys = {"Enter", "NumpadEnter"};
// The keys that press a button of the page.
constexpr std::array<std::string_view, 3> kControlKeys = {"Space", "Enter", "NumpadEnter"};

// Every combination with Ctrl, Alt or the Windows key is the browser's (AltGr typing a
// character is not Ctrl or Alt), and so are its own keys.
bool isBrowserKey(const DomKey& dom, bool meta) {
    const bool ctrl = dom.ctrl && !dom.altGraph;
    const bool alt = dom.alt && !dom.altGraph;
    if (isFunctionKey(dom.code) || isOneOf(dom.code, kBrowserKeys) || meta) {
        return true;
    }
    if (isOneOf(dom.code, kModifierKeys)) {
        return false;
    }
    return ctrl || (alt && !isOneOf(dom.code, kEnterKeys));
}

DomKey domKeyOf(std::int32_t type, std::int32_t flags, std::string_view code, std::string_view key) {
    DomKey dom;
    dom.code = code;
    dom.key = key;
    dom.down = type == kWebKeyDown;
    dom.repeat = (flags & kWebRepeat) != 0;
    dom.shift = (flags & kWebShift) != 0;
    dom.ctrl = (flags & kWebCtrl) != 0;
    dom.alt = (flags & kWebAlt) != 0;
    dom.altGraph = (flags & kWebAltGraph) != 0;
    dom.numLock = (flags & kWebNumLock) != 0;
    dom.capsLock = (flags & kWebCapsLock) != 0;
    return dom;
}

}  // namespace

std::int32_t WebKeyboard::input(std::int32_t type, std::int32_t flags, std::string_view code,
                                std::string_view key) {
    if (type == kWebKeyDown || type == kWebKeyUp) {
        const DomKey dom = domKeyOf(type, flags, code, key);
        numLock_ = dom.numLock;
        capsLock_ = dom.capsLock;
        // Space and Enter press a button on their release: both are the button's.
        const bool onControl = (flags & kWebOnControl) != 0 && isOneOf(dom.code, kControlKeys);
        // A press the browser keeps keeps its release, whatever is held by then.
        if (dom.down && (onControl || isBrowserKey(dom, (flags & kWebMeta) != 0))) {
            translator_.keepRelease(dom);
            return 0;
        }
        if (onControl) {
            keyEvent(dom);  // the release that goes with its kept press
            return 0;
        }
        return kWebTaken | keyEvent(dom);
    }
    if (type == kWebFocusLost) {
        return hold(translator_.keyboardLost(numLock_, capsLock_));
    }
    if (type == kWebTap) {
        return running_ ? press("Space", " ") : kWebRestart;
    }
    if (type == kWebEndShow && running_) {
        return press("Escape", "Escape");
    }
    return 0;
}

std::int32_t WebKeyboard::keyEvent(const DomKey& dom) {
    KeyOutcome outcome = translator_.translate(dom);
    if (outcome.toggleFullScreen) {
        return kWebToggleFullScreen;
    }
    if (!running_) {
        if (dom.down && !dom.repeat && !isOneOf(dom.code, kModifierKeys)) {
            translator_.keepRelease(dom);
            return kWebRestart;
        }
        return 0;
    }
    return hold(std::move(outcome));
}

std::int32_t WebKeyboard::press(std::string_view code, std::string_view key) {
    DomKey dom;
    dom.code = code;
    dom.key = key;
    dom.numLock = numLock_;
    dom.capsLock = capsLock_;
    std::int32_t answer = hold(translator_.translate(dom));
    dom.down = false;
    answer |= hold(translator_.translate(dom));
    return answer;
}

std::int32_t WebKeyboard::hold(KeyOutcome outcome) {
    if (!running_ || outcome.forShow.empty()) {
        return 0;
    }
    for (HostKeyEvent& event : outcome.forShow) {
        if (held_.size() < kMostHeld) {
            held_.push_back(std::move(event));
        }
    }
    return kWebQueued;
}

void WebKeyboard::runStarts() {
    running_ = true;
    held_.clear();
}

void WebKeyboard::runEnds() {
    running_ = false;
    held_.clear();
}

std::vector<HostKeyEvent> WebKeyboard::take() {
    return std::exchange(held_, {});
}

}  // namespace mendrix
