// The voxel histogram of the parameter rows: the distribution of density,
// temperature, fuel or flames over the simulation's grid, counted and drawn
// on the GPU into a texture the panel shows, with its value axis, a view
// zoomed by dragging and a logarithmic vertical scale.
#include "cindrova2/ui/params/histogram.h"

#include <algorithm>
#include <cmath>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run_histograms.h"
#include "cindrova2/ui/ui_internal.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/number_field.h"
#include "kui/renderer/image.h"
#include "kui/widgets.h"

namespace cindrova2 {

using namespace ui_names;
namespace cs = cindrova_simulator;

namespace {

constexpr std::string_view KIND_IDS[] = {"#density", "#temperature", "#fuel", "#flames"};

struct Shared_Histograms {
    uint32_t buffer = 0;
    int64_t marker = 0;
    double offsets[cs::HISTOGRAM_KINDS][2] = {};
};

struct Kind_Histogram {
    kui_renderer::Texture* texture = nullptr;
    bool log_y = true;
    kui::Context* owner = nullptr;
};

void free_shared(kui::Context*, void* data) {
    auto* s = static_cast<Shared_Histograms*>(data);
    if (s->buffer) gl::glDeleteBuffers(1, &s->buffer);
    s->buffer = 0;
}

void free_kind(kui::Context* ctx, void* data) {
    auto* k = static_cast<Kind_Histogram*>(data);
    if (k->texture && ctx && ctx->renderer.backend)
        ctx->renderer.backend->texture_destroy(ctx->renderer.ctx, k->texture);
    k->texture = nullptr;
}

double scale_of(double offset) { return std::max(std::pow(10.0, offset), 0.001); }

}  // namespace

std::string histogram_axis_label(double value) {
    if (value >= 1000) return base::format("%.1fK", value / 1000);
    if (value >= 100) return base::format("%.0f", value);
    if (value >= 10) return base::format("%.1f", value);
    if (value >= 1) return base::format("%.2f", value);
    return base::format("%.3f", value);
}

Histogram_Axis histogram_axis(double bin_width) {
    const double l = std::log10(bin_width);
    const double e = l == 0 ? 0 : std::floor(l);
    const double a = std::pow(10.0, e), v = bin_width / a;
    Histogram_Axis axis;
    axis.unit = a;
    if (v < 2) {
        axis.step = 10, axis.label_period = 5;
    } else if (v < 5) {
        axis.step = 20, axis.label_period = 3;
    } else {
        axis.step = 50, axis.label_period = 4;
    }
    return axis;
}

void ui_histogram(kui::Context* ctx, int kind, graph::Min_Max_Float* range) {
    kind = std::clamp(kind, 0, cs::HISTOGRAM_KINDS - 1);
    kui::push_id_label(ctx, "#voxel_histograms");
    Shared_Histograms* shared =
        kui::get_state_object_by_id<Shared_Histograms>(ctx, kui::get_id(ctx, "ctx"), free_shared).first;
    cs::Context* sim = app().exports.services->sim;
    if (sim && shared->buffer == 0) shared->buffer = cs::create_histogram_buffer();
    kui::push_id_label(ctx, KIND_IDS[kind]);
    Kind_Histogram* hist = kui::get_state_object_by_id<Kind_Histogram>(ctx, kui::get_id(ctx, "hist"), free_kind).first;
    if (!hist->texture && sim && ctx->renderer.backend) {
        kui_renderer::Image blank = kui_renderer::create_image_blank(cs::HISTOGRAM_IMAGE_W, cs::HISTOGRAM_IMAGE_H,
                                                                     kui_renderer::Channel_Kind::RGBA);
        const kui_renderer::Texture_Created t = ctx->renderer.backend->texture_create(
            ctx->renderer.ctx, blank, kui_renderer::Texture_Filter::NEAREST, kui_renderer::Texture_Wrap::CLAMP,
            "voxel histogram", base::Source_Location{__FILE__, __LINE__, __func__});
        kui_renderer::destroy_image(&blank);
        if (t.ok) hist->texture = t.texture;
    }
    double* offsets = shared->offsets[kind];
    const double sx = scale_of(offsets[0]), sy = scale_of(offsets[1]);
    const double bin_width = cs::histogram_base_bin_width[kind] / sx;

    kui::layout_row(ctx, {Unit(512), Unit(100)}, {Unit(128)}, true);
    const kui::Rect image = kui::layout_next(ctx);
    const kui::Id preview = kui::get_id(ctx, "preview");
    kui::widget_interaction(ctx, preview, image, 0);
    if (ctx->active_id == preview && ctx->io.mouse_down != 0) {
        offsets[0] += ctx->io.mouse_delta[0] * 0.001;
        offsets[1] += ctx->io.mouse_delta[1] * 0.001;
        kui::pin_pointer(ctx);
    }
    kui::begin_layout_in_next_rect(ctx, Unit(), Unit());
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit());
    kui::layout_row(ctx, {Unit(22)}, {}, true);
    const bool at_default = offsets[0] == 0 && offsets[1] == 0 && hist->log_y;
    if (kui::button(ctx, "##reset", "reset", WF::No_Background | WF::Clickable | (at_default ? WF::Display_Only : 0)) &
        kui::Interaction_Bit::Pressed) {
        offsets[0] = offsets[1] = 0;
        hist->log_y = true;
    }
    kui::layout_row(ctx, {Unit(4), Unit(90)}, {}, true);
    kui::layout_next(ctx);
    kui::checkbox(ctx, "Log Y", &hist->log_y, "", {}, WF::Clickable);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);

    if (hist->texture) {
        const kui_renderer::Texture_Ref ref =
            ctx->renderer.backend->texture_reference(ctx->renderer.ctx, hist->texture);
        kui::push_clip_rect(ctx, image, true, 0);
        kui::draw_texture(ctx, image, ref.id, {0, 1}, {1, 0}, kui_renderer::Color{255, 255, 255, 255});
        kui::pop_clip_rect(ctx);
    } else {
        kui::draw_rect(ctx, image, ctx->style.color(Color_Id::Background3));
    }
    // The value axis under the picture.
    const Histogram_Axis axis = histogram_axis(bin_width);
    const int32_t line = std::max(1, int32_t(std::lround(ctx->style.scale)));
    const int32_t t = std::max(1, int32_t(std::lround(3 * ctx->style.scale)));
    const double spacing =
        std::max(double(image.w) * axis.unit * axis.step / (bin_width * cs::HISTOGRAM_BINS), 2.0 * line);
    const kui_renderer::Color dim = ctx->style.color(Color_Id::Dimmer);
    const int32_t bottom = image.y + image.h;
    for (int64_t k = 0;; k++) {
        const int32_t x = image.x + int32_t(double(k) * spacing);
        if (x >= image.x + image.w - line) break;
        const bool major = k % axis.label_period == 0;
        kui::draw_rect(ctx, {x, bottom - (major ? 2 * t : t), line, major ? 2 * t : t}, dim);
        if (major)
            kui::draw_text_in_rect(ctx, {x - 500, bottom, 1000, int32_t(std::lround(20 * ctx->style.scale))},
                                   histogram_axis_label(axis.unit * axis.step * double(k)), dim, Font_Id::Font_Small,
                                   WF::Align_Center);
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(8)}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(0)}, {}, true);

    // The GPU work: the counts once per frame for every histogram shown, then this kind's picture.
    if (sim && shared->buffer && hist->texture && !export_running()) {
        if (shared->marker != sim->sim_ctx.steps) {
            float widths[cs::HISTOGRAM_KINDS];
            for (int i = 0; i < cs::HISTOGRAM_KINDS; i++)
                widths[i] = float(cs::histogram_base_bin_width[i] / scale_of(shared->offsets[i][0]));
            cs::compute_histograms(*sim, shared->buffer, widths);
            shared->marker = int64_t(ctx->current_frame);
        }
        const uint64_t handle = ctx->renderer.backend->texture_handle(ctx->renderer.ctx, hist->texture);
        cs::draw_histogram(*sim, shared->buffer, uint32_t(handle), kind, range ? (*range)[0] : 0,
                           range ? (*range)[1] : 0, bin_width, sy, hist->log_y);
    }
    kui::pop_id(ctx);
    kui::pop_id(ctx);
}

}  // namespace cindrova2
