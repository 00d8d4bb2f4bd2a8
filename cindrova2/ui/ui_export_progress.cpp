// The export progress window: the share of frames written, a preview of
// the exported image (one Render node alone) or the exporting nodes, the
// estimated time remaining, Cancel and Pause / Resume.
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/ui/ui_export.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_internal.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/strings.h"
#include "kui/widgets.h"
#include "kui/windows.h"
#include "variation_exporter/variation_exporter.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

constexpr std::string_view window_id = "###Exporting...";

int percent_of(int done, int total) { return total > 0 ? int(std::trunc(100.0 * done / total)) : 0; }

void node_row(kui::Context* ctx, graph::Node* node) {
    kui::layout_row(ctx, {Unit(20), Unit(0)}, {Unit(Size_Id::Height)}, true);
    // The kind's small icon ("%s_small").
    kui::draw_icon_named(ctx, kui::layout_next(ctx), kui_graph_graph::kind_icon(&ui_node_kinds(), node),
                         ctx->style.color(Color_Id::Text));
    const std::string_view label = !node->label.empty() ? std::string_view(node->label)
                                   : node->info         ? node->info->label
                                                        : std::string_view();
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), label, ctx->style.color(Color_Id::Text), Font_Id::Font, 0);
}

// The exported image, aspect-fitted into a 360-unit-high area.
void preview_image(kui::Context* ctx, const cindrova_simulator::Texture_Swap_Chain& chain) {
    kui::layout_row(ctx, {Unit(0)}, {Unit(360)}, true);
    const kui::Rect area = kui::layout_next(ctx);
    kui::draw_rect(ctx, area, {0, 0, 0, 255});
    kui_renderer::Renderer& r = ctx->renderer;
    if (!chain.current_handle || chain.w == 0 || chain.h == 0 || !r.backend || !r.backend->texture_link) return;
    const kui_renderer::Texture_Ref ref = r.backend->texture_link(r.ctx, chain.current_handle);
    if (!ref.ok) return;
    const double aspect = double(chain.w) / double(chain.h);
    int32_t w = area.w, h = int32_t(std::lround(area.w / aspect));
    if (h > area.h) h = area.h, w = int32_t(std::lround(area.h * aspect));
    const kui::Rect fit{area.x + (area.w - w) / 2, area.y + (area.h - h) / 2, w, h};
    // The texture's first row is the image's bottom row.
    kui::draw_texture(ctx, fit, ref.id, {0, 1}, {1, 0}, {255, 255, 255, 255});
}

void progress_bar(kui::Context* ctx, double progress) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {Unit(8)}, true);
    const kui::Rect bar = kui::layout_next(ctx);
    const int32_t radius = bar.h / 2;
    kui::draw_rect_rounded(ctx, bar, st.color(Color_Id::Background3), radius, kui_renderer::All_Corners);
    const int32_t w = int32_t(std::lround(bar.w * std::clamp(progress, 0.0, 1.0)));
    if (w > 0)
        kui::draw_rect_rounded(ctx, {bar.x, bar.y, w, bar.h}, st.color(Color_Id::Accent), radius,
                               kui_renderer::All_Corners);
}

}  // namespace

std::string export_progress_title(int frames_exported, int frame_count, bool variation_running, int64_t variation,
                                  int64_t variation_count) {
    const int percent = percent_of(frames_exported, frame_count);
    if (variation_running)
        return base::format("Exporting %d%% (Variation %d of %d)... %s", percent, int(variation + 1),
                            int(variation_count), std::string(window_id).c_str());
    return base::format("Exporting %d%%... %s", percent, std::string(window_id).c_str());
}

int64_t export_seconds_remaining(double elapsed, int frames_exported, int frame_count) {
    if (frames_exported <= 0) return 0;
    const double left = elapsed * (double(frame_count) / double(frames_exported) - 1.0);
    return std::max<int64_t>(0, int64_t(std::trunc(std::isfinite(left) ? left : 0.0)));
}

void cancel_export_from_window(kui::Context* ctx) {
    Export_State& state = *app().exports.state;
    const bool active = state.active;
    const int exported = state.frames_exported, count = state.frame_count;
    // Pressed in a UI step between the passes of the export's frame, the
    // cancel is taken in the first UI step after that frame.
    if (!export_request_cancel(state)) return;
    if (active)
        log_info("Export cancelled after %d of %d frame(s); the files written so far are kept", exported, count);
    kui::perform_shortcut(ctx, "force-play");
    if (variation_exporter::state().running) variation_exporter::finish_run();
}

void export_all_command(kui::Context* ctx) {
    if (!kui::command_triggered(ctx, "export-all")) return;
    const Project* p = app().current;
    if (!p || !p->graph) return;
    std::vector<graph::Node*> nodes;
    for (graph::Node* n : p->graph->nodes)
        if (n->info && n->info->exporter) nodes.push_back(n);
    export_init(*app().exports.state, ctx->current_time, nodes, true);
}

void ui_export_progress(kui::Context* ctx) {
    Export_State& state = *app().exports.state;
    const bool variations = variation_exporter::state().running;
    kui::Window* window = kui::get_window_by_id(ctx, kui::get_id(ctx, window_id), 0);
    bool& shown = app().exports.progress_shown;
    if (state.cancel_requested && !state.in_frame) cancel_export_from_window(ctx);
    // A cancel pressed in this export frame closes the window at once; the
    // export ends after the frame.
    if (state.cancel_requested || (!state.active && !variations)) {
        if (shown) window->open = false;
        shown = false;
        app().exports.progress_frames_drawn = 0;
        return;
    }
    if (!state.active) return;  // between two variations
    state.elapsed = ctx->current_time - state.start_time;
    // Opened centred when the export starts, and again should anything
    // have closed it while the export runs.
    if (!shown || !window->open) {
        shown = true;
        app().exports.progress_frames_drawn = 0;
        window->open = true;
        window->z_index = ++ctx->top_z_index;
        window->rect = {0, 0, 0, 0};
        window->panel.content_size = {0, 0};
        window->pending_position = true;
        window->pending_anchor = kui::Anchor::Center;
        window->pending_offset = {0, 0};
    }
    const Variation_Export_Config& vc = app().variation;
    const std::string title = export_progress_title(state.frames_exported, state.frame_count, variations,
                                                    vc.current_variation, vc.total_variations);
    constexpr kui::Widget_Flags options = WF::Large_Radius | WF::Auto_Size | WF::No_Create | WF::No_Close_Button;
    if (!kui::begin_window(ctx, title, {}, options)) return;
    ++app().exports.progress_frames_drawn;
    const kui::Style& st = ctx->style;
    // The window's width.
    kui::layout_row(ctx, {Unit(480)}, {Unit(1)}, true);
    kui::layout_next(ctx);

    const size_t groups = state.renders.size() + state.particles.size() + state.vdbs.size();
    const bool single_image = state.renders.size() == 1 && state.particles.empty() && state.vdbs.empty() &&
                              state.preview_texture && state.preview_texture->current_handle;
    if (single_image) {
        preview_image(ctx, *state.preview_texture);
    } else {
        if (groups >= 2) {
            kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
            kui::busy_indicator(ctx, "Multiple nodes are currently exporting");
        }
        for (nodes::Node_Render* r : state.renders) node_row(ctx, &r->node);
        for (graph::Node* n : state.particles) node_row(ctx, n);
        for (graph::Node* n : state.vdbs) node_row(ctx, n);
    }
    const double progress = state.frame_count > 0 ? double(state.frames_exported) / state.frame_count : 0.0;
    progress_bar(ctx, progress);
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    const std::string remaining =
        "Estimated Time Remaining: " +
        kui::time_remaining_to_string(export_seconds_remaining(state.elapsed, state.frames_exported, state.frame_count),
                                      2);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), remaining, st.color(Color_Id::Text_Dim), Font_Id::Font, 0);

    kui::layout_row(ctx, {Unit(0), Unit(100), Unit(100)}, {Unit(30)}, true);
    kui::layout_next(ctx);
    Project* p = app().current;
    const bool playing = p && p->playing;
    // The toggle answers the press, not the release: on a slow export every
    // frame it waits is another frame exported.
    bool& paused_early = app().exports.paused_before_press;
    const kui::Interaction toggle = kui::button(ctx, playing ? "Pause" : "Resume", "", WF::Align_Center);
    const kui::Rect toggle_rect = ctx->last_rect;
    if ((toggle & kui::Interaction_Bit::Activated) && ctx->io.mouse_pressed == kui::bit(kui::Mouse_Button::Left) && p) {
        if (!paused_early) p->playing = !p->playing;
        paused_early = false;
    } else if (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Left)) {
        paused_early = false;
    }
    // A press on Pause that came during the last frame's step waits in the
    // queue while the pointer first moves onto the button; it stops the
    // export before the step this frame would run, and the button takes the
    // press in the next frame without toggling again.
    if (playing && !paused_early && ctx->hover_window == kui::current_window(ctx) &&
        kui::point_in_rect(ctx->io.mouse_pos, toggle_rect) &&
        kui::press_waiting_in_rect(ctx, kui::Mouse_Button::Left, toggle_rect)) {
        p->playing = false;
        paused_early = true;
    }
    kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Accent));
    const bool cancel = pressed(kui::button(ctx, "Cancel", "", WF::Align_Center));
    kui::pop_color(ctx);
    kui::end_window(ctx);
    if (cancel) cancel_export_from_window(ctx);
}

}  // namespace cindrova2
