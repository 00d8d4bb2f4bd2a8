// Drops files onto a window of the X display the way a file manager does:
// the pointer moves to the point, then the drag-and-drop protocol (XDND)
// offers the files as a "text/uri-list" and answers the window's request for
// them. For tests of the application's file drops under an X server.
//
//   xdnd_drop <window> <x> <y> <file>...
//
// The window is an X window id (such as 0x400006, as xwininfo shows it); the
// point is in its coordinates. Ends with 0 once the window said it took the drop, 1
// when it refused it or did not answer within three minutes (a window takes
// the protocol's messages between its frames, which are slow on a software
// renderer).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// "file://" and the path, with the bytes a URI may not hold as %XX.
std::string file_uri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <window> <x> <y> <file>...\n", argv[0]);
        return 2;
    }
    const Window target = Window(std::strtoul(argv[1], nullptr, 0));
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    std::string list;
    for (int i = 4; i < argc; i++) list += file_uri(argv[i]) + "\r\n";
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Atom aware = XInternAtom(d, "XdndAware", False), selection = XInternAtom(d, "XdndSelection", False),
               enter = XInternAtom(d, "XdndEnter", False), position = XInternAtom(d, "XdndPosition", False),
               status = XInternAtom(d, "XdndStatus", False), drop = XInternAtom(d, "XdndDrop", False),
               finished = XInternAtom(d, "XdndFinished", False), leave = XInternAtom(d, "XdndLeave", False),
               copy = XInternAtom(d, "XdndActionCopy", False), uri_list = XInternAtom(d, "text/uri-list", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
        version = long(*reinterpret_cast<Atom*>(data));
    if (data) XFree(data);
    if (version < 2) {
        std::fprintf(stderr, "the window takes no drops\n");
        return 1;
    }
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, source, CurrentTime);

    // The pointer goes where the drop lands, as it would while dragging.
    Window child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, -1, rx, ry, 0);
    XFlush(d);

    // The offered types are also listed on the source window (bit 0 of the
    // enter message): SDL's windows read the list from there.
    const Atom types[1] = {uri_list};
    XChangeProperty(d, source, XInternAtom(d, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types), 1);
    const long v = version < 5 ? version : 5;
    send(d, target, enter, long(source), (v << 24) | 1, long(uri_list), 0, 0);
    send(d, target, position, long(source), 0, (long(rx) << 16) | long(ry), CurrentTime, long(copy));
    bool dropped = false, accepted = false;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(3)) {
        if (!XPending(d)) {
            struct timespec pause {
                0, 5000000
            };
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
            if (!(e.xclient.data.l[1] & 1)) {
                send(d, target, leave, long(source), 0, 0, 0, 0);
                std::fprintf(stderr, "the window refused the files\n");
                return 1;
            }
            send(d, target, drop, long(source), 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (e.type == SelectionRequest) {
            // The window asks for the files: the list goes into its property.
            XSelectionRequestEvent& q = e.xselectionrequest;
            XEvent answer{};
            answer.xselection.type = SelectionNotify;
            answer.xselection.display = d;
            answer.xselection.requestor = q.requestor;
            answer.xselection.selection = q.selection;
            answer.xselection.target = q.target;
            answer.xselection.time = q.time;
            answer.xselection.property = None;
            if (q.target == uri_list && q.property != None) {
                XChangeProperty(d, q.requestor, q.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                answer.xselection.property = q.property;
            }
            XSendEvent(d, q.requestor, False, NoEventMask, &answer);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
            accepted = e.xclient.data.l[1] & 1;
            break;
        }
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    if (!accepted) std::fprintf(stderr, dropped ? "the window did not take the drop\n" : "no answer from the window\n");
    return accepted ? 0 : 1;
}
