// The timeline's key operations: snapping, moving and scaling keys, the
// clipboard's key records, copy, paste and delete, and key navigation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "graph/automation.h"
#include "graph/queries.h"
#include "kui/clipboard.h"
#include "kui/graph/timeline/timeline.h"

namespace kui_graph_timeline {

static_assert(offsetof(Copied_Key, key) == 24);
static_assert(offsetof(curve::Key, handle_type) == 48);
static_assert(offsetof(curve::Key, value) == 56);
static_assert(offsetof(curve::Key, position) == 64);

namespace {

uint64_t key_id(const curve::Key* key) { return uint64_t(reinterpret_cast<uintptr_t>(key)); }

template <class F>
void for_each_lane(graph::Context* graph, F&& f) {
    if (!graph) return;
    for (graph::Node* node : graph->nodes)
        for (auto& [id, automation] : node->parameter_automation)
            for (size_t c = 0; c < 4; ++c) f(node, id, int64_t(c), automation.lanes[c]);
}

}  // namespace

double frame_seconds(const Timeline_State* state) {
    const Timeline_Context* t = state->ctx;
    return t && t->frames_to_seconds ? t->frames_to_seconds(t->user_data, 1) : 1.0 / 60.0;
}

double snap_to_frame(double t, double f) {
    if (f == 0) return t;
    return f * std::floor((t + f / 2) / f);
}

double snapped_time_at_mouse(kui::Context* ctx, Timeline_State* state, int32_t area_x) {
    const double s = ctx->style.scale;
    const double t = std::max(0.0, (ctx->io.mouse_pos[0] - area_x + state->scroll_x) / state->zoom / s);
    return snap_to_frame(t, frame_seconds(state));
}

void go_to_time(Timeline_State* state, double t) {
    Timeline_Context* c = state->ctx;
    if (c->set_time) c->set_time(c->user_data, t);
    else *c->time = std::max(t, 0.0);
    if (!c->graph) return;
    for (graph::Node* node : c->graph->nodes)
        for (auto& [id, automation] : node->parameter_automation)
            if (!automation.disabled && !automation.ignored)
                graph::apply_parameter_automation(node, id, automation, *c->time);
}

double move_keys(std::span<curve::Key* const> keys, double dt) {
    for (const curve::Key* k : keys)
        if (k->position + dt < 0) dt = -k->position;
    for (curve::Key* k : keys) k->position += dt;
    return dt;
}

void scale_keys(std::span<curve::Key* const> keys, double lever, double dx) {
    if (keys.empty() || lever - dx == 0) return;
    const curve::Key* pivot = keys[0];
    for (const curve::Key* k : keys)
        if (k->position < pivot->position) pivot = k;
    const double p = pivot->position;
    const double f = lever / (lever - dx);
    for (curve::Key* k : keys) k->position = (k->position - p) * f + p;
}

double move_key_values(std::span<curve::Key* const> keys, double dv) {
    for (const curve::Key* k : keys) {
        if (k->value + dv < 0) dv = -k->value;
        if (k->value + dv > 1) dv = 1 - k->value;
    }
    for (curve::Key* k : keys) k->value += dv;
    return dv;
}

std::vector<curve::Key*> selected_keys(Timeline_State* state) {
    std::vector<curve::Key*> out;
    for_each_lane(state->ctx->graph, [&](graph::Node*, int64_t, int64_t, graph::Lane& lane) {
        for (curve::Key* k : lane.keys)
            if (kui_selection::is_selected(&state->selection, key_id(k))) out.push_back(k);
    });
    return out;
}

void select_all_keys(Timeline_State* state) {
    state->selection.selected.clear();
    if (!state->ctx->graph) return;
    for (graph::Node* node : state->ctx->graph->nodes)
        for (auto& [id, automation] : node->parameter_automation)
            kui_selection::select_timeline_key(&state->selection, node, id, -1);
}

std::vector<uint8_t> encode_copied_keys(std::span<const Copied_Key> keys) {
    std::vector<uint8_t> out(keys.size() * sizeof(Copied_Key), 0);
    for (size_t i = 0; i < keys.size(); ++i) {
        // Field by field, so the reserved bytes are zero.
        uint8_t* p = out.data() + i * sizeof(Copied_Key);
        const Copied_Key& c = keys[i];
        std::memcpy(p + 0, &c.node_id, 8);
        std::memcpy(p + 8, &c.param_idx, 8);
        std::memcpy(p + 16, &c.component, 8);
        const curve::Key& k = c.key;
        for (int t = 0; t < 2; ++t) {
            std::memcpy(p + 24 + 24 * t, &k.tangents[t].mode, 4);
            std::memcpy(p + 32 + 24 * t, &k.tangents[t].delta_time, 8);
            std::memcpy(p + 40 + 24 * t, &k.tangents[t].delta_value, 8);
        }
        std::memcpy(p + 72, &k.handle_type, 4);
        std::memcpy(p + 80, &k.value, 8);
        std::memcpy(p + 88, &k.position, 8);
    }
    return out;
}

std::vector<Copied_Key> decode_copied_keys(std::span<const uint8_t> bytes) {
    std::vector<Copied_Key> out(bytes.size() / sizeof(Copied_Key));
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = bytes.data() + i * sizeof(Copied_Key);
        Copied_Key& c = out[i];
        std::memcpy(&c.node_id, p + 0, 8);
        std::memcpy(&c.param_idx, p + 8, 8);
        std::memcpy(&c.component, p + 16, 8);
        curve::Key& k = c.key;
        for (int t = 0; t < 2; ++t) {
            uint32_t mode = 0;
            std::memcpy(&mode, p + 24 + 24 * t, 4);
            // A damaged payload keeps its keys drawable.
            k.tangents[t].mode = mode <= 3 ? curve::Tangent_Mode(mode) : curve::Tangent_Mode::Bezier;
            std::memcpy(&k.tangents[t].delta_time, p + 32 + 24 * t, 8);
            std::memcpy(&k.tangents[t].delta_value, p + 40 + 24 * t, 8);
        }
        uint32_t handle = 0;
        std::memcpy(&handle, p + 72, 4);
        k.handle_type = handle <= 3 ? curve::Tangent_Handle_Type(handle) : curve::Tangent_Handle_Type::Auto_Clamped;
        std::memcpy(&k.value, p + 80, 8);
        std::memcpy(&k.position, p + 88, 8);
    }
    return out;
}

void copy_selected_keys(kui::Context* ctx, Timeline_State* state) {
    std::vector<Copied_Key> copied;
    for_each_lane(state->ctx->graph, [&](graph::Node* node, int64_t id, int64_t c, graph::Lane& lane) {
        for (const curve::Key* k : lane.keys)
            if (kui_selection::is_selected(&state->selection, key_id(k))) copied.push_back({node->id, id, c, *k});
    });
    const std::vector<uint8_t> bytes = encode_copied_keys(copied);
    kui::set_clipboard(ctx, kui::clipboard_timeline_keys, bytes);
}

void paste_keys_at(kui::Context* ctx, Timeline_State* state, double time) {
    const kui::Clipboard_Content content = kui::get_clipboard(ctx);
    if (content.type != kui::clipboard_timeline_keys) return;
    const std::vector<Copied_Key> records = decode_copied_keys(content.bytes);
    double earliest = std::numeric_limits<double>::infinity();
    for (const Copied_Key& r : records)
        if (!std::isnan(r.key.position)) earliest = std::min(earliest, r.key.position);
    state->selection.selected.clear();
    const double offset = std::max(time, 0.0) - earliest;
    graph::Context* g = state->ctx->graph;
    for (const Copied_Key& r : records) {
        graph::Node* node = g ? graph::find_node_by_id_recursive(g, r.node_id) : nullptr;
        if (!node || r.component < 0 || r.component > 3) continue;
        auto found = node->parameter_automation.find(r.param_idx);
        if (found == node->parameter_automation.end()) continue;
        curve::Key key = r.key;
        key.position += offset;
        graph::Lane& lane = found->second.lanes[size_t(r.component)];
        curve::Key* added = curve::append_key(lane.keys, key);
        if (!added) continue;
        std::stable_sort(lane.keys.begin(), lane.keys.end(),
                         [](const curve::Key* a, const curve::Key* b) { return a->position < b->position; });
        kui_selection::select(&state->selection, key_id(added));
    }
    update_all_auto_tangents(g);
}

void delete_selected_keys(Timeline_State* state) {
    for_each_lane(state->ctx->graph, [&](graph::Node*, int64_t, int64_t, graph::Lane& lane) {
        for (size_t i = lane.keys.size(); i-- > 0;) {
            curve::Key* k = lane.keys[i];
            if (!kui_selection::is_selected(&state->selection, key_id(k))) continue;
            curve::remove_key_from_array(lane.keys, k);
        }
        // A lane without keys leaves the curve view.
        if (lane.keys.empty()) lane.visible = false;
    });
    // Afterwards nothing is selected, not even a key that no lane holds.
    state->selection.selected.clear();
}

void update_all_auto_tangents(graph::Context* graph) {
    for_each_lane(graph, [](graph::Node*, int64_t, int64_t, graph::Lane& lane) {
        curve::update_auto_tangents(lane.keys);
    });
}

double next_key_time(std::span<curve::Key* const> keys, double t) {
    double best = std::numeric_limits<double>::infinity();
    for (const curve::Key* k : keys)
        if (k->position > t && k->position < best) best = k->position;
    return std::isinf(best) ? t : best;
}

double previous_key_time(std::span<curve::Key* const> keys, double t) {
    double best = -std::numeric_limits<double>::infinity();
    for (const curve::Key* k : keys)
        if (k->position < t && k->position > best) best = k->position;
    return std::isinf(best) ? t : best;
}

void sort_all_lanes(graph::Context* graph) {
    for_each_lane(graph, [](graph::Node*, int64_t, int64_t, graph::Lane& lane) {
        if (lane.keys.size() >= 2)
            std::stable_sort(lane.keys.begin(), lane.keys.end(),
                             [](const curve::Key* a, const curve::Key* b) { return a->position < b->position; });
    });
}

}  // namespace kui_graph_timeline
