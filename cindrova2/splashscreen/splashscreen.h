#pragma once
// The splash screen: while the simulator's GPU programs compile at start-up,
// a small borderless window plays the embedded animation (300 JPEG frames of
// 640 x 304 at 30 frames a second) under the foreground image, with a
// progress bar the program compile feeds. The window has its own software
// renderer and its own thread, so it keeps moving while the main thread is
// busy; it stays hidden until the compile first reports progress.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cindrova2/simulator/context.h"
#include "kio/kio.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace kam {
struct Context;
}
namespace kui_session {
struct Context;
}

namespace splashscreen {

constexpr int WINDOW_WIDTH = 640, WINDOW_HEIGHT = 441;
constexpr int FRAME_WIDTH = 640, FRAME_HEIGHT = 304;
constexpr double FRAME_INTERVAL_MS = 33.333333333333336;
// The count of compiled programs: right-aligned on the foreground's line
// "Preparing the GPU programs...", in its colour, cells of 2 pixels.
constexpr int COUNT_RIGHT = 616, COUNT_TOP = 373, COUNT_CELL = 2;
constexpr uint8_t COUNT_COLOR[3] = {150, 152, 160};

struct Context {
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    kui_session::Context* session = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cond;
    std::atomic<bool> quit{false};
    // Written by the program compile (present and progress, 0 to 1).
    cindrova_simulator::Splash_Progress progress;
    SDL_Texture* desktop = nullptr;
    SDL_Texture* background = nullptr;
    SDL_Texture* foreground = nullptr;
    kio::Mount* mount = nullptr;
    int64_t frames = 0;
    // Cycles drawn so far (the thread counts them).
    std::atomic<int64_t> cycles{0};
};

// Starts the splash unless an argument is "--nosplash": mounts the embedded
// animation as "splash", opens the hidden window, fills its textures and
// starts the thread. Any failure leaves no splash (fini), and start-up goes
// on. True when the splash runs.
bool init(Context& ctx, const std::vector<std::string>& args, kio::Context* kio_ctx, kam::Context* kam_ctx,
          kui_session::Context* session);
// Stops the thread (at most one frame interval and one frame's decoding
// later); the window and its last picture stay until fini.
void stop(Context& ctx);
// Stops and releases everything; safe on a context that was never started
// or only partly set up.
void fini(Context& ctx);

// One picture of the splash into its renderer: the desktop under the
// window, the current frame, the foreground, the track and the bar.
void draw(Context& ctx);

}  // namespace splashscreen
