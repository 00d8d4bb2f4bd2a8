// Dropdowns (mouse, search, keys), the enumeration and stepper dropdowns and
// the submenu row, driven frame by frame through the input record.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/reflect_define.h"
#include "kui/menu.h"
#include "kui/widgets.h"
#include "kui/windows.h"
#include "kui/layout.h"
#include "scripted_fixture.h"

namespace menu_test_enums {
enum class Waveform : int32_t { None = 0, Sine = 1, Saw = 2, Pulse = 3 };
BASE_REFLECT_ENUM(Waveform, None, Sine, Saw, Pulse)
}  // namespace menu_test_enums

namespace {

using kui::Key;
namespace DB = kui::Dropdown_Bit;
namespace WF = kui::Widget_Flag;
using menu_test_enums::Waveform;

struct H : kui_test::Scripted {
    H() { area = {0, 0, 800, 600}; }
    // A 200 x 24 cell at the top left for the widget.
    void inside() override {
        kui::layout_row(c(), {kui::Unit(-200)}, {kui::Unit(-24)}, true);
        body();
    }
    kui::Window* popup_of(std::string_view label, std::string_view popup) {
        kui::push_id_raw(c(), kui::get_id(c(), label));
        const kui::Id id = kui::get_id(c(), popup);
        kui::pop_id(c());
        return kui::get_window_by_id(c(), id, WF::No_Create);
    }
    void key(Key k, std::string_view text = {}) {
        kui::input_key_down(c(), k);
        if (!text.empty()) kui::input_text_utf8(c(), text);
    }
};

const std::string_view abg[] = {"Alpha", "Beta", "Gamma"};

struct Dropdown_Run : H {
    int index = 0;
    kui::Dropdown_Result result = 0;
    std::span<const std::string_view> items = abg;
    Dropdown_Run() {
        body = [this] { result = kui::dropdown(c(), "dd", &index, items, kui::Unit(0), WF::Clickable); };
    }
    kui::Window* list() { return popup_of("dd", "#dropdown"); }
    bool open() { return list() && list()->open; }
    // Row k of the list (counting the search box when it shows).
    std::array<int, 2> row(int k) {
        const kui::Rect r = list()->rect;
        const int h = ctx->style.size(kui::Size_Id::Menu_Item_Height);
        return {r.x + 10, r.y + k * h + h / 2};
    }
    void open_list() {
        click(10, 10);
        step();
        step();
        ASSERT_TRUE(open());
    }
    kui::Dropdown_Search_State* search() {
        kui::push_id_raw(c(), kui::get_id(c(), "dd"));
        kui::push_id_raw(c(), kui::get_id(c(), "#dropdown"));
        const kui::Id id = kui::get_id(c(), "#dropdown_searchbox_state");
        kui::pop_id(c());
        kui::pop_id(c());
        return kui::get_state_object_by_id<kui::Dropdown_Search_State>(c(), id).first;
    }
    void stroke(Key k, std::string_view text = {}) {
        key(k, text);
        step();
        kui::input_key_up(c(), k);
    }
};

TEST(Dropdown, OpensOnTheLeftPressAndTogglesClosed) {
    Dropdown_Run h;
    h.move(10, 10);
    h.step();
    h.press(10, 10, kui::Mouse_Button::Right);
    h.step();
    h.release(10, 10, kui::Mouse_Button::Right);
    h.step();
    EXPECT_FALSE(h.open());
    h.press(10, 10);
    h.step();
    EXPECT_TRUE(h.open());  // on the press, before the release
    h.release(10, 10);
    h.step();
    h.press(10, 10);
    h.step();
    h.release(10, 10);
    h.step();
    EXPECT_FALSE(h.open());
}

TEST(Dropdown, MouseChoiceReportsAndCloses) {
    Dropdown_Run h;
    h.open_list();
    const auto g = h.row(2);
    h.click(g[0], g[1]);
    EXPECT_EQ(h.result, DB::Chosen | DB::Changed);
    EXPECT_EQ(h.index, 2);
    h.step();
    EXPECT_FALSE(h.open());
    // Choosing the current row again reports 1 only.
    h.open_list();
    h.click(g[0], g[1]);
    EXPECT_EQ(h.result, DB::Chosen);
    EXPECT_EQ(h.index, 2);
}

TEST(Dropdown, PressDragReleasePicksTheRow) {
    Dropdown_Run h;
    h.move(10, 10);
    h.step();
    h.press(10, 10);
    h.step();
    h.step();
    const auto b = h.row(1);
    h.move(b[0], b[1]);
    h.step();
    h.step();
    h.release(b[0], b[1]);
    h.step();
    EXPECT_EQ(h.index, 1);
    EXPECT_EQ(h.result, DB::Chosen | DB::Changed);
}

TEST(Dropdown, TypingFiltersAndEnterCloses) {
    Dropdown_Run h;
    h.open_list();
    h.key(Key::B, "b");
    h.step();
    kui::input_key_up(h.c(), Key::B);
    EXPECT_EQ(h.index, 1);  // the best match at once
    EXPECT_EQ(h.result, 0u);
    h.step();
    h.step();
    // The search box and one row: only Beta.
    const int mh = h.ctx->style.size(kui::Size_Id::Menu_Item_Height);
    EXPECT_EQ(h.list()->panel.content_size[1], 2 * mh);
    kui::Dropdown_Search_State* s = h.search();
    EXPECT_EQ(s->text, "b");
    h.key(Key::Return);
    h.step();
    kui::input_key_up(h.c(), Key::Return);
    EXPECT_EQ(h.result, 0u);
    h.step();
    EXPECT_FALSE(h.open());
    EXPECT_EQ(h.index, 1);
    // Opened again, the box is hidden and the list unfiltered; the text stays.
    h.open_list();
    h.step();
    EXPECT_EQ(h.list()->panel.content_size[1], 3 * mh);
    EXPECT_EQ(s->text, "b");
}

TEST(Dropdown, TheSearchBoxEditsAtTheCaret) {
    Dropdown_Run h;
    h.open_list();
    h.stroke(Key::B, "b");
    h.stroke(Key::T, "t");
    h.stroke(Key::Left);
    h.stroke(Key::E, "e");
    h.step();
    EXPECT_EQ(h.search()->text, "bet");
    EXPECT_EQ(h.index, 1);  // Beta
    // Backspace takes the character before the caret, not the last one.
    h.stroke(Key::Backspace);
    h.step();
    EXPECT_EQ(h.search()->text, "bt");
    EXPECT_TRUE(h.open());
}

TEST(Dropdown, UpAndDownWrapAndModifiersBlock) {
    struct Case {
        int start;
        Key key;
        bool ctrl;
        int expected;
    } cases[] = {
        {2, Key::Down, false, 0}, {0, Key::Up, false, 2}, {1, Key::Down, false, 2},
        {2, Key::Down, true, 2},  {0, Key::Up, true, 0},
    };
    for (const Case& k : cases) {
        Dropdown_Run h;
        h.index = k.start;
        h.open_list();
        if (k.ctrl) h.key(Key::Left_Ctrl);
        h.key(k.key);
        h.step();
        EXPECT_EQ(h.index, k.expected) << k.start << " " << int(k.key) << " " << k.ctrl;
        EXPECT_EQ(h.result, 0u);
    }
}

TEST(Dropdown, FilteredDownFromAnIndexOutsideTheMatches) {
    const std::string_view items[] = {"Alpha", "Beta", "Gamma", "Delta"};
    Dropdown_Run h;
    h.items = items;
    h.open_list();
    h.key(Key::E, "e");
    h.step();
    kui::input_key_up(h.c(), Key::E);
    // Ranking of the matches as the list draws them.
    std::vector<std::pair<int, int>> ranked;
    for (int j = 0; j < 4; j++) {
        auto m = kui::fuzzy_match(items[j], "e", &base::temp_arena());
        if (m.matched) ranked.push_back({m.score, j});
    }
    ASSERT_EQ(ranked.size(), 2u);
    std::stable_sort(ranked.begin(), ranked.end(), [](auto a, auto b) { return a.first > b.first; });
    EXPECT_EQ(h.index, ranked[0].second);
    h.index = 0;  // Alpha is not among the matches
    h.key(Key::Down);
    h.step();
    EXPECT_EQ(h.index, ranked[1].second);
    h.key(Key::Down);
    h.step();
    EXPECT_EQ(h.index, ranked[0].second);  // wraps past the last match
}

TEST(Dropdown, EnumClampsUnknownValues) {
    H h;
    Waveform w = Waveform::Saw;
    kui::Dropdown_Result r = 0;
    h.body = [&] { r = kui::dropdown_enum(h.c(), "wave", &w, kui::Unit(0), WF::Clickable | WF::Square_Corners); };
    h.step();
    EXPECT_EQ(w, Waveform::Saw);
    // A value from a newer file: shown as unknown, kept, no out-of-range read.
    w = Waveform(57);
    h.step();
    EXPECT_EQ(int(w), 57);
    // Opening the list and pressing Down picks the first real value.
    h.click(10, 10);
    h.step();
    h.key(Key::Down);
    h.step();
    EXPECT_EQ(w, Waveform::None);
    h.key(Key::Up);
    h.step();
    EXPECT_EQ(w, Waveform::Pulse);
}

TEST(Dropdown, AnIndexOutsideTheItemsShowsUnknown) {
    Dropdown_Run h;
    h.index = 7;
    h.step();
    EXPECT_TRUE(h.drew_text("Unknown"));
    EXPECT_EQ(h.index, 7);  // kept until a row is chosen
    h.open_list();
    h.key(Key::Down);
    h.step();
    EXPECT_EQ(h.index, 0);  // wraps into the items
}

TEST(Dropdown, StepperWrapsAndShowsCustom) {
    const std::string_view presets[] = {"Low", "Medium", "High"};
    struct Case {
        int start;
        bool left;
        int expected;
    } cases[] = {{-1, true, 2}, {-1, false, 0}, {0, true, 2}, {2, false, 0}, {1, false, 2}, {1, true, 0}};
    for (const Case& k : cases) {
        H h;
        int index = k.start;
        kui::Dropdown_Result r = 0;
        h.body = [&] { r = kui::preset_stepper_dropdown(h.c(), "q", &index, presets); };
        const int s = h.ctx->style.size(kui::Size_Id::Height);
        const int x = k.left ? s / 2 : 200 - s / 2;
        h.click(x, 10);
        EXPECT_EQ(index, k.expected) << k.start << k.left;
        EXPECT_EQ(r, DB::Chosen | DB::Changed);
    }
    H h;
    int index = -1;
    h.body = [&] { kui::preset_stepper_dropdown(h.c(), "q", &index, presets); };
    h.step();
    EXPECT_TRUE(h.drew_text("Custom"));
}

// The "Multi" button is filled with the selection's colour at half its
// alpha, and the style's colours are as before after it.
TEST(Dropdown, MultiPlaceholderTakesTheSelectionColourAtHalfAlpha) {
    H h;
    uint32_t fill = 0;
    h.body = [&] {
        const size_t before = h.prims().size();
        kui::dropdown_multi_placeholder(h.c(), "#modes");
        const std::vector<kui_test::Prim> prims = h.prims();
        ASSERT_GT(prims.size(), before);
        fill = prims[before].u32(16);
    };
    h.step();
    kui_renderer::Color selected = h.ctx->style.color(kui::Color_Id::Selected);
    selected.a = uint8_t(selected.a * 0.5);
    EXPECT_EQ(fill, kui_renderer::color_word(selected));
    EXPECT_NE(fill, kui_renderer::color_word(h.ctx->style.color(kui::Color_Id::Widget)));
    EXPECT_EQ(h.ctx->color_stack.size(), 0u);
}

TEST(Dropdown, MultiPlaceholderAndCompactPopupButtonToggleTheirPopups) {
    H h;
    const std::string_view modes[] = {"Add", "Mix"};
    int index = 0;
    kui::Rect compact{};
    h.body = [&] {
        kui::dropdown_multi_placeholder(h.c(), "#modes");
        kui::dropdown_menu_items(h.c(), "#modes", &index, modes, kui::Unit(0));
        kui::layout_row(h.c(), {}, {kui::Unit(-24)}, true);
        kui::labeled_dropdown_popup(h.c(), "View##v", "#view", "");
        compact = h.ctx->last_rect;
    };
    h.step();
    EXPECT_TRUE(h.drew_text("Multi"));
    EXPECT_TRUE(h.drew_text("View"));
    // The compact button is as wide as its label in the small font plus the padding.
    const int pad = h.ctx->style.size(kui::Size_Id::Padding_X);
    EXPECT_EQ(compact.w, kui::text_width("View", h.ctx->style.font(kui::Font_Id::Font_Small)) + 2 * pad);
    auto window = [&](std::string_view name) {
        return kui::get_window_by_id(h.c(), kui::get_id(h.c(), name), WF::No_Create);
    };
    h.click(10, 10);
    ASSERT_NE(window("#modes"), nullptr);
    EXPECT_TRUE(window("#modes")->open);
    h.click(10, 10);  // pressed again while open: closed
    EXPECT_FALSE(window("#modes")->open);
    h.click(compact.x + 3, compact.y + compact.h / 2);
    ASSERT_NE(window("#view"), nullptr);
    EXPECT_TRUE(window("#view")->open);
}

struct Menu_Run : H {
    kui::Rect anchor{100, 100, 120, 20};
    bool sub_begun = false;
    Menu_Run() {
        body = [this] {
            ctx->last_rect = anchor;
            if (kui::begin_popup(c(), "menu", kui::Unit(0))) {
                kui::button_with_detail(c(), "First", {}, {}, WF::Clickable | WF::Square_Corners);
                sub_begun = kui::begin_submenu(c(), "More", "");
                if (sub_begun) {
                    kui::button_with_detail(c(), "Inner", {}, {}, WF::Clickable | WF::Square_Corners);
                    kui::end_popup(c());
                }
                kui::end_popup(c());
            }
        };
    }
    kui::Window* win(std::string_view label) {
        return kui::get_window_by_id(c(), kui::get_id(c(), label), WF::No_Create);
    }
    kui::Window* sub() {
        kui::push_id_raw(c(), win("menu")->id);
        kui::Window* w = win("More");
        kui::pop_id(c());
        return w;
    }
    // The menu's second row (the submenu row).
    std::array<int, 2> more_row() {
        const kui::Rect r = win("menu")->rect;
        const int h = ctx->style.size(kui::Size_Id::Menu_Item_Height);
        return {r.x + 10, r.y + h + h / 2};
    }
    void open_menu() {
        move(anchor.x + 5, anchor.y + 5);
        press(anchor.x + 5, anchor.y + 5);
        frame([&] { kui::toggle_popup(c(), "menu"); });
        release(anchor.x + 5, anchor.y + 5);
        step();
        step();
    }
};

// Rows asked narrower than an entry needs widen to its label, icon and
// detail in this font, submenus included; once the long entry is gone the
// rows come back to the asked width.
TEST(Menu, RowsWidenToShowEveryEntryWholeAndComeBack) {
    kui_test::Scripted h(true);
    const kui::Rect anchor{100, 100, 20, 20};
    bool long_entries = true, sub_open = false;
    kui::Rect first{}, submenu_row{}, inner{};
    h.body = [&] {
        h.ctx->last_rect = anchor;
        if (!kui::begin_popup(h.c(), "menu", kui::Unit(40))) return;
        kui::button_with_detail(h.c(), "Short", {}, {}, WF::Clickable);
        first = h.ctx->last_rect;
        if (long_entries) {
            kui::button_with_detail(h.c(), "A rather long entry label", "Ctrl+Shift+U", {}, WF::Clickable);
            kui::button_with_detail(h.c(), "Downstream and more", {}, "select_downstream", WF::Clickable);
        }
        sub_open = kui::begin_submenu(h.c(), "Submenu with a long name", "");
        submenu_row = h.ctx->last_rect;
        if (sub_open) {
            kui::layout_row(h.c(), {kui::Unit(-kui::menu_row_width(h.c(), kui::Unit(30)))},
                            {kui::Unit(kui::Size_Id::Menu_Item_Height)}, true);
            kui::button_with_detail(h.c(), "Inner entry that is long", "Alt+X", "select_upstream", WF::Clickable);
            inner = h.ctx->last_rect;
            kui::end_popup(h.c());
        }
        kui::end_popup(h.c());
    };
    h.move(anchor.x + 5, anchor.y + 5);
    h.frame([&] { kui::toggle_popup(h.c(), "menu"); });
    // The window follows its rows a frame later.
    for (int i = 0; i < 4; i++) h.step();
    for (const char* label :
         {"Short", "A rather long entry label", "Ctrl+Shift+U", "Downstream and more", "Submenu with a long name"})
        EXPECT_TRUE(h.drew_text(label)) << label;
    // The long label and its detail side by side, not overlapping.
    const kui::Lookup_Item* label = h.text_item("A rather long entry label");
    const kui::Lookup_Item* detail = h.text_item("Ctrl+Shift+U");
    ASSERT_TRUE(label && detail);
    EXPECT_LT(label->rect.x + label->rect.w, detail->rect.x);
    EXPECT_EQ(first.w, submenu_row.w) << "one column";
    EXPECT_GT(first.w, kui::unit_to_pixels(h.c(), kui::Unit(40)));
    // The submenu's own rows widen too.
    h.move(submenu_row.x + 5, submenu_row.y + submenu_row.h / 2);
    for (int i = 0; i < 5; i++) h.step();
    ASSERT_TRUE(sub_open);
    EXPECT_TRUE(h.drew_text("Inner entry that is long"));
    EXPECT_TRUE(h.drew_text("Alt+X"));
    EXPECT_GT(inner.w, kui::unit_to_pixels(h.c(), kui::Unit(30)));
    // Without the long entries the rows are as wide as the longest left.
    long_entries = false;
    h.move(first.x + 5, first.y + 5);
    for (int i = 0; i < 4; i++) h.step();
    const int32_t needed =
        kui::menu_entry_width(h.c(), "Submenu with a long name", {}, false, submenu_row.h) + submenu_row.h;
    EXPECT_EQ(first.w, needed);
}

TEST(Submenu, OpensOnHoverBesideItsRowAndClosesOnRelease) {
    Menu_Run h;
    h.open_menu();
    const auto m = h.more_row();
    h.move(m[0], m[1]);
    h.step();
    h.step();
    h.step();
    ASSERT_NE(h.sub(), nullptr);
    EXPECT_TRUE(h.sub_begun);
    const kui::Rect menu = h.win("menu")->rect;
    const int div = h.ctx->style.size(kui::Size_Id::Divider);
    EXPECT_EQ(h.sub()->rect.x, menu.x + menu.w + div);  // to the right: there is room
    EXPECT_EQ(h.sub()->rect.y, menu.y + h.ctx->style.size(kui::Size_Id::Menu_Item_Height));  // the row's top
    // Moving into the submenu keeps it open.
    const kui::Rect s = h.sub()->rect;
    h.move(s.x + 5, s.y + 5);
    h.step();
    h.step();
    EXPECT_TRUE(h.sub()->open);
    EXPECT_TRUE(h.win("menu")->open);
    // Any release closes it (the right button here).
    h.press(s.x + 5, s.y + 5, kui::Mouse_Button::Right);
    h.step();
    h.release(s.x + 5, s.y + 5, kui::Mouse_Button::Right);
    h.step();
    h.step();
    EXPECT_FALSE(h.sub()->open);
}

TEST(Submenu, NearTheRightEdgeOpensToTheLeft) {
    Menu_Run h;
    h.anchor = {800 - 150, 100, 120, 20};
    h.open_menu();
    const auto m = h.more_row();
    h.move(m[0], m[1]);
    for (int i = 0; i < 4; i++) h.step();
    ASSERT_NE(h.sub(), nullptr);
    const kui::Rect menu = h.win("menu")->rect;
    const int div = h.ctx->style.size(kui::Size_Id::Divider);
    EXPECT_EQ(h.sub()->rect.x, menu.x - h.sub()->rect.w - div);
    EXPECT_GT(h.sub()->rect.w, 0);
}

TEST(Submenu, LeavingTheRowAwayFromTheSubmenuClosesIt) {
    Menu_Run h;
    h.open_menu();
    const auto m = h.more_row();
    h.move(m[0], m[1]);
    for (int i = 0; i < 3; i++) h.step();
    ASSERT_TRUE(h.sub()->open);
    // Up onto the first row, on the far side from the submenu.
    const kui::Rect menu = h.win("menu")->rect;
    h.move(menu.x + 5, menu.y + 3);
    h.step();
    h.step();
    EXPECT_FALSE(h.sub()->open);
    EXPECT_TRUE(h.win("menu")->open);
}

}  // namespace

namespace {

// Input as the platform layer queues it: a press and its release that came
// during one slow frame, and the pointer's motion before them.
void queue_button(kui::Context* ctx, std::array<int32_t, 2> at, bool down) {
    kui::Input_Event e;
    e.kind = kui::Input_Event_Kind::Mouse_Button;
    e.button = kui::Mouse_Button::Left;
    e.down = down;
    e.pos = at;
    kui::queue_input(ctx, e);
}

void queue_motion(kui::Context* ctx, std::array<int32_t, 2> at) {
    kui::Input_Event e;
    e.kind = kui::Input_Event_Kind::Mouse_Position;
    e.pos = at;
    kui::queue_input(ctx, e);
}

std::array<int32_t, 2> centre(const kui::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

}  // namespace

// A quick click (the press and the release queued together, taken a frame
// apart) acts on every kind of menu entry: rows of a menu, an entry of its
// submenu and a dropdown's item, whether the pointer rested on the entry or
// came with the click.
TEST(Menu, AQuickClickOnAnEntryAlwaysActs) {
    H h;
    kui::Rect opener{}, beta{}, more{}, inner{}, list_button{};
    std::map<std::string, int> pressed;
    int index = 0;
    const std::string_view items[] = {"Low", "Medium", "High"};
    std::map<std::string, kui::Rect> item_rects;
    h.body = [&] {
        if (kui::dropdown_button(h.c(), "Menu", {}, false, 0) & kui::Interaction_Bit::Pressed)
            kui::toggle_popup(h.c(), "menu");
        opener = h.ctx->last_rect;
        if (kui::begin_popup(h.c(), "menu", kui::Unit(0))) {
            for (const char* label : {"Alpha", "Beta"}) {
                if (kui::button_with_detail(h.c(), label, "Ctrl+B", {}, WF::Clickable | WF::Square_Corners) &
                    kui::Interaction_Bit::Pressed)
                    pressed[label]++;
                if (std::string_view(label) == "Beta") beta = h.ctx->last_rect;
            }
            const bool sub = kui::begin_submenu(h.c(), "More", "");
            more = h.ctx->last_rect;
            if (sub) {
                if (kui::button_with_detail(h.c(), "Inner", {}, {}, WF::Clickable | WF::Square_Corners) &
                    kui::Interaction_Bit::Pressed)
                    pressed["Inner"]++;
                inner = h.ctx->last_rect;
                kui::end_popup(h.c());
            }
            kui::end_popup(h.c());
        }
        kui::layout_row(h.c(), {kui::Unit(-200)}, {kui::Unit(-24)}, true);
        h.ctx->last_rect = {300, 10, 200, 24};
        kui::layout_push_rect(h.c(), {300, 10, 200, 24});
        const kui::Id list = kui::get_id(h.c(), "Quality");
        kui::push_id_raw(h.c(), list);
        if (kui::dropdown_button(h.c(), items[size_t(index)], {}, true, 0) & kui::Interaction_Bit::Pressed)
            kui::toggle_popup(h.c(), "#dropdown");
        list_button = h.ctx->last_rect;
        if (kui::begin_popup(h.c(), "#dropdown", kui::Unit(0))) {
            for (int j = 0; j < 3; j++) {
                kui::dropdown_menu_item(h.c(), items[size_t(j)], j, &index, {});
                item_rects[std::string(items[size_t(j)])] = h.ctx->last_rect;
            }
            kui::end_popup(h.c());
        }
        kui::pop_id(h.c());
    };
    const auto run = [&](int frames) {
        for (int i = 0; i < frames; i++) {
            kui::apply_input_queue(h.c(), true);
            h.step();
        }
    };
    const auto menu_open = [&] {
        kui::Window* w = kui::get_window_by_id(h.c(), kui::get_id(h.c(), "menu"), WF::No_Create);
        return w && w->open;
    };
    h.step();
    h.move(5, 5);
    run(2);
    kui_test::queue_quick_click(h.c(), centre(opener));
    run(4);
    ASSERT_TRUE(menu_open());

    // The pointer comes with the click.
    kui_test::queue_quick_click(h.c(), centre(beta));
    run(4);
    EXPECT_EQ(pressed["Beta"], 1) << "the pointer came with the click";
    EXPECT_FALSE(menu_open());

    // The pointer rested on the entry: press and release only.
    kui_test::queue_quick_click(h.c(), centre(opener));
    run(4);
    ASSERT_TRUE(menu_open());
    queue_motion(h.c(), centre(beta));
    run(3);
    queue_button(h.c(), centre(beta), true);
    queue_button(h.c(), centre(beta), false);
    run(4);
    EXPECT_EQ(pressed["Beta"], 2) << "the pointer rested on the entry";

    // An entry of the submenu, the pointer coming from its row.
    kui_test::queue_quick_click(h.c(), centre(opener));
    run(4);
    queue_motion(h.c(), {more.x + 5, more.y + more.h / 2});
    run(4);
    ASSERT_GT(inner.w, 0);
    kui_test::queue_quick_click(h.c(), centre(inner));
    run(4);
    EXPECT_EQ(pressed["Inner"], 1) << "the submenu's entry";

    // A dropdown's item.
    for (const char* item : {"High", "Low", "Medium"}) {
        kui_test::queue_quick_click(h.c(), centre(list_button));
        run(4);
        kui_test::queue_quick_click(h.c(), centre(item_rects[item]));
        run(4);
        EXPECT_EQ(items[size_t(index)], item);
    }
    EXPECT_EQ(pressed["Alpha"], 0);

    // The menu opened and its entry clicked within one slow frame.
    kui_test::queue_quick_click(h.c(), centre(opener));
    kui_test::queue_quick_click(h.c(), centre(beta));
    run(8);
    EXPECT_EQ(pressed["Beta"], 3) << "opened and clicked in one frame";
    EXPECT_FALSE(menu_open());
}
