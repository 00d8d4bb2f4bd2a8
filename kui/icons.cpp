// The built-in icon set: start-up checks and tables, atlas baking, drawing.
#include "kui/icons.h"

// The decoder is private to this file (the platform layer has its own copy
// for the shadow image).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/embedded.h"
#include "base/log.h"
#include "kui/draw.h"
#include "kui/labels.h"

extern const base::Embedded_File kui_icons_files[];
extern const size_t kui_icons_file_count;

namespace kui {

namespace {

constexpr Id icons_state_id = 0x6b75692d69636f6eull;  // "kui-icon"
constexpr std::string_view placeholder_name = "kui_placeholder";

[[noreturn]] void fatal(const std::string& message) {
    log_fatal("%s", message.c_str());
    std::abort();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

std::string_view copy_to_arena(Context* ctx, std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(ctx->arena.allocate(s.size(), 1));
    std::copy(s.begin(), s.end(), p);
    return {p, s.size()};
}

std::string_view file_bytes(const base::Embedded_File& f) {
    return {reinterpret_cast<const char*>(f.data), f.size};
}

}  // namespace

Icons* icons_of(Context* ctx) { return get_state_object_by_id<Icons>(ctx, icons_state_id).first; }

void register_icon(Context* ctx, Icon_Scale scale, std::string_view name, std::array<Color_Id, 3> tint,
                   std::string_view png, std::string_view layer2) {
    Icons* icons = icons_of(ctx);
    const std::string key(copy_to_arena(ctx, name));
    icons->png_data[size_t(scale)][key] = png;
    icons->colors[key] = tint;
    icons->layer2[key] = std::string(copy_to_arena(ctx, layer2));
}

void init_icons(Context* ctx) {
    std::unordered_map<std::string, std::string_view> seen;  // name.scale -> file
    const base::Embedded_File* aliases = nullptr;
    std::unordered_map<std::string, bool> base_names;
    for (size_t i = 0; i < kui_icons_file_count; i++) {
        const std::string_view path = kui_icons_files[i].path;
        if (path == "aliases.txt") aliases = &kui_icons_files[i];
        const auto parts = split(path, '.');
        base_names[std::string(parts[0])] = true;
        if (parts.size() != 4) continue;
        const std::string key = std::string(parts[0]) + "." + std::string(parts[2]);
        auto [it, fresh] = seen.emplace(key, path);
        if (!fresh)
            fatal(base::format("Duplicate icon names: %.*s and %.*s", int(it->second.size()), it->second.data(),
                               int(path.size()), path.data()));
    }
    if (!aliases) fatal("Missing aliases.txt");
    std::unordered_map<std::string, std::array<Color_Id, 3>> alias_map;
    for (std::string_view line : split(file_bytes(*aliases), '\n')) {
        std::vector<std::string_view> fields;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
            const size_t start = i;
            while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
            if (i > start) fields.push_back(line.substr(start, i - start));
        }
        if (fields.empty()) continue;
        if (fields.size() > 4) fatal("aliases.txt line with more than 4 items");
        if (fields.size() < 4) fatal("aliases.txt line with fewer than 4 items");
        alias_map[std::string(fields[0])] = {color_string_to_id(fields[1]), color_string_to_id(fields[2]),
                                             color_string_to_id(fields[3])};
    }
    for (size_t i = 0; i < kui_icons_file_count; i++) {
        const std::string_view path = kui_icons_files[i].path;
        if (path.size() < 4 || path.substr(path.size() - 4) != ".png") continue;
        if (path == "kui_placeholder.png") continue;
        const auto parts = split(path, '.');
        if (parts.size() != 4) fatal(base::format("Bad number of items in filename: %.*s", int(path.size()), path.data()));
        auto alias = alias_map.find(std::string(parts[1]));
        if (alias == alias_map.end())
            fatal(base::format("Invalid color alias in file %.*s: %.*s", int(path.size()), path.data(),
                               int(parts[1].size()), parts[1].data()));
        Icon_Scale scale;
        if (parts[2] == "100")
            scale = Icon_Scale::x100;
        else if (parts[2] == "250")
            scale = Icon_Scale::x250;
        else
            fatal(base::format("Invalid scale in file %.*s: %.*s", int(path.size()), path.data(), int(parts[2].size()),
                               parts[2].data()));
        const std::string second = std::string(parts[0]) + "2";
        register_icon(ctx, scale, parts[0], alias->second, file_bytes(kui_icons_files[i]),
                      base_names.count(second) ? std::string_view(second) : std::string_view());
    }
}

kui_renderer::Image bake_icons(Context* ctx) {
    Icons* icons = icons_of(ctx);
    for (size_t i = 0; i < kui_icons_file_count; i++)
        if (std::string_view(kui_icons_files[i].path) == "kui_placeholder.png")
            for (auto& m : icons->png_data) m[std::string(placeholder_name)] = file_bytes(kui_icons_files[i]);
    struct Record {
        size_t scale;
        std::string name;
        std::string_view png;
        int w, h;
        unsigned char* pixels;
    };
    std::vector<Record> records;
    for (size_t s = 0; s < 2; s++) {
        for (const auto& [name, png] : icons->png_data[s]) {
            int w = 0, h = 0, n = 0;
            unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                      int(png.size()), &w, &h, &n, 4);
            if (!px) continue;
            records.push_back({s, name, png, w, h, px});
        }
    }
    log_debug("Total icons: %d", int(records.size()));
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.h > b.h; });
    constexpr int32_t width = 2049;
    std::vector<std::array<int32_t, 2>> place(records.size());
    int32_t x = 1, y = 1, shelf_h = 0;
    for (size_t i = 0; i < records.size(); i++) {
        if (x + records[i].w + 1 > 2048) {
            y += shelf_h + 1;
            x = 0;
            shelf_h = 0;
        }
        place[i] = {x, y};
        x += records[i].w + 1;
        shelf_h = std::max(shelf_h, records[i].h);
    }
    const int32_t height = y + shelf_h + 1;
    kui_renderer::Image image = kui_renderer::create_image_blank(width, height, kui_renderer::Channel_Kind::RGBA);
    for (size_t i = 0; i < records.size(); i++) {
        const Record& r = records[i];
        for (int row = 0; row < r.h; row++)
            std::copy(r.pixels + size_t(row) * r.w * 4, r.pixels + size_t(row + 1) * r.w * 4,
                      image.data.data() + (size_t(place[i][1] + row) * width + place[i][0]) * 4);
        Icon icon;
        auto key = icons->png_data[r.scale].find(r.name);
        icon.id = key->first;
        icon.png_data = r.png;
        icon.offset = place[i];
        icon.size = {r.w, r.h};
        icon.uv1 = {double(place[i][0]) / width, double(place[i][1]) / height};
        icon.uv2 = {double(place[i][0] + r.w) / width, double(place[i][1] + r.h) / height};
        icons->texture_data[r.scale][r.name] = icon;
        stbi_image_free(r.pixels);
    }
    return image;
}

Icon get_icon(Context* ctx, std::string_view name) {
    Icons* icons = icons_of(ctx);
    const double s = ctx->style.scale;
    const size_t scale = s > 1 ? 1 : 0;
    auto found = icons->texture_data[scale].find(name);
    if (found == icons->texture_data[scale].end()) return {};
    Icon icon = found->second;
    if (s < 1)
        icon.size = {int32_t(icon.size[0] * s), int32_t(icon.size[1] * s)};
    else if (s > 1)
        icon.size = {int32_t(icon.size[0] * s / 2.5), int32_t(icon.size[1] * s / 2.5)};
    return icon;
}

void draw_icon_named(Context* ctx, const Rect& rect, std::string_view name, kui_renderer::Color color) {
    Icon icon = get_icon(ctx, name);
    if (icon.id.empty()) {
        icon = get_icon(ctx, placeholder_name);
        color = placeholder_tint;
        if (icon.id.empty()) return;  // the atlas is not baked yet
    }
    const Rect r{rect.x + rect.w / 2 - icon.size[0] / 2, rect.y + rect.h / 2 - icon.size[1] / 2, icon.size[0],
                 icon.size[1]};
    draw_texture(ctx, r, kui_renderer::Texture_Id(Texture_Id::Icons), icon.uv1, icon.uv2, color);
    if (ctx->lookup.active) lookup_push_item(ctx, {Lookup_Item_Type::Icon, r, 0, std::string(name)});
}

void draw_icon_state(Context* ctx, const Rect& rect, std::string_view name, Icon_State state) {
    Icons* icons = icons_of(ctx);
    kui_renderer::Color tint = ctx->style.color(Color_Id::Text);
    if (state == Icon_State::Locked) {
        tint = ctx->style.color(Color_Id::Dimmer);
    } else {
        auto found = icons->colors.find(name);
        if (found != icons->colors.end()) tint = ctx->style.color(found->second[size_t(state)]);
    }
    draw_icon_named(ctx, rect, name, tint);
}

void draw_icon(Context* ctx, Id id, const Rect& rect, std::string_view name, Widget_Flags flags) {
    Icon_State state = Icon_State::Normal;
    if (flags & Widget_Flag::Display_Only)
        state = Icon_State::Locked;
    else if (id != 0 && id == ctx->active_id)
        state = Icon_State::Active;
    else if (id != 0 && id == ctx->hover_id)
        state = Icon_State::Hover;
    draw_icon_state(ctx, rect, name, state);
    Icons* icons = icons_of(ctx);
    auto second = icons->layer2.find(name);
    if (second != icons->layer2.end() && !second->second.empty()) draw_icon_state(ctx, rect, second->second, state);
}

}  // namespace kui
