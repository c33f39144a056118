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

// The browser's own keys, by KeyboardEvent.code (the zoom keys also by their value, which
// lies elsewhere on other layouts).
constexpr std::array<std::string_view, 7> kBrowserKeys = {
    "F5", "F11", "F12", "Tab", "BrowserBack", "BrowserForward", "BrowserRefresh"};
constexpr std::array<std::string_view, 12> kBrowserCtrlKeys = {
    "KeyW",  "KeyT",  "KeyN",   "KeyR",      "KeyQ",           "Tab",
    "Equal", "Minus", "Digit0", "NumpadAdd", "NumpadSubtract", "Numpad0"};
constexpr std::array<std::string_view, 3> kBrowserCtrlShiftKeys = {"KeyI", "KeyJ", "KeyC"};
constexpr std::array<std::string_view, 4> kZoomCharacters = {"+", "=", "-", "0"};
constexpr std::array<std::string_view, 4> kBrowserAltKeys = {"F4", "ArrowLeft", "ArrowRight", "Home"};
// The keys that press a button of the page.
constexpr std::array<std::string_view, 3> kControlKeys = {"Space", "Enter", "NumpadEnter"};

bool isBrowserKey(const DomKey& dom, bool meta) {
    const bool ctrl = dom.ctrl && !dom.altGraph;
    const bool alt = dom.alt && !dom.altGraph;
    return meta || isOneOf(dom.code, kBrowserKeys) || (alt && !ctrl && isOneOf(dom.code, kBrowserAltKeys)) ||
           (ctrl && (isOneOf(dom.code, kBrowserCtrlKeys) || isOneOf(dom.key, kZoomCharacters))) ||
           (ctrl && dom.shift && isOneOf(dom.code, kBrowserCtrlShiftKeys));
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
        if (isBrowserKey(dom, (flags & kWebMeta) != 0) ||
            ((flags & kWebOnControl) != 0 && isOneOf(dom.code, kControlKeys))) {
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
        if (dom.down && !dom.repeat) {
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
