// The borderless main window on Linux. Under X11 SDL's hit test gives the
// window manager the caption and the resize edges of the window, and the
// click capture grabs the pointer on the root window; elsewhere (the
// offscreen and dummy drivers) the null layer keeps the window as it is and
// refuses captures.
#include "kui/sdl/borderless.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "kui/kui.h"
#include "kui/sdl/main.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <SDL_syswm.h>

namespace kui_sdl {

namespace {

SDL_HitTestResult sdl_hit_test(SDL_Window* window, const SDL_Point* area, void* data) {
    auto* ctx = static_cast<Context*>(data);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    switch (hit_test_area(ctx->ui.get(), ctx->maximized, ctx->caption_hovered, {area->x, area->y}, {w, h})) {
        case Hit_Area::Client: return SDL_HITTEST_NORMAL;
        case Hit_Area::Caption: return SDL_HITTEST_DRAGGABLE;
        case Hit_Area::Top_Left: return SDL_HITTEST_RESIZE_TOPLEFT;
        case Hit_Area::Top: return SDL_HITTEST_RESIZE_TOP;
        case Hit_Area::Top_Right: return SDL_HITTEST_RESIZE_TOPRIGHT;
        case Hit_Area::Right: return SDL_HITTEST_RESIZE_RIGHT;
        case Hit_Area::Bottom_Right: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case Hit_Area::Bottom: return SDL_HITTEST_RESIZE_BOTTOM;
        case Hit_Area::Bottom_Left: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case Hit_Area::Left: return SDL_HITTEST_RESIZE_LEFT;
    }
    return SDL_HITTEST_NORMAL;
}

bool button_of(uint8_t sdl_button, kui::Mouse_Button* out) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: *out = kui::Mouse_Button::Left; return true;
        case SDL_BUTTON_RIGHT: *out = kui::Mouse_Button::Right; return true;
        case SDL_BUTTON_MIDDLE: *out = kui::Mouse_Button::Middle; return true;
        default: return false;
    }
}

}  // namespace

Hit_Area hit_test_area(const kui::Context* ui, bool maximized, bool caption_hovered, std::array<int32_t, 2> p,
                       std::array<int32_t, 2> size) {
    const Hit_Area inner = caption_hovered ? Hit_Area::Caption : Hit_Area::Client;
    if (ui->io.mouse_down != 0 || maximized) return inner;
    const int32_t b = 2 * ui->style.size(kui::Size_Id::Window_Resize_Size);
    const int32_t x = p[0], y = p[1], right = size[0], bottom = size[1];
    if (y < b) return x < b ? Hit_Area::Top_Left : x > right - b ? Hit_Area::Top_Right : Hit_Area::Top;
    if (y > bottom - b) return x < b ? Hit_Area::Bottom_Left : x > right - b ? Hit_Area::Bottom_Right : Hit_Area::Bottom;
    if (x < b) return Hit_Area::Left;
    if (x > right - b) return Hit_Area::Right;
    return inner;
}

void install_borderless_window(Context* ctx) {
    const char* driver = SDL_GetCurrentVideoDriver();
    ctx->window_layer = (driver && std::strcmp(driver, "x11") == 0) ? "x11" : "null";
    if (ctx->window_layer == "x11" && SDL_SetWindowHitTest(ctx->window, sdl_hit_test, ctx) != 0) {
        log_warn("Could not install the window hit test: %s", SDL_GetError());
        ctx->window_layer = "null";
    }
    log_info("Window layer: '%s' (video driver '%s')", ctx->window_layer.c_str(), driver ? driver : "none");
}

void handle_mouse_event(Context* ctx, const SDL_Event& e, double time) {
    kui::Context* ui = ctx->ui.get();
    kui::Input_Event in;
    in.time = time;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            in.kind = kui::Input_Event_Kind::Mouse_Position;
            in.pos = {e.motion.x, e.motion.y};
            kui::queue_input(ui, in);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!button_of(e.button.button, &in.button)) break;
            in.kind = kui::Input_Event_Kind::Mouse_Button;
            in.down = e.type == SDL_MOUSEBUTTONDOWN;
            in.pos = {e.button.x, e.button.y};
            kui::queue_input(ui, in);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                // The release is seen even outside the window.
                SDL_CaptureMouse(SDL_TRUE);
            } else if ((SDL_GetMouseState(nullptr, nullptr) &
                        (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_MMASK)) == 0) {
                SDL_CaptureMouse(SDL_FALSE);
            }
            break;
        case SDL_MOUSEWHEEL: {
            const int32_t sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            in.kind = kui::Input_Event_Kind::Mouse_Wheel;
            in.wheel = {sign * e.wheel.x * 120, sign * e.wheel.y * 120};
            if (in.wheel[0] != 0 || in.wheel[1] != 0) kui::queue_input(ui, in);
            break;
        }
        default: break;
    }
}

bool query_pointer_position(Context* ctx, std::array<int32_t, 2>* out) {
    if (ctx->window_layer != "x11" || !ctx->window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(ctx->window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &root_x, &root_y, &x, &y, &mask))
        return false;
    *out = {int32_t(x), int32_t(y)};
    return true;
}

kui::Global_Click_Result capture_global_click(Context* ctx) {
    kui::Global_Click_Result result;
    if (ctx->window_layer != "x11") return result;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return result;
    const Window root = DefaultRootWindow(display);
    const Cursor cross = XCreateFontCursor(display, XC_crosshair);
    const int grab = XGrabPointer(display, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                  GrabModeAsync, None, cross, CurrentTime);
    if (grab != GrabSuccess) {
        log_warn("Could not capture the pointer for a desktop click");
        XFreeCursor(display, cross);
        XCloseDisplay(display);
        return result;
    }
    XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    bool pressed = false;
    for (bool done = false; !done;) {
        XEvent ev;
        XNextEvent(display, &ev);
        switch (ev.type) {
            case ButtonPress:
                if (ev.xbutton.button == Button1) {
                    pressed = true;
                    result.pressed = {ev.xbutton.x_root, ev.xbutton.y_root};
                } else {
                    done = true;
                }
                break;
            case ButtonRelease:
                if (ev.xbutton.button == Button1 && pressed) {
                    result.released = {ev.xbutton.x_root, ev.xbutton.y_root};
                    result.complete = true;
                    done = true;
                }
                break;
            case KeyPress: done = true; break;
            default: break;
        }
    }
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XFreeCursor(display, cross);
    XCloseDisplay(display);
    return result;
}

bool read_screen_pixels(Context* ctx, std::span<const std::array<int32_t, 2>> points,
                        std::span<std::array<uint8_t, 3>> rgb) {
    if (ctx->window_layer != "x11" || points.size() != rgb.size()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    const int screen_w = DisplayWidth(display, DefaultScreen(display));
    const int screen_h = DisplayHeight(display, DefaultScreen(display));
    bool ok = true;
    for (size_t i = 0; i < points.size(); ++i) {
        const int x = std::clamp(points[i][0], 0, std::max(screen_w - 1, 0));
        const int y = std::clamp(points[i][1], 0, std::max(screen_h - 1, 0));
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            ok = false;
            rgb[i] = {0, 0, 0};
            continue;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const auto channel = [&](unsigned long mask) {
            if (mask == 0) return uint8_t(0);
            int shift = 0;
            while (!((mask >> shift) & 1)) shift++;
            const unsigned long max = mask >> shift;
            return uint8_t(((pixel & mask) >> shift) * 255 / max);
        };
        rgb[i] = {channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return ok;
}

}  // namespace kui_sdl
