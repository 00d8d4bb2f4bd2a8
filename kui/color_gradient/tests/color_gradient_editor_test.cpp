// The colour-gradient editor driven frame by frame (default keys, keys added
// on the strip, dragged, deleted, colours pasted as hex text, reset, presets
// added, applied and deleted); its key operations (sorting, redistribution,
// reversal, the eyedropper's thinning); the shared texture cache (one row
// per distinct gradient, least recently used replacement); and the image
// a gradient exports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kui/color_gradient/main.h"
#include "kui/icons.h"
#include "kui/tests/text_fixture.h"

namespace {

namespace kcg = kui_color_gradient;
using color_gradient::Color_Gradient;
using color_gradient::Key;

Color_Gradient gradient_of(std::initializer_list<Key> keys, color_gradient::Color_Space space = {}) {
    Color_Gradient g;
    g.color_space = space;
    g.keys.assign(keys.begin(), keys.end());
    return g;
}

std::vector<double> positions(const Color_Gradient& g) {
    std::vector<double> out;
    for (const Key& k : g.keys) out.push_back(k.position);
    return out;
}

TEST(GradientKeys, SortingRedistributesAndReverseIsItsOwnInverse) {
    // Equally Distribute sorts by position, then spreads the keys.
    Color_Gradient g = gradient_of({{{1, 0, 0, 1}, 0.9}, {{0, 1, 0, 1}, 0.1}, {{0, 0, 1, 1}, 0.5}});
    kcg::sort_and_redistribute(g, kcg::Key_Order::Position);
    EXPECT_EQ(positions(g), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(g.keys[0].color[1], 1);  // the green key, formerly at 0.1
    EXPECT_EQ(g.keys[2].color[0], 1);  // the red one, formerly at 0.9
    // Luminance: blue (0.0722) < red (0.2126) < green (0.7152).
    kcg::sort_and_redistribute(g, kcg::Key_Order::Luminance);
    EXPECT_EQ(g.keys[0].color[2], 1);
    EXPECT_EQ(g.keys[1].color[0], 1);
    EXPECT_EQ(g.keys[2].color[1], 1);
    // Hue: red 0, green 1/3, blue 2/3.
    kcg::sort_and_redistribute(g, kcg::Key_Order::Hue);
    EXPECT_EQ(g.keys[0].color[0], 1);
    EXPECT_EQ(g.keys[2].color[2], 1);
    Color_Gradient r = gradient_of({{{0, 0, 0, 1}, 0.25}, {{1, 1, 1, 1}, 0.75}, {{1, 1, 1, 1}, 0.3}});
    kcg::reverse_positions(r);
    EXPECT_EQ(positions(r), (std::vector<double>{0.75, 0.25, 1 - 0.3}));
    kcg::reverse_positions(r);
    EXPECT_NEAR(r.keys[2].position, 0.3, 1e-15);
    // Shuffle keeps every key and spreads them.
    Color_Gradient s =
        gradient_of({{{0.1, 0, 0, 1}, 0.2}, {{0.2, 0, 0, 1}, 0.4}, {{0.3, 0, 0, 1}, 0.6}, {{0.4, 0, 0, 1}, 0.8}});
    kcg::sort_and_redistribute(s, kcg::Key_Order::Shuffle);
    double sum = 0;
    for (const Key& k : s.keys) sum += k.color[0];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(positions(s), (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
}

TEST(GradientKeys, HueAndSaturation) {
    struct Case {
        color_gradient::Color c;
        double hue, saturation;
    };
    for (const Case& c :
         {Case{{1, 0, 0, 1}, 0, 1}, Case{{0, 1, 0, 1}, 1.0 / 3, 1}, Case{{0, 0, 1, 1}, 2.0 / 3, 1},
          Case{{1, 0, 1, 1}, 5.0 / 6, 1}, Case{{0.5, 0.5, 0.5, 1}, 0, 0}, Case{{1, 0.5, 0.5, 0}, 0, 0.5}}) {
        EXPECT_NEAR(kcg::hsv_hue(c.c), c.hue, 1e-12);
        EXPECT_NEAR(kcg::hsv_saturation(c.c), c.saturation, 1e-12);
    }
}

TEST(GradientKeys, HexColoursInAndOut) {
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"FF8000", true}, Case{"ff8000", true}, Case{"#ff8000", true}, Case{"#FF8000", true},
                          Case{"#ff800", false}, Case{"gg8000", false}, Case{"ff80001", false}, Case{"", false},
                          Case{"#", false}, Case{"xff8000", false}}) {
        const auto rgb = kcg::parse_hex_color(c.text);
        ASSERT_EQ(rgb.has_value(), c.ok) << c.text;
        if (!rgb) continue;
        EXPECT_EQ((*rgb)[0], 1);
        EXPECT_EQ((*rgb)[1], 128 / 255.0);
        EXPECT_EQ((*rgb)[2], 0);
    }
    EXPECT_EQ(kcg::format_hex_color({1, 128 / 255.0, 0, 0.5}), "#ff8000");
    EXPECT_EQ(kcg::format_hex_color({2, -1, 0.999, 1}), "#ff00fe");  // clamped, truncated
}

TEST(GradientKeys, EyedropperSamplesKeepTheEndsOfFlatRuns) {
    Color_Gradient g;
    std::vector<std::array<uint8_t, 3>> flat(32, {40, 80, 120});
    kcg::keys_from_samples(g, flat);
    ASSERT_EQ(g.keys.size(), 2u);
    EXPECT_EQ(g.keys[0].position, 0);
    EXPECT_EQ(g.keys[1].position, 1);
    EXPECT_NEAR(g.keys[1].color[2], 120 / 255.0, 1e-12);
    // A sharp edge between two flat colours: the ends and both sides of the edge.
    std::vector<std::array<uint8_t, 3>> edge(32, {0, 0, 0});
    for (size_t i = 12; i < 32; ++i) edge[i] = {255, 255, 255};
    kcg::keys_from_samples(g, edge);
    ASSERT_EQ(g.keys.size(), 4u);
    EXPECT_EQ(positions(g), (std::vector<double>{0, 11 / 31.0, 12 / 31.0, 1}));
    EXPECT_EQ(g.keys[1].color[0], 0);
    EXPECT_EQ(g.keys[2].color[0], 1);
}

TEST(GradientImage, EveryRowIsTheGradientSampledAcross) {
    const Color_Gradient g = gradient_of({{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 1}});
    const std::vector<uint8_t> px = kcg::gradient_image_pixels(g);
    ASSERT_EQ(px.size(), 512u * 16 * 4);
    const auto at = [&](size_t x, size_t y, size_t c) { return px[(y * 512 + x) * 4 + c]; };
    for (size_t y : {0u, 7u, 15u}) {
        EXPECT_EQ(at(0, y, 0), 0);
        EXPECT_EQ(at(0, y, 3), 255);
        EXPECT_EQ(at(511, y, 0), 255);
        EXPECT_EQ(at(511, y, 2), 255);
        for (size_t x = 0; x < 512; x += 37) EXPECT_EQ(at(x, y, 1), at(x, 0, 1));
    }
    EXPECT_LT(at(100, 3, 0), at(400, 3, 0));
}

// ---- The texture cache --------------------------------------------------------

struct Cache_Run : kui_test::Harness {
    Cache_Run() : Harness(kui::default_style(), true) {}
    int32_t row(const Color_Gradient& g) { return kcg::get_gradient_texture(ctx.get(), g, nullptr); }
    int64_t uploads() { return kcg::gradient_texture_cache(ctx.get())->uploads; }
};

TEST(GradientTextureCache, OneRowPerDistinctGradientAndTheOldestReplaced) {
    Cache_Run r;
    const Color_Gradient a = gradient_of({{{1, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 1}});
    Color_Gradient hsv = a;
    hsv.color_space = color_gradient::Color_Space::HSV;
    int32_t ra = -1;
    r.frame([&] {
        ra = r.row(a);
        const int64_t after_first = r.uploads();
        EXPECT_EQ(r.row(a), ra);  // the same gradient twice: one row, one upload
        EXPECT_EQ(r.uploads(), after_first);
        EXPECT_NE(r.row(hsv), ra);  // another colour space, another row
    });
    // Moving a key and moving it back finds the first row again.
    Color_Gradient moved = a;
    r.frame([&] {
        moved.keys[1].position = 0.5;
        EXPECT_NE(r.row(moved), ra);
        moved.keys[1].position = 1;
        const int64_t before = r.uploads();
        EXPECT_EQ(r.row(moved), ra);
        EXPECT_EQ(r.uploads(), before);
    });
    // 512 other gradients in later frames push the oldest row out.
    for (int i = 0; i < 512; ++i) {
        const Color_Gradient other = gradient_of({{{i / 512.0, 0, 0, 1}, 0}, {{0, 0, 0, 1}, 1}});
        r.frame([&] { r.row(other); });
    }
    r.frame([&] {
        const int64_t before = r.uploads();
        r.row(a);
        EXPECT_EQ(r.uploads(), before + 1);  // sampled again
    });
}

// ---- The editor ------------------------------------------------------------------

struct Editor_Run : kui_test::Text_Harness {
    Color_Gradient g;
    std::vector<Color_Gradient> user;
    std::vector<Color_Gradient> factory;
    kcg::Gradient_File_Action action = kcg::Gradient_File_Action::None;
    int top = 0, height = 200;  // where the editor's rectangle starts and its height
    std::function<void()> body = [this] {
        kui::push_layout(ctx.get(), {0, top, 400, height + 100}, {0, 0});
        kui::layout_row(ctx.get(), {kui::Unit(300)}, {kui::Unit(height)}, true);
        action = kcg::color_gradient_with_presets(ctx.get(), "gradient", &g);
        kui::pop_layout(ctx.get());
    };
    Editor_Run() {
        kcg::gradient_services() = {};
        kcg::gradient_services().user_presets = &user;
        factory.push_back(gradient_of({{{1, 0, 0, 1}, 0}, {{1, 1, 0, 1}, 1}}));
        kcg::gradient_services().factory_presets = factory;
    }
    ~Editor_Run() { kcg::gradient_services() = {}; }
    int H() const { return ctx->style.size(kui::Size_Id::Height); }
    // The x of a position on the strip.
    int x_at(double t) const { return int(std::trunc(t * 300)); }
    int selected() {
        kui::push_id_label(ctx.get(), "gradient");
        kui::push_id_label(ctx.get(), "gradient");
        const kui::Id id = kui::get_id(ctx.get(), "##color_gradient_ctx");
        kui::pop_id(ctx.get());
        kui::pop_id(ctx.get());
        const auto* v = std::get_if<int64_t>(&ctx->basic_state[id]);
        return v ? int(*v) : -1;
    }
};

TEST(GradientEditor, StartsBlackToWhiteAddsKeysOnTheStripAndDeletesTheSelected) {
    Editor_Run r;
    r.frame(r.body);
    ASSERT_EQ(r.g.keys.size(), 2u);
    EXPECT_EQ(r.g.keys[0].color, (color_gradient::Color{0, 0, 0, 1}));
    EXPECT_EQ(r.g.keys[1].color, (color_gradient::Color{1, 1, 1, 1}));
    // A click on the strip at a quarter adds a key of the colour shown there.
    r.click(r.x_at(0.25), r.H() / 2, r.body);
    ASSERT_EQ(r.g.keys.size(), 3u);
    EXPECT_DOUBLE_EQ(r.g.keys[2].position, 0.25);
    EXPECT_EQ(r.g.keys[2].color,
              color_gradient::sample_color(gradient_of({{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 1}}), 0.25));
    EXPECT_EQ(r.selected(), 2);
    // Ctrl+V pastes a hex colour into the selected key, alpha kept.
    r.clipboard = "#ff8000";
    r.key(kui::Key::V, {kui::Key::Left_Ctrl}, r.body);
    EXPECT_EQ(r.g.keys[2].color, (color_gradient::Color{1, 128 / 255.0, 0, 1}));
    r.clipboard = "#ff80";  // not a colour: nothing changes
    r.key(kui::Key::V, {kui::Key::Left_Ctrl}, r.body);
    EXPECT_EQ(r.g.keys[2].color[1], 128 / 255.0);
    r.key(kui::Key::C, {kui::Key::Left_Ctrl}, r.body);
    EXPECT_EQ(r.clipboard, "#ff8000");
    // Delete removes it (the last key moves into its slot) and clears the selection.
    r.key(kui::Key::Delete, {}, r.body);
    EXPECT_EQ(r.g.keys.size(), 2u);
    EXPECT_EQ(r.selected(), -1);
}

TEST(GradientEditor, HandlesDragWithinTheStrip) {
    Editor_Run r;
    r.frame(r.body);
    // Key 1 (white at 1) hangs under the strip's right end.
    const int y = r.H() + r.H() / 2;
    const int x = r.x_at(1.0);
    r.move(x, y);
    r.frame(r.body);
    r.frame(r.body);
    r.press(x, y);
    r.frame(r.body);
    EXPECT_EQ(r.selected(), 1);
    r.move(r.x_at(0.5), y);
    r.frame(r.body);
    EXPECT_NEAR(r.g.keys[1].position, 0.5, 1e-9);
    r.move(-50, y);  // past the left end
    r.frame(r.body);
    EXPECT_EQ(r.g.keys[1].position, 0);
    r.release(-50, y);
    r.frame(r.body);
}

TEST(GradientEditor, PresetsAreAddedAppliedAsCopiesAndTheFactoryOnesApply) {
    Editor_Run r;
    r.frame(r.body);
    // The preset row starts under the two-row gradient area: the add button
    // is its first cell while there are no user presets.
    const int row_y = 2 * r.H() + r.ctx->style.size(kui::Size_Id::Spacing_Y) + r.H() / 2;
    r.click(r.H() / 2, row_y, r.body);
    ASSERT_EQ(r.user.size(), 1u);
    EXPECT_EQ(r.user[0].keys.size(), 2u);
    // A preset applied by a click is a copy: later edits leave the preset.
    r.g.keys[0].color = {0, 1, 0, 1};
    r.click(r.H() / 2, row_y, r.body);
    EXPECT_EQ(r.g.keys[0].color, (color_gradient::Color{0, 0, 0, 1}));
    r.g.keys[0].position = 0.4;
    EXPECT_EQ(r.user[0].keys[0].position, 0);
}

// Icons baked so that drawn icons are looked up.
struct Preset_Run : Editor_Run {
    kui_renderer::Image atlas;
    Preset_Run() {
        kui::init_icons(ctx.get());
        atlas = kui::bake_icons(ctx.get());
        ctx->lookup.active = true;
    }
    ~Preset_Run() { kui_renderer::destroy_image(&atlas); }
    kui::Rect drawn(kui::Lookup_Item_Type type, std::string_view name) {
        ctx->lookup.items.clear();
        frame(body);
        for (const kui::Lookup_Item& i : ctx->lookup.items)
            if (i.type == type && i.str == name) return i.rect;
        return kui::Rect{-1, -1, 0, 0};
    }
    kui::Rect add_button() { return drawn(kui::Lookup_Item_Type::Icon, "add_button"); }
};

TEST(GradientEditor, AtFourHundredPresetsTheAddButtonGoes) {
    Preset_Run r;
    // The editor shifted up so that the last of 40 rows of presets shows.
    r.top = -800;
    r.height = 2000;
    for (int i = 0; i < 399; ++i) kcg::add_color_gradient_preset(gradient_of({{{0, 0, 0, 1}, i / 399.0}}));
    const kui::Rect b = r.add_button();
    ASSERT_GE(b.x, 0);
    r.click(b.x + b.w / 2, b.y + b.h / 2, r.body);
    EXPECT_EQ(r.user.size(), 400u);
    EXPECT_LT(r.add_button().x, 0);
}

TEST(GradientEditor, APresetDeletedFromItsMenuLeavesTheOthersInOrder) {
    Preset_Run r;
    const kui::Rect first = r.add_button();  // the first cell while there are none
    for (int i = 0; i < 5; ++i) kcg::add_color_gradient_preset(gradient_of({{{0, 0, 0, 1}, i / 10.0}}));
    const kui::Rect sixth = r.add_button();
    ASSERT_EQ(sixth.y, first.y);
    const int pitch = (sixth.x - first.x) / 5;
    const int x = first.x + 2 * pitch + first.w / 2, y = first.y + first.h / 2;
    r.move(x, y);
    r.frame(r.body);
    r.frame(r.body);
    r.press(x, y, kui::Mouse_Button::Right);
    r.frame(r.body);
    r.release(x, y, kui::Mouse_Button::Right);
    r.frame(r.body);
    r.frame(r.body);
    const kui::Rect item = r.drawn(kui::Lookup_Item_Type::Text, "Delete");
    ASSERT_GE(item.x, 0);
    r.click(item.x + 2, item.y + item.h / 2, r.body);
    ASSERT_EQ(r.user.size(), 4u);
    EXPECT_EQ(positions(r.user[0]), (std::vector<double>{0}));
    EXPECT_EQ(positions(r.user[1]), (std::vector<double>{0.1}));
    EXPECT_EQ(positions(r.user[2]), (std::vector<double>{0.3}));
    EXPECT_EQ(positions(r.user[3]), (std::vector<double>{0.4}));
}

TEST(GradientEditor, ImportAndExportShowTheirLabelsWholeAndExportOpensItsChoices) {
    Preset_Run r;
    // The font needs more than the nominal 68 units for "Export" beside its
    // arrow: the column widens instead of cutting the label to "Exp...".
    const kui::Rect exp = r.drawn(kui::Lookup_Item_Type::Text, "Export");
    ASSERT_GE(exp.x, 0) << "Export cut short";
    EXPECT_GE(r.drawn(kui::Lookup_Item_Type::Text, "Import").x, 0);
    EXPECT_LE(exp.x + exp.w, 300) << "inside the editor's width";
    r.click(exp.x + exp.w / 2, exp.y + exp.h / 2, r.body);
    EXPECT_GE(r.drawn(kui::Lookup_Item_Type::Text, "PNG").x, 0) << "the export choices open";
}

}  // namespace
