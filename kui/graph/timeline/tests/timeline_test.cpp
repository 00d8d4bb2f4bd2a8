// The timeline widget driven frame by frame: scrubbing on the ruler, keys
// added in a lane and dragged with snapping; and its key operations: moving,
// scaling, snapping, copy and paste between lanes, delete and navigation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "curve/curve.h"
#include "graph/automation.h"
#include "graph/parameter.h"
#include "kui/clipboard.h"
#include "kui/graph/graph/editor.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/graph/timeline/timeline.h"
#include "kui/graph/timeline/timeline_internal.h"
#include "kui/icons.h"
#include "kui/tests/text_fixture.h"
#include "graph/test_kinds/kinds_world.h"

namespace {

using namespace test_world;
namespace tl = kui_graph_timeline;

// The project the widget edits: its time, flags and loop settings.
struct Project_Stand_In {
    bool playing = false, recording = false, loop = false, autokey = false, frames = true, snap = false;
    bool sync = true, follow = false;
    double time = 0;
    std::array<double, 2> loop_region{0, 2};
    double rate = 60;
    std::map<const graph::Node*, tl::Time_Range> ranges;
    double* repeat_frames = nullptr;
    bool show_outputs = false;
    kui_graph_parameters::Show_Parameter_Request show_request;
    tl::Timeline_Context context(graph::Context* g) {
        tl::Timeline_Context c;
        c.graph = g;
        c.show_request = &show_request;
        c.playing = &playing;
        c.recording = &recording;
        c.time = &time;
        c.simulation_time = time;
        c.loop = &loop;
        c.loop_region = &loop_region;
        c.autokey = &autokey;
        c.sync_timeline_to_sim = &sync;
        c.follow_playhead = &follow;
        c.use_frame_units = &frames;
        c.snap_keys_to_frame = &snap;
        c.time_ranges = &ranges;
        c.repeat_frames = repeat_frames;
        c.show_modulator_output = show_outputs;
        c.user_data = this;
        c.frames_to_seconds = [](void* u, double f) {
            return f / std::max(static_cast<Project_Stand_In*>(u)->rate, 1.0);
        };
        c.seconds_to_frames = [](void* u, double s) { return std::round(s * static_cast<Project_Stand_In*>(u)->rate); };
        c.is_looping = [](void* u) { return static_cast<Project_Stand_In*>(u)->loop; };
        c.set_time = [](void* u, double t) { static_cast<Project_Stand_In*>(u)->time = std::max(t, 0.0); };
        return c;
    }
};

struct Timeline_Run : kui_test::Text_Harness {
    World world{STAND_IN_KINDS};
    Project_Stand_In project;
    Node* osc = nullptr;
    tl::Timeline_State* state = nullptr;
    const kui_graph_graph::Node_Kind_Registry* kinds = nullptr;

    Timeline_Run() {
        osc = &world.add<Node_Test_Oscillator>()->node;
        EXPECT_TRUE(graph::add_parameter_automation(osc, P_FREQUENCY));
    }
    void draw() {
        ctx->lookup.active = true;
        ctx->lookup.items.clear();
        tl::Timeline_Context c = project.context(world.root);
        c.node_registry = kinds;
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui::layout_push_rect(ctx.get(), {0, 0, 800, 600});
        tl::timeline(ctx.get(), &c);
        kui::pop_layout(ctx.get());
        state = static_cast<tl::Timeline_State*>(
            kui::state_object_pointer(ctx.get(), kui::get_id(ctx.get(), "#timeline_ctx")));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame([&] { draw(); });
    }
    // The x of a time on the main area's axis.
    int x_of(double t) const {
        const double s = ctx->style.scale;
        const int area_x = kui::unit_to_pixels(ctx.get(), kui::Unit(330)) + ctx->style.size(kui::Size_Id::Divider);
        return area_x + int(std::trunc(t * state->zoom * s - state->scroll_x));
    }
    graph::Lane& lane() { return osc->parameter_automation[P_FREQUENCY].lanes[0]; }
    bool text_drawn(std::string_view text) const { return text_rect(text).w > 0; }
    kui::Rect text_rect(std::string_view text) const {
        for (const kui::Lookup_Item& i : ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text) return i.rect;
        return {};
    }
    void right_click(int x, int y) {
        move(x, y);
        frames(2);
        press(x, y, kui::Mouse_Button::Right);
        frames(1);
        release(x, y, kui::Mouse_Button::Right);
        frames(3);
    }
    void click_text(std::string_view text) {
        const kui::Rect r = text_rect(text);
        ASSERT_GT(r.w, 0) << text;
        click(r.x + r.w / 2, r.y + r.h / 2, [&] { draw(); });
        frames(2);
    }
};

kui::Window* tooltip_window(Timeline_Run& r) {
    for (const auto& [id, w] : r.ctx->window_state)
        if (w->z_index == kui::tooltip_z_index && w->open && w->last_update_frame == r.ctx->current_frame) return w;
    return nullptr;
}

TEST(Timeline, DraggingTheRulerScrubsTheTimeAndPausesPlayback) {
    Timeline_Run r;
    r.project.playing = true;
    r.frames(2);
    const int y = kui::unit_to_pixels(r.ctx.get(), kui::Unit(68)) - 8;
    r.move(r.x_of(1.0), y);
    r.frames(2);
    r.press(r.x_of(1.0), y);
    r.frames(1);
    EXPECT_FALSE(r.project.playing);
    EXPECT_NEAR(r.project.time, 1.0, 0.02);
    r.move(r.x_of(2.0), y);
    r.frames(2);
    EXPECT_NEAR(r.project.time, 2.0, 0.02);
    // The scrub's tooltip: two rows, the time in seconds and in frames.
    const kui::Window* tip = tooltip_window(r);
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->rect.h, 2 * kui::unit_to_pixels(r.ctx.get(), kui::Unit(15)));
    // It stands over the playhead, not over whatever was drawn last.
    const int playhead = r.x_of(r.project.time);
    EXPECT_LE(tip->rect.x, playhead);
    EXPECT_GE(tip->rect.x + tip->rect.w, playhead);
    EXPECT_LT(tip->rect.y, kui::unit_to_pixels(r.ctx.get(), kui::Unit(68)));
    r.release(r.x_of(2.0), y);
    r.frames(2);
    EXPECT_TRUE(r.project.playing);  // the scrub gives the flag back
    EXPECT_NEAR(r.project.time, 2.0, 0.02);
}

TEST(Timeline, TheRepeatMarkerDragsTheRepeatFrame) {
    Timeline_Run r;
    double repeat = 60;  // one second at 60 frames a second
    r.project.repeat_frames = &repeat;
    r.frames(2);
    // The handle hangs 21 px above the main area's top, left of the line.
    const int top = kui::unit_to_pixels(r.ctx.get(), kui::Unit(68));
    const int y = top - kui::unit_to_pixels(r.ctx.get(), kui::Unit(10));
    r.move(r.x_of(1.0) - 4, y);
    r.frames(2);
    r.press(r.x_of(1.0) - 4, y);
    r.frames(1);
    r.move(r.x_of(2.0) - 4, y);
    r.frames(2);
    const double px_per_second = r.state->zoom * r.ctx->style.scale;
    EXPECT_DOUBLE_EQ(repeat, std::round(60 * (2.0 - 4 / px_per_second)));
    r.release(r.x_of(2.0) - 4, y);
    r.frames(2);
    // Dragged left of the start, it stops at frame 0; the time is untouched.
    const int x = r.x_of(repeat / 60) - 4;
    r.move(x, y);
    r.frames(2);
    r.press(x, y);
    r.frames(1);
    r.move(0, y);
    r.frames(2);
    r.release(0, y);
    r.frames(1);
    EXPECT_EQ(repeat, 0);
    EXPECT_EQ(r.project.time, 0);
}

TEST(Timeline, ModulatorOutputsShowOnlyWhenAskedAndOutsideCurveMode) {
    // A modulator without automation is listed for its outputs alone.
    Timeline_Run r;
    graph::remove_all_automation(r.osc);
    struct Case {
        bool show, curve_mode, listed;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}}) {
        r.project.show_outputs = c.show;
        r.frames(2);
        r.state->curve_mode = c.curve_mode;
        r.frames(2);
        for (std::string_view row : {"Output X", "Output Y", "Output Z"})
            EXPECT_EQ(r.text_drawn(row), c.listed) << row << " show " << c.show << " curve " << c.curve_mode;
        r.state->curve_mode = false;
    }
}

TEST(Timeline, CurveModeShowsTheVisibleLanesAndDropsTheOutputRanges) {
    Timeline_Run r;
    graph::Lane& l = r.lane();
    curve::add_key_to_array(l.keys, 0.0, 0.2, false);
    curve::add_key_to_array(l.keys, 1.0, 0.8, false);
    l.visible = true;
    // A second node with an output range and no automation.
    Node* render = &r.world.add<Node_Test_Oscillator>()->node;
    double first = 0, count = 30, stride = 1;
    r.project.ranges[render] = {&first, &count, &stride, 0, false};
    r.frames(2);
    EXPECT_TRUE(r.text_drawn("Duration"));
    r.state->curve_mode = true;
    r.frames(2);
    EXPECT_FALSE(r.text_drawn("Duration"));
    ASSERT_EQ(r.state->visible_curves.size(), 1u);
    EXPECT_EQ(r.state->visible_curves[0].node, r.osc);
    EXPECT_EQ(r.state->visible_curves[0].parameter, P_FREQUENCY);
    EXPECT_EQ(r.state->visible_curves[0].lane, &l);
    l.visible = false;  // a hidden lane is no curve
    r.frames(2);
    EXPECT_TRUE(r.state->visible_curves.empty());
}

// A key that falls between two samples of the curve is reached by the sample
// before it: a Constant segment rises there, not a sample late.
TEST(Timeline, TheCurveReachesAKeyAtTheSampleBeforeIt) {
    Timeline_Run r;
    graph::Lane& l = r.lane();
    curve::add_key_to_array(l.keys, 0.0, 0.0, true);
    curve::add_key_to_array(l.keys, 1.0, 1.0, true);
    // 10 px a second, a sample every 3 px from x = -3: t = 0.6, 0.9, 1.2, ...
    const int32_t y1 = 100, R = 50;
    const std::vector<tl::Curve_Point> points = tl::curve_points(l, 0.5, 0, 30, y1, R, 10, 0, 3);
    const auto at = [&](float x) {
        for (const tl::Curve_Point& p : points)
            if (p.x == x) return p;
        ADD_FAILURE() << "no sample at " << x;
        return tl::Curve_Point{};
    };
    EXPECT_EQ(at(6).y, float(y1 + R));  // still on the first key
    EXPECT_EQ(at(9).y, float(y1));      // t = 0.9, the key at 1 lies before the next sample
    EXPECT_TRUE(at(9).in_keys);
    EXPECT_EQ(at(12).y, float(y1));
    EXPECT_FALSE(at(12).in_keys);
    EXPECT_FALSE(at(-3).in_keys);
    // A lane without keys is flat at its value.
    graph::Lane flat;
    for (const tl::Curve_Point& p : tl::curve_points(flat, 0.5, 0, 30, y1, R, 10, 0, 3))
        EXPECT_EQ(p.y, float(y1 + R / 2)) << p.x;
}

// The value ruler's line and ticks stand at the view's left edge; only a single
// selected key's parameter gives the ticks their values.
TEST(Timeline, TheValueRulerNamesItsTicksOnlyForTheSelectedKeysParameter) {
    Timeline_Run r;
    graph::Lane& l = r.lane();
    curve::add_key_to_array(l.keys, 0.0, 0.2, false);
    curve::add_key_to_array(l.keys, 1.0, 0.8, false);
    l.visible = true;
    r.frames(1);
    r.state->curve_mode = true;
    r.frames(2);
    const int32_t tick = kui::unit_to_pixels(r.ctx.get(), kui::Unit(8)) - 1;
    int32_t label_x = -1;  // right of the ruler's 8-px cell
    const auto ticks = [&] {
        int n = 0;
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Rect && i.rect.h == 1 && i.rect.w == tick) {
                n++;
                label_x = i.rect.x + tick;
            }
        return n;
    };
    const auto values = [&] {
        int n = 0;
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            n += i.type == kui::Lookup_Item_Type::Text && i.rect.x > label_x && i.rect.x < label_x + 20 &&
                 i.str.find('.') != std::string::npos;
        return n;
    };
    EXPECT_EQ(ticks(), 7);
    EXPECT_EQ(values(), 0);
    kui_selection::select(&r.state->selection, uint64_t(reinterpret_cast<uintptr_t>(l.keys[1])));
    r.frames(2);
    EXPECT_EQ(ticks(), 7);
    EXPECT_EQ(values(), 7);
}

// Expands the output range: its curve toggle is the 22-px cell before the
// 4-px gap and the duration's 80-px time box on the "Duration" row.
void expand_output_range(Timeline_Run& r) {
    const kui::Rect duration_text = r.text_rect("Duration");
    const int u80 = kui::unit_to_pixels(r.ctx.get(), kui::Unit(80)),
              u26 = kui::unit_to_pixels(r.ctx.get(), kui::Unit(26));
    kui::Rect toggle{};
    for (const kui::Lookup_Item& i : r.ctx->lookup.items)
        if (i.type == kui::Lookup_Item_Type::Rect && i.rect.w == u80 && std::abs(i.rect.y - duration_text.y) < 8)
            toggle = {i.rect.x - u26, i.rect.y, kui::unit_to_pixels(r.ctx.get(), kui::Unit(22)), i.rect.h};
    ASSERT_GT(toggle.w, 0);
    r.click(toggle.x + toggle.w / 2, toggle.y + toggle.h / 2, [&] { r.draw(); });
    r.frames(2);
    ASSERT_TRUE(r.text_drawn("Frames:"));
}

// An expanded output range draws a line for every one of its frames, however
// many there are.
TEST(Timeline, TheExpandedOutputRangeDrawsALinePerFrame) {
    for (const double count : {30.0, 5000.0}) {
        Timeline_Run r;
        r.project.rate = count * 4;  // a quarter of a second: the whole range within the view
        Node* render = &r.world.add<Node_Test_Oscillator>()->node;
        double first = 0, frames = count, stride = 1;
        r.project.ranges[render] = {&first, &frames, &stride, 0, false};
        r.frames(2);
        expand_output_range(r);
        // The "Frames:" field keeps the count to 2048 after the lines are
        // drawn; a count set from elsewhere (a loaded project) draws whole.
        frames = count;
        r.frames(1);
        int64_t lines = 0;
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Rect && i.rect.w == 1 && i.rect.h > 2) lines++;
        EXPECT_GE(lines, int64_t(count)) << count;
        EXPECT_LE(lines, int64_t(count) + 8) << count;
    }
}

// The tooltip window open in the frame just drawn, if any.

// An expanded output range tells the time and the frame under the mouse.
TEST(Timeline, TheExpandedOutputRangeTellsTheTimeAndFrameUnderTheMouse) {
    Timeline_Run r;
    Node* render = &r.world.add<Node_Test_Oscillator>()->node;
    double first = 12, count = 30, stride = 2;
    r.project.ranges[render] = {&first, &count, &stride, 0, false};
    r.frames(2);
    expand_output_range(r);
    // The fields' labels show whole.
    for (const char* label : {"Frames:", "Stride:", "First Frame:"}) EXPECT_TRUE(r.text_drawn(label)) << label;
    EXPECT_EQ(tooltip_window(r), nullptr);
    // The bar spans the range's first frame to its last: 12 / 60 s, for
    // (30 - 1) x 2 + 1 frames.
    const double start = 12 / 60.0, duration = 59 / 60.0;
    const int bx = r.x_of(start), bw = r.x_of(start + duration) - bx;
    const int mx = bx + bw / 4, my = r.text_rect("Duration").y + 40;
    r.move(mx, my);
    r.frames(4);
    EXPECT_NE(tooltip_window(r), nullptr);
    // The offset within the bar, over the 60 frames that stride x count spans.
    const double offset = double(mx - bx) / bw * (2 * 30 / 60.0);
    const tl::Range_Position p = tl::range_position(r.project.context(r.world.root), {bx, 0, bw, 10}, mx, 2 * 30);
    // The offset as the shortest text that reads back as it.
    EXPECT_EQ(std::stod(p.time), offset);
    EXPECT_TRUE(p.time.ends_with(" s")) << p.time;
    EXPECT_EQ(p.frame, std::to_string(int(std::round(offset * 60))));
    // Away from the bar the tooltip goes.
    r.move(mx, 590);
    r.frames(2);
    EXPECT_EQ(tooltip_window(r), nullptr);
}

// A search keeps the rows whose parameter label matches and marks the
// matched part of the label: it is drawn apart, in bold.
TEST(Timeline, TheSearchMarksTheMatchInTheLaneLabel) {
    Timeline_Run r;
    r.frames(2);
    ASSERT_TRUE(r.text_drawn("Frequency Hz"));
    r.state->search_text = "quen";
    r.frames(2);
    EXPECT_FALSE(r.text_drawn("Frequency Hz"));
    // (The search box shows "quen" too: the label's pieces share its row.)
    const kui::Rect before = r.text_rect("Fre");
    ASSERT_GT(before.w, 0);
    const auto on_row = [&](std::string_view text) {
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text && std::abs(i.rect.y - before.y) <= 2 &&
                i.rect.x > before.x)
                return i.rect;
        return kui::Rect{};
    };
    const kui::Rect match = on_row("quen"), after = on_row("cy Hz");
    ASSERT_GT(match.w, 0);
    ASSERT_GT(after.w, 0);
    EXPECT_LE(before.x + before.w, match.x);
    EXPECT_LE(match.x + match.w, after.x);
    r.state->search_text = "amplitude";
    r.frames(2);
    EXPECT_FALSE(r.text_drawn("Frequency Hz"));
    EXPECT_FALSE(r.text_drawn("Fre"));
}

TEST(Timeline, TransportButtonsPerformTheirCommands) {
    Timeline_Run r;
    r.frames(2);
    // The play/pause button is the fourth of six in the first 151 units.
    const int w = kui::unit_to_pixels(r.ctx.get(), kui::Unit(151));
    const int sx = r.ctx->style.size(kui::Size_Id::Spacing_X), sy = r.ctx->style.size(kui::Size_Id::Spacing_Y);
    const int x = sx + w * 3 / 6 + w / 12, yy = sy + r.ctx->style.size(kui::Size_Id::Height) / 2;
    r.click(x, yy, [&] { r.draw(); });
    EXPECT_TRUE(kui::command_triggered(r.ctx.get(), "pause"));
}

TEST(Timeline, DoubleClickInALaneAddsAKeyAndKeysFollowTheSnappedMouse) {
    Timeline_Run r;
    r.project.snap = true;
    r.frames(2);
    // The lane's row: below the node header (rows of the style's Height).
    const int h = r.ctx->style.size(kui::Size_Id::Height);
    const int top = kui::unit_to_pixels(r.ctx.get(), kui::Unit(68)) + r.ctx->style.size(kui::Size_Id::Divider);
    const int y = top + h + h / 2;
    r.move(r.x_of(0.5), y);
    r.frames(2);
    for (int i = 0; i < 2; ++i) {
        r.press(r.x_of(0.5), y);
        r.frames(1);
        r.release(r.x_of(0.5), y);
        r.frames(1);
    }
    ASSERT_EQ(r.lane().keys.size(), 1u);
    EXPECT_NEAR(r.lane().keys[0]->position, 0.5, 1e-9);
    EXPECT_TRUE(r.lane().visible);
    EXPECT_DOUBLE_EQ(r.lane().keys[0]->value, graph::get_component_as_normalized_f64(r.osc, P_FREQUENCY, 0));
    // Dragging the key: the drag protection holds the first pixels, then the
    // key follows the mouse in whole frames (3 frames are 7 px at 140 px/s).
    const int x0 = r.x_of(0.5) + 1;
    r.move(x0, y);
    r.frames(3);
    r.press(x0, y);
    r.frames(2);
    r.move(x0 + 6, y);
    r.frames(2);
    for (int i = 1; i <= 7; ++i) {
        r.move(x0 + 6 + i, y);
        r.frames(1);
    }
    r.release(x0 + 13, y);
    r.frames(2);
    ASSERT_EQ(r.lane().keys.size(), 1u);
    EXPECT_NEAR(r.lane().keys[0]->position, 0.55, 1e-9);
}

// The parameter row's menu: "Set Bounds" opens the bounds window over the
// timeline (not offered when both ends are held), "Show Parameter" asks the
// node's parameter list to scroll to the parameter; a value type without
// lanes names itself.
TEST(Timeline, TheParameterMenuSetsBoundsAndShowsTheParameter) {
    Timeline_Run r;
    ASSERT_TRUE(graph::add_parameter_automation(r.osc, P_TOGGLES));
    r.frames(2);
    EXPECT_TRUE(r.text_drawn("Unsupported type '[3]bool'"));
    const int h = r.ctx->style.size(kui::Size_Id::Height);
    const int top = kui::unit_to_pixels(r.ctx.get(), kui::Unit(68)) + r.ctx->style.size(kui::Size_Id::Divider);
    const int y = top + h + h / 2;
    r.right_click(80, y);
    ASSERT_TRUE(r.text_drawn("Show Parameter"));
    ASSERT_TRUE(r.text_drawn("Set Bounds"));
    EXPECT_TRUE(r.text_drawn("Remove From Timeline")) << "the whole label, not cut short";
    r.click_text("Set Bounds");
    EXPECT_FALSE(r.text_drawn("Show Parameter"));
    EXPECT_TRUE(r.text_drawn("Min:"));
    EXPECT_TRUE(r.text_drawn("Reset Bounds"));
    // Show Parameter: the node becomes the active one and the request names
    // the parameter at the toolkit's time.
    r.world.root->active_node_id = 0;
    r.right_click(80, y);
    r.click_text("Show Parameter");
    EXPECT_EQ(r.world.root->active_node_id, r.osc->id);
    EXPECT_TRUE(r.project.show_request.scroll_to_parameter);
    EXPECT_EQ(r.project.show_request.parameter_id, P_FREQUENCY);
    EXPECT_GT(r.project.show_request.time, -1e9);
    // A parameter held at both ends has no bounds to set.
    graph::Parameter_Info* info = graph::get_parameter_info(r.osc, P_FREQUENCY);
    const graph::Parameter_Bounds_Clamp clamp = info->bounds_clamp;
    info->bounds_clamp = graph::Parameter_Bounds_Clamp::Clamp_Both;
    r.right_click(80, y);
    EXPECT_TRUE(r.text_drawn("Show Parameter"));
    EXPECT_FALSE(r.text_drawn("Set Bounds"));
    info->bounds_clamp = clamp;
    // The node header's menu shows its labels whole too.
    r.right_click(80, top + h / 2);
    EXPECT_TRUE(r.text_drawn("Show Node Details"));
    EXPECT_TRUE(r.text_drawn("Remove From Timeline")) << "the whole label, not cut short";
}

// A node with an output range (an export or render node) never offers to
// leave the timeline from its header, in curve mode as well, where its range
// row is not drawn; without a range it does in both modes.
TEST(Timeline, ANodeWithAnOutputRangeIsNeverOfferedRemoveFromTimeline) {
    double first = 0, count = 30, stride = 1;
    for (const bool ranged : {false, true})
        for (const bool curve_mode : {false, true}) {
            Timeline_Run r;
            const int h = r.ctx->style.size(kui::Size_Id::Height);
            const int top = kui::unit_to_pixels(r.ctx.get(), kui::Unit(68)) + r.ctx->style.size(kui::Size_Id::Divider);
            if (ranged) r.project.ranges[r.osc] = {&first, &count, &stride, 0, false};
            r.frames(2);
            r.state->curve_mode = curve_mode;
            r.frames(2);
            r.right_click(80, top + h / 2);
            ASSERT_TRUE(r.text_drawn("Show Node Details")) << "ranged " << ranged << " curve " << curve_mode;
            EXPECT_EQ(r.text_drawn("Remove From Timeline"), !ranged) << "ranged " << ranged << " curve " << curve_mode;
        }
}

// A lane's label shows whole beside its value box, up to the longest
// labels of the node kinds ("Interpolation mode", a one-component
// parameter), and ends before the value box.
TEST(Timeline, ALanesLongLabelShowsWholeBesideItsValue) {
    Timeline_Run r;
    for (const char* label : {"Frequency", "Interpolation mode"}) {
        r.osc->parameter_label_overrides[P_FREQUENCY] = label;
        r.frames(3);
        const kui::Rect t = r.text_rect(label);
        ASSERT_GT(t.w, 0) << label << " cut short";
        // Nothing else on the lane's line starts inside the label.
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            if (i.rect.y < t.y + t.h && i.rect.y + i.rect.h > t.y && i.rect.x > t.x && i.str != label &&
                i.rect.x < kui::unit_to_pixels(r.ctx.get(), kui::Unit(330))) {
                EXPECT_GE(i.rect.x, t.x + t.w) << i.str << " over " << label;
            }
    }
}

// ---------------------------------------------------------------------------
// Key operations

curve::Key key_at(double position, double value) {
    curve::Key k{};
    k.position = position;
    k.value = value;
    k.handle_type = curve::Tangent_Handle_Type::Auto_Clamped;
    return k;
}

TEST(TimelineKeys, SnapToFrame) {
    struct Case {
        double t, f, expected;
    };
    const Case cases[] = {
        {1.004, 1.0 / 60, 1.0},
        {0.05, 1.0 / 30, 2.0 / 30},
        {0.049, 1.0 / 30, 1.0 / 30},
        {0.5 / 60, 1.0 / 60, 1.0 / 60},
        {0.3, 0, 0.3},
        {2.49, 1.0, 2.0},
        {2.5, 1.0, 3.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(tl::snap_to_frame(c.t, c.f), c.expected, 1e-12) << c.t << " " << c.f;
}

TEST(TimelineKeys, MovingAndScalingKeys) {
    struct Case {
        const char* name;
        std::vector<double> positions;
        double dt;
        std::vector<double> expected;
    };
    const Case moves[] = {
        {"right", {1, 2}, 0.5, {1.5, 2.5}},
        {"left, stopped at 0 by the earliest", {0.2, 1}, -0.5, {0, 0.8}},
        {"already at 0", {0, 3}, -1, {0, 3}},
    };
    for (const Case& c : moves) {
        curve::Key_Array a;
        for (double p : c.positions) curve::append_key(a, key_at(p, 0.5));
        tl::move_keys(a, c.dt);
        for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i]->position, c.expected[i], 1e-12) << c.name;
        curve::clear_keys_array(a);
        curve::delete_keys_array(a);
    }
    // Scaling about the leftmost key: a lever of 100 px moved 50 px to the right doubles the spread.
    curve::Key_Array a;
    for (double p : {3.0, 1.0, 2.0}) curve::append_key(a, key_at(p, 0.5));
    tl::scale_keys(a, 100, 50);
    EXPECT_DOUBLE_EQ(a[0]->position, 5.0);
    EXPECT_DOUBLE_EQ(a[1]->position, 1.0);
    EXPECT_DOUBLE_EQ(a[2]->position, 3.0);
    // Values move together and stop as the highest reaches 1.
    a[0]->value = 0.9;
    a[1]->value = 0.5;
    a[2]->value = 0.2;
    EXPECT_NEAR(tl::move_key_values(a, 0.3), 0.1, 1e-12);
    EXPECT_NEAR(a[0]->value, 1.0, 1e-12);
    EXPECT_NEAR(a[2]->value, 0.3, 1e-12);
    curve::clear_keys_array(a);
    curve::delete_keys_array(a);
}

TEST(TimelineKeys, NextAndPreviousKey) {
    curve::Key_Array a;
    for (double p : {1.0, 2.0, 3.5}) curve::append_key(a, key_at(p, 0));
    EXPECT_DOUBLE_EQ(tl::next_key_time(a, 2.0), 3.5);  // a key at the time itself is skipped
    EXPECT_DOUBLE_EQ(tl::previous_key_time(a, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(tl::next_key_time(a, 4.0), 4.0);  // none: the time stays
    EXPECT_DOUBLE_EQ(tl::previous_key_time(a, 0.5), 0.5);
    curve::clear_keys_array(a);
    curve::delete_keys_array(a);
}

TEST(TimelineKeys, CopiedKeysRoundTripThroughTheClipboardBytes) {
    tl::Copied_Key c;
    c.node_id = 0x1122334455667788ull;
    c.param_idx = 7;
    c.component = 2;
    c.key = key_at(1.25, 0.75);
    c.key.tangents[0] = {curve::Tangent_Mode::Linear, -0.1, 0.2};
    c.key.tangents[1] = {curve::Tangent_Mode::Constant, 0.3, -0.4};
    c.key.handle_type = curve::Tangent_Handle_Type::Free;
    const std::vector<uint8_t> bytes = tl::encode_copied_keys(std::span(&c, 1));
    ASSERT_EQ(bytes.size(), 96u);
    EXPECT_EQ(bytes[0], 0x88);
    EXPECT_EQ(bytes[24], 2);  // left tangent mode Linear
    EXPECT_EQ(bytes[48], 3);  // right tangent mode Constant
    EXPECT_EQ(bytes[72], 1);  // handle type Free
    double position;
    std::memcpy(&position, bytes.data() + 88, 8);
    EXPECT_EQ(position, 1.25);
    std::vector<uint8_t> with_tail = bytes;
    with_tail.resize(96 + 40);  // a trailing partial record is dropped
    const std::vector<tl::Copied_Key> back = tl::decode_copied_keys(with_tail);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].node_id, c.node_id);
    EXPECT_EQ(back[0].component, 2);
    EXPECT_EQ(back[0].key.tangents[1].delta_value, -0.4);
    EXPECT_EQ(back[0].key.handle_type, curve::Tangent_Handle_Type::Free);
}

struct Clipboard_Run : kui_test::Text_Harness {
    World world{STAND_IN_KINDS};
    Project_Stand_In project;
    tl::Timeline_Context context;
    tl::Timeline_State state;
    Node* a = nullptr;
    Node* b = nullptr;
    Clipboard_Run() {
        a = &world.add<Node_Test_Oscillator>()->node;
        b = &world.add<Node_Test_Oscillator>()->node;
        EXPECT_TRUE(graph::add_parameter_automation(a, P_FREQUENCY));
        EXPECT_TRUE(graph::add_parameter_automation(b, P_COLOR));
        context = project.context(world.root);
        state.ctx = &context;
    }
    curve::Key* add(Node* n, int64_t p, int c, double t, double v) {
        return curve::add_key_to_array(n->parameter_automation[p].lanes[size_t(c)].keys, t, v, false);
    }
    void select(curve::Key* k) { kui_selection::select(&state.selection, uint64_t(reinterpret_cast<uintptr_t>(k))); }
    std::vector<double> positions(Node* n, int64_t p, int c) {
        std::vector<double> out;
        for (const curve::Key* k : n->parameter_automation[p].lanes[size_t(c)].keys) out.push_back(k->position);
        return out;
    }
};

TEST(TimelineKeys, CopyAndPasteBetweenLanes) {
    struct Case {
        const char* name;
        double paste_time;
        std::vector<double> a_after, b_after;
        size_t selected_after;
    };
    // Keys at 2 s (a's frequency) and 3.5 s (b's colour, component 1) are copied.
    const Case cases[] = {
        {"at 10 s", 10, {2, 10}, {3.5, 11.5}, 2},
        {"left of 0: the earliest lands at 0", -3, {0, 2}, {1.5, 3.5}, 2},
        {"at the copied time: a second key on each", 2, {2, 2}, {3.5, 3.5}, 2},
    };
    for (const Case& c : cases) {
        Clipboard_Run r;
        r.select(r.add(r.a, P_FREQUENCY, 0, 2.0, 0.25));
        r.select(r.add(r.b, P_COLOR, 1, 3.5, 0.75));
        tl::copy_selected_keys(r.ctx.get(), &r.state);
        tl::paste_keys_at(r.ctx.get(), &r.state, c.paste_time);
        EXPECT_EQ(r.positions(r.a, P_FREQUENCY, 0), c.a_after) << c.name;
        EXPECT_EQ(r.positions(r.b, P_COLOR, 1), c.b_after) << c.name;
        EXPECT_EQ(r.state.selection.selected.size(), c.selected_after) << c.name;
    }
}

TEST(TimelineKeys, PasteSkipsLostAutomationAndOtherClipboardContent) {
    Clipboard_Run r;
    r.select(r.add(r.a, P_FREQUENCY, 0, 1.0, 0.5));
    r.select(r.add(r.b, P_COLOR, 2, 1.5, 0.5));
    tl::copy_selected_keys(r.ctx.get(), &r.state);
    graph::remove_parameter_automation(r.b, P_COLOR);
    tl::paste_keys_at(r.ctx.get(), &r.state, 4);
    EXPECT_EQ(r.positions(r.a, P_FREQUENCY, 0), (std::vector<double>{1, 4}));
    EXPECT_FALSE(r.b->parameter_automation.count(P_COLOR));  // a paste never makes automation
    // Plain text on the clipboard: nothing happens, the selection stays.
    kui::set_clipboard(r.ctx.get(), kui::clipboard_plain_text, std::vector<uint8_t>{'h', 'i'});
    const size_t selected = r.state.selection.selected.size();
    tl::paste_keys_at(r.ctx.get(), &r.state, 8);
    EXPECT_EQ(r.positions(r.a, P_FREQUENCY, 0), (std::vector<double>{1, 4}));
    EXPECT_EQ(r.state.selection.selected.size(), selected);
    // Copy with nothing selected, then paste: nothing added, the selection empty.
    r.state.selection.selected.clear();
    tl::copy_selected_keys(r.ctx.get(), &r.state);
    tl::paste_keys_at(r.ctx.get(), &r.state, 8);
    EXPECT_EQ(r.positions(r.a, P_FREQUENCY, 0), (std::vector<double>{1, 4}));
    EXPECT_TRUE(r.state.selection.selected.empty());
}

TEST(TimelineKeys, CutThenPasteAtTheEarliestTimePutsTheKeysBack) {
    Clipboard_Run r;
    r.add(r.a, P_FREQUENCY, 0, 0.5, 0.1);
    r.select(r.add(r.a, P_FREQUENCY, 0, 1.0, 0.2));
    r.select(r.add(r.a, P_FREQUENCY, 0, 2.0, 0.3));
    tl::copy_selected_keys(r.ctx.get(), &r.state);
    tl::delete_selected_keys(&r.state);
    EXPECT_EQ(r.positions(r.a, P_FREQUENCY, 0), (std::vector<double>{0.5}));
    EXPECT_TRUE(r.state.selection.selected.empty());
    tl::paste_keys_at(r.ctx.get(), &r.state, 1.0);
    EXPECT_EQ(r.positions(r.a, P_FREQUENCY, 0), (std::vector<double>{0.5, 1, 2}));
    EXPECT_EQ(r.state.selection.selected.size(), 2u);
    // Deleting the last keys of a lane hides it but keeps the automation.
    r.a->parameter_automation[P_FREQUENCY].lanes[0].visible = true;
    tl::select_all_keys(&r.state);
    tl::delete_selected_keys(&r.state);
    EXPECT_TRUE(r.a->parameter_automation.count(P_FREQUENCY));
    EXPECT_FALSE(r.a->parameter_automation[P_FREQUENCY].lanes[0].visible);
    // Every lane left without keys is hidden, also one that had none before.
    graph::Lane& flat = r.b->parameter_automation[P_COLOR].lanes[0];
    flat.visible = true;
    r.select(r.add(r.a, P_FREQUENCY, 0, 3.0, 0.4));
    tl::delete_selected_keys(&r.state);
    EXPECT_FALSE(flat.visible);
    // A selected key that no lane holds any more leaves the selection too.
    curve::Key* gone = r.add(r.a, P_FREQUENCY, 0, 4.0, 0.5);
    r.select(gone);
    curve::remove_key_from_array(r.a->parameter_automation[P_FREQUENCY].lanes[0].keys, gone);
    ASSERT_FALSE(r.state.selection.selected.empty());
    tl::delete_selected_keys(&r.state);
    EXPECT_TRUE(r.state.selection.selected.empty());
}

TEST(TimelineKeys, TheLaneFollowsItsKeysWhenTheTimeMoves) {
    Clipboard_Run r;
    const double lo = 0.2, hi = 0.8;
    r.add(r.a, P_FREQUENCY, 0, 1.0, lo);
    curve::Key* k = r.add(r.a, P_FREQUENCY, 0, 2.0, hi);
    for (curve::Key* key : r.a->parameter_automation[P_FREQUENCY].lanes[0].keys) {
        key->tangents[0].mode = curve::Tangent_Mode::Linear;
        key->tangents[1].mode = curve::Tangent_Mode::Linear;
    }
    (void)k;
    struct Case {
        double t, expected;
    };
    for (const Case& c : {Case{0.5, lo}, Case{1.0, lo}, Case{1.5, 0.5}, Case{2.0, hi}, Case{3.0, hi}}) {
        tl::go_to_time(&r.state, c.t);
        EXPECT_NEAR(graph::get_component_as_normalized_f64(r.a, P_FREQUENCY, 0), c.expected, 1e-9) << c.t;
    }
}

}  // namespace

namespace {

// The node blocks are a reorderable list by their header rows: dragging Al's
// header to between the middles of Br's and Ch's puts Al after Br; a release
// just below its own header's middle changes nothing. (Short names: the
// header's label cell is narrow.)
TEST(Timeline, DraggingANodesHeaderReordersTheGraphsNodes) {
    Timeline_Run r;
    Node* b = &r.world.add<Node_Test_Oscillator>()->node;
    Node* c = &r.world.add<Node_Test_Oscillator>()->node;
    for (Node* n : {b, c}) ASSERT_TRUE(graph::add_parameter_automation(n, P_FREQUENCY));
    r.osc->label = "Al";
    b->label = "Br";
    c->label = "Ch";
    r.frames(2);
    const auto rect_of = [&](std::string_view text) {
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text) return i.rect;
        return kui::Rect{-1, -1, 0, 0};
    };
    const auto order = [&] {
        std::vector<std::string> names;
        for (Node* n : r.world.root->nodes) names.push_back(n->label);
        return names;
    };
    const auto drag = [&](std::string_view from, int to_y) {
        const kui::Rect a = rect_of(from);
        ASSERT_GE(a.x, 0) << from;
        const int x = a.x + a.w + 4, y = a.y + a.h / 2;
        r.move(x, y);
        r.frames(1);
        r.press(x, y);
        r.frames(1);
        r.move(x, to_y);
        r.frames(2);
        r.release(x, to_y);
        r.frames(2);
    };
    ASSERT_EQ(order(), (std::vector<std::string>{"Al", "Br", "Ch"}));
    const kui::Rect bravo = rect_of("Br"), charlie = rect_of("Ch"), alpha = rect_of("Al");
    ASSERT_LT(bravo.y, charlie.y);
    // Just below Alpha's middle: the slot after Alpha, which is no move.
    drag("Al", alpha.y + alpha.h / 2 + 1);
    EXPECT_EQ(order(), (std::vector<std::string>{"Al", "Br", "Ch"}));
    drag("Al", (bravo.y + bravo.h / 2 + charlie.y + charlie.h / 2) / 2);
    EXPECT_EQ(order(), (std::vector<std::string>{"Br", "Al", "Ch"}));
    // Below the last header: to the end.
    drag("Br", charlie.y + charlie.h + 40);
    EXPECT_EQ(order(), (std::vector<std::string>{"Al", "Ch", "Br"}));
}

// A node's header shows the small form of the instance's own icon, else the
// kind's icon as the registry names it.
TEST(Timeline, TheNodeHeaderShowsTheInstancesSmallIconElseTheKindsIcon) {
    Timeline_Run r;
    kui::init_icons(r.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(r.ctx.get());
    kui_graph_graph::Node_Kind_Registry kinds;
    kinds.kind_icons[r.osc->info->type] = "oscillator_node";
    r.kinds = &kinds;
    const auto icon_drawn = [&](std::string_view name) {
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Icon && i.str == name) return true;
        return false;
    };
    r.frames(2);
    EXPECT_TRUE(icon_drawn("oscillator_node"));
    EXPECT_FALSE(icon_drawn("oscillator_node_small"));
    kinds.node_icon = [](const void*, graph::Node*) { return std::string_view("sphere_node"); };
    r.frames(2);
    EXPECT_TRUE(icon_drawn("sphere_node_small"));
    EXPECT_FALSE(icon_drawn("oscillator_node"));
    kui_renderer::destroy_image(&atlas);
}

}  // namespace

// The key tooltip's value box shows the key without editing it: the
// enumeration's label or "true"/"false" as text (no dropdown arrow, no
// checkbox); with flags 0 the same keys are edited.
TEST(TimelineKeys, TheDisplayOnlyValueBoxShowsTheKeyWithoutEditingIt) {
    Timeline_Run r;
    kui::init_icons(r.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(r.ctx.get());
    Node* osc = r.osc;
    const std::vector<std::string> modes = graph::get_parameter_enum_strings(osc, P_MODE);
    ASSERT_EQ(modes.size(), 4u);
    struct Case {
        int64_t parameter;
        double value;
        std::string shown;  // the text display-only draws
    } cases[] = {{P_MODE, 0.6, modes[1]}, {P_MODE, 1.0, modes[0]}, {P_ENABLED, 0.5, "true"}, {P_ENABLED, 0.2, "false"}};
    auto draw_box = [&](curve::Key* key, int64_t parameter, kui::Widget_Flags flags) {
        r.ctx->lookup.active = true;
        r.ctx->lookup.items.clear();
        kui::push_layout(r.ctx.get(), {0, 0, 200, 20}, {0, 0});
        kui::layout_row(r.ctx.get(), {kui::Unit(200)}, {kui::Unit(20)}, true);
        kui::parameter_value_box(r.ctx.get(), osc, parameter, 0, key, flags);
        kui::pop_layout(r.ctx.get());
    };
    auto icons = [&] {
        int n = 0;
        for (const kui::Lookup_Item& i : r.ctx->lookup.items) n += i.type == kui::Lookup_Item_Type::Icon;
        return n;
    };
    for (const Case& c : cases) {
        curve::Key key;
        key.value = c.value;
        r.frame([&] { draw_box(&key, c.parameter, 0x10); });
        EXPECT_TRUE(r.text_drawn(c.shown)) << c.shown;
        EXPECT_FALSE(r.text_drawn("Enabled")) << c.shown;
        EXPECT_EQ(icons(), 0) << c.shown;
        r.frame([&] { draw_box(&key, c.parameter, 0); });
        EXPECT_GT(icons(), 0) << c.shown;  // the dropdown's arrow, the checkbox's mark
    }
    kui_renderer::destroy_image(&atlas);
}

// The lane's "Sel All To..." list names each key's value whole, so keys
// that differ past six digits keep an entry each.
TEST(TimelineKeys, MixedKeyValuesAreNamedWhole) {
    World world{STAND_IN_KINDS};
    Node* osc = &world.add<Node_Test_Oscillator>()->node;
    const std::vector<std::string> modes = graph::get_parameter_enum_strings(osc, P_MODE);
    const std::string unit(graph::get_parameter_info(osc, P_FREQUENCY)->unit);
    const double a = graph::normalize_parameter_value(osc, P_FREQUENCY, 1.0000001);
    const double b = graph::normalize_parameter_value(osc, P_FREQUENCY, 1.0000002);
    const std::string ta = tl::key_value_text(osc, P_FREQUENCY, a), tb = tl::key_value_text(osc, P_FREQUENCY, b);
    EXPECT_NE(ta, tb);
    EXPECT_EQ(ta.substr(ta.size() - unit.size() - 1), " " + unit) << ta;
    EXPECT_NEAR(std::stod(ta), 1.0000001, 1e-12) << ta;
    struct Case {
        int64_t parameter;
        double value;
        std::string text;
    } cases[] = {{P_MODE, 0.6, modes[1]}, {P_ENABLED, 0.5, "true"}, {P_ENABLED, 0.25, "false"}};
    for (const Case& c : cases) EXPECT_EQ(tl::key_value_text(osc, c.parameter, c.value), c.text) << c.text;
}
