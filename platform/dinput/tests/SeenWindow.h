// A window as an X server shows it, read on a connection of the test's own: the client, and the
// child of the root that holds it (a window manager's frame, border included, or the client
// itself when no manager frames it). Include it after the engine's headers: Xlib's macros clash
// with their names.
#pragma once

#include <string>

#include <X11/Xlib.h>

namespace ZylTestDisplay {

struct SeenWindow {
    bool read = false;
    int clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
    int outerX = 0, outerY = 0, outerWidth = 0, outerHeight = 0;

    std::string describe() const
    {
        return "client " + std::to_string(clientWidth) + " x " + std::to_string(clientHeight) + " at " +
               std::to_string(clientX) + ", " + std::to_string(clientY) + "; whole window " +
               std::to_string(outerWidth) + " x " + std::to_string(outerHeight) + " at " + std::to_string(outerX) +
               ", " + std::to_string(outerY);
    }
};

/// The window's place now; `read` is false when the server no longer has it.
inline SeenWindow lookAt(Display* display, ::Window window)
{
    SeenWindow seen;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return seen;
    ::Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &seen.clientX, &seen.clientY, &child);
    seen.clientWidth = attributes.width;
    seen.clientHeight = attributes.height;
    ::Window top = window;
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, top, &root, &parent, &children, &count))
            return seen;
        if (children)
            XFree(children);
        if (parent == root)
            break;
        top = parent;
    }
    XWindowAttributes frame;
    if (!XGetWindowAttributes(display, top, &frame))
        return seen;
    seen.outerX = frame.x;
    seen.outerY = frame.y;
    seen.outerWidth = frame.width + 2 * frame.border_width;
    seen.outerHeight = frame.height + 2 * frame.border_width;
    seen.read = true;
    return seen;
}

} // namespace ZylTestDisplay
