// Asks a window to close the way a window manager does: a WM_DELETE_WINDOW client message.
//   zyl-xclose <window id>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "ZylTool/CommandLine.h"

// Parses the window id, opens an X connection of its own and sends that window a single protocol
// message; the program owning the window decides how to react.
const char* const Usage =
    "zyl-xclose <window id>\n"
    "  asks the X window with that id (decimal, or hexadecimal with 0x) to close, as a window\n"
    "  manager does: a WM_DELETE_WINDOW client message on the display named by DISPLAY\n"
    "options:\n"
    "  -h, --help this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-xclose", Usage);
    return tool.run(argc, argv, [&](ZylTool::Arguments& arguments) {
        const std::string id = arguments.positional(1, 1)[0];
        char* end = nullptr;
        // Base 0 takes the base from the prefix: "0x1a" and "26" both give 26.
        const unsigned long window = std::strtoul(id.c_str(), &end, 0);
        // *end is not zero when text follows the number, as in "12ab". Id 0 is refused because X
        // uses it for no window.
        if (id.empty() || !end || *end || window == 0)
            throw ZylTool::UsageError("<window id>: '" + id + "' is not a window id");
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            throw ZylTool::Failure("no display to send to (DISPLAY is unset or unreachable)");
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 means the data is read as longs, which is why the atom and the time go into
        // data.l.
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask X delivers the event to the client that created the window.
        const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        XCloseDisplay(display);
        if (!sent)
            throw ZylTool::Failure("window " + id + ": the close request was not sent");
        return 0;
    });
}
