// The text edit and the text box, driven through the input record frame by
// frame: caret moves, undo grouping, clipboard, number stepping, Enter and
// Tab, the clear button, dropped files, the password mask and the end of an
// edit whose box is no longer drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "kui/clipboard.h"
#include "kui/labels.h"
#include "kui/textbox.h"
#include "kui/windows.h"
#include "text_fixture.h"

namespace {

using kui::Key;
using kui::Text_Edit_Move;
namespace F = kui::Widget_Flag;
namespace IB = kui::Interaction_Bit;

struct Box : kui_test::Text_Harness {
    std::string s;
    kui::Rect rect{20, 20, 300, 30};
    kui::Widget_Flags flags = 0;
    kui::Id id = 77;
    kui::Interaction last = 0;
    std::function<void()> body = [this] { last = kui::textbox_raw(ctx.get(), id, rect, &s, "hint", flags); };

    void focus() { click(rect.x + 10, rect.y + 10, body); }
    void press_key(Key k, std::initializer_list<Key> mods = {}, double dt = 1.0 / 60) { key(k, mods, body, dt); }
    void type_text(std::string_view t, double dt = 1.0 / 60) { type(t, body, dt); }
    std::array<int64_t, 2> sel() { return edit().selection; }
};

// A multi-line box of 300 x 120 holding the text.
struct Multiline_Box : Box {
    explicit Multiline_Box(std::string_view text, kui::Widget_Flags more = 0) {
        flags = F::Multiline | more;
        rect = {20, 20, 300, 120};
        s = text;
    }
};

kui::Text_Edit_State state_with(std::string_view text) {
    kui::Text_Edit_State s;
    s.text = text;
    return s;
}

TEST(TextEditMoves, WordAndCharacterBoundaries) {
    struct Case {
        const char* text;
        int64_t from;
        Text_Edit_Move move;
        int64_t to;
    } cases[] = {
        {"foo_bar.baz", 11, Text_Edit_Move::Word_Left, 8},
        {"foo_bar.baz", 8, Text_Edit_Move::Word_Left, 7},
        {"foo_bar.baz", 7, Text_Edit_Move::Word_Left, 0},
        {"one  two", 0, Text_Edit_Move::Word_Right, 3},
        {"one  two", 3, Text_Edit_Move::Word_Right, 8},
        {"one  two", 8, Text_Edit_Move::Word_Left, 5},
        {"one  two", 5, Text_Edit_Move::Word_Left, 0},
        {"a+=b", 0, Text_Edit_Move::Word_Right, 1},
        {"a+=b", 1, Text_Edit_Move::Word_Right, 3},
        {"a+=b", 4, Text_Edit_Move::Word_Left, 3},
        {"a+=b", 3, Text_Edit_Move::Word_Left, 1},
        {"   ", 3, Text_Edit_Move::Word_Left, 0},
        {"x\xe2\x82\xacy", 4, Text_Edit_Move::Left, 1},  // the euro sign is one step
        {"x\xe2\x82\xacy", 1, Text_Edit_Move::Right, 4},
        {"x\xe2\x82\xacy", 99, Text_Edit_Move::Right, 5},
        {"x\xe2\x82\xacy", -4, Text_Edit_Move::Left, 0},
        {"\xc3\xa9t\xc3\xa9 x", 0, Text_Edit_Move::Word_Right, 5},  // non-ASCII letters form one word
    };
    for (const Case& c : cases) {
        const kui::Text_Edit_State s = state_with(c.text);
        EXPECT_EQ(kui::text_edit_move_index(&s, c.from, c.move), c.to) << c.text << " from " << c.from;
    }
}

TEST(TextEditMoves, CtrlLeftThroughTheBox) {
    Box b;
    b.s = "foo_bar.baz";
    b.focus();
    ASSERT_EQ(b.edit().id, b.id);
    EXPECT_EQ(b.sel(), (std::array<int64_t, 2>{11, 0}));  // all selected, caret at the end
    b.press_key(Key::End);
    std::vector<int64_t> stops;
    for (int i = 0; i < 3; i++) {
        b.press_key(Key::Left, {Key::Left_Ctrl});
        stops.push_back(b.sel()[0]);
    }
    EXPECT_EQ(stops, (std::vector<int64_t>{8, 7, 0}));
    // Shift+Right three times from 2 selects [2, 5); Right collapses to 5.
    b.press_key(Key::Right);
    b.press_key(Key::Right);
    for (int i = 0; i < 3; i++) b.press_key(Key::Right, {Key::Left_Shift});
    EXPECT_EQ(b.sel(), (std::array<int64_t, 2>{5, 2}));
    b.press_key(Key::Right);
    EXPECT_EQ(b.sel(), (std::array<int64_t, 2>{5, 5}));
    b.press_key(Key::Home);
    EXPECT_EQ(b.sel()[0], 0);
}

TEST(TextEditUndo, BurstsGroupAtThreeTenthsOfASecond) {
    Box b;
    b.s = "seed";
    b.focus();
    for (char c : std::string("hello")) b.type_text(std::string(1, c), 0.1);
    EXPECT_EQ(b.edit().text, "hello");
    b.press_key(Key::Z, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "seed");  // the whole burst is one step
    b.press_key(Key::Y, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "hello");
    EXPECT_EQ(b.s, "seed");  // nothing written back before the edit ends

    // Pauses longer than 0.3 s give one step each.
    b.type_text("a", 0.5);
    b.type_text("b", 0.5);
    b.press_key(Key::Z, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "helloa");
    EXPECT_FALSE(b.edit().redo.empty());
    b.type_text("c", 0.5);  // typing after an undo empties the redo stack
    EXPECT_TRUE(b.edit().redo.empty());
    EXPECT_EQ(b.edit().text, "helloac");

    // Undo with an empty stack changes nothing; a new edit starts empty.
    while (!b.edit().undo.empty()) b.press_key(Key::Z, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "seed");
    b.press_key(Key::Z, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "seed");
    b.press_key(Key::Escape);
    EXPECT_EQ(b.edit().id, 0u);
    b.focus();
    EXPECT_TRUE(b.edit().undo.empty());
    EXPECT_TRUE(b.edit().redo.empty());
}

TEST(TextEditKeys, MultiByteDeleteClipboardAndPayloads) {
    Box b;
    b.s = "x\xe2\x82\xac";
    b.focus();
    b.press_key(Key::End);
    b.press_key(Key::Backspace);
    EXPECT_EQ(b.edit().text, "x");

    // Cut with nothing selected hands over an empty text and empties redo.
    b.type_text("yz", 0.5);
    b.press_key(Key::Z, {Key::Left_Ctrl});
    ASSERT_FALSE(b.edit().redo.empty());
    b.clipboard = "old";
    b.press_key(Key::X, {Key::Left_Ctrl});
    EXPECT_EQ(b.clipboard, "");
    EXPECT_TRUE(b.edit().redo.empty());

    // Copy and paste of plain text; a typed payload pastes nothing.
    b.press_key(Key::A, {Key::Left_Ctrl});
    b.press_key(Key::C, {Key::Left_Ctrl});
    EXPECT_EQ(b.clipboard, "x");
    b.press_key(Key::End);
    b.press_key(Key::V, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "xx");
    const uint8_t node[] = {1, 2, 3};
    b.clipboard = kui::clipboard_encode(kui::clipboard_nodes_and_groups, node);
    b.press_key(Key::V, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "xx");
}

TEST(TextEditKeys, ReturnAndUpDownBySingleAndMultiLine) {
    Box b;
    b.s = "ab";
    b.focus();
    b.press_key(Key::End);
    b.press_key(Key::Left);
    b.press_key(Key::Up);
    EXPECT_EQ(b.sel()[0], 1);  // Up does not move the caret of a single-line box
    b.press_key(Key::Return);
    EXPECT_EQ(b.s, "ab");
    EXPECT_TRUE(b.last & IB::Submitted);
    EXPECT_EQ(b.edit().id, 0u);

    for (kui::Widget_Flags f : {F::Multiline, F::Multiline | F::Enter_Submits}) {
        Box m;
        m.flags = f;
        m.s = "ab";
        m.focus();
        m.press_key(Key::End, {Key::Left_Ctrl});
        m.press_key(Key::Return);
        if (f & F::Enter_Submits) {
            EXPECT_EQ(m.s, "ab");
            EXPECT_TRUE(m.last & IB::Submitted);
        } else {
            EXPECT_EQ(m.edit().text, "ab\n");
            EXPECT_FALSE(m.last & IB::Submitted);
        }
    }
}

TEST(TextEditMultiline, CaretAtTheEndMovesUpAndHome) {
    Multiline_Box m("first\nsecond");
    m.focus();
    m.press_key(Key::End, {Key::Left_Ctrl});
    m.press_key(Key::Home);
    EXPECT_EQ(m.sel()[0], 6);  // the start of the last line
    m.press_key(Key::End);
    EXPECT_EQ(m.sel()[0], 12);
    m.press_key(Key::Up);
    EXPECT_LE(m.sel()[0], 5);  // on the first line, before its line feed
    EXPECT_GT(m.sel()[0], 0);
    m.press_key(Key::Down);
    EXPECT_GE(m.sel()[0], 6);
}

TEST(TextEditStepNumber, DigitAtTheCaret) {
    struct Case {
        const char* text;
        std::array<int64_t, 2> sel;
        double step;
        const char* out;
        std::array<int64_t, 2> out_sel;
    } cases[] = {
        {"12.34", {4, 4}, 1, "12.35", {5, 4}},
        {"12.34", {5, 0}, 1, "13.34", {5, 0}},
        {"12", {2, 2}, 1, "121", {3, 2}},
        {"0.95", {3, 3}, 1, "0.96", {4, 3}},
        {"0", {1, 0}, -1, "-1", {2, 0}},
        {"9", {1, 0}, 1, "10", {2, 0}},
        {"w=4", {3, 0}, 1, "w=4", {3, 0}},  // "w=" is no number
    };
    kui_test::Text_Harness h;
    for (const Case& c : cases) {
        kui::Text_Edit_State& s = h.edit();
        s.text = c.text;
        s.selection = c.sel;
        kui::text_edit_step_number(&s, c.step);
        EXPECT_EQ(s.text, c.out) << c.text;
        EXPECT_EQ(s.selection, c.out_sel) << c.text;
    }
}

TEST(TextBox, NumberSteppingWithUpAndDown) {
    Box b;
    b.flags = F::Number_Stepping;
    b.s = "0.95";
    b.focus();
    b.press_key(Key::End);
    b.press_key(Key::Left);
    b.press_key(Key::Up);
    EXPECT_EQ(b.edit().text, "0.96");
    b.press_key(Key::Down);
    b.press_key(Key::Down);
    EXPECT_EQ(b.edit().text, "0.94");
}

TEST(TextBox, ClickSelectsAllAndTypingReplaces) {
    Box b;
    b.s = "abc";
    b.focus();
    EXPECT_EQ(b.sel(), (std::array<int64_t, 2>{3, 0}));
    b.type_text("Z");
    EXPECT_EQ(b.edit().text, "Z");
    EXPECT_EQ(b.s, "abc");
    // Escape ends the edit and keeps the typed text.
    b.press_key(Key::Escape);
    EXPECT_EQ(b.s, "Z");
}

TEST(TextBox, CommitOnChangeAndTheIdHashOfTheText) {
    Box b;
    b.flags = F::Commit_On_Change;
    b.s = "name###tail";
    b.focus();
    b.press_key(Key::Home, {Key::Left_Ctrl});
    b.type_text("x");
    // Only the part before "###" changed: not reported, not committed yet.
    EXPECT_FALSE(b.last & IB::Changed);
    EXPECT_EQ(b.s, "name###tail");
    b.press_key(Key::End, {Key::Left_Ctrl});
    b.type_text("!");
    EXPECT_TRUE(b.last & IB::Changed);
    EXPECT_EQ(b.s, "xname###tail!");
}

TEST(TextBox, CtrlEnterSubmitsAndStaysActive) {
    Box b;
    b.s = "a";
    b.focus();
    b.press_key(Key::End);
    b.type_text("b");
    b.press_key(Key::Return, {Key::Left_Ctrl});
    EXPECT_TRUE(b.last & IB::Submitted);
    EXPECT_EQ(b.s, "ab");
    b.frame(b.body);
    EXPECT_EQ(b.ctx->active_id, b.id);
    EXPECT_EQ(b.edit().id, b.id);
    EXPECT_EQ(b.sel(), (std::array<int64_t, 2>{2, 0}));  // a fresh edit, all selected
}

TEST(TextBox, PasswordMaskKeepsBytePositions) {
    EXPECT_EQ(kui::password_mask("\xe2\x82\xac\xe2\x82\xac"), std::string("*\0\0*\0\0", 6));
    EXPECT_EQ(kui::password_mask("ab"), "**");
}

TEST(TextBox, ClearButton) {
    Box b;
    b.flags = F::Clear_Button;
    // While the text is empty there is no clear square: its place is text.
    const int cx = b.rect.x + b.rect.w - b.rect.h / 2, cy = b.rect.y + b.rect.h / 2;
    b.s = "";
    b.move(cx, cy);
    b.frame(b.body);
    b.frame(b.body);
    EXPECT_EQ(b.ctx->io.mouse_cursor, kui::Mouse_Cursor::I_Beam);
    b.s = "abc";
    b.frame(b.body);
    EXPECT_EQ(b.ctx->io.mouse_cursor, kui::Mouse_Cursor::Hand);

    b.focus();
    b.press_key(Key::End);
    b.move(cx, cy);
    b.frame(b.body);
    b.press(cx, cy);
    b.frame(b.body);
    b.release(cx, cy);
    b.frame(b.body);
    EXPECT_EQ(b.edit().text, "");
    EXPECT_EQ(b.ctx->active_id, b.id);
    b.press_key(Key::Z, {Key::Left_Ctrl});
    EXPECT_EQ(b.edit().text, "abc");  // one undo step
}

TEST(TextBox, DroppedFiles) {
    Box m;
    m.flags = F::Multiline;
    m.rect = {20, 20, 300, 120};
    m.s = "";
    m.focus();
    kui::input_dropped_file(m.ctx.get(), "/a/one.png");
    kui::input_dropped_file(m.ctx.get(), "/a/two.png");
    m.frame(m.body);
    EXPECT_EQ(m.edit().text, "/a/one.png\n/a/two.png");

    Box b;
    b.s = "old";
    b.move(30, 30);
    b.frame(b.body);
    b.frame(b.body);
    kui::input_dropped_file(b.ctx.get(), "/a/one.png");
    kui::input_dropped_file(b.ctx.get(), "/a/two.png");
    b.frame(b.body);
    EXPECT_EQ(b.s, "/a/one.png");
    EXPECT_EQ(b.last & (IB::Submitted | IB::Changed), IB::Submitted | IB::Changed);
}

TEST(TextBox, DoubleAndTripleClick) {
    Box b;
    b.flags = F::Multiline;
    b.rect = {20, 20, 300, 120};
    b.s = "alpha beta\ngamma";
    b.focus();
    const kui::Text_Edit_State& e = b.edit();
    // The second click of a double click on "beta" selects the word.
    kui_renderer::Font* font = b.ctx->style.font(kui::Font_Id::Font);
    const int x = b.rect.x + b.ctx->style.size(kui::Size_Id::Padding_X) +
                  int(kui_renderer::measure_text(font, "alpha be"));
    const int y = b.rect.y + b.ctx->style.size(kui::Size_Id::Padding_Y) + 3;
    b.click(x, y, b.body);
    b.press(x, y);
    b.frame(b.body);
    b.release(x, y);
    b.frame(b.body);
    EXPECT_EQ(std::min(e.selection[0], e.selection[1]), 6);
    EXPECT_EQ(std::max(e.selection[0], e.selection[1]), 10);
    b.press(x, y);
    b.frame(b.body);
    b.release(x, y);
    b.frame(b.body);
    EXPECT_EQ(e.selection, (std::array<int64_t, 2>{0, 10}));  // the line without its line feed
}

TEST(TextBox, LongLineScrollsTheCaretIntoView) {
    Box b;
    b.rect = {20, 20, 80, 30};
    b.s = std::string(60, 'm');
    b.focus();
    b.press_key(Key::End);
    const int32_t pad = b.ctx->style.size(kui::Size_Id::Padding_X);
    kui_renderer::Font* font = b.ctx->style.font(kui::Font_Id::Font);
    const int32_t cx = int32_t(kui_renderer::measure_text(font, b.s));
    const int32_t caret_w = 2;
    EXPECT_EQ(b.edit().scroll[0], cx - b.rect.w + 2 * pad + caret_w);
    b.press_key(Key::Home);
    EXPECT_EQ(b.edit().scroll[0], 0);
}

TEST(TextBox, TabFocusWrapsAcrossAPanel) {
    kui_test::Text_Harness h;
    std::string a = "a", b = "b", c = "c";
    kui::Panel* panel = nullptr;
    kui::Rect first{};
    auto body = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 400, 400}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(300)}, true);
        kui::begin_panel(h.ctx.get(), "form", 0);
        panel = kui::current_panel(h.ctx.get());
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(24)}, true);
        for (std::string* s : {&a, &b, &c}) {
            if (s == &a) first = kui::layout_next(h.ctx.get(), false);
            kui::textbox(h.ctx.get(), s, "", 0);
        }
        kui::end_panel(h.ctx.get(), 0);
        kui::pop_layout(h.ctx.get());
    };
    h.frame(body);
    ASSERT_NE(panel, nullptr);
    // Click the first box, then Tab three times: b, c, and round to a.
    h.click(first.x + 5, first.y + 5, body);
    ASSERT_EQ(h.edit().text, "a");
    const std::string* order[] = {&b, &c, &a};
    for (const std::string* want : order) {
        h.key(Key::Tab, {}, body);
        h.frame(body);
        h.frame(body);
        ASSERT_NE(h.edit().id, 0u);
        EXPECT_EQ(h.edit().text, *want);
    }
    // Shift+Tab goes back to c.
    h.key(Key::Tab, {Key::Left_Shift}, body);
    h.frame(body);
    h.frame(body);
    EXPECT_EQ(h.edit().text, "c");
}

TEST(TextBox, SecondBoxCommitsTheFirst) {
    // Whether the box that takes over is drawn before or after the one that
    // was edited, the first box's text reaches its own string.
    for (bool first_drawn_first : {true, false}) {
        kui_test::Text_Harness h;
        std::string one = "one", two = "two";
        auto body = [&] {
            if (first_drawn_first) kui::textbox_raw(h.ctx.get(), 1, {0, 0, 200, 30}, &one, "", 0);
            kui::textbox_raw(h.ctx.get(), 2, {0, 40, 200, 30}, &two, "", 0);
            if (!first_drawn_first) kui::textbox_raw(h.ctx.get(), 1, {0, 0, 200, 30}, &one, "", 0);
        };
        h.click(10, 10, body);
        h.type("1", body);
        h.click(10, 50, body);
        EXPECT_EQ(one, "1") << first_drawn_first;
        EXPECT_EQ(two, "two");
        EXPECT_EQ(h.edit().id, 2u);
    }
}

// A box that stops being drawn while it is edited gives up its edit at the end
// of that frame: nothing is written later through the pointer of its owner,
// which may have freed the string.
TEST(TextBox, VanishedBoxIsNotCommittedLater) {
    kui_test::Text_Harness h;
    auto owned = std::make_unique<std::string>("node name");
    std::string other = "other";
    bool show = true;
    auto body = [&] {
        if (show) kui::textbox_raw(h.ctx.get(), 1, {0, 0, 200, 30}, owned.get(), "", 0);
        kui::textbox_raw(h.ctx.get(), 2, {0, 40, 200, 30}, &other, "", 0);
    };
    h.click(10, 10, body);
    h.type("typed", body);
    ASSERT_EQ(h.edit().id, 1u);
    show = false;
    h.frame(body);
    EXPECT_EQ(h.edit().id, 0u);
    EXPECT_EQ(h.edit().text_ptr, nullptr);
    owned.reset();  // the owner goes (under the sanitizer a write would be caught)
    h.click(10, 50, body);
    EXPECT_EQ(h.edit().id, 2u);
    EXPECT_EQ(other, "other");
}

TEST(TextBox, AutoSizeGrowsToItsWrappedLines) {
    kui_test::Text_Harness h;
    std::string s = "one two three";
    kui_renderer::Font* font = h.ctx->style.font(kui::Font_Id::Font);
    const int32_t pad_x = h.ctx->style.size(kui::Size_Id::Padding_X), pad_y = h.ctx->style.size(kui::Size_Id::Padding_Y);
    const int32_t w = int32_t(kui_renderer::measure_text(font, "three ")) + 2 * pad_x + 2;
    const int32_t lh = int32_t(std::trunc(h.ctx->style.line_height * font->character_height));
    kui::Rect got;
    h.frame([&] {
        kui::push_layout(h.ctx.get(), {0, 0, 400, 400}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(-w)}, {kui::Unit(-10)}, true);
        kui::textbox(h.ctx.get(), &s, "", F::Multiline | F::Auto_Size);
        got = h.ctx->last_rect;
        kui::pop_layout(h.ctx.get());
    });
    const auto lines = kui::format_to_lines(s, font, w - 2 * pad_x);
    EXPECT_EQ(lines.size(), 3u);
    (void)got;
    // The layout's row grew with the box.
    h.frame([&] {
        kui::push_layout(h.ctx.get(), {0, 0, 400, 400}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(-w)}, {kui::Unit(-10)}, true);
        kui::textbox(h.ctx.get(), &s, "", F::Multiline | F::Auto_Size);
        EXPECT_EQ(h.ctx->layout_stack.back().max[1], 3 * lh + 2 * pad_y);
        kui::pop_layout(h.ctx.get());
    });
}

TEST(TextBox, DialogPathSplit) {
    EXPECT_EQ(kui::split_dialog_path("a/b/c.txt", "start"), (std::pair<std::string_view, std::string_view>{"a/b/", "c.txt"}));
    EXPECT_EQ(kui::split_dialog_path("c.txt", "start"), (std::pair<std::string_view, std::string_view>{"", "c.txt"}));
    EXPECT_EQ(kui::split_dialog_path("", "start"), (std::pair<std::string_view, std::string_view>{"start", ""}));
}

}  // namespace

namespace {

TEST(TextBox, TemplateInsertedAtTheCaretAndCommitted) {
    kui_test::Text_Harness h;
    std::string s = "shot_";
    const std::vector<kui::Textbox_Template> templates{{"Frame", "{frame}", "0042"}};
    auto body = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 400, 400}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(-200)}, {kui::Unit(-24)}, true);
        kui::textbox_with_templates(h.ctx.get(), &s, "", templates);
        kui::pop_layout(h.ctx.get());
    };
    h.frame(body);
    h.frame(body);
    h.click(20, 10, body);
    h.key(Key::End, {}, body);
    h.frame(body);
    kui::push_id_ptr(h.ctx.get(), &s);
    kui::Window* popup =
        kui::get_window_by_id(h.ctx.get(), kui::get_id(h.ctx.get(), "#templates"), kui::Widget_Flag::No_Create);
    kui::pop_id(h.ctx.get());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->open);
    ASSERT_GT(popup->rect.h, 0);
    EXPECT_GE(popup->rect.y, 24);  // under the box
    h.click(popup->rect.x + popup->rect.w / 2, popup->rect.y + popup->rect.h / 2, body);
    EXPECT_EQ(s, "shot_{frame}");
    // The box is still being edited, with the caret after the insertion.
    kui::push_id_ptr(h.ctx.get(), &s);
    const kui::Id box = kui::get_id_ptr(h.ctx.get(), &s);
    kui::pop_id(h.ctx.get());
    EXPECT_EQ(h.edit().id, box);
    EXPECT_EQ(h.edit().text, "shot_{frame}");
    EXPECT_EQ(h.edit().selection[0], 12);
}

}  // namespace

namespace {

TEST(TextBox, TitleSearchBoxFiltersAsTheUserTypes) {
    kui_test::Text_Harness h;
    std::string search;
    auto body = [&] {
        if (kui::begin_window(h.ctx.get(), "Nodes", {100, 80, 360, 200}, 0)) {
            kui::window_title_search_box(h.ctx.get(), &search);
            kui::end_window(h.ctx.get());
        }
    };
    h.frame(body);
    h.frame(body);
    kui::Window* w = kui::get_window_by_id(h.ctx.get(), kui::get_id(h.ctx.get(), "Nodes"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    const int32_t title_h = h.ctx->style.size(kui::Size_Id::Title_Height);
    const kui::Rect box{w->rect.x + w->rect.w - 170 - title_h, w->rect.y + (title_h - 20) / 2, 170, 20};
    h.click(box.x + 40, box.y + 10, body);
    ASSERT_NE(h.edit().id, 0u);
    h.type("smo", body);
    EXPECT_EQ(search, "smo");  // committed in the frame of the change
}

}  // namespace

namespace {

// The owner stops drawing the edited box in the very frame in which another
// box takes over: the first box's text is not written through its pointer.
TEST(TextBox, BoxGoneInTheFrameAnotherBeginsIsNotWritten) {
    kui_test::Text_Harness h;
    std::string first = "first", other = "other";
    bool show = true;
    auto body = [&] {
        kui::textbox_raw(h.ctx.get(), 2, {0, 40, 200, 30}, &other, "", 0);
        if (show) kui::textbox_raw(h.ctx.get(), 1, {0, 0, 200, 30}, &first, "", 0);
    };
    h.click(10, 10, body);
    h.type("typed", body);
    ASSERT_EQ(h.edit().id, 1u);
    h.move(10, 50);
    h.frame(body);
    h.frame(body);
    show = false;
    h.press(10, 50);
    h.frame(body);
    EXPECT_EQ(h.edit().id, 2u);
    EXPECT_EQ(first, "first");
    h.release(10, 50);
    h.frame(body);
    show = true;
    h.frame(body);
    EXPECT_EQ(first, "first");  // the parked text went at the end of that frame
}

}  // namespace

namespace {

// The texts drawn in one frame of body, as the lookup records them.
std::vector<std::string> drawn_texts(kui_test::Text_Harness* h, const std::function<void()>& body) {
    h->ctx->lookup.active = true;
    h->ctx->lookup.items.clear();
    h->frame(body);
    std::vector<std::string> out;
    for (const kui::Lookup_Item& i : h->ctx->lookup.items)
        if (i.type == kui::Lookup_Item_Type::Text) out.push_back(i.str);
    return out;
}

// Enter at the end of a multi-line box starts a new line: the caret stands on
// it (Home keeps it there, Up goes to the line above).
TEST(TextBox, EnterAtTheEndPutsTheCaretOnTheNewLine) {
    Multiline_Box m("ab");
    m.focus();
    m.press_key(Key::End, {Key::Left_Ctrl});
    m.press_key(Key::Return);
    ASSERT_EQ(m.edit().text, "ab\n");
    EXPECT_EQ(m.sel()[0], 3);
    m.press_key(Key::Home);
    EXPECT_EQ(m.sel()[0], 3);
    m.press_key(Key::Up);
    EXPECT_EQ(m.sel()[0], 0);
}

// A box that sizes itself counts the empty line after a closing line feed.
TEST(TextBox, AutoSizeCountsTheLineAfterAClosingLineFeed) {
    kui_test::Text_Harness h;
    kui_renderer::Font* font = h.ctx->style.font(kui::Font_Id::Font);
    const int32_t pad_y = h.ctx->style.size(kui::Size_Id::Padding_Y);
    const int32_t lh = int32_t(std::trunc(h.ctx->style.line_height * font->character_height));
    for (const auto& [text, lines] : {std::pair<std::string, int32_t>{"one", 1}, {"one\n", 2}, {"one\ntwo\n", 3}}) {
        std::string s = text;
        int32_t grown = 0;
        for (int frame = 0; frame < 2; frame++)
            h.frame([&] {
                kui::push_layout(h.ctx.get(), {0, 0, 400, 400}, {0, 0});
                kui::layout_row(h.ctx.get(), {kui::Unit(-300)}, {kui::Unit(-10)}, true);
                kui::textbox(h.ctx.get(), &s, "", F::Multiline | F::Auto_Size);
                grown = h.ctx->layout_stack.back().max[1];
                kui::pop_layout(h.ctx.get());
            });
        EXPECT_EQ(grown, lines * lh + 2 * pad_y) << text;
    }
}

// Dropping a line's trailing white space takes whole characters: a letter
// whose last byte is that of a Latin-1 space (A0 in "à", 85 in "Å") is drawn
// whole, in wrapped text and in a multi-line box, idle or being edited.
TEST(TextBox, LineEndsKeepLettersWhoseLastByteLooksLikeASpace) {
    const struct {
        std::string_view text, drawn;
    } cases[] = {
        {"voil\xC3\xA0", "voil\xC3\xA0"},
        {"\xC3\x85", "\xC3\x85"},
        {"voil\xC3\xA0 \xC2\xA0", "voil\xC3\xA0"},
    };
    for (const auto& c : cases) {
        Multiline_Box b(c.text);
        const std::string text(c.text);
        const auto wrapped = drawn_texts(&b, [&] {
            kui::push_layout(b.ctx.get(), {0, 200, 400, 100}, {0, 0});
            kui::text_wrapped(b.ctx.get(), text, kui::Font_Id::Font);
            kui::pop_layout(b.ctx.get());
        });
        EXPECT_EQ(wrapped, (std::vector<std::string>{std::string(c.drawn)})) << "wrapped " << c.text;
        EXPECT_EQ(drawn_texts(&b, b.body), (std::vector<std::string>{std::string(c.drawn)})) << "idle " << c.text;
        b.focus();
        ASSERT_EQ(b.edit().id, b.id);
        EXPECT_EQ(drawn_texts(&b, b.body), (std::vector<std::string>{std::string(c.drawn)})) << "editing " << c.text;
    }
}

// A multi-line box shown only for reading draws its text in the text colour.
TEST(TextBox, DisplayOnlyMultiLineBoxDrawsInTheTextColour) {
    Multiline_Box m("ab\ncd", F::Display_Only);
    std::vector<uint32_t> colours;
    m.frame([&] {
        m.body();
        for (const kui_test::Prim& p : m.prims())
            if (p.kind == kui_renderer::Prim_Kind::Rect_Textured) colours.push_back(p.u32(32));
    });
    const uint32_t text = kui_renderer::color_word(m.ctx->style.color(kui::Color_Id::Text));
    EXPECT_EQ(colours, (std::vector<uint32_t>(4, text)));
}

}  // namespace
