// The debug panel's "Stats": the simulated volume measured on the GPU every
// frame the section is open. The statistics program reduces the volume
// textures into one buffer of fixed-point sums, sums of squares, maxima and
// 40-bin logarithmic histograms; the panel reads it back and prints each
// quantity's mean, deviation and maximum, the mean velocity and curl, the
// content's bounds and weighted centre, and plots the histograms of
// divergence and speed.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/ui/ui_debug_panel.h"
#include "graph/queries.h"
#include "kui/draw.h"
#include "kui/kprofiler/profiler.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/renderer/draw_list.h"
#include "kui/style.h"

namespace cindrova2 {

namespace {

namespace cs = cindrova_simulator;
namespace kp = korvane_profiler;
using kui::Color_Id;
using kui::Unit;

constexpr size_t STATS_WORDS = 333, STATS_BYTES = STATS_WORDS * 4, BOUNDS_BYTES = 56;
constexpr size_t SUMS = 0, SQUARES = 13, MAXIMA = 40, HISTOGRAMS = 53, BINS = 40;
constexpr double FIXED = 1.0 / 16777216.0;  // 24 fractional bits

// The float of an order-preserving maximum code.
float decode_max(uint32_t c) {
    const uint32_t bits = c >= 0x80000000u ? c - 0x80000000u : (c ^ 0x7FFFFFFFu) + 0x80000000u;
    return std::bit_cast<float>(bits);
}
// A minimum stored as the code of its negation: the bits of -D(c), the minimum itself.
float decode_min(uint32_t c) { return std::bit_cast<float>(c >= 0x80000000u ? c : c ^ 0x7FFFFFFFu); }

int64_t fixed_at(const uint8_t* bytes, size_t index) {
    int64_t v;
    std::memcpy(&v, bytes + 8 * index, 8);
    return v;
}
uint32_t word_at(const uint8_t* bytes, size_t index) {
    uint32_t v;
    std::memcpy(&v, bytes + 4 * index, 4);
    return v;
}

// After the atomics of the last frame's statistics pass.
void clear_buffer() {
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
}

void line(kui::Context* ctx, const std::string& text) {
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    kui::text_wrapped(ctx, text, kui::Font_Id::Font);
}

kui::Rect plot_background(kui::Context* ctx, double a, double b) {
    const kui::Style& st = ctx->style;
    const kui::Rect r = kui::layout_next(ctx);
    kui::draw_rect_rounded(ctx, r, st.color(Color_Id::Background4), st.size(kui::Size_Id::Corner_Radius),
                           kui_renderer::All_Corners);
    kui::push_clip_rect(ctx, r, true, kui::Widget_Flag::Square_Corners);
    const int32_t y = r.y + int32_t(r.h * (1 - b) * 0.5), x = r.x + int32_t(r.w * (a + 1) * 0.5);
    kui::draw_dashed_line(ctx, {r.x + 1, y}, {r.x + r.w, y}, st.color(Color_Id::Dimmer), 3, 3);
    kui::draw_dashed_line(ctx, {x, r.y}, {x, r.y + r.h}, st.color(Color_Id::Dimmer), 3, 3);
    kui::pop_clip_rect(ctx);
    return r;
}

void plot_lines(kui::Context* ctx, const kui::Rect& r, std::span<const uint32_t> bins, uint32_t scale,
                bool logarithmic) {
    const size_t n = bins.size();
    if (n == 0) return;
    const auto point = [&](double u, double v) {
        return kui_renderer::Vec2{float(r.x + r.w / 2.0 + u * r.w / 2.0), float(r.y + r.h / 2.0 - v * r.h / 2.0)};
    };
    const auto level = [&](uint32_t c) {
        if (!logarithmic) return double(c) / double(scale);
        const double l = c == 0 ? -24.0 : std::min(0.0, std::max(-24.0, std::log2(double(c) / double(scale))));
        return (l + 24) / 24;
    };
    const float width = float(ctx->style.scale);
    const kui_renderer::Color color{63, 127, 255, 255};
    kui_renderer::Renderer* renderer = &ctx->renderer;
    double q = 0, x0 = -1, x1 = -1;
    for (size_t i = 0; i < n; i++) {
        const double p = i == 0 ? 0 : level(bins[i - 1]);
        q = level(bins[i]);
        x0 = 2.0 * double(i) / double(n) - 1;
        x1 = 2.0 * double(i + 1) / double(n) - 1;
        kui_renderer::add_line_aa(renderer, point(x0, 2 * std::min(p, 1.0) - 1), point(x0, 2 * std::min(q, 1.0) - 1),
                                  width, color);
        if (q <= 1) kui_renderer::add_line_aa(renderer, point(x0, 2 * q - 1), point(x1, 2 * q - 1), width, color);
    }
    kui_renderer::add_line_aa(renderer, point(x0, 2 * q - 1), point(x1, -1), width, color);
}

}  // namespace

void debug_plot_histogram(kui::Context* ctx, std::span<const uint32_t> bins) {
    uint32_t scale = 1;
    if (bins.size() >= 2) scale = 1 + *std::max_element(bins.begin() + 1, bins.end());
    for (const bool logarithmic : {false, true}) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(150)}, true);
        const kui::Rect r = plot_background(ctx, 0.19999999999999996, -1.0);
        plot_lines(ctx, r, bins, scale, logarithmic);
    }
}

void debug_stats(kui::Context* ctx) {
    Loop_State* loop = app().run.loop.get();
    cs::Context* sim = loop ? loop->simulator : nullptr;
    if (!sim || !gl::glDispatchCompute) return;
    cs::Simulation_Context& s = sim->sim_ctx;
    if (s.ssbo_stats == 0) {
        gl::glGenBuffers(1, &s.ssbo_stats);
        gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, s.ssbo_stats);
        gl::glBufferData(GL_SHADER_STORAGE_BUFFER, STATS_BYTES, nullptr, GL_STATIC_DRAW);
        clear_buffer();
    }
    {
        const kp::Zone zone("Debug Stats", CINDROVA_HERE, true);
        gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, s.ssbo_stats);
        clear_buffer();
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, s.ssbo_stats);
        cs::bind_texture(*sim, cs::Texture_Name::Advection, 0, 0);
        cs::bind_texture(*sim, cs::Texture_Name::Velocity, 1, 0);
        cs::bind_texture(*sim, cs::Texture_Name::Collision0, 2, 0);
        cs::use_program(*sim, cs::Program_Type::Debug_Stats);
        const cs::Texture_Swap_Chain& v = sim->textures[size_t(cs::Texture_Name::Velocity)];
        const auto* program = std::get_if<cs::Program_Compute>(&sim->programs[size_t(cs::Program_Type::Debug_Stats)]);
        uint32_t groups[3];
        for (int a = 0; a < 3; a++) {
            const uint32_t g = program && program->local_size[a] ? program->local_size[a] : 8;
            groups[a] = cs::dispatch_groups(cs::block_extent(v.size[a]), g);
        }
        gl::glDispatchCompute(groups[0], groups[1], groups[2]);
        // Read back below, from the buffer and from the step's bounds.
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
    }
    Project* p = app().current;
    graph::Node* node = p && p->graph ? graph::find_single_simulation_node(p->graph) : nullptr;
    const nodes::Node_Simulation* sim_node = node ? graph::node_as<nodes::Node_Simulation>(node) : nullptr;
    if (!sim_node) return;
    const kp::Zone zone("Get Debug Stats", CINDROVA_HERE, true);
    std::array<uint8_t, STATS_BYTES> stats{};
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, s.ssbo_stats);
    gl::glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, STATS_BYTES, stats.data());
    double n = 1;
    for (const graph::Integer c : sim_node->num_voxels) n *= double(int64_t(c));
    if (n <= 0) return;
    // Sum index, square index, maximum index of the seven measured quantities.
    static constexpr struct {
        const char* name;
        size_t sum, square, maximum;
    } QUANTITIES[] = {{"Smoke", 0, 0, 0},  {"Temperature", 1, 1, 1}, {"Fuel", 2, 2, 2},      {"Flames", 3, 3, 3},
                      {"Speed", 10, 4, 4}, {"Divergence", 11, 5, 5}, {"Vorticity", 12, 6, 6}};
    for (const auto& q : QUANTITIES) {
        double mean = double(fixed_at(stats.data(), SUMS + q.sum)) * FIXED / n;
        const double squares = double(fixed_at(stats.data(), SQUARES + q.square)) * FIXED / n;
        double deviation = std::sqrt(std::clamp(squares - mean * mean, 0.0, 1e12));
        double maximum = double(decode_max(word_at(stats.data(), MAXIMA + q.maximum)));
        if (q.sum == 1) mean *= 1000, deviation *= 1000, maximum *= 1000;
        line(ctx, base::format("%.7f ± %.7f ≤ %.7f  %s", mean, deviation, maximum, q.name));
    }
    static constexpr const char* AVERAGES[] = {"Velocity X", "Velocity Y", "Velocity Z", "Curl X", "Curl Y", "Curl Z"};
    for (size_t i = 0; i < 6; i++)
        line(ctx, base::format("%.7f  %s", double(fixed_at(stats.data(), SUMS + 4 + i)) * FIXED / n, AVERAGES[i]));
    std::array<uint8_t, BOUNDS_BYTES> bounds{};
    if (s.ssbo_bounds_reduction) {
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, s.ssbo_bounds_reduction);
        gl::glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, BOUNDS_BYTES, bounds.data());
    }
    float lo[3], hi[3];
    for (size_t a = 0; a < 3; a++) {
        lo[a] = decode_min(word_at(bounds.data(), a));
        hi[a] = decode_max(word_at(bounds.data(), 3 + a));
    }
    line(ctx, base::format("Bounds: [%.0f, %.0f, %.0f] -> [%.0f, %.0f, %.0f]", double(lo[0]), double(lo[1]),
                           double(lo[2]), double(hi[0]), double(hi[1]), double(hi[2])));
    const double w = double(fixed_at(bounds.data() + 24, 3)) * FIXED;
    const auto centre = [&](size_t a) { return double(fixed_at(bounds.data() + 24, a)) * FIXED / w; };
    line(ctx, base::format("Location: [%.2f, %.2f, %.2f]", centre(0), centre(1), centre(2)));
    std::array<uint32_t, BINS> bins;
    for (const size_t quantity : {size_t(5), size_t(4)}) {
        for (size_t b = 0; b < BINS; b++) bins[b] = word_at(stats.data(), HISTOGRAMS + quantity * BINS + b);
        debug_plot_histogram(ctx, bins);
    }
}

}  // namespace cindrova2
