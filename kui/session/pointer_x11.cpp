// The pointer position from the X display named by DISPLAY.
#include <X11/Xlib.h>

#include <memory>

#include "kui/session/pointer.h"

namespace kui_session {

namespace {

struct Display_Closer {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// One connection for the run, opened on first use and closed at exit.
Display* pointer_display() {
    static std::unique_ptr<Display, Display_Closer> display{XOpenDisplay(nullptr)};
    return display.get();
}

}  // namespace

bool pointer_position(std::array<int64_t, 2>* position) {
    Display* d = pointer_display();
    if (!d) return false;
    ::Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask))
        return false;
    *position = {root_x, root_y};
    return true;
}

}  // namespace kui_session
