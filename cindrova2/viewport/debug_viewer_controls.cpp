// The Debug tab's controls over the volume viewer's slice: the viewed
// texture, the slice axis and position, the colour range and the voxel
// read back at the probe.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "base/log.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/viewport/viewport.h"
#include "cindrova2/viewport/viewport_render.h"
#include "kui/renderer/backend.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "cindrova2/app/app.h"
#include "cindrova2/frame.h"
#include "cindrova2/simulator/context.h"
#include "kui/style.h"
#include "kui/widgets.h"

namespace cindrova2 {

namespace {

using kui::Color_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;
using TN = cindrova_simulator::Texture_Name;

struct Viewable {
    std::string_view label;
    TN texture;
};
constexpr Viewable viewable[] = {
    {"Velocity", TN::Velocity},
    {"Advection", TN::Advection},
    {"Divergence", TN::Divergence},
    {"Pressure", TN::Pressure},
    {"Lighting", TN::Shadow},
    {"Scattering / Emissive", TN::Mip0},
    {"Animation SDF+Vel 1", TN::Animation_SDF_Velocity0},
    {"Animation SDF+Vel 2", TN::Animation_SDF_Velocity1},
    {"Animation SDF+Vel 3", TN::Animation_SDF_Velocity2},
    {"Animation SDF+Vel 4", TN::Animation_SDF_Velocity3},
    {"Animation Mask 1", TN::Animation_Mask0},
    {"Animation Mask 2", TN::Animation_Mask1},
    {"Animation Mask 3", TN::Animation_Mask2},
    {"Animation Mask 4", TN::Animation_Mask3},
    {"Visibility", TN::Mip0_Adv},
    {"Upscaled Advection", TN::Advection_Upscaled},
    {"Upscaled Visibility", TN::Mip_Adv_Upscale},
    {"Collision 0", TN::Collision0},
    {"Collision 1", TN::Collision1},
    {"Collision 2", TN::Collision2},
    {"Collision 3", TN::Collision3},
    {"Collision 4", TN::Collision4},
    {"WG Collision Mask 8", TN::Workgroup_Mask_8},
    {"WG Collision Mask 16", TN::Workgroup_Mask_16},
    {"JFA", TN::JFA},
    {"Voxelization Mask R", TN::Voxelization_Mask_R},
    {"Voxelization Mask G", TN::Voxelization_Mask_G},
    {"Voxelization Mask B", TN::Voxelization_Mask_B},
    {"Voxelization Mask A", TN::Voxelization_Mask_A},
    {"Voxelization Tiles 8", TN::Auxiliary_8x8x8_Mask},
    {"Voxelization Tiles 16", TN::Voxelization_16x16x16_Clear_Mask},
    {"Voxelization NB 8", TN::Voxelization_8x8x8_Masked_Neighboring_Masks},
    {"Voxelization NB 16", TN::Voxelization_16x16x16_Masked_Neighboring_Masks},
    {"Collision Mask 8", TN::JFA_8x8x8_Combined_Collision_Mask},
    {"JFA Mask16", TN::JFA_16x16x16_Clear_Mask_Previous},
};
constexpr int64_t viewable_count = int64_t(std::size(viewable));

int64_t viewable_index(TN t) {
    for (int64_t i = 0; i < viewable_count; i++)
        if (viewable[i].texture == t) return i;
    return 1;
}

bool pressed(kui::Interaction bits) { return bits & kui::Interaction_Bit::Pressed; }

}  // namespace

kui::Rect debug_viewer_image_rect(std::array<int32_t, 2> slice, std::array<int32_t, 2> filled, bool scale_to_fit,
                                  double display_scale, const kui::Rect& area) {
    if (slice[0] <= 0 || slice[1] <= 0 || area.w <= 0 || area.h <= 0) return {area.x, area.y, 0, 0};
    // At most the part of the render target that the slice fills.
    const double limit =
        std::min({1.0, double(std::max(filled[0], 1)) / slice[0], double(std::max(filled[1], 1)) / slice[1]});
    const double k = limit * (scale_to_fit ? 1e6 : std::max(display_scale, 0.001) * 0.01);
    double w = slice[0] * k, h = slice[1] * k;
    const double fit = std::min({1.0, area.w / w, area.h / h});
    w *= fit;
    h *= fit;
    const int32_t iw = std::max(1, int32_t(w)), ih = std::max(1, int32_t(h));
    return {area.x + (area.w - iw) / 2, area.y + (area.h - ih) / 2, iw, ih};
}

std::vector<kui::Rect> debug_viewer_brackets(const kui::Rect& r, int32_t t) {
    const int32_t n = std::min(r.w, r.h) / 4;
    const int32_t right = r.x + r.w, bottom = r.y + r.h;
    // Top left, top right, bottom left, bottom right: the horizontal bar, then the vertical one.
    return {
        {r.x, r.y, n, t},        {r.x, r.y, t, n},        {right - n, r.y, n, t},        {right - t, r.y, t, n},
        {r.x, bottom - t, n, t}, {r.x, bottom - n, t, n}, {right - n, bottom - t, n, t}, {right - t, bottom - n, t, n},
    };
}

void ui_debug_volume_viewer(kui::Context* ctx, const kui::Rect& header) {
    const korvane_profiler::Zone zone("UI: Debug Volume Viewer", CINDROVA_HERE);
    const kui::Layout& l = ctx->layout_stack.back();
    const kui::Rect area =
        l.rect_buf_len > 0 ? kui::layout_next(ctx)
                           : kui::Rect{l.body.x, l.body.y + l.next_row, l.body.w, std::max(0, l.body.h - l.next_row)};
    Viewport_Render_State& rs = *app().viewport.render_state;
    Volume_Viewer& v = rs.viewer;
    const kui::Style& st = ctx->style;
    // The menu bar: the View menu, the zoom while not scaled to fit, Scale to Fit.
    kui::layout_push_rect(ctx, header);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(2));
    kui::push_size(ctx, kui::Size_Id::Spacing_X, Unit(0));
    kui::labeled_dropdown_popup(ctx, "View", "#View", "viewport_view_menu");
    if (kui::begin_popup(ctx, "#View", Unit(120))) {
        const auto check = [&](std::string_view label, bool* flag) {
            if (pressed(kui::button_with_detail(ctx, label, "", *flag ? "check_button" : "blank", 0))) *flag = !*flag;
        };
        check("Boundary", &v.boundary);
        check("Floating", &v.floating);
        kui::end_popup(ctx);
    }
    std::vector<Unit> widths;
    if (!v.scale_to_fit) widths.push_back(Unit(95));
    widths.push_back(Unit(100));
    kui::layout_row(ctx, std::span<const Unit>(widths), {}, false);
    if (!v.scale_to_fit) {
        if (!(v.display_scale > 0)) v.display_scale = 100;
        kui::number_field(ctx, "##display_scale_multiplier", &v.display_scale, 0.001, 500,
                          kui_string_conversion::runtime_format_converter("%.0f", "%"), 0);
    }
    kui::checkbox(ctx, "Scale to Fit", &v.scale_to_fit, "", {}, 0);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);

    kui::layout_push_rect(ctx, area);
    if (ui_graph_setup_hints(ctx)) return;
    kui::layout_next(ctx);
    const cindrova_simulator::Context* sim = app().run.loop->simulator;
    kui::draw_rect(ctx, area, st.color(Color_Id::Background2));
    if (!sim) return;
    const cindrova_simulator::Texture_Swap_Chain& chain = sim->textures[size_t(v.viewed)];
    // The slice's texels along the image's u and v axes.
    const std::array<int32_t, 3> size{int32_t(chain.w), int32_t(chain.h), int32_t(chain.d)};
    const std::array<int32_t, 2> slice = v.slice_direction == 0   ? std::array{size[1], size[2]}
                                         : v.slice_direction == 1 ? std::array{size[0], size[2]}
                                                                  : std::array{size[0], size[1]};
    // The render step draws the slice at this aspect into the target.
    v.width = std::max(slice[0], 1);
    v.height = std::max(slice[1], 1);
    const double a = double(v.width) / v.height, t = double(std::max(rs.width, 1)) / std::max(rs.height, 1);
    const std::array<int32_t, 2> filled =
        a > t ? std::array{rs.width, int32_t(rs.width / a)} : std::array{int32_t(a * rs.height), rs.height};
    const kui::Rect image = debug_viewer_image_rect(slice, filled, v.scale_to_fit, v.display_scale, area);
    kui::push_clip_rect(ctx, area, true, 0);
    kui_renderer::Renderer& r = ctx->renderer;
    if (rs.viewport_texture && r.backend && r.backend->texture_link && image.w > 0) {
        const kui_renderer::Texture_Ref ref = r.backend->texture_link(r.ctx, rs.viewport_texture);
        const double u = double(filled[0]) / std::max(rs.width, 1), w = double(filled[1]) / std::max(rs.height, 1);
        // The target's first row is the image's bottom row.
        if (ref.ok) kui::draw_texture(ctx, image, ref.id, {0, w}, {u, 0}, {255, 255, 255, 255});
    }
    if (v.boundary)
        for (const kui::Rect& b : debug_viewer_brackets(image, std::max<int32_t>(1, int32_t(st.scale))))
            kui::draw_rect(ctx, b, st.color(Color_Id::Text));
    kui::pop_clip_rect(ctx);
    ui_debug_viewer_controls(ctx, image, area);
}

std::array<int32_t, 3> debug_viewer_probe(std::array<double, 2> hover_uv, double slice, int32_t direction,
                                          std::array<uint32_t, 3> size) {
    const auto at = [](double t, uint32_t n) {
        return n == 0 ? 0 : std::clamp<int32_t>(int32_t(std::clamp(t, 0.0, 1.0) * double(n)), 0, int32_t(n) - 1);
    };
    // The image's u and v axes: (y, z) across X, (x, z) across Y, (x, y) across Z.
    const int32_t axis = std::clamp(direction, 0, 2);
    const int32_t u_axis = axis == 0 ? 1 : 0, v_axis = axis == 2 ? 1 : 2;
    std::array<int32_t, 3> voxel{};
    voxel[size_t(u_axis)] = at(hover_uv[0], size[size_t(u_axis)]);
    voxel[size_t(v_axis)] = at(1 - hover_uv[1], size[size_t(v_axis)]);
    voxel[size_t(axis)] = at(slice, size[size_t(axis)]);
    return voxel;
}

std::string debug_viewer_memory_size(int64_t textures, int64_t bytes) {
    const int64_t g = bytes >> 30, m = (bytes >> 20) & 1023, k = (bytes >> 10) & 1023, b = bytes & 1023;
    const int n = int(textures);
    if (g >= 1) return base::format("%dx %dG %dM %dK %dB", n, int(g), int(m), int(k), int(b));
    if (m >= 1) return base::format("%dx %dM %dK %dB", n, int(m), int(k), int(b));
    if (k >= 1) return base::format("%dx %dK %dB", n, int(k), int(b));
    return base::format("%dx %dB", n, int(b));
}

std::string debug_viewer_readback_text(cindrova_simulator::Internal_Texture_Format format, float value) {
    using F = cindrova_simulator::Internal_Texture_Format;
    if (format != F::R8UI && format != F::R16UI && format != F::R32UI) return base::format("%+.7f", double(value));
    const uint32_t v = uint32_t(std::clamp(double(value), 0.0, 4294967295.0));
    // In binary without leading zeros, right-aligned in eight places.
    std::string bits;
    for (uint32_t rest = v; bits.empty() || rest; rest >>= 1) bits.insert(bits.begin(), char('0' + (rest & 1u)));
    if (bits.size() < 8) bits.insert(0, 8 - bits.size(), ' ');
    return base::format("%03u=0x%2X=0b", v, v) + bits;
}

std::string_view debug_viewer_texture_label(cindrova_simulator::Texture_Name texture) {
    return viewable[viewable_index(texture)].label;
}

cindrova_simulator::Texture_Name debug_viewer_step_texture(cindrova_simulator::Texture_Name texture, int64_t step) {
    const int64_t i = ((viewable_index(texture) + step) % viewable_count + viewable_count) % viewable_count;
    return viewable[i].texture;
}

void ui_debug_viewer_controls(kui::Context* ctx, const kui::Rect& image, const kui::Rect& view) {
    bool& locked = app().viewport.debug_viewer_locked;
    Volume_Viewer& v = app().viewport.render_state->viewer;
    const kui::Style& st = ctx->style;

    const cindrova_simulator::Context* sim = app().run.loop->simulator;
    const cindrova_simulator::Texture_Swap_Chain* chain = sim ? &sim->textures[size_t(v.viewed)] : nullptr;
    const int components = chain ? std::clamp(cindrova_simulator::format_to_components(
                                                  cindrova_simulator::internal_format_to_format(chain->internal)),
                                              0, 4)
                                 : 0;
    const int32_t row = kui::unit_to_pixels(ctx, Unit(kui::Size_Id::Height));
    const int32_t pad = kui::unit_to_pixels(ctx, Unit(8));
    // Two label-and-value pairs a row: format and memory, then the components.
    const int32_t info_rows = chain ? 1 + (components + 1) / 2 : 0;
    const int32_t gap = kui::unit_to_pixels(ctx, Unit(kui::Size_Id::Spacing_Y));
    const int32_t panel_h = (7 + info_rows) * (row + gap) + pad;
    // At the view's bottom, clear of the manipulator tools and right of the camera gizmo.
    const int32_t left = kui::unit_to_pixels(ctx, Unit(90));
    const kui::Rect panel{view.x + left, view.y + std::max(0, view.h - panel_h - pad),
                          std::min(kui::unit_to_pixels(ctx, Unit(470)), std::max(0, view.w - left - pad)), panel_h};
    // The probe follows the pointer over the slice until a click locks it
    // there; a second click lets it follow again.
    const bool over_panel = v.floating && kui::point_in_rect(ctx->io.mouse_pos, panel);
    if (sim && image.w > 0 && image.h > 0 && kui::mouse_over_rect(ctx, image) && !over_panel) {
        if (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Left)) locked = !locked;
        if (!locked) {
            const std::array<double, 2> uv{double(ctx->io.mouse_pos[0] - image.x) / image.w,
                                           double(ctx->io.mouse_pos[1] - image.y) / image.h};
            const std::array<int32_t, 3> voxel =
                debug_viewer_probe(uv, v.slice, v.slice_direction, {chain->w, chain->h, chain->d});
            v.probe = voxel;
        }
    }
    if (panel.w <= 0 || !v.floating) return;
    kui::draw_rect_rounded(ctx, panel, st.color(Color_Id::Background3), st.size(kui::Size_Id::Corner_Radius),
                           kui_renderer::All_Corners);
    kui::push_layout(ctx, {panel.x + pad / 2, panel.y + pad / 2, panel.w - pad, panel.h - pad}, {0, 0});
    // A share of the panel's inner width, in the layout's units (a zero
    // width fills only the last cell of a row).
    const double per_unit = std::max(1, kui::unit_to_pixels(ctx, Unit(1000))) / 1000.0;
    const auto share = [&](double f, int32_t minus = 0) {
        return Unit(std::max<int32_t>(1, int32_t((panel.w - pad) * f / per_unit) - minus));
    };
    // The viewed texture.
    kui::layout_row(ctx, {Unit(26), Unit(0), Unit(26)}, {Unit(kui::Size_Id::Height)}, true);
    if (pressed(kui::button(ctx, "###previous_texture", "move_back", WF::Align_Center)))
        v.viewed = debug_viewer_step_texture(v.viewed, -1);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), debug_viewer_texture_label(v.viewed), st.color(Color_Id::Text),
                           kui::Font_Id::Font_Bold, WF::Align_Center);
    if (pressed(kui::button(ctx, "###next_texture", "move_forward", WF::Align_Center)))
        v.viewed = debug_viewer_step_texture(v.viewed, 1);
    // The slice axis and position.
    kui::layout_row(ctx, {Unit(26), Unit(26), Unit(26), Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
    static constexpr std::string_view axes[] = {"X", "Y", "Z"};
    for (int32_t a = 0; a < 3; a++) {
        kui::push_color(ctx, Color_Id::Widget,
                        st.color(v.slice_direction == a ? Color_Id::Accent : Color_Id::Background2));
        if (pressed(kui::button(ctx, axes[a], "", WF::Align_Center))) v.slice_direction = a;
        kui::pop_color(ctx);
    }
    const kui_string_conversion::Converter number = kui_string_conversion::make_float_converter();
    kui::slider(ctx, "#slice", &v.slice, 0.0, 1.0, 1.0, number, 0);
    // The colour range.
    kui::layout_row(ctx, {Unit(140), Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
    kui::number_field(ctx, "#min_range", &v.min_range, -1e9, 1e9, number, 0);
    kui::number_field(ctx, "#max_range", &v.max_range, -1e9, 1e9, number, 0);
    // The divisor of the values, as a power of ten.
    kui::layout_row(ctx, {Unit(90), Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Color Scale", st.color(Color_Id::Text_Dim), kui::Font_Id::Font,
                           0);
    double decades = v.scale > 0 ? std::log10(v.scale) : 0;
    if (kui::slider(ctx, "#color_scale", &decades, -5, 5, 1, number, 0) & kui::Interaction_Bit::Changed)
        v.scale = std::pow(10.0, decades);
    // The displayed colour's source channels.
    const Unit third = share(1.0 / 3.0, 18);
    kui::layout_row(ctx, {Unit(54), third, third, Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Swizzle", st.color(Color_Id::Text_Dim), kui::Font_Id::Font, 0);
    static constexpr std::string_view channels[] = {"R", "G", "B", "A"};
    static constexpr std::string_view swizzle_ids[] = {"#swizzle_r", "#swizzle_g", "#swizzle_b"};
    for (size_t c = 0; c < 3; c++) {
        int source = std::clamp(v.swizzles[c], 0, 3);
        if (kui::dropdown(ctx, swizzle_ids[c], &source, channels, Unit(), WF::Clickable) & kui::Dropdown_Bit::Changed)
            v.swizzles[c] = source;
    }
    // The highlights of values the colour range cannot show.
    const Unit quarter = share(0.25, 4);
    kui::layout_row(ctx, {quarter, quarter, quarter, Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
    kui::checkbox(ctx, "NaN", &v.show_nan, "", {}, 0);
    kui::checkbox(ctx, "Inf", &v.show_inf, "", {}, 0);
    kui::checkbox(ctx, "Clipped", &v.show_clipped, "", {}, 0);
    kui::checkbox(ctx, "Log", &v.log_colors, "", {}, 0);
    // The probed voxel's values (locked where the image was clicked).
    kui::layout_row(ctx, {Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
    const std::string probe =
        std::string(locked ? "Locked " : "") +
        base::format("(%d, %d, %d): %.3g %.3g %.3g %.3g", v.probe[0], v.probe[1], v.probe[2], double(v.probe_result[0]),
                     double(v.probe_result[1]), double(v.probe_result[2]), double(v.probe_result[3]));
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), probe, st.color(Color_Id::Text_Dim), kui::Font_Id::Font, 0);
    // The texture's format and memory, and the probed voxel's components as
    // the format holds them.
    if (chain) {
        const auto info = [&](std::string_view label, std::string_view value) {
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), label, st.color(Color_Id::Text_Dim), kui::Font_Id::Font,
                                   0);
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), value, st.color(Color_Id::Text), kui::Font_Id::Font, 0);
        };
        const auto pair_row = [&] {
            const Unit value = share(0.5, 112);
            kui::layout_row(ctx, {Unit(112), value, Unit(112), Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
        };
        const int64_t textures = std::max<int64_t>(
            1, int64_t(get_texture_chain_storage(const_cast<cindrova_simulator::Texture_Swap_Chain&>(*chain)).size()));
        pair_row();
        info("Texture Format", cindrova_simulator::internal_format_name(chain->internal));
        info("Memory Size", debug_viewer_memory_size(textures, chain->data_size / textures));
        static constexpr std::string_view readback[] = {"Readback R", "Readback G", "Readback B", "Readback A"};
        for (int c = 0; c < components; c++) {
            if (c % 2 == 0) pair_row();
            info(readback[c], debug_viewer_readback_text(chain->internal, v.probe_result[size_t(c)]));
        }
    }
    kui::pop_layout(ctx);
}

}  // namespace cindrova2
