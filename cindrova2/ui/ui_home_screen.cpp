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

// The home screen's context, for the run.
struct Home_State {
    hs::Context home;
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

// The thumbnail cache of the run: one for the UI context, whatever ids the
// callers draw under; it ends with that context.
struct Run_Thumbnails {
    kui_thumbnail::Context cache;
    kui::Context* ui = nullptr;
};
Run_Thumbnails run_thumbnails;

// A project that outlives the cache keeps its thumbnail's grid and bytes but
// no longer the image the cache drew.
void release_run_thumbnails(kui::Context*, void*) {
    if (!run_thumbnails.ui) return;
    Thumbnail* t = app().current ? app().current->thumbnail.get() : nullptr;
    if (t && t->shown && t->shown->owner == &run_thumbnails.cache) {
        kui_thumbnail::dispose(t->shown);
        t->shown = nullptr;
    }
    kui_thumbnail::fini(&run_thumbnails.cache);
    run_thumbnails.ui = nullptr;
}

Home_State* home_state(kui::Context* ctx) {
    auto [s, created] = kui::get_state_object_by_id<Home_State>(
        ctx, kui::get_id(ctx, "#home_screen_context"),
        [](kui::Context*, void* p) { hs::deinit_context(&static_cast<Home_State*>(p)->home); });
    if (created) {
        kio::Context* files = app().kio ? app().kio : ctx->kio_ctx;
        hs::init_context(&s->home, home_http_client, files, thumbnail_cache(ctx));
    }
    return s;
}

// The online lists follow the preferences as they are now.
void apply_online_preferences(hs::Context* home) {
    const Preference_Store& p = *app().config.store;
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

void update_thumbnails(kui::Context* ctx) { kui_thumbnail::update(thumbnail_cache(ctx)); }

kui_thumbnail::Context* thumbnail_cache(kui::Context* ctx) {
    if (run_thumbnails.ui != ctx) {
        release_run_thumbnails(nullptr, nullptr);
        run_thumbnails.cache = kui_thumbnail::Context{};
        kio::Context* files = app().kio ? app().kio : ctx->kio_ctx;
        kui_thumbnail::init(&run_thumbnails.cache, files, ctx, read_project_preview);
        run_thumbnails.ui = ctx;
        kui::register_finalizer(ctx, release_run_thumbnails, nullptr, false);
    }
    return &run_thumbnails.cache;
}

void home_screen_release_thumbnails(kui::Context* ctx) {
    Home_State* s = home_state(ctx);
    kui_thumbnail::clear(thumbnail_cache(ctx));
    kui_home_screen_meta_cache::clear_cache(&s->home.meta_cache);
}

}  // namespace cindrova2
