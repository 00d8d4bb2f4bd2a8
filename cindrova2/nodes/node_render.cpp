#include "cindrova2/nodes/node_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "base/log.h"
#include "base/panic.h"
#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_ENUM(Export_Image_Mode, Flipbook, Sequence)
BASE_REFLECT_ENUM(Exported_Image_File_Type, Png, Tga, Exr)
BASE_REFLECT_ENUM(EXR_Type, Single_Layer, Multi_Layer, Multi_Part)
BASE_REFLECT_RECORD(Node_Export2_Image_Sizes, (flipbook_col_row, sprite_size, flipbook_size))
BASE_REFLECT_RECORD(Node_Render_Common, (blend_mode, emissive_alpha_mode, invert_render_alpha, invert_shapes_alpha,
                                         shapes_rendering, shapes_masking, volume_occludes_particles,
                                         particles_occlude_volume, render_volume, render_particles))
BASE_REFLECT_RECORD(Node_Render_Motion_Vector, (outer_blur_radius, inner_blur_radius))
BASE_REFLECT_RECORD(Node_Render_Temperature, (temperature_range_min, temperature_range_max))
BASE_REFLECT_RECORD(Node_Render_Smoke, (smoke_range_min_pc, smoke_range_max_pc))
BASE_REFLECT_RECORD(Node_Render_Flames, (flames_range_min_pc, flames_range_max_pc))
BASE_REFLECT_RECORD(Node_Render_Normal,
                    (normal_global_att_pc, normal_density_boost, normal_intensity, normal_normalize))
BASE_REFLECT_RECORD(Node_Render_Derivative_Normal,
                    (derivative_normal_low, derivative_normal_med, derivative_normal_high))
BASE_REFLECT_RECORD(Node_Render_Depth, (depth_min, depth_max))
BASE_REFLECT_RECORD(Node_Render_Shapes_Shadow, (shapes_cast_shadows, ground_receives_shadows))
BASE_REFLECT_RECORD(Node_Render_Shapes_Scattering, (ground_receives_scattering))
BASE_REFLECT_RECORD(Node_Render_Six_Point,
                    (six_points_world_space, six_points_black_background, six_points_density_boost, six_points_exposure,
                     six_points_gamma, six_points_blacks, six_points_whites, six_points_per_direction_params,
                     six_points_global_att_pc, six_points_global_att_pc_up, six_points_global_att_pc_dn,
                     six_points_global_att_pc_rg, six_points_global_att_pc_lt, six_points_global_att_pc_bk,
                     six_points_global_att_pc_fr))
BASE_REFLECT_RECORD(Node_Render_Settings, (common, motion_vector, temperature, smoke, flames, normal, derivative_normal,
                                           depth, shapes_shadow, shapes_scattering, six_point))
BASE_REFLECT_RECORD(Node_Render, (node, preview_capture_type, cached_sizes, scale_to_fit, display_scale_multiplier,
                                  export_preview_idx, expanded, export_mode, sizes, auto_frames, first_frame,
                                  unbounded_num_frames, stride_frames, numbering_offset, absolute_frames, directory,
                                  filename, file_type, exr_type, render, ready_for_export, num_exported_frames))

namespace {

using cindrova_simulator::Capture_Type;
using cindrova_simulator::Blend_Mode;

const graph::Parameter_Info node_render_parameters[] = {
#include "cindrova2/nodes/tables/Node_Render_parameters.inc"
};
#include "cindrova2/nodes/tables/Node_Render_info.inc"

struct Capture_Type_Info {
    std::string_view name;
    i64 channel_count;
    std::array<std::string_view, 4> channels;
};

const Capture_Type_Info capture_types[CAPTURE_TYPE_COUNT] = {
    {"Render Viewport", 4, {}},
    {"Render All", 4, {}},
    {"Smoke", 4, {}},
    {"Emissive + Scattering", 4, {}},
    {"Emissive", 4, {}},
    {"Scattering", 4, {}},
    {"Direct Light", 4, {}},
    {"Ambient Light", 4, {}},
    {"Alpha", 1, {"Alpha"}},
    {"Depth", 1, {"Mask"}},
    {"Motion Vector", 3, {"X", "Y", "Z"}},
    {"Six Point 1 (TLR)", 3, {"Top", "Left", "Right"}},
    {"Six Point 2 (BBF)", 3, {"Bottom", "Back", "Front"}},
    {"Six Point Normal Map", 3, {}},
    {"Gradient Based Normal Map", 3, {}},
    {"Albedo", 4, {}},
    {"Smoke Mask", 1, {"Mask"}},
    {"Flames Mask", 1, {"Mask"}},
    {"Temperature", 1, {"Mask"}},
    {"Render Shapes", 4, {}},
    {"Direct Light Shapes", 4, {}},
    {"Ambient Light Shapes", 4, {}},
    {"Emissive Shapes", 4, {}},
    {"Scattering Shapes", 4, {}},
    {"Emissive + Scattering Shapes", 4, {}},
    {"Shadow Shapes", 3, {}},
    {"Alpha Shapes", 1, {"Alpha"}},
};

size_t type_index(Capture_Type t) { return std::min<size_t>(size_t(t), CAPTURE_TYPE_COUNT - 1); }

// The colour passes share the HDR flag.
bool in_color_set(Capture_Type t) {
    const int v = int(t);
    return (v >= 0 && v <= 7) || (v >= 19 && v <= 25);
}

// Passes whose source channels beyond their count are cut.
bool in_trimmed_set(Capture_Type t) {
    const int v = int(t);
    return (v >= 8 && v <= 14) || (v >= 16 && v <= 18) || v == 25 || v == 26;
}

Node_Render* render_data(graph::Node* node) { return graph::node_data<Node_Render>(node); }

void drop_link(Node_Render_Channel* a, Node_Render_Channel* b) {
    auto drop = [](std::vector<Node_Render_Channel*>& links, Node_Render_Channel* c) {
        auto at = std::find(links.begin(), links.end(), c);
        if (at == links.end()) return;
        *at = links.back();
        links.pop_back();
    };
    drop(a->links, b);
    drop(b->links, a);
}

i64 rounded(f64 v) {
    if (!(v == v)) return 0;
    return i64(std::round(std::clamp(v, -4.0e18, 4.0e18)));
}

f64 dimensions_aspect(const graph::Image_Dimensions& d) { return f64(d[0]) / f64(d[1]); }

void put_i64(std::vector<graph::u8>* bytes, i64 v) {
    for (int i = 0; i < 8; i++) bytes->push_back(graph::u8(graph::u64(v) >> (8 * i)));
}

i64 get_i64(const graph::u8* at) {
    graph::u64 v = 0;
    for (int i = 0; i < 8; i++) v |= graph::u64(at[i]) << (8 * i);
    return i64(v);
}

std::string row_key(i64 i, const char* name) {
    char text[64];
    std::snprintf(text, sizeof text, "row.%lld.%s", (long long)i, name);
    return text;
}

}  // namespace

std::string_view capture_type_display_name(Capture_Type type) { return capture_types[type_index(type)].name; }
i64 capture_type_source_channel_count(Capture_Type type) { return capture_types[type_index(type)].channel_count; }
std::string_view capture_type_source_channel_name(Capture_Type type, i64 channel) {
    if (channel < 0 || channel >= capture_type_source_channel_count(type)) return {};
    return capture_types[type_index(type)].channels[size_t(channel)];
}

void node_render_unlink_channel(Node_Render_Channel* channel) {
    while (!channel->links.empty()) drop_link(channel, channel->links.back());
}

void node_render_link_channels(Node_Render_Channel* source, Node_Render_Channel* destination) {
    if (!source || !destination) return;
    source->links.push_back(destination);
    // A destination has one source: whatever it had goes (a pair already
    // linked thereby ends with one link).
    node_render_unlink_channel(destination);
    destination->links.push_back(source);
}

Node_Render_Row* node_render_add_row(Node_Render* render, Capture_Type type, bool at_front) {
    auto row = std::make_unique<Node_Render_Row>();
    row->src.type = type;
    row->dst.name = std::string(capture_type_display_name(type));
    row->dst.channel_count = std::min<i64>(capture_type_source_channel_count(type), 3);
    for (i64 i = 0; i == 0 || i < row->dst.channel_count; i++)
        node_render_link_channels(&row->src.channels[size_t(i)], &row->dst.channels[size_t(i)]);
    if (in_color_set(type))
        for (const auto& other : render->rows)
            if (in_color_set(other->src.type)) row->src.hdr = other->src.hdr;
    Node_Render_Row* made = row.get();
    if (at_front)
        render->rows.insert(render->rows.begin(), std::move(row));
    else
        render->rows.push_back(std::move(row));
    return made;
}

void node_render_remove_row(Node_Render* render, Node_Render_Row* row) {
    auto at = std::find_if(render->rows.begin(), render->rows.end(), [&](const auto& r) { return r.get() == row; });
    if (at == render->rows.end()) return;
    std::unique_ptr<Node_Render_Row> owned = std::move(*at);
    render->rows.erase(at);
    for (Node_Render_Channel& c : owned->src.channels) node_render_unlink_channel(&c);
    for (Node_Render_Channel& c : owned->dst.channels) node_render_unlink_channel(&c);
    render->export_preview_idx = std::max<i64>(i64(render->rows.size()) - 1, 0);
}

Channel_Indices node_render_channel_to_indices(const Node_Render* render, const Node_Render_Channel* channel) {
    for (size_t r = 0; r < render->rows.size(); r++)
        for (size_t c = 0; c < 4; c++)
            if (&render->rows[r]->src.channels[c] == channel || &render->rows[r]->dst.channels[c] == channel)
                return {true, i64(r), i64(c)};
    return {};
}

void node_render_init(graph::Node* node) {
    Node_Render* d = render_data(node);
    d->display_scale_multiplier = 100;
    Node_Render_Row* all = node_render_add_row(d, Capture_Type::Render_All, false);
    all->dst.channel_count = 4;
    Node_Render_Row* alpha = node_render_add_row(d, Capture_Type::Alpha, false);
    node_render_unlink_channel(&alpha->src.channels[0]);
    node_render_link_channels(&alpha->src.channels[0], &all->dst.channels[3]);
}

void node_render_update(graph::Node* node) {
    Node_Render* d = render_data(node);
    for (const auto& row : d->rows) {
        if (in_trimmed_set(row->src.type))
            for (i64 c = capture_type_source_channel_count(row->src.type); c < 4; c++)
                node_render_unlink_channel(&row->src.channels[size_t(c)]);
        for (i64 c = std::max<i64>(row->dst.channel_count, 0); c < 4; c++)
            node_render_unlink_channel(&row->dst.channels[size_t(c)]);
    }
}

std::vector<std::string> node_render_render_parameter_names(Node_Render* render, Capture_Type type, bool first) {
    std::vector<std::string> out;
    switch (type) {
    case Capture_Type::Depth: append_keys(&out, {"render.depth.depth_min", "render.depth.depth_max"}); break;
    case Capture_Type::Motion_Vector:
        append_keys(&out, {"render.motion_vector.outer_blur_radius", "render.motion_vector.inner_blur_radius"});
        break;
    case Capture_Type::Sixpoint_TLR:
    case Capture_Type::Sixpoint_BBF:
        if (first)
            append_keys(&out,
                        {"render.six_point.six_points_world_space", "render.six_point.six_points_black_background",
                         "render.six_point.six_points_density_boost", "render.six_point.six_points_exposure",
                         "render.six_point.six_points_gamma", "render.six_point.six_points_blacks",
                         "render.six_point.six_points_whites", "render.six_point.six_points_per_direction_params"});
        if (render->render.six_point.six_points_per_direction_params) {
            if (type == Capture_Type::Sixpoint_TLR)
                append_keys(&out, {"render.six_point.six_points_global_att_pc_up",
                                   "render.six_point.six_points_global_att_pc_lt",
                                   "render.six_point.six_points_global_att_pc_rg"});
            else
                append_keys(&out, {"render.six_point.six_points_global_att_pc_dn",
                                   "render.six_point.six_points_global_att_pc_bk",
                                   "render.six_point.six_points_global_att_pc_fr"});
        } else if (first) {
            append_keys(&out, {"render.six_point.six_points_global_att_pc"});
        }
        break;
    case Capture_Type::Sixpoint_Normal_Map:
        append_keys(&out, {"render.normal.normal_global_att_pc", "render.normal.normal_density_boost",
                           "render.normal.normal_intensity", "render.normal.normal_normalize"});
        break;
    case Capture_Type::Gradient_Normal_Map:
        append_keys(&out,
                    {"render.derivative_normal.derivative_normal_low", "render.derivative_normal.derivative_normal_med",
                     "render.derivative_normal.derivative_normal_high"});
        break;
    case Capture_Type::Smoke_Mask:
        append_keys(&out, {"render.smoke.smoke_range_min_pc", "render.smoke.smoke_range_max_pc"});
        break;
    case Capture_Type::Flames_Mask:
        append_keys(&out, {"render.flames.flames_range_min_pc", "render.flames.flames_range_max_pc"});
        break;
    case Capture_Type::Temperature:
        append_keys(&out, {"render.temperature.temperature_range_min", "render.temperature.temperature_range_max"});
        break;
    case Capture_Type::Shapes_Scattering:
        append_keys(&out, {"render.shapes_scattering.ground_receives_scattering"});
        break;
    case Capture_Type::Shapes_Shadow_RGB:
        append_keys(&out, {"render.shapes_shadow.shapes_cast_shadows", "render.shapes_shadow.ground_receives_shadows"});
        break;
    default: break;
    }
    return out;
}

f64 node_render_image_aspect(const Node_Render* d) {
    if (d->export_mode == Export_Image_Mode::Sequence) return dimensions_aspect(d->sizes.sprite_size);
    return (f64(d->sizes.flipbook_size[0]) / f64(d->sizes.flipbook_col_row[0])) /
           (f64(d->sizes.flipbook_size[1]) / f64(d->sizes.flipbook_col_row[1]));
}

void node_render_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* r) {
    Node_Render* d = render_data(node);
    if (tab == "Render Passes") {
        r->emplace_back("#capture_types");
    } else if (tab == "Export") {
        r->emplace_back("export_mode");
        const bool sequence = d->export_mode == Export_Image_Mode::Sequence;
        std::string size_key = sequence ? "sizes.sprite_size" : "sizes.flipbook_size";
        if (graph::Node* camera = find_upstream_camera_node(&d->node)) {
            const f64 diff = std::fabs(node_render_image_aspect(d) -
                                       dimensions_aspect(graph::node_data<Node_Camera>(camera)->display_resolution));
            if (!(diff < 0.01)) {
                const std::string_view label = camera->label.empty() ? camera->info->label : camera->label;
                size_key = "#attention " + size_key + " " + std::string(label) +
                           "'s aspect ratio does not match Render node's aspect ratio";
            }
        }
        r->push_back(size_key);
        if (!sequence) {
            r->emplace_back("sizes.flipbook_col_row");
            r->emplace_back("#flipbook_col_row");
        }
        r->emplace_back("#space");
        r->emplace_back("first_frame");
        const f64 requested = d->unbounded_num_frames;
        const f64 cells = f64(d->sizes.flipbook_col_row[0]) * f64(d->sizes.flipbook_col_row[1]);
        if (!sequence && rounded(requested) > rounded(std::min(requested, cells)))
            r->emplace_back(
                "#attention unbounded_num_frames The number of frames exceeds the maximum number of frames "
                "and will be truncated -- increase the rows or columns to fix this instead of the number of "
                "frames");
        else
            r->emplace_back("unbounded_num_frames");
        for (const char* k :
             {"stride_frames", "numbering_offset", "absolute_frames", "#space", "#filepath", "#export_now"})
            r->emplace_back(k);
    } else if (tab == "Render Settings") {
        r->emplace_back("render.common.blend_mode");
        if (d->render.common.blend_mode == Blend_Mode::Straight_Alpha)
            r->emplace_back("render.common.emissive_alpha_mode");
        for (const char* k : {"render.common.invert_render_alpha", "render.common.shapes_rendering",
                              "render.common.shapes_masking", "render.common.invert_shapes_alpha",
                              "render.common.volume_occludes_particles", "render.common.particles_occlude_volume",
                              "render.common.render_volume", "render.common.render_particles"})
            r->emplace_back(k);
        bool first_six_point = true;
        for (i64 t = 0; t < CAPTURE_TYPE_COUNT; t++) {
            const Capture_Type type = Capture_Type(t);
            const bool used =
                std::any_of(d->rows.begin(), d->rows.end(), [&](const auto& row) { return row->src.type == type; });
            if (!used) continue;
            const bool six_point = type == Capture_Type::Sixpoint_TLR || type == Capture_Type::Sixpoint_BBF;
            std::vector<std::string> names = node_render_render_parameter_names(d, type, six_point && first_six_point);
            if (six_point) first_six_point = false;
            if (names.empty()) continue;
            r->emplace_back("#space");
            for (std::string& n : names) r->push_back(std::move(n));
        }
    }
}

void node_render_write_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    Node_Render* d = render_data(node);
    for (size_t i = 0; i < d->rows.size(); i++) {
        const Node_Render_Row& row = *d->rows[i];
        graph::add_metadata_entry(handler, row_key(i64(i), "active"), true);
        graph::add_metadata_entry(handler, row_key(i64(i), "src.type"), i64(row.src.type));
        graph::add_metadata_entry(handler, row_key(i64(i), "src.hdr"), row.src.hdr);
        graph::add_metadata_entry(handler, row_key(i64(i), "dst.name"), row.dst.name);
        graph::add_metadata_entry(handler, row_key(i64(i), "dst.channel_count"), row.dst.channel_count);
        graph::add_metadata_entry(handler, row_key(i64(i), "src.background_color"), row.src.background_color);
    }
    std::vector<graph::u8> bytes;
    for (size_t i = 0; i < d->rows.size(); i++)
        for (size_t c = 0; c < 4; c++) {
            const Node_Render_Channel* source = &d->rows[i]->src.channels[c];
            for (const Node_Render_Channel* destination : source->links) {
                const Channel_Indices to = node_render_channel_to_indices(d, destination);
                // Links join channels of one node only (node_render_link_channels
                // and the rows' removal keep both ends): another is a broken node.
                if (!to.found)
                    base::panicf(CINDROVA_HERE, "channel (%p) is not contained in node (%p)",
                                 static_cast<const void*>(destination), static_cast<const void*>(d));
                put_i64(&bytes, i64(i));
                put_i64(&bytes, i64(c));
                put_i64(&bytes, to.row);
                put_i64(&bytes, to.channel);
            }
        }
    graph::add_metadata_entry(handler, "channel_links", std::move(bytes));
}

void node_render_read_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    Node_Render* d = render_data(node);
    while (!d->rows.empty()) node_render_remove_row(d, d->rows.back().get());
    if (!handler || !handler->entries) return;
    std::map<std::string_view, const graph::Metadata_Entry_Value*> by_key;
    for (const graph::Metadata_Entry& e : *handler->entries) by_key[e.key] = &e.value;
    auto value = [&](const std::string& k) -> const graph::Metadata_Entry_Value* {
        auto found = by_key.find(k);
        return found == by_key.end() ? nullptr : found->second;
    };
    for (i64 i = 0; i <= 1000; i++) {
        if (!value(row_key(i, "active"))) break;
        auto row = std::make_unique<Node_Render_Row>();
        const graph::Metadata_Entry_Value* v = value(row_key(i, "src.type"));
        if (const i64* t = v ? std::get_if<i64>(v) : nullptr) {
            const graph::u8 byte = graph::u8(*t & 0xff);
            if (byte < CAPTURE_TYPE_COUNT)
                row->src.type = Capture_Type(byte);
            else
                log_warn("render node: row %lld has capture type %u, which is no pass; Render Viewport taken",
                         (long long)i, unsigned(byte));
        }
        v = value(row_key(i, "src.hdr"));
        if (const bool* b = v ? std::get_if<bool>(v) : nullptr) row->src.hdr = *b;
        v = value(row_key(i, "dst.name"));
        const std::string* name = v ? std::get_if<std::string>(v) : nullptr;
        row->dst.name = name ? *name : std::string("Render Viewport");
        v = value(row_key(i, "dst.channel_count"));
        const i64* count = v ? std::get_if<i64>(v) : nullptr;
        // An output layer has one to four channels.
        row->dst.channel_count = std::clamp<i64>(count ? *count : 3, 1, 4);
        v = value(row_key(i, "src.background_color"));
        if (const auto* color = v ? std::get_if<std::array<f64, 3>>(v) : nullptr) row->src.background_color = *color;
        d->rows.push_back(std::move(row));
    }
    const graph::Metadata_Entry_Value* links = value("channel_links");
    const std::vector<graph::u8>* bytes = links ? std::get_if<std::vector<graph::u8>>(links) : nullptr;
    if (!bytes) return;
    const i64 rows = i64(d->rows.size());
    size_t skipped = 0;
    for (size_t at = 0; at + 32 <= bytes->size(); at += 32) {
        const i64 sr = get_i64(bytes->data() + at), sc = get_i64(bytes->data() + at + 8);
        const i64 dr = get_i64(bytes->data() + at + 16), dc = get_i64(bytes->data() + at + 24);
        if (sr < 0 || sr >= rows || dr < 0 || dr >= rows || sc < 0 || sc > 3 || dc < 0 || dc > 3) {
            skipped++;
            continue;
        }
        node_render_link_channels(&d->rows[size_t(sr)]->src.channels[size_t(sc)],
                                  &d->rows[size_t(dr)]->dst.channels[size_t(dc)]);
    }
    if (skipped) log_warn("render node: %zu channel links name rows or channels that do not exist; skipped", skipped);
}

bool register_node_render(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Render, node_render_parameters);
    kind.vtable.init = &node_render_init;
    kind.vtable.update = &node_render_update;
    kind.vtable.get_parameters = &node_render_get_parameters;
    kind.vtable.read_metadata = &node_render_read_metadata;
    kind.vtable.write_metadata = &node_render_write_metadata;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
