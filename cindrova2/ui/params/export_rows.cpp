// The exporters' rows (Render, Export: VDB, Export: Particles): the output
// directory and file-name template with their variables and an example name,
// the image and EXR file types of Render nodes, and the row that exports the
// node at once or shows its output folder.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <thread>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_templates.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/params/export_rows.h"
#include "cindrova2/ui/params/tag_rows.h"
#include "cindrova2/ui/ui_internal.h"
#include "graph/queries.h"
#include "kio/dialog.h"
#include "kio/kio.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

extern char** environ;

namespace cindrova2 {

using namespace ui_names;

namespace {

// The exporter fields the rows edit, whatever the kind.
struct Export_Fields {
    std::string* directory = nullptr;
    std::string* filename = nullptr;
    nodes::Node_Render* render = nullptr;
    Last_Directory_Type last = Last_Directory_Type::Export_Image;
    bool single_file = false;
};

Export_Fields export_fields(graph::Node* node) {
    if (auto* r = graph::node_as<nodes::Node_Render>(node))
        return {&r->directory, &r->filename, r, Last_Directory_Type::Export_Image, false};
    if (auto* v = graph::node_as<nodes::Node_Export_VDB>(node))
        return {&v->directory, &v->filename, nullptr, Last_Directory_Type::Export_Vdb, false};
    if (auto* p = graph::node_as<nodes::Node_Export_Particles>(node))
        return {&p->directory, &p->filename, nullptr, Last_Directory_Type::Export_Particles, p->single_file};
    return {};
}

bool multi_layer_exr(const nodes::Node_Render* r) {
    return r->file_type == nodes::Exported_Image_File_Type::Exr && r->exr_type != nodes::EXR_Type::Single_Layer;
}

std::string first_row_name(const nodes::Node_Render* r) {
    return r->rows.empty() ? std::string("Render All") : r->rows.front()->dst.name;
}

// Strings the template lists point at: alive for the frame.
std::string_view keep(std::vector<std::string>& store, std::string s) {
    store.push_back(std::move(s));
    return store.back();
}

void open_folder_dialog_for(Export_Fields f) {
    std::string start = *f.directory;
    if (start.empty()) start = app().preferences.last_directories[size_t(f.last)];
    if (start.empty()) start = "exe://";
    if (!app().kio) return;
    const kio::Dialog_Result r = kio::open_folder_dialog(app().kio, "Open directory", start);
    if (!r.ok) return;
    *f.directory = r.path;
    set_last_directory(f.last, r.path + "/");
}

// The next cell of the row, ending at the row's right edge at the latest: in
// a narrow panel the text boxes give way instead of running out of it.
void next_cell_inside_row(kui::Context* ctx) {
    kui::Rect r = kui::layout_next(ctx);
    if (!ctx->layout_stack.empty()) {
        const kui::Rect& body = ctx->layout_stack.back().body;
        r.w = std::clamp(body.x + body.w - r.x, 1, std::max(r.w, 1));
    }
    kui::layout_push_rect(ctx, r);
}

}  // namespace

bool ui_names::start_detached_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    if (app().spawn) return app().spawn(argv);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        log_warn("Could not start %s", args[0]);
        return false;
    }
    // Not waited for; a thread of its own reaps it when it ends.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

std::string parameters_export_date_string(std::string_view separator) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return base::format("%04d%s%02d%s%02d", tm.tm_year + 1900, std::string(separator).c_str(), tm.tm_mon + 1,
                        std::string(separator).c_str(), tm.tm_mday);
}

std::vector<kui::Textbox_Template> export_directory_templates(graph::Node* node, std::vector<std::string>& store) {
    const Export_Fields f = export_fields(node);
    const std::map<std::string, std::string> vars = get_global_and_user_variables();
    const auto var = [&](const char* key) {
        const auto it = vars.find(key);
        return it == vars.end() ? std::string() : it->second;
    };
    std::string dir = var("$(projectdir)");
    if (dir.empty()) dir = ".";
    std::vector<kui::Textbox_Template> list = {
        {"$(project)", "$(project)", keep(store, var("$(project)"))},
        {"$(projectdir)", "$(projectdir)", keep(store, dir)},
        {"$(variation)", "$(variation)", "1, 2, 3"},
        {"$(date)", "$(date)", keep(store, parameters_export_date_string("-"))},
    };
    if (f.render && !multi_layer_exr(f.render)) {
        const std::string name = first_row_name(f.render);
        list.push_back({"$(name)", "$(name)", keep(store, "eg. " + name)});
        list.push_back({"$(safename)", "$(safename)", keep(store, "eg. " + graph::safe_name(name))});
    }
    if (f.render && f.render->export_mode == nodes::Export_Image_Mode::Flipbook) {
        const auto& cr = f.render->sizes.flipbook_col_row;
        list.push_back(
            {"$(colrow)", "$(colrow)",
             keep(store, base::format("%dx%d", int(std::round(double(cr[0]))), int(std::round(double(cr[1])))))});
    }
    return list;
}

std::vector<kui::Textbox_Template> export_filename_templates(graph::Node* node, std::vector<std::string>& store) {
    std::vector<kui::Textbox_Template> list = export_directory_templates(node, store);
    const Export_Fields f = export_fields(node);
    if (!f.render || f.render->export_mode == nodes::Export_Image_Mode::Sequence) {
        list.push_back({"####a", "#", "1, 2, 3"});
        list.push_back({"#####b", "##", "01, 02, 03"});
        list.push_back({"######c", "###", "001, 002, 003"});
        list.push_back({"#######d", "####", "0001, 0002, 0003"});
    }
    return list;
}

std::string_view default_render_filename(nodes::Exported_Image_File_Type type, nodes::EXR_Type exr) {
    return type == nodes::Exported_Image_File_Type::Exr && exr != nodes::EXR_Type::Single_Layer
               ? "$(project)"
               : "$(project)_$(safename)";
}

void set_render_file_types(nodes::Node_Render* r, nodes::Exported_Image_File_Type type, nodes::EXR_Type exr) {
    const bool was_default = r->filename == default_render_filename(r->file_type, r->exr_type);
    r->file_type = type;
    r->exr_type = exr;
    if (was_default) r->filename = default_render_filename(type, exr);
}

std::string export_example_filename(graph::Node* node) {
    const Export_Fields f = export_fields(node);
    if (!f.filename || f.filename->empty()) return {};
    if (f.render && f.render->rows.empty()) return {};
    const nodes::Template_Variables vars = export_template_variables();
    std::string path;
    if (f.render)
        path = nodes::node_render_get_filename(f.render, &f.render->rows.front()->dst.name, 1, vars);
    else if (graph::node_is<nodes::Node_Export_VDB>(node))
        path = nodes::node_export_vdb_get_filename(node, 1, vars);
    else
        path = nodes::node_export_particles_get_filename(node, f.single_file ? -1 : 1, vars);
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const size_t mount = name.find("://"); mount != std::string::npos) name = name.substr(mount + 3);
    return name;
}

std::string export_folder_path(graph::Node* node) {
    const std::string file = get_export_node_filename(node, 0, 0);
    return app().kio ? kio::path_dirname(app().kio, file) : std::string();
}

std::string absolute_folder(std::string_view path) {
    std::string p = path.empty() ? std::string(".") : std::string(path);
    if (app().kio && p.find("://") != std::string::npos) {
        const kio::Text_Result r = kio::path_absname(app().kio, p);
        if (r.ok) p = r.text;
    }
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
    }
    return kio::clean_path(p);
}

void open_folder_in_explorer(std::string_view path) { start_detached_program({"xdg-open", absolute_folder(path)}); }

bool ui_parameters_export_now(kui::Context* ctx, graph::Node* node) {
    const Export_Fields f = export_fields(node);
    if (!f.directory) return false;
    kui::begin_layout_in_next_rect(ctx, Unit(), Unit());
    kui::layout_row(ctx, {Unit(144), Unit(90)}, {}, true);
    const bool can_export = !f.directory->empty() && !f.filename->empty();
    const bool pressed = kui::accent_button(ctx, "Export Now", "",
                                            WF::Align_Center | WF::Clickable | (can_export ? 0 : WF::Display_Only)) &
                         kui::Interaction_Bit::Pressed;
    kui::push_color(ctx, Color_Id::Widget, kui_renderer::Color{0, 0, 0, 0});
    const kui::Widget_Flags open_flags =
        WF::Align_Center | WF::Clickable | (f.directory->empty() ? WF::Display_Only : 0);
    if (kui::button(ctx, "Open Folder", "", open_flags) & kui::Interaction_Bit::Pressed)
        open_folder_in_explorer(export_folder_path(node));
    kui::draw_widget_outline(ctx, ctx->last_rect, Color_Id::Dimmer, open_flags);
    kui::pop_color(ctx);
    kui::pop_layout(ctx);
    return pressed && can_export;
}

void ui_parameters_export_filepath(kui::Context* ctx, graph::Node* node) {
    const Export_Fields f = export_fields(node);
    if (!f.directory) return;
    std::vector<std::string> store;
    store.reserve(32);
    // Directory.
    kui::layout_row(ctx, {Unit(14), Unit(188), Unit(418)}, {}, true);
    kui::layout_next(ctx);
    kui::begin_layout_in_next_rect(ctx, Unit(), Unit());
    kui::layout_row(ctx, {Unit(0), Unit(24)}, {}, true);
    kui::label_with_divider(ctx, "Directory", {});
    if (kui::button(ctx, "###open_directory", "open_finder", WF::No_Background | WF::Clickable) &
        kui::Interaction_Bit::Pressed)
        open_folder_dialog_for(f);
    kui::pop_layout(ctx);
    kui::layout_row(ctx, {Unit(400), Unit(64)}, {}, false);
    next_cell_inside_row(ctx);
    kui::textbox_with_templates(ctx, f.directory, "Directory", export_directory_templates(node, store));
    // Filename.
    const std::vector<kui::Textbox_Template> names = export_filename_templates(node, store);
    if (f.render)
        kui::layout_row(ctx, {Unit(14), Unit(188), Unit(240), Unit(64), Unit(Size_Id::Height), Unit(120)}, {}, true);
    else
        kui::layout_row(ctx, {Unit(14), Unit(188), Unit(240), Unit(Size_Id::Height), Unit(120)}, {}, true);
    kui::layout_next(ctx);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Filename", ctx->style.color(Color_Id::Text_Dim), Font_Id::Font,
                           WF::Align_Right);
    next_cell_inside_row(ctx);
    kui::textbox_with_templates(ctx, f.filename, "Filename", names);
    if (f.render) {
        static constexpr std::string_view types[] = {".png", ".tga", ".exr"};
        int index = int(f.render->file_type);
        if (kui::dropdown(ctx, "#file_type", &index, types, Unit(), WF::Clickable) & kui::Dropdown_Bit::Changed)
            set_render_file_types(f.render, nodes::Exported_Image_File_Type(index), f.render->exr_type);
    }
    const std::string example = export_example_filename(node);
    if (!example.empty()) {
        const kui::Rect icon = kui::layout_next(ctx);
        kui::draw_icon(ctx, 0, icon, "info", 0);
        if (kui::current_window(ctx) == ctx->hover_window && kui::point_in_rect(ctx->io.mouse_pos, icon))
            kui::tooltip(ctx, "Example of resultant export filename", {}, false, false);
        kui::Rect r = kui::layout_next(ctx);
        if (const kui::Rect* clip = kui::current_clip(ctx))
            r.w = std::max(0, clip->x + clip->w - ctx->style.size(Size_Id::Padding_X) - r.x);
        kui::push_size(ctx, Size_Id::Padding_X, Unit());
        kui::draw_text_in_rect(ctx, r, example, ctx->style.color(Color_Id::Text_Dim), Font_Id::Font, 0);
        kui::pop_size(ctx);
    }
    // EXR type.
    if (f.render && f.render->file_type == nodes::Exported_Image_File_Type::Exr) {
        kui::layout_row(ctx, {Unit(14), Unit(188), Unit(240), Unit(64), Unit(Size_Id::Height), Unit(120)}, {}, true);
        kui::layout_next(ctx);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "EXR Type", ctx->style.color(Color_Id::Text_Dim),
                               Font_Id::Font, WF::Align_Right);
        static constexpr std::string_view exr[] = {"Single Layer", "Multi Layer", "Multi Part"};
        int index = int(f.render->exr_type);
        if (kui::dropdown(ctx, "#exr_type", &index, exr, Unit(), WF::Clickable) & kui::Dropdown_Bit::Changed)
            set_render_file_types(f.render, f.render->file_type, nodes::EXR_Type(index));
    }
}

namespace tag_rows {

void export_filepath(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    ui_parameters_export_filepath(ctx, node);
}

void export_now(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    if (ui_parameters_export_now(ctx, node)) {
        graph::Node* const one[] = {node};
        export_init(ctx->current_time, one, true);
    }
}

}  // namespace tag_rows

}  // namespace cindrova2
