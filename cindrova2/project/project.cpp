// The project model and its lifecycle.
#include "cindrova2/project/project.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/embedded.h"
#include "base/log.h"
#include "base/math.h"
#include "base/reflect_define.h"
#include "graph/modulation.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "graph/subgraph.h"
#include "cindrova2/overlay/overlay.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kio/kio.h"
#include "kui/kprofiler/profiler.h"
#include "kui/thumbnail/thumbnail_cache.h"

extern const base::Embedded_File cindrova_default_project_files[];

namespace cindrova2 {

BASE_REFLECT_RECORD(Project_Settings,
                    (loop_region, loop, frames_per_second, notes_text, projection_recipe, show_notes_on_open, read_only,
                     export_quality, view_upscale, show_bbox, show_shapes, show_backplates, show_simulation,
                     show_masking, show_vertex_color, accelerator, mip_accelerator, display_r, display_g, display_b,
                     display_a))

std::string version_text() { return base::format("%d.%d.%d", VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH); }

void variation_reset_config(Variation_Export_Config& config) {
    config.project_copy_directory.clear();
    config.project_copy_filename.clear();
    config.excluded_nodes.clear();
    config.total_variations = 8;
    config.randomize_first = true;
}

std::unique_ptr<Thumbnail> load_thumbnail_custom(std::span<const uint8_t> image) {
    auto t = std::make_unique<Thumbnail>();
    t->image.assign(image.begin(), image.end());
    return t;
}

Thumbnail::~Thumbnail() { kui_thumbnail::dispose(shown); }

bool thumbnail_ready(const Thumbnail* thumbnail) {
    if (!thumbnail) return false;
    // Encoded bytes are kept as they are; an imported file once it is read.
    if (!thumbnail->image.empty() || !thumbnail->shown) return thumbnail->ready;
    return thumbnail->shown->flags & kui_thumbnail::Thumbnail_Flag::Ready;
}

std::span<const uint8_t> thumbnail_image_to_store(Thumbnail* thumbnail) {
    if (!thumbnail) return {};
    if (thumbnail->image.empty() && thumbnail_ready(thumbnail) && thumbnail->shown && thumbnail->shown->request &&
        kam::wait(thumbnail->shown->request) == kam::Status::COMPLETED) {
        const auto* decoded = static_cast<const kam::Image*>(kam::result(thumbnail->shown->request));
        const kam::Image_Layer* layer = decoded && !decoded->layers.empty() ? decoded->layers[0] : nullptr;
        // The reads of thumbnails widen three channels to four.
        if (layer && (layer->format == kam::Image_Format::RGBA_UNORM8 || layer->format == kam::Image_Format::SRGBA)) {
            const int32_t w = int32_t(layer->dimensions[0]), h = int32_t(layer->dimensions[1]);
            if (w > 0 && h > 0 && layer->data.size() >= size_t(w) * size_t(h) * 4)
                thumbnail->image = kam::encode_jpg_rgba8(layer->data.first(size_t(w) * size_t(h) * 4), w, h, 90);
        }
    }
    if (!thumbnail_ready(thumbnail)) return {};
    return thumbnail->image;
}

bool project_has_changes(const Project* project) {
    return project && project->saved_version != undo::state_id(project->undo);
}

void mark_project_changed(Project* project) {
    // No entry of the history has this id.
    if (project) project->saved_version = UINT64_MAX;
}

std::span<const uint8_t> default_project_bytes() {
    const base::Embedded_File& f = cindrova_default_project_files[0];
    if (!f.data) return {};
    return {f.data, f.size};
}

// ---------------------------------------------------------------------------
// Node fields by key

namespace {

void* field_at(graph::Node* node, std::string_view key, graph::Type_Id* type) {
    if (!node || !node->info) return nullptr;
    graph::Field_Location f = graph::find_parameter_field(node->info->type, key, 0);
    if (!f.type || f.offset < 0) return nullptr;
    *type = base::unwrap_named(f.type);
    return reinterpret_cast<uint8_t*>(node) + f.offset;
}

}  // namespace

bool get_node_f64(graph::Node* node, std::string_view key, f64* value) {
    graph::Type_Id t = nullptr;
    void* at = field_at(node, key, &t);
    if (!at) return false;
    if (t->kind == base::Type_Kind::Float && t->size == 8) {
        std::memcpy(value, at, 8);
        return true;
    }
    int64_t i = 0;
    if (base::read_integer(at, t, &i)) {
        *value = f64(i);
        return true;
    }
    return false;
}

bool set_node_f64(graph::Node* node, std::string_view key, f64 value) {
    graph::Type_Id t = nullptr;
    void* at = field_at(node, key, &t);
    if (!at) return false;
    if (t->kind == base::Type_Kind::Float && t->size == 8) {
        std::memcpy(at, &value, 8);
        return true;
    }
    if (!std::isfinite(value)) return false;
    return base::write_integer(at, t, int64_t(std::llround(value)));
}

bool get_node_bool(graph::Node* node, std::string_view key, bool* value) {
    graph::Type_Id t = nullptr;
    void* at = field_at(node, key, &t);
    if (!at || t->kind != base::Type_Kind::Bool) return false;
    *value = *static_cast<bool*>(at);
    return true;
}

bool set_node_bool(graph::Node* node, std::string_view key, bool value) {
    graph::Type_Id t = nullptr;
    void* at = field_at(node, key, &t);
    if (!at || t->kind != base::Type_Kind::Bool) return false;
    *static_cast<bool*>(at) = value;
    return true;
}

// ---------------------------------------------------------------------------
// Lifecycle

namespace {

graph::Type_Id registered_type(graph::Registry* registry, std::string_view name) {
    if (!registry) return nullptr;
    auto it = registry->node_string_type_map.find(name);
    return it == registry->node_string_type_map.end() ? nullptr : it->second;
}

f64 wall_seconds() {
    if (app().wall_clock) return app().wall_clock();
    using namespace std::chrono;
    return duration<f64>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Project* new_project_with_graph(graph::Context* graph) {
    auto p = std::make_unique<Project>();
    p->graph = graph;
    p->playing = app().preferences.play_on_load;
    if (graph::Type_Id camera = registered_type(graph->registry, "Node_Camera"))
        p->default_camera = graph::new_node(graph->registry, camera);
    const i64 limit = std::clamp<i64>(app().preferences.max_undo_history, 1, 65536);
    undo::context_init(p->undo, base::context_allocator(), limit);
    // Every new or opened project starts with the move gizmo, whatever the
    // last one showed.
    overlay::context().manip_mode = overlay::Manip_Mode::Move;
    return p.release();   // delete_project frees it
}

void delete_project(Project* project) {
    if (!project) return;
    std::unique_ptr<Project> owned(project);
    project->assets.clear();   // the asset context unimports them (imported assets are not built here)
    project->thumbnail.reset();
    graph::delete_context(project->graph, true);
    graph::delete_node(project->default_camera);
    undo::context_destroy(project->undo);
}

void reset_ui_after_project_change() {
    ++app().run.project_changes;
    app().last_recovery_autosave = wall_seconds();
    app().show_home_screen = false;
    if (app().current && app().current->settings.show_notes_on_open) app().window_to_open = "Project Notes";
    // The graph view centred on the project's nodes, zoomed out as far as
    // it takes to show them all.
    perform_shortcut("center-graph");
    perform_shortcut("frame-graph");
    perform_shortcut("hard-reset");
}

bool project_change_waits(std::function<void()> change) {
    if (app().run.simulation_depth <= 0) return false;
    app().run.waiting_project_changes.push_back(std::move(change));
    return true;
}

void run_waiting_project_changes() {
    std::vector<std::function<void()>> changes = std::move(app().run.waiting_project_changes);
    app().run.waiting_project_changes.clear();
    for (std::function<void()>& change : changes) change();
}

void new_project(bool use_default_project) {
    if (project_change_waits([use_default_project] { new_project(use_default_project); })) return;
    variation_reset_config(app().variation);
    Project* made = nullptr;
    if (!app().preferences.template_project.empty()) {
        if (load_project_from_file(app().preferences.template_project, nullptr, &made) != serialize::Reader_Error::None) {
            made = nullptr;
            show_dialog("Template Project", "The template project could not be loaded.",
                        "The template project path can be changed in the preferences.", "popup_error", {"Okay"});
        }
    }
    if (!made && use_default_project) {
        serialize::Reader reader;
        const serialize::Reader_Error e = serialize::reader_init_from_bytes(reader, default_project_bytes());
        if (e != serialize::Reader_Error::None || load_project_internal(reader, nullptr, &made) != serialize::Reader_Error::None) {
            log_error("the built-in default project could not be loaded; starting with an empty graph");
            made = nullptr;
        }
    }
    // Whatever failed above, there is a current project afterwards.
    if (!made) {
        made = new_project_with_graph(graph::new_context(app().registry));
        // Its empty graph is the state it was made in: nothing to save yet.
        undo::commit(made->undo, made->graph);
        made->saved_version = undo::state_id(made->undo);
    }
    if (app().current) delete_project(app().current);
    app().current = made;
    reset_ui_after_project_change();
}

std::string get_project_short_name(const Project* project) {
    if (!project || project->path.empty()) return "Untitled";
    std::string_view p = project->path;
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    const size_t slash = p.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
    const size_t dot = base.find('.');
    return std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
}

std::string normalize_tag(std::string_view tag) {
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    std::string out;
    for (char c : tag) {
        if (c == '#') continue;
        out.push_back(c == ' ' ? '-' : c);
    }
    return out;
}

void project_remove_tag(Project* project, std::string_view tag) {
    const std::string t = normalize_tag(tag);
    auto it = std::find(project->tags.begin(), project->tags.end(), t);
    if (it != project->tags.end()) project->tags.erase(it);
}

void project_add_tag(Project* project, std::string_view tag) {
    const std::string t = normalize_tag(tag);
    project_remove_tag(project, t);
    project->tags.push_back(t);
}

void step_project(Project* project, f64 simulation_time, bool follow_simulation) {
    korvane_profiler::Zone zone("Step Project", CINDROVA_HERE);
    if (project->playing) {
        if (follow_simulation) {
            project->time = simulation_time;
        } else if (simulation_time != project->last_simulation_time) {
            f64 timestep = 60;
            if (graph::Node* sim = graph::find_single_simulation_node(project->graph)) {
                f64 t = 0;
                if (get_node_f64(sim, "timestep", &t) && std::isfinite(t)) timestep = t;
            }
            project->time += 1.0 / std::max(timestep, 1.0);
            project->last_simulation_time = simulation_time;
        }
        const auto [s, e] = project->settings.loop_region;
        if (project->settings.loop && project->time >= e && std::isfinite(s) && std::isfinite(e)) {
            const f64 length = std::max(e - s, 1.0);
            project->time = s + std::fmod(project->time - s, length);
        }
    } else {
        project->recording = false;
    }
    graph::update_all_nodes(project->graph, project->time, project->recording);
}

graph::Node* get_viewport_camera(Project* project) {
    graph::Node* n = graph::find_node_by_id_recursive(project->graph, project->current_camera_id);
    if (n && graph::node_is_kind(n, "Node_Camera")) return n;
    return project->default_camera;
}

graph::Node* find_upstream_camera_node(graph::Node* start) {
    if (!start) return nullptr;
    std::set<graph::Node*> visited{start};
    std::vector<graph::Node*> stack{start};
    while (!stack.empty()) {
        graph::Node* n = stack.back();
        stack.pop_back();
        for (graph::Input_Pin* in : n->inputs)
            for (graph::Pin* link : in->base.raw_links) {
                graph::Pin* concrete = graph::resolve_pin_passthrough(link, true);
                graph::Node* up = concrete ? concrete->parent : nullptr;
                if (!up || !visited.insert(up).second) continue;
                if (graph::node_is_kind(up, "Node_Camera") && graph::node_is_enabled(up)) return up;
                stack.push_back(up);
            }
    }
    return nullptr;
}

namespace {

std::array<f64, 3> node_vector(graph::Node* node, std::string_view key) {
    std::array<f64, 3> v{};
    for (int i = 0; i < 3; ++i) get_node_f64(node, std::string(key) + "." + std::to_string(i), &v[size_t(i)]);
    return v;
}

}  // namespace

std::array<f64, 2> camera_world_to_screen(graph::Node* simulation, std::array<f64, 3> point, graph::Node* camera,
                                          Viewport_Rect viewport) {
    if (!camera) return {0, 0};
    if (camera->vtable && camera->vtable->update) camera->vtable->update(camera);
    const f64 width = viewport.width, height = viewport.height;
    const f64 aspect = f64(std::max(viewport.width, 1)) / f64(std::max(viewport.height, 1));
    f64 fit = 1;
    const bool is_default = app().current && camera == app().current->default_camera;
    if (!is_default) {
        f64 rx = 0, ry = 0;
        if (!get_node_f64(camera, "display_resolution.0", &rx)) get_node_f64(camera, "exposed.display_resolution.0", &rx);
        if (!get_node_f64(camera, "display_resolution.1", &ry)) get_node_f64(camera, "exposed.display_resolution.1", &ry);
        // A resolution or viewport of no height would divide by zero: the fit stays 1.
        if (std::trunc(ry) != 0 && height != 0) {
            const float cam = float(std::trunc(rx)) / float(std::trunc(ry));
            const float view = float(width) / float(height);
            const f64 across = cam > view ? width : std::trunc(f64(cam) * height);
            if (across != 0) fit = width / across;
        }
    }
    // The effective placement: a controller (a Look At node, an imported
    // camera) overrides the user-edited one.
    const auto effective = [camera](const std::string& key, f64* v) {
        return get_node_f64(camera, key, v) || get_node_f64(camera, "exposed." + key, v);
    };
    std::array<f64, 3> position{};
    for (size_t i = 0; i < 3; ++i) effective("position." + std::to_string(i), &position[i]);
    const std::array<f64, 3> d = {point[0] - position[0], point[1] - position[1], point[2] - position[2]};
    const f64 x_view = base::dot(d, base::normalized(node_vector(camera, "right")));
    const f64 y_view = base::dot(d, base::normalized(node_vector(camera, "up")));
    const f64 z_view = -base::dot(d, base::normalized(node_vector(camera, "forward")));
    f64 projection = 0, fov = 60, ortho = 100, voxel = 1;
    effective("projection", &projection);
    effective("field_of_view", &fov);
    effective("orthographic_width", &ortho);
    if (simulation) get_node_f64(simulation, "voxel_size", &voxel);
    f64 x_ndc = 0, y_ndc = 0;
    if (projection != 1) {
        const f64 a = std::atan(std::tan(fov * M_PI / 180 / 2) * fit / aspect);
        const f64 t = std::tan(a);
        if (z_view != 0 && t != 0) {
            x_ndc = x_view / (aspect * t) / -z_view;
            y_ndc = y_view / t / -z_view;
        }
    } else {
        const f64 half_width = fit * ortho * voxel;
        if (half_width != 0) {
            x_ndc = x_view / half_width;
            y_ndc = y_view * aspect / half_width;
        }
    }
    return {viewport.x + (1 + x_ndc) * 0.5 * width, viewport.y + (1 - y_ndc) * 0.5 * height};
}

graph::Node* get_render_camera(Project* project) {
    graph::Node* active = graph::find_node_by_id_recursive(project->graph, project->graph->active_node_id);
    if (active && graph::node_is_kind(active, "Node_Camera")) return active;
    std::vector<graph::Node*> renders;
    graph::collect_render_nodes(project->graph, &renders);
    graph::Node* candidate = renders.empty() ? nullptr : renders.back();
    graph::Node* chosen = graph::find_node_by_id_recursive(project->graph, project->current_render_node_id);
    if (chosen && graph::node_is_kind(chosen, "Node_Render")) candidate = chosen;
    return candidate ? find_upstream_camera_node(candidate) : nullptr;
}

}  // namespace cindrova2
