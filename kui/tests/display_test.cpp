// Desktop services on a real X display (run under Xvfb): the clipboard
// between two processes and screenshots of the session back-end.
#include <SDL.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "base/log.h"
#include "kui/clipboard.h"
#include "kui/kui.h"
#include "kui/session/context.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>

extern char** environ;

namespace {

std::string g_self;

void sdl_set(void*, std::string_view text) { SDL_SetClipboardText(std::string(text).c_str()); }
std::string sdl_get(void*) {
    char* t = SDL_GetClipboardText();
    std::string out = t ? t : "";
    SDL_free(t);
    return out;
}

// The serving side: owns the clipboard until the ready file is removed.
int serve(const char* ready_path) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 2;
    auto ctx = kui::create_context(nullptr, nullptr, nullptr, kui::default_style());
    ctx->io.set_clipboard = sdl_set;
    ctx->io.get_clipboard = sdl_get;
    const uint8_t body[] = {0xAA};
    kui::set_clipboard(ctx.get(), kui::clipboard_parameter, body);
    std::ofstream(ready_path) << "ready";
    for (int i = 0; i < 2000 && access(ready_path, F_OK) == 0; i++) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    kui::fini_context(ctx.get());
    SDL_Quit();
    return 0;
}

TEST(ClipboardDisplay, RoundTripBetweenTwoProcesses) {
    const std::string ready = "/tmp/kui_clipboard_ready_" + std::to_string(getpid());
    unlink(ready.c_str());
    const char* argv[] = {g_self.c_str(), "--serve-clipboard", ready.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, g_self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    for (int i = 0; i < 1000 && access(ready.c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(access(ready.c_str(), F_OK), 0);

    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    auto ctx = kui::create_context(nullptr, nullptr, nullptr, kui::default_style());
    ctx->io.set_clipboard = sdl_set;
    ctx->io.get_clipboard = sdl_get;
    EXPECT_EQ(sdl_get(nullptr), "NVK681I9ZQZRTZQXLX+/OPaHcG+q");
    EXPECT_EQ(kui::clipboard_payload_kind(ctx.get()), kui::clipboard_parameter);
    const kui::Clipboard_Content c = kui::get_clipboard(ctx.get());
    EXPECT_EQ(c.type, kui::clipboard_parameter);
    EXPECT_EQ(c.bytes, std::vector<uint8_t>({0xAA}));
    unlink(ready.c_str());
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Now this process owns it: plain text stays plain text.
    const std::string text = "NVK6";
    kui::set_clipboard(ctx.get(), kui::clipboard_plain_text,
                       {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    const kui::Clipboard_Content back = kui::get_clipboard(ctx.get());
    EXPECT_EQ(back.type, kui::clipboard_plain_text);
    EXPECT_EQ(std::string(back.bytes.begin(), back.bytes.end()), "NVK6");
    kui::fini_context(ctx.get());
    SDL_Quit();
}

struct Colored_Window {
    Display* d = nullptr;
    Window w = 0;
    Colored_Window(int x, int y, int wd, int ht, unsigned long rgb) {
        d = XOpenDisplay(nullptr);
        XSetWindowAttributes a{};
        a.background_pixel = rgb;
        a.override_redirect = True;
        w = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(wd), unsigned(ht), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
        XMapRaised(d, w);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~Colored_Window() {
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
};

TEST(SessionDisplay, ScreenshotOfAWindowOfKnownColour) {
    Colored_Window left(40, 30, 20, 10, 0x123456);
    Colored_Window right(60, 30, 20, 10, 0xA0B0C0);
    kui_session::Context s;
    kui_session::init(&s, nullptr, nullptr);
    ASSERT_EQ(s.backend, &kui_session::x11_backend);
    kui_session::Pixels px;
    ASSERT_TRUE(kui_session::screenshot(&s, {59, 35}, {2, 1}, &px));
    ASSERT_EQ(px.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.end()),
              std::vector<uint8_t>({0x56, 0x34, 0x12, 0, 0xC0, 0xB0, 0xA0, 0}));
    ASSERT_TRUE(kui_session::screenshot(&s, {40, 30}, {20, 10}, &px));
    ASSERT_EQ(px.size(), 20u * 10u * 4u);
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(px[i], 0x56) << i;
        ASSERT_EQ(px[i + 2], 0x12) << i;
    }
    // Reaching off the desktop: the part outside is black, the rest is read.
    ASSERT_TRUE(kui_session::screenshot(&s, {35, 30}, {10, 10}, &px));
    ASSERT_EQ(px.size(), 10u * 10u * 4u);
    EXPECT_EQ(px[(2 * 10 + 5) * 4], 0x56);
    ASSERT_TRUE(kui_session::screenshot(&s, {-5, 0}, {10, 10}, &px));
    ASSERT_EQ(px.size(), 10u * 10u * 4u);
    for (size_t row = 0; row < 10; row++)
        for (size_t i = 0; i < 5 * 4; i++) ASSERT_EQ(px[row * 40 + i], 0) << row << " " << i;
    ASSERT_TRUE(kui_session::screenshot(&s, {100000, 30}, {4, 2}, &px));
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.end()), std::vector<uint8_t>(32, 0));
    // No memory for the picture: a failure, not an empty success.
    kui_session::Pixels starved(std::pmr::null_memory_resource());
    EXPECT_FALSE(kui_session::screenshot(&s, {40, 30}, {20, 10}, &starved));
    EXPECT_TRUE(starved.empty());
    kui_session::fini(&s);
}

std::vector<std::string> g_lines;
void capture(void*, base::Log_Level, std::string_view m, const base::Source_Location&) { g_lines.emplace_back(m); }

TEST(SessionDisplay, WithoutADisplayFallsBackToNull) {
    const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", ":9999", 1);
    base::Logger previous = base::set_context_logger({capture, nullptr});
    kui_session::Context s;
    kui_session::init(&s, nullptr, nullptr);
    base::set_context_logger(previous);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(s.backend, &kui_session::null_backend);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "Failed to initialize 'x11' session. Falling back to the null session...");
    EXPECT_EQ(g_lines[1], "Using 'null' session type");
    kui_session::Pixels px;
    EXPECT_FALSE(kui_session::screenshot(&s, {0, 0}, {2, 1}, &px));
    kui_session::dock(&s, nullptr);
    kui_session::fini(&s);
}

TEST(SessionDisplay, WithNoDisplayNamedTheNullSessionIsChosenWithoutAnError) {
    const char* before = getenv("DISPLAY");
    const std::string display = before ? before : "";
    unsetenv("DISPLAY");
    g_lines.clear();
    base::Logger previous = base::set_context_logger({capture, nullptr});
    kui_session::Context s;
    kui_session::init(&s, nullptr, nullptr);
    base::set_context_logger(previous);
    if (before) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(s.backend, &kui_session::null_backend);
    EXPECT_EQ(g_lines, std::vector<std::string>{"Using 'null' session type"});
    g_lines.clear();
    kui_session::fini(&s);
}

}  // namespace

int main(int argc, char** argv) {
    g_self = argv[0];
    if (argc == 3 && std::string(argv[1]) == "--serve-clipboard") return serve(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
