// The home screen: starting a new project or opening one, the recent
// projects as a grid of cards, newest first, each with the project's
// thumbnail, its name and how long ago the file changed, and the templates
// shipped beside the program, which open as untitled projects.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "cindrova2/serialize/serialize.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "kio/kio.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/renderer/renderer.h"
#include "kui/strings.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

// Cards whose thumbnails are read in one frame; the others wait.
constexpr int THUMBNAILS_PER_FRAME = 2;

struct Card_Thumbnail {
    bool read = false;
    kui_atlas::Picture picture;  // no texture: the project has no preview
};

// The thumbnails of the cards shown, by project path, and the templates
// found when the home screen opened. The thumbnails own textures: they are
// freed when the project panels come back and when the UI ends.
struct Home_Thumbnails {
    std::map<std::string, Card_Thumbnail, std::less<>> by_path;
    int reads_this_frame = 0;
    int64_t frame = -1;
    bool templates_listed = false;
    std::vector<std::string> templates;
};

void free_textures(kui::Context* ctx, Home_Thumbnails* t) {
    kui_renderer::Renderer& r = ctx->renderer;
    for (auto& [path, thumbnail] : t->by_path)
        if (thumbnail.picture.texture && r.backend) r.backend->texture_destroy(r.ctx, thumbnail.picture.texture);
    t->by_path.clear();
    t->templates_listed = false;
    t->templates.clear();
}

Home_Thumbnails* thumbnails(kui::Context* ctx) {
    auto [t, created] = kui::get_state_object_by_id<Home_Thumbnails>(
        ctx, kui::get_id(ctx, "#home_screen_thumbnails"),
        [](kui::Context* c, void* p) { free_textures(c, static_cast<Home_Thumbnails*>(p)); });
    (void)created;
    return t;
}

// The preview stored in the project file, read once per path; a file that
// is missing, foreign or without a preview shows the placeholder.
const kui_atlas::Picture* project_thumbnail(kui::Context* ctx, std::string_view path) {
    Home_Thumbnails* t = thumbnails(ctx);
    if (t->frame != ctx->current_frame) t->frame = ctx->current_frame, t->reads_this_frame = 0;
    auto found = t->by_path.find(path);
    if (found == t->by_path.end()) found = t->by_path.emplace(std::string(path), Card_Thumbnail{}).first;
    Card_Thumbnail& c = found->second;
    if (!c.read && t->reads_this_frame < THUMBNAILS_PER_FRAME && app().kio) {
        t->reads_this_frame++;
        c.read = true;
        serialize::Thumbnail_Slot slot;
        slot.path = std::string(path);
        serialize::thumbnail_preview_read_from_file(app().kio, slot);
        const serialize::Thumbnail_Preview& p = slot.preview;
        if (!p.image.empty() && p.columns > 0 && p.rows > 0) {
            std::array<int32_t, 2> size{};
            c.picture.texture = kui_renderer::create_image_from_kam_image_layer(
                &ctx->renderer, p.image, "Home: Thumbnail", CINDROVA_HERE, base::context_allocator(), &size);
            c.picture.width = size[0];
            c.picture.height = size[1];
            c.picture.frame_count = int32_t(std::max<uint32_t>(p.frame_count, 1));
            c.picture.frame_rate = p.frame_rate > 0 ? p.frame_rate : 60;
            c.picture.columns = int32_t(p.columns);
            c.picture.rows = int32_t(p.rows);
            if (c.picture.texture && (size[0] <= 0 || size[1] <= 0)) {
                ctx->renderer.backend->texture_destroy(ctx->renderer.ctx, c.picture.texture);
                c.picture.texture = nullptr;
            }
        }
        serialize::thumbnail_preview_destroy(slot.preview);
    }
    return c.picture.texture ? &c.picture : nullptr;
}

// How long ago the file changed; empty when it cannot be read.
std::string modified_text(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return {};
    const int64_t distance =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::filesystem::file_time_type::clock::now() - written)
            .count();
    return kui::time_distance_to_string(distance);
}

// One project card in the next grid cell: the thumbnail (or a plain
// placeholder), the name and the time text. True when clicked.
bool project_card(kui::Context* ctx, const std::string& path, bool with_time) {
    const kui::Style& st = ctx->style;
    const kui::Rect cell = kui::layout_next(ctx);
    const std::string time = with_time ? modified_text(path) : std::string();
    kui::push_layout(ctx, cell, {0, 0});
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    const int32_t text_rows = time.empty() ? 1 : 2;
    const int32_t image_h = cell.h - kui::unit_to_pixels(ctx, Unit(5)) - text_rows * kui::unit_to_pixels(ctx, Unit(20));
    kui::layout_row(ctx, {Unit(0)}, {Unit(-std::max(image_h, 1))}, true);
    const kui::Rect image = kui::layout_next(ctx);
    kui::push_id_label(ctx, path);
    const kui::Id id = kui::get_id(ctx, "#card");
    const kui::Interaction in = kui::widget_interaction(ctx, id, image, 0);
    if (const kui_atlas::Picture* picture = project_thumbnail(ctx, path)) {
        kui::draw_thumbnail_cropped(ctx, picture, image, id, 0);
    } else {
        kui::draw_rect_rounded(ctx, image, st.color(Color_Id::Background4), st.size(Size_Id::Corner_Radius),
                               kui_renderer::All_Corners);
        kui::draw_icon(ctx, 0, image, "file_logo_large", 0);
    }
    kui::draw_widget_highlight(ctx, id, image, 0);
    kui::pop_id(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(5)}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(20)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), path_last_element(path), st.color(Color_Id::Text), Font_Id::Font,
                           0);
    if (!time.empty())
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), time, st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    return (in & kui::Interaction_Bit::Clicked) && ctx->io.mouse_released == kui::bit(kui::Mouse_Button::Left);
}

// The files of the templates folder, in listing order.
const std::vector<std::string>& templates(kui::Context* ctx) {
    Home_Thumbnails* t = thumbnails(ctx);
    if (!t->templates_listed && app().kio) {
        t->templates_listed = true;
        const kio::List_Result list = kio::list(app().kio, "exe://templates");
        if (list.ok)
            for (const kio::Ent& e : list.ents)
                if (e.kind == kio::Ent_Kind::FILE) t->templates.push_back("exe://templates/" + e.name);
    }
    return t->templates;
}

// A template opens as a new, untitled project: saving asks for a file.
void open_template(const std::string& path) {
    const auto open = [path] {
        if (open_project_internal(path)) app().current->path.clear();
    };
    if (!project_has_changes(app().current)) open();
    else ask_unsaved_changes(open);
}

// A heading and a grid of cards, which the caller draws with the card
// procedure it is handed (true when that card was clicked).
template <typename Each> void card_grid(kui::Context* ctx, std::string_view heading, Each each) {
    kui::layout_row(ctx, {Unit(0)}, {Unit(50)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), heading, ctx->style.color(Color_Id::Text), Font_Id::Font_Large,
                           0);
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(40));
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(40));
    kui::layout_adaptive_grid(ctx, Unit(340), Unit(254));
    each([ctx](const std::string& path, bool with_time) {
        if (kui::next_rect_visible(ctx, Unit(0), Unit(320))) return project_card(ctx, path, with_time);
        kui::layout_next(ctx);
        return false;
    });
    kui::pop_size(ctx);
    kui::pop_size(ctx);
}

}  // namespace

void home_screen(kui::Context* ctx) {
    const kui::Style& st = ctx->style;
    const kui::Rect area = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, area);
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background2));
    kui::begin_panel(ctx, "#home_screen", WF::Square_Corners | WF::No_Horizontal_Scrollbar);
    kui::pop_color(ctx);
    const kui::Rect body = ctx->layout_stack.back().body;
    const int32_t margin = kui::unit_to_pixels(ctx, Unit(60));
    kui::push_layout(
        ctx, {body.x + margin, body.y + kui::unit_to_pixels(ctx, Unit(40)), std::max(body.w - 2 * margin, 1), body.h},
        {0, 0});
    // Starting: a new project (asking first about unsaved changes) or one from a file.
    kui::layout_row(ctx, {Unit(160), Unit(160)}, {Unit(Size_Id::Height)}, true);
    if (pressed(kui::accent_button(ctx, "New Project", "", 0))) {
        if (!project_has_changes(app().current)) new_project(true);
        else
            ask_unsaved_changes([] { new_project(true); });
    }
    if (pressed(kui::button(ctx, "Open Project...", "", 0))) open_project("");

    const std::vector<std::string>& recent = app().preferences.recent_projects;
    std::string chosen, chosen_template;
    if (!recent.empty())
        card_grid(ctx, "Recent Projects", [&](auto card) {
            for (size_t i = recent.size(); i-- > 0;)
                if (card(recent[i], true)) chosen = recent[i];
        });
    const std::vector<std::string>& shipped = templates(ctx);
    if (!shipped.empty())
        card_grid(ctx, "Templates", [&](auto card) {
            for (const std::string& path : shipped)
                if (card(path, false)) chosen_template = path;
        });
    kui::pop_layout(ctx);
    kui::end_panel(ctx, 0);
    if (!chosen.empty())
        open_project(chosen);
    else if (!chosen_template.empty())
        open_template(chosen_template);
}

void home_screen_release_thumbnails(kui::Context* ctx) {
    Home_Thumbnails* t = thumbnails(ctx);
    if (!t->by_path.empty()) free_textures(ctx, t);
}

}  // namespace cindrova2
