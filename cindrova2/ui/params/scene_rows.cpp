// Rows of the scene kinds: a camera's activation, copy and backplate, an
// Import node's file, animations, playback, bone and mesh pins, fit and
// masks, and a vector field's file and statistics.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/ui/params/import_fit.h"
#include "cindrova2/ui/params/tag_rows.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_parameters_param_tag.h"
#include "cindrova2/viewport/camera_backplate.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kam/context.h"
#include "kam/format_fga.h"
#include "kam/image.h"
#include "kio/dialog.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/search.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2::tag_rows {

using namespace ui_names;
namespace IB = kui::Interaction_Bit;

namespace {

std::string last_directory_or_exe(Last_Directory_Type type) {
    const std::string& d = app().preferences.last_directories[size_t(type)];
    return d.empty() ? std::string("exe://") : d;
}

void value_text(kui::Context* ctx, std::string_view label, std::string_view value, Color_Id color) {
    tag_label_row(ctx, label);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), value, ctx->style.color(color), Font_Id::Font, 0);
}

// A file row: true when the box hands over a path, by Enter, a drop or the
// dialog, or when the user leaves the box with another path in it. While the
// path is typed the node keeps its file.
bool file_row(kui::Context* ctx, std::string* path, std::string_view title,
              const std::vector<kio::File_Filter>& filters, Last_Directory_Type last) {
    const std::string before = *path;
    const kui::Interaction r = kui::path_textbox(ctx, path, title, filters, last_directory_or_exe(last));
    return (r & IB::Submitted) || *path != before;
}

const cindrova_simulator::Model* model_of(nodes::Node_Import* import, const cindrova_simulator::Asset* asset) {
    if (!asset || asset->model_index < 0) return nullptr;
    return nodes::import_model(import);
}

}  // namespace

void camera_activate_and_copy(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    Project* p = app().current;
    auto* cam = graph::node_data<nodes::Node_Camera>(node);
    // Beside the label where the row has room for both buttons, else on a
    // row of their own under it, as wide as the panel allows.
    const int32_t want = kui::unit_to_pixels(ctx, Unit(272));
    const kui::Layout& l = ctx->layout_stack.back();
    if (l.body.w - l.position[0] >= want)
        kui::layout_row(ctx, {Unit(-want)}, {}, false);
    else
        kui::layout_row(ctx, {Unit(-std::max(1, std::min(want, l.body.w)))}, {}, true);
    kui::layout_split_columns(ctx, 2);
    const bool current = !p || p->current_camera_id == node->id;
    const kui::Widget_Flags flags = current ? 0x8209 : 0x8201;
    if (kui::button(ctx, "Activate", "", flags) & IB::Pressed) {
        p->camera_transition.active = false;
        p->current_camera_id = node->id;
    }
    if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Set this camera as the current camera", {}, false, false);
    if (kui::button(ctx, "Copy From Active", "", flags) & IB::Pressed) {
        graph::Node* active = graph::find_node_by_id_recursive(p->graph, p->current_camera_id);
        if (!active && p->default_camera && p->default_camera->id == p->current_camera_id) active = p->default_camera;
        if (active && active != node && graph::node_is<nodes::Node_Camera>(active))
            nodes::copy_camera(cam, graph::node_data<nodes::Node_Camera>(active));
    }
    if (ctx->hover_id == ctx->last_id)
        kui::tooltip(ctx, "Copy the settings from the current camera into this one", {}, false, false);
    kui::pop_clip_rect(ctx);
}

// Listed under the transform of every camera: whether it is the one the
// viewport looks through.
void camera_use(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node) {
    tag_label_row(ctx, "Activate / Copy");
    camera_activate_and_copy(ctx, params, node);
}

void camera_backplate_file(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* cam = graph::node_data<nodes::Node_Camera>(node);
    kui::layout_row(ctx, {tag_cell_width(ctx, 448)}, {}, false);
    const std::vector<kio::File_Filter> filters = {{"Image Files", {"jpg", "jpeg", "png", "tga", "exr"}}};
    if (file_row(ctx, &cam->backplate_filename, "Open backplate image", filters, Last_Directory_Type::Backplate))
        load_camera_node_backplate(cam, std::string(cam->backplate_filename));
}

void camera_resolution_from_backplate(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* cam = graph::node_data<nodes::Node_Camera>(node);
    tag_value_row(ctx);
    kui::layout_row(ctx, {Unit(272)}, {}, false);
    if (!(kui::button(ctx, "Set Display Resolution From Backplate", "", 0x8001) & IB::Pressed)) return;
    kam::Context* kam = app().exports.services->kam;
    if (cam->backplate_filename.empty() || !kam) return;
    kam::Resource* r = kam::read_file(kam, cam->backplate_filename, 0, "", kio::Cache_Policy{});
    if (!r) return;
    if (kam::wait(r) == kam::Status::COMPLETED)
        if (const auto* image = static_cast<const kam::Image*>(kam::result(r));
            image && !image->layers.empty() && image->layers[0]) {
            cam->display_resolution[0] = double(image->layers[0]->dimensions[0]);
            cam->display_resolution[1] = double(image->layers[0]->dimensions[1]);
        }
    kam::dispose(r);
}

void import_file(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* import = graph::node_data<nodes::Node_Import>(node);
    kui::layout_row(ctx, {tag_cell_width(ctx, 448)}, {}, false);
    const std::vector<kio::File_Filter> filters = {{"Animated Mesh Files", {"fbx", "abc", "obj"}},
                                                   {"FBX", {"fbx"}},
                                                   {"Alembic", {"abc"}},
                                                   {"Wavefront OBJ", {"obj"}}};
    if (file_row(ctx, &import->filename, "Open Mesh", filters, Last_Directory_Type::Animation)) {
        set_last_directory(Last_Directory_Type::Animation, import->filename);
        ui_graph_import_file_to_node(node, import->filename);
    }
    const cindrova_simulator::Asset* asset = find_node_asset(app().current, node);
    if (asset && (!asset->resource || asset->uploaded)) {
        tag_value_row(ctx);
        kui::layout_row(ctx, {Unit(85)}, {}, false);
        if (kui::button(ctx, "Reimport", "", 0x8001) & IB::Pressed)
            ui_graph_import_file_to_node(node, import->filename);
    } else if (asset) {
        tag_label_row(ctx, "Status");
        kui::busy_indicator(ctx, "Processing ...");
    } else if (import->failed) {
        // The reason is in the node's error (and the log); the row names the outcome.
        value_text(ctx, "Status", "Unsupported file", Color_Id::Text_Dim);
    }
}

void import_animations(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* import = graph::node_data<nodes::Node_Import>(node);
    const cindrova_simulator::Asset* asset = find_node_asset(app().current, node);
    // Without animations to choose from the row is not there at all.
    if (!asset || asset->animations.empty()) return;
    tag_label_row(ctx, "Animations");
    kui::layout_row(ctx, {tag_cell_width(ctx, 448)}, {}, false);
    std::vector<std::string_view> names;
    for (const auto& a : asset->animations) names.push_back(a.name);
    int index = int(std::clamp<int64_t>(import->animation_index, 0, int64_t(names.size()) - 1));
    if (kui::dropdown(ctx, "Animations", &index, names, Unit(), 0x8000) & kui::Dropdown_Bit::Changed)
        import->animation_index = index;
}

void import_playback_info(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node) {
    auto* import = graph::node_data<nodes::Node_Import>(node);
    const cindrova_simulator::Asset* asset = find_node_asset(app().current, node);
    if (!asset || asset->curr_anim_index < 0 || asset->animations.empty()) return;
    const auto& a =
        asset->animations[size_t(std::min<int64_t>(asset->curr_anim_index, int64_t(asset->animations.size()) - 1))];
    const nodes::Animation_Frames f = nodes::get_animation_frames(
        params->current_time, import->loop_animation, import->override_fps, float(import->fps),
        float(import->frame_offset), float(import->duration_offset), &a);
    // Each value as its shortest exact text.
    const auto row = [&](std::string_view label, auto value) {
        char text[64];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        tag_label_row(ctx, label);
        kui::text_wrapped(ctx, std::string_view(text, size_t(end - text)), Font_Id::Font);
    };
    row("Frame", float(f.a) + f.fraction);
    row("Original FPS", a.frame_rate);
    row("Frame count", a.frame_count);
    row("Duration", a.duration);
}

void import_control(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* import = graph::node_data<nodes::Node_Import>(node);
    const cindrova_simulator::Asset* asset = find_node_asset(app().current, node);
    if (!asset) return;
    const cindrova_simulator::Model* model = model_of(import, asset);
    const auto list = [&](std::string_view id, std::string_view label, auto const& parts, std::vector<int64_t>& indices,
                          auto add, auto remove) {
        kui::push_id_label(ctx, id);
        tag_label_row(ctx, label);
        std::vector<kui::Checklist_Item> items;
        for (size_t i = 0; i < parts.size(); i++)
            items.push_back({parts[i].name.empty() ? std::string_view("(unnamed)") : std::string_view(parts[i].name),
                             std::find(indices.begin(), indices.end(), int64_t(i)) != indices.end()});
        kui::searchable_checklist(ctx, items);
        for (size_t i = 0; i < items.size(); i++) {
            const auto at = std::find(indices.begin(), indices.end(), int64_t(i));
            if (items[i].checked && at == indices.end()) add(int64_t(i), items[i].label);
            if (!items[i].checked && at != indices.end()) remove(size_t(at - indices.begin()));
        }
        kui::pop_id(ctx);
    };
    static const std::vector<cindrova_simulator::Bone> no_bones;
    static const std::vector<cindrova_simulator::Mesh> no_meshes;
    // Entry j of a list's pins belongs to entry j of its indices.
    const auto pin_at = [](const std::vector<graph::Output_Pin*>& pins, size_t j) {
        return j < pins.size() ? pins[j] : nullptr;
    };
    list(
        "#bones", "Bones", model ? model->bones : no_bones, import->bone_indices,
        [&](int64_t i, std::string_view name) { nodes::node_import_add_bone_pin(import, i, name); },
        [&](size_t j) {
            if (graph::Output_Pin* pin = pin_at(import->bone_pins, j)) nodes::node_import_remove_bone_pin(import, pin);
        });
    list(
        "#meshes", "Meshes", model ? model->meshes : no_meshes, import->mesh_indices,
        [&](int64_t i, std::string_view name) { nodes::node_import_add_mesh_pin(import, i, name); },
        [&](size_t j) {
            if (graph::Output_Pin* pin = pin_at(import->mesh_pins, j)) nodes::node_import_remove_mesh_pin(import, pin);
        });
}

namespace {

// The meshes or bones (by the mask's mode) the mask is restricted to, ticked
// in a checklist; after the first frame the mask's map holds every one of
// the model's, so a mesh or bone the user never ticked is stored as off.
void model_mask(kui::Context* ctx, graph::Node* node, size_t mask) {
    auto* import = graph::node_data<nodes::Node_Import>(node);
    const cindrova_simulator::Asset* asset = find_node_asset(app().current, node);
    if (!asset || mask >= import->mask_modes.size()) return;
    const cindrova_simulator::Model* model = model_of(import, asset);
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(node->id)));
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(mask)));
    const bool bones = import->mask_modes[mask] == cindrova_simulator::Model_Mask_Mode::Bones;
    std::map<u64, bool>& ticks = bones ? import->mask_bones[mask] : import->mask_meshes[mask];
    std::vector<std::string> labels;
    std::vector<u64> ids;
    if (model && bones) {
        for (const auto& b : model->bones) {
            labels.push_back(b.name.empty() ? std::string("(unnamed)") : b.name);
            ids.push_back(b.id);
        }
    } else if (model) {
        for (const auto& m : model->meshes) {
            labels.push_back(m.name.empty() ? std::string("(unnamed)") : m.name + (m.skinned ? " (skinned)" : ""));
            ids.push_back(m.id);
        }
    }
    std::vector<kui::Checklist_Item> items;
    for (size_t i = 0; i < ids.size(); i++) {
        const auto at = ticks.find(ids[i]);
        items.push_back({labels[i], at != ticks.end() && at->second});
    }
    tag_value_row(ctx);
    kui::searchable_checklist(ctx, items);
    for (size_t i = 0; i < ids.size(); i++) ticks[ids[i]] = items[i].checked;
    kui::pop_id(ctx);
    kui::pop_id(ctx);
}

}  // namespace

// The mask's checklist; its "Mode" row is the tab's own entry just before it.
void import_mask(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    const std::string_view tag = current_tag();
    model_mask(ctx, node, size_t(tag.back() - '0'));
}

void import_scale_and_pivot(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* import = graph::node_data<nodes::Node_Import>(node);
    const cindrova_simulator::Asset* asset = find_node_asset(app().current, node);
    const cindrova_simulator::Model* model = model_of(import, asset);
    if (!model || !model->uploaded) return;
    tag_value_row(ctx);
    kui::layout_row(ctx, {Unit(160), Unit(95)}, {}, false);
    const bool fit = kui::button(ctx, "Scale and center to fit", "", WF::Clickable | WF::Align_Center) & IB::Pressed;
    const bool pivot = kui::button(ctx, "Auto pivot", "", WF::Clickable | WF::Align_Center) & IB::Pressed;
    const cindrova_simulator::Context* sim = app().run.loop->simulator;
    if (fit && sim) {
        const cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
        const Fit_Domain domain{
            sc.voxel_size,
            {sc.num_voxels[0], sc.num_voxels[1], sc.num_voxels[2]},
            {sc.zero_position_in_units[0], sc.zero_position_in_units[1], sc.zero_position_in_units[2]}};
        scale_and_center_to_fit(&import->curr_xform, model->bounds, domain);
    }
    if (pivot) auto_pivot(&import->curr_xform, model->bounds);
}

void vector_field_stats(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* vf = graph::node_data<nodes::Node_Force_Vector_Field>(node);
    if (vf->filename.empty()) {
        tag_prefixed_text(ctx, "#warning ", "#warning No valid .FGA file loaded.", Color_Id::Attention);
        return;
    }
    const auto v3 = [](const auto& v) {
        return base::format("%f x %f x %f", double(v[0]), double(v[1]), double(v[2]));
    };
    const int num[3] = {int(vf->num[0]), int(vf->num[1]), int(vf->num[2])};
    value_text(ctx, "Loaded filename", "\"" + vf->filename + "\"", Color_Id::Text);
    value_text(ctx, "Num vectors", base::format("%d x %d x %d", num[0], num[1], num[2]), Color_Id::Text);
    value_text(ctx, "Minimum bounds", v3(vf->min_bounds), Color_Id::Text);
    value_text(ctx, "Maximum bounds", v3(vf->max_bounds), Color_Id::Text);
    value_text(ctx, "Maximum magnitude", base::format("%f", vf->max_magnitude), Color_Id::Text);
    kui::layout_row(ctx, {Unit(0)}, {}, true);
}

void vector_field_file(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* vf = graph::node_data<nodes::Node_Force_Vector_Field>(node);
    kui::layout_row(ctx, {tag_cell_width(ctx, 448)}, {}, false);
    const std::vector<kio::File_Filter> filters = {{"FGA Files", {"fga"}}};
    if (file_row(ctx, &vf->filename, "Open FGA", filters, Last_Directory_Type::Vector_Field)) {
        set_last_directory(Last_Directory_Type::Vector_Field, vf->filename);
        read_vector_field_file(app().exports.services->kam, vf);
    }
}

}  // namespace cindrova2::tag_rows

namespace cindrova2 {

bool read_vector_field_file(kam::Context* assets, nodes::Node_Force_Vector_Field* vf) {
    kam::Resource* r =
        assets && !vf->filename.empty() ? kam::read_file(assets, vf->filename, 0, "FGA", kio::Cache_Policy{}) : nullptr;
    const kam::Vector_Field* field =
        r && kam::wait(r) == kam::Status::COMPLETED ? static_cast<const kam::Vector_Field*>(kam::result(r)) : nullptr;
    if (field) {
        std::vector<nodes::Field_Vector> vectors(field->vectors.size() / 4);
        if (!vectors.empty()) std::memcpy(vectors.data(), field->vectors.data(), vectors.size() * sizeof(vectors[0]));
        const std::array<double, 3> lo{field->bounds_min[0], field->bounds_min[1], field->bounds_min[2]};
        const std::array<double, 3> hi{field->bounds_max[0], field->bounds_max[1], field->bounds_max[2]};
        nodes::set_vector_field(vf, std::string(vf->filename), {field->size[0], field->size[1], field->size[2]}, lo, hi,
                                std::move(vectors));
        const auto v3 = [](const auto& v) {
            return base::format("[%g, %g, %g]", double(v[0]), double(v[1]), double(v[2]));
        };
        log_debug("Read VF file \"%s\", %s = %zu vectors, min_bounds = %s, max_bounds = %s", vf->filename.c_str(),
                  v3(vf->num).c_str(), vf->vectors.size(), v3(vf->min_bounds).c_str(), v3(vf->max_bounds).c_str());
    } else {
        log_debug("Failed to parse VF file: \"%s\"", vf->filename.c_str());
        nodes::set_vector_field(vf, "", {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {});
        vf->vectors_hash = 0;
    }
    if (r) kam::dispose(r);
    return field != nullptr;
}

}  // namespace cindrova2
