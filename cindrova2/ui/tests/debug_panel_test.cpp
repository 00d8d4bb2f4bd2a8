// The debug panel frame by frame: its sections' open flags kept in
// "exe://.debug_ui" from one run to the next, the frame rate row, the
// profiler's switches changed by its check boxes, and the byte sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kui/kprofiler/profiler.h"
#include "cindrova2/ui/tests/ui_fixture.h"
#include "cindrova2/simulator/setup_records.h"
#include "cindrova2/ui/ui_debug_panel.h"
#include "kui/shortcuts.h"
#include "kui/tests/scripted_fixture.h"

namespace {

namespace cm = cindrova2;
namespace kp = korvane_profiler;

struct Debug_Panel : ui_test::Project_Window_Test {
    void SetUp() override {
        open_project_window("debug_panel_test");
        show_panel();
    }
    void TearDown() override { close_project_window(); }
    void show_panel() {
        ctx->kio_ctx = &exe.ctx;
        ctx->io.window_size = {1920, 1080};
        cm::app().config.store->debug = true;
        step();
        kui::perform_shortcut(ctx, "toggle-debug");
        step();
        step();
    }
    void step() override {
        begin_app_frame();
        draw_main_window();
        kui::end_frame(ctx);
    }
    std::string flags_file() const {
        std::ifstream in(exe.path(".debug_ui"), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Debug_Panel, OpenSectionsAreKeptForTheNextRun) {
    EXPECT_FALSE(shown("FPS")) << "a first run has every section closed";
    click("UI");
    click("Project");
    EXPECT_TRUE(shown("FPS"));
    EXPECT_TRUE(shown("Filename"));
    // The flags are written when the toolkit's context goes.
    h.reset();
    const std::string bytes = flags_file();
    ASSERT_EQ(bytes.size(), 64u);
    std::string expected(64, '\0');
    expected[0] = expected[2] = 1;
    EXPECT_EQ(bytes, expected);
    // The next run opens with them.
    h = std::make_unique<kui_test::Harness>(kui::default_style(), true);
    ctx = h->ctx.get();
    cm::app().ui = ctx;
    cm::app().run.command_flags->show_debug = false;
    show_panel();
    EXPECT_TRUE(shown("FPS"));
    EXPECT_TRUE(shown("Filename"));
    EXPECT_FALSE(shown("Node Count"));
}

TEST_F(Debug_Panel, TheFrameRateRowReadsTheTimeBetweenFrames) {
    click("UI");
    // The harness's frames are 1/60 s apart.
    EXPECT_TRUE(shown("60.0 fps (16.7 ms)"));
    EXPECT_TRUE(shown("Current Frame"));
}

// The input rows name the keys and buttons held, as sets.
TEST_F(Debug_Panel, TheInputRowsNameTheHeldKeysAndButtons) {
    click("UI");
    kui::input_key_down(ctx, kui::Key::A);
    ctx->io.mouse_down = kui::bit(kui::Mouse_Button::Right);
    step();
    EXPECT_TRUE(shown("{a}"));
    EXPECT_TRUE(shown("{Right}"));
    EXPECT_TRUE(shown("{}"));
    kui::input_key_up(ctx, kui::Key::A);
    ctx->io.mouse_down = 0;
}

TEST_F(Debug_Panel, TheProfilerCheckBoxesFlipTheirSwitchesOnly) {
    const uint8_t kept = kp::global_state().flags.load();
    kp::global_state().flags = kp::OpenGL_Debug_Groups | kp::Event_Recording;
    click("Profiler");
    const kui::Rect paused = text("Paused");
    ASSERT_GE(paused.x, 0);
    click_at(paused.x + 150, paused.y + paused.h / 2);
    EXPECT_EQ(kp::global_state().flags.load(), kp::OpenGL_Debug_Groups | kp::Event_Recording | kp::Paused);
    const kui::Rect recording = text("Event Recording");
    click_at(recording.x + 150, recording.y + recording.h / 2);
    EXPECT_EQ(kp::global_state().flags.load(), kp::OpenGL_Debug_Groups | kp::Paused);
    EXPECT_TRUE(shown("Pool: Used Blocks"));
    kp::global_state().flags = kept;
}

TEST(Debug_Panel_Bytes, AreCutAfterTwoDecimals) {
    const struct {
        uint64_t n;
        const char* text;
    } cases[] = {
        {0, "0.00 B"},
        {1023, "1023.00 B"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {2047, "1.99 KiB"},
        {1048576, "1.00 MiB"},
        {uint64_t(3) << 30, "3.00 GiB"},
        {uint64_t(2048) << 40, "2048.00 TiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(kui_debug_panel::format_bytes(c.n), c.text) << c.n;
}

}  // namespace

namespace {

// The labelled dropdown: the label beside a 150-wide button showing the
// selected item; the button opens the list, an entry sets the index.
TEST(Debug_Panel_Dropdown, AnEntryOfTheListSetsTheSelectedIndex) {
    kui_test::Scripted h(true);
    const std::string_view items[] = {"Density", "Temperature", "Fuel"};
    int64_t selected = 1;
    h.body = [&] {
        kui::layout_row(h.c(), {kui::Unit(0)}, {kui::Unit(20)}, true);
        kui_debug_panel::dropdown(h.c(), "Channel", items, &selected);
    };
    h.step();
    ASSERT_TRUE(h.drew_text("Channel"));
    const kui::Lookup_Item* shown = h.text_item("Temperature");
    ASSERT_TRUE(shown);
    EXPECT_GE(shown->rect.x, 400 - 150);
    EXPECT_FALSE(h.drew_text("Fuel")) << "the list is closed";
    h.click(400 - 75, 10);
    h.step();
    h.step();
    ASSERT_TRUE(h.drew_text("Fuel"));
    const kui::Lookup_Item fuel = *h.text_item("Fuel");
    EXPECT_GT(fuel.rect.y, 20) << "the list opens under the button";
    h.click(fuel.rect.x + 2, fuel.rect.y + fuel.rect.h / 2);
    EXPECT_EQ(selected, 2);
    h.step();
    h.step();
    EXPECT_TRUE(h.drew_text("Fuel"));
    EXPECT_FALSE(h.drew_text("Density")) << "a pick closes the list";
}

cindrova_simulator::Distance_Op op_of(int32_t type) {
    cindrova_simulator::Distance_Op op{};
    op.type = type;
    return op;
}

// A shape deepens the stack, a blend takes one off, a modifier leaves it; the
// list of an emitter is its part of the whole list.
TEST(Debug_Panel_Operations, ShapesAndBlendsMoveTheStackDepth) {
    // Box (1) of another emitter first, then Sphere, Box, Union, Rounding.
    const std::vector<cindrova_simulator::Distance_Op> ops = {op_of(1),   op_of(0),   op_of(1),
                                                              op_of(200), op_of(100), op_of(350)};
    const std::vector<cm::Debug_Op_Row> rows = cm::debug_operation_rows(ops, 1, 5);
    struct Expected {
        const char* label;
        const char* value;
    };
    const Expected expected[] = {{"Op 0 (1/1)", "Sphere"},
                                 {"Op 1 (2/2)", "Box"},
                                 {"Op 2 (1/2)", "Union"},
                                 {"Op 3 (1/2)", "Rounding"},
                                 {"Op 4 (1/2)", "350"}};
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].value, expected[i].value);
    }
    EXPECT_EQ(rows.back().depth, 1);
    EXPECT_EQ(rows.back().max, 2);
    // A part past the list's end is cut to what the list holds.
    EXPECT_EQ(cm::debug_operation_rows(ops, 4, 10).size(), 2u);
    EXPECT_TRUE(cm::debug_operation_rows(ops, 6, 1).empty());
    EXPECT_TRUE(cm::debug_operation_rows(ops, -1, 2).empty());
    cindrova_simulator::Distance_Op sphere = op_of(0);
    sphere.pos[0] = 1;
    sphere.rot[3] = 1;
    EXPECT_EQ(cm::debug_operation_print_line(0, rows[0], sphere),
              "Op 0 (1/1): [1, 0, 0] [0, 0, 0, 1] 0 [0, 0, 0, 0, 0, 0, 0]\n");
}

}  // namespace
