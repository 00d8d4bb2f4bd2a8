#include "cindrova2/nodes/node_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/math.h"
#include "base/reflect_define.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/parameter.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Import_Transform, (pivot, position, rotation, master_scale, scale))
BASE_REFLECT_RECORD(Node_Import,
                    (node, curr_xform, prev_xform, loop_animation, override_fps, fps, frame_offset, duration_offset,
                     thickness_emission, thickness_collision, albedo, volumetric_shading, lighting_bias, filename,
                     mask_modes, mask_colors, mask_refs, render_all, rendered_masks, animated, animation_index, failed))

namespace {

using cindrova_simulator::Master_Scale;

const graph::Parameter_Info node_import_parameters[] = {
#include "cindrova2/nodes/tables/Node_Import_parameters.inc"
};
#include "cindrova2/nodes/tables/Node_Import_info.inc"

// The master scale's factors as multiplication labels.
const graph::Enum_Label master_scale_labels[] = {
    {0, "\u00d7 0.0001"}, {1, "\u00d7 0.001"}, {2, "\u00d7 0.01"}, {3, "\u00d7 0.1"},   {4, "\u00d7 1"},
    {5, "\u00d7 10"},     {6, "\u00d7 100"},   {7, "\u00d7 1000"}, {8, "\u00d7 10000"},
};

constexpr std::string_view CAMERA_PIN_DESCRIPTION =
    "This pin represents an animated Camera node. Plugging this into the Control pin of a Camera node will override "
    "its position, orientation and field of view.";
constexpr std::string_view BONE_PIN_DESCRIPTION =
    "This pin represents a bone in the skeleton of the model. Plugging this into the Control pin of various nodes "
    "will override their transform.";
constexpr std::string_view MESH_PIN_DESCRIPTION =
    "This pin represents a sub-mesh of the model. Plugging this into the Control pin of various nodes will override "
    "their transform.";
constexpr std::string_view CAMERA_KIND[] = {"Node_Camera"};
constexpr std::string_view UNNAMED_CAMERA = "Unnamed camera";
constexpr std::string_view UNNAMED = "(unnamed)";

// The kinds whose transform an Import node can drive, in their listed order.
constexpr std::string_view MOVABLE_KINDS[] = {
    "Node_Collider",        "Node_Emitter",     "Node_Particles_Emitter", "Node_Force_Line",
    "Node_Force_Noise",     "Node_Force_Point", "Node_Force_Toroidal",    "Node_Force_Vector_Field",
    "Node_Force_Vorticles", "Node_Shape_Burst", "Node_Shape_Primitive",   "Node_Shape_Particles",
    "Node_Shape_Transform", "Node_Simulation",
};

Node_Import* import_data(graph::Node* node) { return graph::node_data<Node_Import>(node); }

const graph::Node_Vtable& defaults(graph::Node* node) { return node->info->registry->node_default_vtable; }

std::vector<graph::Type_Id> registered_kinds(graph::Registry* registry, std::span<const std::string_view> names) {
    std::vector<graph::Type_Id> out;
    for (std::string_view name : names)
        if (graph::Type_Id t = kind_type(registry, name)) out.push_back(t);
    return out;
}

graph::Output_Pin* add_dynamic_pin(Node_Import* d, std::string_view label, std::string_view description,
                                   std::span<const graph::Type_Id> types) {
    graph::Registry* registry = d->node.info->registry;
    graph::Pin_Info_Base* info = graph::new_pin_info(registry, label, description, types, false);
    return graph::add_output_pin(&d->node, info);
}

std::string key(const char* format, i64 a) {
    char text[96];
    std::snprintf(text, sizeof text, format, (long long)a);
    return text;
}

bool parse_signed(std::string_view text, i64* out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_unsigned(std::string_view text, u64* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

struct Saved_Pin {
    std::string name{UNNAMED};
    i64 index = -1;
    bool has_position = false;
    i64 position = 0;   // the pin's place among the outputs when it was written
};

struct Saved_Camera {
    std::string name;
    u64 number = 0;
};

// Suffix of the entries that record where a dynamic pin stood among the
// node's outputs. They are written only when the pins were not in the order
// that recreating them by kind gives (cameras, bones, meshes), so nodes in
// that order keep their entries unchanged; readers that do not know them skip
// them, since no pin field is called so.
constexpr std::string_view POSITION_FIELD = "position";

void remove_indexed_pin(Node_Import* d, std::vector<graph::Output_Pin*>* pins, std::vector<i64>* indices,
                        graph::Output_Pin* pin) {
    auto at = std::find(pins->begin(), pins->end(), pin);
    if (at == pins->end()) return;
    const size_t k = size_t(at - pins->begin());
    pins->erase(at);
    if (k < indices->size()) indices->erase(indices->begin() + ptrdiff_t(k));
    graph::remove_pin(&d->node, &pin->base);
}

// ---------------------------------------------------------------------------
// Quaternions (x, y, z, w) and column-major matrices, single precision

using base::quat_mul;

}  // namespace

// ---------------------------------------------------------------------------
// Graph helpers

graph::Output_Pin* find_output_pin_for_link(graph::Node* node, std::string_view label, i64 position) {
    if (!node) return nullptr;
    if (position >= 0 && u64(position) < node->outputs.size()) {
        graph::Output_Pin* p = node->outputs[size_t(position)];
        if (p->base.info && p->base.info->label == label) return p;
    }
    for (graph::Output_Pin* p : node->outputs)
        if (p->base.info && p->base.info->label == label) return p;
    return nullptr;
}

i64 output_pin_position(graph::Node* node, const graph::Output_Pin* pin) {
    if (!node) return -1;
    auto at = std::find(node->outputs.begin(), node->outputs.end(), pin);
    return at == node->outputs.end() ? -1 : i64(at - node->outputs.begin());
}

// ---------------------------------------------------------------------------
// Node operations

void node_import_init(graph::Node* node) {
    Node_Import* d = import_data(node);
    d->camera_pins.clear();
    d->bone_pins.clear();
    d->bone_indices.clear();
    d->mesh_pins.clear();
    d->mesh_indices.clear();
}

void node_import_delete(graph::Node* node) {
    Node_Import* d = import_data(node);
    // The pins are the node's outputs and go with the node.
    d->camera_pins = {};
    d->bone_pins = {};
    d->bone_indices = {};
    d->mesh_pins = {};
    d->mesh_indices = {};
    defaults(node).delete_(node);
}

void node_import_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* r) {
    Node_Import* d = import_data(node);
    if (tab == "Asset") {
        r->emplace_back("#import_file");
    } else if (tab == "Animations") {
        r->emplace_back("animated");
        if (d->animated) r->emplace_back("#animations");
    } else if (tab == "Transform") {
        for (const char* k : {"curr_xform.pivot", "curr_xform.master_scale", "curr_xform.scale", "curr_xform.position",
                              "curr_xform.rotation", "#scale_and_center_to_fit_and_auto_pivot"})
            r->emplace_back(k);
    } else if (tab == "Playback") {
        r->emplace_back("loop_animation");
        r->emplace_back("override_fps");
        if (d->override_fps) r->emplace_back("fps");
        r->emplace_back("frame_offset");
        r->emplace_back("duration_offset");
        r->emplace_back("#playback_info");
    } else if (tab == "Simulation") {
        r->emplace_back("thickness_emission");
        r->emplace_back("thickness_collision");
    } else if (tab == "Rendering") {
        r->emplace_back("albedo");
        r->emplace_back("volumetric_shading");
        if (d->volumetric_shading) r->emplace_back("lighting_bias");
        r->emplace_back("render_all");
        for (int m = 0; m < 4; m++) r->push_back(key("rendered_masks.%lld", m));
    } else if (tab == "Control") {
        r->emplace_back("#control");
    } else if (tab.size() == 6 && tab.substr(0, 5) == "Mask " && tab[5] >= '1' && tab[5] <= '4') {
        const i64 m = tab[5] - '1';
        r->push_back(key("mask_modes.%lld", m));
        r->push_back(key("#mask%lld", m));
        for (int c = 0; c < 4; c++) {
            char text[48];
            std::snprintf(text, sizeof text, "mask_colors.%lld.%d", (long long)m, c);
            r->emplace_back(text);
            std::snprintf(text, sizeof text, "mask_refs.%lld.%d", (long long)m, c);
            r->emplace_back(text);
        }
    }
}

void node_import_write_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    Node_Import* d = import_data(node);
    char text[96];
    for (int m = 0; m < 4; m++)
        for (const auto& [id, flag] : d->mask_meshes[size_t(m)]) {
            std::snprintf(text, sizeof text, "masks.%d.meshes.%llu", m, (unsigned long long)id);
            graph::add_metadata_entry(handler, text, flag);
        }
    for (int m = 0; m < 4; m++)
        for (const auto& [id, flag] : d->mask_bones[size_t(m)]) {
            std::snprintf(text, sizeof text, "masks.%d.bones.%llu", m, (unsigned long long)id);
            graph::add_metadata_entry(handler, text, flag);
        }
    // Pins added by the user (bones, meshes) and by an import (cameras) may
    // interleave; reading recreates them by kind unless told their places.
    bool by_kind = true;
    {
        i64 last = -1;
        for (const auto* pins : {&d->camera_pins, &d->bone_pins, &d->mesh_pins})
            for (graph::Output_Pin* pin : *pins) {
                const i64 at = output_pin_position(node, pin);
                if (at <= last) by_kind = false;
                last = at;
            }
    }
    auto position = [&](const char* head, size_t i, graph::Output_Pin* pin) {
        if (by_kind) return;
        std::snprintf(text, sizeof text, "%s.%zu.%s", head, i, POSITION_FIELD.data());
        graph::add_metadata_entry(handler, text, output_pin_position(node, pin));
    };
    for (size_t i = 0; i < d->camera_pins.size(); i++) {
        graph::add_metadata_entry(handler, key("camera_pins.%lld", i64(i)),
                                  std::string(d->camera_pins[i]->base.info->label));
        position("camera_pins", i, d->camera_pins[i]);
    }
    auto indexed = [&](const char* head, const std::vector<graph::Output_Pin*>& pins, const std::vector<i64>& indices) {
        for (size_t i = 0; i < pins.size(); i++) {
            std::snprintf(text, sizeof text, "%s.%zu.name", head, i);
            graph::add_metadata_entry(handler, text, std::string(pins[i]->base.info->label));
            std::snprintf(text, sizeof text, "%s.%zu.index", head, i);
            graph::add_metadata_entry(handler, text, i < indices.size() ? indices[i] : i64(-1));
            position(head, i, pins[i]);
        }
    };
    indexed("bone_pins", d->bone_pins, d->bone_indices);
    indexed("mesh_pins", d->mesh_pins, d->mesh_indices);
    graph::add_metadata_entry(handler, "animation_index", d->animation_index);
}

void node_import_read_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    Node_Import* d = import_data(node);
    if (!handler || !handler->entries) return;
    const std::vector<graph::Metadata_Entry>& entries = *handler->entries;
    std::vector<Saved_Pin> bones, meshes;
    std::vector<Saved_Camera> cameras;
    std::map<u64, i64> camera_positions;
    for (const graph::Metadata_Entry& e : entries) {
        const std::string_view k = e.key;
        if (k == "animation_index") {
            const i64* v = std::get_if<i64>(&e.value);
            d->animation_index = v ? *v : 0;
            continue;
        }
        const size_t dot = k.find('.');
        if (dot == std::string_view::npos) continue;
        const std::string_view head = k.substr(0, dot), rest = k.substr(dot + 1);
        if (head == "masks") {
            const size_t d1 = rest.find('.');
            if (d1 == std::string_view::npos) continue;
            const size_t d2 = rest.find('.', d1 + 1);
            if (d2 == std::string_view::npos) continue;
            i64 m = 0;
            u64 id = 0;
            if (!parse_signed(rest.substr(0, d1), &m) || m < 0 || m > 3) continue;
            const std::string_view what = rest.substr(d1 + 1, d2 - d1 - 1);
            if (!parse_unsigned(rest.substr(d2 + 1), &id)) continue;
            const bool* flag = std::get_if<bool>(&e.value);
            if (!flag) continue;
            if (what == "meshes")
                d->mask_meshes[size_t(m)][id] = *flag;
            else if (what == "bones")
                d->mask_bones[size_t(m)][id] = *flag;
        } else if (head == "camera_pins") {
            u64 number = 0;
            const size_t d1 = rest.find('.');
            if (d1 != std::string_view::npos) {
                const i64* v = std::get_if<i64>(&e.value);
                if (v && rest.substr(d1 + 1) == POSITION_FIELD && parse_unsigned(rest.substr(0, d1), &number))
                    camera_positions.emplace(number, *v);
                continue;
            }
            const std::string* name = std::get_if<std::string>(&e.value);
            if (name && parse_unsigned(rest, &number)) cameras.push_back({*name, number});
        } else if (head == "bone_pins" || head == "mesh_pins") {
            const size_t d1 = rest.find('.');
            if (d1 == std::string_view::npos) continue;
            u64 p = 0;
            if (!parse_unsigned(rest.substr(0, d1), &p)) continue;
            // Every saved position has entries of its own, so a position at or
            // beyond the number of entries cannot be one the node wrote.
            if (p >= entries.size()) continue;
            std::vector<Saved_Pin>& list = head == "bone_pins" ? bones : meshes;
            if (p >= list.size()) list.resize(size_t(p) + 1);
            const std::string_view field = rest.substr(d1 + 1);
            if (field == "index") {
                if (const i64* v = std::get_if<i64>(&e.value)) list[size_t(p)].index = *v;
            } else if (field == "name") {
                if (const std::string* v = std::get_if<std::string>(&e.value)) list[size_t(p)].name = *v;
            } else if (field == POSITION_FIELD) {
                if (const i64* v = std::get_if<i64>(&e.value)) {
                    list[size_t(p)].has_position = true;
                    list[size_t(p)].position = *v;
                }
            }
        }
    }
    // The pins by kind (cameras in entry order, then bones, then meshes in
    // position order); put back in their written places when every pin has one.
    struct Pending {
        int kind;  // 0 camera, 1 bone, 2 mesh
        size_t item;
        i64 position;
    };
    std::vector<Pending> pending;
    bool placed = true;
    for (size_t i = 0; i < cameras.size(); i++) {
        auto at = camera_positions.find(cameras[i].number);
        placed = placed && at != camera_positions.end();
        pending.push_back({0, i, at != camera_positions.end() ? at->second : 0});
    }
    for (int kind : {1, 2}) {
        const std::vector<Saved_Pin>& list = kind == 1 ? bones : meshes;
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].index == -1) continue;
            placed = placed && list[i].has_position;
            pending.push_back({kind, i, list[i].position});
        }
    }
    if (placed)
        std::stable_sort(pending.begin(), pending.end(),
                         [](const Pending& a, const Pending& b) { return a.position < b.position; });
    for (const Pending& p : pending) {
        if (p.kind == 0) {
            node_import_add_camera_pin(d, cameras[p.item].name);
        } else if (p.kind == 1) {
            node_import_add_bone_pin(d, bones[p.item].index, bones[p.item].name);
        } else {
            node_import_add_mesh_pin(d, meshes[p.item].index, meshes[p.item].name);
        }
    }
}

graph::Output_Pin* node_import_add_camera_pin(Node_Import* d, std::string_view name) {
    const std::vector<graph::Type_Id> types = registered_kinds(d->node.info->registry, CAMERA_KIND);
    graph::Output_Pin* pin = add_dynamic_pin(d, name.empty() ? UNNAMED_CAMERA : name, CAMERA_PIN_DESCRIPTION, types);
    d->camera_pins.push_back(pin);
    return pin;
}

namespace {

// A bone or mesh pin: it may drive the movable kinds; its model index goes beside it.
graph::Output_Pin* add_indexed_pin(Node_Import* d, std::vector<graph::Output_Pin*>* pins, std::vector<i64>* indices,
                                   i64 index, std::string_view name, std::string_view description) {
    const std::vector<graph::Type_Id> types = registered_kinds(d->node.info->registry, MOVABLE_KINDS);
    graph::Output_Pin* pin = add_dynamic_pin(d, name.empty() ? UNNAMED : name, description, types);
    indices->push_back(index);
    pins->push_back(pin);
    return pin;
}

}  // namespace

graph::Output_Pin* node_import_add_bone_pin(Node_Import* d, i64 bone_index, std::string_view name) {
    return add_indexed_pin(d, &d->bone_pins, &d->bone_indices, bone_index, name, BONE_PIN_DESCRIPTION);
}

graph::Output_Pin* node_import_add_mesh_pin(Node_Import* d, i64 mesh_index, std::string_view name) {
    return add_indexed_pin(d, &d->mesh_pins, &d->mesh_indices, mesh_index, name, MESH_PIN_DESCRIPTION);
}

void node_import_remove_bone_pin(Node_Import* d, graph::Output_Pin* pin) {
    remove_indexed_pin(d, &d->bone_pins, &d->bone_indices, pin);
}

void node_import_remove_mesh_pin(Node_Import* d, graph::Output_Pin* pin) {
    remove_indexed_pin(d, &d->mesh_pins, &d->mesh_indices, pin);
}

graph::Pin_Compatibility check_import_pin_compatibility(graph::Output_Pin* output, graph::Input_Pin* input) {
    graph::Pin_Compatibility ok;
    if (!output || !input || !graph::node_is_kind(output->base.parent, "Node_Import")) return ok;
    graph::Node* target = input->base.parent;
    if (graph::node_is_kind(target, "Node_Export_VDB") || graph::node_is_kind(target, "Node_Export_Particles"))
        return ok;
    const graph::Pin_Info_Base* info = output->base.info;
    const bool dynamic = info && info->unique;
    const bool transform = !dynamic && info && info->label == "Transform";
    const bool into_control = input->base.info && input->base.info->label == "Import control";
    const bool movable = std::any_of(std::begin(MOVABLE_KINDS), std::end(MOVABLE_KINDS),
                                     [&](std::string_view k) { return graph::node_is_kind(target, k); });
    bool can = true;
    if (movable)
        can = (transform || dynamic) ? into_control : !into_control;
    else if (transform)
        can = false;
    if (can) return ok;
    return {false, "Output pin is not compatible with node"};
}

// ---------------------------------------------------------------------------
// Transforms

Import_TRS import_transform_to_trs(const Node_Import_Transform& x) {
    Import_TRS r;
    const int k = std::clamp(int(x.master_scale), 0, 8);
    const f32 s = f32(x.scale * 0.01) * std::pow(10.0f, f32(k - 4));
    r.scale = {s, s, s};
    constexpr f32 to_radians = 0.017453292519943295f;
    const base::Quat qx = base::quat_axis(0, f32(x.rotation[0]) * to_radians);
    const base::Quat qy = base::quat_axis(1, f32(x.rotation[1]) * to_radians);
    const base::Quat qz = base::quat_axis(2, f32(x.rotation[2]) * to_radians);
    r.rotation = quat_mul(qz, quat_mul(qy, qx));
    const auto m = base::quat_to_matrix(r.rotation);
    const f32 p[3] = {s * f32(x.pivot[0]), s * f32(x.pivot[1]), s * f32(x.pivot[2])};
    for (int i = 0; i < 3; i++)
        r.translation[i] = f32(x.position[i]) + m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2];
    return r;
}

cindrova_simulator::Matrix4 trs_matrix(const std::array<f32, 3>& t, const std::array<f32, 4>& q,
                                       const std::array<f32, 3>& s) {
    const auto m = base::quat_to_matrix(q);
    cindrova_simulator::Matrix4 r{};
    for (int c = 0; c < 3; c++)
        for (int row = 0; row < 3; row++) r[size_t(c * 4 + row)] = m[row][c] * s[c];
    r[12] = t[0];
    r[13] = t[1];
    r[14] = t[2];
    r[15] = 1;
    return r;
}


const cindrova_simulator::Model* import_model(const Node_Import* d) {
    if (!d || !d->asset || !d->asset->ctx) return nullptr;
    const i64 slot = d->asset->model_index;
    if (slot < 0 || slot >= i64(std::size(d->asset->ctx->sim_ctx.models))) return nullptr;
    const cindrova_simulator::Model* model = d->asset->ctx->sim_ctx.models[slot];
    return model && model->uploaded ? model : nullptr;
}

Control_Pin_Transform get_control_pin_transform(graph::Input_Pin* pin) {
    Control_Pin_Transform out;
    if (!pin) return out;
    graph::Pin* linked = graph::first_linked_pin(&pin->base);
    if (!linked || !graph::node_is_kind(linked->parent, "Node_Import")) return out;
    Node_Import* d = import_data(linked->parent);
    const cindrova_simulator::Model* model = import_model(d);
    if (!model) return out;
    const Animation_Frames f =
        get_animation_frames(d->asset->timeline_time, d->loop_animation, d->override_fps, f32(d->fps),
                             f32(d->frame_offset), f32(d->duration_offset), current_animation(d->asset));
    graph::Output_Pin* output = graph::as_output(linked);
    auto mesh_at = std::find(d->mesh_pins.begin(), d->mesh_pins.end(), output);
    if (mesh_at != d->mesh_pins.end()) {
        const size_t k = size_t(mesh_at - d->mesh_pins.begin());
        if (k >= d->mesh_indices.size()) return out;
        const i64 m = d->mesh_indices[k];
        if (m < 0 || u64(m) >= model->meshes.size()) return out;
        const cindrova_simulator::Mesh& mesh = model->meshes[size_t(m)];
        const i64 anim = mesh.keyframe_anim_index;
        if (anim >= 0 && u64(anim) < mesh.keyframe_animations.size() &&
            !mesh.keyframe_animations[size_t(anim)].xforms.empty()) {
            const auto& xforms = mesh.keyframe_animations[size_t(anim)].xforms;
            const i64 last = i64(xforms.size()) - 1;
            const kam::FBX_Transform t = lerp_transform(xforms[size_t(std::clamp<i64>(f.a, 0, last))],
                                                        xforms[size_t(std::clamp<i64>(f.b, 0, last))], f.fraction);
            out.matrix = cindrova_simulator::fbx_transform_to_matrix(t);
        } else {
            out.matrix = mesh.global_transform;
        }
        out.found = true;
        return out;
    }
    auto bone_at = std::find(d->bone_pins.begin(), d->bone_pins.end(), output);
    if (bone_at != d->bone_pins.end()) {
        const size_t k = size_t(bone_at - d->bone_pins.begin());
        if (k >= d->bone_indices.size()) return out;
        const i64 b = d->bone_indices[k];
        const i64 count = i64(model->bones.size());
        if (b < 0 || b >= count) return out;
        const i64 frames = model->skeleton_frames;
        if (frames > 0 && i64(model->bone_xforms.size()) >= frames * count) {
            const i64 i0 = std::clamp<i64>(f.a, 0, frames - 1), i1 = std::clamp<i64>(f.b, 0, frames - 1);
            const auto& x0 = model->bone_xforms[size_t(i0 * count + b)];
            const auto& x1 = model->bone_xforms[size_t(i1 * count + b)];
            for (size_t e = 0; e < 16; e++) out.matrix[e] = (1 - f.fraction) * x0[e] + f.fraction * x1[e];
        } else {
            out.matrix = model->bones[size_t(b)].global_transform;
        }
        out.found = true;
        return out;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// The descriptors, the master scale's with its factor labels.
std::span<const graph::Parameter_Info> import_parameters() {
    static const std::vector<graph::Parameter_Info> labelled = [] {
        std::vector<graph::Parameter_Info> p(std::begin(node_import_parameters), std::end(node_import_parameters));
        for (graph::Parameter_Info& d : p)
            if (d.key == "curr_xform.master_scale") d.enum_labels = master_scale_labels;
        return p;
    }();
    return labelled;
}

}  // namespace

bool register_node_import(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Import, import_parameters());
    kind.vtable.init = &node_import_init;
    kind.vtable.delete_ = &node_import_delete;
    kind.vtable.get_parameters = &node_import_get_parameters;
    kind.vtable.read_metadata = &node_import_read_metadata;
    kind.vtable.write_metadata = &node_import_write_metadata;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
