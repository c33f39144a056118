/*
 * Finds, photographs and steers another program's top-level window over an X connection of its
 * own. Every operation looks the window up afresh through find(), by exact title, so no window id
 * outlives a call and the program may replace its window in between. Without a connection find()
 * gives 0, and the operations built on it then stop before they reach Xlib. A missing window comes
 * back as 0, false or an empty optional.
 */
#include "x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mendrix {
namespace {

// Windows come and go while a program starts (SDL makes its window anew for OpenGL), so a
// window listed a moment ago may be gone by the time it is asked about. Xlib's own handler
// would end this process then; with this one the call fails, and find() goes on with the
// next window.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

struct X11Window::Connection {
    Display* display = nullptr;
};

X11Window::X11Window(const std::string& display) : x_(std::make_unique<Connection>()) {
    // The handler belongs to the whole process, not to one connection. From here on a refused
    // request shows only in the return value of the call that made it.
    XSetErrorHandler(ignoreError);
    x_->display = XOpenDisplay(display.c_str());
}

X11Window::~X11Window() {
    if (x_->display != nullptr) {
        XCloseDisplay(x_->display);
    }
}

bool X11Window::connected() const {
    return x_->display != nullptr;
}

unsigned long X11Window::find(const std::string& title) {
    Display* d = x_->display;
    if (d == nullptr) {
        return 0;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    // Only direct children of the root are looked at, listed from the bottom of the stack up, so
    // of two visible windows with the same title the lower one is found.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
            XWindowAttributes attributes;
            if (title == name && XGetWindowAttributes(d, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            // Xlib allocated the name, so it is freed whether or not the title matched.
            XFree(name);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

std::optional<WindowImage> X11Window::grab(const std::string& title) {
    const Window window = find(title);
    if (window == 0) {
        return std::nullopt;
    }
    Display* d = x_->display;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, window, &attributes) == 0) {
        return std::nullopt;
    }
    // The server refuses with BadMatch when the window is no longer viewable or reaches outside
    // the screen; ignoreError() swallows that and the image comes back null.
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    WindowImage out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The mask drops what a 32-bit pixel carries above its 24 colour bits: 0xFF5555FF
            // becomes 0x5555FF.
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return out;
}

bool X11Window::focus(const std::string& title) {
    const Window window = find(title);
    if (window == 0) {
        return false;
    }
    XSetInputFocus(x_->display, window, RevertToParent, CurrentTime);
    // XSync waits until the server has handled the request, so keys that another client sends
    // after this call already meet the new focus.
    XSync(x_->display, False);
    return true;
}

bool X11Window::close(const std::string& title) {
    const Window window = find(title);
    if (window == 0) {
        return false;
    }
    Display* d = x_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window. True therefore means that the request was sent, not that the window has closed.
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
    return true;
}

std::optional<std::pair<int, int>> X11Window::iconSize(const std::string& title) {
    const Window window = find(title);
    if (window == 0) {
        return std::nullopt;
    }
    Display* d = x_->display;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Offset and length count 32-bit units, so this reads just the first two values, width and
    // height, and leaves the icon's pixels on the server.
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), 0, 2, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<std::pair<int, int>> size;
    // A window without the property still gives Success, but with format 0 and no items.
    if (format == 32 && count == 2) {
        const auto* values = reinterpret_cast<const long*>(data);  // format 32 comes as longs
        size = std::pair(static_cast<int>(values[0]), static_cast<int>(values[1]));
    }
    XFree(data);
    return size;
}

std::optional<std::pair<int, int>> X11Window::minimumSize(const std::string& title) {
    const Window window = find(title);
    if (window == 0) {
        return std::nullopt;
    }
    XSizeHints hints{};
    long supplied = 0;
    // min_width and min_height mean something only when the program set PMinSize.
    if (XGetWMNormalHints(x_->display, window, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0) {
        return std::nullopt;
    }
    return std::pair(hints.min_width, hints.min_height);
}

}  // namespace mendrix
