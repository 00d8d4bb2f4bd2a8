// The "x11" session: screenshots of the X display's root window.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <new>

#include "kui/session/context.h"

namespace kui_session {

namespace {

struct X11_Instance {
    Display* display = nullptr;
    Window root = 0;
    std::pmr::memory_resource* allocator = nullptr;
};

Init_Result x11_init(Context* ctx) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {nullptr, false};
    void* storage = nullptr;
    try {
        storage = ctx->allocator->allocate(sizeof(X11_Instance), alignof(X11_Instance));
    } catch (const std::bad_alloc&) {
        XCloseDisplay(display);
        return {nullptr, false};
    }
    auto* inst = ::new (storage) X11_Instance{display, DefaultRootWindow(display), ctx->allocator};
    return {inst, true};
}

void x11_fini(void* instance) {
    auto* inst = static_cast<X11_Instance*>(instance);
    if (!inst) return;
    XCloseDisplay(inst->display);
    std::pmr::memory_resource* a = inst->allocator;
    inst->~X11_Instance();
    a->deallocate(inst, sizeof(X11_Instance), alignof(X11_Instance));
}

// The channel of a pixel value under a mask, as 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    int bits = 0;
    while ((mask >> (shift + bits)) & 1) bits++;
    const unsigned long v = (pixel & mask) >> shift;
    return bits >= 8 ? uint8_t(v >> (bits - 8)) : uint8_t(v * 255 / ((1ul << bits) - 1));
}

bool x11_screenshot(void* instance, std::array<int64_t, 2> p, std::array<int64_t, 2> s, Pixels* pixels) {
    auto* inst = static_cast<X11_Instance*>(instance);
    pixels->clear();
    if (s[0] <= 0 || s[1] <= 0 || s[0] > 65535 || s[1] > 65535) return false;
    // Room first: without it there is no picture and the caller is told so.
    try {
        pixels->resize(size_t(s[0]) * size_t(s[1]) * 4);
    } catch (const std::bad_alloc&) {
        pixels->clear();
        return false;
    } catch (const std::length_error&) {
        pixels->clear();
        return false;
    }
    XWindowAttributes root;
    if (!XGetWindowAttributes(inst->display, inst->root, &root)) {
        pixels->clear();
        return false;
    }
    // Only the part on the desktop is read (a rectangle reaching outside the
    // root window would be an X protocol error); the rest stays black, as a
    // copy of the desktop gives off its edges.
    const int64_t x0 = std::max<int64_t>(p[0], 0), y0 = std::max<int64_t>(p[1], 0);
    const int64_t x1 = std::min<int64_t>(p[0] + s[0], root.width), y1 = std::min<int64_t>(p[1] + s[1], root.height);
    if (x0 >= x1 || y0 >= y1) return true;
    XImage* image = XGetImage(inst->display, inst->root, int(x0), int(y0), unsigned(x1 - x0), unsigned(y1 - y0),
                              AllPlanes, ZPixmap);
    if (!image) {
        pixels->clear();
        return false;
    }
    for (int64_t y = y0; y < y1; y++) {
        uint8_t* out = pixels->data() + (size_t(y - p[1]) * size_t(s[0]) + size_t(x0 - p[0])) * 4;
        for (int64_t x = x0; x < x1; x++) {
            const unsigned long v = XGetPixel(image, int(x - x0), int(y - y0));
            *out++ = channel(v, image->blue_mask);
            *out++ = channel(v, image->green_mask);
            *out++ = channel(v, image->red_mask);
            *out++ = 0;
        }
    }
    XDestroyImage(image);
    return true;
}

void x11_dock(void*, void*) {}

}  // namespace

const Backend x11_backend = {"x11", x11_init, x11_fini, x11_screenshot, x11_dock};

}  // namespace kui_session
