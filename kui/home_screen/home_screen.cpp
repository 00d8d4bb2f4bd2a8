// The home screen's data: the context, the items of the current page and
// where they come from, their order, and the online video lists.
#include "kui/home_screen/home_screen.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "base/json.h"
#include "http/http.h"
#include "ini/ini.h"
#include "kio/kio.h"
#include "kui/strings.h"

namespace kui_home_screen {

const Category categories_table[8] = {
    {"Fire & Smoke", "fire-and-smoke", "home_screen_fire_smoke"},
    {"Fire", "fire", "home_screen_fire"},
    {"Smoke", "smoke", "home_screen_smoke"},
    {"Explosion", "explosion", "home_screen_explosion"},
    {"Magic", "magic", "home_screen_magic"},
    {"Particles", "particles", "home_screen_particles"},
    {"8 GB", "8-gb", "home_screen_8gb"},
    {"24 GB", "24-gb", "home_screen_24gb"},
};

namespace {

constexpr int64_t VERSION_MAJOR = 1, VERSION_MINOR = 2, VERSION_PATCH = 5;
// A list that has not answered in this time is given up.
constexpr int64_t LIST_TIMEOUT_NS = 20'000'000'000;

int64_t to_ns(const struct statx_timestamp& t) { return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_nsec); }

}  // namespace

std::string_view video_list_path(Video_List list) {
    switch (list) {
    case Video_List::Channel: return "/meta/channel_videos.json";
    case Video_List::Tutorials: return "/meta/cindrova/tutorial_videos.json";
    case Video_List::Streams: return "/meta/cindrova/stream_videos.json";
    }
    return {};
}

void init_context(Context* ctx, http::Client* http_client, kio::Context* file_system,
                  kui_thumbnail::Context* thumbnails) {
    ctx->http_client = http_client;
    ctx->file_system = file_system;
    ctx->meta_cache.file_system = file_system;
    ctx->thumbnails = thumbnails;
    char version[64];
    std::snprintf(version, sizeof version, "%lld.%lld.%lld", (long long)VERSION_MAJOR, (long long)VERSION_MINOR,
                  (long long)VERSION_PATCH);
    ctx->version = version;
    ctx->arena.buffer.reset(new (std::nothrow) char[arena_size]);
    ctx->arena.size = ctx->arena.buffer ? arena_size : 0;
    ctx->arena.used = 0;
    ctx->categories = categories_table;
    ctx->visible_learn_sections =
        (1u << uint32_t(Learn_Section::Tutorials)) | (1u << uint32_t(Learn_Section::Live_Streams));
}

void deinit_context(Context* ctx) {
    clear_items(ctx);
    ctx->items = {};
    kui_home_screen_meta_cache::delete_cache(&ctx->meta_cache);
    ctx->arena.buffer.reset();
    ctx->arena.size = 0;
    ctx->version.clear();
    ctx->search.clear();
    ctx->requests = {};
}

std::string_view arena_copy(Context* ctx, std::string_view text) {
    Arena& a = ctx->arena;
    if (text.empty() || !a.buffer || a.size - a.used < text.size()) return {};
    char* at = a.buffer.get() + a.used;
    std::memcpy(at, text.data(), text.size());
    a.used += text.size();
    return {at, text.size()};
}

void add_item(Context* ctx, const Item& item) { ctx->items.push_back(item); }

void add_project_item(Context* ctx, Item_Type type, std::string_view path) {
    Item item;
    item.type = type;
    if (type == Item_Type::Recent_Project && !path.empty()) {
        struct statx st {};
        const std::string os_path(path);
        if (statx(AT_FDCWD, os_path.c_str(), 0, STATX_MTIME | STATX_BTIME, &st) == 0) {
            item.modification_time = to_ns(st.stx_mtime);
            // File systems that keep no birth time: the change time stands in.
            item.creation_time = (st.stx_mask & STATX_BTIME) ? to_ns(st.stx_btime) : item.modification_time;
        }
    }
    item.path = arena_copy(ctx, path);
    std::string_view base = path;
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string_view::npos) base = base.substr(0, dot);
    item.name = arena_copy(ctx, kui::identifier_to_title(base));
    add_item(ctx, item);
}

void add_project_items_from_directory(Context* ctx, Item_Type type, std::string_view directory) {
    if (!ctx->file_system) return;
    kio::List_Result list = kio::list(ctx->file_system, directory);
    if (!list.ok) return;
    for (const kio::Ent& e : list.ents)
        if (e.kind == kio::Ent_Kind::FILE) add_project_item(ctx, type, std::string(directory) + "/" + e.name);
    kio::ents_free(list.ents);
}

namespace {

void add_media_item(Context* ctx, Item_Type type, std::string_view path, std::string_view name,
                    std::string_view description) {
    Item item;
    item.type = type;
    item.path = arena_copy(ctx, path);
    item.name = arena_copy(ctx, name);
    item.description = arena_copy(ctx, description);
    add_item(ctx, item);
}

}  // namespace

void add_youtube_video_item(Context* ctx, std::string_view url, std::string_view name, std::string_view description) {
    add_media_item(ctx, Item_Type::Video, url, name, description);
}

void add_guided_tour_item(Context* ctx, std::string_view path, std::string_view name, std::string_view description) {
    add_media_item(ctx, Item_Type::Guided_Tour, path, name, description);
}

void add_guided_tours(Context* ctx) {
    add_guided_tour_item(ctx, "basic_overview", "Basic Overview", "A basic overview of Cindrova's user interface.");
    add_guided_tour_item(ctx, "export_image", "Image Export",
                         "An overview of how to export a flipbook or image sequence from a project.");
}

std::vector<Item> get_items_of_type(const Context* ctx, Item_Type type) {
    std::vector<Item> out;
    for (const Item& i : ctx->items)
        if (i.type == type) out.push_back(i);
    return out;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view next_chunk(std::string_view& rest) {
    if (rest.empty()) return {};
    size_t n = 1;
    if (is_digit(rest[0]))
        while (n < rest.size() && (is_digit(rest[n]) || rest[n] == '.')) ++n;
    else
        while (n < rest.size() && !is_digit(rest[n])) ++n;
    const std::string_view chunk = rest.substr(0, n);
    rest.remove_prefix(n);
    return chunk;
}

// A decimal number: digits and points only (strtod alone would also take
// words such as "inf" and "nan").
bool read_number(std::string_view chunk, double* out) {
    if (chunk.empty() || !is_digit(chunk[0])) return false;
    const std::string copy(chunk);
    char* end = nullptr;
    *out = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

}  // namespace

bool natural_less(std::string_view a_name, std::string_view b_name) {
    const std::string a_low = ini::to_lower(a_name), b_low = ini::to_lower(b_name);
    std::string_view a = a_low, b = b_low;
    while (true) {
        if (a.empty()) return false;
        const std::string_view ca = next_chunk(a);
        const std::string_view cb = next_chunk(b);
        if (ca == cb) continue;
        double na = 0, nb = 0;
        if (read_number(ca, &na) && read_number(cb, &nb)) return na < nb;
        if (cb.empty()) return false;
        const size_t n = std::min(ca.size(), cb.size());
        for (size_t i = 0; i < n; ++i)
            if (ca[i] != cb[i]) return static_cast<unsigned char>(ca[i]) < static_cast<unsigned char>(cb[i]);
        return ca.size() < cb.size();
    }
}

std::vector<Item> clone_and_sort_items(std::span<const Item> items, Item_Sort_Field field, bool descending) {
    std::vector<Item> out(items.begin(), items.end());
    switch (field) {
    case Item_Sort_Field::Modified_Date:
        std::sort(out.begin(), out.end(),
                  [](const Item& a, const Item& b) { return a.modification_time < b.modification_time; });
        break;
    case Item_Sort_Field::Creation_Date:
        std::sort(out.begin(), out.end(),
                  [](const Item& a, const Item& b) { return a.creation_time < b.creation_time; });
        break;
    case Item_Sort_Field::Name:
        std::sort(out.begin(), out.end(), [](const Item& a, const Item& b) { return natural_less(a.name, b.name); });
        break;
    }
    if (descending) std::reverse(out.begin(), out.end());
    return out;
}

void clear_items(Context* ctx) {
    ctx->arena.used = 0;
    ctx->items.clear();
    for (Request& r : ctx->requests) http::dispose(r.future);
    ctx->requests.clear();
    ctx->category_filter = 0;
    ctx->search.clear();
}

void add_youtube_items_from_url_json(Context* ctx, std::string_view url) {
    if (!ctx->http_client) return;
    http::Request r;
    r.method = http::Method::Get;
    r.url = std::string(url);
    r.timeout = LIST_TIMEOUT_NS;
    ctx->requests.push_back({http::request(ctx->http_client, r)});
}

void request_video_list(Context* ctx, Video_List list) {
    const Online& o = ctx->online;
    // Only the secure form of the site: the lists name pages the user opens.
    if (o.site.rfind("https://", 0) != 0 || !ctx->http_client) return;
    std::string site = o.site;
    while (!site.empty() && site.back() == '/') site.pop_back();
    add_youtube_items_from_url_json(ctx, site + std::string(video_list_path(list)));
}

bool add_youtube_items_from_json(Context* ctx, std::string_view body) {
    const base::json::Parse_Result doc = base::json::parse(body, base::json::Dialect::Json);
    if (!doc.ok || doc.value.kind != base::json::Kind::Array) return false;
    for (const base::json::Value& e : doc.value.array) {
        const std::string* name = e.find_string("name");
        const std::string* desc = e.find_string("desc");
        const std::string* url = e.find_string("url");
        if (!name || !desc || !url) return false;
        add_youtube_video_item(ctx, *url, *name, *desc);
    }
    return true;
}

void poll_requests(Context* ctx) {
    for (size_t i = 0; i < ctx->requests.size();) {
        http::Future* f = ctx->requests[i].future;
        if (f && !f->done.load()) {
            ++i;
            continue;
        }
        // A list that failed adds nothing.
        if (f) {
            f->lock.lock();
            while (!f->done.load()) f->cond.wait(f->lock);
            if (const auto* response = std::get_if<http::Event_Response>(&f->response);
                response && response->code == 200)
                add_youtube_items_from_json(ctx, response->data);
            f->lock.unlock();
        }
        http::dispose(f);
        ctx->requests.erase(ctx->requests.begin() + std::ptrdiff_t(i));
    }
}

std::string_view video_identifier(std::string_view url) {
    size_t start = url.size();
    while (start > 0) {
        const char c = url[start - 1];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
        if (!ok) break;
        --start;
    }
    return url.substr(start);
}

std::string video_thumbnail_url(const Context* ctx, std::string_view url) {
    const std::string_view id = video_identifier(url);
    std::string site = ctx->online.image_site;
    if (id.empty() || site.rfind("https://", 0) != 0) return {};
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site + "/vi/" + std::string(id) + "/hqdefault.jpg";
}

uint32_t category_chip_click(uint32_t filter, int index, bool ctrl_only) {
    const uint32_t bit = 1u << uint32_t(index);
    if (ctrl_only) return filter ^ bit;
    return filter == bit ? 0 : bit;
}

}  // namespace kui_home_screen
