#include "cindrova2/viewport/export_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/uniforms.h"
#include "cindrova2/viewport/capture_preview.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kio/kio.h"
#include "kui/draw.h"
#include "kui/icons.h"
#include "kui/renderer/font.h"
#include "kui/section.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/style.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

using kui::Color_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;

bool pressed(kui::Interaction bits) { return bits & kui::Interaction_Bit::Pressed; }

cs::Internal_Texture_Format texture_format_of(kam::Image_Format f) {
    using F = kam::Image_Format;
    using I = cs::Internal_Texture_Format;
    switch (f) {
    case F::SRGB:
    case F::RGB_UNORM8: return I::RGB8;
    case F::SRGBA:
    case F::RGBA_UNORM8: return I::RGBA8;
    case F::R_UNORM8: return I::R8;
    case F::RG_UNORM8: return I::RG8;
    case F::R_F16: return I::R16F;
    case F::RG_F16: return I::RG16F;
    case F::RGB_F16: return I::RGB16F;
    case F::RGBA_F16: return I::RGBA16F;
    case F::R_F32: return I::R32F;
    case F::RG_F32: return I::RG32F;
    case F::RGB_F32: return I::RGB32F;
    case F::RGBA_F32: return I::RGBA32F;
    default: return I::Invalid;
    }
}

bool is_float_format(cs::Internal_Texture_Format f) {
    using I = cs::Internal_Texture_Format;
    return f == I::R16F || f == I::RG16F || f == I::RGB16F || f == I::RGBA16F || f == I::R32F || f == I::RG32F ||
           f == I::RGB32F || f == I::RGBA32F;
}

std::string_view reader_of(nodes::Exported_Image_File_Type t) {
    switch (t) {
    case nodes::Exported_Image_File_Type::Tga: return "TGA";
    case nodes::Exported_Image_File_Type::Exr: return "EXR";
    default: return "PNG";
    }
}

bool file_exists(const std::string& path) { return !path.empty() && app().kio && kio::query(app().kio, path).ok; }

bool destination_linked(const nodes::Node_Render_Destination& d) {
    for (const nodes::Node_Render_Channel& c : d.channels)
        if (!c.links.empty()) return true;
    return false;
}

int64_t shown_row(nodes::Node_Render* r) {
    if (r->rows.empty()) return 0;
    r->export_preview_idx = std::clamp<int64_t>(r->export_preview_idx, 0, int64_t(r->rows.size()) - 1);
    return r->export_preview_idx;
}

int64_t frame_count_of(nodes::Node_Render* r) {
    const auto zero = [](const nodes::Node_Export2_Image_Sizes& s) {
        return s.flipbook_col_row[0].value == 0 && s.flipbook_col_row[1].value == 0 && s.sprite_size[0].value == 0 &&
               s.sprite_size[1].value == 0 && s.flipbook_size[0].value == 0 && s.flipbook_size[1].value == 0;
    };
    if (zero(r->cached_sizes)) r->cached_sizes = r->sizes;
    return std::max<int64_t>(0, export_round(compute_frame_count(r, true)));
}

std::string frame_path(nodes::Node_Render* r, int64_t frame) {
    const int64_t first = r->absolute_frames ? export_round(r->first_frame.value) : 0;
    return get_export_node_filename(&r->node, frame + first, shown_row(r));
}

// The steps still to take under the heading, each on its own line after a
// bullet in the attention colour.
void draw_export_steps(kui::Context* ctx, const kui::Rect& area, std::string_view heading,
                       const std::vector<std::string>& steps) {
    const kui::Style& st = ctx->style;
    kui::Rect at = empty_view_box(ctx, area, "empty_export_view");
    at.y += empty_view_text(ctx, at, heading, st.color(Color_Id::Text_Dim), true);
    const int32_t column = kui::unit_to_pixels(ctx, Unit(16)), gap = st.size(kui::Size_Id::Spacing_X);
    for (const std::string& step : steps) {
        const kui::Rect beside{at.x + column + gap, at.y, std::max(0, at.w - column - gap), at.h};
        const int32_t h = empty_view_text(ctx, beside, step, st.color(Color_Id::Text_Dim), false);
        // The bullet: a dot centred on the step's first line.
        const kui_renderer::Font* font = st.font(kui::Font_Id::Font);
        const int32_t line = font ? int32_t(std::trunc(font->character_height * st.line_height)) : h;
        const int32_t dot = std::max(2, kui::unit_to_pixels(ctx, Unit(5)));
        kui::draw_rect_rounded(ctx, {at.x + (column - dot) / 2, at.y + (line - dot) / 2, dot, dot},
                               st.color(Color_Id::Attention), dot / 2, kui_renderer::All_Corners);
        at.y += h;
    }
}

// No Render node is chosen: every Render node of the graph as a button with
// its kind's icon; a click makes it the active node and brings it to the front.
void render_node_list(kui::Context* ctx, const kui::Rect& area, graph::Context* g,
                      const std::vector<graph::Node*>& renders) {
    kui::Rect at = empty_view_box(ctx, area, "empty_export_view");
    at.y += empty_view_text(
        ctx, at, "Select an Render node to show the preview of:", ctx->style.color(Color_Id::Text_Dim), true);
    const int32_t row = ctx->style.size(kui::Size_Id::Height), spacing = ctx->style.size(kui::Size_Id::Spacing_Y);
    const int32_t bottom = std::max(area.y + area.h, at.y + row);
    kui::layout_push_rect(ctx, {at.x, at.y, at.w, std::min(bottom - at.y, int32_t(renders.size()) * (row + spacing))});
    kui::begin_panel(ctx, "#export_nodes", WF::Square_Corners);
    for (graph::Node* n : renders) {
        kui::layout_row(ctx, {Unit(0)}, {}, true);
        kui::push_id_ptr(ctx, n);
        const std::string_view icon = node_icon(app().graphs.ui_nodes.get(), n);
        const std::string label = !n->label.empty() ? n->label : n->info ? std::string(n->info->label) : std::string();
        if (pressed(kui::button(ctx, label + "###render_node", icon.empty() ? "" : std::string(icon) + "_small",
                                WF::Clickable))) {
            g->active_node_id = n->id;
            if (n->z_index != g->top_z_index) n->z_index = ++g->top_z_index;
        }
        kui::pop_id(ctx);
    }
    kui::end_panel(ctx, WF::Square_Corners);
}

// A message over the image panel with the icon before it.
void panel_message(kui::Context* ctx, const kui::Rect& panel, std::string_view text, kui::Color_Id color) {
    const kui::Style& st = ctx->style;
    kui_renderer::Font* font = st.font(kui::Font_Id::Font);
    const int32_t icon = kui::unit_to_pixels(ctx, Unit(16));
    const int32_t w = std::min(panel.w, int32_t(font ? kui_renderer::measure_text(font, text) : 0) + icon);
    const int32_t line = st.size(kui::Size_Id::Height);
    const kui::Rect r{panel.x + (panel.w - w) / 2, panel.y + (panel.h - line) / 2, w, line};
    kui::draw_icon(ctx, 0, {r.x, r.y, icon, line}, "attention_small", 0);
    kui::draw_text_in_rect(ctx, {r.x + icon, r.y, std::max(0, w - icon), line}, text, st.color(color),
                           kui::Font_Id::Font, 0);
}

// Reads the frame's file when it is not the one loaded, and uploads it.
void load_image(Export_Preview_State* s, nodes::Node_Render* r, const std::string& path) {
    const int64_t row = shown_row(r);
    const uint64_t key = export_preview_key(path, app().exports.last_finish_time);
    if (key == s->loaded_key && row == s->loaded_row) return;
    cs::Context* sim = app().run.loop->simulator;
    kam::Context* assets = app().exports.services->kam ? app().exports.services->kam : sim ? sim->kam_ctx : nullptr;
    if (!assets || !sim) return;
    if (s->request) kam::dispose(s->request);
    s->request = kam::read_file(assets, path, 2, reader_of(r->file_type), kio::Cache_Policy{4096, 1});
    s->loaded_key = key;
    s->loaded_row = row;
    s->failed_path.clear();
    const kam::Status status = s->request ? kam::wait(s->request) : kam::Status::NOT_FOUND;
    const auto* image = status == kam::Status::COMPLETED && s->request
                            ? static_cast<const kam::Image*>(kam::result(s->request))
                            : nullptr;
    if (!image) {
        s->failed_path = path;
        return;
    }
    const kam::Image_Layer* layer = nullptr;
    if (image->layers.size() == 1)
        layer = image->layers[0];
    else
        for (const kam::Image_Layer* l : image->layers)
            if (l && l->name == r->rows[size_t(row)]->dst.name) layer = l;
    if (!layer) return;  // no layer of that destination: nothing new to show
    const cs::Internal_Texture_Format format = texture_format_of(layer->format);
    const uint32_t w = layer->dimensions[0], h = layer->dimensions[1];
    if (format == cs::Internal_Texture_Format::Invalid || w == 0 || h == 0 ||
        layer->data.size() < kam::image_layer_size(layer->format, w, h)) {
        s->failed_path = path;
        return;
    }
    if (s->image_texture.current_handle) cs::delete_texture_chain(s->image_texture);
    if (s->display_texture.current_handle) cs::delete_texture_chain(s->display_texture);
    s->image_texture = cs::make_texture_chain(cs::Texture_Name::External, format, w, h, 0, true,
                                              cs::Texture_Addressing_Mode::Clamp, false, 1);
    s->display_texture = cs::make_texture_chain(cs::Texture_Name::External, cs::Internal_Texture_Format::RGBA16F, w, h,
                                                0, true, cs::Texture_Addressing_Mode::Clamp, false, 1);
    cs::forget_bound_textures(*sim);
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    cs::upload_texture_chain(*sim, s->image_texture, 0, int(w), int(h), 0, layer->data.data());
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The display pass: the chosen channels over the panel's background.
void display_pass(kui::Context* ctx, Export_Preview_State* s, nodes::Node_Render* r) {
    cs::Context* sim = app().run.loop->simulator;
    if (!sim || !s->image_texture.current_handle || !s->display_texture.current_handle) return;
    using cs::Program_Type;
    const Program_Type p = Program_Type::Export_Preview;
    cs::bind_texture_chain(*sim, s->image_texture, 0, 0);
    cs::bind_image_chain(*sim, s->display_texture, 0, 0);
    cs::use_program(*sim, p);
    const int32_t size[2] = {int32_t(s->image_texture.w), int32_t(s->image_texture.h)};
    const std::array<int32_t, 4> channels = export_preview_channels(s->channel_mask);
    const kui_renderer::Color bg = ctx->style.color(Color_Id::Background2);
    const bool is_float = is_float_format(s->image_texture.internal);
    float c[3] = {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f};
    if (!is_float)
        for (float& v : c) v = std::pow(v, 2.2f);
    cs::set_uniform_2i(*sim, p, "size", size);
    cs::set_uniform_4i(*sim, p, "channels", channels.data());
    cs::set_uniform_3f(*sim, p, "bg_color", c);
    cs::set_uniform_bool(*sim, p, "is_gamma_compressed", !is_float);
    cs::set_uniform_bool(*sim, p, "straight_alpha", r->render.common.blend_mode == cs::Blend_Mode::Straight_Alpha);
    cs::dispatch_program(*sim, p, s->image_texture.w, s->image_texture.h, 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    cs::forget_bound_textures(*sim);
}

void draw_display(kui::Context* ctx, const Export_Preview_State* s, const kui::Rect& rect, std::array<double, 2> uv0,
                  std::array<double, 2> uv1) {
    kui_renderer::Renderer& rr = ctx->renderer;
    if (!s->display_texture.current_handle || !rr.backend || !rr.backend->texture_link) return;
    const kui_renderer::Texture_Ref ref = rr.backend->texture_link(rr.ctx, s->display_texture.current_handle);
    if (ref.ok) kui::draw_texture(ctx, rect, ref.id, uv0, uv1, {255, 255, 255, 255});
}

void menu_bar(kui::Context* ctx, const kui::Rect& header, Export_Preview_State* s, nodes::Node_Render* r) {
    kui::push_layout(ctx, header, {0, 0});
    // The check box, the zoom stepper while not fitting, the row picker in
    // what is left, the four channel buttons. Where the header is too narrow
    // for that (a quarter of a 1024-pixel window), the check box takes only
    // what its label needs and the cells close up; a picker left narrower
    // than two rows' height is left out rather than drawn under its
    // neighbours.
    const kui::Style& st = ctx->style;
    const int32_t check_full = kui::unit_to_pixels(ctx, Unit(110));
    const int32_t check_needed = std::min(check_full, -checkbox_cell(ctx, "Scale to Fit").pixels);
    bool show_stepper = !r->scale_to_fit;
    int32_t stepper = show_stepper ? kui::unit_to_pixels(ctx, Unit(95)) : 0;
    const int32_t channel = kui::unit_to_pixels(ctx, Unit(26));
    const int32_t spacing = st.size(kui::Size_Id::Spacing_X);
    const int32_t min_picker = 2 * st.size(kui::Size_Id::Height);
    const auto picker_room = [&](int32_t check, int32_t gap) {
        const int32_t cells = show_stepper ? 7 : 6;
        return header.w - check - stepper - 4 * channel - (cells - 1) * gap;
    };
    int32_t check = check_full;
    bool close_up = false;
    if (picker_room(check, spacing) < min_picker) check = check_needed;
    if (picker_room(check, spacing) < min_picker) close_up = true;
    // Narrower still (the window at its smallest), the check box keeps its
    // box alone (its tooltip names it) and the zoom stepper gives way down to
    // its buttons and value, or is left out (the wheel over the image still
    // zooms), so that the four channel buttons stay whole on the header.
    bool box_only = false;
    if (picker_room(check, 0) < 0) {
        box_only = true;
        check = std::min(check, -checkbox_cell(ctx, "").pixels);
        const int32_t tight_stepper = 2 * kui::unit_to_pixels(ctx, Unit(22)) +
                                      int32_t(kui::text_width("100%", st.font(kui::Font_Id::Font))) +
                                      2 * st.size(kui::Size_Id::Padding_X) + 2;
        if (show_stepper) stepper = std::max(std::min(stepper, tight_stepper), stepper + picker_room(check, 0));
        if (show_stepper && picker_room(check, 0) < 0) {
            show_stepper = false;
            stepper = 0;
        }
    }
    const bool picker = picker_room(check, close_up ? 0 : spacing) >= min_picker;
    if (close_up) kui::push_size(ctx, kui::Size_Id::Spacing_X, Unit(0));
    std::vector<Unit> widths{Unit(-check)};
    if (show_stepper) widths.push_back(Unit(-stepper));
    widths.push_back(picker ? Unit(0) : Unit(-std::max(1, picker_room(check, close_up ? 0 : spacing))));
    for (int i = 0; i < 4; i++) widths.push_back(Unit(-channel));
    const Unit heights[] = {Unit(0)};
    kui::layout_row(ctx, std::span<const Unit>(widths), heights, true);
    kui::checkbox(ctx, box_only ? "##Scale to Fit" : "Scale to Fit", &r->scale_to_fit, "", {}, 0);
    kui::tooltip(ctx, "Scales up the preview to fit the available space", "", false, false);
    if (!r->scale_to_fit && !(r->display_scale_multiplier > 0)) r->display_scale_multiplier = 100;
    if (show_stepper) {
        kui::scaling_factor_stepper(ctx, "##display_scale_multiplier", &r->display_scale_multiplier, 0.001, 500);
    }
    // The row shown: its destination's name.
    if (r->rows.empty() || !picker) {
        kui::layout_next(ctx);
    } else {
        std::vector<std::string_view> views;
        for (const auto& row : r->rows) views.push_back(row->dst.name);
        int row = int(shown_row(r));
        if (kui::dropdown(ctx, "#row_selector", &row, views, Unit(), WF::Clickable) & kui::Dropdown_Bit::Changed)
            r->export_preview_idx = row;
    }
    const bool ctrl = ctx->io.modifiers & kui::bit(kui::Modifier_Key::Ctrl);
    static constexpr std::pair<std::string_view, uint32_t> buttons[] = {
        {"R", CHANNEL_R}, {"G", CHANNEL_G}, {"B", CHANNEL_B}, {"A", CHANNEL_A}};
    for (const auto& [label, bit] : buttons) {
        const bool on = s->channel_mask & bit;
        kui::push_color(ctx, Color_Id::Widget, ctx->style.color(on ? Color_Id::Accent : Color_Id::Background3));
        if (pressed(kui::button(ctx, label, "", WF::Align_Center)))
            s->channel_mask = export_preview_channel_click(s->channel_mask, bit, ctrl);
        kui::pop_color(ctx);
    }
    if (close_up) kui::pop_size(ctx);
    kui::pop_layout(ctx);
}

void transport(kui::Context* ctx, Export_Preview_State* s, int64_t count) {
    kui::layout_row(ctx,
                    {Unit(26), Unit(26), Unit(26), Unit(26), Unit(26), Unit(26), Unit(26), Unit(80), Unit(0), Unit(80)},
                    {Unit(kui::Size_Id::Height)}, true);
    kui::push_color(ctx, Color_Id::Widget, {0, 0, 0, 0});
    // The buttons that perform a command, then the two toggles.
    struct Transport_Button {
        std::string_view id, icon, command, tooltip;
    };
    const Transport_Button buttons[] = {
        {"##start", "timeline_start", "first-export-frame", "Go To Start"},
        {"##backward", "timeline_backward", "previous-export-frame", "Previous Frame"},
        {"##play/pause", s->playing ? "pause_timeline" : "play_timeline", "pause", {}},
        {"##forward", "timeline_forward", "next-export-frame", "Next Frame"},
        {"##end", "timeline_end", "last-export-frame", "Go To End"},
    };
    for (const Transport_Button& b : buttons) {
        if (pressed(kui::button(ctx, b.id, b.icon, WF::Align_Center))) kui::perform_shortcut(ctx, b.command);
        if (b.tooltip.empty())
            kui::shortcut_key_label(ctx, b.command, {});
        else
            kui::tooltip(ctx, b.tooltip, "", false, false);
    }
    struct Transport_Toggle {
        std::string_view id, icon_off, icon_on, tooltip;
        bool* value;
    };
    const Transport_Toggle toggles[] = {
        {"##toggle_loop", "loop_timeline", "loop_timeline_active", "Toggle Loop", &s->loop},
        {"##toggle_skip_frames", "timeline_skip_frames", "timeline_skip_frames_active",
         "Frames will be skipped if they can't be loaded fast enough to maintain realtime playback", &s->skip_frames},
    };
    for (const Transport_Toggle& t : toggles) {
        if (pressed(kui::button(ctx, t.id, *t.value ? t.icon_on : t.icon_off, WF::Align_Center))) *t.value = !*t.value;
        kui::tooltip(ctx, t.tooltip, "", false, false);
    }
    kui::pop_color(ctx);
    const kui::Style& st = ctx->style;
    // The frame, typed or dragged, within the export's frames.
    double frame = double(s->frame);
    if (kui::number_field(ctx, "#current_frame", &frame, 0, double(std::max<int64_t>(count - 1, 0)),
                          kui_string_conversion::runtime_format_converter("%.0f", "f"), 0) &
        kui::Interaction_Bit::Changed) {
        s->frame = std::clamp<int64_t>(int64_t(std::llround(frame)), 0, std::max<int64_t>(count - 1, 0));
        s->playing = false;
    }
    // The scrubber: the export's frames on a ruler across the whole width; a
    // press or drag sets the frame from the pointer.
    const kui::Rect ruler = kui::layout_next(ctx);
    kui::draw_rect(ctx, ruler, st.color(Color_Id::Background3));
    if (count > 0 && ruler.w > 0 && st.scale > 0) {
        double offset = 0;
        double frame_width = double(ruler.w) / double(count) / st.scale;
        kui::push_id_label(ctx, "#export_preview_timeruler");
        kui::layout_push_rect(ctx, ruler);
        kui_graph_timeline::time_ruler(ctx, &offset, &frame_width);
        kui::pop_id(ctx);
    }
    const kui::Id id = kui::get_id(ctx, "#export_preview_timeruler");
    const kui::Interaction in = kui::widget_interaction(ctx, id, ruler, 0);
    if (count > 0) {
        kui::draw_position_marker(ctx, double(s->frame) / double(count), ruler);
        if (ctx->active_id == id && ruler.w > 0) {
            if (in & kui::Interaction_Bit::Activated) {
                s->resume_after_scrub = s->playing;
                s->playing = false;
            }
            const double offset = double(ctx->io.mouse_pos[0] - ruler.x);
            s->frame = std::clamp<int64_t>(int64_t(offset * double(count) / double(ruler.w)), 0, count - 1);
        }
        if (in & kui::Interaction_Bit::Deactivated) {
            s->playing = s->resume_after_scrub;
            s->resume_after_scrub = false;
        }
    }
    kui::number_field(ctx, "#fps", &s->fps, 1, 999, kui_string_conversion::runtime_format_converter("%.0f", "fps"), 0);
}

// The commands of the tab; the first performed in the frame acts.
void take_commands(kui::Context* ctx, Export_Preview_State* s, int64_t count) {
    const int64_t last = std::max<int64_t>(count - 1, 0);
    if (kui::command_triggered(ctx, "pause"))
        s->playing = !s->playing;
    else if (kui::command_triggered(ctx, "previous-export-frame"))
        s->playing = false, s->frame = std::max<int64_t>(s->frame - 1, 0);
    else if (kui::command_triggered(ctx, "next-export-frame"))
        s->playing = false, s->frame = std::min(s->frame + 1, last);
    else if (kui::command_triggered(ctx, "reset"))
        s->frame = 0;
    else if (kui::command_triggered(ctx, "first-export-frame"))
        s->playing = false, s->frame = 0;
    else if (kui::command_triggered(ctx, "last-export-frame"))
        s->playing = false, s->frame = last;
}

}  // namespace

void export_preview_release(Export_Preview_State* s) {
    if (s->request) kam::dispose(s->request);
    s->request = nullptr;
    s->loaded_key = 0;
    s->loaded_row = -1;
    s->failed_path.clear();
    if (s->image_texture.current_handle) cs::delete_texture_chain(s->image_texture);
    if (s->display_texture.current_handle) cs::delete_texture_chain(s->display_texture);
    s->image_texture = {};
    s->display_texture = {};
}

bool export_preview_advance(Export_Preview_State* s, double now, int64_t count) {
    const double dt = s->last_time > 0 ? now - s->last_time : 0.0;
    s->last_time = now;
    if (!s->playing || count <= 0) return false;
    const double step = 1.0 / std::max(s->fps, 1.0);
    s->countdown -= dt;
    while (s->countdown < 0) {
        s->frame += 1;
        if (s->frame >= count) {
            s->frame = 0;
            if (!s->loop) s->playing = false;
        }
        if (!s->skip_frames) {
            s->countdown = std::max(s->countdown + step, 0.0);
            break;
        }
        s->countdown += step;
    }
    return true;
}

uint32_t export_preview_channel_click(uint32_t mask, uint32_t bit, bool ctrl) {
    if (ctrl) return mask ^ bit;
    return mask == bit ? 15u : bit;
}

std::array<int32_t, 4> export_preview_channels(uint32_t mask) {
    for (int32_t c = 0; c < 4; c++)
        if (mask == (1u << c)) return {c, c, c, -1};
    std::array<int32_t, 4> out{};
    for (int32_t c = 0; c < 4; c++) out[size_t(c)] = (mask & (1u << c)) ? c : -1;
    return out;
}

kui::Rect export_preview_fit(bool scale_to_fit, double multiplier_percent, std::array<int32_t, 2> image,
                             const kui::Rect& rect) {
    if (image[0] <= 0 || image[1] <= 0 || rect.w <= 0 || rect.h <= 0) return {rect.x, rect.y, 0, 0};
    double w = scale_to_fit ? image[0] * 10000.0 : std::trunc(image[0] * multiplier_percent / 100.0);
    double h = scale_to_fit ? image[1] * 10000.0 : std::trunc(image[1] * multiplier_percent / 100.0);
    if (w > rect.w || h > rect.h) {
        const double k = std::min(rect.w / w, rect.h / h);
        w = std::trunc(w * k);
        h = std::trunc(h * k);
    }
    const int32_t iw = int32_t(std::max(w, 0.0)), ih = int32_t(std::max(h, 0.0));
    return {rect.x + (rect.w - iw) / 2, rect.y + (rect.h - ih) / 2, iw, ih};
}

uint64_t export_preview_key(std::string_view path, double finish_time) {
    uint64_t h = kui::fnv_offset_basis;
    for (char c : path) h = (h ^ uint8_t(c)) * kui::fnv_prime;
    uint8_t bytes[8];
    std::memcpy(bytes, &finish_time, 8);
    for (uint8_t b : bytes) h = (h ^ b) * kui::fnv_prime;
    return h;
}

std::vector<std::string> export_preview_steps(nodes::Node_Render* r) {
    std::vector<std::string> steps;
    if (r->directory.empty()) steps.emplace_back("Set a directory on the Render node");
    const std::string first = r->rows.empty() ? std::string() : frame_path(r, 0);
    if (!file_exists(first)) {
        if (r->rows.empty())
            steps.emplace_back("Add render pass on Render node");
        else if (destination_linked(r->rows[size_t(shown_row(r))]->dst))
            steps.emplace_back("Click the Export Now button on the Render node");
        else
            steps.emplace_back("Link source outputs to " + r->rows[size_t(shown_row(r))]->dst.name +
                               " inputs on Render node's render passes");
    }
    return steps;
}

nodes::Node_Render* export_preview_node(graph::Context* g) {
    if (!g) return nullptr;
    if (graph::Node* a = g->active_node_id ? graph::find_node_by_id_recursive(g, g->active_node_id) : nullptr)
        if (graph::node_is_kind(a, "Node_Render")) return graph::node_data<nodes::Node_Render>(a);
    graph::Node* n = graph::find_single_render_node(g);
    return n ? graph::node_data<nodes::Node_Render>(n) : nullptr;
}

void ui_export_preview(kui::Context* ctx, const kui::Rect& header, Export_Preview_State* s) {
    // The rectangle the caller queued, else the rest of the caller's layout.
    const kui::Layout& l = ctx->layout_stack.back();
    const kui::Rect area =
        l.rect_buf_len > 0 ? kui::layout_next(ctx)
                           : kui::Rect{l.body.x, l.body.y + l.next_row, l.body.w, std::max(0, l.body.h - l.next_row)};
    Project* p = app().current;
    graph::Context* g = p ? p->graph : nullptr;
    nodes::Node_Render* r = export_preview_node(g);
    const kui::Style& st = ctx->style;
    if (!r) {
        std::vector<graph::Node*> renders;
        if (g)
            for (graph::Node* n : g->nodes)
                if (graph::node_is_kind(n, "Node_Render")) renders.push_back(n);
        if (renders.empty())
            draw_export_steps(ctx, area, "To enable the export preview please do the following on the node graph:",
                              {"Create a \"Render\" node and attach a Camera and Scene"});
        else
            render_node_list(ctx, area, g, renders);
        return;
    }
    const int64_t count = frame_count_of(r);
    take_commands(ctx, s, count);
    menu_bar(ctx, header, s, r);
    const std::vector<std::string> steps = export_preview_steps(r);
    if (!steps.empty()) {
        draw_export_steps(ctx, area, "To enable the export preview please do the following actions:", steps);
        return;
    }
    // The image panel over the transport line.
    const int32_t line = kui::unit_to_pixels(ctx, Unit(kui::Size_Id::Height));
    kui::layout_push_rect(ctx, area);
    kui::splitter(ctx, "#main_line_timeline_split", -double(line), true, nullptr, true);
    const kui::Rect panel = kui::layout_next(ctx);
    const kui::Rect transport_line = kui::layout_next(ctx);
    const auto transport_row = [&] {
        kui::layout_push_rect(ctx, transport_line);
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        transport(ctx, s, count);
        kui::pop_layout(ctx);
    };
    // The image panel: a toolkit panel of its own, so the wheel over the
    // image reaches it and its clipping keeps the image inside.
    constexpr kui::Widget_Flags panel_flags = WF::No_Content_Padding | WF::No_Background | WF::No_Vertical_Scrollbar |
                                              WF::No_Horizontal_Scrollbar | WF::Square_Corners;
    kui::layout_push_rect(ctx, panel);
    kui::begin_panel(ctx, "#export_preview_panel", panel_flags);
    kui::draw_rect(ctx, panel, st.color(Color_Id::Background2));
    if (export_running()) {
        panel_message(ctx, panel, "Waiting for export to finish...", Color_Id::Text_Dim);
        s->last_time = ctx->current_time;
        kui::end_panel(ctx, panel_flags);
        transport_row();
        return;
    }
    if (export_preview_advance(s, ctx->current_time, count)) app().run.loop->frame_request = true;
    s->frame = std::clamp<int64_t>(s->frame, 0, std::max<int64_t>(count - 1, 0));
    const bool flipbook = r->export_mode == nodes::Export_Image_Mode::Flipbook;
    const std::string path = frame_path(r, flipbook ? 0 : s->frame);
    load_image(s, r, path);
    if (!s->failed_path.empty()) {
        panel_message(ctx, panel, " Could not load image file '" + s->failed_path + "'", Color_Id::Text);
    } else if (s->image_texture.current_handle) {
        display_pass(ctx, s, r);
        const std::array<int32_t, 2> size{int32_t(s->image_texture.w), int32_t(s->image_texture.h)};
        const double percent = r->display_scale_multiplier > 0 ? r->display_scale_multiplier : 100.0;
        kui::Rect shown{}, sheet_shown{};
        if (flipbook) {
            const int64_t cols = std::max<int64_t>(1, export_round(r->cached_sizes.flipbook_col_row[0].value));
            const int64_t rows = std::max<int64_t>(1, export_round(r->cached_sizes.flipbook_col_row[1].value));
            kui::layout_push_rect(ctx, panel);
            kui::splitter(ctx, "#frame_preview_split", 0.5, false, nullptr, false);
            const kui::Rect left = kui::layout_next(ctx);
            const kui::Rect right = kui::layout_next(ctx);
            const kui::Rect sheet = export_preview_fit(r->scale_to_fit, percent, size, left);
            draw_display(ctx, s, sheet, {0, 0}, {1, 1});
            const int64_t cx = s->frame % cols, cy = (s->frame / cols) % rows;
            const kui::Rect cell{sheet.x + int32_t(sheet.w * cx / cols), sheet.y + int32_t(sheet.h * cy / rows),
                                 int32_t(sheet.w / cols), int32_t(sheet.h / rows)};
            kui::draw_rect_outline(ctx, cell, st.color(Color_Id::Accent));
            kui::draw_text_in_rect(ctx, cell, std::to_string(s->frame), st.color(Color_Id::Text), kui::Font_Id::Font,
                                   WF::Align_Center);
            // A click on a cell of the sheet selects its frame.
            const kui::Id sheet_id = kui::get_id(ctx, "#frame_selector");
            if ((kui::widget_interaction(ctx, sheet_id, sheet, 0) & kui::Interaction_Bit::Clicked) && sheet.w > 0 &&
                sheet.h > 0) {
                const int64_t x = std::clamp<int64_t>((ctx->io.mouse_pos[0] - sheet.x) * cols / sheet.w, 0, cols - 1);
                const int64_t y = std::clamp<int64_t>((ctx->io.mouse_pos[1] - sheet.y) * rows / sheet.h, 0, rows - 1);
                s->frame = std::clamp<int64_t>(y * cols + x, 0, std::max<int64_t>(count - 1, 0));
                s->playing = false;
            }
            const std::array<int32_t, 2> cell_size{int32_t(size[0] / cols), int32_t(size[1] / rows)};
            shown = export_preview_fit(r->scale_to_fit, percent, cell_size, right);
            sheet_shown = sheet;
            draw_display(ctx, s, shown, {double(cx) / cols, double(cy) / rows},
                         {double(cx + 1) / cols, double(cy + 1) / rows});
        } else {
            shown = export_preview_fit(r->scale_to_fit, percent, size, panel);
            draw_display(ctx, s, shown, {0, 0}, {1, 1});
        }
        // The wheel over the image zooms it.
        const bool over_image =
            kui::mouse_over_rect(ctx, shown) || (flipbook && kui::mouse_over_rect(ctx, sheet_shown));
        if (over_image && ctx->io.scroll_delta[1] != 0) {
            r->display_scale_multiplier = std::clamp(percent * (1 + 0.005 * ctx->io.scroll_delta[1]), 0.1, 500.0);
            ctx->io.scroll_delta[1] = 0;
        }
    }
    kui::end_panel(ctx, panel_flags);
    transport_row();
}

}  // namespace cindrova2
