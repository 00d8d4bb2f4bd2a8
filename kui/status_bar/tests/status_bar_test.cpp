// The status bar: items left to right, the version at the right end, the
// copy of the version on a double-click.
#include <gtest/gtest.h>

#include "kui/status_bar/status_bar.h"
#include "kui/tests/kui_fixture.h"
#include "kui/windows.h"

namespace {

namespace sb = kui_status_bar;

struct H : kui_test::Harness {
    std::vector<sb::Item> items;
    std::string clipboard;
    kui::Rect bar{0, 576, 800, 24};
    H() : kui_test::Harness(kui::default_style(), true) {
        ctx->io.udata = this;
        ctx->io.set_clipboard = [](void* u, std::string_view t) { static_cast<H*>(u)->clipboard = std::string(t); };
    }
    void step(const std::function<void()>& add = [] {}, double dt = 1.0 / 60) {
        ctx->lookup.active = true;
        frame(
            [&] {
                kui::push_layout(ctx.get(), {0, 0, bar.w, 600}, {0, 0});
                add();
                kui::layout_push_rect(ctx.get(), bar);
                sb::status_bar(ctx.get(), &items, "1.2.5");
                kui::pop_layout(ctx.get());
            },
            dt);
    }
    kui::Rect text(std::string_view s) const {
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == s) return it.rect;
        return {-1, -1, 0, 0};
    }
    bool copied_shown() const {
        const kui::Window* w = kui::get_window_by_id(ctx.get(), kui::get_id(ctx.get(), "#tooltip"), kui::Widget_Flag::No_Create);
        return w && w->open && w->last_frame == ctx->current_frame;
    }
};

TEST(StatusBar, ItemsRunLeftToRightAndTheVersionSitsAtTheRightEnd) {
    H h;
    h.step();
    const kui::Rect v = h.text("1.2.5");
    ASSERT_GE(v.x, 0);
    const int32_t pad = h.ctx->style.size(kui::Size_Id::Padding_X);
    EXPECT_NEAR(v.x + v.w, 800 - pad, 1);
    h.step([&] {
        sb::add_item(&h.items, "Left Click", "Camera Rotate");
        sb::add_item(&h.items, "Camera is Locked", "");
        sb::add_item(&h.items, "MouseWheel", "Zoom In/Out");
    });
    EXPECT_TRUE(h.items.empty());
    const kui::Rect a = h.text("Left Click"), b = h.text("Camera Rotate"), c = h.text("Camera is Locked"),
                    d = h.text("MouseWheel");
    EXPECT_EQ(a.x, pad);
    EXPECT_EQ(b.x, a.x + a.w + 16 * 0 + h.ctx->style.size(kui::Size_Id::Spacing_X));
    // An item without text: its label and the 12-unit gap, no second cell.
    const int32_t sx = h.ctx->style.size(kui::Size_Id::Spacing_X);
    EXPECT_EQ(c.x, b.x + b.w + sx + 12 + sx);
    EXPECT_EQ(d.x, c.x + c.w + sx + 12 + sx);
}

TEST(StatusBar, DoubleClickOnTheVersionCopiesItAndShowsCopiedForTwoSeconds) {
    H h;
    h.step();
    const kui::Rect v = h.text("1.2.5");
    const int x = v.x + v.w / 2, y = h.bar.y + 12;
    h.move(x, y);
    h.step();
    h.press(x, y);
    h.step();
    h.release(x, y);
    h.step();
    EXPECT_TRUE(h.clipboard.empty());
    EXPECT_FALSE(h.copied_shown());
    h.press(x, y);
    h.step();
    h.release(x, y);
    EXPECT_EQ(h.clipboard, "1.2.5");
    h.move(100, 100);
    h.step();
    EXPECT_TRUE(h.copied_shown());
    h.step([] {}, 1.5);
    EXPECT_TRUE(h.copied_shown());
    h.step([] {}, 0.6);
    EXPECT_FALSE(h.copied_shown());
}

// More items than the bar holds (the camera hints of the default controls):
// those that fit run up to a gap before the version, the rest are left out,
// none drawn under the version.
TEST(StatusBar, ItemsThatDoNotFitBeforeTheVersionAreLeftOut) {
    // Bars that end at every place among the items (the harness draws up to
    // 800 pixels): each leaves room for the version whole.
    for (int width = 400; width <= 800; width += 3) {
        H h;
        h.bar.w = width;
        h.step([&] {
            sb::add_item(&h.items, "Left Click", "Camera Rotate");
            sb::add_item(&h.items, "Middle Click", "Camera Pan");
            sb::add_item(&h.items, "Right Click", "Camera Rotate First Person");
            sb::add_item(&h.items, "Right Click+W/A/S/D", "Camera Pan in X-Y plane");
            sb::add_item(&h.items, "Right Click+Q/E", "Camera Pan in Z plane");
            sb::add_item(&h.items, "Ctrl+Left Click", "Camera Zoom");
            sb::add_item(&h.items, "Camera is Locked", "");
        });
        const kui::Rect v = h.text("1.2.5");
        ASSERT_GE(v.x, 0) << "the version cut short at " << width;
        const int32_t pad = h.ctx->style.size(kui::Size_Id::Padding_X);
        EXPECT_NEAR(v.x + v.w, width - pad, 1) << width;
        EXPECT_GE(h.text("Camera Rotate").x, 0) << "the first items still show at " << width;
        EXPECT_LT(h.text("Camera is Locked").x, 0) << "the bar has no room for all at " << width;
        int drawn = 0;
        std::vector<std::string> order;
        for (const kui::Lookup_Item& it : h.ctx->lookup.items) {
            if (it.type != kui::Lookup_Item_Type::Text || it.str == "1.2.5") continue;
            drawn++;
            order.push_back(it.str);
            EXPECT_LE(it.rect.x + it.rect.w, v.x) << it.str << " runs into the version at " << width;
            EXPECT_FALSE(it.str.ends_with("...")) << it.str << " cut short at " << width;
        }
        EXPECT_GE(drawn, 4) << width;
        // The items shown are the first ones, in order: one left out takes
        // those after it along.
        const char* const all[] = {"Left Click",          "Camera Rotate",
                                   "Middle Click",        "Camera Pan",
                                   "Right Click",         "Camera Rotate First Person",
                                   "Right Click+W/A/S/D", "Camera Pan in X-Y plane",
                                   "Right Click+Q/E",     "Camera Pan in Z plane",
                                   "Ctrl+Left Click",     "Camera Zoom",
                                   "Camera is Locked"};
        for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(order[i], all[i]) << width;
    }
}

}  // namespace
