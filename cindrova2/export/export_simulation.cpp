// Export start and its checks, export groups and file names, cancel, the
// post-export command, the thumbnail export and the per-frame driver.
//
// Sections, in order: Services; Frame arithmetic; File names; Groups;
// Dialogs; Start; Cancel; Post-export command; Variation exports; Thumbnail
// export; The per-frame driver.
#include "cindrova2/export/export_internal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "graph/modulation.h"
#include "graph/queries.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "kui/kui.h"

namespace cindrova2 {

using cindrova_simulator::Simulation_Looping_Mode;

namespace {

constexpr const char* EXPORT_ERROR = "Export Error";
constexpr const char* OUT_OF_MEMORY = "Out of memory - failed to initialize the export.";
constexpr const char* VDB_FAILED =
    "An error occured when trying to export the VDB; make sure the export filepath is "
    "valid and that the file is not open in another application.";
constexpr const char* PARTICLES_FAILED =
    "An error occured when trying to export the particles ABC; make sure the export filepath is valid.";

bool is_render(const graph::Node* node) { return graph::node_is<nodes::Node_Render>(node); }
bool is_vdb(const graph::Node* node) { return graph::node_is<nodes::Node_Export_VDB>(node); }
bool is_particles(const graph::Node* node) { return graph::node_is<nodes::Node_Export_Particles>(node); }
nodes::Node_Render* as_render(graph::Node* node) {
    return is_render(node) ? reinterpret_cast<nodes::Node_Render*>(node) : nullptr;
}

// The graph of the open project, which holds the exported nodes.
graph::Context* export_graph() { return app().current ? app().current->graph : nullptr; }

// The looping mode of the graph's one enabled Simulation node.
Simulation_Looping_Mode graph_looping_mode() {
    graph::Context* graph = export_graph();
    graph::Node* sim = graph ? graph::find_single_simulation_node(graph) : nullptr;
    if (!sim) return Simulation_Looping_Mode::No_Looping;
    return reinterpret_cast<nodes::Node_Simulation*>(sim)->looping_mode;
}

bool destination_linked(const nodes::Node_Render_Destination& d) {
    for (int64_t c = 0; c < std::min<int64_t>(d.channel_count, 4); c++)
        if (!d.channels[size_t(c)].links.empty()) return true;
    return false;
}
bool destination_has_any_link(const nodes::Node_Render_Destination& d) {
    for (const auto& ch : d.channels)
        if (!ch.links.empty()) return true;
    return false;
}
bool is_multi_layer(const nodes::Node_Render* r) {
    return r->file_type == nodes::Exported_Image_File_Type::Exr &&
           (r->exr_type == nodes::EXR_Type::Multi_Layer || r->exr_type == nodes::EXR_Type::Multi_Part);
}

// The start frame of a VDB or particle export node.
int64_t node_export_start(Simulation_Looping_Mode mode, graph::Node* node) {
    return export_start_frame(mode, double(export_round(nodes::node_number(node, "num_frames", 0))),
                              nodes::node_number(node, "stride_frames", 1), nodes::node_number(node, "first_frame", 0));
}

std::string shortest(double v) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace

// ---- Services ------------------------------------------------------------------

void Aligned_Free::operator()(uint8_t* p) const { std::free(p); }

kam::Context* export_asset_context() {
    const Export_Services& s = *app().exports.services;
    if (s.kam) return s.kam;
    return s.sim ? s.sim->kam_ctx : nullptr;
}

bool export_running() { return app().exports.state->active; }

std::pair<int, int> export_progress() {
    const Export_State& state = *app().exports.state;
    return {state.frames_exported, state.frame_count};
}

// ---- Frame arithmetic --------------------------------------------------------------

int64_t export_round(double v) {
    if (std::isnan(v)) return 0;
    if (std::fabs(v) >= 4503599627370496.0) {
        if (v >= 9.2e18) return INT64_MAX;
        if (v <= -9.2e18) return INT64_MIN;
        return int64_t(v);
    }
    return int64_t(std::round(v));  // halves away from zero
}

namespace {
uint32_t round_u32(double v) {
    const int64_t r = export_round(v);
    return r <= 0 ? 0u : r >= int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(r);
}
}  // namespace

double compute_frame_count(const nodes::Node_Render* node, bool cached) {
    const nodes::Node_Export2_Image_Sizes& s = cached ? node->cached_sizes : node->sizes;
    const double unbounded = node->unbounded_num_frames;
    switch (node->export_mode) {
    case nodes::Export_Image_Mode::Sequence: return double(export_round(unbounded));
    case nodes::Export_Image_Mode::Flipbook: {
        const int64_t cells = int64_t(round_u32(s.flipbook_col_row[0])) * int64_t(round_u32(s.flipbook_col_row[1]));
        if (cached || std::isnan(unbounded)) return double(cells);
        return double(std::min(export_round(unbounded), cells));
    }
    }
    return double(export_round(unbounded));
}

int64_t export_stride(double stride_frames) { return std::max<int64_t>(1, export_round(stride_frames)); }

int64_t export_start_frame(Simulation_Looping_Mode mode, double count, double stride, double first) {
    const double last = count * double(export_stride(stride)) + first - 1;
    if (mode == Simulation_Looping_Mode::Loop_Simulation) return export_round(last) + 1;
    return export_round(first);
}

Frame_Range get_render_frame_range(const nodes::Node_Render* node) {
    const double count = compute_frame_count(node, false);
    const double first = node->first_frame;
    return {count * double(export_stride(node->stride_frames)) + first - 1, first};
}

int64_t get_render_export_start_frame(const cindrova_simulator::Simulation_Context& sc,
                                      const nodes::Node_Render* node) {
    return export_start_frame(sc.looping_mode, compute_frame_count(node, false), node->stride_frames,
                              node->first_frame);
}

int64_t get_render_export_end_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node) {
    return get_render_export_start_frame(sc, node) +
           export_round(compute_frame_count(node, false)) * export_stride(node->stride_frames);
}

int64_t export_steps_end(int64_t start, int64_t count, int64_t stride) {
    return count > 0 ? start + (count - 1) * stride + 1 : start;
}

bool is_export_frame(const cindrova_simulator::Simulation_Context& sc, const nodes::Node_Render* node) {
    if (!node->ready_for_export) return false;
    return (sc.steps - get_render_export_start_frame(sc, node)) % export_stride(node->stride_frames) == 0;
}

// ---- File names ----------------------------------------------------------------------

nodes::Template_Variables export_template_variables() {
    nodes::Template_Variables table;
    for (const auto& [key, value] : get_global_and_user_variables()) {
        // The project folder is a folder by design; every other value names
        // part of a file and must not leave the export folder.
        table.push_back({key, key == "$(projectdir)" ? value : nodes::file_name_value(value)});
    }
    return table;
}

std::string get_export_node_filename(graph::Node* node, int64_t frame, int64_t row_index) {
    const nodes::Template_Variables variables = export_template_variables();
    if (nodes::Node_Render* r = as_render(node)) {
        if (r->rows.empty()) return {};
        const size_t row = size_t(std::clamp<int64_t>(row_index, 0, int64_t(r->rows.size()) - 1));
        return nodes::node_render_get_filename(r, &r->rows[row]->dst.name, frame, variables);
    }
    if (is_vdb(node)) return nodes::node_export_vdb_get_filename(node, frame, variables);
    if (is_particles(node)) return nodes::node_export_particles_get_filename(node, frame, variables);
    log_fatal("Expected export node");
    std::abort();
}

std::string multi_layer_filename(nodes::Node_Render* node, int64_t frame, const nodes::Template_Variables& variables) {
    const std::string label(nodes::node_display_label(&node->node));
    return nodes::node_render_get_filename(node, &label, frame, variables);
}

std::vector<std::string> export_first_filenames(graph::Node* node) {
    std::vector<std::string> out;
    const Simulation_Looping_Mode mode = graph_looping_mode();
    const nodes::Template_Variables variables = export_template_variables();
    if (nodes::Node_Render* r = as_render(node)) {
        const int64_t start = export_start_frame(mode, compute_frame_count(r, false), r->stride_frames, r->first_frame);
        const int64_t frame = r->absolute_frames ? start : 0;
        if (is_multi_layer(r)) {
            out.push_back(multi_layer_filename(r, frame, variables));
        } else {
            for (const auto& row : r->rows)
                if (row->dst.channel_count > 0 && destination_linked(row->dst))
                    out.push_back(nodes::node_render_get_filename(r, &row->dst.name, frame, variables));
        }
    } else if (is_vdb(node)) {
        const bool absolute = *nodes::node_field<bool>(node, "absolute_frames");
        out.push_back(
            nodes::node_export_vdb_get_filename(node, absolute ? node_export_start(mode, node) : 0, variables));
    } else if (is_particles(node)) {
        auto* p = reinterpret_cast<nodes::Node_Export_Particles*>(node);
        const int64_t frame = p->single_file ? -1 : p->absolute_frames ? node_export_start(mode, node) : 0;
        out.push_back(nodes::node_export_particles_get_filename(node, frame, variables));
    }
    return out;
}

// ---- Groups ------------------------------------------------------------------------------

Export_Group* export_group_get_by_node_id(Export_State& state, uint64_t node_id) {
    std::unique_ptr<Export_Group>& slot = state.groups[node_id];
    if (!slot) slot = std::make_unique<Export_Group>();
    return slot.get();
}

void export_group_destroy(Export_Group* group) {
    if (!group) return;
    for (auto& capture : group->captures)
        for (Export_Readback_Slot& s : capture->slots)
            if (s.buffer) {
                gl::glDeleteBuffers(1, &s.buffer);
                s.buffer = 0;
            }
    group->captures.clear();
    group->images.clear();
}

Export_Cell export_cell(const nodes::Node_Render* node, int64_t k) {
    Export_Cell c;
    if (node->export_mode == nodes::Export_Image_Mode::Sequence) {
        c.w = round_u32(node->sizes.sprite_size[0]);
        c.h = round_u32(node->sizes.sprite_size[1]);
        c.cw = float(c.w);
        c.ch = float(c.h);
        return c;
    }
    if (node->export_mode != nodes::Export_Image_Mode::Flipbook) return c;
    const int64_t cols = std::max<uint32_t>(1, round_u32(node->sizes.flipbook_col_row[0]));
    const int64_t rows = std::max<uint32_t>(1, round_u32(node->sizes.flipbook_col_row[1]));
    const float W = float(round_u32(node->sizes.flipbook_size[0])), H = float(round_u32(node->sizes.flipbook_size[1]));
    const int64_t col = k % cols, row = k / cols;
    c.cw = W / float(cols);
    c.ch = H / float(rows);
    // Cells are contiguous: cell i spans [round(i cw), round((i + 1) cw)),
    // so neighbours share their border and no pixel column or row of the
    // sheet is left unwritten.
    const int64_t x0 = int64_t(std::floor(float(col) * c.cw + 0.5f));
    const int64_t x1 = int64_t(std::floor(float(col + 1) * c.cw + 0.5f));
    const int64_t y0 = int64_t(std::floor(float(row) * c.ch + 0.5f));
    const int64_t y1 = int64_t(std::floor(float(row + 1) * c.ch + 0.5f));
    c.x = int32_t(x0);
    c.y = int32_t(y0);
    c.w = std::max<int64_t>(0, std::min<int64_t>(x1, int64_t(W)) - x0);
    c.h = std::max<int64_t>(0, std::min<int64_t>(y1, int64_t(H)) - y0);
    c.ox = float(x0) - float(col) * c.cw + 0.5f;
    const float yb = float(rows - 1 - row) * c.ch;
    const float yb_pixel = H - float(y1);  // the cell's bottom row, counted from the sheet's bottom
    c.oy = yb_pixel - yb + 0.5f;
    return c;
}

bool export_group_init(Export_State& state, nodes::Node_Render* node, int64_t row_index) {
    uint32_t w = 0, h = 0;
    if (node->export_mode == nodes::Export_Image_Mode::Sequence) {
        w = round_u32(node->sizes.sprite_size[0]);
        h = round_u32(node->sizes.sprite_size[1]);
    } else if (node->export_mode == nodes::Export_Image_Mode::Flipbook) {
        w = round_u32(node->sizes.flipbook_size[0]);
        h = round_u32(node->sizes.flipbook_size[1]);
    }
    const bool half = row_index == -1 && node->file_type == nodes::Exported_Image_File_Type::Exr;
    const int depth = half ? 2 : 1;
    Export_Group* group = export_group_get_by_node_id(state, node->node.id);
    export_group_destroy(group);
    group->node = node;

    auto add_image = [&](nodes::Node_Render_Destination& dst, int d) -> bool {
        auto image = std::make_unique<Export_Image>();
        image->width = w;
        image->height = h;
        image->bytes_per_pixel = int(std::clamp<int64_t>(dst.channel_count, 0, 4)) * d;
        image->byte_size = uint64_t(w) * uint64_t(h) * uint64_t(image->bytes_per_pixel);
        image->destination = &dst;
        if (image->byte_size > 0) {
            const uint64_t rounded = (image->byte_size + 15) / 16 * 16;
            void* p = std::aligned_alloc(16, rounded);
            if (!p) return false;
            std::memset(p, 0, rounded);
            image->pixels.reset(static_cast<uint8_t*>(p));
        }
        group->images.push_back(std::move(image));
        return true;
    };
    bool ok = true;
    if (row_index == -1) {
        for (auto& row : node->rows)
            if (ok && row->dst.channel_count > 0 && destination_linked(row->dst)) ok = add_image(row->dst, depth);
    } else if (!node->rows.empty()) {
        const size_t row = size_t(std::clamp<int64_t>(row_index, 0, int64_t(node->rows.size()) - 1));
        ok = add_image(node->rows[row]->dst, 1);
    }
    if (!ok) {
        export_group_destroy(group);
        return false;
    }

    const cindrova_simulator::Blend_Mode blend = node->render.common.blend_mode;
    for (auto& image : group->images) {
        for (auto& row : node->rows) {
            Export_Capture_Route route;
            route.image = image.get();
            bool any = false;
            for (int k = 0; k < 4; k++)
                for (const nodes::Node_Render_Channel* link : row->src.channels[size_t(k)].links)
                    for (int c = 0; c < 4; c++)
                        if (link == &image->destination->channels[size_t(c)]) {
                            route.source_component[c] = k;
                            any = true;
                        }
            if (!any) continue;
            const float bg[3] = {float(row->src.background_color[0]), float(row->src.background_color[1]),
                                 float(row->src.background_color[2])};
            Export_Capture* capture = nullptr;
            for (auto& c : group->captures)
                if (c->capture_type == row->src.type && c->blend_mode == blend && c->background_color[0] == bg[0] &&
                    c->background_color[1] == bg[1] && c->background_color[2] == bg[2] && c->hdr == row->src.hdr)
                    capture = c.get();
            if (!capture) {
                auto made = std::make_unique<Export_Capture>();
                made->capture_type = row->src.type;
                made->blend_mode = blend;
                std::memcpy(made->background_color, bg, sizeof bg);
                made->hdr = row->src.hdr;
                made->emissive_alpha_mode = node->render.common.emissive_alpha_mode;
                capture = made.get();
                group->captures.push_back(std::move(made));
            }
            capture->routes.push_back(route);
        }
    }

    // Every cell of a flipbook fits the read-back buffers: the largest cell
    // is at most ceil(sheet / count) pixels wide and high.
    uint32_t cw = w, ch = h;
    if (node->export_mode == nodes::Export_Image_Mode::Flipbook) {
        const uint32_t cols = std::max<uint32_t>(1, round_u32(node->sizes.flipbook_col_row[0]));
        const uint32_t rows = std::max<uint32_t>(1, round_u32(node->sizes.flipbook_col_row[1]));
        cw = (w + cols - 1) / cols;
        ch = (h + rows - 1) / rows;
    }
    for (auto& capture : group->captures)
        for (Export_Readback_Slot& s : capture->slots) {
            s.byte_size = int64_t(cw) * int64_t(ch) * 4 * depth;
            s.half = half;
            s.width = s.height = 0;
            s.mapped = nullptr;
            gl::glGenBuffers(1, &s.buffer);
            gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
            gl::glBufferStorage(GL_PIXEL_PACK_BUFFER, GLsizeiptr(std::max<int64_t>(s.byte_size, 4)), nullptr,
                                GL_MAP_READ_BIT);
            gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
    return true;
}

// ---- Dialogs ------------------------------------------------------------------------------

void show_export_error(std::string_view title, std::string_view heading, std::string_view message) {
    show_dialog(title, heading, message, "popup_error", {"Okay"});
}

// ---- Start ---------------------------------------------------------------------------------

namespace {

// Whether a file name inside the current project's folder leads out of it
// through a symbolic link there (a folder that came with the project, linked
// elsewhere): the project's own names write only into its folder.
bool leaves_project_folder(std::string_view path) {
    const Project* p = app().current;
    if (!p || p->path.empty()) return false;
    const kio::Text_Result folder = kio::path_absname(app().kio, kio::path_dirname(app().kio, p->path));
    const kio::Text_Result name = kio::path_absname(app().kio, path);
    if (!folder.ok || !name.ok || folder.text.empty()) return false;
    const std::string prefix = folder.text.back() == '/' ? folder.text : folder.text + "/";
    if (name.text.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string real_folder = kio::resolve_host_links(folder.text);
    const std::string real_name = kio::resolve_host_links(name.text);
    if (real_folder.empty() || real_name.empty()) return true;
    const std::string real_prefix = real_folder.back() == '/' ? real_folder : real_folder + "/";
    return real_name.compare(0, real_prefix.size(), real_prefix) != 0;
}

// A path the operating system can take: a mount, a non-empty rest, and no
// character that names a device or a wildcard; inside the project's folder,
// one that stays there.
bool valid_export_path(std::string_view path) {
    if (!app().kio) return false;
    if (leaves_project_folder(path)) return false;
    kio::Find_Result found = kio::find_mount_for_path(app().kio, path);
    if (!found.ok || found.rest.empty()) return false;
    std::string_view rest = found.rest;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) rest.remove_prefix(2);
    if (rest.size() >= 3 && rest[0] == '\\' && rest[1] == '\\' && (rest[2] == '?' || rest[2] == '.'))
        rest.remove_prefix(3);
    return rest.find_first_of(":*?\"<>|") == std::string_view::npos;
}

// The destination checks of a Render node; empty when it can export.
std::string render_cannot_export_reason(const nodes::Node_Render* r) {
    const bool multi = is_multi_layer(r);
    std::set<std::string> names;
    int destinations = 0;
    for (const auto& row : r->rows) {
        if (!destination_has_any_link(row->dst)) continue;
        destinations++;
        if (!multi) {
            if (names.count(row->dst.name)) return "Duplicate destination name: " + row->dst.name;
            if (row->dst.name.empty()) return "Connected destination with no name set";
        }
        names.insert(row->dst.name);
    }
    if (destinations == 0) return "No destination mappings";
    if (destinations >= 2 && !multi && r->filename.find("$(name)") == std::string::npos &&
        r->filename.find("$(safename)") == std::string::npos)
        return "Multiple destinations with no $(name) or $(safename) in filename";
    return {};
}

// Rewinds the simulation and the project so that the export replays from frame 0.
void rewind_for_export(Export_State& state, double start_time) {
    state.in_step = false;
    state.frames_exported = 0;
    state.elapsed = 0;
    state.start_time = state.last_frame_time = start_time;
    state.render_count = int(state.renders.size());
    state.vdb_count = int(state.vdbs.size());
    state.particle_count = int(state.particles.size());
    state.capture_target = std::make_unique<cindrova_simulator::Texture_Swap_Chain>();
    state.preview_texture = std::make_unique<cindrova_simulator::Texture_Swap_Chain>();
    async_queue_reset(state.readback_queue);
    if (cindrova_simulator::Context* sim = app().exports.services->sim) {
        sim->sim_ctx.should_reset_loop = true;
        sim->sim_ctx.steps = 0;
        sim->sim_ctx.simulation_time = 0;
    }
    if (Project* p = app().current) {
        p->time = 0;
        // A pending keep of the automations' ignored flags is used by this
        // evaluation and then done with.
        if (p->graph) graph::update_all_nodes(p->graph, 0, p->recording);
        p->recording = false;
        p->playing = true;
    }
    app().setup.run_request = RUN_REQUEST_HARD_RESET;
    app().preferences.sync_timeline_to_sim = true;
}

}  // namespace

void rerun_export_after_overwrite() {
    Saved_Export& s = *app().exports.saved;
    if (!s.state) return;
    const std::vector<graph::Node*> nodes = s.nodes;
    export_init(*s.state, s.start_time, nodes, false);
}

void overwrite_dialog_result(void (*continuation)(), int button) {
    if (button == 0) {
        if (continuation) continuation();
    } else if (button == 2) {
        app().preferences.export_warn_on_overwrite = false;
    }
}

bool export_confirm_overwrite(std::span<graph::Node* const> nodes, void (*continuation)()) {
    for (graph::Node* node : nodes) {
        if (!node || !(is_render(node) || is_vdb(node) || is_particles(node))) continue;
        for (const std::string& path : export_first_filenames(node)) {
            if (!app().kio || !kio::query(app().kio, path).ok) continue;
            // The continuation is a plain procedure: it travels as the user data.
            show_dialog(
                "Files will be overwritten", "Export will result in files being overwritten.",
                "Some or all of the exported files already exist, continuing to export will result in these "
                "files being overwritten.",
                "popup_warning", {"Overwrite", "Cancel", "Disable Warning"},
                [](void* user, int64_t button, kui::Context*) {
                    overwrite_dialog_result(reinterpret_cast<void (*)()>(user), int(button));
                },
                reinterpret_cast<void*>(continuation));
            return false;
        }
    }
    return true;
}

void export_init(double start_time, std::span<graph::Node* const> nodes, bool ask_overwrite) {
    export_init(*app().exports.state, start_time, nodes, ask_overwrite);
}

void export_init(Export_State& state, double start_time, std::span<graph::Node* const> nodes, bool ask_overwrite) {
    if (nodes.empty()) return;
    // Not from a UI step inside the running export's frame, which still
    // draws into what this would replace.
    if (state.in_frame) return;
    // A write that failed in an earlier export (its cancel waited for it) is not this one's.
    export_failure_message({});
    // 1. Paths.
    for (graph::Node* node : nodes) {
        if (!node || !node->info || !node->info->exporter) continue;
        if (!(is_render(node) || is_vdb(node) || is_particles(node))) continue;
        std::vector<std::string> paths = export_first_filenames(node);
        if (is_render(node) && paths.empty()) paths.push_back(get_export_node_filename(node, 0, 0));
        for (const std::string& path : paths)
            if (!valid_export_path(path)) {
                show_export_error(EXPORT_ERROR, "Cannot export", "One or more export nodes have an invalid filepath.");
                return;
            }
    }
    // 2. Directory and file name. The first node in order that lacks a field
    // decides which of the two messages is shown; the log names every node
    // that lacks it. Particle export nodes are held to a folder too: without
    // one their cache would go to the root of the file system.
    std::string no_directory, no_filename;
    bool directory_first = false;
    const auto name_into = [](std::string& list, const graph::Node* node) {
        if (!list.empty()) list += ", ";
        list += node->label.empty() && node->info ? std::string(node->info->label) : node->label;
    };
    for (graph::Node* node : nodes) {
        if (!(is_render(node) || is_vdb(node) || is_particles(node))) continue;
        const std::string* directory = nodes::node_field<std::string>(node, "directory");
        const std::string* filename = nodes::node_field<std::string>(node, "filename");
        if (!directory || directory->empty()) {
            if (no_directory.empty() && no_filename.empty()) directory_first = true;
            name_into(no_directory, node);
        } else if (!filename || filename->empty()) {
            name_into(no_filename, node);
        }
    }
    if (directory_first) {
        log_error("Export nodes without a directory: %s", no_directory.c_str());
        show_export_error(EXPORT_ERROR, "Cannot export", "One or more export nodes have no directory set.");
        return;
    }
    if (!no_filename.empty()) {
        log_error("Export nodes without a filename: %s", no_filename.c_str());
        show_export_error(EXPORT_ERROR, "Cannot export", "One or more export nodes have no filename set.");
        return;
    }
    // 3. Render destinations.
    for (graph::Node* node : nodes)
        if (nodes::Node_Render* r = as_render(node)) {
            const std::string reason = render_cannot_export_reason(r);
            if (!reason.empty()) {
                show_export_error(EXPORT_ERROR, "Render node cannot export", reason);
                return;
            }
        }
    // 4. Overwrite question.
    if (ask_overwrite && app().preferences.export_warn_on_overwrite) {
        Saved_Export& s = *app().exports.saved;
        s.state = &state;
        s.start_time = start_time;
        s.nodes.assign(nodes.begin(), nodes.end());
        if (!export_confirm_overwrite(nodes, &rerun_export_after_overwrite)) return;
    }
    // 5. Links.
    for (graph::Node* node : nodes) {
        if (is_vdb(node) && !graph::find_linked_volume_node(node, 1)) {
            show_export_error(EXPORT_ERROR, "Cannot Export",
                              "One of the VDB Export nodes is not connected to a Volume node.");
            return;
        }
        if (is_render(node)) {
            if (!nodes::find_linked_node(node, 1, "Node_Scene")) {
                show_export_error(EXPORT_ERROR, "Cannot Export",
                                  "One of the Render nodes is not connected to a Scene node.");
                return;
            }
            if (!nodes::find_upstream_camera_node(node)) {
                show_export_error(EXPORT_ERROR, "Cannot Export",
                                  "One of the Render nodes is not connected to a Camera Node.");
                return;
            }
        }
    }
    // 6. Exactly one enabled Simulation node.
    graph::Context* graph = export_graph();
    if (!graph || !graph::find_single_simulation_node(graph)) return;
    const Simulation_Looping_Mode mode = graph_looping_mode();
    cindrova_simulator::Simulation_Context looping;
    looping.looping_mode = mode;
    // The steps a second of the run the export replays: the Simulation
    // node's, which the set-up of the export's first step copies into the
    // simulator. Before the first step of a run (an export from the command
    // line) the simulator still holds its default.
    const float steps_per_second =
        float(reinterpret_cast<nodes::Node_Simulation*>(graph::find_single_simulation_node(graph))->timestep);

    // 7. Reset.
    if (app().current) app().current->settings.loop = false;
    state.renders.clear();
    state.vdbs.clear();
    state.particles.clear();
    state.frame_count = 0;

    // 8. Per node.
    bool ok = true;
    for (graph::Node* node : nodes) {
        if (!ok) break;
        if (nodes::Node_Render* r = as_render(node)) {
            if (compute_frame_count(r, false) == 0) continue;
            state.frame_count = std::max<int>(
                state.frame_count,
                int(export_steps_end(get_render_export_start_frame(looping, r),
                                     export_round(compute_frame_count(r, false)), export_stride(r->stride_frames))));
            r->ready_for_export = false;
            r->num_exported_frames = 0;
            r->cached_sizes = r->sizes;
            if (!export_group_init(state, r, -1)) {
                ok = false;
                break;
            }
            state.renders.push_back(r);
        } else if (is_vdb(node) || is_particles(node)) {
            const int64_t count = export_round(nodes::node_number(node, "num_frames", 0));
            if (count == 0) continue;
            const int64_t end = export_steps_end(node_export_start(mode, node), count,
                                                 export_stride(nodes::node_number(node, "stride_frames", 1)));
            state.frame_count = int(std::max<int64_t>(state.frame_count, end));
            if (is_vdb(node)) {
                auto* v = reinterpret_cast<nodes::Node_Export_VDB*>(node);
                v->num_exported_frames = 0;
                v->ready_for_export = false;
                state.vdbs.push_back(node);
            } else {
                auto* p = reinterpret_cast<nodes::Node_Export_Particles*>(node);
                ok = particles_export_begin(p, steps_per_second, mode);
                state.particles.push_back(node);
            }
        }
    }
    // 9. VDB memory.
    if (ok && app().exports.services->sim && !export_vdb_init(state, *app().exports.services->sim)) ok = false;
    // 10. Out of memory.
    if (!ok) {
        // A particle archive that cannot be created says so, not "out of memory";
        // anything else is memory.
        const std::string noted = export_failure_message({});
        const std::string text = noted.empty() ? std::string(OUT_OF_MEMORY) : noted;
        export_cancel(state);
        show_export_error(EXPORT_ERROR, "Cannot Export", text);
        return;
    }
    // 11. Start.
    rewind_for_export(state, start_time);
    if (app().exports.services->sim) app().exports.services->sim->sim_ctx.looping_mode = mode;
    state.active = true;
}

// ---- Cancel ---------------------------------------------------------------------------------

void export_cancel() { export_cancel(*app().exports.state); }

void export_init_thumbnail(double start_time, nodes::Node_Render* node, int64_t row_index, bool fix_settings) {
    export_init_thumbnail(*app().exports.state, start_time, node, row_index, fix_settings);
}

bool export_request_cancel(Export_State& state) {
    if (state.in_frame) {
        state.cancel_requested = state.active;
        return false;
    }
    export_cancel(state);
    return true;
}

void export_cancel(Export_State& state) {
    state.active = false;
    for (const std::string& path : state.readback_queue.written_files)
        if (app().kio) kio::remove(app().kio, path);
    state.readback_queue.written_files.clear();
    async_queue_reset(state.readback_queue);
    for (auto& [id, group] : state.groups) export_group_destroy(group.get());
    state.groups.clear();
    if (state.capture_target && state.capture_target->handle_storage_variant.tag != 0)
        cindrova_simulator::delete_texture_chain(*state.capture_target);
    if (state.preview_texture && state.preview_texture->handle_storage_variant.tag != 0)
        cindrova_simulator::delete_texture_chain(*state.preview_texture);
    for (nodes::Node_Render* r : state.renders) r->node.export_progress = 0;
    for (graph::Node* n : state.vdbs) n->export_progress = 0;
    for (graph::Node* n : state.particles) {
        // An archive whose frames are not all written is not left looking complete.
        close_particles_export(reinterpret_cast<nodes::Node_Export_Particles*>(n), false);
        n->export_progress = 0;
    }
    export_vdb_release(state);
    state = Export_State{};
    app().exports.last_finished = false;
}

// ---- Failure messages ---------------------------------------------------------------------

namespace {
std::string noted_failure;
}  // namespace

void export_note_write_failure(std::string_view path, std::string_view cause) {
    if (!noted_failure.empty()) return;
    const std::string file(path);
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    std::string why(cause.empty() ? std::string_view("the file could not be written") : cause);
    while (!why.empty() && why.back() == '.') why.pop_back();
    noted_failure = base::format("\"%s\" could not be written in the folder \"%s\": %s.", name.c_str(), folder.c_str(),
                                 why.c_str());
    log_error("Export: %s", noted_failure.c_str());
}

std::string export_failure_message(std::string_view general) {
    std::string text(general);
    if (!noted_failure.empty()) text += (text.empty() ? "" : "\n") + noted_failure;
    noted_failure.clear();
    return text;
}

// ---- Post-export command ------------------------------------------------------------------

std::vector<std::string> split_command_line(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (size_t i = 0; i < command.size(); i++) {
        const char c = command[i];
        if (c == '\\' && i + 1 < command.size() && (command[i + 1] == '"' || command[i + 1] == '\\')) {
            word += command[++i];
            in_word = true;
        } else if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

void run_post_export_command(std::string_view command) {
    const std::vector<std::string> argv = split_command_line(command);
    if (argv.empty()) return;
    if (app().spawn) {
        app().spawn(argv);
        return;
    }
    // The program is looked up on PATH and not waited for; a thread of its
    // own reaps it when it ends.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return;
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

void perform_post_export_command(std::string_view command) {
    if (command.empty()) return;
    if (command.front() == '$') {
        perform_shortcut(command.substr(1));
        return;
    }
    run_post_export_command(command);
}

// ---- Variation exports ------------------------------------------------------------------

void start_variation_export_callback() {
    app().exports.overwrite_confirmed = true;
    if (Variation_Exporter_Start start = app().exports.variation_start) start();
}

bool variation_start_export(std::span<graph::Node* const> nodes) {
    if (app().preferences.export_warn_on_overwrite && !app().exports.overwrite_confirmed &&
        !export_confirm_overwrite(nodes, &start_variation_export_callback))
        return false;  // the question is open; its "Overwrite" answer starts again
    // The UI clock, as every start from the window; the wall clock without a window.
    const double now = app().ui ? app().ui->current_time
                       : app().wall_clock
                           ? app().wall_clock()
                           : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    export_init(*app().exports.state, now, nodes, false);
    return app().exports.state->active;
}

bool variation_export_finished() { return !app().exports.state->active; }

// ---- Thumbnail export -----------------------------------------------------------------------

void export_init_thumbnail(Export_State& state, double start_time, nodes::Node_Render* node, int64_t row_index,
                           bool fix_settings) {
    // The home screen suspends the simulation and the rendering that the
    // capture needs: it gives way to the project.
    app().show_home_screen = false;
    if (!node || compute_frame_count(node, false) == 0 || state.in_frame) return;
    if (node->rows.empty()) return;  // a thumbnail renders one existing row
    const Frame_Range range = get_render_frame_range(node);
    if (!nodes::find_linked_node(&node->node, 1, "Node_Scene")) {
        show_export_error(EXPORT_ERROR, "Cannot Export", "One of the Render nodes is not connected to a Scene node.");
        return;
    }
    if (!nodes::find_upstream_camera_node(&node->node)) {
        show_export_error(EXPORT_ERROR, "Cannot Export", "One of the Render nodes is not connected to a Camera Node.");
        return;
    }
    graph::Node* sim_node = export_graph() ? graph::find_single_simulation_node(export_graph()) : nullptr;
    if (!sim_node) return;
    auto* sim = reinterpret_cast<nodes::Node_Simulation*>(sim_node);
    cindrova_simulator::Context* ctx = app().exports.services->sim;
    Project* project = app().current;
    if (sim->looping_mode == Simulation_Looping_Mode::No_Looping) {
        if (project) project->settings.loop = false;
    } else {
        const int64_t first = export_round(range.first), last = export_round(range.last);
        bool fits = true;
        std::string problem, fix;
        if (sim->looping_mode == Simulation_Looping_Mode::Loop_Simulation) {
            fits = ctx && ctx->sim_ctx.loop_bounds[0] == first && ctx->sim_ctx.loop_bounds[1] == last;
            problem =
                "Simulation node has a looping mode of \"Looping Simulation\" loop bounds do not match the export "
                "node's range.";
            fix = "Set Bounds";
        } else {
            fits = range.last <= double(sim->repeat_frames);
            problem =
                "Simulation node has a looping mode of \"Repeat Simulation\" frame count which is less than the "
                "maximum frame of the export.";
            fix = "Set Repeat Frames";
        }
        if (!fits) {
            if (!fix_settings) {
                *app().exports.pending_thumbnail = {&state, start_time, node, row_index};
                show_dialog(
                    "Cannot Export", "Cannot Export With Current Settings", problem, "popup_warning", {fix, "Cancel"},
                    [](void* user, int64_t button, kui::Context*) {
                        const Pending_Thumbnail p = *static_cast<Pending_Thumbnail*>(user);
                        if (button == 0) export_init_thumbnail(*p.state, p.start_time, p.node, p.row_index, true);
                    },
                    app().exports.pending_thumbnail.get());
                return;
            }
            if (ctx) {
                ctx->sim_ctx.loop_bounds[0] = first;
                ctx->sim_ctx.loop_bounds[1] = last;
            }
            sim->repeat_frames = range.last;
        }
        if (project) {
            const double d = std::max(sim->timestep, 1.0);
            project->settings.loop = true;
            project->settings.loop_region = {range.first / d, range.last / d};
        }
    }
    state.renders.clear();
    state.vdbs.clear();
    state.particles.clear();
    cindrova_simulator::Simulation_Context looping;
    looping.looping_mode = sim->looping_mode;
    state.frame_count =
        int(export_steps_end(get_render_export_start_frame(looping, node),
                             export_round(compute_frame_count(node, false)), export_stride(node->stride_frames)));
    node->ready_for_export = false;
    node->num_exported_frames = 0;
    node->cached_sizes = node->sizes;
    if (!export_group_init(state, node, row_index)) {
        export_cancel(state);
        show_export_error(EXPORT_ERROR, "Cannot Export", OUT_OF_MEMORY);
        return;
    }
    state.renders.push_back(node);
    rewind_for_export(state, start_time);
    if (ctx) ctx->sim_ctx.looping_mode = sim->looping_mode;
    state.thumbnail = true;
    state.thumbnail_columns = int(round_u32(node->sizes.flipbook_col_row[0]));
    state.thumbnail_rows = int(round_u32(node->sizes.flipbook_col_row[1]));
    state.thumbnail_frame_count = int(export_round(compute_frame_count(node, false)));
    state.active = true;
}

void set_thumbnail_from_export(Export_State& state, std::string_view path) {
    Project* project = app().current;
    if (!project || !app().kio) return;
    kio::Bytes_Result bytes = kio::read_entire_file(app().kio, path);
    if (!bytes.ok) return;
    std::unique_ptr<Thumbnail> thumbnail =
        load_thumbnail_custom(std::span<const uint8_t>(bytes.data.data(), bytes.data.size()));
    if (!thumbnail) return;
    thumbnail->columns = state.thumbnail_columns;
    thumbnail->rows = state.thumbnail_rows;
    thumbnail->frame_count = state.thumbnail_frame_count;
    thumbnail->animated = true;
    project->thumbnail = std::move(thumbnail);
}

// ---- The per-frame driver ------------------------------------------------------------------

namespace {

void fail_export(Export_State& state, const char* heading, const char* message) {
    const std::string text = export_failure_message(message);
    export_cancel(state);
    show_export_error(EXPORT_ERROR, heading, text);
}

// Collects the finished writes; false when one failed (the export is then cancelled).
bool collect_finished_writes(Export_State& state) {
    std::vector<kam::Resource*>& requests = state.readback_queue.requests;
    for (size_t i = 0; i < requests.size();) {
        kam::Resource* handle = requests[i];
        if (kam::poll(handle) == kam::Status::PENDING) {
            i++;
            continue;
        }
        const kam::Status status = kam::wait(handle);
        if (status != kam::Status::COMPLETED) {
            if (const kam::Write* w = std::get_if<kam::Write>(&kam::resource_private(handle)->request))
                export_note_write_failure(w->path, kam::reason(handle));
            fail_export(state, "Failed to export", "A fatal error occured during the export.");
            return false;
        }
        if (state.thumbnail)
            if (const kam::Write* w = std::get_if<kam::Write>(&kam::resource_private(handle)->request))
                state.readback_queue.written_files.push_back(w->path);
        requests.erase(requests.begin() + ptrdiff_t(i));
        kam::dispose(handle);
    }
    return true;
}

void finish_export(Export_State& state, const double* ui_time) {
    if (Project* p = app().current) p->playing = false;
    Readback_Queue& q = state.readback_queue;
    if (q.read_index < q.write_index || !q.requests.empty()) return;
    if (state.thumbnail) {
        if (!q.written_files.empty())
            set_thumbnail_from_export(state, q.written_files.front());
        else
            show_export_error(EXPORT_ERROR, "Failed to update thumbnail",
                              "A fatal error occured when trying to update the thumbnail.");
    }
    if (ui_time) {
        state.finish_time = *ui_time;
        log_info("Export took %s seconds", shortest(state.finish_time - state.start_time).c_str());
        app().exports.last_finish_time = *ui_time;
        if (state.render_count > 0) perform_shortcut("switch-tab-to-export");
        perform_post_export_command(app().preferences.post_export_command);
    }
    export_cancel(state);
    app().exports.last_finished = true;
}

}  // namespace

void export_update(Export_State& state, cindrova_simulator::Context* sim, const double* ui_time) {
    cindrova_simulator::Gpu_Zone zone("Export: Do Simulation Exports");
    if (sim) app().exports.services->sim = sim;
    if (!state.active || !state.in_step || !sim || state.cancel_requested) return;
    // The export replays the run from the reset it asked for: a step whose
    // set-up ran before that request is not one of its frames. An export
    // started from a UI step between the passes of a running step (a click
    // the window answers during a long step) would otherwise take that step,
    // the state from before the export, as its first frame, and every
    // frame after it one step late.
    if (app().setup.run_request == RUN_REQUEST_HARD_RESET) return;
    if (!collect_finished_writes(state)) return;

    Readback_Queue& q = state.readback_queue;
    const size_t n = state.renders.size() + state.vdbs.size() + state.particles.size();
    if (q.read_index < q.write_index && (q.write_index >= 3 || n == 0)) {
        Readback_Frame& frame = q.frames[q.read_index % 3];
        q.read_index++;
        if (!async_buffer_read(state, frame)) {
            fail_export(state, "Failed to export image", "A fatal error occured when trying to export images.");
            return;
        }
    }

    const cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
    for (size_t i = 0; i < state.renders.size();) {
        nodes::Node_Render* r = state.renders[i];
        if (sc.steps >= get_render_export_start_frame(sc, r)) r->ready_for_export = true;
        const int64_t count = export_round(compute_frame_count(r, false));
        const double d = count >= 2 ? double(count) : 1.0;
        r->node.export_progress = std::min(1.0, double(r->num_exported_frames) / d);
        if (r->num_exported_frames >= count)
            state.renders.erase(state.renders.begin() + ptrdiff_t(i));
        else
            i++;
    }
    // VDB and particle nodes: start, progress, and removal once their frames are written.
    auto node_progress = [&](std::vector<graph::Node*>& list, bool particles) {
        for (size_t i = 0; i < list.size();) {
            graph::Node* node = list[i];
            int64_t& exported = particles ? reinterpret_cast<nodes::Node_Export_Particles*>(node)->num_exported_frames
                                          : reinterpret_cast<nodes::Node_Export_VDB*>(node)->num_exported_frames;
            bool& ready = particles ? reinterpret_cast<nodes::Node_Export_Particles*>(node)->ready_for_export
                                    : reinterpret_cast<nodes::Node_Export_VDB*>(node)->ready_for_export;
            if (sc.steps >= node_export_start(sc.looping_mode, node)) ready = true;
            const int64_t count = export_round(nodes::node_number(node, "num_frames", 0));
            const double d = count >= 2 ? double(count) : 1.0;
            node->export_progress = std::min(1.0, double(exported) / d);
            if (exported >= count) {
                if (particles) close_particles_export(reinterpret_cast<nodes::Node_Export_Particles*>(node), true);
                list.erase(list.begin() + ptrdiff_t(i));
            } else {
                i++;
            }
        }
    };
    node_progress(state.vdbs, false);
    node_progress(state.particles, true);
    // The last frame's write is checked like every earlier one.
    if (state.vdbs.empty() && state.vdb_job && !export_vdb_finish(state)) {
        fail_export(state, "Failed to export VDB", VDB_FAILED);
        return;
    }
    if (state.renders.empty() && state.vdbs.empty() && state.particles.empty()) {
        finish_export(state, ui_time);
        return;
    }
    if (!(sc.should_step || sc.is_frozen || sc.should_soft_reset || sc.should_hard_reset)) return;
    auto due = [&](graph::Node* node) {
        const int64_t stride = export_stride(nodes::node_number(node, "stride_frames", 1));
        return (sc.steps - node_export_start(sc.looping_mode, node)) % stride == 0;
    };
    for (graph::Node* node : state.vdbs) {
        auto* v = reinterpret_cast<nodes::Node_Export_VDB*>(node);
        if (v->ready_for_export && due(node) && !dump_vdb(state, *sim, v)) {
            fail_export(state, "Failed to export VDB", VDB_FAILED);
            return;
        }
    }
    for (graph::Node* node : state.particles) {
        auto* p = reinterpret_cast<nodes::Node_Export_Particles*>(node);
        if (p->ready_for_export && due(node) && !dump_particles(*sim, p)) {
            fail_export(state, "Failed to export Particles ABC", PARTICLES_FAILED);
            return;
        }
    }
    if (state.cancel_requested || sim->abandon_frame) return;
    if (!dump_images(state, sim)) {
        fail_export(state, "Cannot Export", "An export image could not be rendered. See the log for the reason.");
        return;
    }
    // A frame whose renders stopped half-way is not counted.
    if (state.cancel_requested || sim->abandon_frame) return;
    state.frames_exported++;
    if (ui_time) state.last_frame_time = *ui_time;
}

void export_frame_update(cindrova_simulator::Context* sim, double ui_time, bool in_step) {
    Export_State& state = *app().exports.state;
    state.in_step = in_step;
    state.in_frame = true;
    export_update(state, sim, &ui_time);
    state.in_frame = false;
    state.in_step = false;
}

}  // namespace cindrova2
