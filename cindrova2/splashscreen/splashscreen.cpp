#include "cindrova2/splashscreen/splashscreen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "base/embedded.h"
#include "base/log.h"
#include "cindrova2/splashscreen/splashscreen_internal.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kio/kio.h"
#include "kui/session/context.h"
// Last: the window-system header brings X11 macros (None, Status).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#undef Status
#undef None

extern const base::Embedded_File cindrova2_splash_files[];
extern const size_t cindrova2_splash_file_count;

namespace splashscreen {

namespace {

constexpr kio::Cache_Policy READ_CACHE = {4096, 16};

const base::Embedded_File* embedded(std::string_view name) {
    for (size_t i = 0; i < cindrova2_splash_file_count; ++i)
        if (cindrova2_splash_files[i].path == name) return &cindrova2_splash_files[i];
    return nullptr;
}

// The first layer of a finished image read as RGBA bytes, rows top down.
bool rgba_of(kam::Resource* request, std::vector<uint8_t>* out, int* width, int* height) {
    const auto* image = static_cast<const kam::Image*>(kam::result(request));
    if (!image || image->layers.empty() || !image->layers[0]) return false;
    const kam::Image_Layer& layer = *image->layers[0];
    const kam::Image_Format_Info& info = kam::image_format_info(layer.format);
    if (info.channel_type != kam::Image_Channel_Type::UNORM8 || info.bits_per_pixel != info.channels * 8 ||
        info.channels < 1 || info.channels > 4)
        return false;
    const uint64_t w = layer.dimensions[0], h = layer.dimensions[1];
    const size_t c = size_t(info.channels);
    if (w == 0 || h == 0 || layer.data.size() < w * h * c) return false;
    out->assign(w * h * 4, 255);
    for (uint64_t i = 0; i < w * h; ++i) {
        const uint8_t* p = layer.data.data() + i * c;
        uint8_t* q = out->data() + i * 4;
        if (c < 3) {
            q[0] = q[1] = q[2] = p[0];
            if (c == 2) q[3] = p[1];
        } else {
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
            if (c == 4) q[3] = p[3];
        }
    }
    *width = int(w);
    *height = int(h);
    return true;
}

SDL_Texture* rgba_texture(SDL_Renderer* renderer, int width, int height, const uint8_t* pixels) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!t) return nullptr;
    if (pixels) SDL_UpdateTexture(t, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

kam::Resource* request_frame(Context& ctx, int64_t index) {
    const std::string path = base::format("splash://frame%lld.jpg", static_cast<long long>(index));
    return kam::read_file(ctx.kam_ctx, path, 0, "JPG", READ_CACHE);
}

void thread_proc(Context* ctx) {
    int64_t index = 0;
    double deadline = 0;
    kam::Resource* pending = nullptr;
    std::vector<uint8_t> pixels;
    while (true) {
        if (pending) {
            if (kam::wait(pending) == kam::Status::COMPLETED) {
                int w = 0, h = 0;
                if (rgba_of(pending, &pixels, &w, &h) && w == FRAME_WIDTH && h == FRAME_HEIGHT) {
                    round_top_corners(pixels, w, h);
                    SDL_UpdateTexture(ctx->background, nullptr, pixels.data(), w * 4);
                }
            }
            kam::dispose(pending);
            pending = nullptr;
        }
        const double now = double(SDL_GetTicks());
        const double wait = deadline - now + FRAME_INTERVAL_MS;
        {
            // The stop request wakes the wait at once.
            std::unique_lock<std::mutex> lock(ctx->mutex);
            if (std::floor(wait) > 0)
                ctx->cond.wait_for(lock, std::chrono::milliseconds(int64_t(wait)), [ctx] { return ctx->quit.load(); });
        }
        if (ctx->quit.load()) break;
        draw(*ctx);
        if (ctx->progress.present.load()) {
            SDL_ShowWindow(ctx->window);
            SDL_RenderPresent(ctx->renderer);
            SDL_UpdateWindowSurface(ctx->window);
        }
        ctx->cycles.fetch_add(1);
        pending = request_frame(*ctx, index);
        deadline = now + std::max(wait, -15.0);
        index = (index + 1) % std::max<int64_t>(ctx->frames, 1);
    }
    if (pending) {
        kam::wait(pending);
        kam::dispose(pending);
    }
}

}  // namespace

void round_top_corners(std::span<uint8_t> rgba, int width, int height) {
    const int rows = std::min(16, height);
    const int columns = std::min(16, width / 2);
    for (int y = 0; y < rows; ++y) {
        for (int side = 0; side < 2; ++side) {
            const double cx = side == 0 ? 16.0 : double(width) - 16.0;
            for (int i = 0; i < columns; ++i) {
                const int x = side == 0 ? i : width - 1 - i;
                const double dx = x + 0.5 - cx, dy = y + 0.5 - 16.0;
                const double d = std::sqrt(dx * dx + dy * dy);
                const double t = std::clamp(d - 16.0 + 0.5, 0.0, 1.0);
                const double alpha = 255.0 * (1.0 - t * t * (3.0 - 2.0 * t));
                rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = uint8_t(std::trunc(alpha));
            }
        }
    }
}

SDL_Texture* make_desktop_texture(SDL_Renderer* renderer, kui_session::Context* session, std::array<int, 2> position,
                                  std::array<int, 2> size) {
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size[0], size[1]);
    if (!t) return nullptr;
    kui_session::Pixels shot;
    const bool taken = session && kui_session::screenshot(session, {position[0], position[1]}, {size[0], size[1]}, &shot) &&
                       shot.size() >= size_t(size[0]) * size_t(size[1]) * 4;
    if (taken) {
        SDL_UpdateTexture(t, nullptr, shot.data(), size[0] * 4);
    } else {
        // Without a picture of the desktop the texture would keep whatever
        // its memory held: black instead.
        const std::vector<uint8_t> black(size_t(size[0]) * size_t(size[1]) * 4, 0);
        SDL_UpdateTexture(t, nullptr, black.data(), size[0] * 4);
    }
    return t;
}

bool init(Context& ctx, const std::vector<std::string>& args, kio::Context* kio_ctx, kam::Context* kam_ctx,
          kui_session::Context* session) {
    if (std::find(args.begin(), args.end(), "--nosplash") != args.end()) return false;
    ctx.kio_ctx = kio_ctx;
    ctx.kam_ctx = kam_ctx;
    ctx.session = session;
    const base::Embedded_File* archive = embedded("splash_frames.zip");
    const base::Embedded_File* front = embedded("splash_foreground.png");
    if (!kio_ctx || !kam_ctx || !archive || !front) return fini(ctx), false;
    const kio::Mount_Result mounted = kio::mount_from_memory(kio_ctx, "splash", archive->data, archive->size);
    if (!mounted.ok) return fini(ctx), false;
    ctx.mount = mounted.mount;
    const kio::List_Result listed = kio::list(kio_ctx, "splash://");
    if (!listed.ok) return fini(ctx), false;
    ctx.frames = int64_t(listed.ents.size());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fini(ctx), false;
    ctx.window = SDL_CreateWindow("Cindrova", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                                  WINDOW_HEIGHT, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!ctx.window) return fini(ctx), false;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(ctx.window, &wm)) {
        if (wm.subsystem == SDL_SYSWM_X11 && wm.info.x11.window) {
            if (session) kui_session::dock(session, reinterpret_cast<void*>(wm.info.x11.window));
        } else {
            log_error("Unsupported WM");
            return fini(ctx), false;
        }
    }
    SDL_Surface* surface = SDL_GetWindowSurface(ctx.window);
    if (!surface) return fini(ctx), false;
    ctx.renderer = SDL_CreateSoftwareRenderer(surface);
    if (!ctx.renderer) return fini(ctx), false;
    SDL_SetRenderDrawBlendMode(ctx.renderer, SDL_BLENDMODE_BLEND);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(ctx.window, &x, &y);
    SDL_GetWindowSize(ctx.window, &w, &h);
    ctx.desktop = make_desktop_texture(ctx.renderer, session, {x, y}, {w, h});
    if (!ctx.desktop || ctx.frames == 0) return fini(ctx), false;

    const std::string path = kio::mem_link_bytes(kio_ctx, front->data, front->size, false);
    kam::Resource* request = path.empty() ? nullptr : kam::read_file(kam_ctx, path, 0, "PNG", READ_CACHE);
    std::vector<uint8_t> pixels;
    int fw = 0, fh = 0;
    const bool read = request && kam::wait(request) == kam::Status::COMPLETED && rgba_of(request, &pixels, &fw, &fh);
    if (request) kam::dispose(request);
    if (!read) return fini(ctx), false;
    ctx.foreground = rgba_texture(ctx.renderer, fw, fh, pixels.data());
    // Black until the first frame has been decoded.
    const std::vector<uint8_t> black(size_t(FRAME_WIDTH) * FRAME_HEIGHT * 4, 0);
    ctx.background = rgba_texture(ctx.renderer, FRAME_WIDTH, FRAME_HEIGHT, black.data());
    if (!ctx.foreground || !ctx.background) return fini(ctx), false;

    ctx.quit.store(false);
    ctx.thread = std::thread(thread_proc, &ctx);
    log_info("Splash screen: %lld frames", static_cast<long long>(ctx.frames));
    return true;
}

std::string compiled_text(int64_t compiled, int64_t total) {
    if (total <= 0) return {};
    return std::to_string(std::clamp<int64_t>(compiled, 0, total)) + " / " + std::to_string(total);
}

namespace {

// Digits and the slash as 3 x 5 cells, one row a byte (bit 2 the left cell).
constexpr uint8_t GLYPH_ROWS[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {1, 1, 2, 4, 4},
};

// Draws digits, "/" and spaces with their right edge at `right`, each cell a
// square of `cell` pixels and a cell between glyphs.
void draw_count(SDL_Renderer* r, const std::string& text, int right, int top, int cell) {
    const int advance = 4 * cell;
    int x = right - int(text.size()) * advance + cell;
    for (const char c : text) {
        const int glyph = c == '/' ? 10 : (c >= '0' && c <= '9') ? c - '0' : -1;
        if (glyph >= 0)
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 3; ++column)
                    if (GLYPH_ROWS[glyph][row] & (4 >> column)) {
                        const SDL_Rect square{x + column * cell, top + row * cell, cell, cell};
                        SDL_RenderFillRect(r, &square);
                    }
        x += advance;
    }
}

}  // namespace

void draw(Context& ctx) {
    SDL_Renderer* r = ctx.renderer;
    if (!r) return;
    SDL_Rect viewport{};
    SDL_RenderGetViewport(r, &viewport);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
    SDL_RenderClear(r);
    if (ctx.desktop) SDL_RenderCopy(r, ctx.desktop, nullptr, nullptr);
    if (ctx.frames > 0 && ctx.background) {
        const SDL_Rect at{0, 0, FRAME_WIDTH, FRAME_HEIGHT};
        SDL_RenderCopy(r, ctx.background, nullptr, &at);
    }
    if (ctx.foreground) SDL_RenderCopy(r, ctx.foreground, nullptr, nullptr);
    SDL_SetRenderDrawColor(r, 26, 27, 28, 255);
    const SDL_Rect track{0, FRAME_HEIGHT, viewport.w, 5};
    SDL_RenderFillRect(r, &track);
    const double progress = std::clamp(ctx.progress.progress.load(), 0.0, 1.0);
    SDL_SetRenderDrawColor(r, 0, 125, 215, 255);
    const SDL_Rect bar{0, FRAME_HEIGHT, int(std::trunc(progress * viewport.w)), 1};
    if (bar.w > 0) SDL_RenderFillRect(r, &bar);
    // How many of the programs are compiled, on the line that says what is prepared.
    const std::string count = compiled_text(ctx.progress.compiled.load(), ctx.progress.total.load());
    if (!count.empty()) {
        SDL_SetRenderDrawColor(r, COUNT_COLOR[0], COUNT_COLOR[1], COUNT_COLOR[2], 255);
        draw_count(r, count, COUNT_RIGHT, COUNT_TOP, COUNT_CELL);
    }
}

void stop(Context& ctx) {
    if (!ctx.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(ctx.mutex);
        ctx.quit.exchange(true);
        ctx.cond.notify_all();
    }
    ctx.thread.join();
}

void fini(Context& ctx) {
    stop(ctx);
    for (SDL_Texture** t : {&ctx.desktop, &ctx.background, &ctx.foreground})
        if (*t) SDL_DestroyTexture(std::exchange(*t, nullptr));
    if (ctx.renderer) SDL_DestroyRenderer(std::exchange(ctx.renderer, nullptr));
    if (ctx.window) SDL_DestroyWindow(std::exchange(ctx.window, nullptr));
    if (ctx.mount && ctx.kio_ctx) kio::unmount(ctx.kio_ctx, ctx.mount);
    ctx.mount = nullptr;
    ctx.frames = 0;
    ctx.kio_ctx = nullptr;
    ctx.kam_ctx = nullptr;
    ctx.session = nullptr;
    ctx.quit.store(false);
    ctx.cycles.store(0);
}

}  // namespace splashscreen
