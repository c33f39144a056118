// A test's own connection to an X server, to look at a program's top-level window and
// to close it the way a window manager does. Xlib stays in x11_window.cpp: its macros
// (None, Bool, Status...) clash with other headers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mendrix {

struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

class X11Window {
public:
    // Connects to `display` (":N"); connected() tells whether that worked.
    explicit X11Window(const std::string& display);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool connected() const;

    // The mapped top-level window titled `title`, or 0.
    unsigned long find(const std::string& title);
    // What the window shows now, or nothing when there is no such window.
    std::optional<WindowImage> grab(const std::string& title);
    // Gives the window the keyboard.
    bool focus(const std::string& title);
    // Asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does.
    bool close(const std::string& title);
    // The size of the window's icon (_NET_WM_ICON), if it has one.
    std::optional<std::pair<int, int>> iconSize(const std::string& title);
    // The smallest size the window asks the window manager to allow, if it asks.
    std::optional<std::pair<int, int>> minimumSize(const std::string& title);

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};

}  // namespace mendrix
