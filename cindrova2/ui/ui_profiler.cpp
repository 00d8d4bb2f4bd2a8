// The "Profiler" window: the viewed frame of the profiler's ring as a CPU
// and a GPU flame graph per thread. Bars are placed by their share of the
// parent's time; a click focuses a zone, Ctrl+click also opens its source
// location in the external editor; "Up Parent" climbs back.
#include "cindrova2/ui/ui_profiler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cinttypes>
#include <cstdio>

#include "cindrova2/app/app.h"
#include "cindrova2/ui/ui_internal.h"
#include "kui/dialog_box/dialog_box.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/number_field.h"
#include "kui/section.h"
#include "kui/shortcuts.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/style.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace kp = korvane_profiler;
using namespace ui_names;

namespace {

constexpr std::string_view UP_PARENT = "ui-profiler-up-parent";

struct Row_State {
    kp::Profile_Node* node = nullptr;
    int32_t x = 0, y = 0, w = 0, h = 0;
    int depth = 0;
    kp::Time_Range gpu_range;
};

double ms(int64_t ns) { return kp::ns_to_ms(ns); }

// A row of a label in the first column and a value in the rest.
void label_value(kui::Context* ctx, std::string_view label, const std::string& value) {
    kui::layout_row(ctx, {Unit(270), Unit(0)}, {Unit(16)}, true);
    const kui::Style& st = ctx->style;
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), label, st.color(Color_Id::Text), Font_Id::Font, 0);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), value, st.color(Color_Id::Text), Font_Id::Font, 0);
}

const kp::Zone_Stats* stats_of(uint64_t id) {
    const auto it = kp::zone_stats().find(id);
    return it == kp::zone_stats().end() ? nullptr : &it->second;
}

void zone_tooltip(kui::Context* ctx, const kp::Profile_Node* n, bool cpu_graph) {
    const bool open = kui::begin_tooltip(ctx, {}, false, false);
    if (!open) return;
    const kp::Zone_Summary s = kp::summarize(stats_of(n->id));
    kui::key_value_row(ctx, "Event", std::string(n->event.name));
    if (n->kind == kp::Zone_Kind::Gpu) {
        kui::key_value_row(ctx, "GPU", base::format("%.3f ms", ms(n->gpu_duration)));
        kui::key_value_row(ctx, "Mean GPU", base::format("%.3f ± %.3f ms", ms(s.gpu_mean), ms(s.gpu_stddev)));
    }
    if (cpu_graph) {
        kui::key_value_row(ctx, "CPU", base::format("%.3f ms", ms(n->cpu_duration)));
        kui::key_value_row(ctx, "Mean CPU", base::format("%.3f ± %.3f ms", ms(s.cpu_mean), ms(s.cpu_stddev)));
    }
    const kp::Location& l = n->event.location;
    kui::key_value_row(
        ctx, "Location",
        base::format("%.*s:%d:%d", int(l.file_path.size()), l.file_path.data(), int(l.line), int(l.column)));
    kui::key_value_row(ctx, "Procedure", std::string(l.procedure));
    kui::end_tooltip(ctx, open);
}

// The zone's bar: its name on the zone's colour; Ctrl+click opens its
// source location. True when clicked.
bool zone_bar(kui::Context* ctx, const kp::Profile_Node* n, const kui::Rect& r) {
    kui::layout_push_rect(ctx, r);
    kui::Editor_Location where;
    where.id = n->id;
    where.zone_hash = n->hash;
    where.name = n->event.name;
    where.file = n->event.location.file_path;
    where.line = n->event.location.line;
    return kui::open_location_in_editor(ctx, where) & kui::Interaction_Bit::Pressed;
}

void up_parent_button(kui::Context* ctx, const kui::Rect& row) {
    if (app().window.profiler_panel->selected == 0) return;
    const int32_t gap = kui::unit_to_pixels(ctx, Unit(4));
    kui::layout_push_rect(ctx, {row.x - row.h - gap, row.y, row.h, row.h});
    if (pressed(kui::button(ctx, "###up-parent", "arrow_up", 0))) kui::perform_shortcut(ctx, UP_PARENT);
    kui::tooltip(ctx, "Up Parent", "", false, false);
}

int32_t zone_rows(kui::Context* ctx, const Row_State& s, bool gpu_graph, uint64_t* clicked) {
    kp::Profile_Node* n = s.node;
    kp::resolve_gpu_time(n);
    const kui::Rect r{s.x, s.y, s.w, s.h};
    int32_t bottom = s.y + s.h;
    const bool draws = s.depth >= 0 && (!gpu_graph || n->kind == kp::Zone_Kind::Gpu);
    if (draws && s.w > 0) {
        if (s.depth == 0) up_parent_button(ctx, r);
        if (zone_bar(ctx, n, r)) *clicked = n->id;
        // Only the hovered bar asks for the tooltip: the others would close it.
        if (ctx->last_id == ctx->hover_id) zone_tooltip(ctx, n, !gpu_graph);
    }
    const int32_t divider = ctx->style.size(Size_Id::Divider);
    if (!gpu_graph) {
        const double span = double(std::max<int64_t>(n->end - n->begin, 1));
        for (kp::Profile_Node* c = n->first_child; c; c = c->next) {
            Row_State cs;
            cs.node = c;
            cs.x = s.x + int32_t(s.w * std::clamp(double(c->begin - n->begin) / span, 0.0, 1.0));
            cs.y = s.y + s.h + divider;
            cs.w = int32_t(s.w * std::clamp(double(c->cpu_duration) / span, 0.0, 1.0));
            cs.h = s.h;
            cs.depth = s.depth + 1;
            uint64_t child_click = 0;
            bottom = std::max(bottom, zone_rows(ctx, cs, false, &child_click));
            if (*clicked == 0 && child_click != 0) *clicked = child_click;
        }
        return bottom;
    }
    // The GPU graph: only GPU zones take a level; a CPU zone's GPU
    // descendants appear one level below the nearest GPU ancestor.
    kp::Time_Range range = s.gpu_range;
    if (n->kind == kp::Zone_Kind::Gpu) range = {n->gpu_begin, n->gpu_end};
    // An empty range (no GPU zone below) starts above its end: no subtraction.
    const double span = range.end > range.begin ? double(range.end - range.begin) : 1.0;
    for (kp::Profile_Node* c = n->first_child; c; c = c->next) {
        kp::resolve_gpu_time(c);
        Row_State cs;
        cs.node = c;
        cs.gpu_range = range;
        if (c->kind == kp::Zone_Kind::Gpu) {
            cs.x = s.x + int32_t(s.w * std::clamp(double(c->gpu_begin - range.begin) / span, 0.0, 1.0));
            cs.y = s.y + s.h + divider;
            cs.w = int32_t(s.w * std::clamp(double(c->gpu_duration) / span, 0.0, 1.0));
            cs.h = s.h;
            cs.depth = s.depth + 1;
        } else {
            cs.x = s.x, cs.y = s.y, cs.w = s.w, cs.h = s.h, cs.depth = s.depth;
        }
        uint64_t child_click = 0;
        bottom = std::max(bottom, zone_rows(ctx, cs, true, &child_click));
        if (*clicked == 0 && child_click != 0) *clicked = child_click;
    }
    return bottom;
}

// One graph (CPU or GPU) of a start node under its collapsible header.
// Whether a GPU zone under the node still waits for its timestamps.
bool gpu_times_pending(kp::Profile_Node* n) {
    if (n->kind == kp::Zone_Kind::Gpu) {
        kp::resolve_gpu_time(n);
        if (n->begin_ts && n->end_ts) return true;
    }
    for (kp::Profile_Node* c = n->first_child; c; c = c->next)
        if (gpu_times_pending(c)) return true;
    return false;
}

uint64_t node_row(kui::Context* ctx, kp::Profile_Node* start, uint32_t thread_id, kp::Zone_Kind kind, int start_depth) {
    const Profiler_Panel& panel = *app().window.profiler_panel;
    const bool gpu = kind == kp::Zone_Kind::Gpu;
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(kind)));
    uint64_t clicked = 0;
    if (panel.selected != 0 && panel.selected_mode != kind) {
        kui::pop_id(ctx);
        return 0;
    }
    const kui::Style& st = ctx->style;
    const kp::Time_Range range = gpu ? kp::zone_time_range_gpu(start) : kp::zone_time_range_cpu(start);
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Divider)}, true);
    kui::draw_rect(ctx, kui::layout_next(ctx), st.color(Color_Id::Widget));
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    const kui::Rect header = kui::layout_next(ctx, false);
    if (kui::collapsible_header(ctx, gpu ? "GPU" : "CPU", gpu ? "profiler_gpu" : "profiler_cpu", true, {}, nullptr, "",
                                0)) {
        const bool paused = kp::global_state().flags.load(std::memory_order_acquire) & kp::Paused;
        if (gpu && gpu_times_pending(start)) {
            // The newest frames' GPU timings come back a few frames later.
            const int32_t x = header.x + kui::unit_to_pixels(ctx, Unit(310));
            kui::draw_text_in_rect(ctx, {x, header.y, std::max(0, header.x + header.w - x), header.h},
                                   "GPU times not back yet", st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
        } else if (range.end > range.begin && (!gpu || paused)) {
            const int32_t x = header.x + kui::unit_to_pixels(ctx, Unit(310));
            kui::draw_text_in_rect(ctx, {x, header.y, std::max(0, header.x + header.w - x), header.h},
                                   base::format("%.3f ms    ID: %u", ms(range.end - range.begin), thread_id),
                                   st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
        }
        kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        kui::Rect r = kui::layout_next(ctx, false);
        // Room on the left for the "Up Parent" button of a focused zone.
        const int32_t margin = start_depth == 0 ? r.h + kui::unit_to_pixels(ctx, Unit(4)) : 0;
        Row_State s;
        s.node = start;
        s.x = r.x + margin;
        s.w = std::max(0, r.w - margin);
        s.h = r.h;
        s.y = start_depth == -1 ? r.y - r.h : r.y;
        s.depth = start_depth;
        s.gpu_range = gpu ? range : kp::Time_Range{};
        const int32_t bottom = zone_rows(ctx, s, gpu, &clicked);
        // The layout takes the graph's height.
        kui::layout_row(ctx, {Unit(0)}, {Unit(-std::max(bottom - r.y, 1))}, true);
        kui::layout_next(ctx);
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
    }
    kui::pop_id(ctx);
    return clicked;
}

void export_button(kui::Context* ctx, std::string_view label, uint32_t mode) {
    if (!pressed(kui::accent_button(ctx, label, "", 0))) return;
    std::string path;
    App& a = app();
    if (profiler_export_to_json(a.kio, "", mode, &path))
        kui_dialog_box::show_dialog(&a.dialog, "Export to JSON Success", "Export to JSON Success",
                                    base::format("Export to JSON Successful, Path: \"%s\"", path.c_str()),
                                    "popup_success", {"OK"}, nullptr, nullptr);
    else
        kui_dialog_box::show_dialog(&a.dialog, "Export to JSON Error", "Export to JSON Error",
                                    "Failed to export to JSON", "popup_error", {"OK"}, nullptr, nullptr);
}

}  // namespace

void add_nodes_to_map(Profile_Id_Map* map, kp::Profile_Node* n, const kp::Profile_Frame& frame) {
    (*map)[n->id] = n;
    kp::Zone_Stats& s = kp::zone_stats()[n->id];
    if (s.last_frame < frame.index) {
        kp::resolve_gpu_time(n);
        s.last_frame = frame.index;
        s.cpu[s.index] = n->cpu_duration;
        s.gpu[s.index] = n->gpu_duration;
        s.index = (s.index + 1) % kp::ZONE_STATS_SAMPLES;
        s.count = std::min(s.count + 1, kp::ZONE_STATS_SAMPLES);
    }
    for (kp::Profile_Node* c = n->first_child; c; c = c->next) add_nodes_to_map(map, c, frame);
}

void map_frame(Profile_Id_Map* map, kp::Profile_Frame* frame) {
    map->clear();
    map->reserve(2048);
    if (frame->index == 0) return;
    for (kp::Profile_Root* r = frame->roots; r; r = r->next) {
        r->node.begin = frame->begin;
        r->node.end = frame->end;
        r->node.cpu_duration = frame->end - frame->begin;
        add_nodes_to_map(map, &r->node, *frame);
    }
}

void profiler_up_parent(Profiler_Panel* panel) {
    if (panel->selected == 0) return;
    const auto it = panel->id_map.find(panel->selected);
    if (it == panel->id_map.end()) return;
    kp::Profile_Node* p = it->second->parent;
    panel->selected = 0;
    while (p) {
        panel->selected = p->id;
        if (panel->selected_mode != kp::Zone_Kind::Gpu || p->kind == kp::Zone_Kind::Gpu) break;
        p = p->parent;
    }
    if (panel->selected == 0) panel->selected_mode = kp::Zone_Kind::Cpu;
}

void ui_profiler(kui::Context* ctx) {
    constexpr kui::Widget_Flags options = WF::Resizable | WF::No_Create | WF::Large_Radius;
    if (!kui::begin_window(ctx, "Profiler", {240, 240, 640, 640}, options)) return;
    const kp::Zone zone("UI: Profiler", CINDROVA_HERE);
    // The window shows the GPU time of every zone: the parts of passes are
    // timed while it is open.
    kp::want_part_gpu_times();
    kp::Global_State& g = kp::global_state();
    Profiler_Panel& panel = *app().window.profiler_panel;
    kp::zone_stats().reserve(2048);
    // The rows sit in a layout inset by the horizontal padding; the zone
    // area's background still spans the whole window.
    const kui::Rect window_body = ctx->layout_stack.back().body;
    kui::layout_push_rect(ctx, window_body);
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(0));
    kp::Profile_Frame* frame = kp::viewed_frame();
    map_frame(&panel.id_map, frame);
    if (frame->index == 0) {
        kui::pop_layout(ctx);
        kui::end_window(ctx);
        return;
    }
    const kui::Style& st = ctx->style;
    label_value(ctx, "Frame", base::format("%" PRId64, frame->index));

    kui::layout_row(ctx, {Unit(0), Unit(70), Unit(70)}, {Unit(22)}, true);
    kui::layout_next(ctx);
    if (panel.selected != 0) {
        kui::push_color(ctx, Color_Id::Widget, {0, 0, 0, 0});
        if (pressed(kui::button(ctx, "Reset", "", 0))) panel.selected = 0;
        kui::draw_rect_rounded_outline(ctx, ctx->last_rect, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                       kui_renderer::All_Corners);
        kui::pop_color(ctx);
    } else {
        kui::layout_next(ctx);
    }
    const bool paused = g.flags.load(std::memory_order_acquire) & kp::Paused;
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
    if (pressed(kui::accent_button(ctx, paused ? "Resume" : "Pause", "", 0))) {
        if (paused)
            g.flags.fetch_and(uint8_t(kp::OpenGL_Debug_Groups | kp::Event_Recording));
        else
            g.flags.fetch_or(kp::Paused);
    }
    kui::pop_font(ctx);

    kui::layout_row(ctx, {Unit(270), Unit(100)}, {Unit(Size_Id::Height)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Viewing Frame Offset", st.color(Color_Id::Text), Font_Id::Font,
                           0);
    double offset = g.viewing_frame_offset;
    kui::number_field(ctx, "#viewing-frame-offset", &offset, 0, double(UINT32_MAX),
                      kui_string_conversion::make_whole_number_converter(), 0);
    g.viewing_frame_offset = uint32_t(std::clamp(std::round(offset), 0.0, double(UINT32_MAX)));

    const size_t created = g.all_timestamps.size(), expired = g.free_timestamps.size();
    label_value(ctx, "Elapsed (CPU)", base::format("%.3f ms", ms(frame->cpu_duration)));
    label_value(ctx, "OpenGL Timestamp Query Used", base::format("%d", int(created - expired)));
    label_value(ctx, "OpenGL Timestamp Query Created", base::format("%d", int(created)));
    label_value(ctx, "OpenGL Timestamp Query Expired", base::format("%d", int(expired)));

    kui::layout_row(ctx, {Unit(270), Unit(270), Unit(0)}, {Unit(Size_Id::Height)}, true);
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
    export_button(ctx, "Export Frame to JSON (GPU)", PROFILER_EXPORT_GPU);
    export_button(ctx, "Export Frame to JSON (CPU+GPU)", PROFILER_EXPORT_CPU | PROFILER_EXPORT_GPU);
    kui::pop_font(ctx);

    if (kui::command_triggered(ctx, UP_PARENT)) profiler_up_parent(&panel);

    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Content_Padding_Y)}, true);
    kui::layout_next(ctx);
    {
        kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        const kui::Rect top = kui::layout_next(ctx, false);
        // Down to the end of the content, however far it scrolls (the window clips it).
        kui::draw_rect(ctx, {window_body.x, top.y, window_body.w, 1 << 20}, st.color(Color_Id::Background2));
    }
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    uint64_t clicked = 0;
    bool from_gpu = false;
    const auto found = panel.selected ? panel.id_map.find(panel.selected) : panel.id_map.end();
    if (found != panel.id_map.end()) {
        kp::Profile_Node* n = found->second;
        const uint32_t thread = n->root && n->root->thread ? n->root->thread->thread_id : 0;
        clicked = node_row(ctx, n, thread, kp::Zone_Kind::Cpu, 0);
        if (const uint64_t c = node_row(ctx, n, thread, kp::Zone_Kind::Gpu, 0); clicked == 0 && c != 0) {
            clicked = c;
            from_gpu = true;
        }
    } else {
        for (kp::Profile_Root* r = frame->roots; r; r = r->next) {
            const uint32_t thread = r->thread ? r->thread->thread_id : 0;
            const uint64_t c = node_row(ctx, &r->node, thread, kp::Zone_Kind::Cpu, -1);
            const uint64_t gc = node_row(ctx, &r->node, thread, kp::Zone_Kind::Gpu, -1);
            if (clicked == 0 && c != 0)
                clicked = c;
            else if (clicked == 0 && gc != 0)
                clicked = gc, from_gpu = true;
        }
    }
    kui::pop_size(ctx);
    if (clicked != 0) {
        panel.selected = clicked;
        panel.selected_mode = from_gpu ? kp::Zone_Kind::Gpu : kp::Zone_Kind::Cpu;
    }
    if (panel.selected != 0 && !panel.id_map.contains(panel.selected)) {
        panel.selected = 0;
        panel.selected_mode = kp::Zone_Kind::Cpu;
    }
    kui::pop_layout(ctx);
    kui::end_window(ctx);
}

}  // namespace cindrova2
