// The colour channel rows: typed and dragged channels written back within
// their ranges.
#include <gtest/gtest.h>

#include "kui/color_convert.h"
#include "text_fixture.h"

namespace {

using kui::Key;

// Cells: a label 40 pixels wide, the number 50, the slider 300.
struct Row : kui_test::Text_Harness {
    std::array<double, 4> rgba{0.5, 0.25, 1, 1};
    std::array<double, 3> hsv{0.5, 0.5, 0.5};
    int channel = 0;
    bool use_hsv = false;
    std::function<void()> body = [this] {
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui::layout_row(ctx.get(), {kui::Unit(-40), kui::Unit(-50), kui::Unit(-300)}, {kui::Unit(-24)}, true);
        if (use_hsv)
            kui::hsv_channel_slider(ctx.get(), "H", &hsv, channel);
        else
            kui::rgba_channel_slider(ctx.get(), "R", &rgba, channel);
        kui::pop_layout(ctx.get());
    };
    void type_value(std::string_view text) {
        click(60, 10, body);
        frame(body);
        key(Key::A, {Key::Left_Ctrl}, body);
        type(text, body);
        key(Key::Return, {}, body);
        frame(body);
    }
    int slider_x() const { return 40 + 50 + 2 * ctx->style.size(kui::Size_Id::Spacing_X); }
    // Returns the channel's value while the pointer is held at x.
    double drag_to(int x) {
        move(200, 10);
        frame(body);
        frame(body);
        press(200, 10);
        frame(body);
        move(x, 10);
        frame(body);
        const double held = use_hsv ? hsv[size_t(channel)] : rgba[size_t(channel)];
        release(x, 10);
        frame(body);
        return held;
    }
};

TEST(ChannelSliders, RgbaTypedAndDragged) {
    Row r;
    r.frame(r.body);
    r.type_value("300");
    EXPECT_EQ(r.rgba[0], 1);
    r.drag_to(-50);  // past the left edge
    EXPECT_EQ(r.rgba[0], 0);
    r.drag_to(r.slider_x() + 150);
    EXPECT_NEAR(r.rgba[0], 0.5, 1e-12);
    EXPECT_EQ(r.rgba[1], 0.25);  // the other channels are kept
}

TEST(ChannelSliders, HsvRangesAndTheLowerLimit) {
    Row r;
    r.use_hsv = true;
    r.frame(r.body);
    r.type_value("360");
    EXPECT_NEAR(r.hsv[0], 359.99 / 360, 1e-12);
    EXPECT_EQ(r.drag_to(900), 1.0);
    r.channel = 1;
    r.drag_to(-50);
    EXPECT_EQ(r.hsv[1], 0.001);
    r.type_value("0");
    EXPECT_EQ(r.hsv[1], 0.001);
}

}  // namespace
