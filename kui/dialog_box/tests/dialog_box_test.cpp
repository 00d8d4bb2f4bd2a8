// The modal dialog driven frame by frame: button order and placement, the
// keys, the clipboard text, replacing a dialog, the long-message box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kui/dialog_box/dialog_box.h"
#include "kui/tests/kui_fixture.h"
#include "kui/windows.h"

namespace {

namespace db = kui_dialog_box;

struct Answer {
    int calls = 0;
    int64_t button = -1;
};

void record(void* user, int64_t button, kui::Context*) {
    auto* a = static_cast<Answer*>(user);
    a->calls++;
    a->button = button;
}

struct H : kui_test::Harness {
    db::Dialog_Box dialog;
    std::string clipboard;
    H() : kui_test::Harness(kui::default_style(), true) {
        ctx->io.window_size = {1280, 720};
        ctx->io.udata = this;
        ctx->io.set_clipboard = [](void* u, std::string_view t) { static_cast<H*>(u)->clipboard = std::string(t); };
    }
    ~H() { db::fini(&dialog); }
    void step() {
        ctx->lookup.active = true;
        ctx->lookup.items.clear();
        frame([&] { db::dialog_box(ctx.get(), &dialog); });
    }
    // An auto-sized window takes its size in the second frame and its place
    // in the third.
    void open() {
        for (int i = 0; i < 3; i++) step();
    }
    // Where the text was drawn in the last frame (x = -1 when not drawn).
    kui::Rect text_rect(std::string_view text) const {
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == text) return it.rect;
        return {-1, -1, 0, 0};
    }
    void key(kui::Key k, bool ctrl = false) {
        if (ctrl) kui::input_key_down(ctx.get(), kui::Key::Left_Ctrl);
        kui::input_key_down(ctx.get(), k);
        step();
        kui::input_key_up(ctx.get(), k);
        if (ctrl) kui::input_key_up(ctx.get(), kui::Key::Left_Ctrl);
    }
    void click(const kui::Rect& r) {
        kui_test::Harness::click(r.x + r.w / 2, r.y + r.h / 2, [this] { step(); });
    }
};

void show_save_question(H& h, Answer* a) {
    db::show_dialog(&h.dialog, "Save Project", "The current project has unsaved changes.", "", "popup_warning",
                    {"Save", "Cancel", "Don't Save"}, &record, a);
}

TEST(DialogBox, ThreeButtonsRunDontSaveGapCancelSaveAndReturnAnswersTheFirst) {
    H h;
    Answer a;
    show_save_question(h, &a);
    h.open();
    const kui::Rect dont = h.text_rect("Don't Save"), cancel = h.text_rect("Cancel"), save = h.text_rect("Save");
    ASSERT_GE(dont.x, 0);
    ASSERT_GE(cancel.x, 0);
    ASSERT_GE(save.x, 0);
    EXPECT_LT(dont.x, cancel.x);
    EXPECT_LT(cancel.x, save.x);
    // Cells of 132 with a 20-unit empty cell between the first two, 16 apart:
    // the left-aligned labels start 132 + 16 + 20 + 16 apart, then 132 + 16.
    EXPECT_EQ(cancel.x - dont.x, 132 + 16 + 20 + 16);
    EXPECT_EQ(save.x - cancel.x, 132 + 16);
    // The dialog is centred in the application window.
    const kui::Window* w = db::dialog_box(h.ctx.get(), &h.dialog);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->rect.x + w->rect.w / 2, 640, 1);
    EXPECT_NEAR(w->rect.y + w->rect.h / 2, 360, 1);

    h.key(kui::Key::Return);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.button, 0);
    EXPECT_FALSE(db::dialog_shown(h.ctx.get(), &h.dialog));
    h.step();
    EXPECT_EQ(h.text_rect("Save").x, -1);
    EXPECT_EQ(a.calls, 1);
}

TEST(DialogBox, EachButtonAnswersItsIndex) {
    for (const char* label : {"Save", "Cancel", "Don't Save"}) {
        H h;
        Answer a;
        show_save_question(h, &a);
        h.open();
        h.click(h.text_rect(label));
        EXPECT_EQ(a.calls, 1) << label;
        const int64_t expected = std::string_view(label) == "Save" ? 0 : std::string_view(label) == "Cancel" ? 1 : 2;
        EXPECT_EQ(a.button, expected) << label;
    }
}

TEST(DialogBox, SingleButtonTakesTheRightmostCell) {
    H h;
    Answer a;
    db::show_dialog(&h.dialog, "Export Error", "Failed", "", "popup_error", {"Okay"}, &record, &a);
    h.open();
    const kui::Window* w = db::dialog_box(h.ctx.get(), &h.dialog);
    const kui::Rect okay = h.text_rect("Okay");
    ASSERT_GE(okay.x, 0);
    // Three empty cells of 132, 20 and 132 units lie left of it.
    EXPECT_GT(okay.x - w->rect.x, 132 + 20 + 132);
}

TEST(DialogBox, CtrlCCopiesTitleHeadingAndMessageAndKeepsTheDialogOpen) {
    H h;
    Answer a;
    show_save_question(h, &a);
    h.step();
    h.key(kui::Key::C, true);
    EXPECT_EQ(h.clipboard, "Save Project\n\nThe current project has unsaved changes.\n\n");
    EXPECT_EQ(a.calls, 0);
    EXPECT_TRUE(db::dialog_shown(h.ctx.get(), &h.dialog));
    // Return with a modifier held answers nothing.
    h.key(kui::Key::Return, true);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(db::clipboard_text("A##b###dialog", "h", "m"), "A\n\nh\n\nm");
}

TEST(DialogBox, ASecondSetUpReplacesTheFirstWhoseCallbackNeverRuns) {
    H h;
    Answer first, second;
    db::show_dialog(&h.dialog, "First", "one", "", "", {"Okay"}, &record, &first);
    h.step();
    db::show_dialog(&h.dialog, "Second", "two", "", "", {"Yes", "No"}, &record, &second);
    h.open();
    EXPECT_EQ(h.text_rect("one").x, -1);
    EXPECT_GE(h.text_rect("two").x, 0);
    h.key(kui::Key::Return);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
}

TEST(DialogBox, WithoutIconTheTextTakesTheWholeFirstRow) {
    H h;
    db::show_dialog(&h.dialog, "T", "Heading text", "", "", {"Okay"}, nullptr, nullptr);
    h.open();
    const kui::Window* w = db::dialog_box(h.ctx.get(), &h.dialog);
    const kui::Rect heading = h.text_rect("Heading text");
    ASSERT_GE(heading.x, 0);
    EXPECT_LT(heading.x - w->rect.x, 70);
    H g;
    db::show_dialog(&g.dialog, "T", "Heading text", "", "popup_warning", {"Okay"}, nullptr, nullptr);
    g.open();
    const kui::Window* gw = db::dialog_box(g.ctx.get(), &g.dialog);
    EXPECT_GT(g.text_rect("Heading text").x - gw->rect.x, 70);
    // No callback given: answering is harmless.
    g.key(kui::Key::Return);
    EXPECT_FALSE(db::dialog_shown(g.ctx.get(), &g.dialog));
}

TEST(DialogBox, MessagesOf321BytesOrMoreGoIntoTheScrolledBox) {
    for (size_t n : {size_t(320), size_t(321)}) {
        H h;
        std::string message;
        while (message.size() < n) message += "word ";
        message.resize(n);
        db::show_dialog(&h.dialog, "T", "H", message, "", {"Okay"}, nullptr, nullptr);
        h.open();
        // The box is a panel "text" under the dialog's id.
        kui::push_id_ptr(h.ctx.get(), &h.dialog);
        const kui::Id window = kui::get_id(h.ctx.get(), "dialog");
        kui::pop_id(h.ctx.get());
        kui::push_id_raw(h.ctx.get(), window);
        const kui::Id panel = kui::get_id(h.ctx.get(), "text");
        kui::pop_id(h.ctx.get());
        EXPECT_EQ(h.ctx->panel_state.count(panel), n >= 321 ? 1u : 0u) << n;
    }
}

TEST(DialogBox, AnswerClosesAndCallsOnceAndFiniEmptiesTheCopies) {
    H h;
    Answer a;
    show_save_question(h, &a);
    db::answer(h.ctx.get(), &h.dialog, 2);
    db::answer(h.ctx.get(), &h.dialog, 1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.button, 2);
    db::fini(&h.dialog);
    EXPECT_TRUE(h.dialog.heading.empty());
    EXPECT_TRUE(h.dialog.buttons.empty());
    EXPECT_EQ(h.dialog.title, "Save Project");
}

}  // namespace

// Only a pressed button (or Return) closes a dialog: Escape answers nothing,
// whatever its buttons are.
TEST(DialogBox, EscapeLeavesTheDialogOpen) {
    const std::vector<std::string_view> cases[] = {
        {"Save", "Cancel", "Don't Save"},
        {"Save Copy", "Dismiss"},
        {"Okay"},
        {"Load", "Discard"},
    };
    for (const auto& buttons : cases) {
        SCOPED_TRACE(std::string(buttons[0]));
        H h;
        Answer a;
        db::show_dialog(&h.dialog, "Question", "heading", "", "", std::span<const std::string_view>(buttons), &record,
                        &a);
        h.open();
        h.key(kui::Key::Escape);
        h.step();
        EXPECT_EQ(a.calls, 0);
        EXPECT_TRUE(db::dialog_shown(h.ctx.get(), &h.dialog));
        h.key(kui::Key::Return);
        EXPECT_EQ(a.calls, 1);
        EXPECT_EQ(a.button, 0);
        EXPECT_FALSE(db::dialog_shown(h.ctx.get(), &h.dialog));
    }
}

// A dialog that asks for a path: the box is focused with the proposed text,
// typing replaces it, Return answers the first button with the typed text;
// Escape only lets go of the box, and the dialog waits for a button.
TEST(DialogBox, InputDialogTakesATypedTextAndReturnAnswersIt) {
    H h;
    Answer a;
    const std::string_view buttons[] = {"Save", "Cancel"};
    db::show_input_dialog(&h.dialog, "Save Project File", "No file dialog", "Type the path", "popup_warning", buttons,
                          "/tmp/untitled.cindr", "Path", &record, &a);
    h.open();
    EXPECT_GE(h.text_rect("Save").x, 0);
    EXPECT_NE(h.ctx->text_edit_state.id, 0u);
    EXPECT_EQ(h.ctx->text_edit_state.text, "/tmp/untitled.cindr");
    kui::input_text_utf8(h.ctx.get(), "/tmp/fire.cindr");
    h.step();
    EXPECT_EQ(h.dialog.input, "/tmp/fire.cindr");
    EXPECT_EQ(a.calls, 0);
    h.key(kui::Key::Return);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.button, 0);
    EXPECT_EQ(h.dialog.input, "/tmp/fire.cindr");
    EXPECT_FALSE(db::dialog_shown(h.ctx.get(), &h.dialog));

    H g;
    Answer b;
    db::show_input_dialog(&g.dialog, "Open Project File", "No file dialog", "", "", buttons, "", "Path", &record, &b);
    g.open();
    g.key(kui::Key::Escape);
    EXPECT_EQ(b.calls, 0);
    EXPECT_TRUE(db::dialog_shown(g.ctx.get(), &g.dialog));
    g.click(g.text_rect("Cancel"));
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(b.button, 1);
    // An ordinary dialog set up after it has no text box.
    db::show_dialog(&g.dialog, "Question", "heading", "", "", {"Okay"}, &record, &b);
    EXPECT_FALSE(g.dialog.has_input);
}

