#pragma once
// The splash screen's steps that its tests reach on their own.
#include <array>
#include <cstdint>
#include <span>
#include <string>

struct SDL_Renderer;
struct SDL_Texture;

namespace kui_session {
struct Context;
}

namespace splashscreen {

// The texture of the desktop under the window's rectangle (ARGB8888): the
// session's screenshot, or black when the session gives none.
SDL_Texture* make_desktop_texture(SDL_Renderer* renderer, kui_session::Context* session,
                                  std::array<int, 2> position, std::array<int, 2> size);

// Rounds the two top corners of an RGBA image (rows 0 to 15, the 16 pixels
// at each side) with a smooth alpha edge of radius 16.
void round_top_corners(std::span<uint8_t> rgba, int width, int height);

// The count the splash shows ("132 / 264"); empty while no total is known.
std::string compiled_text(int64_t compiled, int64_t total);

}  // namespace splashscreen
