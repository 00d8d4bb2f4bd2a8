#include "kui/textbox.h"

namespace kui {

namespace {

Action_Set& set() {
    static Action_Set s;
    return s;
}

}  // namespace

const Action_Set& multiline_only_actions() { return set(); }

void init_multiline_only_actions() {
    Action_Set& s = set();
    if (!s.empty()) return;
    for (Text_Edit_Action a : {Text_Edit_Action::New_Line, Text_Edit_Action::Up, Text_Edit_Action::Down,
                               Text_Edit_Action::Select_Up, Text_Edit_Action::Select_Down})
        s.emplace(a, true);
}

bool textbox_performs(Text_Edit_Action action, bool multiline) {
    return multiline || !set().count(action);
}

}  // namespace kui
