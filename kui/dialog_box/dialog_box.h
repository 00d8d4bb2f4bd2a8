#pragma once
// The modal dialog: a centred window with an optional icon, a bold heading,
// a message and one to three buttons. Any code sets it up with show_dialog;
// the application draws it once a frame with dialog_box, which calls the
// result callback with the index of the pressed button once it closes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kui {
struct Context;
struct Window;
}  // namespace kui

namespace kui_dialog_box {

// The result procedure: user data, index of the pressed button (0 for the
// first label), the UI context (null when answered without one).
using Result_Callback = void (*)(void* user_data, int64_t button, kui::Context* ctx);

struct Dialog_Box {
    bool open_requested = false;
    // Every text is kept as a copy, so callers may pass formatted text.
    std::string title;
    std::string heading;
    std::string message;
    std::string icon;
    std::vector<std::string> buttons;
    Result_Callback callback = nullptr;
    void* user_data = nullptr;
    // A dialog that asks for a text (show_input_dialog) shows a text box
    // under the message; the callback reads the answer here.
    bool has_input = false;
    std::string input;
    std::string input_hint;
    bool focus_input = false;
};

// Installed when show_dialog receives no callback.
void ignore_result(void* user_data, int64_t button, kui::Context* ctx);

// Sets the dialog up and asks for it to open in the next dialog_box call; a
// dialog that is open is replaced (its callback is never called).
void show_dialog(Dialog_Box* dialog, std::string_view title, std::string_view heading, std::string_view message,
                 std::string_view icon, std::span<const std::string_view> buttons, Result_Callback callback,
                 void* user_data);
inline void show_dialog(Dialog_Box* dialog, std::string_view title, std::string_view heading, std::string_view message,
                        std::string_view icon, std::initializer_list<std::string_view> buttons,
                        Result_Callback callback, void* user_data) {
    show_dialog(dialog, title, heading, message, icon, std::span<const std::string_view>(buttons.begin(), buttons.size()),
                callback, user_data);
}

// The same with a text box under the message, holding `text` at first and
// focused when the dialog opens; Return in the box answers 0. The typed text
// is in dialog->input when the callback runs.
void show_input_dialog(Dialog_Box* dialog, std::string_view title, std::string_view heading, std::string_view message,
                       std::string_view icon, std::span<const std::string_view> buttons, std::string_view text,
                       std::string_view hint, Result_Callback callback, void* user_data);

// Draws the dialog when it is open and handles its buttons and keys: Return
// answers 0, Ctrl+C copies the title, heading and message; otherwise only a
// pressed button closes it. Returns the
// dialog's window state, null when it does not exist.
kui::Window* dialog_box(kui::Context* ctx, Dialog_Box* dialog);

// True from show_dialog until the dialog has been answered.
bool dialog_shown(kui::Context* ctx, const Dialog_Box* dialog);

// Answers the dialog as a press of the button would: the window closes and
// the callback runs once. Nothing happens while no dialog is shown.
void answer(kui::Context* ctx, Dialog_Box* dialog, int64_t button);

// The clipboard text of a dialog window labelled with the title.
std::string clipboard_text(std::string_view title, std::string_view heading, std::string_view message);

// Frees the owned copies; the record may be set up again afterwards.
void fini(Dialog_Box* dialog);

}  // namespace kui_dialog_box
