// The debug panel beside the workspace: collapsible sections with the inner
// state of the running application: the toolkit and its input, the fonts,
// the current project and its undo history, the worker pool (with its thread
// count), the simulation, the node graph, the profiler's pool and switches,
// and the file system's dialog providers and mounts. Which sections are open
// is kept across runs.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "cindrova2/app/app.h"
#include "cindrova2/frame.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/ui/ui_debug_panel.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "graph/graph.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/style.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;
namespace kdp = kui_debug_panel;
namespace kp = korvane_profiler;

constexpr size_t UI_ARENA_BYTES = 10 * 1024 * 1024;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

std::string key_set_text(const kui::Key_Set& keys) {
    return format("%016" PRIx64 "%016" PRIx64, keys.words[1], keys.words[0]);
}

void ui_rows(kui::Context* ctx, double last_time) {
    const double dt = ctx->current_time - last_time;
    kdp::row(ctx, "FPS", format("%.1f fps (%.1f ms)", 1 / dt, dt * 1000));
    kdp::row(ctx, "Current Frame", format("%" PRId64, ctx->current_frame));
    const size_t offset = ctx->arena.used();
    kdp::row(ctx, "Arena Usage",
             format("%d KiB (%.2f%%)", int(offset / 1024), double(float(double(offset) * 100 / UI_ARENA_BYTES))));
    kdp::row(ctx, "Window Count", format("%d", int(ctx->window_state.size())));
    kdp::row(ctx, "Panel Count", format("%d", int(ctx->panel_state.size())));
    kdp::row(ctx, "Basic State Count", format("%d", int(ctx->basic_state.size())));
    kdp::row(ctx, "Active Id", format("%" PRIx64, uint64_t(ctx->active_id)));
    kdp::row(ctx, "Hover Id", format("%" PRIx64, uint64_t(ctx->hover_id)));
    kdp::row(ctx, "Mouse Pressed", format("%x", unsigned(ctx->io.mouse_pressed)));
    kdp::row(ctx, "Mouse Down", format("%x", unsigned(ctx->io.mouse_down)));
    kdp::row(ctx, "Key Pressed", key_set_text(ctx->io.key_pressed));
    kdp::row(ctx, "Key Down", key_set_text(ctx->io.key_down));
}

void font_rows(kui::Context* ctx) {
    const kui_renderer::Font* first = ctx->style.fonts[0];
    const kui_renderer::Font_Library* lib = first ? first->library : nullptr;
    if (!lib) return;
    kdp::row(ctx, "Fonts", format("%d", int(lib->fonts.size())));
    kdp::row(ctx, "Atlases", format("%d", int(lib->atlases.size())));
    double bytes = 0, usage = 0;
    for (const kui_renderer::Font_Atlas* a : lib->atlases) {
        bytes += double(a->bitmap.data.size());
        if (a->lines.empty()) continue;
        const kui_renderer::Font_Line* l = a->lines.back();
        const double w = a->bitmap.width, h = a->bitmap.height;
        if (w > 0 && h > 0) usage += l->y / h + (l->x * double(l->height)) / (w * h);
    }
    kdp::row(ctx, "Atlas Memory", format("%.3f MiB", bytes / double(1 << 20)));
    kdp::row(ctx, "Atlas Usage", format("%.3f %%", 100 * usage / double(lib->atlases.size())));
}

void project_rows(kui::Context* ctx) {
    const Project* p = app().current;
    if (!p) return;
    kdp::row(ctx, "Dirty:", project_has_changes(p) ? "true" : "false");
    kdp::row(ctx, "Current State Index:", format("%" PRIu64, undo::state_id(p->undo)));
    kdp::row(ctx, "Clean State Index:", format("%" PRIu64, p->saved_version));
    kdp::row(ctx, "Filename", p->path);
    kdp::row(ctx, "Play Position", format("%g", p->time));
    kdp::row(ctx, "Loop Region", format("[%g, %g]", p->settings.loop_region[0], p->settings.loop_region[1]));
}

void scheduler_rows(kui::Context* ctx) {
    kts::Context* pool = ctx->kts_ctx;
    if (!pool) return;
    const kui::Id id = kui::get_id(ctx, "#threads");
    kui::Basic threads = kui::get_state(ctx, id, kui::Basic{});
    if (!std::holds_alternative<double>(threads)) {
        int64_t count = 0;
        {
            const kts::Lock_Guard lock(pool->mutex);
            count = int64_t(pool->threads.size());
        }
        threads = double(count);
    }
    double value = std::get<double>(threads);
    kui::layout_row(ctx, {Unit(120), Unit(0)}, {}, true);
    kui::push_color(ctx, Color_Id::Text, ctx->style.color(Color_Id::Text_Dim));
    kui::label_with_divider(ctx, "Threads", {});
    kui::pop_color(ctx);
    kui::slider(ctx, "#threads", &value, 1, 128, 1, kui_string_conversion::runtime_format_converter("%.0f", ""), 0);
    kui::set_state(ctx, id, kui::Basic(value));
    const kts::Statistics stats = kts::statistics(*pool);
    kdp::row(ctx, "Tasks", format("%d", int(stats.pending)));
    kdp::divider(ctx);
    for (size_t i = 0; i < stats.entries.size(); i++)
        kdp::row(ctx, format("% 2d:", int(i)),
                 format("%.1f%% (%s)", stats.entries[i].usage, stats.entries[i].idle ? "idle" : "running"));
    // Resizing to the count it has changes nothing.
    kts::resize(*pool, int64_t(std::llround(std::fabs(value))));
}

void simulation_rows(kui::Context* ctx) {
    const Loop_State* loop = app().run.loop.get();
    const cindrova_simulator::Context* sim = loop ? loop->simulator : nullptr;
    if (!sim) return;
    kdp::row(ctx, "Time:", format("%g s", sim->sim_ctx.simulation_time));
    kdp::row(ctx, "Steps:", format("%" PRId64, sim->sim_ctx.steps));
}

void undo_rows(kui::Context* ctx) {
    const Project* p = app().current;
    if (!p) return;
    const undo::Context& h = p->undo;
    size_t bytes = 0;
    for (const undo::Entry& e : h.entries) bytes += e.data.size();
    const int64_t count = int64_t(h.entries.size());
    kdp::row(ctx, "Memory Usage", format("%.3f KiB", double(bytes) / 1024));
    kdp::row(ctx, "Undo States", format("%" PRId64, h.index));
    kdp::row(ctx, "Redo States", format("%" PRId64, count - h.index - 1));
    kdp::row(ctx, "Total States", format("%" PRId64, count));
    kdp::row(ctx, "Max States", format("%" PRId64, h.max_entries + 1));
}

void graph_rows(kui::Context* ctx) {
    const Project* p = app().current;
    const graph::Context* g = p ? p->graph : nullptr;
    if (!g) return;
    size_t links = 0;
    for (const graph::Node* n : g->nodes)
        for (const graph::Output_Pin* pin : n->outputs) links += pin->base.raw_links.size();
    kdp::row(ctx, "Node Count", format("%d", int(g->nodes.size())));
    kdp::row(ctx, "Link Count", format("%d", int(links)));
    kdp::row(ctx, "Active Node", format("%" PRId64, int64_t(g->active_node_id)));
}

void profiler_rows(kui::Context* ctx) {
    kp::Global_State& g = kp::global_state();
    const kp::Growing_Arena& a = g.arena;
    kdp::row(ctx, "Pool: Total Memory Reserved",
             format("%.3f KiB",
                    double((a.unused_blocks.size() + a.used_blocks.size()) * a.block_size + a.out_band_size) / 1024));
    kdp::row(ctx, "Pool: Used Blocks", format("%d", int(a.used_blocks.size())));
    kdp::row(ctx, "Pool: Unused Blocks", format("%d", int(a.unused_blocks.size())));
    kdp::row(ctx, "Pool: Out Band", format("%d", int(a.out_band.size())));
    const uint8_t flags = g.flags.load(std::memory_order_acquire);
    bool paused = flags & kp::Paused, recording = flags & kp::Event_Recording;
    kdp::checkbox(ctx, "Paused", &paused);
    kdp::checkbox(ctx, "Event Recording", &recording);
    const uint8_t flipped = uint8_t((paused != bool(flags & kp::Paused) ? kp::Paused : 0) |
                                    (recording != bool(flags & kp::Event_Recording) ? kp::Event_Recording : 0));
    if (flipped) g.flags.exchange(uint8_t(flags ^ flipped));
}

void filesystem_rows(kui::Context* ctx) {
    kio::Context* files = app().kio;
    if (!files) return;
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Dialog Providers", st.color(Color_Id::Text_Dim), Font_Id::Font,
                           0);
    const kio::Dialog_Providers_Result providers = kio::dialog_providers(files);
    for (size_t i = 0; i < providers.names.size(); i++) {
        const bool current = int64_t(i) == providers.index;
        if (current) kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Highlight));
        kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
        kdp::row(ctx, "", providers.names[i]);
        kui::pop_id(ctx);
        if (current) kui::pop_color(ctx);
    }
    for (const kio::Mount_Info& m : kio::mounts(files)) {
        kdp::divider(ctx);
        kdp::row(ctx, "Mount", m.name);
        kdp::row(ctx, "Total Files", format("%d", int(m.statistics.total_files)));
        kdp::row(ctx, "Opened Files", format("%d", int(m.statistics.opened_files)));
        kdp::row(ctx, "Reads", kdp::format_bytes(m.statistics.rd_bytes));
        kdp::row(ctx, "Writes", kdp::format_bytes(m.statistics.wr_bytes));
    }
}

}  // namespace

void ui_debug(kui::Context* ctx) {
    const kp::Zone zone("UI: Debug", CINDROVA_HERE);
    const kui::Style& st = ctx->style;
    kui::push_size(ctx, Size_Id::Content_Padding_Y, Unit(-0));
    kui::begin_panel(ctx, "#debug", WF::Square_Corners);
    kui::pop_size(ctx);
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small));
    kui::push_font(ctx, Font_Id::Font_Bold, st.font(Font_Id::Font_Small_Bold));
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(6));
    kdp::Debug_Panel* panel = kdp::begin(ctx);
    if (kdp::section(ctx, panel, "UI")) ui_rows(ctx, panel->last_time);
    if (kdp::section(ctx, panel, "Fonts")) font_rows(ctx);
    if (kdp::section(ctx, panel, "Project")) project_rows(ctx);
    if (kdp::section(ctx, panel, "Scheduler")) scheduler_rows(ctx);
    if (kdp::section(ctx, panel, "Simulation")) simulation_rows(ctx);
    if (kdp::section(ctx, panel, "Undo/Redo")) undo_rows(ctx);
    if (kdp::section(ctx, panel, "Graph")) graph_rows(ctx);
    if (kdp::section(ctx, panel, "Profiler")) profiler_rows(ctx);
    if (kdp::section(ctx, panel, "Filesystem")) filesystem_rows(ctx);
    kui::pop_size(ctx);
    kui::pop_font(ctx);
    kui::pop_font(ctx);
    kui::end_panel(ctx, 0);
    panel->last_time = ctx->current_time;
}

}  // namespace cindrova2
