#pragma once
// The parameters panel of the main window: the section with its search box,
// header buttons and four tabs, the per-frame parameters context that the
// panel and the detached node windows hand to the parameter lists, and the
// tag rows of the node kinds' parameter lists.
#include <string>
#include <string_view>

#include "cindrova2/app/app.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/kui.h"

namespace kui_panel_tree {
struct Panel_Tree;
}

namespace cindrova2 {

// What the section keeps for the whole run.
struct Parameters_Section_State {
    int64_t current_tab = 0;        // 0 Node Details, 1 Favorites, 2 Timeline, 3 Randomized
    bool timeline_only = false;
    std::string search_text;
    uint64_t last_active_node_id = 0;
    // The docked viewport's view widget, beside which this section is drawn:
    // while it is active (a drag in the view) the value widgets do not clamp.
    kui::Id viewport_widget_id = 0;
};
// The application's one show-parameter request.

// While one lives, the context's colour-picker presets hold the preferences'
// recent and saved colours (they are handed back when it ends).
class Lent_Picker_Colors {
public:
    Lent_Picker_Colors();
    ~Lent_Picker_Colors();
    Lent_Picker_Colors(const Lent_Picker_Colors&) = delete;
    Lent_Picker_Colors& operator=(const Lent_Picker_Colors&) = delete;

private:
    static void swap();
};

// The context of this frame, from the current project, the preferences and
// the application state.
kui_graph_parameters::Parameters_Context parameters_context(kui::Context* ctx);

// One frame of the parameters section in the next layout cell; with the
// panel tree while docked, null while it fills the window.
void ui_parameters_section(kui::Context* ctx, kui_panel_tree::Panel_Tree* tree);

// The tag procedure of the parameter lists: status entries ("#info ",
// "#locked ", "#attention " with a parameter key and a tooltip text), labels,
// warnings, text rows and spacers. Tags of node kinds that have no rows of
// their own yet draw nothing.
void ui_parameters_param_tag(kui::Context* ctx, kui_graph_parameters::Parameters_Context* params, graph::Node* node,
                             std::string_view tag, uintptr_t data);

}  // namespace cindrova2
