#include "cindrova2/viewport/simulation_stats.h"

#include <algorithm>

#include "base/log.h"
#include "cindrova2/frame.h"
#include "cindrova2/monitor/monitor.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/simulator/context.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/style.h"

namespace cindrova2 {

namespace {

using kui::Color_Id;

constexpr double GIB = double(1ull << 30);

}  // namespace

double frame_time_ring_push(Frame_Time_Ring* r, double now) {
    if (r->previous >= 0) {
        r->intervals[size_t(r->write)] = now - r->previous;
        r->write = (r->write + 1) % Frame_Time_Ring::SIZE;
        r->count = std::min(r->count + 1, Frame_Time_Ring::SIZE);
    }
    r->previous = now;
    if (r->count == 0) return 0;
    double sum = 0;
    for (int32_t i = 0; i < r->count; ++i) sum += r->intervals[size_t(i)];
    return 1.0 / std::max(sum / r->count, 0.001);
}

double frame_time_ring_frame(Frame_Time_Ring* r, int64_t frame, double frame_time) {
    if (frame == r->previous_frame) return r->rate;
    if (frame != r->previous_frame + 1) r->previous = -1;
    r->previous_frame = frame;
    r->rate = frame_time_ring_push(r, frame_time);
    return r->rate;
}

int64_t profiler_zone_average(std::string_view zone) {
    // The GPU time of the pass as its delayed queries measured it: they run
    // whether or not the profiler records events.
    return int64_t(korvane_profiler::delayed_gpu_query_mean(zone));
}

std::vector<Stats_Row> simulation_stats_rows(const Simulation_Stats_Inputs& in) {
    const double t_sim = double(in.step_ns) / 1e6;
    const double voxels = double(in.grid[0]) * double(in.grid[1]) * double(in.grid[2]) * 1e-6;
    std::vector<Stats_Row> rows;
    rows.push_back({"Bounds", base::format("%dx%dx%d", int(in.grid[0]), int(in.grid[1]), int(in.grid[2]))});
    rows.push_back({"Voxels", base::format("%.1f Mvox", voxels)});
    rows.push_back({"Sim Time", base::format("%.1f ms", t_sim)});
    const double speed = t_sim > 0 ? voxels / (t_sim * 0.001) : 0;
    rows.push_back(
        {"Sim Speed", t_sim <= 0 || speed >= 10000 ? std::string("---- Mvox/s") : base::format("%.0f Mvox/s", speed)});
    rows.push_back({"Resolution", base::format("%dx%d", int(in.output[0]), int(in.output[1]))});
    rows.push_back({"Render Time", base::format("%.1f ms", double(in.render_ns) / 1e6)});
    rows.push_back({"UI Framerate", base::format("%.1f fps", in.framerate)});
    // Only what the driver tells: the use of a known capacity, the use alone,
    // or no row (a software renderer, a driver that publishes nothing).
    if (in.vram_total > 0)
        rows.push_back(
            {"VRAM", base::format("%.1f / %.1f GiB", double(in.vram_used) / GIB, double(in.vram_total) / GIB)});
    else if (in.vram_used > 0)
        rows.push_back({"VRAM", base::format("%.1f GiB", double(in.vram_used) / GIB)});
    const int64_t n = in.particles;
    rows.push_back({"Particles", n >= (1 << 20) ? base::format("%.1f M", double(n) / double(1 << 20))
                                 : n < 1024     ? base::format("%d", int(n))
                                                : base::format("%.1f K", double(n) / 1024.0)});
    return rows;
}

void label_value_box(kui::Context* ctx, std::string_view label, std::string_view value) {
    const kui::Rect box = kui::layout_next(ctx);
    const kui::Style& st = ctx->style;
    kui::draw_rect_rounded(ctx, box, st.color(Color_Id::Widget), st.size(kui::Size_Id::Corner_Radius),
                           kui_renderer::All_Corners);
    const int32_t column = std::min(kui::unit_to_pixels(ctx, kui::Unit(90)), box.w);
    kui::draw_text_in_rect(ctx, {box.x, box.y, box.w - column, box.h}, label, st.color(Color_Id::Text_Dim),
                           kui::Font_Id::Font, 0);
    kui::draw_text_in_rect(ctx, {box.x + box.w - column, box.y, column, box.h}, value, st.color(Color_Id::Text),
                           kui::Font_Id::Font, 0);
}

void ui_simulation_stats(kui::Context* ctx) {
    Simulation_Stats_Inputs in;
    if (const cindrova_simulator::Context* sim = app().run.loop->simulator) {
        for (size_t i = 0; i < 3; ++i) in.grid[i] = sim->sim_ctx.num_voxels[i];
        for (size_t i = 0; i < 2; ++i) in.output[i] = sim->sim_ctx.output_size[i];
        in.particles = sim->gpu_particles_ctx.compact_particle_count;
    }
    in.step_ns = profiler_zone_average("Simulator: Step");
    in.render_ns = profiler_zone_average("Simulator: Render");
    in.framerate = frame_time_ring_frame(app().viewport.frame_time_ring.get(), ctx->current_frame, ctx->current_time);
    if (const monitor::Device* d = monitor::detected_device()) {
        in.vram_used = d->used;
        in.vram_total = d->capacity;
    }
    for (const Stats_Row& row : simulation_stats_rows(in)) {
        kui::layout_row(ctx, {kui::Unit(0)}, {kui::Unit(kui::Size_Id::Height)}, true);
        label_value_box(ctx, row.label, row.value);
    }
}

}  // namespace cindrova2
