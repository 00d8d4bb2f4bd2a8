// The splash screen on SDL's offscreen driver: its window's surface shows
// the decoded animation with its rounded corners, the foreground, the track
// and the progress bar the compile feeds; the desktop under it is black when
// the session has no screenshot; "--nosplash" starts nothing.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>
#include <thread>

#include "cindrova2/splashscreen/splashscreen.h"
#include "cindrova2/splashscreen/splashscreen_internal.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/session/context.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb pixel(SDL_Surface* s, int x, int y) {
    Uint8 r = 0, g = 0, b = 0;
    const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
    Uint32 value = 0;
    std::memcpy(&value, row + size_t(x) * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_GetRGB(value, s->format, &r, &g, &b);
    return {r, g, b};
}

std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

struct Splash : ::testing::Test {
    kts::Context pool;
    kio::Context files;
    kam::Context assets;
    kui_session::Context session;
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_TRUE(kts::init(pool, 2));
        kio::Init_Options options;
        options.flags = kio::Init_Flag::MEM_MOUNT;
        options.kts_ctx = &pool;
        ASSERT_TRUE(kio::init(&files, options));
        ASSERT_TRUE(kam::init(&assets, &pool, &files));
        kui_session::init_with(&session, &kui_session::null_backend);
    }
    void TearDown() override {
        kui_session::fini(&session);
        kam::fini(&assets);
        kio::fini(&files);
        kts::fini(pool);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
};

TEST_F(Splash, ShowsTheAnimationUnderTheForegroundWithTheProgressOfTheCompile) {
    splashscreen::Context ctx;
    ASSERT_TRUE(splashscreen::init(ctx, {"cindrova2", "--empty"}, &files, &assets, &session));
    EXPECT_EQ(ctx.frames, 300);
    // Hidden and drawing until the compile reports; here it is half done.
    ctx.progress.progress.exchange(0.5);
    ctx.progress.total.exchange(264);
    ctx.progress.compiled.exchange(132);
    ctx.progress.present.exchange(true);
    // A few cycles: the first frame is decoded one cycle after it was asked for.
    for (int i = 0; i < 400 && ctx.cycles.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(ctx.cycles.load(), 4);
    splashscreen::stop(ctx);
    EXPECT_TRUE(SDL_GetWindowFlags(ctx.window) & SDL_WINDOW_SHOWN);
    SDL_Surface* s = SDL_GetWindowSurface(ctx.window);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->w, 640);
    ASSERT_EQ(s->h, 441);
    const Rgb blue{0, 125, 215}, track{26, 27, 28};
    // The bar: half of the 640 pixels of row 304, on the 5-pixel track.
    EXPECT_EQ(pixel(s, 0, 304), blue);
    EXPECT_EQ(pixel(s, 319, 304), blue);
    EXPECT_EQ(pixel(s, 320, 304), track);
    EXPECT_EQ(pixel(s, 639, 304), track);
    for (int y = 305; y < 309; ++y) EXPECT_EQ(pixel(s, 100, y), track) << y;
    // The panel of the foreground below the track.
    const Rgb panel = pixel(s, 600, 420);
    EXPECT_LT(panel.r, 80);
    EXPECT_EQ(panel, pixel(s, 600, 320));
    // The count "132 / 264" ends at the panel's right margin: the last glyph,
    // a 4, has its top row's outer cells lit and the middle one not.
    const Rgb text{150, 152, 160};
    EXPECT_EQ(pixel(s, 615, 373), text);
    EXPECT_EQ(pixel(s, 610, 373), text);
    EXPECT_EQ(pixel(s, 612, 373), panel);
    EXPECT_EQ(pixel(s, 612, 377), text);   // the 4's bar
    EXPECT_EQ(pixel(s, 617, 373), panel);
    // The animation frame: warm light at its bottom; its top corners are
    // rounded off to the (black) desktop, just inside them the frame shows.
    const Rgb fire = pixel(s, 320, 300);
    EXPECT_GT(fire.r, 150) << fire;
    EXPECT_GT(fire.r, fire.b) << fire;
    EXPECT_EQ(pixel(s, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(s, 639, 0), (Rgb{0, 0, 0}));
    EXPECT_NE(pixel(s, 16, 16), (Rgb{0, 0, 0}));
    splashscreen::fini(ctx);
    EXPECT_EQ(ctx.window, nullptr);
    // A second stop finds nothing to release.
    splashscreen::fini(ctx);
}

TEST(Splash_Count, ShowsTheProgramsCompiledOfAllOnceTheTotalIsKnown) {
    EXPECT_EQ(splashscreen::compiled_text(0, 0), "");
    EXPECT_EQ(splashscreen::compiled_text(0, 264), "0 / 264");
    EXPECT_EQ(splashscreen::compiled_text(132, 264), "132 / 264");
    EXPECT_EQ(splashscreen::compiled_text(300, 264), "264 / 264");
}

TEST_F(Splash, NosplashAnywhereStartsNothing) {
    splashscreen::Context ctx;
    EXPECT_FALSE(splashscreen::init(ctx, {"cindrova2", "--export-image", "out", "--nosplash"}, &files, &assets, &session));
    EXPECT_EQ(ctx.window, nullptr);
    EXPECT_FALSE(ctx.thread.joinable());
    // What the compile writes goes into the idle context; the stop has nothing to do.
    ctx.progress.progress.exchange(1.0);
    splashscreen::fini(ctx);
}

TEST_F(Splash, WithoutAScreenshotTheDesktopUnderTheWindowIsBlack) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 200, 100, 50));
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr);
    SDL_Texture* desktop = splashscreen::make_desktop_texture(renderer, &session, {10, 20}, {64, 32});
    ASSERT_NE(desktop, nullptr);
    SDL_RenderCopy(renderer, desktop, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 31}, std::pair{30, 15}})
        EXPECT_EQ(pixel(target, x, y), (Rgb{0, 0, 0})) << x << "," << y;
    SDL_DestroyTexture(desktop);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

TEST(Splash_Corners, TopCornersFadeOutsideTheirCircleAndTheRestStaysOpaque) {
    const int w = 64, h = 20;
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 255);
    splashscreen::round_top_corners(rgba, w, h);
    const auto alpha = [&](int x, int y) { return int(rgba[(size_t(y) * w + x) * 4 + 3]); };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(w - 1, 0), 0);
    EXPECT_EQ(alpha(16, 16), 255);      // below the corner rows
    EXPECT_EQ(alpha(15, 15), 255);      // inside the circle
    EXPECT_EQ(alpha(32, 0), 255);       // between the corners
    EXPECT_EQ(alpha(0, 16), 255);
    // The edge is smooth: on the circle (distance 16 from (16, 16)) alpha is half way.
    const int edge = alpha(4, 4);       // centre (4.5, 4.5): distance 16.26
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    // Mirror images.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(alpha(x, y), alpha(w - 1 - x, y)) << x << "," << y;
}

}  // namespace
