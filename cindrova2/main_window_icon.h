#pragma once
// One of the start-up's own pieces (main.cpp sets it on the window), kept in a file of its own.
// The main window's icon: the embedded 256 x 256 PNG, decoded through the
// asset context and handed to the window manager.
#include <span>

struct SDL_Window;

namespace kam {
struct Context;
}

namespace cindrova2 {

// The PNG bytes of the built-in window icon.
std::span<const unsigned char> window_icon_png();

// Decodes the icon and sets it on the window. False (and the window keeps
// the desktop's default icon) when the bytes cannot be linked, read or
// decoded into 8-bit RGBA.
bool set_window_icon(SDL_Window* window, kam::Context* kam_ctx);

}  // namespace cindrova2
