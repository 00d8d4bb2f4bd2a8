#include "cindrova2/commands/global_commands.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/reflect.h"
#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "graph/modulation.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "graph/subgraph.h"
#include "kui/io.h"
#include "kui/kui.h"
#include "kui/style.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

constexpr std::string_view COMMAND_IDS[] = {
    "toggle-follow-playhead", "pause", "force-play", "step-once", "reset", "hard-reset", "reset-camera", "quit",
    "force-quit", "toggle-debug", "toggle-profiler", "open-command-palette", "open-parameter-palette",
    "open-project-palette", "open-export-variations", "open-preferences", "open-project-settings",
    "toggle-floating-viewport", "toggle-viewport-settings", "toggle-viewport-stats", "toggle-viewport-simulation",
    "toggle-viewport-unlit-mode", "toggle-viewport-bounding-box", "toggle-viewport-shapes",
    "toggle-viewport-backplates", "toggle-software-cursor", "toggle-input-feedback", "toggle-node-graph-tree",
    "toggle-timeline-autokey", "toggle-snap-keys-to-frame", "toggle-timeline-recording",
    "toggle-fullscreen-viewport", "toggle-fullscreen-graph", "toggle-fullscreen-timeline",
    "toggle-fullscreen-node-details", "set-viewport-quality-low", "set-viewport-quality-medium",
    "set-viewport-quality-high", "randomize-parameters", "toggle-application-fullscreen",
    "toggle-tavik-sharex-mode", "switch-to-layout-1", "switch-to-layout-2", "switch-to-layout-3",
    "switch-to-layout-4", "switch-to-previous-node", "reset-zoom", "zoom-in", "zoom-out",
};
static_assert(std::size(COMMAND_IDS) == 49);

constexpr int64_t EXPORT_TAB = 2;

void flip(bool& flag) { flag = !flag; }

void toggle_fullscreen(uint64_t panel) { kui::fullscreen_panel = kui::fullscreen_panel == panel ? 0 : panel; }

nodes::Node_Simulation* single_simulation(graph::Context* graph) {
    graph::Node* n = graph ? graph::find_single_simulation_node(graph) : nullptr;
    return n ? graph::node_data<nodes::Node_Simulation>(n) : nullptr;
}

void reset_project(Project* p, int64_t request) {
    p->time = 0;
    graph::update_all_nodes(p->graph, 0, p->recording);
    p->recording = false;
    app().setup.run_request = request;
}

void step_once(Project* p) {
    // While the project plays, the frame shown was drawn before the step of
    // its own frame: the simulation is already one step past it. Stopping
    // there is the one step forward; another would skip a frame.
    if (p->playing) {
        p->playing = false;
        return;
    }
    const cindrova_simulator::Context* sim = app().run.loop->simulator;
    // A step back or a scrub left the frame shown behind the simulation
    // (which does not run backwards): the step goes on from the frame shown.
    const double t = sim ? std::min(sim->sim_ctx.simulation_time, p->time) : 0.0;
    const nodes::Node_Simulation* s = single_simulation(p->graph);
    const double rate = s ? s->timestep : 60.0;
    p->playing = true;
    step_project(p, t + 1.0 / std::max(rate, 1.0), app().preferences.sync_timeline_to_sim);
    app().setup.run_request = RUN_REQUEST_STEP;
    p->playing = false;
}

void quit(Project* p) {
    if (p && project_has_changes(p))
        ask_unsaved_changes([] {
            app().quit = true;
            app().quit_discards_changes = true;
        });
    else app().quit = true;
}

void toggle_window(kui::Context* ctx, std::string_view title) {
    const kui::Id id = kui::get_id(ctx, title);
    auto found = ctx->window_state.find(id);
    if (found != ctx->window_state.end()) found->second->open = !found->second->open;
    else kui::get_window_by_id(ctx, id, 0)->open = true;
}

void randomize_parameters(graph::Context* graph) {
    for (graph::Node* node : graph->nodes) {
        std::vector<graph::i64> ids;
        for (const auto& entry : node->parameter_randomization) ids.push_back(entry.first);
        for (graph::i64 id : ids) graph::apply_parameter_randomization(node, id, -1);
    }
}

void track_active_node(graph::Context* graph) {
    Command_Flags& f = *app().run.command_flags;
    if (graph->active_node_id != f.latest_node_id) {
        f.previous_node_id = f.latest_node_id;
        f.latest_node_id = graph->active_node_id;
    }
}

void interface_zoom(kui::Context* ctx, bool reset, bool in, bool out) {
    if (!reset && !in && !out) return;
    double s = reset ? 1.0 : ctx->style.scale;
    if (in) s += 0.2;
    if (out) s -= 0.2;
    s = std::min(std::max(s, 0.4), 2.4);
    kui::rescale_style_from(ctx->style, ctx->default_style, s);
}

}  // namespace

std::span<const std::string_view> global_command_ids() { return COMMAND_IDS; }

Render_Quality_Settings render_quality_preset(Render_Quality_Preset_Type preset) {
    const bool low = preset == Render_Quality_Preset_Type::Low;
    const bool high = preset == Render_Quality_Preset_Type::High;
    Render_Quality_Settings q;
    q.lighting_quality = high ? 2 : 1;
    q.checkerboard_rendering = true;
    q.disable_checkerboard_part = true;
    q.raymarch_tricubic = !low;
    q.raymarch_tricubic_smoke = !low;
    q.raymarch_tricubic_shadows = !low;
    q.raymarch_tricubic_intensity = 1.0;
    q.raymarch_tricubic_ambient = !low;
    q.raymarch_HQgradients = high;
    q.raymarch_step_len = low ? 1.5 : high ? 0.5 : 1.0;
    q.raymarch_dithering = true;
    q.raymarch_dithering_intensity = high ? 0.5 : 1.0;
    q.SDF_aa = SDF_Aa_Mode::FXAA;
    q.SOIT_quality = high ? SOIT_Quality::High : SOIT_Quality::Low;
    return q;
}

void reset_camera(Project* p) {
    graph::Node* camera = p->graph ? graph::find_node_by_id_recursive(p->graph, p->current_camera_id) : nullptr;
    if (!camera) camera = p->default_camera;
    if (!camera) return;
    static constexpr std::string_view keys[] = {"exposed.yaw",      "exposed.pitch", "exposed.roll",
                                                "distance",         "exposed.position", "exposed.projection"};
    for (graph::i64 id = 0; id < camera->info->parameter_count; ++id) {
        const graph::Parameter_Info* info = graph::get_parameter_info(camera, id);
        if (info && std::find(std::begin(keys), std::end(keys), info->key) != std::end(keys))
            graph::set_parameter_to_default(camera, id);
    }
}

bool find_emitters_group(graph::Node* node) {
    for (graph::Input_Pin* in : node->inputs) {
        if (in->base.info->label != "Emitters") continue;
        std::vector<graph::Pin*> sources;
        for (graph::Pin* link : in->base.raw_links) graph::flatten_passthrough_pins(&sources, link);
        const graph::Type_Id emitter = base::type_of<nodes::Node_Particles_Emitter>();
        return std::any_of(sources.begin(), sources.end(),
                           [&](graph::Pin* s) { return s->parent && s->parent->info->type == emitter; });
    }
    return false;
}

std::string_view check_simulation_looping(Project* p) {
    graph::Node* node = p->graph ? graph::find_single_simulation_node(p->graph) : nullptr;
    if (!node) return {};
    nodes::Node_Simulation* sim = graph::node_data<nodes::Node_Simulation>(node);
    if (sim->looping_mode != cindrova_simulator::Simulation_Looping_Mode::Loop_Simulation) return {};
    graph::Context* root = p->graph->registry && p->graph->registry->get_root_graph_context
                               ? p->graph->registry->get_root_graph_context()
                               : p->graph;
    std::string_view reason;
    if (sim->upscaling != cindrova_simulator::Upscaler_Setting::None)
        reason = "Upscaling is enabled on simulation node";
    else if (find_emitters_group(node))
        reason = "Particles in use";
    else if (graph::count_nodes_of_type(root, base::type_of<nodes::Node_Shape_Particles>()) > 0)
        reason = "Shape: Particles node in use";
    else if (graph::count_nodes_of_type(root, base::type_of<nodes::Node_Force_Vorticles>()) > 0)
        reason = "Force: Vorticles node in use";
    if (reason.empty()) return {};
    show_dialog("Simulation Looping Error",
                "Looping on the simulation node cannot be used with the current parameters and has been disabled", reason,
                "popup_warning", {"Continue"});
    sim->looping_mode = cindrova_simulator::Simulation_Looping_Mode::No_Looping;
    return reason;
}

void run_global_commands(kui::Context* ctx) {
    App& a = app();
    Project* p = a.current;
    Command_Flags& f = *app().run.command_flags;
    Preference_Store& prefs = *app().config.store;
    const auto fired = [ctx](std::string_view id) { return kui::command_triggered(ctx, id); };
    // Project commands need a project; their ids are still consumed without one.
    const auto fired_p = [&](std::string_view id) { return fired(id) && p; };

    if (fired("toggle-follow-playhead")) flip(f.follow_playhead);
    if (fired_p("pause") && p->viewport_tab != EXPORT_TAB) flip(p->playing);
    if (fired_p("force-play")) p->playing = true;
    if (fired_p("step-once")) step_once(p);
    if (fired_p("reset") && p->viewport_tab != EXPORT_TAB) reset_project(p, RUN_REQUEST_SOFT_RESET);
    if (fired_p("hard-reset")) reset_project(p, RUN_REQUEST_HARD_RESET);
    if (fired_p("reset-camera")) reset_camera(p);
    if (fired("quit")) quit(p);
    if (fired("force-quit")) a.quit = true;
    if (prefs.debug && fired("toggle-debug")) flip(f.show_debug);
    if (fired("toggle-profiler")) toggle_window(ctx, "Profiler");
    if (fired("open-command-palette")) a.window_to_open = "Command Palette";
    if (fired("open-parameter-palette")) a.window_to_open = "Parameter Palette";
    if (fired("open-project-palette")) a.window_to_open = "Project Palette";
    if (fired("open-export-variations")) a.window_to_open = "Export Variations";
    if (fired("open-preferences")) a.window_to_open = "Preferences";
    if (fired("open-project-settings")) a.window_to_open = "Project Settings";
    if (fired("toggle-floating-viewport")) flip(prefs.show_floating_viewport);
    if (fired("toggle-viewport-settings")) flip(prefs.viewport_flags[0]);
    if (fired("toggle-viewport-stats")) flip(prefs.viewport_flags[1]);
    if (fired_p("toggle-viewport-simulation")) flip(p->settings.show_simulation);
    if (fired("toggle-viewport-unlit-mode"))
        prefs.unlit = prefs.unlit == Lit_Mode::Unlit ? Lit_Mode::Lit : Lit_Mode::Unlit;
    if (fired_p("toggle-viewport-bounding-box")) flip(p->settings.show_bbox);
    if (fired_p("toggle-viewport-shapes")) flip(p->settings.show_shapes);
    if (fired_p("toggle-viewport-backplates")) flip(p->settings.show_backplates);
    if (fired("toggle-software-cursor")) flip(f.show_software_cursor);
    if (fired("toggle-input-feedback")) flip(f.show_input_feedback);
    if (fired("toggle-node-graph-tree")) flip(prefs.show_graph_tree);
    if (fired("toggle-timeline-autokey")) flip(prefs.timeline_autokey);
    if (fired("toggle-snap-keys-to-frame")) flip(prefs.snap_keys_to_frame);
    if (fired_p("toggle-timeline-recording")) {
        flip(p->recording);
        p->playing = p->playing || p->recording;
    }
    if (fired("toggle-fullscreen-viewport")) toggle_fullscreen(3);
    if (fired("toggle-fullscreen-graph")) toggle_fullscreen(1);
    if (fired("toggle-fullscreen-timeline")) toggle_fullscreen(4);
    if (fired("toggle-fullscreen-node-details")) toggle_fullscreen(2);
    if (fired("set-viewport-quality-low")) a.render_quality = render_quality_preset(Render_Quality_Preset_Type::Low);
    if (fired("set-viewport-quality-medium"))
        a.render_quality = render_quality_preset(Render_Quality_Preset_Type::Medium);
    if (fired("set-viewport-quality-high")) a.render_quality = render_quality_preset(Render_Quality_Preset_Type::High);
    if (fired_p("randomize-parameters")) randomize_parameters(p->graph);
    // Consumed; the window keeps its placement.
    fired("toggle-application-fullscreen");
    if (fired("toggle-tavik-sharex-mode")) flip(f.fixed_capture_size_mode);
    for (int64_t n = 1; n <= 4; ++n)
        if (fired("switch-to-layout-" + std::to_string(n)))
            switch_layout(prefs.panel_tree, prefs.layout_slots, &prefs.layout_index, n - 1);
    if (p && p->graph) track_active_node(p->graph);
    if (fired_p("switch-to-previous-node") && p->graph) p->graph->active_node_id = f.previous_node_id;
    const bool reset_zoom = fired("reset-zoom");
    const bool zoom_in = fired("zoom-in");
    const bool zoom_out = fired("zoom-out");
    interface_zoom(ctx, reset_zoom, zoom_in, zoom_out);
    // A window opened by title comes up in the next frame, a palette with its
    // search box focused: the keys typed meanwhile are its text.
    if (!a.window_to_open.empty()) kui::expect_keyboard_focus(ctx);

    if (!p || !p->graph) return;
    for (graph::Node* node : p->graph->nodes) graph::fit_exposed_parameter_bounds(node);
    check_simulation_looping(p);
}

}  // namespace cindrova2
