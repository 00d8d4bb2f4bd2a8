// The curve generator's curves, the interpolation and handle menu's edits,
// the flips and presets of the curve editor, and the editor widget driven
// frame by frame (adding, dragging and deleting keys).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "curve/curve.h"
#include "kui/curve_editor/curve_editor.h"
#include "kui/curve_editor/curve_generator.h"
#include "kui/tests/scripted_fixture.h"
#include "kui/tests/text_fixture.h"
#include "kui/windows.h"

namespace {

namespace ce = kui_curve_editor;

std::vector<std::pair<double, double>> points(const curve::Key_Array& keys) {
    std::vector<std::pair<double, double>> out;
    for (const curve::Key* k : keys) out.emplace_back(k->position, k->value);
    return out;
}

ce::Curve_Generator_Settings seeded(double seed) {
    ce::Curve_Generator_Settings s;
    s.seed = seed;
    return s;
}

TEST(CurveGenerator, RandomSourceIsThePermutedCongruentialGenerator) {
    // Seed n: state (3n + 1) * M + 2n + 1 after seeding, increment 2n + 1.
    const ce::Pcg64 g(7);
    EXPECT_EQ(g.increment, 15u);
    EXPECT_EQ(g.state, 22u * 6364136223846793005ull + 15u);
    ce::Pcg64 a(1234), b(1234), c(1235);
    for (int i = 0; i < 5; ++i) {
        const double u = a.uniform();
        EXPECT_EQ(u, b.uniform());
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
    EXPECT_NE(a.next(), c.next());
}

TEST(CurveGenerator, Waveforms) {
    struct Case {
        const char* name;
        void (*set)(ce::Curve_Generator_Settings&);
        double (*expected)(double x);   // NaN: not checked
        size_t count;
    };
    const Case cases[] = {
        {"defaults: one sine period", [](ce::Curve_Generator_Settings&) {},
         [](double x) { return 0.5 + 0.5 * std::sin(2 * std::numbers::pi * x); }, 32},
        {"attenuation -100 mirrors about 0.5", [](ce::Curve_Generator_Settings& s) { s.attenuation = -100; },
         [](double x) { return 0.5 - 0.5 * std::sin(2 * std::numbers::pi * x); }, 32},
        {"attenuation 0 is flat at 0.5", [](ce::Curve_Generator_Settings& s) { s.attenuation = 0; },
         [](double) { return 0.5; }, 32},
        {"saw falls from 1 to 0, the last point back at 1",
         [](ce::Curve_Generator_Settings& s) {
             s.waveform1 = ce::Waveform::Saw;
             s.resolution = 5;
         },
         [](double x) { return x == 1 ? 1.0 : 1 - x; }, 5},
        {"pulse at frequency 2: exactly 0 or 1",
         [](ce::Curve_Generator_Settings& s) {
             s.waveform1 = ce::Waveform::Pulse;
             s.frequency_1 = 2;
             s.resolution = 9;
         },
         [](double x) {
             const double f = x * 2 - std::floor(x * 2);
             return f < 0.5 ? 0.0 : 1.0;
         },
         9},
        {"offset 50 lifts a flat curve", [](ce::Curve_Generator_Settings& s) {
             s.waveform1 = ce::Waveform::None;
             s.offset = 50;
         },
         [](double) { return 0.75; }, 32},
    };
    for (const Case& c : cases) {
        ce::Curve_Generator_Settings s = seeded(3);
        c.set(s);
        curve::Key_Array keys;
        ce::recalculate(s, keys);
        ASSERT_EQ(keys.size(), c.count) << c.name;
        for (const curve::Key* k : keys) EXPECT_NEAR(k->value, c.expected(k->position), 1e-9) << c.name << " at " << k->position;
        curve::clear_keys_array(keys);
        curve::delete_keys_array(keys);
    }
}

TEST(CurveGenerator, SeedsDropsAndJitter) {
    // The same non-zero seed gives the same jittered curve.
    ce::Curve_Generator_Settings s = seeded(42);
    s.jitter_x = 30;
    s.jitter_y = 40;
    curve::Key_Array a, b;
    ce::recalculate(s, a);
    ce::recalculate(s, b);
    EXPECT_EQ(points(a), points(b));
    // Positions stay in [0, 1], sorted, each at most once.
    s.jitter_x = 100;
    ce::recalculate(s, a);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_GE(a[i]->position, 0.0);
        EXPECT_LE(a[i]->position, 1.0);
        if (i) {
            EXPECT_LT(a[i - 1]->position, a[i]->position);
        }
    }
    EXPECT_LT(a.size(), 32u);   // points pushed onto 0 or 1 are kept once
    // Every point dropped: the single key (0.5, 0).
    s = seeded(5);
    s.drop_chance = 100;
    ce::recalculate(s, a);
    EXPECT_EQ(points(a), (std::vector<std::pair<double, double>>{{0.5, 0}}));
    // Some dropped: fewer keys, all on the sine.
    s.drop_chance = 50;
    ce::recalculate(s, a);
    EXPECT_GT(a.size(), 0u);
    EXPECT_LT(a.size(), 32u);
    curve::clear_keys_array(a);
    curve::delete_keys_array(a);
    curve::clear_keys_array(b);
    curve::delete_keys_array(b);
}

TEST(CurveGenerator, ApplyGivesTheCurveKeysOfItsOwn) {
    ce::Curve_Generator_Settings s = seeded(9);
    s.resolution = 4;
    ce::recalculate(s, s.keys);
    curve::Key_Array edited;
    curve::add_key_to_array(edited, 0.3, 0.3, false);
    ce::apply(s, edited);
    EXPECT_EQ(points(edited), points(s.keys));
    EXPECT_NE(edited[0], s.keys[0]);   // a later recalculation leaves the curve alone
    const auto applied = points(edited);
    s.attenuation = 0;
    ce::recalculate(s, s.keys);
    EXPECT_EQ(points(edited), applied);
    curve::clear_keys_array(edited);
    curve::delete_keys_array(edited);
    curve::clear_keys_array(s.keys);
    curve::delete_keys_array(s.keys);
}

// ---------------------------------------------------------------------------
// The interpolation and handle menu's edits

curve::Key make_key(curve::Tangent left, curve::Tangent right, curve::Tangent_Handle_Type type) {
    curve::Key k{};
    k.tangents[0] = left;
    k.tangents[1] = right;
    k.handle_type = type;
    return k;
}

TEST(InterpolationMenu, HandleTypes) {
    using H = curve::Tangent_Handle_Type;
    using M = curve::Tangent_Mode;
    struct Case {
        const char* name;
        H before, chosen;
        curve::Tangent left, right;
        std::array<double, 4> expected;   // left dt, dv, right dt, dv
    };
    const Case cases[] = {
        {"free to aligned: made symmetric", H::Free, H::Aligned, {M::Bezier, -0.2, 0.1}, {M::Bezier, 0.4, 0.3},
         {-0.3, -0.1, 0.3, 0.1}},
        {"aligned to aligned: unchanged", H::Aligned, H::Aligned, {M::Bezier, -0.2, 0.1}, {M::Bezier, 0.4, 0.3},
         {-0.2, 0.1, 0.4, 0.3}},
        {"to free: unchanged", H::Auto_Clamped, H::Free, {M::Bezier, -0.2, 0.1}, {M::Bezier, 0.4, 0.3},
         {-0.2, 0.1, 0.4, 0.3}},
    };
    for (const Case& c : cases) {
        curve::Key k = make_key(c.left, c.right, c.before);
        curve::Key* targets[1] = {&k};
        ce::set_handle_type(targets, c.chosen);
        EXPECT_EQ(k.handle_type, c.chosen) << c.name;
        EXPECT_NEAR(k.tangents[0].delta_time, c.expected[0], 1e-12) << c.name;
        EXPECT_NEAR(k.tangents[0].delta_value, c.expected[1], 1e-12) << c.name;
        EXPECT_NEAR(k.tangents[1].delta_time, c.expected[2], 1e-12) << c.name;
        EXPECT_NEAR(k.tangents[1].delta_value, c.expected[3], 1e-12) << c.name;
    }
}

TEST(InterpolationMenu, ModesAndReset) {
    using M = curve::Tangent_Mode;
    curve::Key a = make_key({M::Bezier, -1, 0}, {M::Bezier, 1, 0}, curve::Tangent_Handle_Type::Free);
    curve::Key b = a;
    curve::Key* both[2] = {&a, &b};
    for (M m : {M::Smooth, M::Linear, M::Constant, M::Bezier}) {
        ce::set_interpolation_mode(both, m);
        for (const curve::Key* k : both) {
            EXPECT_EQ(k->tangents[0].mode, m);
            EXPECT_EQ(k->tangents[1].mode, m);
        }
    }
    ce::set_interpolation_mode(both, M::Linear);
    ce::reset_handles(both, 0.1);
    for (const curve::Key* k : both) {
        EXPECT_EQ(k->handle_type, curve::Tangent_Handle_Type::Auto_Clamped);
        EXPECT_EQ(k->tangents[0].mode, M::Bezier);
        EXPECT_EQ(k->tangents[0].delta_time, -0.1);
        EXPECT_EQ(k->tangents[1].delta_time, 0.1);
        EXPECT_EQ(k->tangents[1].delta_value, 0.0);
    }
}

TEST(InterpolationMenu, TheSegmentFollowsTheKeysMode) {
    using M = curve::Tangent_Mode;
    struct Case {
        M mode;
        double at_quarter;
    };
    // From (0, 0) to (1, 1): linear passes 0.25, constant holds 0, the
    // flat-handled Bézier eases in below the line.
    for (const Case& c : {Case{M::Linear, 0.25}, Case{M::Constant, 0.0}}) {
        curve::Key_Array keys;
        curve::Key* k0 = curve::add_key_to_array(keys, 0, 0, false);
        curve::add_key_to_array(keys, 1, 1, false);
        curve::Key* targets[1] = {k0};
        ce::set_interpolation_mode(targets, c.mode);
        EXPECT_NEAR(curve::sample_keys(keys, 0.25, curve::Key_Loop_Mode::None, 0), c.at_quarter, 1e-9) << int(c.mode);
        curve::clear_keys_array(keys);
        curve::delete_keys_array(keys);
    }
    curve::Key_Array keys;
    curve::Key* k0 = curve::add_key_to_array(keys, 0, 0, false);
    curve::Key* k1 = curve::add_key_to_array(keys, 1, 1, false);
    curve::Key* targets[2] = {k0, k1};
    ce::reset_handles(targets, 0.3);
    ce::set_handle_type(targets, curve::Tangent_Handle_Type::Free);
    const double v = curve::sample_keys(keys, 0.25, curve::Key_Loop_Mode::None, 0);
    EXPECT_GT(v, 0.0);
    EXPECT_LT(v, 0.25);
    curve::clear_keys_array(keys);
    curve::delete_keys_array(keys);
}

// ---------------------------------------------------------------------------
// Flips, presets and the editor widget

TEST(CurveEditor, FlipsAndPresets) {
    curve::Key_Array keys;
    curve::apply_preset(keys, curve::Curve_Preset::Ramp_up);
    ce::flip_vertically(keys);
    EXPECT_EQ(points(keys), (std::vector<std::pair<double, double>>{{0, 1}, {1, 0}}));
    curve::Key_Array twice;
    curve::apply_preset(twice, curve::Curve_Preset::Ramp_up_down_smooth);
    const auto before = points(twice);
    ce::flip_horizontally(twice);
    ce::flip_horizontally(twice);
    EXPECT_EQ(points(twice), before);
    curve::clear_keys_array(keys);
    curve::delete_keys_array(keys);
    curve::clear_keys_array(twice);
    curve::delete_keys_array(twice);
}

struct Editor_Run : kui_test::Text_Harness {
    curve::Key_Array keys;
    Editor_Run() { curve::apply_preset(keys, curve::Curve_Preset::Ramp_up); }
    ~Editor_Run() {
        curve::clear_keys_array(keys);
        curve::delete_keys_array(keys);
    }
    // The editor in a 200 x 100 rectangle at (100, 100).
    void draw() {
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui::layout_push_rect(ctx.get(), {100, 100, 200, 100});
        ce::curve_editor(ctx.get(), "##curve", &keys);
        kui::pop_layout(ctx.get());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame([&] { draw(); });
    }
    void double_click(int x, int y) {
        move(x, y);
        frames(2);
        for (int i = 0; i < 2; ++i) {
            press(x, y);
            frames(1);
            release(x, y);
            frames(1);
        }
    }
};

TEST(CurveEditor, DoubleClickAddsAKeyAndDeleteKeepsTheLastOne) {
    Editor_Run r;
    r.double_click(150, 120);   // position 0.25, value 0.8
    ASSERT_EQ(r.keys.size(), 3u);
    EXPECT_NEAR(r.keys[1]->position, 0.25, 1e-9);
    EXPECT_NEAR(r.keys[1]->value, 0.8, 1e-9);
    // Ctrl+A selects every key, Delete removes all but one.
    r.move(150, 150);
    r.frames(2);
    r.press(150, 150);
    r.frames(1);
    r.release(150, 150);
    r.frames(1);
    r.key(kui::Key::A, {kui::Key::Left_Ctrl}, [&] { r.draw(); });
    r.key(kui::Key::Delete, {}, [&] { r.draw(); });
    EXPECT_EQ(r.keys.size(), 1u);
}

// Two editors side by side: the keyboard goes to the one last pressed in.
TEST(CurveEditor, OnlyTheEditorPressedInTakesTheKeys) {
    struct Two_Editors : kui_test::Text_Harness {
        curve::Key_Array left, right;
        Two_Editors() {
            curve::apply_preset(left, curve::Curve_Preset::Ramp_up_down_smooth);
            curve::apply_preset(right, curve::Curve_Preset::Ramp_up_down_smooth);
        }
        ~Two_Editors() {
            for (curve::Key_Array* k : {&left, &right}) {
                curve::clear_keys_array(*k);
                curve::delete_keys_array(*k);
            }
        }
        void draw() {
            kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
            kui::layout_push_rect(ctx.get(), {400, 100, 200, 100});
            kui::layout_push_rect(ctx.get(), {100, 100, 200, 100});
            ce::curve_editor(ctx.get(), "##left", &left);
            ce::curve_editor(ctx.get(), "##right", &right);
            kui::pop_layout(ctx.get());
        }
        void select_all_and_delete_after_click_at(int x, int y) {
            const auto body = [&] { draw(); };
            move(x, y);
            frame(body);
            frame(body);
            press(x, y);
            frame(body);
            release(x, y);
            frame(body);
            key(kui::Key::A, {kui::Key::Left_Ctrl}, body);
            key(kui::Key::Delete, {}, body);
        }
    } r;
    const size_t count = r.right.size();
    ASSERT_GE(count, 3u);
    r.select_all_and_delete_after_click_at(150, 150);
    EXPECT_EQ(r.left.size(), 1u);
    EXPECT_EQ(r.right.size(), count);
    r.select_all_and_delete_after_click_at(450, 150);
    EXPECT_EQ(r.right.size(), 1u);
}

// A press that jitters by a pixel or two leaves the key where it was; the key
// moves once the pointer has left the drag protection, by the pointer's
// movement from the next frame on.
TEST(CurveEditor, AKeyMovesOnlyPastTheDragProtection) {
    Editor_Run r;
    // The key at (0, 0) is at (100, 200).
    r.move(101, 199);
    r.frames(2);
    r.press(101, 199);
    r.frames(1);
    for (const auto& [x, y] : {std::pair{102, 198}, {103, 197}, {101, 199}, {104, 199}}) {
        r.move(x, y);
        r.frames(1);
        EXPECT_EQ(r.keys[0]->position, 0.0) << x << " " << y;
        EXPECT_EQ(r.keys[0]->value, 0.0) << x << " " << y;
    }
    r.move(110, 190);  // past the protection: the drag starts here
    r.frames(1);
    EXPECT_EQ(r.keys[0]->position, 0.0);
    r.move(120, 180);
    r.frames(1);
    EXPECT_DOUBLE_EQ(r.keys[0]->position, 10.0 / 200);
    EXPECT_DOUBLE_EQ(r.keys[0]->value, 10.0 / 100);
    r.release(120, 180);
    r.frames(1);
}

// A right press inside the editor opens its menu on release, also when the
// pointer is then over a key.
TEST(CurveEditor, ARightClickReleasedOverAKeyOpensTheEditorsMenu) {
    for (const auto& [x, y] : {std::pair{150, 150}, {101, 199}}) {
        Editor_Run r;
        r.ctx->lookup.active = true;
        r.move(150, 150);
        r.frames(2);
        r.press(150, 150, kui::Mouse_Button::Right);
        r.frames(1);
        r.move(x, y);
        r.frames(1);
        r.release(x, y, kui::Mouse_Button::Right);
        r.frames(2);
        // The menu is the one popup window open and drawn this frame.
        int open_popups = 0;
        for (const auto& [id, w] : r.ctx->window_state)
            open_popups += w->popup && w->open && w->last_update_frame == r.ctx->current_frame;
        EXPECT_EQ(open_popups, 1) << x << " " << y;
    }
}

TEST(CurveEditor, DraggedKeysStayInsideTheSquare) {
    Editor_Run r;
    // The key at (1, 1) is at (300, 100); dragging it further up and right keeps it at (1, 1),
    // dragging it left and down moves it.
    r.move(299, 101);
    r.frames(2);
    r.press(299, 101);
    r.frames(2);
    for (int i = 1; i <= 5; ++i) {
        r.move(299 + 4 * i, 101 - 4 * i);
        r.frames(1);
    }
    EXPECT_DOUBLE_EQ(r.keys[1]->position, 1.0);
    EXPECT_DOUBLE_EQ(r.keys[1]->value, 1.0);
    for (int i = 1; i <= 10; ++i) {
        r.move(319 - 10 * i, 81 + 5 * i);
        r.frames(1);
    }
    r.release(219, 131);
    r.frames(1);
    EXPECT_LT(r.keys[1]->position, 1.0);
    EXPECT_LT(r.keys[1]->value, 1.0);
    EXPECT_GE(r.keys[1]->position, 0.0);
}

// The large window: the row of the x-axis labels under the curve stays free,
// the toolbar lies below it.
TEST(CurveEditor, WindowToolbarLeavesTheAxisLabelsVisible) {
    kui_test::Scripted r(true);
    curve::Key_Array keys;
    curve::apply_preset(keys, curve::Curve_Preset::Ramp_up);
    const std::string title = "Sphere scale##curve_editor_window";
    r.body = [&] {
        kui::get_window_by_id(r.c(), kui::get_id(r.c(), title), 0)->open = true;
        ce::curve_editor_window(r.c(), title, &keys, r.c()->style.color(kui::Color_Id::Accent));
    };
    for (int i = 0; i < 3; ++i) r.step();
    std::vector<kui::Rect> icons, labels;
    for (const kui::Lookup_Item& i : r.ctx->lookup.items) {
        if (i.type == kui::Lookup_Item_Type::Icon && i.str.rfind("curve_", 0) == 0) icons.push_back(i.rect);
        if (i.type == kui::Lookup_Item_Type::Text && i.str.size() > 2 && i.str.ends_with(" %"))
            labels.push_back(i.rect);
    }
    curve::clear_keys_array(keys);
    curve::delete_keys_array(keys);
    ASSERT_EQ(icons.size(), 12u);
    ASSERT_FALSE(labels.empty());
    const auto overlap = [](const kui::Rect& a, const kui::Rect& b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    for (const kui::Rect& icon : icons)
        for (const kui::Rect& label : labels)
            EXPECT_FALSE(overlap(icon, label))
                << "icon at " << icon.x << "," << icon.y << " over a label at " << label.x << "," << label.y;
}

}  // namespace
