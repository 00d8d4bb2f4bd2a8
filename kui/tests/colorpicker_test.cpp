// The colour picker (hexadecimal field, copy, HDR scaling, ring and triangle
// drags, reset, recent and saved colours, closing) and the swatches, driven
// frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "kui/color_convert.h"
#include "kui/colorpicker.h"
#include "kui/windows.h"
#include "scripted_fixture.h"

namespace {

using kui::Color4;
using kui_renderer::Prim_Kind;
namespace WF = kui::Widget_Flag;

TEST(ColorPicker, HexParsing) {
    struct Case {
        std::string_view text;
        bool ok;
        std::array<int, 3> bytes;
    } cases[] = {
        {"ff8000", true, {255, 128, 0}}, {"#FF8000", true, {255, 128, 0}}, {"xFF8000", true, {255, 128, 0}},
        {"  #ff8000 ", true, {255, 128, 0}}, {"FF80", false, {}}, {"#FF80000", false, {}}, {"", false, {}},
        {"G01G+f", true, {0, 1, 15}},  // a pair stops at its first non-digit; a leading plus is ignored
        {"f_f000", true, {15, 240, 0}},
    };
    for (const Case& k : cases) {
        double rgb[3] = {-1, -1, -1};
        EXPECT_EQ(kui::parse_hex_color(k.text, rgb), k.ok) << k.text;
        if (!k.ok) {
            EXPECT_EQ(rgb[0], -1) << k.text;
            continue;
        }
        for (int c = 0; c < 3; c++) EXPECT_DOUBLE_EQ(rgb[c], k.bytes[size_t(c)] / 255.0) << k.text;
    }
    EXPECT_EQ(kui::format_hex_color(1, 128 / 255.0, 0), "#FF8000");
    EXPECT_EQ(kui::format_hex_color(0.5, 0.25, 1), "#8040FF");  // rounded, not truncated
}

TEST(ColorPicker, RecentListRules) {
    kui::Color_Picker_Presets p;
    for (int i = 0; i < 9; i++) p.recent.push_back({i / 10.0, 0, 0, 1});
    // A colour within 1/256 of the fourth moves it to the end.
    kui::record_recent_color(&p, {0.3 + 0.002, 0, 0, 1});
    ASSERT_EQ(p.recent.size(), 9u);
    EXPECT_NEAR(p.recent.back()[0], 0.302, 1e-12);
    EXPECT_EQ(p.recent[3][0], 0.4);
    // A new colour with nine recent ones drops the oldest.
    kui::record_recent_color(&p, {0, 1, 0, 1});
    ASSERT_EQ(p.recent.size(), 9u);
    EXPECT_EQ(p.recent.front()[0], 0.1);
    EXPECT_EQ(p.recent.back(), (Color4{0, 1, 0, 1}));
    // Alpha counts too.
    kui::record_recent_color(&p, {0, 1, 0, 0.5});
    EXPECT_EQ(p.recent[7], (Color4{0, 1, 0, 1}));
}

struct Picker : kui_test::Scripted {
    double col[3] = {1, 0, 0};
    double rgba[4] = {1, 0, 0, 1};
    kui::Color_Picker_Presets presets;
    bool use_lists = true, with_alpha = false;
    kui::Color_Picker_Result result = 0;
    std::string clipboard;
    Picker() : kui_test::Scripted(true) {
        area = {0, 0, 800, 600};
        ctx->io.udata = this;
        ctx->io.set_clipboard = [](void* u, std::string_view t) { static_cast<Picker*>(u)->clipboard = std::string(t); };
    }
    void set(double r, double g, double b) {
        col[0] = r;
        col[1] = g;
        col[2] = b;
    }
    void inside() override {
        kui::layout_row(c(), {kui::Unit(-40)}, {kui::Unit(-24)}, true);
        kui::Color_Picker_Presets* l = use_lists ? &presets : nullptr;
        result = with_alpha ? kui::color_button(c(), "swatch", rgba, l, WF::Clickable)
                            : kui::color_picker_popup(c(), "swatch", col, l);
    }
    kui::Window* win(std::string_view swatch = "swatch") {
        kui::push_id_raw(c(), kui::get_id(c(), swatch));
        kui::Window* w = kui::get_window_by_id(c(), kui::get_id(c(), "Color Picker"), WF::No_Create);
        kui::pop_id(c());
        return w;
    }
    void open() {
        click(10, 10);
        for (int i = 0; i < 3; i++) step();
        ASSERT_NE(win(), nullptr);
        ASSERT_TRUE(win()->open);
    }
    // The ring of the last frame: centre, inner and outer radius.
    struct Ring {
        double x, y, ri, ro;
    };
    Ring ring() const {
        for (const kui_test::Prim& p : prims())
            if (p.kind == Prim_Kind::Color_Ring) return {p.f32(0), p.f32(4), p.f32(8), p.f32(12)};
        ADD_FAILURE() << "no ring drawn";
        return {};
    }
    void drag(std::array<int, 2> from, std::array<int, 2> to) {
        move(from[0], from[1]);
        step();
        step();
        press(from[0], from[1]);
        step();
        move(to[0], to[1]);
        step();
        release(to[0], to[1]);
        step();
    }
    const kui::Lookup_Item* icon(std::string_view name) const { return drawn(kui::Lookup_Item_Type::Icon, name); }
    std::array<int, 2> centre_of(const kui::Lookup_Item* i) const {
        return {i->rect.x + i->rect.w / 2, i->rect.y + i->rect.h / 2};
    }
    // Focus the hexadecimal field, type the text, press Enter.
    void type_hex(std::string_view text) {
        const kui::Lookup_Item* label = text_item("HEX");
        ASSERT_NE(label, nullptr);
        const int x = label->rect.x + 60, y = label->rect.y + label->rect.h / 2;
        click(x, y);
        for (int i = 0; i < 8; i++) kui::input_key_down(c(), kui::Key::Backspace), step(), kui::input_key_up(c(), kui::Key::Backspace);
        kui::input_text_utf8(c(), text);
        step();
        kui::input_key_down(c(), kui::Key::Return);
        step();
        kui::input_key_up(c(), kui::Key::Return);
        step();
    }
    kui::Window* tooltip_window() {
        for (const auto& [id, w] : ctx->window_state)
            if (w->z_index == kui::tooltip_z_index && w->open && w->last_update_frame == ctx->current_frame) return w;
        return nullptr;
    }
};

TEST(ColorPicker, HexFieldSetsTheColour) {
    struct Case {
        std::string_view typed;
        std::array<double, 3> expected;
    } cases[] = {
        {"ff8000", {1, 128 / 255.0, 0}}, {"#FF8000", {1, 128 / 255.0, 0}}, {"xFF8000", {1, 128 / 255.0, 0}},
        {"FF80", {1, 0, 0}},  // the wrong length changes nothing
    };
    for (const Case& k : cases) {
        Picker h;
        h.open();
        h.type_hex(k.typed);
        for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(h.col[ch], k.expected[size_t(ch)], 1e-12) << k.typed;
        h.step();
        EXPECT_EQ(kui::color_picker_state(h.c())->hex_text, kui::format_hex_color(h.col[0], h.col[1], h.col[2]));
    }
}

TEST(ColorPicker, ChannelNumbersAreTypedIn) {
    struct Case {
        bool hsv;
        std::string_view channel, typed;
        std::array<double, 3> expected;
    } cases[] = {
        {false, "G", "128", {1, 128 / 255.0, 0}},
        {false, "R", "300", {1, 0, 0}},  // held to 255
        {true, "H", "120", {0, 1, 0}},
        // The hue of red is held at its floor of 0.001 turns: a trace of green.
        {true, "V", "50", {0.5, 0.5 * 0.006, 0}},
    };
    for (const Case& k : cases) {
        Picker h;
        h.open();
        if (k.hsv) {
            const kui::Lookup_Item* tab = h.text_item("HSV");
            ASSERT_NE(tab, nullptr);
            h.click(tab->rect.x + tab->rect.w / 2, tab->rect.y + tab->rect.h / 2);
            h.step();
        }
        // The number sits in the cell after the channel's letter.
        const kui::Lookup_Item* label = h.text_item(k.channel);
        ASSERT_NE(label, nullptr) << k.channel;
        h.click(label->rect.x + label->rect.w + 25, label->rect.y + label->rect.h / 2);
        h.step();
        ASSERT_NE(h.c()->text_edit_state.id, 0u) << k.channel;
        kui::input_key_down(h.c(), kui::Key::Left_Ctrl);
        kui::input_key_down(h.c(), kui::Key::A);
        h.step();
        kui::input_key_up(h.c(), kui::Key::A);
        kui::input_key_up(h.c(), kui::Key::Left_Ctrl);
        kui::input_text_utf8(h.c(), k.typed);
        h.step();
        kui::input_key_down(h.c(), kui::Key::Return);
        h.step();
        kui::input_key_up(h.c(), kui::Key::Return);
        h.step();
        for (int ch = 0; ch < 3; ch++)
            EXPECT_NEAR(h.col[ch], k.expected[size_t(ch)], 1e-9) << k.channel << " " << k.typed << " channel " << ch;
    }
}

TEST(ColorPicker, CopyPutsHexOnTheClipboardWithANotice) {
    Picker h;
    h.col[1] = 128 / 255.0;
    h.open();
    const kui::Lookup_Item* copy = h.icon("home_screen_copy");
    ASSERT_NE(copy, nullptr);
    const auto at = h.centre_of(copy);
    h.click(at[0], at[1]);
    EXPECT_EQ(h.clipboard, "#FF8000");
    h.move(300, 300);  // the notice does not wait for hover
    h.step();
    EXPECT_NE(h.tooltip_window(), nullptr);
    h.step(1.0);
    EXPECT_NE(h.tooltip_window(), nullptr);
    h.step(0.6);
    EXPECT_EQ(h.tooltip_window(), nullptr);  // 1.5 s later
}

TEST(ColorPicker, HdrColoursAreEditedScaledAndWrittenBackScaled) {
    Picker h;
    h.set(2, 1, 1);
    h.open();
    EXPECT_EQ(kui::color_picker_state(h.c())->hex_text, "#FF8080");  // edited as (1, 0.5, 0.5)
    EXPECT_EQ(h.col[0], 2);
    h.type_hex("00FF00");
    EXPECT_DOUBLE_EQ(h.col[0], 0);
    EXPECT_DOUBLE_EQ(h.col[1], 2);
    EXPECT_DOUBLE_EQ(h.col[2], 0);
}

TEST(ColorPicker, RingDraggedStraightUpGivesHueAQuarter) {
    Picker h;
    h.open();
    const Picker::Ring r = h.ring();
    ASSERT_GT(r.ro, r.ri);
    const int mid = int((r.ri + r.ro) / 2);
    // Press on the ring at the top, drag a little further up.
    h.drag({int(r.x), int(r.y) - mid}, {int(r.x), int(r.y) - mid - 40});
    const auto hsv = kui::rgb_to_hsv(h.col[0], h.col[1], h.col[2]);
    EXPECT_NEAR(hsv[0], 0.25, 1e-9);
    EXPECT_NEAR(hsv[1], 1, 1e-9);
    EXPECT_NEAR(hsv[2], 1, 1e-9);
    EXPECT_FALSE(kui::color_picker_state(h.c())->dragging_ring);  // cleared on release
}

TEST(ColorPicker, TriangleDragsClampAndNeverReachZeroValue) {
    for (int target = 0; target < 2; target++) {
        Picker h;
        h.set(0.8, 0.4, 0.4);
        h.open();
        const Picker::Ring r = h.ring();
        const double hue = kui::rgb_to_hsv(0.8, 0.4, 0.4)[0];
        const double hw = (r.ro - r.ri) / 2, rt = r.ri - hw;
        // Start at the triangle's centre; end on the black corner, or far away.
        const double black = -6.283185307179586 * hue - 6.283185307179586 / 3;
        const std::array<int, 2> to =
            target == 0 ? std::array<int, 2>{int(std::lround(r.x + std::cos(black) * rt)), int(std::lround(r.y + std::sin(black) * rt))}
                        : std::array<int, 2>{int(r.x) + 2000, int(r.y) - 1500};
        h.drag({int(r.x), int(r.y)}, to);
        const auto hsv = kui::rgb_to_hsv(h.col[0], h.col[1], h.col[2]);
        EXPECT_GE(hsv[1], 0.0001 - 1e-12) << target;
        EXPECT_LE(hsv[1], 1.0) << target;
        EXPECT_GE(hsv[2], 0.0001 - 1e-12) << target;
        EXPECT_LE(hsv[2], 1.0) << target;
        if (target == 0) {
            EXPECT_LT(hsv[2], 0.05);  // at the black corner, but not zero
        }
        EXPECT_GT(std::max({h.col[0], h.col[1], h.col[2]}), 0.0) << target;
        EXPECT_TRUE(std::isfinite(h.col[0]) && std::isfinite(h.col[1]) && std::isfinite(h.col[2]));
    }
}

TEST(ColorPicker, ResetRestoresTheColourOfTheOpening) {
    Picker h;
    h.with_alpha = true;
    h.rgba[3] = 0.5;
    h.open();
    h.type_hex("00FF00");
    h.type_hex("0000FF");
    EXPECT_DOUBLE_EQ(h.rgba[2], 1);
    const kui::Lookup_Item* reset = h.icon("reset");
    ASSERT_NE(reset, nullptr);
    const auto at = h.centre_of(reset);
    h.click(at[0], at[1]);
    EXPECT_EQ(h.rgba[0], 1);
    EXPECT_EQ(h.rgba[1], 0);
    EXPECT_EQ(h.rgba[2], 0);
    EXPECT_EQ(h.rgba[3], 0.5);
}

TEST(ColorPicker, OutsidePressClosesWithResult3AndRecordsTheColour) {
    Picker h;
    h.presets.recent = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    h.open();
    EXPECT_EQ(h.result, 0u);
    h.move(790, 590);
    h.step();
    h.press(790, 590);
    h.step();
    EXPECT_EQ(h.result, kui::Color_Picker_Bit::Closed | kui::Color_Picker_Bit::Changed);
    EXPECT_EQ(h.presets.recent, (std::vector<Color4>{{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}}));
    h.release(790, 590);
    h.step();
    EXPECT_EQ(h.result, 0u);
    EXPECT_FALSE(h.win()->open);
}

TEST(ColorPicker, SavedColoursRemoveAndAdd) {
    Picker h;
    h.presets.show_saved = 1;
    for (int i = 0; i < 5; i++) h.presets.saved.push_back({i / 4.0, 0, 0, 1});
    h.open();
    ASSERT_NE(h.icon("add_button"), nullptr);  // shown with the saved list
    const kui::Rect add_rect = h.icon("add_button")->rect;
    // The swatches sit left of the add button in the same row.
    const int side = h.ctx->style.size(kui::Size_Id::Height), gap = 4;
    const int y = add_rect.y + add_rect.h / 2;
    const int x0 = add_rect.x + add_rect.w / 2 - 5 * (side + gap);
    const std::array<int, 2> third{x0 + 2 * (side + gap), y};
    h.click(third[0], third[1], kui::Mouse_Button::Right);
    h.step();
    h.step();
    const kui::Lookup_Item* remove = h.text_item("Remove");
    ASSERT_NE(remove, nullptr);
    const auto at = h.centre_of(remove);
    h.click(at[0], at[1]);
    EXPECT_EQ(h.presets.saved, (std::vector<Color4>{{0, 0, 0, 1}, {0.25, 0, 0, 1}, {0.75, 0, 0, 1}, {1, 0, 0, 1}}));
    EXPECT_TRUE(h.win()->open);  // the menu closed, the picker stays
    // A left click on a swatch takes its colour; the add button appends it.
    h.step();
    h.click(x0 + 3 * (side + gap) - (side + gap), y);  // the third entry now: 0.75
    EXPECT_DOUBLE_EQ(h.col[0], 0.75);
    h.step();
    const kui::Lookup_Item* add3 = h.icon("add_button");
    ASSERT_NE(add3, nullptr);
    EXPECT_EQ(add3->rect.x, add_rect.x - (side + gap));  // one entry fewer
    const auto a2 = h.centre_of(add3);
    h.click(a2[0], a2[1]);
    ASSERT_EQ(h.presets.saved.size(), 5u);
    EXPECT_EQ(h.presets.saved.back(), (Color4{0.75, 0, 0, 1}));
    // The recent list shows no add button.
    h.presets.show_saved = 0;
    h.step();
    h.step();
    EXPECT_EQ(h.icon("add_button"), nullptr);
}

// The list selector shows its names whole in this font ("Recent Colors"
// does not fit the bare 115 units beside the arrow).
TEST(ColorPicker, TheListSelectorShowsItsNamesWhole) {
    for (int64_t saved : {0, 1}) {
        Picker h;
        h.presets.show_saved = saved;
        h.open();
        EXPECT_TRUE(h.drew_text(saved ? "Saved Colors" : "Recent Colors")) << saved;
    }
}

TEST(ColorPicker, ListSwatchCheckerBelowAlpha098) {
    for (double a : {0.99, 0.97}) {
        Picker h;
        h.presets.recent = {{0.2, 0.4, 0.6, a}};
        h.open();
        int light = 0;
        for (const kui_test::Prim& p : h.prims())
            if (p.kind == Prim_Kind::Rect && p.u32(16) == kui_renderer::color_word(kui::Checker_Light)) light++;
        EXPECT_EQ(light > 0, a < 0.98) << a;
    }
}

TEST(ColorPicker, WithoutAlphaThereIsNoAlphaRow) {
    for (bool with_alpha : {false, true}) {
        Picker h;
        h.with_alpha = with_alpha;
        h.open();
        EXPECT_EQ(h.drew_text("A"), with_alpha);
        EXPECT_TRUE(h.drew_text("R"));
    }
}

TEST(Swatches, BytesAreTruncatedAndDisplayOnlyNeverOpens) {
    Picker h;
    h.set(0.5, 0.25, 1);
    h.step();
    const std::vector<kui_test::Prim> prims = h.prims();
    ASSERT_FALSE(prims.empty());
    EXPECT_EQ(prims[0].u32(16), kui_renderer::color_word({127, 63, 255, 255}));
    struct D : kui_test::Scripted {
        double c4[4] = {1, 1, 1, 0};
        void inside() override {
            kui::layout_row(c(), {kui::Unit(-40)}, {kui::Unit(-24)}, true);
            kui::color_button(c(), "ro", c4, nullptr, WF::Display_Only);
        }
    } d;
    d.click(10, 10);
    d.step();
    kui::push_id_raw(d.c(), kui::get_id(d.c(), "ro"));
    EXPECT_EQ(kui::get_window_by_id(d.c(), kui::get_id(d.c(), "Color Picker"), WF::No_Create), nullptr);
    kui::pop_id(d.c());
}

TEST(Swatches, ColorButtonHalvesCheckerAndDivider) {
    Picker h;
    h.with_alpha = true;
    h.rgba[0] = 0.2;
    h.rgba[3] = 0;
    h.step();
    const std::vector<kui_test::Prim> prims = h.prims();
    ASSERT_GE(prims.size(), 4u);
    // Left half opaque (20 of the 40 pixels), then the checker, then the colour
    // with its alpha over the right half, then the black divider.
    EXPECT_EQ(prims[0].f32(8), 20.0f);
    EXPECT_EQ(prims[0].u32(16), kui_renderer::color_word({51, 0, 0, 255}));
    EXPECT_EQ(prims[1].u32(16), kui_renderer::color_word(kui::Checker_Light));
    bool clear_right = false, divider = false;
    for (const kui_test::Prim& p : prims) {
        if (p.kind == Prim_Kind::Rect && p.f32(0) == 20.0f && p.f32(8) == 20.0f &&
            p.u32(16) == kui_renderer::color_word({51, 0, 0, 0}))
            clear_right = true;
        if (p.kind == Prim_Kind::Vertex && p.u32(8) == 0xFF000000u) divider = true;
    }
    EXPECT_TRUE(clear_right);
    EXPECT_TRUE(divider);
}

TEST(Swatches, ClickTwiceKeepsOpenAndTwoSwatchesOpenTwoWindowsAtTheSamePlace) {
    struct Two : kui_test::Scripted {
        double a[3] = {1, 0, 0}, b[3] = {0, 0, 1};
        Two() { area = {0, 0, 800, 600}; }
        void inside() override {
            kui::layout_row(c(), {kui::Unit(-40)}, {kui::Unit(-24)}, true);
            kui::push_id_label(c(), "scope one");
            kui::color_picker_popup(c(), "same", a, nullptr);
            kui::pop_id(c());
            kui::layout_push_rect(c(), {700, 560, 40, 24});  // clear of the first picker
            kui::push_id_label(c(), "scope two");
            kui::color_picker_popup(c(), "same", b, nullptr);
            kui::pop_id(c());
        }
        kui::Window* win(std::string_view scope) {
            kui::push_id_label(c(), scope);
            kui::push_id_raw(c(), kui::get_id(c(), "same"));
            kui::Window* w = kui::get_window_by_id(c(), kui::get_id(c(), "Color Picker"), WF::No_Create);
            kui::pop_id(c());
            kui::pop_id(c());
            return w;
        }
    } h;
    h.click(10, 10);
    h.step();
    h.step();
    ASSERT_NE(h.win("scope one"), nullptr);
    const kui::Rect first = h.win("scope one")->rect;
    h.click(10, 10);  // again on its swatch: still open
    h.step();
    EXPECT_TRUE(h.win("scope one")->open);
    // The second swatch: a press on it closes the first picker (outside it)
    // and opens its own where the last one was.
    h.click(710, 570);
    h.step();
    h.step();
    ASSERT_NE(h.win("scope two"), nullptr);
    EXPECT_NE(h.win("scope two"), h.win("scope one"));
    EXPECT_TRUE(h.win("scope two")->open);
    EXPECT_EQ(h.win("scope two")->rect.x, first.x);
    EXPECT_EQ(h.win("scope two")->rect.y, first.y);
}

TEST(Swatches, CheckboxRowTogglesAndOpens) {
    struct Row : kui_test::Scripted {
        bool* enabled = new bool(false);
        double col[3] = {0, 1, 0};
        Row() { area = {0, 0, 600, 400}; }
        ~Row() { delete enabled; }
        void inside() override {
            kui::layout_row(c(), {kui::Unit(-300)}, {kui::Unit(-24)}, true);
            kui::checkbox_color_picker(c(), "Volume", enabled, col);
        }
    } h;
    h.step();
    EXPECT_TRUE(h.drew_text("Volume"));
    // The checkbox is the 75-pixel cell before the last.
    h.click(300 - 75 - 75 + 5 - h.ctx->style.size(kui::Size_Id::Spacing_X), 12);
    EXPECT_TRUE(*h.enabled);
    h.click(300 - 30, 12);
    h.step();
    h.step();
    bool open = false;
    for (const auto& [id, w] : h.ctx->window_state) open = open || (w->open && w->last_update_frame == h.ctx->current_frame);
    EXPECT_TRUE(open);
}

}  // namespace
