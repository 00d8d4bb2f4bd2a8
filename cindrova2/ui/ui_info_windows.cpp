// The information windows ("3rd Party Licenses", "Release Notes", "Project
// Notes", "About"), each shown only once something opened it by its title,
// and the opening of a window by title.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/embedded.h"
#include "cindrova2/app/app.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/draw.h"
#include "kui/formatted_text.h"
#include "kui/labels.h"
#include "kui/renderer/backend.h"
#include "kui/renderer/renderer.h"
#include "kui/widgets.h"
#include "kui/windows.h"

extern const base::Embedded_File cindrova2_ui_texts_files[];
extern const size_t cindrova2_ui_texts_file_count;

namespace cindrova2 {

namespace {

using namespace ui_names;

constexpr kui::Widget_Flags info_window = WF::Large_Radius | WF::No_Create;

std::string_view built_in_text(std::string_view name) {
    for (size_t i = 0; i < cindrova2_ui_texts_file_count; i++)
        if (name == cindrova2_ui_texts_files[i].path)
            return {reinterpret_cast<const char*>(cindrova2_ui_texts_files[i].data), cindrova2_ui_texts_files[i].size};
    return {};
}

// A full-size scrolling panel on Background3 with a rounded outline.
template <typename Body>
void outlined_panel(kui::Context* ctx, std::string_view id, kui::Widget_Flags flags, Body body) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {Unit(-ctx->layout_stack.back().body.h)}, true);
    const kui::Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, r);
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background3));
    kui::begin_panel(ctx, id, flags);
    kui::pop_color(ctx);
    body();
    kui::end_panel(ctx, 0);
    kui::draw_rect_rounded_outline(ctx, r, st.color(Color_Id::Background3), st.size(Size_Id::Corner_Radius),
                                   kui_renderer::All_Corners);
}

void licenses_window(kui::Context* ctx) {
    const korvane_profiler::Zone zone("UI: Licenses", CINDROVA_HERE);
    if (!kui::begin_window(ctx, "3rd Party Licenses", {0, 0, 700, 600}, info_window | WF::Resizable)) return;
    outlined_panel(ctx, "#release_notes_body", WF::Square_Corners, [&] {
        kui::push_font(ctx, Font_Id::Font, ctx->style.font(Font_Id::Font_Mono));
        kui::layout_row(ctx, {Unit(0)}, {}, true);
        kui::text_wrapped(ctx, built_in_text("third_party_licenses.txt"), Font_Id::Font);
        kui::pop_font(ctx);
    });
    kui::end_window(ctx);
}

void release_notes_window(kui::Context* ctx) {
    const korvane_profiler::Zone zone("UI: Release Notes", CINDROVA_HERE);
    if (!kui::begin_window(ctx, "Release Notes", {}, info_window | WF::Auto_Size)) return;
    kui::layout_row(ctx, {Unit(1)}, {Unit(2)}, true);
    kui::layout_next(ctx);
    // 600 units high, or what the screen leaves below the title (a 640-pixel
    // window): the notes scroll inside, the window stays whole on screen.
    const kui::Style& st = ctx->style;
    const int32_t chrome = st.size(Size_Id::Title_Height) + 2 * st.size(Size_Id::Content_Padding_Y) +
                           2 * st.size(Size_Id::Spacing_Y) + kui::unit_to_pixels(ctx, Unit(2));
    const int32_t body_h = std::max(kui::unit_to_pixels(ctx, Unit(100)),
                                    std::min(kui::unit_to_pixels(ctx, Unit(600)),
                                             ctx->window_bounds.h - chrome - kui::unit_to_pixels(ctx, Unit(24))));
    kui::layout_row(ctx, {Unit(53), Unit(10), Unit(600)}, {Unit(-body_h)}, true);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::layout_row(ctx, {Unit(0)}, {Unit(58)}, true);
    kui::draw_icon(ctx, 0, kui::layout_next(ctx), "release_notes_logo", 0);
    kui::pop_layout(ctx);
    kui::layout_next(ctx);
    const kui::Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, r);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    outlined_panel(ctx, "#release_notes_body", WF::Square_Corners,
                   [&] { kui::formatted_text_link(ctx, built_in_text("release_notes.md")); });
    kui::pop_layout(ctx);
    kui::end_window(ctx);
}

void project_notes_window(kui::Context* ctx) {
    const korvane_profiler::Zone zone("UI: Project Notes", CINDROVA_HERE);
    if (!kui::begin_window(ctx, "Project Notes", {0, 0, 550, 550}, info_window | WF::Resizable)) return;
    outlined_panel(ctx, "#text-panel", 0, [&] {
        kui::push_size(ctx, Size_Id::Spacing_Y, Unit(4));
        // A "project://" link of the notes opens that project (after the
        // unsaved-changes question); the toolkit acts on the other links.
        std::string clicked;
        if (app().current) clicked = kui::formatted_text_link(ctx, app().current->settings.notes_text);
        if (!clicked.empty()) open_project(clicked);
        kui::pop_size(ctx);
    });
    kui::end_window(ctx);
}

// The About window's background picture, decoded on the first frame the
// window shows and destroyed with the window's state.
struct About_State {
    kui_renderer::Texture* background = nullptr;
};

void about_background(kui::Context* ctx) {
    kui_renderer::Renderer& r = ctx->renderer;
    auto [state, created] =
        kui::get_state_object_by_id<About_State>(ctx, kui::get_id(ctx, "About"), [](kui::Context* c, void* p) {
            auto* s = static_cast<About_State*>(p);
            if (s->background && c->renderer.backend)
                c->renderer.backend->texture_destroy(c->renderer.ctx, s->background);
            s->background = nullptr;
        });
    if (created && r.backend) {
        const std::string_view png = built_in_text("about_background.png");
        state->background = kui_renderer::create_image_from_kam_image_layer(
            &r, {reinterpret_cast<const uint8_t*>(png.data()), png.size()}, "About: Background", CINDROVA_HERE);
    }
    const kui::Rect* clip = kui::current_clip(ctx);
    if (!state->background || !clip || !r.backend) return;
    const kui_renderer::Texture_Ref ref = r.backend->texture_reference(r.ctx, state->background);
    if (!ref.ok) return;
    // The picture starts a third of the way down; the clip cuts off its foot.
    kui::draw_texture(ctx, {clip->x, clip->y + clip->h / 3, clip->w, clip->h}, ref.id, {0, 0}, {1, 1},
                      {0xff, 0xff, 0xff, 0xff});
}

void about_window(kui::Context* ctx) {
    const korvane_profiler::Zone zone("UI: About Window", CINDROVA_HERE);
    if (!kui::begin_window(ctx, "About", {}, info_window | WF::Auto_Size)) return;
    const kui::Style& st = ctx->style;
    about_background(ctx);
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(16));
    kui::layout_row(ctx, {Unit(350), Unit(80)}, {Unit(40)}, true);
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Large_Bold));
    kui::Rect name = kui::layout_next(ctx);
    name.x -= kui::unit_to_pixels(ctx, Unit(8));
    kui::layout_push_rect(ctx, name);
    kui::label(ctx, "Cindrova\u2122", "logo");
    kui::pop_font(ctx);
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small));
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "v" + version_text(), st.color(Color_Id::Text_Dim), Font_Id::Font,
                           WF::Align_Right);
    kui::pop_font(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    const About_Texts& texts = about_texts();
    kui::text_wrapped(ctx, texts.tagline, Font_Id::Font2_Bold);
    kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
    kui::text_wrapped(ctx, texts.vision, Font_Id::Font2);
    kui::text_wrapped(ctx, texts.description, Font_Id::Font2);
    kui::text_wrapped(ctx, texts.notice, Font_Id::Font_Small);
    kui::pop_color(ctx);
    kui::layout_row(ctx, {Unit(0), Unit(124)}, {Unit(33)}, true);
    kui::layout_next(ctx);
    kui::push_font(ctx, Font_Id::Font_Bold, st.font(Font_Id::Font2_Bold));
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font2_Bold));
    kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Accent));
    if (kui::button(ctx, "Close", "", WF::Align_Center | WF::Clickable) & kui::Interaction_Bit::Pressed)
        kui::current_window(ctx)->open = false;
    kui::pop_color(ctx);
    kui::pop_font(ctx);
    kui::pop_font(ctx);
    kui::pop_size(ctx);
    kui::end_window(ctx);
}

}  // namespace

const About_Texts& about_texts() {
    static const About_Texts texts{
        "Real-time volumetric fluids, simulated and drawn on a GPU.",
        "We want every artist to see smoke, fire and explosions move while they shape them, instead of waiting for a "
        "render farm to tell them hours later what they made.",
        "Cindrova builds a scene as a node graph, turns it into a voxel fluid simulation on the GPU and ray-marches "
        "the result in the viewport as it runs. Image sequences, flipbooks, VDB volumes and particle caches are "
        "exported straight from the graph, with the lights and cameras of that scene.",
        "(c) 2021-26 Cindrova team.",
    };
    return texts;
}

void open_requested_window(kui::Context* ctx) {
    std::string& title = app().window_to_open;
    if (title.empty()) return;
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, title), 0);
    w->open = true;
    w->z_index = ++ctx->top_z_index;
    w->rect = {0, 0, 0, 0};
    w->panel.content_size = {0, 0};
    w->pending_position = true;
    w->pending_anchor = kui::Anchor::Center;
    w->pending_offset = {0, 0};
    title.clear();
}

void ui_information_windows(kui::Context* ctx) {
    licenses_window(ctx);
    release_notes_window(ctx);
    project_notes_window(ctx);
    about_window(ctx);
}

}  // namespace cindrova2
