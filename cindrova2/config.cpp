#include "cindrova2/config.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "ini/ini.h"
#include "kio/dialog.h"
#include "kio/kio.h"

namespace cindrova2 {

namespace {

int sdl_display_count() { return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0; }

bool sdl_display_size(int index, int32_t* width, int32_t* height) {
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(index, &mode) != 0) return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

double sdl_display_dpi() {
    float h = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayDPI(0, nullptr, &h, nullptr) != 0) return NAN;
    return h;
}

// The state's display procedures, SDL's in the places left null.
const Display_Queries& display_queries() {
    Display_Queries& q = *app().config.displays;
    if (!q.display_count) q.display_count = sdl_display_count;
    if (!q.display_size) q.display_size = sdl_display_size;
    if (!q.display_dpi) q.display_dpi = sdl_display_dpi;
    return q;
}

double content_scale_now() { return display_queries().display_dpi() / 96.0; }

// ---- enumerations by name ----------------------------------------------

template <class E, size_t N>
E enum_from_name(std::string_view text, const std::array<const char*, N>& names, E fallback) {
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) return E(i);
    return fallback;
}
template <class E, size_t N>
const char* enum_name(E value, const std::array<const char*, N>& names) {
    const size_t i = size_t(value);
    return i < N ? names[i] : names[0];
}

constexpr std::array<const char*, 3> GRID_TYPE_NAMES{"None", "Dot", "Grid"};
constexpr std::array<const char*, 9> ANCHOR_NAMES{"Center",   "Top",       "Left",        "Bottom",      "Right",
                                                  "Top_Left", "Top_Right", "Bottom_Left", "Bottom_Right"};
constexpr std::array<const char*, 2> SDF_AA_NAMES{"None", "FXAA"};
constexpr std::array<const char*, 2> SOIT_NAMES{"Low", "High"};
constexpr std::array<const char*, 3> CONTROL_KIND_NAMES{"Default", "Blender", "Industry_Compatible"};
constexpr std::array<const char*, 2> ZOOM_AXIS_NAMES{"Vertical", "Horizontal"};
constexpr std::array<const char*, LAST_DIRECTORY_COUNT> LAST_DIRECTORY_NAMES{
    "Project",      "Backplate",  "Vector_Field",   "Animation",           "Export_Image",
    "Export_Vdb",   "Color_Gradient", "Color_Gradient_Image", "Export_Particles"};

// No older version is installed in a known place on this platform: the
// old-version dialog offers "Browse" until the user picks one. Files written
// by earlier builds carry the other platform's default, which is read as none.
constexpr const char* OLD_CINDROVA_PATH_DEFAULT = "";
constexpr std::string_view FOREIGN_OLD_CINDROVA_PATH = "C:\\CindrovaBeta\\CindrovaBeta.exe";

const std::vector<Image_Dimension_Preset>& default_image_dimension_presets() {
    static const std::vector<Image_Dimension_Preset> presets{
        {"256", 256, 256},    {"512", 512, 512},     {"1024", 1024, 1024}, {"2048", 2048, 2048},
        {"4096", 4096, 4096}, {"720p", 1280, 720},   {"1080p", 1920, 1080}, {"4k", 3840, 2160}};
    return presets;
}

// ---- reading -----------------------------------------------------------

struct Reader {
    const ini::Section* s;
    bool b(std::string_view key, bool fallback) const { return ini::get_bool(*s, key, fallback); }
    int64_t i(std::string_view key, int64_t fallback) const { return ini::get_int(*s, key, fallback); }
    double f(std::string_view key, double fallback) const { return ini::get_float(*s, key, fallback); }
    std::string_view str(std::string_view key, std::string_view fallback) const {
        return ini::get_string(*s, key, fallback);
    }
    template <class E, size_t N>
    E e(std::string_view key, const std::array<const char*, N>& names, E fallback) const {
        return enum_from_name(str(key, enum_name(fallback, names)), names, fallback);
    }
};

void read_numbered(const ini::Section& s, const char* prefix, const std::function<void(std::string_view)>& take) {
    for (int64_t i = 0;; ++i) {
        const auto it = s.find(prefix + std::to_string(i));
        if (it == s.end()) return;
        take(it->second);
    }
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (true) {
        const size_t next = text.find(separator, pos);
        parts.push_back(text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos) return parts;
        pos = next + 1;
    }
}

void read_general(const ini::Section& s, Preference_Store& p, Preferences& project_prefs) {
    const Reader r{&s};
    p.show_startup = r.b("show_startup", false);
    p.ui_scale = r.f("ui_scale", 1);
    p.vsync = r.b("vsync", false);
    project_prefs.export_warn_on_overwrite = r.b("export_warn_on_overwrite", true);
    project_prefs.max_undo_history = std::clamp<int64_t>(r.i("max_undo_history", 1024), 128, 65536);
    p.enable_smooth_ui = r.b("enable_smooth_ui", false);
    p.use_middle_click_emulation = r.b("use_middle_click_emulation", true);
    p.use_scroll_wheel_emulation = r.b("use_scroll_wheel_emulation", false);
    p.use_mouse_compatibility_mode = r.b("use_mouse_compatibility_mode", false);
    p.mouse_drag_protection_delta = int32_t(r.i("mouse_drag_protection_delta", p.mouse_drag_protection_delta));
    p.show_floating_viewport = r.b("show_floating_viewport", true);
    p.show_graph_tree = r.b("show_graph_tree", false);
    project_prefs.play_on_load = r.b("play_on_load", true);
    p.add_key_on_timeline_override = r.b("add_key_on_timeline_override", false);
    p.timeline_autokey = r.b("timeline_autokey", true);
    project_prefs.sync_timeline_to_sim = r.b("sync_timeline_to_sim", true);
    p.frame_limit = r.f("frame_limit", 60);
    project_prefs.recovery_autosave_interval = r.f("recovery_autosave_interval", 60);
    p.enable_midi_support = r.b("enable_midi_support", false);
    p.midi_port = r.i("midi_port", 0);
    p.unlit = r.b("unlit", false) ? Lit_Mode::Unlit : Lit_Mode::Lit;
    const std::string_view old_path = r.str("old_cindrova_path", OLD_CINDROVA_PATH_DEFAULT);
    project_prefs.old_cindrova_path = old_path == FOREIGN_OLD_CINDROVA_PATH ? OLD_CINDROVA_PATH_DEFAULT : old_path;
    p.debug_sleep = r.f("debug_sleep", 0);
    p.debug = r.b("debug", false);
    project_prefs.autoload = r.str("autoload", "");
    project_prefs.template_project = r.str("template_project", "");
    project_prefs.post_export_command = r.str("post_export_command", "");
    p.last_update_available_version = r.str("last_update_available_version", "");
    p.use_long_caption_filepath = r.b("use_long_caption_filepath", false);
    p.update_check_url = r.str("update_check_url", "");
    p.ca_bundle = r.str("ca_bundle", "");
    p.allow_network_files = r.b("allow_network_files", false);
    p.home_screen_site = r.str("home_screen_site", "");
    p.home_screen_image_site = r.str("home_screen_image_site", "");
}

void read_layouts(const ini::Section& s, Preference_Store& p) {
    const Reader r{&s};
    // The index and the stored trees come from outside: an index out of
    // range is clamped, a tree that is not one of the four panels gives the
    // default layout. An empty current slot keeps the tree built at start-up.
    p.layout_index = std::clamp<int64_t>(r.i("layout_index", 0), 0, int64_t(LAYOUT_SLOT_COUNT) - 1);
    for (size_t i = 0; i < LAYOUT_SLOT_COUNT; ++i) {
        const std::string_view v = r.str("layout" + std::to_string(i), "");
        p.layout_slots[i] = std::string(v);
    }
    if (!p.layout_slots[size_t(p.layout_index)].empty())
        load_layout_or_default(p.panel_tree, p.layout_slots[size_t(p.layout_index)]);
    p.graph_tree_split = r.f("graph_tree_split", p.graph_tree_split);
    p.graph_grid_type = r.e("graph_grid_type", GRID_TYPE_NAMES, Grid_Type::Dot);
    p.show_minimap = r.b("show_minimap", false);
    p.minimap_scale = r.f("minimap_scale", 1);
    p.minimap_location = r.e("minimap_location", ANCHOR_NAMES, Anchor::Bottom_Right);
}

void read_window(const ini::Section& s, Preference_Store& p) {
    const Reader r{&s};
    p.display_config = uint32_t(uint64_t(r.i("display_config", 0)));
    p.maximized = r.b("maximized", false);
    p.x = int32_t(std::max<int64_t>(r.i("x", 0), 0));
    p.y = int32_t(std::max<int64_t>(r.i("y", 0), 0));
    p.width = int32_t(r.i("width", 0));
    p.height = int32_t(r.i("height", 0));
    app().config.normal_rect = {p.x, p.y, p.width, p.height};
}

// The UI scale rule: the saved scale holds only while display 0 keeps the
// DPI it had when the file was written.
void read_ui_scale(const ini::Section& general, Preference_Store& p) {
    double scale = ini::get_float(general, "ui_scale", 1);
    const double stored = ini::get_float(general, "content_scale", 1);
    const double current = content_scale_now();
    if (!std::isnan(stored) && !std::isnan(current) && stored != current) scale = current;
    // A display that reports no DPI (or a file value that is not a scale)
    // must not shrink the UI to nothing.
    if (!(scale > 0) || std::isinf(scale)) scale = 1;
    p.ui_scale = scale;
}

void read_viewport(const ini::Sections& all, Preference_Store& p) {
    const Reader v{&ini::section(all, "viewport")};
    const char* flag_keys[5] = {"show_viewport_settings", "show_viewport_stats", "show_viewport_icons",
                                "show_viewport_camera_gizmo", "show_viewport_manipulator_switcher"};
    const bool flag_defaults[5] = {true, false, false, true, true};
    for (size_t i = 0; i < 5; ++i) p.viewport_flags[i] = v.b(flag_keys[i], flag_defaults[i]);
    p.show_viewport_render_settings = v.b("show_viewport_render_settings", true);
    p.manip_scale = v.f("manip_scale", 100);
    p.capture_show_crop_handles = v.b("capture_show_crop_handles", true);

    Render_Quality_Settings& q = app().render_quality;
    const Reader r{&ini::section(all, "viewport render quality")};
    q.lighting_quality = r.i("lighting_quality", q.lighting_quality);
    q.checkerboard_rendering = r.b("checkerboard_rendering", q.checkerboard_rendering);
    q.disable_checkerboard_part = r.b("disable_checkerboard_part", q.disable_checkerboard_part);
    q.raymarch_tricubic = r.b("raymarch_tricubic", q.raymarch_tricubic);
    q.raymarch_tricubic_smoke = r.b("raymarch_tricubic_smoke", q.raymarch_tricubic_smoke);
    q.raymarch_tricubic_shadows = r.b("raymarch_tricubic_shadows", q.raymarch_tricubic_shadows);
    q.raymarch_tricubic_intensity = r.f("raymarch_tricubic_intensity", q.raymarch_tricubic_intensity);
    q.raymarch_tricubic_ambient = r.b("raymarch_tricubic_ambient", q.raymarch_tricubic_ambient);
    q.raymarch_HQgradients = r.b("raymarch_hqgradients", q.raymarch_HQgradients);
    q.raymarch_step_len = r.f("raymarch_step_len", q.raymarch_step_len);
    q.raymarch_dithering = r.b("raymarch_dithering", q.raymarch_dithering);
    q.raymarch_dithering_intensity = r.f("raymarch_dithering_intensity", q.raymarch_dithering_intensity);
    q.SDF_aa = r.e("SDF_aa", SDF_AA_NAMES, q.SDF_aa);
    q.SOIT_quality = r.e("SOIT_quality", SOIT_NAMES, q.SOIT_quality);

    const Reader t{&ini::section(all, "timeline")};
    p.use_frame_units = t.b("use_frame_units", true);
    p.snap_keys_to_frame = t.b("snap_keys_to_frame", false);
    p.show_modulator_output = t.b("show_modulator_output", false);
}

void read_lists(const ini::Sections& all, Preference_Store& p, Preferences& project_prefs) {
    // In the file's order: the first binding of a command is the one menus
    // show, and the variables list keeps the order the user gave it.
    const ini::Section& shortcuts = ini::section(all, "shortcuts");
    for (const std::string& stroke : shortcuts.order)
        add_shortcut(*app().config.shortcuts, stroke, shortcuts.at(stroke));

    const ini::Section& variables = ini::section(all, "user variables");
    for (const std::string& name : variables.order) project_prefs.user_variables.emplace_back(name, variables.at(name));

    const auto presets = all.find("image dimension presets");
    if (presets == all.end()) {
        p.image_dimension_presets = default_image_dimension_presets();
    } else {
        p.image_dimension_presets.clear();
        read_numbered(presets->second, "preset", [&](std::string_view value) {
            const std::vector<std::string_view> parts = split(value, ',');
            // Too few parts to name a size: the entry carries nothing usable.
            if (parts.size() < 3) return;
            p.image_dimension_presets.push_back({std::string(ini::trim(parts[0])),
                                                 ini::parse_int(ini::trim(parts[1])).value,
                                                 ini::parse_int(ini::trim(parts[2])).value});
        });
    }

    for (const auto& [key, value] : ini::section(all, "last directories")) {
        std::string name = key;
        for (size_t i = 0; i < name.size(); ++i)
            if ((i == 0 || name[i - 1] == '_') && name[i] >= 'a' && name[i] <= 'z') name[i] = char(name[i] - 32);
        for (size_t k = 0; k < LAST_DIRECTORY_COUNT; ++k)
            if (name == LAST_DIRECTORY_NAMES[k]) project_prefs.last_directories[k] = value;
    }

    const auto recent = all.find("recent projects");
    if (recent != all.end())
        read_numbered(recent->second, "project", [](std::string_view value) { update_recent_projects(value); });

    const Reader picker{&ini::section(all, "color picker")};
    p.show_saved = picker.b("show_saved", false) ? 1 : 0;
    const auto read_colors = [&](const char* name, std::vector<std::array<double, 4>>& out) {
        out.clear();
        read_numbered(ini::section(all, name), "color", [&](std::string_view value) {
            const std::vector<std::string_view> parts = split(value, ' ');
            if (parts.size() < 4) return;
            std::array<double, 4> c{};
            for (size_t k = 0; k < 4; ++k) c[k] = ini::parse_float(parts[k]).value;
            out.push_back(c);
        });
    };
    read_colors("saved colors", p.saved_colors);
    read_colors("recent colors", p.recent_colors);

    p.gradient_presets.clear();
    read_numbered(ini::section(all, "color gradients"), "gradient", [&](std::string_view value) {
        color_gradient::Color_Gradient g;
        if (color_gradient::from_string(g, value)) p.gradient_presets.push_back(std::move(g));
    });
}

void read_camera(const ini::Section& s, Preference_Store& p) {
    const Reader r{&s};
    Camera_Navigation& nav = app().camera;
    p.control_kind = r.e("control_kind", CONTROL_KIND_NAMES, Camera_Control_Kind::Default);
    // Lower bound first, so that "nan" ends at the lower bound.
    const auto clamp = [](double v, double lo, double hi) { return std::min(std::max(v, lo), hi); };
    const auto at_least = [](double v, double lo) { return std::isnan(v) || v < lo ? lo : v; };
    nav.pan_sensitivity = clamp(at_least(r.f("pan_sensitivity", 10), 1), 1, 100);
    nav.orbit_sensitivity_degrees = clamp(at_least(r.f("orbit_sensitivity_degrees", 0.4), 0.001), 0.001, 15);
    p.orbit_invert_y = r.b("orbit_invert_y", false);
    p.zoom_axis = r.e("zoom_axis", ZOOM_AXIS_NAMES, Camera_Zoom_Axis::Vertical);
    p.zoom_invert_direction_mouse = r.b("zoom_invert_direction_mouse", false);
    p.zoom_invert_direction_wheel = r.b("zoom_invert_direction_wheel", false);
}

double unix_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- writing -----------------------------------------------------------

struct Writer {
    std::string text;
    void section(const char* name) {
        if (!text.empty()) text += '\n';
        text += '[';
        text += name;
        text += "]\n";
    }
    void raw(std::string_view key, std::string_view value) {
        text.append(key);
        text += " = ";
        text.append(value);
        text += '\n';
    }
    void b(std::string_view key, bool v) { raw(key, v ? "true" : "false"); }
    void i(std::string_view key, int64_t v) { raw(key, std::to_string(v)); }
    void f(std::string_view key, double v) { raw(key, ini::format_float(v)); }
    void str(std::string_view key, std::string_view v) { raw(key, ini::quote_value(v)); }
    void nonempty(std::string_view key, std::string_view v) {
        if (!v.empty()) str(key, v);
    }
};

// The current panel tree into its slot, by a switch to the slot in use.
void capture_panel_layout(Preference_Store& p) { switch_layout(p.panel_tree, p.layout_slots, &p.layout_index, p.layout_index); }

void write_window(Writer& w, Preference_Store& p, bool running) {
    w.raw("display_config", std::to_string(get_display_config_hash()));
    w.b("maximized", p.maximized);
    std::array<int32_t, 4>& normal = app().config.normal_rect;
    SDL_Window* window = app().config.window;
    // The normal rectangle, frame included, not the maximised one: at the
    // end of the run the window is restored to read it, while it runs the
    // last one seen stands for it.
    if (window && !running) SDL_RestoreWindow(window);
    if (window && !(running && (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED))) {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(window, &wx, &wy);
        SDL_GetWindowSize(window, &ww, &wh);
        normal = {wx - left, wy - top, ww + left + right, wh + top + bottom};
    }
    if (!window) normal = {p.x, p.y, p.width, p.height};
    w.i("x", normal[0]);
    w.i("y", normal[1]);
    w.i("width", normal[2]);
    w.i("height", normal[3]);
}

}  // namespace


uint32_t get_display_config_hash() {
    uint32_t a = 1, b = 0;
    const auto feed = [&](int32_t v) {
        for (int k = 0; k < 4; ++k) {
            a = (a + (uint32_t(v) >> (8 * k) & 0xFF)) % 65521;
            b = (b + a) % 65521;
        }
    };
    const Display_Queries& q = display_queries();
    for (int i = 0; i < q.display_count(); ++i) {
        int32_t w = 0, h = 0;
        if (!q.display_size(i, &w, &h)) w = h = 0;
        feed(w);
        feed(h);
    }
    return (b << 16) | a;
}


void apply_config_text(std::string_view text, bool file_read) {
    const ini::Sections all = file_read ? ini::load_text(text) : ini::Sections{};
    Preference_Store& p = *app().config.store;
    App& a = app();
    const ini::Section& general = ini::section(all, "general");
    read_general(general, p, a.preferences);
    if (a.kio) {
        const std::string_view provider = ini::get_string(general, "dialog_provider", kio::host_dialog_provider.name);
        if (!provider.empty()) kio::select_dialog_provider(a.kio, provider);
    }
    a.last_recovery_autosave = unix_now();
    read_layouts(ini::section(all, "ui"), p);
    read_window(ini::section(all, "window"), p);
    read_ui_scale(general, p);
    if (ini::get_string(general, "version", "") != version_text()) a.window_to_open = "Release Notes";
    read_viewport(all, p);
    read_lists(all, p, a.preferences);
    read_camera(ini::section(all, "camera"), p);
}

void load_config() {
    log_info("Trying to load config file: %s", CONFIG_PATH);
    App& a = app();
    kio::Bytes_Result bytes;
    if (a.kio) bytes = kio::read_entire_file(a.kio, CONFIG_PATH);
    const std::string_view text =
        bytes.ok ? std::string_view(reinterpret_cast<const char*>(bytes.data.data()), bytes.data.size())
                 : std::string_view{};
    apply_config_text(text, bytes.ok);
    a.config.written_text = std::string(text);
    a.config.loaded = true;
    log_info("Loaded config");
}

std::string config_text(bool running) {
    Preference_Store& p = *app().config.store;
    App& a = app();
    const Preferences& pp = a.preferences;
    Writer w;
    w.section("General");
    w.b("show_startup", p.show_startup);
    w.f("ui_scale", p.ui_scale);
    w.b("vsync", p.vsync);
    w.b("export_warn_on_overwrite", pp.export_warn_on_overwrite);
    w.i("max_undo_history", pp.max_undo_history);
    w.b("enable_smooth_ui", p.enable_smooth_ui);
    w.b("use_middle_click_emulation", p.use_middle_click_emulation);
    w.b("use_scroll_wheel_emulation", p.use_scroll_wheel_emulation);
    w.b("use_mouse_compatibility_mode", p.use_mouse_compatibility_mode);
    w.i("mouse_drag_protection_delta", p.mouse_drag_protection_delta);
    w.b("show_floating_viewport", p.show_floating_viewport);
    w.b("show_graph_tree", p.show_graph_tree);
    w.b("play_on_load", pp.play_on_load);
    w.b("add_key_on_timeline_override", p.add_key_on_timeline_override);
    w.b("timeline_autokey", p.timeline_autokey);
    w.b("sync_timeline_to_sim", pp.sync_timeline_to_sim);
    w.f("frame_limit", p.frame_limit);
    w.f("recovery_autosave_interval", pp.recovery_autosave_interval);
    const double content_scale = content_scale_now();
    w.f("content_scale", std::isnan(content_scale) ? 1.0 : content_scale);
    w.str("version", version_text());
    w.b("enable_midi_support", p.enable_midi_support);
    w.i("midi_port", p.midi_port);
    w.b("unlit", p.unlit == Lit_Mode::Unlit);
    w.str("old_cindrova_path", pp.old_cindrova_path);
    if (p.debug_sleep > 0) w.f("debug_sleep", p.debug_sleep);
    if (p.debug) w.b("debug", true);
    w.nonempty("autoload", pp.autoload);
    w.nonempty("template_project", pp.template_project);
    w.nonempty("post_export_command", pp.post_export_command);
    w.nonempty("last_update_available_version", p.last_update_available_version);
    if (p.use_long_caption_filepath) w.b("use_long_caption_filepath", true);
    w.nonempty("update_check_url", p.update_check_url);
    w.nonempty("ca_bundle", p.ca_bundle);
    if (p.allow_network_files) w.b("allow_network_files", true);
    w.nonempty("home_screen_site", p.home_screen_site);
    w.nonempty("home_screen_image_site", p.home_screen_image_site);
    if (a.kio) {
        const kio::Dialog_Providers_Result providers = kio::dialog_providers(a.kio);
        if (providers.index >= 0 && size_t(providers.index) < providers.names.size())
            w.str("dialog_provider", providers.names[size_t(providers.index)]);
    }

    w.section("UI");
    // While the application runs the current tree is only written down: the
    // switch that also reloads it from its text is for the end of the run.
    if (running)
        p.layout_slots[size_t(std::clamp<int64_t>(p.layout_index, 0, int64_t(LAYOUT_SLOT_COUNT) - 1))] =
            kui_panel_tree::stored_layout_string(p.panel_tree);
    else
        capture_panel_layout(p);
    w.i("layout_index", p.layout_index);
    for (size_t i = 0; i < LAYOUT_SLOT_COUNT; ++i) w.str("layout" + std::to_string(i), p.layout_slots[i]);
    w.f("graph_tree_split", p.graph_tree_split);
    w.raw("graph_grid_type", enum_name(p.graph_grid_type, GRID_TYPE_NAMES));
    w.b("show_minimap", p.show_minimap);
    w.f("minimap_scale", p.minimap_scale);
    w.raw("minimap_location", enum_name(p.minimap_location, ANCHOR_NAMES));

    w.section("Window");
    write_window(w, p, running);

    w.section("Viewport");
    w.b("show_viewport_settings", p.viewport_flags[0]);
    w.b("show_viewport_stats", p.viewport_flags[1]);
    w.b("show_viewport_icons", p.viewport_flags[2]);
    w.b("show_viewport_camera_gizmo", p.viewport_flags[3]);
    w.b("show_viewport_manipulator_switcher", p.viewport_flags[4]);
    w.b("show_viewport_render_settings", p.show_viewport_render_settings);
    w.f("manip_scale", p.manip_scale);
    w.b("capture_show_crop_handles", p.capture_show_crop_handles);

    const Render_Quality_Settings& q = app().render_quality;
    w.section("Viewport Render Quality");
    w.i("lighting_quality", q.lighting_quality);
    w.b("checkerboard_rendering", q.checkerboard_rendering);
    w.b("disable_checkerboard_part", q.disable_checkerboard_part);
    w.b("raymarch_tricubic", q.raymarch_tricubic);
    w.b("raymarch_tricubic_smoke", q.raymarch_tricubic_smoke);
    w.b("raymarch_tricubic_shadows", q.raymarch_tricubic_shadows);
    w.f("raymarch_tricubic_intensity", q.raymarch_tricubic_intensity);
    w.b("raymarch_tricubic_ambient", q.raymarch_tricubic_ambient);
    w.b("raymarch_hqgradients", q.raymarch_HQgradients);
    w.f("raymarch_step_len", q.raymarch_step_len);
    w.b("raymarch_dithering", q.raymarch_dithering);
    w.f("raymarch_dithering_intensity", q.raymarch_dithering_intensity);
    w.raw("SDF_aa", enum_name(q.SDF_aa, SDF_AA_NAMES));
    w.raw("SOIT_quality", enum_name(q.SOIT_quality, SOIT_NAMES));

    w.section("Timeline");
    w.b("use_frame_units", p.use_frame_units);
    w.b("snap_keys_to_frame", p.snap_keys_to_frame);
    w.b("show_modulator_output", p.show_modulator_output);

    w.section("Shortcuts");
    for (const Shortcut_Item& item : app().config.shortcuts->registered)
        w.str(shortcut_label(item.key_stroke), item.command);

    w.section("User Variables");
    for (const auto& [name, value] : pp.user_variables)
        if (!name.empty()) w.str(name, value);

    w.section("Image Dimension Presets");
    for (size_t i = 0; i < p.image_dimension_presets.size(); ++i) {
        const Image_Dimension_Preset& preset = p.image_dimension_presets[i];
        std::string name = preset.name;
        name.erase(std::remove(name.begin(), name.end(), ','), name.end());
        w.str("preset" + std::to_string(i), name + ", " + std::to_string(preset.width) + ", " +
                                               std::to_string(preset.height));
    }

    w.section("Last Directories");
    for (size_t k = 0; k < LAST_DIRECTORY_COUNT; ++k)
        w.nonempty(LAST_DIRECTORY_NAMES[k], pp.last_directories[k]);

    w.section("Recent Projects");
    for (size_t i = 0; i < pp.recent_projects.size(); ++i)
        w.str("project" + std::to_string(i), pp.recent_projects[i]);

    w.section("Color Picker");
    w.b("show_saved", p.show_saved != 0);
    const auto write_colors = [&](const char* name, const std::vector<std::array<double, 4>>& colors) {
        w.section(name);
        for (size_t i = 0; i < colors.size(); ++i) {
            const auto& c = colors[i];
            w.raw("color" + std::to_string(i), ini::format_float(c[0]) + " " + ini::format_float(c[1]) + " " +
                                                    ini::format_float(c[2]) + " " + ini::format_float(c[3]));
        }
    };
    write_colors("Saved Colors", p.saved_colors);
    write_colors("Recent Colors", p.recent_colors);

    w.section("Color Gradients");
    for (size_t i = 0; i < p.gradient_presets.size(); ++i)
        w.raw("gradient" + std::to_string(i), color_gradient::to_string(p.gradient_presets[i]));

    const Camera_Navigation& nav = app().camera;
    w.section("Camera");
    w.raw("control_kind", enum_name(p.control_kind, CONTROL_KIND_NAMES));
    w.f("pan_sensitivity", nav.pan_sensitivity);
    w.f("orbit_sensitivity_degrees", nav.orbit_sensitivity_degrees);
    w.b("orbit_invert_y", p.orbit_invert_y);
    w.raw("zoom_axis", enum_name(p.zoom_axis, ZOOM_AXIS_NAMES));
    w.b("zoom_invert_direction_mouse", p.zoom_invert_direction_mouse);
    w.b("zoom_invert_direction_wheel", p.zoom_invert_direction_wheel);
    return std::move(w.text);
}

void save_config() {
    log_info("Saving to config file: %s", CONFIG_PATH);
    App& a = app();
    if (!a.kio) return;
    const std::string text = config_text();
    // The file is replaced in one step: a failed write leaves the old one whole.
    if (!kio::write_entire_file(a.kio, CONFIG_PATH, text)) log_warn("Could not write %s", CONFIG_PATH);
    else
        a.config.written_text = text;
}

void save_config_when_changed() {
    App& a = app();
    // Before the file is read there is nothing of the user's to keep.
    if (!a.kio || !a.config.loaded) return;
    std::string text = config_text(true);
    if (text == a.config.written_text) return;
    log_info("Saving to config file: %s", CONFIG_PATH);
    if (!kio::write_entire_file(a.kio, CONFIG_PATH, text)) {
        log_warn("Could not write %s", CONFIG_PATH);
        // Tried again with the next change, not every frame.
    }
    a.config.written_text = std::move(text);
}

// A saved placement that hangs over the edges of its display (saved by a
// version that opened windows larger than the screen) is brought inside the
// usable area of the display that holds its centre.
static SDL_Rect placement_inside_display(SDL_Rect r) {
    const int displays = SDL_GetNumVideoDisplays();
    int chosen = 0;
    for (int i = 0; i < displays; i++) {
        SDL_Rect b{};
        const SDL_Point centre{r.x + r.w / 2, r.y + r.h / 2};
        if (SDL_GetDisplayBounds(i, &b) == 0 && SDL_PointInRect(&centre, &b)) {
            chosen = i;
            break;
        }
    }
    SDL_Rect u{};
    if (displays <= 0 || SDL_GetDisplayUsableBounds(chosen, &u) != 0 || u.w <= 0 || u.h <= 0) return r;
    r.w = std::min(r.w, u.w);
    r.h = std::min(r.h, u.h);
    r.x = std::clamp(r.x, u.x, u.x + u.w - r.w);
    r.y = std::clamp(r.y, u.y, u.y + u.h - r.h);
    return r;
}

bool apply_window_placement(SDL_Window* window, int64_t current_frame) {
    Preference_Store& p = *app().config.store;
    if (p.x != 0 || p.y != 0 || p.width != 0 || p.height != 0) {
        if (window && p.display_config == get_display_config_hash()) {
            const SDL_Rect placed = placement_inside_display({int(float(p.x)), int(float(p.y)), p.width, p.height});
            SDL_SetWindowPosition(window, placed.x, placed.y);
            SDL_SetWindowSize(window, placed.w, placed.h);
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_RESIZED;
            e.window.windowID = 0;
            e.window.data1 = placed.w;
            e.window.data2 = placed.h;
            SDL_PushEvent(&e);
        }
        p.x = p.y = p.width = p.height = 0;
    }
    if (p.maximized && current_frame > 1) {
        p.maximized = false;
        if (window) SDL_MaximizeWindow(window);
        return true;
    }
    return false;
}

}  // namespace cindrova2
