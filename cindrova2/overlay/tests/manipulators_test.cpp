// The toolbar toggles of the manipulator modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cindrova2/overlay/manipulators.h"
#include "cindrova2/overlay/overlay.h"
#include "kui/io.h"
#include "kui/tests/kui_fixture.h"

namespace {

namespace IB = kui::Interaction_Bit;

using W = kui_test::Harness;

uint32_t packed(kui_renderer::Color c) { return uint32_t(c.a) << 24 | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r; }

// The colours of the filled rectangles drawn so far this frame.
std::vector<uint32_t> fill_colors(const kui_test::Harness& h) {
    std::vector<uint32_t> out;
    for (const kui_test::Prim& p : h.prims())
        if (p.kind == kui_renderer::Prim_Kind::Rect || p.kind == kui_renderer::Prim_Kind::Rect_Rounded)
            out.push_back(p.u32(16));
    return out;
}

TEST(CommandToggle, HighlightedWhileItsModeIsCurrentAndAManipulatorIsShown) {
    W h;
    overlay::Context& m = overlay::context();
    const overlay::Manip_Mode saved_mode = m.manip_mode;
    const std::vector<overlay::Manip> saved_manips = m.manips;
    const uint32_t accent = packed(h.ctx->style.color(kui::Color_Id::Accent_Background));
    struct Case {
        overlay::Manip_Mode mode;
        int32_t shown;
        int32_t button_mode;
        bool highlighted;
    } cases[] = {{overlay::Manip_Mode::Rotate, 1, 1, true},
                 {overlay::Manip_Mode::Rotate, 0, 1, false},
                 {overlay::Manip_Mode::Move, 2, 1, false},
                 {overlay::Manip_Mode::Scale, 3, 2, true}};
    for (const Case& c : cases) {
        m.manip_mode = c.mode;
        overlay::resize_manips(&m.manips, size_t(c.shown));
        std::vector<uint32_t> colors;
        h.frame([&] {
            kui::push_layout(h.ctx.get(), {0, 0, 200, 400}, {0, 0});
            kui::command_toggle_button(h.ctx.get(), "viewport_rotate", "switch-to-manipulator-rotate", c.button_mode);
            kui::pop_layout(h.ctx.get());
            colors = fill_colors(h);
        });
        const bool accent_drawn = std::find(colors.begin(), colors.end(), accent) != colors.end();
        EXPECT_EQ(accent_drawn, c.highlighted) << int(c.mode) << " " << c.shown << " " << c.button_mode;
    }
    // A click performs the command.
    auto b = [&] {
        return kui::command_toggle_button(h.ctx.get(), "viewport_scale", "switch-to-manipulator-scale", 2);
    };
    h.move(10, 10);
    h.run(b);
    h.press(10, 10);
    h.run(b);
    h.release(10, 10);
    EXPECT_TRUE(h.run(b) & IB::Pressed);
    EXPECT_TRUE(kui::command_triggered(h.ctx.get(), "switch-to-manipulator-scale"));
    m.manip_mode = saved_mode;
    m.manips = saved_manips;
}

}  // namespace
