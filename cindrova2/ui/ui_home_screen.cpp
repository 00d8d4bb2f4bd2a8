// The main window's side of the home screen: the home-screen context of
// the run, the pages filled from the preferences and the program folder,
// and what the screen's actions do to the current project.
#include <string>
#include <string_view>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/project/project.h"
#include "cindrova2/serialize/serialize.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "kio/kio.h"
#include "kui/home_screen/home_screen.h"
#include "kui/layout.h"
#include "kui/thumbnail/thumbnail_cache.h"

namespace cindrova2 {

namespace {

namespace hs = kui_home_screen;

http::Client* home_http_client = nullptr;

// The home screen's context and the thumbnails its cards draw, for the run.
struct Home_State {
    hs::Context home;
    kui_thumbnail::Context thumbnails;
};

// The preview job of a project card: the stored preview of the file.
void read_project_preview(kio::Context* kio_ctx, std::string_view path, kui_thumbnail::Preview* preview) {
    serialize::Thumbnail_Slot slot;
    slot.path = std::string(path);
    serialize::thumbnail_preview_read_from_file(kio_ctx, slot);
    const serialize::Thumbnail_Preview& p = slot.preview;
    preview->frame_count = int32_t(p.frame_count);
    preview->frame_rate = p.frame_rate > 0 ? p.frame_rate : 60;
    preview->columns = int32_t(p.columns);
    preview->rows = int32_t(p.rows);
    preview->flags = p.flags;
    preview->image.assign(p.image.begin(), p.image.end());
    serialize::thumbnail_preview_destroy(slot.preview);
}

// The state the home screen drew last, for the thumbnails' per-frame step
// (which runs outside the main window's ids); null once the UI context let it go.
Home_State* drawn_home_state = nullptr;

Home_State* home_state(kui::Context* ctx) {
    auto [s, created] = kui::get_state_object_by_id<Home_State>(ctx, kui::get_id(ctx, "#home_screen_context"),
                                                                [](kui::Context*, void* p) {
                                                                    auto* state = static_cast<Home_State*>(p);
                                                                    if (drawn_home_state == state)
                                                                        drawn_home_state = nullptr;
                                                                    hs::deinit_context(&state->home);
                                                                    kui_thumbnail::fini(&state->thumbnails);
                                                                });
    drawn_home_state = s;
    if (created) {
        kio::Context* files = app().kio ? app().kio : ctx->kio_ctx;
        kui_thumbnail::init(&s->thumbnails, files, ctx, read_project_preview);
        hs::init_context(&s->home, home_http_client, files, &s->thumbnails);
    }
    return s;
}

// The online lists follow the preferences as they are now.
void apply_online_preferences(hs::Context* home) {
    const Preference_Store& p = *app().config.store;
    home->online.allowed = p.home_screen_online;
    home->online.site = p.home_screen_site;
    home->online.image_site = p.home_screen_image_site;
    home->http_client = home_http_client;
}

void add_recent_projects(hs::Context* home) {
    const std::vector<std::string>& recent = app().preferences.recent_projects;
    for (size_t i = recent.size(); i-- > 0;) hs::add_project_item(home, hs::Item_Type::Recent_Project, recent[i]);
}

void fill_page(hs::Context* home) {
    switch (home->section) {
    case hs::Section::Home:
        add_recent_projects(home);
        hs::add_project_items_from_directory(home, hs::Item_Type::Template, "exe://templates");
        hs::request_video_list(home, hs::Video_List::Channel);
        break;
    case hs::Section::Learn:
        if (home->learn_section == hs::Learn_Section::Guided_Tours)
            hs::add_guided_tours(home);
        else if (home->learn_section == hs::Learn_Section::Tutorials)
            hs::request_video_list(home, hs::Video_List::Tutorials);
        else
            hs::request_video_list(home, hs::Video_List::Streams);
        break;
    case hs::Section::Presets: {
        hs::add_project_items_from_directory(home, hs::Item_Type::Preset, "exe://presets_1_1_0");
        const std::vector<hs::Item> sorted = hs::clone_and_sort_items(home->items, hs::Item_Sort_Field::Name, false);
        home->items = sorted;
        break;
    }
    case hs::Section::My_Projects: add_recent_projects(home); break;
    case hs::Section::None: break;
    }
}

// A template opens as a new, untitled project: saving asks for a file.
void open_template(const std::string& path) {
    const auto open = [path] {
        // Waits as a whole for the simulation step's end: the template's path
        // goes once it is the current project.
        const auto open_untitled = [path] {
            if (open_project_internal(path)) app().current->path.clear();
        };
        if (!project_change_waits(open_untitled)) open_untitled();
    };
    if (!project_has_changes(app().current)) open();
    else ask_unsaved_changes(open);
}

}  // namespace

void set_home_screen_http_client(http::Client* client) { home_http_client = client; }

void home_screen(kui::Context* ctx) {
    Home_State* s = home_state(ctx);
    hs::Context* home = &s->home;
    apply_online_preferences(home);
    const hs::Action action = hs::main_panel(ctx, home);
    switch (action.kind) {
    case hs::Action_Kind::New_Project:
        if (!project_has_changes(app().current)) new_project(true);
        else ask_unsaved_changes([] { new_project(true); });
        break;
    case hs::Action_Kind::Open_Project: open_project(""); break;
    case hs::Action_Kind::Refresh: fill_page(home); break;
    case hs::Action_Kind::Open_Item:
        if (action.item.type == hs::Item_Type::Template)
            open_template(std::string(action.item.path));
        else if (action.item.type == hs::Item_Type::Recent_Project || action.item.type == hs::Item_Type::Preset)
            open_project(std::string(action.item.path));
        break;
    case hs::Action_Kind::None: break;
    }
}

void update_thumbnails(kui::Context*) {
    if (drawn_home_state) kui_thumbnail::update(&drawn_home_state->thumbnails);
}

void home_screen_release_thumbnails(kui::Context* ctx) {
    Home_State* s = home_state(ctx);
    kui_thumbnail::clear(&s->thumbnails);
    kui_home_screen_meta_cache::clear_cache(&s->home.meta_cache);
}

}  // namespace cindrova2
