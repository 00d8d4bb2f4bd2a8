// The home screen on a real window under Xvfb, driven with xdotool: the
// templates and presets made at build time show their previews, read off
// the main thread; the category chips and the search box narrow the
// presets. A screenshot is left in the build folder.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cindrova2/project/project.h"
#include "kam/context.h"
#include "kts/kts.h"
// After the asset context: X11 defines names such as Status.
#include "cindrova2/ui/tests/display_fixture.h"
#include "cindrova2/ui/tests/drawn_text.h"

extern char** environ;

namespace {

namespace cm = cindrova2;
namespace fs = std::filesystem;

const char* const TEMPLATES[] = {"First Puffs", "Rising Flame", "Small Campfire"};
const char* const PRESETS[] = {"Campfire", "Magic Sparks", "Smoke Puffs", "Tall Flame"};

bool have_xdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// xdotool with an argument vector, waited for.
bool xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string listed(const std::set<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += n + "; ";
    return s;
}

struct Home_Screen_Display : ui_test::Display_Test {
    kts::Context pool;
    kam::Context assets;
    bool services = false;

    void SetUp() override {
        App_Test::SetUp();
        if (!have_xdotool()) GTEST_SKIP() << "needs xdotool";
        open_window("home_screen_display_test", ui_test::main_window_frame);
        ASSERT_TRUE(kts::init(pool, 2));
        ASSERT_TRUE(kam::init(&assets, &pool, &exe.ctx));
        services = true;
        ui->kts_ctx = &pool;
        ui->renderer.kam_ctx = &assets;
        // The folders beside the program, as the build writes them.
        for (const char* folder : {"templates", "presets_1_1_0"}) {
            fs::create_directories(exe.path(folder));
            for (const fs::directory_entry& e : fs::directory_iterator(fs::path(CINDROVA2_BUILT_FOLDER) / folder))
                fs::copy_file(e.path(), fs::path(exe.path(folder)) / e.path().filename());
        }
        cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        cm::app().show_home_screen = true;
        kui_test::show_window(ctx, 3, 6);
    }
    void TearDown() override {
        if (cm::app().current) cm::delete_project(cm::app().current);
        cm::app().current = nullptr;
        if (services) {
            // The thumbnails go with the UI context, before the pool they read on.
            cm::app().show_home_screen = false;
            steps(2);
            if (ctx) kui_sdl::fini(ctx);
            ctx = nullptr;
            kam::fini(&assets);
            kts::fini(pool);
        }
        Display_Test::TearDown();
    }
    // The card names drawn now (a name drawn in pieces around its highlight counts once).
    std::set<std::string> cards_shown(std::initializer_list<const char*> names) const {
        std::set<std::string> out;
        for (const char* n : names)
            if (ui_test::drawn_label_rect(ui, n).x >= 0 || ui_test::drawn_text(ui, n).x >= 0) out.insert(n);
        return out;
    }
    int placeholders() const {
        int n = 0;
        for (const kui::Lookup_Item& it : ui->lookup.items)
            n += it.type == kui::Lookup_Item_Type::Icon && it.str == "file_logo_large";
        return n;
    }
    // Frames until the condition holds (a loaded machine takes its time).
    template <class F> bool wait_for(F done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            steps(1);
        }
        return done();
    }
    // The rectangle of a text drawn in the navigation column or the page.
    kui::Rect text_rect(std::string_view s) const {
        for (const kui::Lookup_Item& it : ui->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && (it.str == s || (it.str.size() > 1 && it.str.substr(1) == s)))
                return it.rect;
        return {-1, -1, 0, 0};
    }
    void xclick(std::string_view s, bool ctrl = false) {
        const kui::Rect r = text_rect(s);
        ASSERT_GE(r.x, 0) << s;
        const auto o = origin();
        // No "--sync": xdotool then waits for the pointer to move, and a pointer
        // already in place (a chip clicked twice) never moves, so it waits
        // for its own time limit of some 15 s. Its requests are done when it
        // exits (it closes its display connection), and the frames below see them.
        std::vector<std::string> args = {"mousemove", std::to_string(o[0] + r.x + r.w / 2),
                                         std::to_string(o[1] + r.y + r.h / 2)};
        if (ctrl) args.insert(args.end(), {"keydown", "ctrl"});
        args.insert(args.end(), {"click", "1"});
        if (ctrl) args.insert(args.end(), {"keyup", "ctrl"});
        // One frame sees the pointer arrive before the button goes down.
        ASSERT_TRUE(xdotool({"mousemove", args[1], args[2]}));
        steps(3);
        ASSERT_TRUE(xdotool(args));
        steps(4);
    }
};

TEST_F(Home_Screen_Display, TemplatesShowPreviewsAndChipsAndSearchNarrowThePresets) {
    // Home: the templates under "Start From", each with its preview once read.
    ASSERT_TRUE(wait_for([&] { return text_rect("Start From").x >= 0; }));
    EXPECT_TRUE(wait_for([&] { return cards_shown({TEMPLATES[0], TEMPLATES[1], TEMPLATES[2]}).size() == 3; }));
    EXPECT_TRUE(wait_for([&] { return placeholders() == 0; })) << placeholders() << " cards without a preview";
    // The previews are the templates' fire: warm, bright pixels in the cards.
    bool warm = false;
    for (int shot = 0; shot < 20 && !warm; ++shot) {
        steps(2);
        const kui_test::Shot s = kui_test::shoot(ctx);
        for (int y = 100; y < std::min(s.h, 450) && !warm; ++y)
            for (int x = 300; x < s.w && !warm; ++x) {
                const kui_test::Rgb p = s.at(x, y);
                warm = p[0] > 170 && p[1] > 120 && p[2] < p[0];
            }
        if (warm) kui_test::write_png(CINDROVA2_HOME_SCREENSHOT, s);
    }
    EXPECT_TRUE(warm) << "no preview was drawn";

    // Presets in name order: two cards a row at this size, the second row
    // below the window's edge; cards the filter hides leave no gap, so a
    // filtered page of one or two cards fills the first row.
    xclick("Presets");
    ASSERT_TRUE(wait_for([&] { return text_rect("Fire & Smoke").x >= 0; }));
    const std::set<std::string> all{"Campfire", "Magic Sparks"};
    EXPECT_TRUE(wait_for([&] { return cards_shown({PRESETS[0], PRESETS[1], PRESETS[2], PRESETS[3]}) == all; }));
    const kui::Rect first = ui_test::drawn_label_rect(ui, "Campfire"),
                    second = ui_test::drawn_label_rect(ui, "Magic Sparks");
    EXPECT_TRUE(first.y == second.y && first.x < second.x);

    struct Step {
        const char* chip;
        bool ctrl;
        std::set<std::string> shown;
    };
    const Step chips[] = {
        {"Fire", false, {"Campfire", "Tall Flame"}},
        {"Smoke", true, {"Campfire"}},                  // Ctrl adds a chip: both tags needed
        {"Smoke", false, {"Campfire", "Smoke Puffs"}},  // a plain click selects only it
        {"Smoke", false, all},                          // and again empties the filter
        {"Particles", false, {"Magic Sparks", "Smoke Puffs"}},
        {"All", false, all},
    };
    for (const Step& c : chips) {
        xclick(c.chip, c.ctrl);
        EXPECT_TRUE(wait_for([&] {
            return cards_shown({PRESETS[0], PRESETS[1], PRESETS[2], PRESETS[3]}) == c.shown;
        })) << "after "
            << c.chip << ": " << listed(cards_shown({PRESETS[0], PRESETS[1], PRESETS[2], PRESETS[3]}));
    }

    // Typing in the search box narrows the cards as the text grows.
    xclick("Search");
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "fla"}));
    EXPECT_TRUE(wait_for([&] {
        return cards_shown({PRESETS[0], PRESETS[1], PRESETS[2], PRESETS[3]}) == std::set<std::string>{"Tall Flame"};
    }));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "mex"}));
    EXPECT_TRUE(wait_for([&] { return cards_shown({PRESETS[0], PRESETS[1], PRESETS[2], PRESETS[3]}).empty(); }));
    ASSERT_TRUE(xdotool({"key", "BackSpace", "BackSpace", "BackSpace"}));
    EXPECT_TRUE(wait_for([&] {
        return cards_shown({PRESETS[0], PRESETS[1], PRESETS[2], PRESETS[3]}) == std::set<std::string>{"Tall Flame"};
    }));
    kui_test::write_png(CINDROVA2_HOME_SEARCH_SCREENSHOT, kui_test::shoot(ctx));
}

}  // namespace
