// The debug panel beside the workspace: collapsible sections with the
// inner state of the running application, the frame, the toolkit and its
// input, the current project and its undo history, its node graph, the
// worker pool (with its thread count) and the mounts of the virtual file
// system.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "graph/graph.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/section.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// A section body between its header and the end call.
template <typename Body> void section(kui::Context* ctx, std::string_view title, bool default_open, Body body) {
    if (!kui::collapsible_header(ctx, title, "", default_open, {}, nullptr, "", 0)) return;
    body();
    kui::pop_id(ctx);
    kui::pop_layout(ctx);
}

void row(kui::Context* ctx, std::string_view key, const std::string& value) { kui::key_value_row(ctx, key, value); }

void frame_section(kui::Context* ctx) {
    // The frame time as a moving mean, so the figure stays readable.
    static double last_time = 0, mean = 0;
    const double dt = ctx->current_time - last_time;
    last_time = ctx->current_time;
    if (dt > 0 && dt < 1) mean = mean > 0 ? mean * 0.95 + dt * 0.05 : dt;
    section(ctx, "Frame", true, [&] {
        row(ctx, "Frame", format("%" PRId64, ctx->current_frame));
        row(ctx, "UI time", format("%.2f s", ctx->current_time));
        row(ctx, "Frame time", format("%.2f ms", mean * 1000));
        row(ctx, "Frame rate", format("%.1f", mean > 0 ? 1 / mean : 0.0));
    });
}

void ui_section(kui::Context* ctx) {
    section(ctx, "UI", false, [&] {
        const kui::Io& io = ctx->io;
        row(ctx, "Window", format("%d x %d", io.window_size[0], io.window_size[1]));
        row(ctx, "Scale", format("%.2f", ctx->style.scale));
        row(ctx, "Mouse", format("%d, %d", io.mouse_pos[0], io.mouse_pos[1]));
        row(ctx, "Hovered", format("%016" PRIx64, uint64_t(ctx->hover_id)));
        row(ctx, "Active", format("%016" PRIx64, uint64_t(ctx->active_id)));
        row(ctx, "Windows", format("%zu", ctx->window_state.size()));
        row(ctx, "Shortcuts", format("%zu", io.shortcuts.registered.size()));
        row(ctx, "Fullscreen", format("%" PRIu64, uint64_t(kui::fullscreen_panel)));
    });
}

void project_section(kui::Context* ctx) {
    section(ctx, "Project", true, [&] {
        const Project* p = app().current;
        if (!p) {
            row(ctx, "Project", "none");
            return;
        }
        row(ctx, "Path", p->path.empty() ? std::string("(not saved)") : p->path);
        row(ctx, "Nodes", format("%zu", p->graph ? p->graph->nodes.size() : size_t(0)));
        row(ctx, "Changed", project_has_changes(p) ? "yes" : "no");
        row(ctx, "Read-only", p->settings.read_only ? "yes" : "no");
        row(ctx, "Undo entries", format("%zu of at most %" PRId64, p->undo.entries.size(), p->undo.max_entries));
        row(ctx, "Undo position", format("%" PRId64, p->undo.index));
    });
}

void graph_section(kui::Context* ctx) {
    section(ctx, "Graph", false, [&] {
        const Project* p = app().current;
        const graph::Context* g = p ? p->graph : nullptr;
        if (!g) return;
        const graph::Node* active = nullptr;
        for (const graph::Node* n : g->nodes)
            if (n->id == g->active_node_id) active = n;
        row(ctx, "Nodes", format("%zu", g->nodes.size()));
        row(ctx, "Groups", format("%zu", g->groups.size()));
        row(ctx, "Notes", format("%zu", g->notes.size()));
        row(ctx, "Active node",
            active ? std::string(active->label.empty() ? active->info->label : std::string_view(active->label))
                   : std::string("none"));
        row(ctx, "Top z-index", format("%d", g->top_z_index));
    });
}

// The pool's workers with their share of work, and the thread count, which
// the buttons change. Workers told to leave go when they next wake, so the
// count asked for is kept here rather than read back.
struct Pool_Count {
    kts::Context* pool = nullptr;
    int64_t wanted = 0;
};

void pool_section(kui::Context* ctx) {
    section(ctx, "Worker Pool", false, [&] {
        kts::Context* pool = ctx->kts_ctx;
        if (!pool) {
            row(ctx, "Workers", "none");
            return;
        }
        const kts::Statistics stats = kts::statistics(*pool);
        const int64_t count = int64_t(stats.entries.size());
        Pool_Count* state = kui::get_state_object_by_id<Pool_Count>(ctx, kui::get_id(ctx, "#pool_count")).first;
        if (state->pool != pool) *state = {pool, count};
        int64_t& wanted = state->wanted;
        row(ctx, "Threads", format("%" PRId64, wanted));
        row(ctx, "Pending jobs", format("%" PRId64, stats.pending));
        for (int64_t i = 0; i < count; i++)
            row(ctx, format("Worker %" PRId64, i),
                format("%.0f %%%s", stats.entries[size_t(i)].usage, stats.entries[size_t(i)].idle ? ", idle" : ""));
        kui::layout_row(ctx, {Unit(90), Unit(90)}, {Unit(Size_Id::Height)}, true);
        int64_t asked = wanted;
        if (pressed(kui::button(ctx, "Fewer", "", 0))) asked = std::max<int64_t>(wanted - 1, 1);
        if (pressed(kui::button(ctx, "More", "", 0))) asked = wanted + 1;
        if (asked != wanted && kts::resize(*pool, asked)) wanted = asked;
    });
}

void mounts_section(kui::Context* ctx) {
    section(ctx, "Mounts", false, [&] {
        if (!app().kio) return;
        for (const kio::Mount_Info& m : kio::mounts(app().kio)) {
            const kio::Mount_Statistics_Copy& s = m.statistics;
            row(ctx, m.name,
                format("read %" PRIu64 " B, written %" PRIu64 " B, files %" PRIu64 " (%" PRIu64 " open)", s.rd_bytes,
                       s.wr_bytes, s.total_files, s.opened_files));
        }
    });
}

}  // namespace

void ui_debug(kui::Context* ctx) {
    const kui::Style& st = ctx->style;
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background2));
    kui::begin_panel(ctx, "#debug", WF::Square_Corners | WF::No_Horizontal_Scrollbar);
    kui::pop_color(ctx);
    frame_section(ctx);
    ui_section(ctx);
    project_section(ctx);
    graph_section(ctx);
    pool_section(ctx);
    mounts_section(ctx);
    kui::end_panel(ctx, 0);
}

}  // namespace cindrova2
