// The timeline panel: the section with its view buttons, the per-frame
// timeline context over the current project and the preferences, and the
// loop button with its settings popup.
#include "cindrova2/ui/ui_timeline.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/export/export.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/render_backplate.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_parameters.h"
#include "graph/modulation.h"
#include "graph/queries.h"
#include "kui/draw.h"
#include "kui/graph/timeline/timeline.h"
#include "kui/icons.h"
#include "kui/labels.h"
#include "kui/panel_tree/panel_tree.h"
#include "kui/section.h"
#include "kui/tabs.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

namespace pt = kui_panel_tree;
namespace IB = kui::Interaction_Bit;
using kui::Color_Id;
using kui::Unit;
using Looping = cindrova_simulator::Simulation_Looping_Mode;

constexpr uint64_t TIMELINE_PANEL = 4;

nodes::Node_Simulation* single_simulation(graph::Context* graph) {
    graph::Node* n = graph ? graph::find_single_simulation_node(graph) : nullptr;
    return n ? graph::node_data<nodes::Node_Simulation>(n) : nullptr;
}

graph::Context* current_graph() { return app().current ? app().current->graph : nullptr; }

double frames_to_seconds(void*, double frames) { return frames / std::max(timeline_rate(current_graph()), 1.0); }

double seconds_to_frames(void*, double seconds) { return std::round(seconds * timeline_rate(current_graph())); }

bool is_looping(void*) {
    Project* p = app().current;
    return p && timeline_is_looping(p->graph, p->settings.loop);
}

void set_time(void*, double seconds) {
    Project* p = app().current;
    if (!p) return;
    p->time = std::max(seconds, 0.0);
    graph::update_all_nodes(p->graph, p->time, p->recording);
}

void loop_button(kui::Context* ctx, void*) {
    Project* p = app().current;
    if (!p) return;
    nodes::Node_Simulation* sim = single_simulation(p->graph);
    const kui::Rect cell = kui::layout_next(ctx, false);
    const int32_t arrow = std::max(1, int32_t(std::lround(8 * ctx->style.scale)));
    kui::layout_push_rect(ctx, {cell.x, cell.y, std::max(1, cell.w - arrow), cell.h});
    kui::toggle_button(ctx, "##toggle_loop", &p->settings.loop, "loop_timeline", "loop_timeline_active", 0x8215);
    const kui::Rect toggle = ctx->last_rect;
    if (sim && (sim->looping_mode == Looping::Loop_Simulation || sim->looping_mode == Looping::Repeat_Simulation)) {
        const kui_renderer::Color c = ctx->style.color(
            sim->looping_mode == Looping::Loop_Simulation ? Color_Id::Node_Simulation : Color_Id::Attention);
        const int32_t s = std::max(1, int32_t(std::lround(13 * ctx->style.scale)));
        if (c.r || c.g || c.b || c.a) kui::draw_icon_named(ctx, {toggle.x + toggle.w - s, toggle.y, s, s}, "pin", c);
    }
    kui::shortcut_key_label(ctx, "toggle-loop", {});
    kui::layout_push_rect(ctx, {toggle.x + toggle.w, toggle.y, arrow, toggle.h});
    if (kui::button(ctx, "###loop_settings_dropdown", "scroll_down", 0x8055) & IB::Pressed)
        kui::toggle_popup(ctx, "#loop_settings");
    if (!kui::begin_popup(ctx, "#loop_settings", Unit(120))) return;
    kui::button(ctx, "Timeline", {}, 0x208);
    kui::push_size(ctx, kui::Size_Id::Spacing_Y, Unit(kui::Size_Id::Divider));
    if (kui::button_with_detail(ctx, "Loop", {}, p->settings.loop ? "check_button" : "blank", 0x8200) & IB::Pressed)
        p->settings.loop = !p->settings.loop;
    kui::pop_size(ctx);
    if (sim) {
        kui::button(ctx, "Simulation", {}, 0x208);
        const bool loop_sim = sim->looping_mode == Looping::Loop_Simulation;
        if (kui::button_with_detail(ctx, "Loop##sim", {}, loop_sim ? "check_button" : "blank", 0x8200) & IB::Pressed)
            sim->looping_mode = loop_sim ? Looping::No_Looping : Looping::Loop_Simulation;
        const bool repeat = sim->looping_mode == Looping::Repeat_Simulation;
        if (kui::button_with_detail(ctx, "Repeat", {}, repeat ? "check_button" : "blank", 0x8200) & IB::Pressed)
            sim->looping_mode = repeat ? Looping::No_Looping : Looping::Repeat_Simulation;
        if (kui::button_with_detail(ctx, "Time Controls", {}, "timecontrol", 0x8200) & IB::Pressed) {
            graph::Node* node = graph::find_single_simulation_node(p->graph);
            p->graph->active_node_id = node->id;
            if (node->z_index != p->graph->top_z_index) {
                p->graph->top_z_index += 1;
                node->z_index = p->graph->top_z_index;
            }
            app().window.show_parameter_request->tab = "Time Control";
        }
    }
    kui::end_popup(ctx);
}

}  // namespace

Import_Range_Scale import_range_scale(const nodes::Node_Import& import, const cindrova_simulator::Asset* asset,
                                      double rate) {
    Import_Range_Scale out;
    const cindrova_simulator::Animation* animation = asset ? cindrova_simulator::current_animation(asset) : nullptr;
    if (animation) out.frames = animation->frame_count;
    if (import.override_fps && import.fps != 0)
        out.scale = rate / std::abs(import.fps);
    else if (animation && animation->frame_rate > 0)
        out.scale = rate / animation->frame_rate;
    return out;
}

void gather_time_ranges(Project* p, std::map<const graph::Node*, kui_graph_timeline::Time_Range>& ranges,
                        std::deque<double>& cells) {
    const auto cell = [&](double v) { return &cells.emplace_back(v); };
    const double rate = timeline_rate(p->graph);
    for (graph::Node* node : p->graph->nodes) {
        if (auto* r = graph::node_as<nodes::Node_Render>(node)) {
            ranges[node] = {&r->first_frame.value, &r->unbounded_num_frames.value, &r->stride_frames.value,
                            compute_frame_count(r, false), false};
        } else if (auto* v = graph::node_as<nodes::Node_Export_VDB>(node)) {
            ranges[node] = {&v->first_frame.value, &v->num_frames.value, &v->stride_frames.value, 0, false};
        } else if (auto* e = graph::node_as<nodes::Node_Export_Particles>(node)) {
            ranges[node] = {&e->first_frame.value, &e->num_frames.value, &e->stride_frames.value, 0, false};
        } else if (auto* c = graph::node_as<nodes::Node_Camera>(node)) {
            if (!c->use_back_plate || !c->animated_backplate) continue;
            const double images =
                double(cindrova_simulator::image_sequence_frame_count(app().kio, c->backplate_filename));
            const double image_rate = std::max(double(c->backplate_frame_rate), 1.0);
            ranges[node] = {&c->backplate_first_frame.value, cell(images / image_rate * std::round(rate)), cell(1), 0,
                            false};
        } else if (auto* m = graph::node_as<nodes::Node_Import>(node)) {
            const Import_Range_Scale q = import_range_scale(*m, find_node_asset(p, node), rate);
            ranges[node] = {cell(m->frame_offset * q.scale),
                            cell(q.scale * std::max(q.frames + m->duration_offset, 1.0)), cell(1), 0, false};
        }
    }
}

void write_back_import_ranges(Project* p, const std::map<const graph::Node*, kui_graph_timeline::Time_Range>& ranges) {
    const double rate = timeline_rate(p->graph);
    for (const auto& [key, range] : ranges) {
        if (!range.changed) continue;
        graph::Node* node = const_cast<graph::Node*>(key);
        auto* m = graph::node_as<nodes::Node_Import>(node);
        if (!m) continue;
        const Import_Range_Scale q = import_range_scale(*m, find_node_asset(p, node), rate);
        m->frame_offset = *range.first_frame / q.scale;
        m->duration_offset = *range.num_frames / q.scale - q.frames;
    }
}

double timeline_rate(graph::Context* graph) {
    const nodes::Node_Simulation* sim = single_simulation(graph);
    return sim ? sim->timestep : 60.0;
}

bool timeline_is_looping(graph::Context* graph, bool loop) {
    if (loop) return true;
    const nodes::Node_Simulation* sim = single_simulation(graph);
    return sim && sim->looping_mode == Looping::Loop_Simulation;
}

void ui_timeline(kui::Context* ctx, pt::Panel_Tree* tree) {
    const pt::Handle handle = pt::queue_panel_rect(ctx, tree, "timeline");
    kui::toggle_fullscreen_under_mouse(ctx, TIMELINE_PANEL);
    const kui::Rect r = kui::layout_next(ctx);
    if (r.w <= 0 || r.h <= 0) return;
    Preference_Store& prefs = *app().config.store;
    kui::push_clip_rect(ctx, r, true, kui::Widget_Flag::Square_Corners);
    kui::layout_push_rect(ctx, r);
    const kui::Section_Button buttons[5] = {
        {prefs.snap_keys_to_frame ? "snap_on" : "snap_off", "Snap keys to frames"},
        {"center_view", "Fit view to all keys"},
        {"fitview", "Fit view to selected keys"},
        {"default_zoom", "Reset vertical zoom to default; Shift+Click to reset vertical and horizontal zoom"},
        {kui::fullscreen_panel == TIMELINE_PANEL ? "exit_fullscreen" : "enter_fullscreen", "Toggle panel fullscreen"},
    };
    uint16_t hit = 0;
    const int64_t pressed = kui::begin_section(ctx, "Timeline", nullptr, buttons, &hit);
    const kui::Rect header = ctx->last_rect;
    kui::push_clip_rect(ctx, header, true, kui::Widget_Flag::Square_Corners);
    static constexpr std::string_view tabs[1] = {"Timeline"};
    uint16_t tab_hit = 0;
    kui::section_tab_group(ctx, "Timeline", tabs, -1, &tab_hit);
    kui::pop_clip_rect(ctx);
    if (hit & 1) {
        switch (pressed) {
            case -1:
                if (tree) tree->dragged = handle;
                break;
            case 0: kui::perform_shortcut(ctx, "toggle-snap-keys-to-frame"); break;
            case 1: kui::perform_shortcut(ctx, "fit-timeline-view-to-all"); break;
            case 2: kui::perform_shortcut(ctx, "fit-timeline-view-to-selected"); break;
            case 3:
                kui::perform_shortcut(ctx, ctx->io.modifiers == kui::bit(kui::Modifier_Key::Shift)
                                               ? "reset-timeline-zoom"
                                               : "reset-curve-editor-zoom");
                break;
            case 4:
                kui::fullscreen_panel = kui::fullscreen_panel == TIMELINE_PANEL ? 0 : TIMELINE_PANEL;
                break;
            default: break;
        }
    }
    const kui::Rect body = kui::layout_next(ctx);
    kui::draw_rect(ctx, body, ctx->style.color(Color_Id::Background2));
    Project* p = app().current;
    if (p && p->graph) {
        nodes::Node_Simulation* sim = single_simulation(p->graph);
        std::map<const graph::Node*, kui_graph_timeline::Time_Range> ranges;
        std::deque<double> cells;  // the ranges' values that are not fields of their node
        gather_time_ranges(p, ranges, cells);
        kui_graph_timeline::Timeline_Context tc;
        tc.graph = p->graph;
        tc.playing = &p->playing;
        tc.recording = &p->recording;
        tc.time = &p->time;
        const cindrova_simulator::Context* simulator = app().run.loop->simulator;
        tc.simulation_time = simulator ? simulator->sim_ctx.simulation_time : p->time;
        tc.loop = &p->settings.loop;
        tc.loop_region = &p->settings.loop_region;
        tc.repeat_frames = sim && sim->looping_mode == Looping::Repeat_Simulation ? &sim->repeat_frames.value : nullptr;
        tc.autokey = &prefs.timeline_autokey;
        tc.show_request = app().window.show_parameter_request.get();
        tc.status_bar = &app().window.main_window->status_bar_items;
        tc.sync_timeline_to_sim = &app().preferences.sync_timeline_to_sim;
        tc.follow_playhead = &app().run.command_flags->follow_playhead;
        tc.use_frame_units = &prefs.use_frame_units;
        tc.snap_keys_to_frame = &prefs.snap_keys_to_frame;
        tc.time_ranges = &ranges;
        tc.node_registry = &ui_node_kinds();
        tc.show_modulator_output = prefs.show_modulator_output;
        tc.export_view = p->viewport_tab == 2;
        tc.keys_on_change = (!p->playing && prefs.timeline_autokey) || p->recording;
        tc.frames_to_seconds = frames_to_seconds;
        tc.seconds_to_frames = seconds_to_frames;
        tc.is_looping = is_looping;
        tc.set_time = set_time;
        tc.loop_button = loop_button;
        kui::layout_push_rect(ctx, body);
        kui_graph_timeline::timeline(ctx, &tc);
        write_back_import_ranges(p, ranges);
    }
    kui::pop_id(ctx);   // the section's
    kui::pop_clip_rect(ctx);
}

}  // namespace cindrova2
