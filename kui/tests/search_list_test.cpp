// The palette-style searchable list window driven by the keyboard, and the
// searchable checklist's "Select All" on the filtered items.
#include <gtest/gtest.h>

#include "kui/search.h"
#include "kui/windows.h"
#include "text_fixture.h"

namespace {

using kui::Key;

struct Palette : kui_test::Text_Harness {
    std::vector<kui::Searchable_List_Item> items{
        {"Command Palette", "Ctrl+P", nullptr},
        {"Project Save", "", nullptr},
        {"Parameter Palette", "", nullptr},
        {"Render Image", "", nullptr},
    };
    bool open_now = false, picked = false;
    kui::Searchable_List_Item chosen{};
    std::function<void()> body = [this] {
        if (open_now) kui::toggle_popup(ctx.get(), "Command Palette");
        open_now = false;
        picked = kui::searchable_list_window(ctx.get(), "Command Palette", items, &chosen);
    };
    kui::Window* window() {
        return kui::get_window_by_id(ctx.get(), kui::get_id(ctx.get(), "Command Palette"), kui::Widget_Flag::No_Create);
    }
    kui::Searchable_List_State* list_state() {
        kui::Window* w = window();
        kui::push_id_raw(ctx.get(), w->id);
        auto [s, created] =
            kui::get_state_object_by_id<kui::Searchable_List_State>(ctx.get(), kui::get_id(ctx.get(), "#items"));
        kui::pop_id(ctx.get());
        return s;
    }
};

TEST(SearchableList, PaletteChosenByKeyboard) {
    Palette p;
    p.move(790, 590);  // the pointer rests outside the list
    p.frame(p.body);
    p.frame(p.body);
    p.open_now = true;
    p.frame(p.body);
    p.frame(p.body);
    ASSERT_NE(p.window(), nullptr);
    ASSERT_TRUE(p.window()->open);
    ASSERT_NE(p.edit().id, 0u);  // the search box has the keyboard at once
    p.type("pal", p.body);
    p.frame(p.body);
    EXPECT_EQ(p.edit().text, "pal");
    // "pal" matches the two palettes; Down moves to the second, Down again
    // wraps to the first, Up wraps back to the second.
    p.key(Key::Down, {}, p.body);
    p.key(Key::Down, {}, p.body);
    p.key(Key::Up, {}, p.body);
    for (int i = 0; i < 20; i++) p.frame(p.body);  // a resting pointer takes nothing
    p.key(Key::Return, {}, p.body);
    EXPECT_TRUE(p.picked);
    const std::string_view second = p.chosen.label;
    EXPECT_TRUE(second == "Command Palette" || second == "Parameter Palette") << second;
    EXPECT_FALSE(p.window()->open);
    p.frame(p.body);
    EXPECT_FALSE(p.picked);
    EXPECT_EQ(p.chosen.label, "");

    // Reopened: the search text is kept, the selection is the best match again.
    p.open_now = true;
    p.frame(p.body);
    p.frame(p.body);
    EXPECT_EQ(p.list_state()->search_text, "pal");
    EXPECT_EQ(p.list_state()->selected, 0);
    p.key(Key::Return, {}, p.body);
    EXPECT_TRUE(p.picked);
    EXPECT_NE(p.chosen.label, second);  // the other palette ranks first
}

// The search box is focused from the start, so one Escape closes the list
// and ends the edit; with the box let go of already, Escape still closes.
TEST(SearchableList, EscapeClosesTheListWhileItsSearchBoxIsFocused) {
    for (const bool released_first : {false, true}) {
        Palette p;
        p.move(790, 590);
        p.frame(p.body);
        p.frame(p.body);
        p.open_now = true;
        p.frame(p.body);
        p.frame(p.body);
        for (int i = 0; i < 10; i++) p.frame(p.body);
        ASSERT_NE(p.edit().id, 0u);
        if (released_first) {
            p.ctx->active_id = 0;
            p.frame(p.body);
            p.frame(p.body);
            ASSERT_TRUE(p.window()->open);
        }
        p.key(Key::Escape, {}, p.body);
        EXPECT_FALSE(p.window()->open) << released_first;
        EXPECT_EQ(p.edit().id, 0u);
    }
}

TEST(SearchableChecklist, SelectAllChangesOnlyTheShownItems) {
    kui_test::Text_Harness h;
    std::vector<kui::Checklist_Item> items{{"Noise Amount"}, {"Density"}, {"noise scale"}, {"Color"}};
    auto body = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(-300)}, true);
        kui::searchable_checklist(h.ctx.get(), items);
        kui::pop_layout(h.ctx.get());
    };
    h.frame(body);
    h.click(20, 10, body);  // into the search box
    ASSERT_NE(h.edit().id, 0u);
    h.type("noise", body);
    // "Select All" sits in the right half of the 190-pixel column.
    const int32_t w = 460, col = 190;
    const int32_t all_x = w - col + 20;
    h.click(all_x, 10, body);
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[1].checked);
    EXPECT_TRUE(items[2].checked);
    EXPECT_FALSE(items[3].checked);
    h.click(w - 20, 10, body);  // "Select None"
    EXPECT_FALSE(items[0].checked);
    EXPECT_FALSE(items[2].checked);
}

}  // namespace
