// The view commands and the mouse schemes of the viewport camera.
#include "cindrova2/viewport/camera_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/viewport/camera_gizmo.h"
#include "cindrova2/viewport/tests/camera_fixture.h"
#include "graph/graph.h"
#include "kui/tests/kui_fixture.h"

namespace cm = cindrova2;

namespace {

using V3 = std::array<double, 3>;

double distance_between(const V3& a, const V3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A camera 10 units from the origin looking at it, yaw 30 and pitch 10, in a
// project of its own (the transitions live in the project).
struct Camera_Controls : camera_test::Camera_Test {
    kui_test::Harness h;
    cm::Project project;

    void SetUp() override {
        Camera_Test::SetUp();
        place(30, 10, 10);
    }
    void TearDown() override {
        Camera_Test::TearDown();
        cm::app() = cm::App{};
    }
    // Performs the command, lets the view take it and plays the swing out.
    bool perform(std::string_view command) {
        kui::Context* ctx = h.ctx.get();
        kui::perform_shortcut(ctx, command);
        const bool taken = cm::handle_camera_commands(ctx, &project, cam);
        cm::update_camera_transition(&project.camera_transition, cam, ctx->current_time + 1);
        nodes::node_camera_update(node);
        return taken;
    }
};

TEST(Camera_Angles, LerpTurnsTheShortWayRound) {
    struct Case {
        double a, b, t, expected;
    };
    const Case cases[] = {
        {10, 20, 0.5, 15}, {170, -170, 0.5, -180}, {-170, 170, 0.5, -180}, {170, -170, 0, -190},
        {350, 10, 0.5, 0}, {0, 90, 1, 90},         {-90, 180, 0.5, -135},
    };
    for (const Case& c : cases) {
        const double got = cm::lerp_angle(c.a, c.b, c.t);
        // Equal as directions: the same angle modulo 360.
        EXPECT_NEAR(std::remainder(got - c.expected, 360.0), 0, 1e-9) << c.a << " " << c.b << " " << c.t;
    }
    // Half-way from 170 to -170 passes 180, not 0.
    EXPECT_NEAR(std::abs(std::remainder(cm::lerp_angle(170, -170, 0.5), 360.0)), 180, 1e-9);
}

TEST_F(Camera_Controls, ViewCommandsSetTheAnglesOfTheirTable) {
    struct Case {
        std::string_view command;
        double yaw, pitch, roll;  // from yaw 30, pitch 10, roll 0
    };
    const Case cases[] = {
        {"camera-front", 180, 0, 0},       {"camera-right", 90, 0, 0},        {"camera-top", 0, -90, 0},
        {"camera-orbit-left", 15, 10, 0},  {"camera-orbit-right", 45, 10, 0}, {"camera-orbit-up", 30, -5, 0},
        {"camera-orbit-down", 30, 25, 0},  {"camera-roll-ccw", 30, 10, -15},  {"camera-roll-cw", 30, 10, 15},
        {"camera-roll-right", 210, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command));
        place(30, 10, 10);
        cam->exposed.roll = 0;
        nodes::node_camera_update(node);
        ASSERT_TRUE(perform(c.command));
        EXPECT_NEAR(std::remainder(cam->yaw - c.yaw, 360.0), 0, 1e-6);
        EXPECT_NEAR(cam->pitch, c.pitch, 1e-6);
        EXPECT_NEAR(std::remainder(cam->roll - c.roll, 360.0), 0, 1e-6);
        // The camera turns round its pivot at its distance.
        EXPECT_LT(distance_between(pivot(), {0, 0, 0}), 1e-6);
        EXPECT_NEAR(cam->distance, 10, 1e-9);
    }
}

TEST_F(Camera_Controls, TheOppositeSideFlipsThePitchOnlyNearTheVertical) {
    place(0, -80, 10);
    perform("camera-roll-right");
    EXPECT_NEAR(std::remainder(cam->exposed.yaw - 180, 360.0), 0, 1e-6);
    // Pitch 100 is the camera upside down beyond the vertical: seen as pitch 80 from yaw 0.
    EXPECT_NEAR(std::remainder(project.camera_transition.to_pitch - 100, 360.0), 0, 1e-9);
    place(0, -60, 10);
    perform("camera-roll-right");
    EXPECT_NEAR(project.camera_transition.to_pitch, -60, 1e-9);
}

TEST_F(Camera_Controls, ZoomAndPanStepsKeepTheirLimits) {
    const double d = cam->distance;
    perform("camera-zoom-in");
    EXPECT_NEAR(cam->distance, d * 0.95, 1e-9);
    EXPECT_LT(distance_between(pivot(), {0, 0, 0}), 1e-6);
    perform("camera-zoom-out");
    EXPECT_NEAR(cam->distance, d, 1e-9);
    const V3 right = cam->right, before = cam->position;
    perform("camera-pan-left");
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(cam->position[i], before[i] - right[i], 1e-9);
    place(30, 10, 0.001);
    cm::camera_zoom_steps(cam, 1);
    EXPECT_NEAR(cam->distance, 0.001, 1e-12);
    place(30, 10, 10000);
    cm::camera_zoom_steps(cam, -1);
    EXPECT_NEAR(cam->distance, 10000, 1e-9);
    cam->projection = cindrova_simulator::Camera_Projection::Orthographic;
    cam->exposed.orthographic_width = 5;
    cm::camera_zoom_steps(cam, 0.05);
    EXPECT_NEAR(cam->exposed.orthographic_width, 4.85, 1e-12);
}

TEST_F(Camera_Controls, ALockedCameraIgnoresTheCommands) {
    cam->locked = true;
    const V3 before = cam->position;
    EXPECT_FALSE(perform("camera-front"));
    EXPECT_FALSE(perform("camera-zoom-in"));
    EXPECT_EQ(cam->position, before);
    EXPECT_FALSE(project.camera_transition.active);
}

// What a drag does under each scheme: the buttons and modifiers held, and
// whether the camera orbits (yaw changes), pans (position moves, yaw and
// distance stay) or zooms (distance changes).
TEST_F(Camera_Controls, EachSchemeMapsTheButtonsToItsGestures) {
    using K = cm::Camera_Control_Kind;
    enum Effect { None, Orbit, Pan, Zoom, Fly };
    struct Case {
        K kind;
        kui::Mouse_Button button;
        kui::Modifiers modifiers;
        Effect effect;
        bool over_manipulator = false;
    };
    const kui::Modifiers ctrl = kui::bit(kui::Modifier_Key::Ctrl), shift = kui::bit(kui::Modifier_Key::Shift),
                         alt = kui::bit(kui::Modifier_Key::Alt);
    using B = kui::Mouse_Button;
    const Case cases[] = {
        {K::Default, B::Left, 0, Orbit},
        {K::Default, B::Left, ctrl, Zoom},
        {K::Default, B::Middle, 0, Pan},
        {K::Default, B::Right, 0, Fly},
        {K::Blender, B::Left, 0, None},
        {K::Blender, B::Middle, 0, Orbit},
        {K::Blender, B::Middle, ctrl, Zoom},
        {K::Blender, B::Middle, shift, Pan},
        {K::Blender, B::Middle, alt, None},
        {K::Industry_Compatible, B::Left, 0, None},
        {K::Industry_Compatible, B::Left, alt, Orbit},
        {K::Industry_Compatible, B::Middle, alt, Pan},
        {K::Industry_Compatible, B::Right, alt, Zoom},
        // A hovered manipulator blocks the plain drags of Default and Blender
        // but neither their drag zoom nor any Alt gesture of the industry scheme.
        {K::Default, B::Left, 0, None, true},
        {K::Default, B::Left, ctrl, Zoom, true},
        {K::Default, B::Middle, 0, None, true},
        {K::Default, B::Right, 0, None, true},
        {K::Blender, B::Middle, 0, None, true},
        {K::Blender, B::Middle, ctrl, Zoom, true},
        {K::Blender, B::Middle, shift, None, true},
        {K::Industry_Compatible, B::Left, alt, Orbit, true},
        {K::Industry_Compatible, B::Middle, alt, Pan, true},
        {K::Industry_Compatible, B::Right, alt, Zoom, true},
    };
    kui::Context* ctx = h.ctx.get();
    const kui::Id id = 77;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " button " << int(c.button) << " mods " << int(c.modifiers)
                                        << " over manipulator " << c.over_manipulator);
        place(30, 10, 10);
        overlay::context().manip_hover_latch = c.over_manipulator;
        cm::app().config.store->control_kind = c.kind;
        ctx->active_id = id;
        ctx->io.mouse_down = kui::bit(c.button);
        ctx->io.modifiers = c.modifiers;
        ctx->io.mouse_delta = {6, -8};
        const V3 position = cam->position;
        const double yaw = cam->exposed.yaw, distance = cam->distance;
        const V3 old_pivot = pivot();
        const bool moved = cm::camera_navigation(ctx, id, kui::Interaction_Bit::Held, &project, cam);
        const bool turned = std::abs(cam->exposed.yaw - yaw) > 1e-9;
        const bool zoomed = std::abs(cam->distance - distance) > 1e-9;
        const bool shifted = distance_between(cam->position, position) > 1e-9;
        EXPECT_EQ(moved, c.effect != None);
        switch (c.effect) {
        case None: EXPECT_FALSE(turned || zoomed || shifted); break;
        case Orbit:
            EXPECT_TRUE(turned);
            EXPECT_LT(distance_between(pivot(), old_pivot), 1e-6);
            break;
        case Pan: EXPECT_TRUE(shifted && !turned && !zoomed); break;
        case Zoom:
            // The vertical drag of 8 pixels up zooms in.
            EXPECT_LT(cam->distance, distance);
            EXPECT_FALSE(turned);
            break;
        case Fly:
            // First person: the camera turns about itself.
            EXPECT_TRUE(turned);
            EXPECT_LT(distance_between(cam->position, position), 1e-9);
            break;
        }
    }
    overlay::context().manip_hover_latch = false;
}

TEST_F(Camera_Controls, TheZoomAxisAndInversionChooseTheDragDirection) {
    kui::Context* ctx = h.ctx.get();
    const kui::Id id = 5;
    struct Case {
        cm::Camera_Zoom_Axis axis;
        bool invert;
        std::array<int32_t, 2> delta;
        int sign;  // -1 closer, +1 farther, 0 unchanged
    };
    const Case cases[] = {
        {cm::Camera_Zoom_Axis::Vertical, false, {0, -10}, -1},  {cm::Camera_Zoom_Axis::Vertical, false, {10, 0}, 0},
        {cm::Camera_Zoom_Axis::Vertical, true, {0, -10}, 1},    {cm::Camera_Zoom_Axis::Horizontal, false, {10, 0}, -1},
        {cm::Camera_Zoom_Axis::Horizontal, false, {0, -10}, 0},
    };
    for (const Case& c : cases) {
        place(30, 10, 10);
        cm::app().config.store->zoom_axis = c.axis;
        cm::app().config.store->zoom_invert_direction_mouse = c.invert;
        ctx->active_id = id;
        ctx->io.mouse_down = kui::bit(kui::Mouse_Button::Left);
        ctx->io.modifiers = kui::bit(kui::Modifier_Key::Ctrl);
        ctx->io.mouse_delta = c.delta;
        cm::camera_navigation(ctx, id, kui::Interaction_Bit::Held, &project, cam);
        const int got = cam->distance < 10 - 1e-9 ? -1 : cam->distance > 10 + 1e-9 ? 1 : 0;
        EXPECT_EQ(got, c.sign) << int(c.axis) << " " << c.invert << " " << c.delta[0] << "," << c.delta[1];
    }
}

TEST_F(Camera_Controls, FlightMovesAlongTheViewAtTheSameSpeedDiagonally) {
    kui::Context* ctx = h.ctx.get();
    const kui::Id id = 9;
    const auto fly_with = [&](std::initializer_list<kui::Key> keys) {
        place(30, 10, 10);
        for (kui::Key k : keys) kui::input_key_down(ctx, k);
        ctx->active_id = id;
        ctx->io.mouse_down = kui::bit(kui::Mouse_Button::Right);
        ctx->io.modifiers = 0;
        ctx->io.mouse_delta = {0, 0};
        const V3 before = cam->position;
        cm::camera_navigation(ctx, id, kui::Interaction_Bit::Held, &project, cam);
        for (kui::Key k : keys) kui::input_key_up(ctx, k);
        return V3{cam->position[0] - before[0], cam->position[1] - before[1], cam->position[2] - before[2]};
    };
    const V3 forward = fly_with({kui::Key::W});
    const V3 diagonal = fly_with({kui::Key::W, kui::Key::D});
    const V3 up = fly_with({kui::Key::E});
    const double f = distance_between(forward, {0, 0, 0});
    EXPECT_GT(f, 0);
    EXPECT_NEAR(distance_between(diagonal, {0, 0, 0}), f, 1e-9);
    // W goes where the camera looks; E goes straight up.
    EXPECT_GT(forward[0] * cam->forward[0] + forward[1] * cam->forward[1] + forward[2] * cam->forward[2], 0);
    EXPECT_NEAR(up[0], 0, 1e-12);
    EXPECT_NEAR(up[1], 0, 1e-12);
    EXPECT_GT(up[2], 0);
}

TEST_F(Camera_Controls, TheHintsFollowTheSchemeAndTheCamerasState) {
    kui::Context* ctx = h.ctx.get();
    std::vector<kui_status_bar::Item> items;
    cm::app().viewport.camera_hints = &items;
    const kui::Id id = 3;
    ctx->hover_id = id;
    ctx->io.mouse_down = 0;
    ctx->io.modifiers = 0;
    ctx->io.mouse_delta = {0, 0};
    const auto labels = [&] {
        std::vector<std::string> out;
        for (const kui_status_bar::Item& i : items) out.push_back(std::string(i.label));
        items.clear();
        return out;
    };
    cm::app().config.store->control_kind = cm::Camera_Control_Kind::Blender;
    cm::camera_navigation(ctx, id, 0, &project, cam);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Middle Click", "Ctrl+Middle Click", "Shift+Middle Click"}));
    cm::app().config.store->control_kind = cm::Camera_Control_Kind::Industry_Compatible;
    cm::camera_navigation(ctx, id, 0, &project, cam);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Alt+Left Click", "Alt+Middle Click", "Alt+Right Click"}));
    cam->locked = true;
    cm::camera_navigation(ctx, id, 0, &project, cam);
    EXPECT_EQ(labels(), std::vector<std::string>{"Camera is Locked"});
    cm::app().viewport.camera_hints = nullptr;
}

// A left drag under the default scheme turns the camera against the mouse:
// right and down lower the yaw and the pitch by the sensitivity per pixel
// (the vertical flipped by the preference); the pivot stays.
TEST_F(Camera_Controls, OrbitTurnsAgainstTheDragByTheSensitivity) {
    struct Case {
        std::array<int32_t, 2> delta;
        bool invert_y;
        double yaw, pitch;  // after the drag, from yaw 30 pitch 10
    };
    const Case cases[] = {
        {{10, 0}, false, 26, 10}, {{-10, 0}, false, 34, 10},   {{0, 5}, false, 30, 8},
        {{0, 5}, true, 30, 12},   {{0, -250}, false, 30, 110},
    };
    kui::Context* ctx = h.ctx.get();
    const kui::Id id = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta[0] << "," << c.delta[1] << " invert " << c.invert_y);
        place(30, 10, 10);
        cm::app().camera.orbit_sensitivity_degrees = 0.4;
        cm::app().config.store->orbit_invert_y = c.invert_y;
        ctx->active_id = ctx->hover_id = id;
        ctx->io.mouse_down = kui::bit(kui::Mouse_Button::Left);
        ctx->io.modifiers = 0;
        ctx->io.mouse_delta = c.delta;
        const V3 old_pivot = pivot();
        EXPECT_TRUE(cm::camera_navigation(ctx, id, kui::Interaction_Bit::Held, &project, cam));
        EXPECT_NEAR(cam->exposed.yaw, c.yaw, 1e-9);
        // Not held short of the vertical: over the top the camera looks from upside down.
        EXPECT_NEAR(cam->exposed.pitch, c.pitch, 1e-9);
        EXPECT_LT(distance_between(pivot(), old_pivot), 1e-6);
        EXPECT_NEAR(cam->distance, 10, 1e-9);
    }
}

// Pan moves by the speed per pixel, up with the mouse going up and against
// its horizontal motion; Shift slows it to a fifth. The wheel zooms 0.05 steps
// per unit of scroll.
TEST_F(Camera_Controls, PanByTheSpeedAndTheWheelByTheScroll) {
    kui::Context* ctx = h.ctx.get();
    const kui::Id id = 42;
    struct Case {
        kui::Modifiers modifiers;
        double speed;
    };
    for (const Case& c : {Case{0, 0.1}, Case{kui::bit(kui::Modifier_Key::Shift), 0.02}}) {
        place(30, 10, 10);
        ctx->active_id = ctx->hover_id = id;
        ctx->io.mouse_down = kui::bit(kui::Mouse_Button::Middle);
        ctx->io.modifiers = c.modifiers;
        ctx->io.mouse_delta = {6, -8};
        const V3 before = cam->position, right = cam->right, up = cam->up;
        cm::camera_navigation(ctx, id, kui::Interaction_Bit::Held, &project, cam);
        for (size_t i = 0; i < 3; i++)
            EXPECT_NEAR(cam->position[i], before[i] + c.speed * (-8 * up[i] - 6 * right[i]), 1e-9) << c.speed;
    }
    place(30, 10, 10);
    ctx->active_id = 0;
    ctx->hover_id = id;
    ctx->io.mouse_down = 0;
    ctx->io.modifiers = 0;
    ctx->io.mouse_delta = {0, 0};
    ctx->io.scroll_delta = {0, 40};
    EXPECT_TRUE(cm::camera_navigation(ctx, id, 0, &project, cam));
    EXPECT_NEAR(cam->distance, 10 * 0.95 * 0.95, 1e-9);
    cam->projection = cindrova_simulator::Camera_Projection::Orthographic;
    cam->exposed.orthographic_width = 5;
    ctx->io.scroll_delta = {0, 1};
    cm::camera_navigation(ctx, id, 0, &project, cam);
    EXPECT_NEAR(cam->exposed.orthographic_width, 4.85, 1e-12);
    ctx->io.scroll_delta = {0, 0};
}

// The six first-person moves have no key until the user binds one (the
// shortcut editor lists them); a bound one moves the flying camera while its
// key is held.
TEST_F(Camera_Controls, BoundMoveCommandsActWhileHeldInFlight) {
    const std::vector<std::string>& listed = cm::held_commands();
    for (const char* command : {"camera_move_forward", "camera_move_backward", "camera_move_left", "camera_move_right",
                                "camera_move_up", "camera_move_down"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), command), listed.end()) << command;
        for (const cm::Default_Shortcut& d : cm::default_shortcuts()) EXPECT_NE(d.command, command);
    }
    kui::Context* ctx = h.ctx.get();
    cm::add_shortcut(ctx->io.shortcuts, "i", "camera_move_forward");
    cm::add_shortcut(ctx->io.shortcuts, "k", "camera_move_up");
    const kui::Id id = 43;
    const auto fly_holding = [&](std::initializer_list<kui::Key> keys) {
        place(30, 10, 10);
        for (kui::Key k : keys) kui::input_key_down(ctx, k);
        ctx->active_id = ctx->hover_id = id;
        ctx->io.mouse_down = kui::bit(kui::Mouse_Button::Right);
        ctx->io.modifiers = 0;
        ctx->io.mouse_delta = {0, 0};
        const V3 before = cam->position;
        const bool moved = cm::camera_navigation(ctx, id, kui::Interaction_Bit::Held, &project, cam);
        for (kui::Key k : keys) kui::input_key_up(ctx, k);
        return std::pair{moved,
                         V3{cam->position[0] - before[0], cam->position[1] - before[1], cam->position[2] - before[2]}};
    };
    const auto [still, none] = fly_holding({});
    EXPECT_FALSE(still);
    EXPECT_EQ(none, (V3{0, 0, 0}));
    const auto [moved, step] = fly_holding({kui::Key::I, kui::Key::K});
    EXPECT_TRUE(moved);
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(step[i], 0.1 * (cam->forward[i] + cam->up[i]), 1e-9);
}

// The display as the window sees it: each motion of the mouse moves the
// pointer and becomes an event that the next read takes; the application's
// move of the pointer is one more event at its place, behind the motion made
// before it, and left out when it is the first after the move (the platform
// forgets the last position when it moves the pointer).
struct Fake_Display {
    kui::Context* ctx = nullptr;
    std::array<int32_t, 2> pointer{}, last_reported{};
    std::vector<std::array<int32_t, 2>> unread;
    int warps = 0;

    void mouse(int32_t dx) {
        pointer[0] += dx;
        unread.push_back(pointer);
    }
    void read() {
        for (const std::array<int32_t, 2>& at : unread) {
            if (at == last_reported) continue;
            last_reported = at;
            kui::Input_Event e;
            e.kind = kui::Input_Event_Kind::Mouse_Position;
            e.pos = at;
            kui::queue_input(ctx, e);
        }
        unread.clear();
    }
    static bool warp(void* udata, std::array<int32_t, 2> to) {
        auto* d = static_cast<Fake_Display*>(udata);
        if (d->pointer == to) return true;
        d->warps++;
        const size_t first = d->ctx->input_queue.size();
        d->pointer = d->last_reported = to;
        d->unread.push_back(to);
        d->read();
        kui::mark_mouse_warp(d->ctx, first, to);
        return true;
    }
};

// A drag turns the view by the mouse's own motion, however its events fall
// into frames around the moves of the pointer back to the press point: split
// into 1, 2, 10 or 40 events, read between frames or arriving while a frame
// runs before the view puts the pointer back (a playing project's long
// frames), and released at once after the last motion, 200 pixels right
// turn as one move of 200 and the same drag back returns the view.
TEST_F(Camera_Controls, ADragTurnsByItsLengthHoweverItsEventsFallIntoFrames) {
    struct Case {
        int events;
        int per_frame;    // motion events in one frame
        int before_warp;  // of them, how many arrive while the frame runs, before the view moves the pointer
    };
    const Case cases[] = {{1, 1, 0},  {1, 1, 1},  {2, 2, 0},   {2, 2, 1},  {2, 1, 1},  {10, 1, 0},
                          {10, 1, 1}, {10, 5, 3}, {10, 10, 5}, {40, 1, 1}, {40, 8, 4}, {40, 20, 13}};
    kui::Context* ctx = h.ctx.get();
    const kui::Id id = 61;
    const double k = 0.4;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.events << " events, " << c.per_frame << " a frame, " << c.before_warp
                                        << " during the frame");
        place(30, 10, 10);
        cm::app().camera.orbit_sensitivity_degrees = k;
        cm::app().config.store->orbit_invert_y = false;
        Fake_Display display;
        display.ctx = ctx;
        display.pointer = display.last_reported = {300, 200};
        ctx->input_queue.clear();
        kui::input_mouse_position(ctx, display.pointer);
        kui::reset_input(ctx, false);
        ctx->io.udata = &display;
        ctx->io.set_mouse_pos = Fake_Display::warp;
        ctx->io.use_mouse_compatibility_mode = false;
        ctx->io.modifiers = 0;
        ctx->active_id = ctx->hover_id = id;
        // The view is dragged while the left button is down.
        const auto navigate = [&] {
            const bool held = ctx->io.mouse_down & kui::bit(kui::Mouse_Button::Left);
            cm::camera_navigation(ctx, id, held ? kui::Interaction(kui::Interaction_Bit::Held) : 0, &project, cam);
        };
        const auto frame = [&] {
            kui::apply_input_queue(ctx, true);
            kui::begin_frame_input(ctx);
            navigate();
            kui::reset_input(ctx, false);
        };
        const auto button = [&](bool down) {
            kui::Input_Event e;
            e.kind = kui::Input_Event_Kind::Mouse_Button;
            e.button = kui::Mouse_Button::Left;
            e.down = down;
            e.pos = display.pointer;
            kui::queue_input(ctx, e);
        };
        // Pressed, moved, and released right after the last motion (in the
        // same read).
        const auto drag = [&](int32_t length) {
            button(true);
            frame();
            frame();
            const int32_t step = length / c.events;
            for (int sent = 0; sent < c.events;) {
                display.read();
                const int now = std::min(c.per_frame, c.events - sent);
                const int during = std::min(c.before_warp, now);
                for (int i = 0; i < now - during; i++) display.mouse(step);
                display.read();
                kui::apply_input_queue(ctx, true);
                kui::begin_frame_input(ctx);
                for (int i = 0; i < during; i++) display.mouse(step);
                if (sent + now == c.events) {
                    display.read();
                    button(false);
                }
                navigate();
                kui::reset_input(ctx, false);
                sent += now;
            }
            display.read();
            for (int i = 0; i < 4; i++) frame();
        };
        drag(200);
        EXPECT_NEAR(cam->exposed.yaw, 30 - 200 * k, 1e-9);
        drag(-200);
        EXPECT_NEAR(cam->exposed.yaw, 30, 1e-9);
        EXPECT_NEAR(cam->exposed.pitch, 10, 1e-9);
        EXPECT_GT(display.warps, 0);
        ctx->io.set_mouse_pos = nullptr;
        ctx->io.udata = nullptr;
        ctx->active_id = ctx->hover_id = 0;
        ctx->io.mouse_down = 0;
    }
}

}  // namespace
