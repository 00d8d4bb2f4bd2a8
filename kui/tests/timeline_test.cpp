// The timeline's time fields: frames or seconds, the unit word by width, the
// number format by magnitude and edits written back in seconds.
#include <gtest/gtest.h>

#include <cmath>

#include "kui/layout.h"
#include "kui/timeline.h"
#include "text_fixture.h"

namespace {

using kui::Key;
namespace tl = kui_graph_timeline;

TEST(TimeValueFormat, ByMagnitude) {
    struct Case {
        double shown;
        bool fixed;
        const char* format;
    } cases[] = {
        {0, false, "%.3f"},    {9.99, false, "%.3f"},  {10, false, "%.2f"},  {99.5, false, "%.2f"},
        {100, false, "%.1f"},  {999.9, false, "%.1f"}, {1000, false, "%.0f"}, {250000, false, "%.0f"},
        {-50, false, "%.2f"},  {5000, true, "%.3f"},   {50, true, "%.3f"},
    };
    for (const Case& c : cases) EXPECT_EQ(tl::time_value_format(c.shown, c.fixed), c.format) << c.shown;
}

struct Times : kui_test::Text_Harness {
    tl::Timeline timeline;
    double value = 0;
    int32_t width = 300;
    bool row = false;
    std::function<void()> body = [this] {
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        if (row) {
            tl::time_value_row(ctx.get(), &timeline, "Start##row", &value);
        } else {
            kui::layout_row(ctx.get(), {kui::Unit(-width)}, {kui::Unit(-24)}, true);
            tl::format_time_value(ctx.get(), &timeline, "time", &value, false, 0);
        }
        kui::pop_layout(ctx.get());
    };
    Times() { timeline.frames_per_second = 24; }
    // The text the field starts typing with: the value as it is shown.
    std::string shown(int x = 10) {
        click(x, 10, body);
        frame(body);
        std::string t = edit().id != 0 ? edit().text : std::string();
        key(Key::Escape, {}, body);
        return t;
    }
    void enter_text(std::string_view t, int x = 10) {
        click(x, 10, body);
        frame(body);
        key(Key::A, {Key::Left_Ctrl}, body);
        type(t, body);
        key(Key::Return, {}, body);
    }
};

TEST(FormatTimeValue, FramesOrSecondsWithTheUnitByWidth) {
    struct Case {
        bool frames;
        int32_t width;
        double seconds;
        const char* text;
    } cases[] = {
        {true, 300, 2, "48.00 frames"},  {true, 60, 2, "48.00 f"},     {true, 80, 0.25, "6.000 f"},
        {true, 81, 0.25, "6.000 frames"}, {false, 300, 2, "2.000 seconds"}, {false, 60, 2, "2.000 s"},
        {false, 300, 1500, "1500 seconds"}, {true, 300, 100, "2400 frames"},
    };
    for (const Case& c : cases) {
        Times t;
        t.timeline.show_frames = c.frames;
        t.width = c.width;
        t.value = c.seconds;
        EXPECT_EQ(t.shown(), c.text) << c.frames << " " << c.width << " " << c.seconds;
        EXPECT_EQ(t.value, c.seconds);  // looking does not move the value
    }
}

TEST(FormatTimeValue, AnEditIsWrittenBackInSeconds) {
    Times t;
    t.timeline.show_frames = true;
    t.value = 2;
    t.enter_text("72");
    EXPECT_DOUBLE_EQ(t.value, 3);
    // Below the field's lower bound: none of the time before 0.
    t.enter_text("-12");
    EXPECT_DOUBLE_EQ(t.value, 0);

    // The timeline's own conversions, when it has them.
    t.timeline.seconds_to_frames = [](const tl::Timeline*, double s) { return s * 10 + 1; };
    t.timeline.frames_to_seconds = [](const tl::Timeline*, double f) { return (f - 1) / 10; };
    t.value = 1;
    EXPECT_EQ(t.shown(), "11.00 frames");
    t.enter_text("31");
    EXPECT_DOUBLE_EQ(t.value, 3);

    // In seconds the typed number is the value.
    t.timeline.show_frames = false;
    t.enter_text("1.25");
    EXPECT_DOUBLE_EQ(t.value, 1.25);
}

TEST(FormatTimeValue, AValuePastTheBoundsStaysUntilEdited) {
    Times t;
    t.timeline.show_frames = true;
    t.value = 2000000;
    t.move(10, 10);
    for (int i = 0; i < 3; i++) t.frame(t.body);
    EXPECT_EQ(t.value, 2000000);
    t.timeline.show_frames = false;
    for (int i = 0; i < 3; i++) t.frame(t.body);
    EXPECT_EQ(t.value, 2000000);
}

TEST(TimeValueRow, LabelThenTheFieldInTheSecondColumn) {
    Times t;
    t.row = true;
    t.value = 0.5;
    EXPECT_EQ(t.shown(10), "");  // the label column starts no edit
    EXPECT_EQ(t.shown(100), "0.500 seconds");
    t.enter_text("4", 100);
    EXPECT_DOUBLE_EQ(t.value, 4);
}

}  // namespace
