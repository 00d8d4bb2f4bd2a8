// The Debug tab's volume viewer: the slice image with its View menu, and the
// floating panel of the viewed texture's information and controls (the
// texture, the slice axis and position, the colour mapping, the voxel read
// back).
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
#include "kui/colorpicker.h"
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
    kui::layout_next(ctx);
    const cindrova_simulator::Context* sim = app().run.loop->simulator;
    app().run.loop->viewport_drawn = true;
    kui::draw_rect(ctx, area, st.color(Color_Id::Background2));
    if (!sim) return;
    const cindrova_simulator::Texture_Swap_Chain& chain = sim->textures[size_t(v.texture)];
    // The slice's texels along the image's u and v axes.
    const std::array<int32_t, 2> slice = debug_viewer_slice_size(v.slice_direction, {chain.w, chain.h, chain.d});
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

std::array<int32_t, 2> debug_viewer_slice_size(int32_t direction, std::array<uint32_t, 3> size) {
    const std::array<int32_t, 3> n{int32_t(size[0]), int32_t(size[1]), int32_t(size[2])};
    return direction == 0 ? std::array{n[1], n[2]} : direction == 1 ? std::array{n[0], n[2]} : std::array{n[0], n[1]};
}

std::string debug_viewer_sliced_layer(double slice, int32_t direction, std::array<uint32_t, 3> size) {
    const double at = double(size[size_t(std::clamp(direction, 0, 2))]) * slice;
    const double whole = std::floor(at);
    return base::format("%d + %f", int(whole), at - whole);
}

double debug_viewer_locked_slice(std::array<int32_t, 3> voxel, int32_t direction, std::array<uint32_t, 3> size) {
    const size_t axis = size_t(std::clamp(direction, 0, 2));
    return size[axis] == 0 ? 0.0 : (double(voxel[axis]) + 0.5) / double(size[axis]);
}

namespace {

// The panel's two kinds of rows: a label in the dimmed text colour with its
// value text, and a label with a control; the value column is 150 units.
void info_row(kui::Context* ctx, std::string_view label, std::string_view value,
              Color_Id value_color = Color_Id::Text) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0), Unit(150)}, {Unit(kui::Size_Id::Height)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), label, st.color(Color_Id::Text_Dim), kui::Font_Id::Font, 0);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), value, st.color(value_color), kui::Font_Id::Font, 0);
}

void control_row(kui::Context* ctx, std::string_view label) {
    kui::layout_row(ctx, {Unit(0), Unit(150)}, {Unit(kui::Size_Id::Height)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), label, ctx->style.color(Color_Id::Text), kui::Font_Id::Font, 0);
}

kui::Interaction slider_row(kui::Context* ctx, std::string_view label, std::string_view id, double* value, double lo,
                            double hi) {
    control_row(ctx, label);
    return kui::slider(ctx, id, value, lo, hi, 1.0, kui_string_conversion::runtime_format_converter("%v", ""), 0);
}

void list_row(kui::Context* ctx, std::string_view label, std::string_view id, int32_t* value,
              std::span<const std::string_view> items) {
    control_row(ctx, label);
    int index = std::clamp(*value, 0, int32_t(items.size()) - 1);
    if (kui::dropdown(ctx, id, &index, items, Unit(), WF::Clickable) & kui::Dropdown_Bit::Changed) *value = index;
}

// A highlight's switch and its colour, which the swatch beside it picks.
void highlight_row(kui::Context* ctx, std::string_view label, bool* on, std::array<double, 3>* color) {
    kui::layout_row(ctx, {Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
    kui::checkbox_color_picker(ctx, label, on, color->data());
}

constexpr std::string_view PANEL_LABELS[] = {
    "Active Texture", "Sim Resolution", "Texture Format",  "Memory Size",     "Readback R",      "Readback G",
    "Readback B",     "Readback A",     "Slice Direction", "Slice Position",  "Read Voxel",      "Sliced Layer",
    "Color Range",    "Color Scale",    "Color Swizzle R", "Color Swizzle G", "Color Swizzle B", "Show Clipped",
    "Show NaN",       "Show Inf",       "Log Colors"};

}  // namespace

int32_t debug_viewer_panel_width(kui::Context* ctx) {
    const kui::Style& st = ctx->style;
    kui_renderer::Font* font = st.font(kui::Font_Id::Font_Small);
    int32_t label = 0;
    for (std::string_view text : PANEL_LABELS) label = std::max(label, font ? kui::text_width(text, font) : 0);
    // The label's padding, the spacing, the value column, the rows' insets
    // and the scroll bar's room.
    const int32_t needed = label + 2 * st.size(kui::Size_Id::Padding_X) + kui::unit_to_pixels(ctx, Unit(4 + 150 + 12)) +
                           st.size(kui::Size_Id::Scrollbar_Size);
    return std::max(kui::unit_to_pixels(ctx, Unit(250)), needed);
}

void ui_debug_viewer_controls(kui::Context* ctx, const kui::Rect& image, const kui::Rect& area) {
    Volume_Viewer& v = app().viewport.render_state->viewer;
    const kui::Style& st = ctx->style;
    const cindrova_simulator::Context* sim = app().run.loop->simulator;
    if (!sim) return;
    const size_t t = size_t(v.texture);
    const cindrova_simulator::Texture_Swap_Chain& chain = sim->textures[t];
    const std::array<uint32_t, 3> size{chain.w, chain.h, chain.d};
    const int32_t axis = std::clamp(v.slice_direction, 0, 2);

    // The pointer over the image: a click locks the voxel there (a second
    // one lets it follow again); unlocked, the voxel follows the pointer.
    if (image.w > 0 && image.h > 0 && kui::mouse_over_rect(ctx, image)) {
        v.hover_uv = {std::clamp(double(ctx->io.mouse_pos[0] - image.x) / image.w, 0.0, 1.0),
                      std::clamp(double(ctx->io.mouse_pos[1] - image.y) / image.h, 0.0, 1.0)};
        if (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Left)) v.voxel_locked = !v.voxel_locked;
    }
    if (!v.floating) {
        if (!v.voxel_locked) v.voxel = debug_viewer_probe(v.hover_uv, v.slice, axis, size);
        return;
    }
    // The floating panel at the right of the image area, as high as its
    // rows (scrolled when the area is lower).
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "##floating-right"), 0);
    const int32_t pad = st.size(kui::Size_Id::Padding_Y);
    const int32_t width = std::min(debug_viewer_panel_width(ctx), std::max(0, area.w - 2 * pad));
    const int32_t content = int32_t(w->panel.content_size[1]);
    const int32_t limit = std::max(0, area.h - 2 * pad);
    w->rect = {area.x + area.w - width - pad, area.y + pad, width, content > 0 ? std::min(content, limit) : limit};
    constexpr kui::Widget_Flags flags =
        WF::No_Background | WF::No_Title | WF::Clip_To_Parent | WF::No_Content_Padding | WF::Compact_Scrollbars;
    const bool open = width > 0 && kui::begin_window(ctx, "##floating-right", w->rect, flags);
    if (open) kui::draw_rect(ctx, w->rect, st.color(Color_Id::Viewport_Widget));
    if (!open) {
        if (!v.voxel_locked) v.voxel = debug_viewer_probe(v.hover_uv, v.slice, axis, size);
        return;
    }
    // The rows in the small font, a little in from the panel's edges.
    kui::begin_layout_in_next_rect(ctx, Unit(6), Unit(4));
    kui::push_font(ctx, kui::Font_Id::Font, st.font(kui::Font_Id::Font_Small));
    kui::push_size(ctx, kui::Size_Id::Spacing_Y, Unit(2));
    kui::push_size(ctx, kui::Size_Id::Spacing_X, Unit(4));

    // 1. The viewed texture.
    static const std::vector<std::string_view> labels = [] {
        std::vector<std::string_view> out;
        for (const Viewable& e : viewable) out.push_back(e.label);
        return out;
    }();
    int32_t listed = int32_t(viewable_index(v.texture));
    list_row(ctx, "Active Texture", "#active_texture", &listed, labels);
    v.texture = viewable[std::clamp<int64_t>(listed, 0, viewable_count - 1)].texture;
    // 2-5. What the texture is.
    info_row(ctx, "Sim Resolution", base::format("%d x %d x %d", int(size[0]), int(size[1]), int(size[2])));
    info_row(ctx, "Texture Format", cindrova_simulator::internal_format_name(chain.internal));
    // The textures of its swap chain (a texture the run has not made yet counts as one).
    const cindrova_simulator::Texture_Swap_Chain::Handle_Storage& storage = chain.handle_storage_variant;
    const int64_t textures = std::max<int64_t>(1, storage.tag >= 1 && storage.tag <= 7 ? int64_t(storage.tag)
                                                  : storage.tag == 8                   ? storage.slice.len
                                                                                       : 1);
    info_row(ctx, "Memory Size", debug_viewer_memory_size(textures, int64_t(chain.data_size) / textures));
    const int components = std::clamp(
        cindrova_simulator::format_to_components(cindrova_simulator::internal_format_to_format(chain.internal)), 0, 4);
    static constexpr std::string_view readback[] = {"Readback R", "Readback G", "Readback B", "Readback A"};
    for (int c = 0; c < components; c++)
        info_row(ctx, readback[c], debug_viewer_readback_text(chain.internal, v.readback[size_t(c)]));
    // 6-8. The slice, and the voxel under the pointer.
    static constexpr std::string_view axes[] = {"X", "Y", "Z"};
    list_row(ctx, "Slice Direction", "#slice_direction", &v.slice_direction, axes);
    const int32_t cut = std::clamp(v.slice_direction, 0, 2);
    if (v.voxel_locked) v.slice = debug_viewer_locked_slice(v.voxel, cut, size);
    slider_row(ctx, "Slice Position", "#slice_position", &v.slice, 0, 1);
    v.slice = std::clamp(v.slice, 0.0, 1.0);
    if (!v.voxel_locked) v.voxel = debug_viewer_probe(v.hover_uv, v.slice, cut, size);
    // 9-10. The voxel read and the layer shown.
    info_row(ctx, "Read Voxel", base::format("%d x %d x %d", v.voxel[0], v.voxel[1], v.voxel[2]),
             v.voxel_locked ? Color_Id::Text_Highlight : Color_Id::Text);
    info_row(ctx, "Sliced Layer", debug_viewer_sliced_layer(v.slice, cut, size));
    // 11-12. The colour range and scale of this texture.
    control_row(ctx, "Color Range");
    kui::layout_split_columns(ctx, 2);
    const kui_string_conversion::Converter number = kui_string_conversion::runtime_format_converter("%g", "");
    kui::slider(ctx, "#min_range", &v.min_range[t], -1, 1, 1.0, number, 0);
    kui::slider(ctx, "#max_range", &v.max_range[t], -1, 1, 1.0, number, 0);
    kui::pop_clip_rect(ctx);  // the split's
    double decades = v.scale[t] > 0 ? std::log10(v.scale[t]) : 0;
    if (slider_row(ctx, "Color Scale", "#color_scale", &decades, -5, 5) & kui::Interaction_Bit::Changed)
        v.scale[t] = std::pow(10.0, decades);
    // 13. The displayed colour's source channels.
    static constexpr std::string_view channels[] = {"R", "G", "B", "A"};
    list_row(ctx, "Color Swizzle R", "#swizzle_r", &v.swizzles[t][0], channels);
    list_row(ctx, "Color Swizzle G", "#swizzle_g", &v.swizzles[t][1], channels);
    list_row(ctx, "Color Swizzle B", "#swizzle_b", &v.swizzles[t][2], channels);
    // 14-15. The highlights and the logarithmic colours.
    highlight_row(ctx, "Show Clipped", &v.show_clipped, &v.clipped_color);
    highlight_row(ctx, "Show NaN", &v.show_nan, &v.nan_color);
    highlight_row(ctx, "Show Inf", &v.show_inf, &v.inf_color);
    control_row(ctx, "Log Colors");
    kui::checkbox(ctx, "##checkbox", &v.log_colors, "", {}, WF::Clickable);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    kui::pop_font(ctx);
    kui::pop_layout(ctx);
    kui::end_window(ctx);
}

}  // namespace cindrova2
