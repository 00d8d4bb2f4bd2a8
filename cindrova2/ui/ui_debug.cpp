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
#include <span>
#include <string>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/frame.h"
#include "kui/kprofiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/enums_scene.h"
#include "cindrova2/ui/ui_debug_panel.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "graph/graph.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/number_field.h"
#include "kui/shortcuts.h"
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

// A set of keys or buttons as its members, in braces: "{a, lctrl}".
std::string key_set_text(const kui::Key_Set& keys) {
    std::string out = "{";
    for (int k = 0; k < 128; k++) {
        if (!keys.has(kui::Key(k))) continue;
        if (out.size() > 1) out += ", ";
        const std::string_view name = kui::key_name(kui::Key(k));
        out += name.empty() ? format("%d", k) : std::string(name);
    }
    return out + "}";
}

std::string mouse_set_text(kui::Mouse_Buttons buttons) {
    static const char* const names[] = {"Left", "Right", "Middle"};
    std::string out = "{";
    for (int b = 0; b < 3; b++) {
        if (!(buttons & kui::bit(kui::Mouse_Button(b)))) continue;
        if (out.size() > 1) out += ", ";
        out += names[b];
    }
    return out + "}";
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
    kdp::row(ctx, "Mouse Pressed", mouse_set_text(ctx->io.mouse_pressed));
    kdp::row(ctx, "Mouse Down", mouse_set_text(ctx->io.mouse_down));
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

// The nodes of a kind linked into the Simulation node's input of that label,
// through subgraph passthrough pins, in link order.
std::vector<graph::Node*> linked_to_simulation(graph::Node* simulation, std::string_view input, std::string_view kind) {
    std::vector<graph::Node*> out;
    for (graph::Input_Pin* pin : simulation->inputs) {
        if (!pin->base.info || pin->base.info->label != input) continue;
        std::vector<graph::Pin*> pins;
        for (graph::Pin* link : pin->base.raw_links) graph::flatten_passthrough_pins(&pins, link);
        for (graph::Pin* p : pins)
            if (p && p->parent && node_is_kind(p->parent, kind)) out.push_back(p->parent);
    }
    return out;
}

void operation_list(kui::Context* ctx, std::span<const cindrova_simulator::Distance_Op> ops, int64_t start,
                    int64_t count, bool print) {
    const std::vector<Debug_Op_Row> rows = debug_operation_rows(ops, start, count);
    for (size_t j = 0; j < rows.size(); j++) {
        kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(j)));
        kdp::row(ctx, rows[j].label, rows[j].value);
        kui::pop_id(ctx);
        if (print) std::fputs(debug_operation_print_line(int64_t(j), rows[j], ops[size_t(start) + j]).c_str(), stdout);
    }
    const int64_t depth = rows.empty() ? 0 : rows.back().depth, max = rows.empty() ? 0 : rows.back().max;
    kdp::row(ctx, "Depth", format("%" PRId64 "/%" PRId64, depth, max));
}

void simulation_rows(kui::Context* ctx, kdp::Debug_Panel* panel) {
    const Loop_State* loop = app().run.loop.get();
    const cindrova_simulator::Context* sim = loop ? loop->simulator : nullptr;
    if (!sim) return;
    const cindrova_simulator::Simulation_Context& sc = sim->sim_ctx;
    kdp::row(ctx, "Time:", format("%g s", sc.simulation_time));
    kdp::row(ctx, "Steps:", format("%" PRId64, sc.steps));
    Project* p = app().current;
    graph::Node* simulation = p && p->graph ? graph::find_single_simulation_node(p->graph) : nullptr;
    if (simulation) {
        const std::vector<graph::Node*> emitters = linked_to_simulation(simulation, "Emitters", "Node_Emitter");
        const std::vector<graph::Node*> colliders = linked_to_simulation(simulation, "Colliders", "Node_Collider");
        for (size_t i = 0; i < emitters.size(); i++)
            kdp::row(ctx, format("Stack Depth Emitter %d", int(i)),
                     format("%" PRId64 " (%d)", nodes::get_shape_node_stack_depth(emitters[i]),
                            int(sc.uniforms_distance_ops_max_depth)));
        for (size_t i = 0; i < colliders.size(); i++)
            kdp::row(ctx, format("Stack Depth Collider %d", int(i)),
                     format("%" PRId64 " (%d)", nodes::get_shape_node_stack_depth(colliders[i]),
                            int(sc.uniforms_distance_ops_colliders_max_depth)));
        kdp::divider(ctx);
        int64_t n = 0;
        for (const auto* list : {&sc.uniforms_distance_ops, &sc.uniforms_distance_ops_colliders})
            for (const cindrova_simulator::Distance_Op& op : *list) {
                kui::push_id_raw(ctx, kui::get_id_int(ctx, n));
                kdp::row(ctx, format("Op %d", int(n++)), format("%d", int(op.type)));
                kui::pop_id(ctx);
            }
        kdp::divider(ctx);
        // Unchecked again in every frame: a click prints the lists once.
        bool print = false;
        kdp::checkbox(ctx, "print", &print);
        // The simulation holds the records of its first eight emitters and colliders.
        const cindrova_simulator::Uniforms_Advect& advect = sc.advection_uniforms;
        for (size_t i = 0; i < emitters.size() && i < std::size(advect.emitter); i++)
            if (kdp::section(ctx, panel, format("Emitter %d", int(i))))
                operation_list(ctx, sc.uniforms_distance_ops, advect.emitter[i].start_shapes,
                               advect.emitter[i].num_shapes, print);
        const cindrova_simulator::Uniforms_Colliders& collide = sc.collision_uniforms;
        for (size_t i = 0; i < colliders.size() && i < std::size(collide.collider); i++)
            if (kdp::section(ctx, panel, format("Collider %d", int(i))))
                operation_list(ctx, sc.uniforms_distance_ops_colliders, collide.collider[i].start_shapes,
                               collide.collider[i].num_shapes, print);
        for (size_t i = 0; i < sc.uniforms_forces.size(); i++)
            if (kdp::section(ctx, panel, format("Force %d", int(i))))
                operation_list(ctx, sc.uniforms_distance_ops, sc.uniforms_forces[i].start_shapes,
                               sc.uniforms_forces[i].num_shapes, print);
        if (print) std::fflush(stdout);
    }
    if (kdp::section(ctx, panel, "Stats")) debug_stats(ctx);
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

std::vector<Debug_Op_Row> debug_operation_rows(std::span<const cindrova_simulator::Distance_Op> ops, int64_t start,
                                               int64_t count) {
    std::vector<Debug_Op_Row> rows;
    if (start < 0 || count <= 0 || start >= int64_t(ops.size())) return rows;
    count = std::min(count, int64_t(ops.size()) - start);
    int64_t depth = 0, max = 0;
    const auto named = [](base::Type_Id type, int64_t value) {
        const std::string_view name = base::enum_value_name(type, value);
        return name.empty() ? format("%d", int(value)) : std::string(name);
    };
    for (int64_t j = 0; j < count; j++) {
        const int64_t type = ops[size_t(start + j)].type;
        std::string value;
        if (type < 99) {
            depth += 1;
            max = std::max(max, depth);
            value = named(base::type_of<cindrova_simulator::Primitive_Emit_Type>(), type);
        } else if (type < 200) {
            value = named(base::type_of<cindrova_simulator::Modifier_Type>(), type - 100);
        } else if (type < 300) {
            depth -= 1;
            max = std::max(max, depth);
            value = named(base::type_of<cindrova_simulator::Blend_Type>(), type - 200);
        } else {
            value = format("%d", int(type));
        }
        rows.push_back({format("Op %d (%d/%d)", int(j), int(depth), int(max)), value, depth, max});
    }
    return rows;
}

std::string debug_operation_print_line(int64_t j, const Debug_Op_Row& row, const cindrova_simulator::Distance_Op& op) {
    std::string params;
    for (size_t i = 0; i < std::size(op.params); i++) params += format(i ? ", %g" : "%g", double(op.params[i]));
    return format("Op %d (%d/%d): [%g, %g, %g] [%g, %g, %g, %g] %d [%s]\n", int(j), int(row.depth), int(row.max),
                  double(op.pos[0]), double(op.pos[1]), double(op.pos[2]), double(op.rot[0]), double(op.rot[1]),
                  double(op.rot[2]), double(op.rot[3]), int(op.type), params.c_str());
}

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
    if (kdp::section(ctx, panel, "Simulation")) simulation_rows(ctx, panel);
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
