// The preference file: defaults, the text the writer produces, the reader's
// rules per key and list section, the UI scale and the display hash.
#include "cindrova2/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_env.h"
#include "base/base64.h"
#include "ini/ini.h"
#include "kui/shortcuts.h"

namespace {

namespace cm = cindrova2;

struct Fake_Displays {
    static inline std::vector<std::pair<int32_t, int32_t>> sizes;
    static inline double dpi = 96;
    static int count() { return int(sizes.size()); }
    static bool size(int i, int32_t* w, int32_t* h) {
        *w = sizes[size_t(i)].first;
        *h = sizes[size_t(i)].second;
        return true;
    }
    static double horizontal_dpi() { return dpi; }
};

struct Config : ::testing::Test {
    app_test::Exe_Folder exe;
    cm::Display_Queries kept;

    void SetUp() override {
        exe.up("config_test");
        cm::app() = cm::App{};
        cm::app().kio = &exe.ctx;
        *cm::app().config.store = cm::Preference_Store{};
        kept = *cm::app().config.displays;
        Fake_Displays::sizes = {{1920, 1080}};
        Fake_Displays::dpi = 96;
        *cm::app().config.displays = {Fake_Displays::count, Fake_Displays::size, Fake_Displays::horizontal_dpi};
    }
    void TearDown() override {
        *cm::app().config.displays = kept;
        cm::app() = cm::App{};
        exe.down();
    }
    void load(const std::string& text) {
        *cm::app().config.store = cm::Preference_Store{};
        cm::app().preferences = cm::Preferences{};
        cm::app().window_to_open.clear();
        cm::apply_config_text(text, true);
    }
    std::string file_text() {
        std::ifstream in(exe.path("config.ini"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// A change is written while the application runs, and only a change.
TEST_F(Config, APreferenceChangedInTheRunIsWrittenAtOnceAndOnlyThen) {
    cm::Preference_Store& p = *cm::app().config.store;
    // Nothing is written before the file was read.
    cm::save_config_when_changed();
    EXPECT_FALSE(std::filesystem::exists(exe.path("config.ini")));
    cm::default_panel_layout(p.panel_tree);  // as the application starts
    cm::load_config();
    // No file yet: the first check writes the defaults.
    cm::save_config_when_changed();
    ASSERT_TRUE(std::filesystem::exists(exe.path("config.ini")));
    EXPECT_NE(file_text().find("\nframe_limit = 60\n"), std::string::npos);
    // Unchanged: not written again.
    std::filesystem::remove(exe.path("config.ini"));
    cm::save_config_when_changed();
    EXPECT_FALSE(std::filesystem::exists(exe.path("config.ini")));
    p.frame_limit = 24;
    cm::save_config_when_changed();
    EXPECT_NE(file_text().find("\nframe_limit = 24\n"), std::string::npos);
    // Read back by the next start.
    p.frame_limit = 60;
    cm::load_config();
    EXPECT_EQ(p.frame_limit, 24);
}

TEST_F(Config, NoFileGivesDefaultsAndTheSavedFileReadsBackTheSameValues) {
    cm::load_config();
    cm::Preference_Store& p = *cm::app().config.store;
    cm::Preferences& pp = cm::app().preferences;
    EXPECT_EQ(p.frame_limit, 60);
    EXPECT_EQ(pp.recovery_autosave_interval, 60);
    EXPECT_EQ(pp.max_undo_history, 1024);
    EXPECT_EQ(pp.old_cindrova_path, "");
    EXPECT_EQ(p.image_dimension_presets.size(), 8u);
    EXPECT_EQ(cm::app().window_to_open, "Release Notes");

    // Change a value of every kind, save, and read the file back.
    p.frame_limit = 30.5;
    p.enable_smooth_ui = true;
    p.midi_port = 3;
    p.graph_grid_type = cm::Grid_Type::Grid;
    p.minimap_location = cm::Anchor::Top_Left;
    p.saved_colors = {{1, 0.5, 0, 1}};
    // The default layout with the timeline moved right of the graph.
    cm::default_panel_layout(p.panel_tree);
    ASSERT_TRUE(kui_panel_tree::dock(p.panel_tree, 4, 7, kui_panel_tree::Side::Right));
    const std::string layout = kui_panel_tree::stored_layout_string(p.panel_tree);
    pp.autoload = " spaced path ";
    pp.post_export_command = "cp -r \"a b\" c";
    p.ca_bundle = "/etc/company/ca.pem";
    p.allow_network_files = true;
    pp.user_variables = {{"MyVar", "x"}};
    pp.last_directories[size_t(cm::Last_Directory_Type::Export_Vdb)] = "/tmp/vdb";
    cm::app().render_quality.SDF_aa = cm::SDF_Aa_Mode::None;
    cm::app().camera.pan_sensitivity = 50;
    cm::add_shortcut(*cm::app().config.shortcuts, "ctrl+shift+z", "redo");
    cm::save_config();
    const std::string first = file_text();
    EXPECT_EQ(first.rfind("[General]\nshow_startup = false\n", 0), 0u);

    load(first);
    EXPECT_EQ(p.frame_limit, 30.5);
    EXPECT_TRUE(p.enable_smooth_ui);
    EXPECT_EQ(p.midi_port, 3);
    EXPECT_EQ(p.graph_grid_type, cm::Grid_Type::Grid);
    EXPECT_EQ(p.minimap_location, cm::Anchor::Top_Left);
    ASSERT_EQ(p.saved_colors.size(), 1u);
    EXPECT_EQ(p.saved_colors[0][1], 0.5);
    EXPECT_EQ(kui_panel_tree::stored_layout_string(p.panel_tree), layout);
    EXPECT_EQ(cm::layout_preset_name(p.panel_tree), "Custom");
    EXPECT_EQ(pp.autoload, " spaced path ");
    EXPECT_EQ(pp.post_export_command, "cp -r \"a b\" c");
    EXPECT_EQ(p.ca_bundle, "/etc/company/ca.pem");
    EXPECT_TRUE(p.allow_network_files);
    ASSERT_EQ(pp.user_variables.size(), 1u);
    EXPECT_EQ(pp.user_variables[0].first, "myvar");
    EXPECT_EQ(pp.last_directories[size_t(cm::Last_Directory_Type::Export_Vdb)], "/tmp/vdb");
    EXPECT_EQ(cm::app().render_quality.SDF_aa, cm::SDF_Aa_Mode::None);
    EXPECT_EQ(cm::app().camera.pan_sensitivity, 50);
    EXPECT_EQ(cm::app().window_to_open, "");
    ASSERT_EQ(cm::app().config.shortcuts->registered.size(), 1u);
    EXPECT_EQ(cm::app().config.shortcuts->registered[0].command, "redo");
    // Written again, the same text (up to the user variable's lower-cased name).
    cm::save_config();
    std::string expected = first;
    expected.replace(expected.find("MyVar"), 5, "myvar");
    EXPECT_EQ(file_text(), expected);
}

TEST_F(Config, TheCameraSectionWithDefaults) {
    load("");
    const std::string text = cm::config_text();
    const std::string camera =
        "\n[Camera]\ncontrol_kind = Default\npan_sensitivity = 10\norbit_sensitivity_degrees = 0.4\n"
        "orbit_invert_y = false\nzoom_axis = Vertical\nzoom_invert_direction_mouse = false\n"
        "zoom_invert_direction_wheel = false\n";
    ASSERT_GE(text.size(), camera.size());
    EXPECT_EQ(text.substr(text.size() - camera.size()), camera);
    // Keys written only when set.
    for (const char* absent :
         {"\nautoload", "\ntemplate_project", "\npost_export_command", "\nlast_update_available_version", "\ndebug ",
          "\ndebug_sleep", "\nuse_long_caption_filepath", "\nca_bundle", "\nallow_network_files"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_NE(text.find("\nold_cindrova_path = "), std::string::npos);
    EXPECT_NE(text.find("\n[Saved Colors]\n\n[Recent Colors]\n"), std::string::npos);
}

// The home screen's video lists are on exactly when a site is named: a
// switch of their own from an older file is not kept.
TEST_F(Config, TheVideoSiteAloneTurnsTheOnlineListsOn) {
    load("[General]\nhome_screen_online = false\nhome_screen_site = https://videos.example\n");
    EXPECT_EQ(cm::app().config.store->home_screen_site, "https://videos.example");
    const std::string text = cm::config_text();
    EXPECT_EQ(text.find("home_screen_online"), std::string::npos);
    EXPECT_NE(text.find("\nhome_screen_site = https://videos.example\n"), std::string::npos);
}

TEST_F(Config, ValueRules) {
    struct Case {
        const char* file;
        std::function<bool()> holds;
    };
    const cm::Preference_Store& p = *cm::app().config.store;
    const cm::Preferences& pp = cm::app().preferences;
    const Case cases[] = {
        {"[General]\nvsync = yes\n", [&] { return !p.vsync; }},
        {"[General]\nvsync = True\n", [&] { return p.vsync; }},
        {"[General]\nvsync = tRUE\n", [&] { return !p.vsync; }},
        {"[general]\nMAX_UNDO_HISTORY = 12abc\n", [&] { return pp.max_undo_history == 1024; }},
        {"[General]\nmax_undo_history = 0x100\n", [&] { return pp.max_undo_history == 256; }},
        {"[General]\nmax_undo_history = -5\n", [&] { return pp.max_undo_history == 128; }},
        {"[General]\nmax_undo_history = 100000\n", [&] { return pp.max_undo_history == 65536; }},
        // An earlier build's default for the other platform reads as no path; a real one is kept.
        {"[General]\nold_cindrova_path = C:\\CindrovaBeta\\CindrovaBeta.exe\n",
         [&] { return pp.old_cindrova_path.empty(); }},
        {"[General]\nold_cindrova_path = /opt/old/cindrova\n",
         [&] { return pp.old_cindrova_path == "/opt/old/cindrova"; }},
        {"[General]\nversion = 1.2.4\n", [&] { return cm::app().window_to_open == "Release Notes"; }},
        {"[General]\nversion = 1.2.5\n", [&] { return cm::app().window_to_open.empty(); }},
        {"[General]\nvsync = true\n[General]\nframe_limit = 5\n", [&] { return !p.vsync && p.frame_limit == 5; }},
        {"[UI]\ngraph_grid_type = grid\n", [&] { return p.graph_grid_type == cm::Grid_Type::Dot; }},
        {"[UI]\nminimap_location = Nowhere\n", [&] { return p.minimap_location == cm::Anchor::Bottom_Right; }},
        {"[Viewport Render Quality]\nSDF_aa = fxaa\n",
         [&] { return cm::app().render_quality.SDF_aa == cm::SDF_Aa_Mode::FXAA; }},
        {"[Camera]\npan_sensitivity = 500\norbit_sensitivity_degrees = 0\n",
         [&] {
             return cm::app().camera.pan_sensitivity == 100 &&
                    cm::app().camera.orbit_sensitivity_degrees == 0.001;
         }},
        {"[Camera]\npan_sensitivity = nan\n", [&] { return cm::app().camera.pan_sensitivity == 1; }},
        {"[Window]\nx = -1200\ny = 40\ndisplay_config = -1\n",
         [&] { return p.x == 0 && p.y == 40 && p.display_config == 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        load(c.file);
        EXPECT_TRUE(c.holds()) << c.file;
    }
}

TEST_F(Config, ListSections) {
    load("[UI]\nlayout_index = 2\nlayout2 = AQID\n"
         "[Image Dimension Presets]\npreset0 = ab, 64px, 32\npreset2 = skipped, 1, 1\n"
         "[Recent Projects]\nproject0 = /a.cindr\nproject1 = /b.cindr\nproject3 = /a.cindr\n"
         "[Saved Colors]\ncolor0 = 1 0.5 0 1\ncolor1 = 1 2\n"
         "[Last Directories]\nexport_vdb = /v\nnot_a_kind = /x\n");
    const cm::Preference_Store& p = *cm::app().config.store;
    // Three bytes are no tree of the four panels: the default layout.
    EXPECT_EQ(p.layout_index, 2);
    EXPECT_EQ(p.layout_slots[2], "AQID");
    EXPECT_EQ(cm::layout_preset_name(p.panel_tree), "Default");
    EXPECT_TRUE(p.layout_slots[0].empty());
    ASSERT_EQ(p.image_dimension_presets.size(), 1u);
    EXPECT_EQ(p.image_dimension_presets[0].name, "ab");
    EXPECT_EQ(p.image_dimension_presets[0].width, 64);
    // project3 comes after a gap: not read.
    EXPECT_EQ(cm::app().preferences.recent_projects, (std::vector<std::string>{"/a.cindr", "/b.cindr"}));
    EXPECT_EQ(p.saved_colors.size(), 1u);
    EXPECT_EQ(cm::app().preferences.last_directories[size_t(cm::Last_Directory_Type::Export_Vdb)], "/v");

    const std::string text = cm::config_text();
    // The tree in use (the default that replaced the bad one) goes to its slot.
    EXPECT_NE(text.find("layout0 = \nlayout1 = \nlayout2 = " + std::string(cm::preset_layouts()[0].text) +
                        "\nlayout3 = \n"),
              std::string::npos);
    EXPECT_NE(text.find("[Saved Colors]\ncolor0 = 1 0.5 0 1\n"), std::string::npos);

    // A name with a comma loses it; an empty section stays empty.
    cm::app().config.store->image_dimension_presets = {{"a,b", 64, 32}};
    EXPECT_NE(cm::config_text().find("preset0 = ab, 64, 32\n"), std::string::npos);
    load("[Image Dimension Presets]\n");
    EXPECT_TRUE(cm::app().config.store->image_dimension_presets.empty());
}

TEST_F(Config, GradientPresetsAreBase64OfTheirKeys) {
    color_gradient::Color_Gradient g;
    for (double x : {0.0, 0.5, 1.0}) g.keys.push_back({{x, 1 - x, 0, 1}, x});
    cm::app().config.store->gradient_presets.push_back(g);
    const std::string text = cm::config_text();
    const size_t at = text.find("gradient0 = ");
    ASSERT_NE(at, std::string::npos);
    const std::string value = text.substr(at + 12, text.find('\n', at) - at - 12);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(base::base64_decode(value, &bytes));
    EXPECT_EQ(bytes.size(), 34u);
    load(text);
    ASSERT_EQ(cm::app().config.store->gradient_presets.size(), 1u);
    EXPECT_EQ(cm::app().config.store->gradient_presets[0].keys.size(), 3u);
}

TEST_F(Config, UiScaleFollowsTheDisplayDpi) {
    struct Case {
        double dpi;
        const char* file;
        double scale;
    };
    for (const Case& c : {Case{144, "[General]\nui_scale = 2\ncontent_scale = 1\n", 1.5},
                          Case{96, "[General]\nui_scale = 2\ncontent_scale = 1\n", 2},
                          Case{NAN, "[General]\nui_scale = 2\ncontent_scale = 1\n", 2},
                          // A display that answers 0 DPI must not give a zero-sized UI.
                          Case{0, "[General]\nui_scale = 2\ncontent_scale = 1\n", 1},
                          Case{96, "[General]\nui_scale = -3\n", 1}}) {
        Fake_Displays::dpi = c.dpi;
        load(c.file);
        EXPECT_EQ(cm::app().config.store->ui_scale, c.scale) << c.dpi << " " << c.file;
    }
}

TEST_F(Config, DisplayConfigHash) {
    // Adler-32 of 80 07 00 00 38 04 00 00.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : {0x80, 0x07, 0x00, 0x00, 0x38, 0x04, 0x00, 0x00}) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(cm::get_display_config_hash(), (b << 16) | a);
    Fake_Displays::sizes = {{2560, 1440}, {1080, 1920}};
    const uint32_t two = cm::get_display_config_hash();
    Fake_Displays::sizes = {{1080, 1920}, {2560, 1440}};
    EXPECT_NE(cm::get_display_config_hash(), two);
    Fake_Displays::sizes.clear();
    EXPECT_EQ(cm::get_display_config_hash(), 1u);
}

TEST_F(Config, WindowPlacementIsAppliedOnceAndMaximiseEndsTheFrame) {
    cm::Preference_Store& p = *cm::app().config.store;
    p.x = 10, p.y = 20, p.width = 300, p.height = 200;
    p.display_config = 12345;   // another display layout: discarded
    p.maximized = true;
    EXPECT_FALSE(cm::apply_window_placement(nullptr, 1));
    EXPECT_EQ(p.width, 0);
    EXPECT_TRUE(p.maximized);
    EXPECT_TRUE(cm::apply_window_placement(nullptr, 2));
    EXPECT_FALSE(p.maximized);
    EXPECT_FALSE(cm::apply_window_placement(nullptr, 3));
}

}  // namespace

namespace {

TEST_F(Config, StoredLayoutsAreCheckedAndTheIndexIsClamped) {
    const std::string legacy(cm::preset_layouts()[1].text), flipped(cm::preset_layouts()[2].text);
    // The default layout's record with its first split naming itself, and
    // with a child handle of 64 and more.
    std::string self_split, far_handle;
    {
        kui_panel_tree::Panel_Tree t;
        cm::default_panel_layout(t);
        t.nodes[1] = kui_panel_tree::make_split(kui_panel_tree::Tag::Horizontal_Split, 1, 2, 0x3800);
        self_split = kui_panel_tree::stored_layout_string(t);
        t.nodes[1] = kui_panel_tree::make_split(kui_panel_tree::Tag::Horizontal_Split, 3, 200, 0x3800);
        far_handle = kui_panel_tree::stored_layout_string(t);
    }
    struct Case {
        std::string file;
        int64_t index;
        std::string_view layout;
    } cases[] = {
        {"[UI]\nlayout_index = 1\nlayout1 = " + legacy + "\n", 1, "Legacy"},
        {"[UI]\nlayout_index = 99\nlayout3 = " + flipped + "\n", 3, "Flipped"},
        {"[UI]\nlayout_index = -4\nlayout0 = " + legacy + "\n", 0, "Legacy"},
        {"[UI]\nlayout_index = 0\nlayout0 = " + self_split + "\n", 0, "Default"},
        {"[UI]\nlayout_index = 0\nlayout0 = " + far_handle + "\n", 0, "Default"},
        {"[UI]\nlayout_index = 0\nlayout0 = @@@@\n", 0, "Default"},
    };
    for (const Case& c : cases) {
        load(c.file);
        EXPECT_EQ(cm::app().config.store->layout_index, c.index) << c.file;
        EXPECT_EQ(cm::layout_preset_name(cm::app().config.store->panel_tree), c.layout) << c.file;
    }
}

}  // namespace

// Lists of named keys read back in the order the file gives them: the first
// binding of a command is the one its menu entry shows, and the variables keep
// the user's order through a restart.
TEST_F(Config, ShortcutsAndUserVariablesReadBackInTheFilesOrder) {
    std::vector<std::pair<std::string, std::string>> bindings = {
        {"ctrl+c", "copy"}, {"ctrl+insert", "copy"}, {"ctrl+v", "paste"}, {"shift+insert", "paste"}};
    for (char c = 'a'; c <= 'x'; ++c)
        bindings.emplace_back(std::string("ctrl+shift+") + c, std::string("command_") + c);
    std::string text = "[Shortcuts]\n";
    for (const auto& [stroke, command] : bindings) text += stroke + " = " + command + "\n";
    text += "[User Variables]\n";
    for (int i = 0; i < 24; ++i) text += "var" + std::to_string(23 - i) + " = v" + std::to_string(i) + "\n";
    load(text);

    const auto& registered = cm::app().config.shortcuts->registered;
    ASSERT_EQ(registered.size(), bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_EQ(kui::shortcut_label(registered[i].key_stroke),
                  kui::shortcut_label(kui::parse_key_stroke(bindings[i].first).stroke));
        EXPECT_EQ(registered[i].command, bindings[i].second);
    }
    EXPECT_EQ(kui::command_shortcut_text(&*cm::app().config.shortcuts, "copy"), "Ctrl+C");
    EXPECT_EQ(kui::command_shortcut_text(&*cm::app().config.shortcuts, "paste"), "Ctrl+V");

    const auto& variables = cm::app().preferences.user_variables;
    ASSERT_EQ(variables.size(), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(variables[size_t(i)].first, "var" + std::to_string(23 - i));
}
