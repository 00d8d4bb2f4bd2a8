#include "cindrova2/simulator_setup/simulator_setup_gradients.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "base/hash.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

void fold_into_change_hash(cs::Context* ctx, const void* data, size_t size) {
    ctx->hashes[0] = base::fnv1_64(data, size, ctx->hashes[0]);
}

void gradient_linear_colors(graph::Node_Color_Gradient* gradient, Linear_Ramp out) {
    graph::update_color_gradient_table(gradient);
    for (size_t i = 0; i < RAMP_SIZE; ++i) linear_color_f64_power(gradient->cached_colors[i].data(), out[i]);
}

graph::Node_Color_Gradient* linked_gradient_node(graph::Input_Pin* pin, bool* linked) {
    graph::Pin* source = pin ? graph::first_linked_pin(&pin->base) : nullptr;
    if (linked) *linked = source != nullptr;
    return source ? graph::node_as<graph::Node_Color_Gradient>(source->parent) : nullptr;
}

namespace {

// Uploads one row of a 256-wide array texture; rows outside the texture and
// contexts without the texture (no GPU) upload nothing.
void upload_row(cs::Context* ctx, cs::Texture_Name name, int64_t row, const void* data) {
    const cs::Texture_Swap_Chain& chain = ctx->textures[size_t(name)];
    if (chain.current_handle == 0 || row < 0 || row >= int64_t(chain.h)) return;
    cs::upload_texture_chain(*ctx, chain, int(row), int(RAMP_SIZE), 1, 0, data);
}

struct Ramp_Source {
    graph::Node* node;
    std::string_view pin;
    const graph::Color_Rgba_Gradient* fallback;
    int row;
    int sums_row;        // -1: no running sums
    uint32_t flag;       // 0: no flag
};

void setup_ramp(cs::Context* ctx, const Ramp_Source& ramp) {
    bool linked = false;
    graph::Node_Color_Gradient* gradient = linked_gradient_node(graph::find_input_pin(ramp.node, ramp.pin), &linked);
    uint32_t& flags = ctx->sim_ctx.uniforms_gradients.gradient_flags;
    if (!linked) {
        flags &= ~ramp.flag;
        return;
    }
    float colors[RAMP_SIZE][4];
    if (gradient) {
        gradient_linear_colors(gradient, colors);
    } else {
        float c[4];
        linear_color_f64_power(ramp.fallback->e, c);
        for (auto& texel : colors) std::copy(c, c + 4, texel);
    }
    upload_row(ctx, cs::Texture_Name::Gradient_Array_Texture, ramp.row, colors);
    fold_into_change_hash(ctx, colors, sizeof colors);
    if (ramp.sums_row >= 0) {
        float sums[RAMP_SIZE][4];
        float acc[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < RAMP_SIZE; ++i)
            for (int c = 0; c < 4; ++c) sums[i][c] = acc[c] += colors[i][c];
        upload_row(ctx, cs::Texture_Name::Gradient_Array_Texture, ramp.sums_row, sums);
        fold_into_change_hash(ctx, sums, sizeof sums);
    }
    flags |= ramp.flag;
}

}  // namespace

void setup_color_ramps(cs::Context* ctx, nodes::Node_Scene* scene, nodes::Node_Shading* shading) {
    const Ramp_Source ramps[] = {
        {&scene->node, "Color ramp", &scene->remap_color, GRADIENT_ROW_POSTPROCESS, -1, 0},
        {&shading->node, "Smoke color", &shading->color_single_smoke, GRADIENT_ROW_SMOKE, GRADIENT_ROW_SMOKE_SUMS,
         GRADIENT_FLAG_SMOKE},
        {&shading->node, "Fire color", &shading->flames_Ramp_color, GRADIENT_ROW_FIRE, GRADIENT_ROW_FIRE_SUMS,
         GRADIENT_FLAG_FIRE},
    };
    for (const Ramp_Source& ramp : ramps) setup_ramp(ctx, ramp);
}

void setup_curve_tables(cs::Context* ctx, std::span<graph::Node* const> connected,
                        std::pmr::memory_resource* allocator) {
    int64_t next_id = 0;
    for (graph::Node* node : connected) {
        for (graph::Curve_Data& c : node->curve_datas) {
            c.unique_id = next_id++;
            curve::update_curve_values(c.keys, &c.values_hash, c.values.data());
            upload_row(ctx, cs::Texture_Name::Curve_Array_Texture, c.unique_id, c.values.data());
            fold_into_change_hash(ctx, c.values.data(), sizeof(float) * c.values.size());
        }
    }
    for (graph::Node* node : connected) {
        auto* p = graph::node_as<nodes::Node_Shape_Particles>(node);
        if (!p) continue;
        calculate_curve_values(p->size_scale_life_key_positions, p->size_scale_life_key_values,
                               p->size_scale_life_interpolation, p->size_scale_life_values.data(), allocator);
        calculate_curve_values(p->advection_scale_life_key_positions, p->advection_scale_life_key_values,
                               p->advection_scale_life_interpolation, p->advection_scale_life_values.data(), allocator);
        calculate_curve_values(p->tightness_scale_life_key_positions, p->tightness_scale_life_key_values,
                               p->tightness_scale_life_interpolation, p->tightness_scale_life_values.data(), allocator);
        calculate_curve_values(p->drag_scale_life_key_positions, p->drag_scale_life_key_values,
                               p->drag_scale_life_interpolation, p->drag_scale_life_values.data(), allocator);
        calculate_curve_values(p->chaos_scale_life_key_positions, p->chaos_scale_life_key_values,
                               p->chaos_scale_life_interpolation, p->chaos_scale_life_values.data(), allocator);
    }
}

void calculate_curve_values(std::vector<double>& key_positions, std::vector<double>& key_values,
                            curve::Curve_Interpolation interpolation, float out[RAMP_SIZE],
                            std::pmr::memory_resource* allocator) {
    if (key_positions.empty()) {
        key_positions.assign({0.0, 1.0});
        key_values.assign({0.0, 1.0});
    }
    // A damaged project may hold lists of different lengths: only the keys
    // that have both a position and a value count.
    const size_t n = std::min(key_positions.size(), key_values.size());
    if (n == 0) {
        std::fill(out, out + RAMP_SIZE, 0.0f);
        return;
    }
    std::pmr::vector<std::pair<double, double>> keys(allocator ? allocator : std::pmr::get_default_resource());
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) keys.emplace_back(key_positions[i], key_values[i]);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    auto put = [&](double j, double v) {
        if (j >= 0 && j <= 255) out[size_t(j)] = float(v);
    };
    const double p_first = keys.front().first, p_last = keys.back().first;
    const double a = std::floor(p_first * 255);
    for (double j = 0; j <= std::min(a, 255.0); ++j) put(j, keys.front().second);
    const double segment_end = std::ceil(p_last * 255) - 1;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double p0 = keys[i].first, p1 = keys[i + 1].first;
        const double v0 = keys[i].second, v1 = keys[i + 1].second;
        const double from = std::max({std::ceil(p0 * 255), a + 1, 0.0});
        const double to = std::min({std::floor(p1 * 255), segment_end, 255.0});
        for (double j = from; j <= to; ++j) {
            const double w = p1 > p0 ? (j / 255 - p0) / (p1 - p0) : 0.0;
            double v = 0;
            switch (interpolation) {
            case curve::Curve_Interpolation::Constant: v = v0; break;
            case curve::Curve_Interpolation::Linear: v = v0 * (1 - w) + v1 * w; break;
            case curve::Curve_Interpolation::Cosine: {
                const double c = (1 - std::cos(w * M_PI)) * 0.5;
                v = v0 * (1 - c) + v1 * c;
                break;
            }
            case curve::Curve_Interpolation::Cubic: {
                const double t = i == 0 ? v0 : keys[i - 1].second;
                const double u = v1;
                const double s = i + 2 < n ? keys[i + 2].second : v1;
                v = v0 + (0.5 * u - 0.5 * t) * w + (-2.5 * v0 + t + 2 * u - 0.5 * s) * w * w +
                    (1.5 * v0 - 0.5 * t - 1.5 * u + 0.5 * s) * w * w * w;
                break;
            }
            default: v = 0; break;
            }
            put(j, v);
        }
    }
    const double b = std::max(std::ceil(p_last * 255), 0.0);
    for (double j = b; j <= 255; ++j) put(j, keys.back().second);
}

}  // namespace cindrova2
