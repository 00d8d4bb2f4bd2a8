// The palettes: the command palette (every command of the default key
// bindings, once, with the binding in force), the parameter palette (the
// top-level nodes and their parameters) and the project palette (the recent
// projects, newest first), each the toolkit's modal searchable list.
#include <algorithm>
#include <new>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/allocator.h"
#include "graph/graph.h"
#include "graph/parameter.h"
#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/project/project.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/draw.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/labels.h"
#include "kui/search.h"
#include "kui/shortcuts.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

// An entry of a node's parameter list reduced to its key: "#info ",
// "#locked " and "#attention " entries name the parameter in the word after
// the prefix.
std::string_view parameter_key(std::string_view entry) {
    for (std::string_view prefix : {std::string_view("#info "), std::string_view("#locked "),
                                    std::string_view("#attention ")})
        if (entry.starts_with(prefix)) {
            entry.remove_prefix(prefix.size());
            return entry.substr(0, entry.find(' '));
        }
    return entry;
}

// The node and parameter an item of the parameter palette stands for.
struct Parameter_Target {
    graph::Node* node = nullptr;
    int64_t index = -1;    // -1: the node itself
    std::string_view tab;  // the node's tab that shows the parameter (empty: none)
};

void* temp_target(graph::Node* node, int64_t index, std::string_view tab = {}) {
    void* p = base::temp_arena().allocate(sizeof(Parameter_Target), alignof(Parameter_Target));
    return new (p) Parameter_Target{node, index, temp_copy(tab)};
}

void add_parameters(std::vector<kui::Searchable_List_Item>& items, graph::Node* node, std::string_view name,
                    std::string_view tab) {
    std::vector<std::string> entries;
    if (node->vtable && node->vtable->get_parameters) node->vtable->get_parameters(node, tab, &entries);
    const auto& map = node->info->parameter_name_map;
    for (const std::string& entry : entries) {
        const auto found = map.find(parameter_key(entry));
        if (found == map.end()) continue;
        const int64_t index = found->second;
        const std::string_view label = graph::get_parameter_label(node, index);
        // U+203A between the parts.
        const std::string text = tab.empty() ? std::string(name) + " \u203a " + std::string(label)
                                             : std::string(name) + " \u203a " + std::string(tab) + " \u203a " +
                                                   std::string(label);
        items.push_back({temp_copy(text), {}, temp_target(node, index, tab)});
    }
}

}  // namespace

std::vector<kui::Searchable_List_Item> command_palette_items(kui::Context* ctx) {
    std::vector<kui::Searchable_List_Item> items;
    std::unordered_set<std::string_view> added;
    // The commands with keys, then the rest of the window's commands.
    static const std::vector<std::string> commands = [] {
        std::vector<std::string> out = listed_commands();
        for (std::string_view command : global_command_ids()) out.emplace_back(command);
        return out;
    }();
    for (const std::string& listed : commands) {
        const std::string_view command = listed;
        if (command == "open-command-palette" || !added.insert(command).second) continue;
        std::string_view detail;
        for (const kui::Shortcut_Item& s : ctx->io.shortcuts.registered)
            if (s.command == command) {
                detail = temp_copy(kui::shortcut_label(s.key_stroke));
                break;
            }
        items.push_back({temp_copy(kui::get_command_label(ctx, command)), detail,
                         const_cast<void*>(static_cast<const void*>(&listed))});
    }
    return items;
}

std::vector<kui::Searchable_List_Item> parameter_palette_items() {
    std::vector<kui::Searchable_List_Item> items;
    const Project* project = app().current;
    if (!project || !project->graph) return items;
    for (graph::Node* node : project->graph->nodes) {
        const std::string_view name = temp_copy(node->label.empty() ? node->info->label : std::string_view(node->label));
        items.push_back({name, {}, temp_target(node, -1)});
        std::vector<std::string> tabs;
        if (node->vtable && node->vtable->get_tabs) node->vtable->get_tabs(node, &tabs);
        if (tabs.empty()) add_parameters(items, node, name, {});
        for (const std::string& tab : tabs) add_parameters(items, node, name, tab);
    }
    return items;
}

std::vector<kui::Searchable_List_Item> project_palette_items() {
    std::vector<kui::Searchable_List_Item> items;
    const std::vector<std::string>& recent = app().preferences.recent_projects;
    for (size_t i = recent.size(); i-- > 0;)
        items.push_back({path_last_element(recent[i]), {}, const_cast<void*>(static_cast<const void*>(&recent[i]))});
    return items;
}

void ui_palettes(kui::Context* ctx) {
    // A palette builds its items only while its window is open.
    const auto open = [ctx](std::string_view title) {
        const kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, title), WF::No_Create);
        return w && w->open;
    };
    kui::Searchable_List_Item chosen;
    if (open("Command Palette")) {
        const std::vector<kui::Searchable_List_Item> items = command_palette_items(ctx);
        if (kui::searchable_list_window(ctx, "Command Palette", items, &chosen))
            kui::perform_shortcut(ctx, *static_cast<const std::string*>(chosen.data));
    }
    if (open("Parameter Palette")) {
        const std::vector<kui::Searchable_List_Item> items = parameter_palette_items();
        if (kui::searchable_list_window(ctx, "Parameter Palette", items, &chosen)) {
            const Parameter_Target& target = *static_cast<const Parameter_Target*>(chosen.data);
            kui::perform_shortcut(ctx, "switch-tab-to-parameters");
            graph::make_node_active(app().current->graph, target.node);
            // Node Details opens the parameter's tab, scrolls to it and highlights it.
            if (target.index >= 0)
                *app().window.show_parameter_request = {std::string(target.tab), true, target.index, ctx->current_time};
        }
    }
    if (open("Project Palette")) {
        const std::vector<kui::Searchable_List_Item> items = project_palette_items();
        if (kui::searchable_list_window(ctx, "Project Palette", items, &chosen)) {
            const std::string path = *static_cast<const std::string*>(chosen.data);
            open_project(path);
        }
    }
}

}  // namespace cindrova2
