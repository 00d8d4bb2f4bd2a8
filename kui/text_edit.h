#pragma once
// The one text edit of the toolkit: a working copy of the edited string with
// its caret, selection and undo history, the editing operations on it and
// the key bindings that drive them. All positions are byte indices into the
// UTF-8 working text.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kui {

struct Context;

struct Text_Edit_Undo_State {
    std::array<int64_t, 2> selection{};
    std::string text;
};

struct Text_Edit_State {
    Context* ctx = nullptr;
    uint64_t id = 0;
    std::string text;
    // [0] the caret (the end that moves), [1] the anchor.
    std::array<int64_t, 2> selection{};
    int64_t up_index = 0, down_index = 0;
    int64_t line_start = 0, line_end = 0;
    std::vector<Text_Edit_Undo_State> undo;
    std::vector<Text_Edit_Undo_State> redo;
    double last_input_time = 0;
    double last_edit_time = 0;
    std::string* text_ptr = nullptr;
    uint64_t pending_number_edit = 0;
    std::string number_edit_text;
    bool error = false;
    double last_error_time = 0;
    std::array<int32_t, 2> scroll{};
    // The edit began with a click whose series (a double or triple click)
    // may still go on.
    bool begun_by_click = false;

    // The frame in which the edited box was last drawn. An edit whose box is
    // not drawn in a frame is given up at that frame's end: the string it
    // points to belongs to an owner that may be gone (a deleted node, a
    // closed window), so nothing is written through text_ptr any more.
    int64_t drawn_frame = 0;
    // An edit ended by the start of another before its own box was drawn in
    // the frame: its text waits for that box, which commits it into the
    // string it passes; at the frame's end it is dropped.
    uint64_t parked_id = 0;
    std::string parked_text;
};

enum class Text_Edit_Move : uint8_t {
    Start = 0, End = 1, Left = 2, Right = 3, Up = 4, Down = 5, Word_Left = 6, Word_Right = 7,
    Line_Start = 8, Line_End = 9,
};

// Starts an edit of the target (committing a recorded one first): the whole
// text selected with the caret at its end, both undo stacks empty.
void text_edit_begin(Context* ctx, Text_Edit_State* state, uint64_t id, std::string* target);
// Ends the edit in progress: id 0, then the working text committed into the
// target (nothing is written when it holds the same bytes).
void text_edit_end(Text_Edit_State* state, std::string* target);
// Commit into text_ptr when it differs from the working text.
void replace_string(Text_Edit_State* state);
void text_edit_set_text(Text_Edit_State* state, std::string_view text);
// Empties the redo stack and records an undo step when the last change is
// more than 0.3 s old.
void text_edit_check_undo(Text_Edit_State* state);
void text_edit_undo(Text_Edit_State* state, std::vector<Text_Edit_Undo_State>* from,
                    std::vector<Text_Edit_Undo_State>* to);
void text_edit_insert(Text_Edit_State* state, int64_t index, std::string_view text);
int64_t text_edit_move_index(const Text_Edit_State* state, int64_t index, Text_Edit_Move move);
void text_edit_delete(Text_Edit_State* state, Text_Edit_Move move);
// Adds step to the number at the caret or selection, in the unit of the
// digit just before the selection's end.
void text_edit_step_number(Text_Edit_State* state, double step);
void text_edit_clear_undo(std::vector<Text_Edit_Undo_State>* stack);
Text_Edit_Undo_State text_edit_make_undo_state(const Text_Edit_State* state);

// The common path of typed text, pastes, drops and new lines.
void text_edit_replace_selection(Text_Edit_State* state, std::string_view text);
// This frame's key bindings on the edit (after its typed text).
void text_edit_apply_key_bindings(Context* ctx, Text_Edit_State* state, bool multiline, bool enter_submits);

// The frame end's check: an edit whose box was not drawn in this frame ends
// without writing into the string of its vanished owner.
void text_edit_end_frame(Context* ctx);

}  // namespace kui
