// Splitters, section headers and collapsible headers, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "kui/icons.h"
#include "kui/menu.h"
#include "kui/section.h"
#include "scripted_fixture.h"

namespace {

struct H : kui_test::Scripted {
    H() : kui_test::Scripted(true) {
        area = {0, 0, 400, 300};
        ctx->style.sizes[size_t(kui::Size_Id::Divider)] = 4;
    }
};

struct Split : H {
    kui::Rect first, second;
    double x = 0.5;
    bool from_end = false;
    double* value = nullptr;
    Split() {
        body = [this] {
            kui::splitter(c(), "split", x, from_end, value, false);
            first = kui::layout_next(c());
            second = kui::layout_next(c());
        };
    }
    void drag(int from, int to) {
        move(from, 50);
        step();
        step();
        press(from, 50);
        step();
        move(to, 50);
        step();
        release(to, 50);
        step();
    }
};

TEST(Splitter, HalfOf400WithDivider4) {
    Split h;
    h.step();
    EXPECT_EQ(h.first, (kui::Rect{0, 0, 196, 300}));
    EXPECT_EQ(h.second, (kui::Rect{200, 0, 200, 300}));
}

TEST(Splitter, DragClampsAndDoubleClickRestores) {
    Split h;
    double v = 0.8;
    h.x = 0.8;
    h.value = &v;
    h.step();
    EXPECT_EQ(h.first.w, 316);  // trunc(0.8 x 400) - 4
    h.drag(318, 0);
    EXPECT_DOUBLE_EQ(v, 0.05);
    EXPECT_EQ(h.first.w, 16);
    const int bar = h.first.w + 2;
    h.drag(bar, 399);
    EXPECT_DOUBLE_EQ(v, 0.95);
    // Double click on the handle.
    const int at = h.first.w + 2;
    h.move(at, 50);
    h.step();
    h.step();
    for (int i = 0; i < 2; i++) {
        h.press(at, 50);
        h.step(0.05);
        h.release(at, 50);
        h.step(0.05);
    }
    EXPECT_DOUBLE_EQ(v, 0.8);
    h.step();  // the cells follow from the next frame
    EXPECT_EQ(h.first.w, 316);
}

TEST(Splitter, StoredZeroShowsAtFivePercentAndFixedSizes) {
    {
        Split h;
        double v = 0;
        h.value = &v;
        h.step();
        EXPECT_EQ(h.first.w, 20 - 4);
        EXPECT_DOUBLE_EQ(v, 0.05);
    }
    struct Case {
        double x;
        bool from_end;
        double scale;
        int first_w;
    } cases[] = {{280, false, 1.0, 280}, {280, false, 1.5, 420 - 0}, {280, true, 1.0, 120}, {-50, false, 2.0, 50}};
    for (const Case& k : cases) {
        Split h;
        h.area = {0, 0, 400, 300};
        h.ctx->style.scale = k.scale;
        h.x = k.x;
        h.from_end = k.from_end;
        h.step();
        EXPECT_EQ(h.first.w, k.first_w) << k.x << " " << k.from_end;
        // A fixed split shows no handle: hovering the bar changes nothing.
        if (k.x > 1) {
            h.move(h.first.w + 1, 10);
            h.step();
            h.step();
            EXPECT_EQ(h.ctx->io.mouse_cursor, kui::Mouse_Cursor::Default);
        }
    }
}

struct Section : H {
    std::string text;
    bool with_search = true;
    std::vector<kui::Section_Button> buttons;
    int64_t result = 0;
    uint16_t pressed = 0;
    kui::Rect title;
    std::vector<int32_t> column_widths;
    Section() {
        body = [this] {
            result = kui::begin_section(c(), "sec", with_search ? &text : nullptr, buttons, &pressed);
            title = kui::layout_next(c());
            kui::pop_id(c());
        };
    }
    kui::Id box_id() {
        kui::push_id_raw(c(), kui::get_id(c(), "sec"));
        const kui::Id id = kui::get_id_ptr(c(), &text);
        kui::pop_id(c());
        return id;
    }
    bool search_open() {
        kui::push_id_raw(c(), kui::get_id(c(), "sec"));
        const kui::Id id = kui::get_id(c(), "#search");
        kui::pop_id(c());
        auto b = kui::get_state(c(), id, kui::Basic(false));
        return std::get<bool>(b);
    }
};

TEST(SectionHeader, ColumnsWithClosedAndOpenSearch) {
    Section h;
    h.step();
    // 18, fill, 20, 4 while closed.
    EXPECT_EQ(h.title, (kui::Rect{18, 0, 400 - 18 - 20 - 4, 24}));
    // The search command opens the box and focuses it in the same frame.
    kui::perform_shortcut(h.c(), "search-section");
    h.step();
    EXPECT_TRUE(h.search_open());
    EXPECT_EQ(h.ctx->active_id, h.box_id());
    h.step();
    EXPECT_EQ(h.title, (kui::Rect{18, 0, 400 - 18 - 172 - 4, 24}));
    // Typing keeps it; a press elsewhere with text keeps it open.
    kui::input_text_utf8(h.c(), "ab");
    h.step();
    EXPECT_EQ(h.text, "ab");
    h.move(100, 200);
    h.press(100, 200);
    h.step();
    h.release(100, 200);
    h.step();
    EXPECT_TRUE(h.search_open());
    // Emptied and unfocused: closed again.
    h.text.clear();
    h.step();
    EXPECT_FALSE(h.search_open());
    h.step();
    EXPECT_EQ(h.title.w, 400 - 18 - 20 - 4);
}

TEST(SectionHeader, SearchButtonFocusesAtOnceAndButtonsReport) {
    Section h;
    h.buttons = {{"add", "Add"}, {"close", ""}};
    h.step();
    // Columns 18, fill, 20 (search), 20, 20, 4.
    EXPECT_EQ(h.title.w, 400 - 18 - 20 - 20 - 20 - 4);
    const int search_x = 18 + h.title.w + 10;
    h.click(search_x, 10);
    EXPECT_TRUE(h.search_open());
    EXPECT_EQ(h.ctx->active_id, h.box_id());
    EXPECT_EQ(h.pressed, 0);
    // Button 1 (the second icon, after the open 172 search cell).
    h.step();
    const int b1 = 18 + h.title.w + 172 + 20 + 10;
    h.click(b1, 10);
    EXPECT_EQ(h.result, 1);
    EXPECT_EQ(h.pressed, 1);
    h.step();
    EXPECT_EQ(h.pressed, 0);
    // The grip reports -1 on its press.
    h.move(5, 10);
    h.step();
    h.step();
    h.press(5, 10);
    h.step();
    EXPECT_EQ(h.result, -1);
    EXPECT_EQ(h.pressed, 1);
}

struct Header : H {
    bool open = false;
    bool default_open = true;
    kui::Widget_Flags flags = kui::Widget_Flag::Clickable;
    std::string popup;
    kui::Rect body_rect;
    Header() {
        body = [this] {
            kui::layout_row(c(), {kui::Unit(0)}, {kui::Unit(-24)}, true);
            open = kui::collapsible_header(c(), "Header", "", default_open, {}, nullptr, popup, flags);
            if (open) {
                kui::layout_row(c(), {kui::Unit(0)}, {kui::Unit(-24)}, true);
                body_rect = kui::layout_next(c());
                kui::pop_id(c());
                kui::pop_layout(c());
            }
        };
    }
};

TEST(CollapsibleHeader, DefaultOpenToggleAndIndent) {
    Header h;
    h.step();
    EXPECT_TRUE(h.open);
    EXPECT_TRUE(h.drew_icon("minimize_cell"));
    EXPECT_EQ(h.body_rect.x, h.ctx->style.size(kui::Size_Id::Treenode_Indent) +
                                 h.ctx->style.size(kui::Size_Id::Spacing_X));
    h.click(50, 10);
    h.step();
    EXPECT_FALSE(h.open);
    EXPECT_TRUE(h.drew_icon("expand_cell"));
}

TEST(CollapsibleHeader, LockedIsClosedAndIgnoresClicks) {
    Header h;
    h.step();
    EXPECT_TRUE(h.open);
    h.flags = 0x20000;
    h.step();
    EXPECT_FALSE(h.open);
    EXPECT_TRUE(h.drew_icon("blank"));
    h.click(50, 10);
    EXPECT_FALSE(h.open);
    // Unlocked again, the stored flag was overwritten: closed.
    h.flags = kui::Widget_Flag::Clickable;
    h.step();
    EXPECT_FALSE(h.open);
}

TEST(CollapsibleHeader, RightClickOpensThePopupAtTheMouse) {
    Header h;
    h.popup = "header_menu";
    h.click(60, 12, kui::Mouse_Button::Right);
    kui::Window* w = kui::get_window_by_id(h.c(), kui::get_id(h.c(), "header_menu"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->open);
    EXPECT_EQ(w->rect.x, 60);
    EXPECT_EQ(w->rect.y, 12);
    EXPECT_TRUE(h.open);  // a right click does not toggle
}

}  // namespace
