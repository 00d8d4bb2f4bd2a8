// The "Project Settings" window: the current project's tags, renderer
// settings, notes, thumbnail and projection recipe, and the project-wide
// actions (a read-only copy, favourites and a CSV list of the parameters that
// differ from another project, new random seeds). Edits go straight into the
// project and reach its file when it is saved.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/allocator.h"
#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/serialize/serialize.h"
#include "cindrova2/simulator_setup/simulator_setup_recipe.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_settings.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kio/kio.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/renderer/renderer.h"
#include "kui/section.h"
#include "kui/tabs.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;

namespace {

constexpr int64_t SECTION_GENERAL = 0, SECTION_RENDERER = 1, SECTION_NOTES = 2, SECTION_THUMBNAIL = 3,
                  SECTION_DEBUG = 4;

constexpr kui::Segmented_Choice_Item SECTIONS[] = {
    {"General", "settings_general"},     {"Renderer", "settings_renderer"}, {"Notes", "settings_notes"},
    {"Thumbnail", "settings_thumbnail"}, {"Debug", "settings_notes"},
};


bool clicked(kui::Interaction in) { return in & kui::Interaction_Bit::Pressed; }

bool hovered_last(kui::Context* ctx) { return ctx->last_id != 0 && ctx->hover_id == ctx->last_id; }

void hover_tooltip(kui::Context* ctx, std::string_view text) {
    if (hovered_last(ctx)) kui::tooltip(ctx, text, "", false, false);
}

// The built-in default project, read for a comparison and deleted after it.
struct Default_Project {
    Project* project = nullptr;
    Default_Project() {
        serialize::Reader reader;
        if (serialize::reader_init_from_bytes(reader, default_project_bytes()) != serialize::Reader_Error::None ||
            load_project_internal(reader, nullptr, &project) != serialize::Reader_Error::None)
            project = nullptr;
    }
    ~Default_Project() {
        if (project) delete_project(project);
    }
    Default_Project(const Default_Project&) = delete;
    Default_Project& operator=(const Default_Project&) = delete;
};

void switch_to_favorites(kui::Context* ctx) { kui::perform_shortcut(ctx, "switch-tab-to-favorites"); }

void favorite_changes_from(Project* p, Project* reference) {
    if (p && p->graph && reference && reference->graph)
        graph::favorite_all_changed_parameters(p->graph, reference->graph);
}

// The tab of the node that lists the parameter, empty when none does.
std::string tab_of(graph::Node* node, int64_t id) {
    if (!node->info || !node->vtable || !node->vtable->get_parameters) return {};
    for (const std::string& tab : graph::get_node_tabs(node, true)) {
        std::vector<std::string> keys;
        node->vtable->get_parameters(node, tab, &keys);
        for (const std::string& key : keys) {
            const auto found = node->info->parameter_name_map.find(key);
            if (found != node->info->parameter_name_map.end() && found->second == id) return tab;
        }
    }
    return {};
}

void tags_row(kui::Context* ctx, Project* p) {
    Project_Settings_Window& win = *app().window.project_settings_window;
    const kui::Style& st = ctx->style;
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(3));
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(3));
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
    std::string removed;
    for (const std::string& tag : p->tags) {
        const std::string text = "#" + tag;
        const std::string_view labels[] = {text};
        kui::layout_row_fit_strings(ctx, labels, true, 0);
        kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Background4));
        kui::push_id_label(ctx, tag);
        if (clicked(kui::button(ctx, text, "", WF::Clickable | WF::Align_Center))) removed = tag;
        hover_tooltip(ctx, "Click to remove this tag");
        kui::pop_id(ctx);
        kui::pop_color(ctx);
    }
    if (!removed.empty()) project_remove_tag(p, removed);
    // As wide as the wider of the placeholder and the text with one letter more.
    const std::string typed = win.new_tag + "m";
    const std::string_view fit[] = {"#new-tag", typed};
    kui::layout_row_fit_strings(ctx, fit, true, 0);
    const kui::Id id = kui::get_id_ptr(ctx, &win.new_tag);
    const kui::Interaction in =
        kui::textbox_raw(ctx, id, kui::layout_next(ctx), &win.new_tag, "#new-tag", WF::Enter_Submits);
    if (in & kui::Interaction_Bit::Submitted) {
        if (!normalize_tag(win.new_tag).empty()) project_add_tag(p, win.new_tag);
        win.new_tag.clear();
        // Ready for the next tag at once.
        ctx->active_id = id;
    }
    kui::pop_font(ctx);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
}

constexpr std::string_view GENERAL_LABELS[] = {"Tags", "Read-only", "Auto-Favorite Changed Parameters",
                                               "Export changed parameters to CSV", "Randomize All Seeds"};

// What the widest General label lacks in the label cell beside the 240-unit
// control cell of a row `row_width` wide (negative: the room it has spare).
int32_t general_label_shortfall(kui::Context* ctx, int32_t row_width) {
    const kui::Style& st = ctx->style;
    const int32_t cell = row_width - kui::unit_to_pixels(ctx, Unit(240)) - st.size(Size_Id::Spacing_X);
    int32_t widest = 0;
    for (std::string_view label : GENERAL_LABELS) widest = std::max(widest, kui::button_width_for(ctx, label, "", 0));
    return widest - cell;
}

void general_section(kui::Context* ctx, Project* p, const std::string& search) {
    app().window.project_settings_window->label_shortfall =
        general_label_shortfall(ctx, ctx->layout_stack.back().body.w);
    const auto row = [&](std::string_view label, std::string_view tip = {}) {
        kui::layout_row(ctx, {Unit(0), Unit(240)}, {Unit(Size_Id::Height)}, true);
        return settings_row_label(ctx, label, search, tip);
    };
    if (row("Tags")) tags_row(ctx, p);
    if (row("Read-only", "Saves a version of the project which cannot be overwritten by using \"Save\"") &&
        clicked(kui::button(ctx, "Save Read-Only Copy", "", WF::Clickable | WF::Align_Center)))
        save_project_as_dialog(true, false);
    if (row("Auto-Favorite Changed Parameters")) {
        kui::layout_split_columns(ctx, 3);
        constexpr kui::Widget_Flags f = WF::Clickable | WF::Square_Corners | WF::Align_Center;
        if (clicked(kui::button(ctx, "Default", "", f))) {
            const Default_Project reference;
            favorite_changes_from(p, reference.project);
            switch_to_favorites(ctx);
        }
        hover_tooltip(ctx, "Adds changes from the default project to the favorites");
        if (clicked(kui::button(ctx, "Last Save", "", f | (p->path.empty() ? WF::Display_Only : 0))) &&
            !p->path.empty()) {
            favorite_changes_from_project_file(p->path);
            switch_to_favorites(ctx);
        }
        hover_tooltip(ctx, "Adds changes since the last time this project was saved to the favorites");
        if (clicked(kui::button(ctx, "Load", "", f)))
            browse_project_file([ctx](const std::string& path) {
                favorite_changes_from_project_file(path);
                switch_to_favorites(ctx);
            });
        hover_tooltip(ctx, "Adds changes from the loaded project to the favorites");
        kui::pop_clip_rect(ctx);
    }
    if (row("Export changed parameters to CSV") &&
        clicked(kui::button(ctx, "Export", "", WF::Clickable | WF::Align_Center))) {
        std::string csv = changed_parameters_csv(p);
        File_Dialog_Request r;
        r.title = "Save CSV File";
        r.filters = {{"CSV Files", "csv"}};
        r.save = true;
        ask_for_file(r, [csv = std::move(csv)](const std::string& path) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << csv;
            if (!out) log_error("could not write \"%s\"", path.c_str());
        });
    }
    if (row("Randomize All Seeds", "Sets all node \"Seed\" parameters to a random value") &&
        clicked(kui::button(ctx, "Randomize", "", WF::Clickable | WF::Align_Center)) && p->graph)
        for (graph::Node* n : p->graph->nodes)
            for (const auto& [id, ranges] : n->parameter_randomization) graph::apply_parameter_randomization(n, id, -1);
    if (!p->version.empty()) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Last Saved By Version: " + p->version,
                               ctx->style.color(Color_Id::Dimmer), Font_Id::Font, WF::Align_Right);
    }
}

void renderer_section(kui::Context* ctx, Project* p, const std::string& search) {
    app().window.project_settings_window->row_search = search;
    Project_Settings& s = p->settings;
    Render_Quality_Settings& q = s.export_quality;
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {Unit(0), Unit(Size_Id::Height), Unit(-1)}, true);
    kui::push_size(ctx, Size_Id::Content_Padding_X, Unit(-st.size(Size_Id::Padding_X)));
    kui::push_size(ctx, Size_Id::Content_Padding_Y, Unit(-st.size(Size_Id::Padding_Y)));
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background3));
    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::begin_panel(ctx, "#renderer_settings", WF::Square_Corners);
    kui::pop_color(ctx);
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Treenode_Background));
    const auto rows = [&] { kui::layout_row(ctx, {Unit(0), Unit(200)}, {Unit(Size_Id::Height)}, true); };
    const auto checks = [&](std::initializer_list<std::pair<std::string_view, bool*>> list) {
        for (auto [label, value] : list) {
            rows();
            project_settings_checkbox_row(ctx, label, value);
        }
    };
    constexpr kui::Widget_Flags header = WF::Clickable | WF::Square_Corners;
    if (kui::collapsible_header(ctx, "Export Quality", "", true, {}, nullptr, "", header)) {
        rows();
        if (settings_row_label(ctx, "Lighting quality", search, ""))
            settings_int_field(ctx, "#lighting_quality", &q.lighting_quality, 0, 3, "");
        checks({{"Tricubic for flames", &q.raymarch_tricubic},
                {"Tricubic for smoke", &q.raymarch_tricubic_smoke},
                {"Tricubic for shadows", &q.raymarch_tricubic_shadows}});
        rows();
        project_settings_slider_row(ctx, "Tricubic intensity", &q.raymarch_tricubic_intensity, 0, 1);
        checks({{"Tricubic ambient", &q.raymarch_tricubic_ambient}, {"HQ gradients", &q.raymarch_HQgradients}});
        rows();
        project_settings_slider_row(ctx, "Raymarch step length", &q.raymarch_step_len, 0.1, 2.5);
        checks({{"Raymarch dithering", &q.raymarch_dithering}});
        rows();
        project_settings_slider_row(ctx, "Raymarch dithering intensity", &q.raymarch_dithering_intensity, 0, 2.5);
        rows();
        kui::label_with_divider(ctx, "SDF antialiasing", {});
        kui::dropdown_enum(ctx, "#SDF_aa", &q.SDF_aa, Unit(0), WF::Clickable);
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
    }
    if (kui::collapsible_header(ctx, "Advanced", "", true, {}, nullptr, "", header)) {
        checks({{"View upscale", &s.view_upscale}, {"OG front/back", &s.accelerator}, {"MIP", &s.mip_accelerator}});
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
    }
    if (kui::collapsible_header(ctx, "Simulation Visualization", "", true, {}, nullptr, "", header)) {
        checks({{"Show bounding box", &s.show_bbox},
                {"Show shapes", &s.show_shapes},
                {"Show backplates", &s.show_backplates},
                {"Show simulation", &s.show_simulation},
                {"Show masking", &s.show_masking}});
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
    }
    kui::pop_color(ctx);
    kui::end_panel(ctx, 0);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(0));
    kui::layout_row(ctx,
                    {Unit(0), button_column(ctx, 140, "Reset To Defaults", "reset", ctx->layout_stack.back().body.h)},
                    {Unit(0)}, true);
    kui::layout_next(ctx);
    if (clicked(kui::button(ctx, "Reset To Defaults", "reset", WF::Clickable | WF::Align_Center)))
        show_dialog("Reset To Default", "Are you sure you want to reset the project settings to default?",
                    "Any changes you made to the project settings will be replaced with the default settings.", "",
                    {"Confirm", "Cancel"}, reset_project_settings_to_defaults);
    kui::pop_layout(ctx);
}

void notes_section(kui::Context* ctx, Project* p) {
    const kui::Style& st = ctx->style;
    Project_Settings& s = p->settings;
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(Size_Id::Padding_Y));
    kui::layout_row(ctx, {Unit(0)}, {Unit(0), Unit(Size_Id::Height)}, true);
    kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Background3));
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Mono));
    kui::textbox_raw(ctx, kui::get_id_ptr(ctx, &s.notes_text), kui::layout_next(ctx), &s.notes_text, "Project Notes...",
                     WF::Multiline);
    kui::pop_font(ctx);
    kui::pop_color(ctx);
    kui::layout_row(ctx, {Unit(120), Unit(0), Unit(105)}, {Unit(Size_Id::Height)}, true);
    kui::checkbox(ctx, "Show on open", &s.show_notes_on_open, "", {}, WF::Clickable);
    hover_tooltip(ctx, "Toggles whether the Project Notes window is displayed when this project is opened");
    kui::layout_next(ctx);
    if (clicked(kui::button(ctx, "Show Window", "", WF::Clickable | WF::Align_Center)))
        app().window_to_open = "Project Notes";
    hover_tooltip(ctx, "Opens the Project Notes window");
    kui::pop_layout(ctx);
}

void debug_section(kui::Context* ctx, Project* p) {
    const kui::Style& st = ctx->style;
    std::string& recipe = p->settings.projection_recipe;
    Project_Settings_Window& cache = *app().window.project_settings_window;
    if (!cache.recipe_parsed || cache.parsed_recipe != recipe) {
        cache.parsed_recipe = recipe;
        cache.recipe_parsed = true;
        cache.recipe_lines.clear();
        std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
        const Projection_Recipe blocks = parse_projection_iterations(recipe, heap);
        for (const auto& block : blocks) {
            cache.recipe_lines.push_back("Projection");
            for (const cindrova_simulator::Multigrid_Node& n : block) {
                char line[160];
                std::snprintf(line, sizeof line, "   {level = %lld, type = %s, iterations = %lld, weight = %g}",
                              static_cast<long long>(n.level),
                              n.type == cindrova_simulator::Projection_Iteration_Type::Corner ? "Corner" : "Vertex",
                              static_cast<long long>(n.iterations), n.weight);
                cache.recipe_lines.push_back(line);
            }
        }
        free_projection_recipe(blocks, heap);
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(0), Unit(Size_Id::Height)}, true);
    kui::splitter(ctx, "#textbox_split", 0.5, false, nullptr, false);
    kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Background3));
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Mono));
    kui::textbox_raw(ctx, kui::get_id_ptr(ctx, &recipe), kui::layout_next(ctx), &recipe, "Projection Recipe...",
                     WF::Multiline);
    kui::pop_font(ctx);
    kui::pop_color(ctx);
    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::begin_panel(ctx, "labels", WF::Square_Corners);
    for (const std::string& line : cache.recipe_lines) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(14)}, true);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), line, st.color(Color_Id::Text), Font_Id::Font, 0);
    }
    kui::end_panel(ctx, 0);
}

}  // namespace

void browse_project_file(std::function<void(const std::string&)> chosen) {
    File_Dialog_Request r;
    r.title = "Open Cindrova Project";
    r.filters = {{"Project Files", "cindr"}};
    const Project* p = app().current;
    if (p && !p->path.empty()) {
        const size_t slash = p->path.rfind('/');
        r.directory = slash == std::string::npos ? std::string() : p->path.substr(0, slash + 1);
        r.file = slash == std::string::npos ? p->path : p->path.substr(slash + 1);
    } else {
        const std::string& last = app().preferences.last_directories[size_t(Last_Directory_Type::Project)];
        r.directory = last.empty() ? "exe://" : last;
    }
    ask_for_file(r, std::move(chosen));
}

void favorite_changes_from_project_file(std::string_view path) {
    Project* loaded = nullptr;
    std::string issues;
    const serialize::Reader_Error e = load_project_from_file(path, &issues, &loaded);
    if (e != serialize::Reader_Error::None || !loaded) {
        show_dialog("Project Error", "Failed to load the project", serialize::reader_error_name(e), "popup_error",
                    {"Okay"});
        return;
    }
    favorite_changes_from(app().current, loaded);
    delete_project(loaded);
}

void reset_project_settings_to_defaults(void*, int64_t button, kui::Context*) {
    if (button != 0 || !app().current) return;
    app().current->settings = Project_Settings{};
    mark_project_changed(app().current);
}

std::string changed_parameters_csv(Project* p) {
    std::string csv;
    if (!p || !p->graph) return csv;
    const Default_Project reference;
    if (!reference.project || !reference.project->graph) return csv;
    for (const graph::Node_Parameter& np : graph::get_all_changed_parameters(p->graph, reference.project->graph)) {
        const std::string_view kind = np.node->info ? std::string_view(np.node->info->label) : std::string_view();
        csv += std::string(kind) + ", " + tab_of(np.node, np.id) + ", " +
               std::string(graph::get_parameter_label(np.node, np.id)) + "\n";
    }
    return csv;
}

void ui_project_settings(kui::Context* ctx) {
    const korvane_profiler::Zone zone("UI: Project Settings", CINDROVA_HERE);
    const kui::Style& st = ctx->style;
    const int32_t w = int32_t(std::lround(640 * st.scale)), h = int32_t(std::lround(500 * st.scale));
    Project_Settings_Window& win = *app().window.project_settings_window;
    // As wide as the General rows' labels need (as they were measured last
    // frame), and no narrower than 640 units: the 640 units hold them only
    // in some fonts and scales. A width the user dragged to is kept.
    if (kui::Window* window = kui::get_window_by_id(ctx, kui::get_id(ctx, "Project Settings"), WF::No_Create);
        window && window->rect.w > 0) {
        if (win.sized_width == 0) win.sized_width = window->rect.w;
        int32_t change = win.label_shortfall;
        if (change < 0) change = std::max(change, std::min(0, w - window->rect.w));
        if (change != 0 && window->rect.w == win.sized_width) {
            // The section list keeps its pixels; the rows take the rest.
            if (win.split > 0) win.split = win.split * window->rect.w / (window->rect.w + change);
            window->rect.x -= change / 2;
            window->rect.w += change;
            win.sized_width = window->rect.w;
        }
    }
    win.label_shortfall = 0;
    if (!kui::begin_window(ctx, "Project Settings", {0, 0, w, h}, WF::Large_Radius | WF::No_Create | WF::Resizable))
        return;
    const int64_t section =
        settings_window_sections(ctx, SECTIONS, &win.split, &win.search, SECTION_RENDERER, win.last_section);
    Project* p = app().current;
    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background2));
    kui::begin_panel(ctx, "#panel", WF::Square_Corners);
    kui::pop_color(ctx);
    // Without a project the sections have nothing to edit: the panel stays
    // empty.
    if (p) {
        // The window's edits are outside the undo history: the project counts
        // as changed once one is made, so closing it asks to save.
        const Project_Settings settings_before = p->settings;
        const std::vector<std::string> tags_before = p->tags;
        const Thumbnail* thumbnail = p->thumbnail.get();
        const std::array<double, 4> grid_before =
            thumbnail ? std::array<double, 4>{double(thumbnail->columns), double(thumbnail->rows),
                                              double(thumbnail->frame_count), thumbnail->frame_rate}
                      : std::array<double, 4>{};
        const std::string search = win.search;
        switch (section) {
        case SECTION_GENERAL: {
            kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
            kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(Size_Id::Padding_Y));
            general_section(ctx, p, search);
            kui::pop_layout(ctx);
            break;
        }
        case SECTION_RENDERER:
            kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
            kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
            renderer_section(ctx, p, search);
            kui::pop_layout(ctx);
            break;
        case SECTION_NOTES:
            kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
            notes_section(ctx, p);
            break;
        case SECTION_THUMBNAIL: ui_project_settings_thumbnail(ctx); break;
        case SECTION_DEBUG:
            kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
            kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
            debug_section(ctx, p);
            kui::pop_layout(ctx);
            break;
        default: break;
        }
        const Thumbnail* t = p->thumbnail.get();
        const std::array<double, 4> grid =
            t ? std::array<double, 4>{double(t->columns), double(t->rows), double(t->frame_count), t->frame_rate}
              : std::array<double, 4>{};
        if (p == app().current &&
            (!(p->settings == settings_before) || p->tags != tags_before || t != thumbnail || grid != grid_before))
            mark_project_changed(p);
    }
    kui::end_panel(ctx, 0);
    win.last_section = section;
    kui::end_window(ctx);
}

}  // namespace cindrova2
