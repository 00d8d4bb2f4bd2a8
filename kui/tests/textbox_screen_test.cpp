// A focused text box on a real window (run under Xvfb): a number field whose
// typed text was rejected shows the red outline, the selection band and the
// caret. The screenshot is left in the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kui/number_field.h"
#include "kui/icons.h"
#include "kui/sdl/main.h"
#include "kui/textbox.h"
#include "kui/windows.h"

#include "window_shot.h"

namespace {

struct Scene {
    kui::Window root;
    Scene() { root.z_index = -1; }
    double width = 12;
    std::string name = "volume";
    kui::Rect field{};
};

void scene_frame(kui_sdl::Context* ctx, void* user) {
    auto* s = static_cast<Scene*>(user);
    kui::Context* ui = ctx->ui.get();
    kui_test::begin_root(ui, &s->root);
    if (kui::begin_window(ui, "Text", {100, 80, 360, 200}, 0)) {
        kui::layout_row(ui, {kui::Unit(0)}, {kui::Unit(kui::Size_Id::Height)}, true);
        s->field = kui::layout_next(ui, false);
        kui::number_field(ui, "width", &s->width, 0, 100, kui_string_conversion::runtime_format_converter("%.1f", "px"), 0);
        kui::textbox(ui, &s->name, "Name", 0);
        kui::end_window(ui);
    }
    kui_test::end_root(ui);
}

using kui_test::key;
using kui_test::mouse;
using kui_test::rgb;
using kui_test::Rgb;

Rgb blend(kui_renderer::Color over, kui_renderer::Color under) {
    auto ch = [&](int a, int b) { return int(std::lround(b + (a - b) * over.a / 255.0)); };
    return {ch(over.r, under.r), ch(over.g, under.g), ch(over.b, under.b)};
}
int distance(Rgb a, Rgb b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

TEST(TextBoxScreen, FocusedBoxWithSelectionCaretAndErrorOutline) {
    kui::init_multiline_only_actions();
    Scene scene;
    kui_sdl::Context* ctx = kui_sdl::init(kui_test::window_options({640, 400}, "kui text box", scene_frame, &scene));
    ASSERT_NE(ctx, nullptr);
    kui::Context* ui = ctx->ui.get();
    kui::init_icons(ui);
    auto steps = [&](int n) { kui_test::steps(ctx, n); };
    kui_test::show_window(ctx, 3, 3);
    const kui::Rect f = scene.field;
    ASSERT_GT(f.w, 0);

    // Click the field, type a text that is no number and press Enter: the
    // field keeps typing with the error; Shift+Left selects the last byte.
    const int fx = f.x + 20, fy = f.y + f.h / 2;
    mouse(SDL_MOUSEMOTION, fx, fy);
    steps(3);
    mouse(SDL_MOUSEBUTTONDOWN, fx, fy);
    steps(1);
    mouse(SDL_MOUSEBUTTONUP, fx, fy);
    steps(2);
    const kui::Text_Edit_State& edit = ui->text_edit_state;
    ASSERT_NE(edit.id, 0u);
    EXPECT_EQ(edit.text, "12.0 px");
    kui_test::text_input("abc");
    steps(1);
    key(SDL_KEYDOWN, SDLK_RETURN);
    key(SDL_KEYUP, SDLK_RETURN);
    steps(1);
    EXPECT_TRUE(edit.error);
    EXPECT_EQ(scene.width, 12);
    key(SDL_KEYDOWN, SDLK_LSHIFT);
    key(SDL_KEYDOWN, SDLK_LEFT);
    key(SDL_KEYUP, SDLK_LEFT);
    key(SDL_KEYUP, SDLK_LSHIFT);
    steps(1);
    ASSERT_EQ(edit.text, "abc");
    ASSERT_EQ(edit.selection, (std::array<int64_t, 2>{2, 3}));
    steps(1);
    const kui_test::Shot s = kui_test::shoot(ctx);
    ASSERT_FALSE(s.rgb.empty());
    kui_test::write_png(KUI_TEXTBOX_SCREENSHOT, s);

    const kui::Style& st = ui->style;
    kui_renderer::Font* font = st.font(kui::Font_Id::Font);
    const int32_t pad = st.size(kui::Size_Id::Padding_X);
    const int32_t lh = int32_t(std::trunc(st.line_height * font->character_height));
    const int32_t top = f.y + (f.h - lh) / 2;
    const int32_t x_ab = f.x + pad + int32_t(kui_renderer::measure_text(font, "ab"));
    const int32_t w_c = int32_t(kui_renderer::measure_text(font, "c"));
    const kui_renderer::Color bg = st.color(kui::Color_Id::Textbox_Background);
    kui_renderer::Color band = st.color(kui::Color_Id::Accent);
    band.a = 70;
    // The outline is the error colour along the top edge.
    EXPECT_LE(distance(s.at(f.x + f.w / 2, f.y), rgb(st.color(kui::Color_Id::Error))), 40);
    // The band over the selected "c", above its x-height.
    const Rgb selected = s.at(x_ab + w_c / 2 + 1, top + 1);
    EXPECT_LE(distance(selected, blend(band, bg)), 8);
    // Outside the selection, the box's own background.
    EXPECT_LE(distance(s.at(f.x + f.w - 10, top + 1), rgb(bg)), 8);
    // The caret at the band's left edge is drawn in the accent colour.
    const Rgb caret = s.at(x_ab, top + lh / 2);
    const Rgb accent = rgb(st.color(kui::Color_Id::Accent));
    EXPECT_LT(distance(caret, accent), distance(selected, accent));

    // An edit of the text clears the error; 0.2 s later the outline is the
    // accent colour again.
    key(SDL_KEYDOWN, SDLK_LCTRL);
    key(SDL_KEYDOWN, SDLK_a);
    key(SDL_KEYUP, SDLK_a);
    key(SDL_KEYUP, SDLK_LCTRL);
    steps(1);
    kui_test::text_input("5");
    steps(1);
    EXPECT_FALSE(edit.error);
    SDL_Delay(300);
    steps(2);
    const kui_test::Shot later = kui_test::shoot(ctx);
    ASSERT_FALSE(later.rgb.empty());
    EXPECT_LE(distance(later.at(f.x + f.w / 2, f.y), accent), 40);
    key(SDL_KEYDOWN, SDLK_RETURN);
    key(SDL_KEYUP, SDLK_RETURN);
    steps(2);
    EXPECT_EQ(scene.width, 5);
    EXPECT_EQ(edit.id, 0u);
    kui_sdl::fini(ctx);
}

}  // namespace
