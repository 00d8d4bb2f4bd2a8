// The viewport's Render and Export tabs in the main window, driven frame by
// frame on the default project: the capture-type picker with its mapped
// marks, the button that maps an unmapped type, the capture-type commands,
// the crop toggle's preference, and the Export tab's row, frame and rate.
#include <gtest/gtest.h>

#include "cindrova2/commands/global_commands.h"
#include "cindrova2/frame.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/tests/app_window_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/viewport/capture_preview.h"
#include "cindrova2/viewport/export_preview.h"
#include "cindrova2/viewport/viewport_render.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/icons.h"
#include "kui/shortcuts.h"
#include "kui/windows.h"

namespace {

namespace cm = cindrova2;
using CT = cindrova_simulator::Capture_Type;

struct Preview_Tabs : ui_test::App_Window_Test {
    nodes::Node_Render* render = nullptr;
    kui_renderer::Image atlas;

    void SetUp() override {
        folder = "preview_tabs_test";
        App_Window_Test::SetUp();
        // The icons are drawn (and looked up by name) once they are baked.
        kui::init_icons(ctx);
        atlas = kui::bake_icons(ctx);
        graph::Node* n = cm::capture_preview_render_node(cm::app().current);
        ASSERT_NE(n, nullptr);
        render = graph::node_data<nodes::Node_Render>(n);
    }
    void TearDown() override {
        kui_renderer::destroy_image(&atlas);
        App_Window_Test::TearDown();
    }
    void command(std::string_view c) {
        kui::perform_shortcut(ctx, c);
        step();
    }
    // The icons drawn in the frame's lookup list, by name.
    std::vector<kui::Rect> icons(std::string_view name) const {
        std::vector<kui::Rect> out;
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Icon && it.str == name) out.push_back(it.rect);
        return out;
    }
    // The icon drawn on the text's row, left of it.
    std::string icon_beside(std::string_view label) const {
        const kui::Rect t = text(label);
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Icon && it.rect.y <= t.y + t.h / 2 &&
                it.rect.y + it.rect.h >= t.y + t.h / 2 && it.rect.x < t.x && it.rect.x > t.x - 40)
                return it.str;
        return "";
    }
    // The Render tab showing the render's camera unfitted at the multiplier
    // (percent); null without a camera.
    nodes::Node_Camera* render_tab_unfitted(double multiplier) {
        command("switch-tab-to-render");
        step();
        graph::Node* cam_node = cm::find_upstream_camera_node(&render->node);
        if (!cam_node) return nullptr;
        auto* cam = graph::node_data<nodes::Node_Camera>(cam_node);
        cam->scale_to_fit = false;
        cam->display_scale_multiplier = multiplier;
        for (int i = 0; i < 2; i++) step();
        return cam;
    }
    void only_rows(std::initializer_list<CT> types) {
        while (!render->rows.empty()) nodes::node_render_remove_row(render, render->rows.back().get());
        for (CT t : types) nodes::node_render_add_row(render, t, false);
    }
};

TEST_F(Preview_Tabs, ThePickerMarksMappedTypesAndTheAttentionButtonMapsTheShownOne) {
    only_rows({CT::Smoke});
    render->preview_capture_type = CT::Smoke;
    command("switch-tab-to-render");
    step();
    EXPECT_EQ(cm::app().current->viewport_tab, 1);
    ASSERT_TRUE(shown("Smoke"));
    EXPECT_TRUE(icons("attention_small").empty()) << "a mapped type needs no mapping";
    // The picker lists the 27 types; only the mapped one is checked.
    click("Smoke");
    ASSERT_TRUE(shown("Albedo"));
    EXPECT_TRUE(shown("Alpha Shapes"));
    EXPECT_EQ(icon_beside("Albedo"), "blank");
    EXPECT_EQ(icon_beside("Emissive + Scattering"), "blank");
    // (The button's own text and the list's row are both "Smoke".)
    click("Albedo");
    EXPECT_EQ(render->preview_capture_type, CT::Albedo);
    for (int i = 0; i < 3; i++) step();
    const std::vector<kui::Rect> attention = icons("attention_small");
    ASSERT_EQ(attention.size(), 1u);
    click_at(attention[0].x + attention[0].w / 2, attention[0].y + attention[0].h / 2);
    ASSERT_EQ(render->rows.size(), 2u);
    EXPECT_EQ(render->rows[1]->src.type, CT::Albedo);
    step();
    EXPECT_TRUE(icons("attention_small").empty());
}

// In a quarter of the 1280 x 720 window the header shows both pickers' names
// whole beside the attention button, with the longest pass name.
TEST_F(Preview_Tabs, TheHeaderShowsBothPickersNamesWholeBesideTheAttentionButton) {
    only_rows({CT::Smoke});
    render->preview_capture_type = CT::Render_Viewport;
    command("switch-tab-to-render");
    for (int i = 0; i < 3; i++) step();
    ASSERT_EQ(icons("attention_small").size(), 1u);
    const std::vector<graph::Node*> renders = cm::capture_preview_render_nodes(cm::app().current);
    const std::string node_label =
        cm::capture_preview_render_label(renders, cm::capture_preview_render_node(cm::app().current));
    EXPECT_TRUE(shown(node_label)) << node_label << " cut short";
    EXPECT_TRUE(shown("Render Viewport")) << "cut short";
    EXPECT_TRUE(shown("Scale to Fit"));
    // The pass picker still opens its list.
    click("Render Viewport");
    EXPECT_TRUE(shown("Albedo"));
    EXPECT_TRUE(shown("Emissive + Scattering Shapes")) << "the longest name whole";
}

TEST_F(Preview_Tabs, TheCaptureTypeCommandsStepAndWrapWhileTheRenderTabShows) {
    command("switch-tab-to-render");
    render->preview_capture_type = CT::Shapes_Alpha;
    command("next-capture-type");
    EXPECT_EQ(render->preview_capture_type, CT::Render_Viewport);
    command("previous-capture-type");
    EXPECT_EQ(render->preview_capture_type, CT::Shapes_Alpha);
    command("previous-capture-type");
    EXPECT_EQ(render->preview_capture_type, CT::Shapes_Shadow_RGB);
    // In the Scene tab nothing takes them.
    command("switch-tab-to-viewport");
    command("next-capture-type");
    EXPECT_EQ(render->preview_capture_type, CT::Shapes_Shadow_RGB);
}

TEST_F(Preview_Tabs, TheCropToggleFlipsItsPreferenceAndTheHandlesGoWithIt) {
    cm::Preference_Store& prefs = *cm::app().config.store;
    ASSERT_TRUE(prefs.capture_show_crop_handles);
    command("switch-tab-to-render");
    step();
    const auto click_icon = [&](std::string_view name) {
        const std::vector<kui::Rect> found = icons(name);
        ASSERT_EQ(found.size(), 1u) << name;
        click_at(found[0].x + found[0].w / 2, found[0].y + found[0].h / 2);
    };
    click_icon("camera_crop");
    EXPECT_FALSE(prefs.capture_show_crop_handles);
    click_icon("camera_crop");
    EXPECT_TRUE(prefs.capture_show_crop_handles);
    // The render settings toggle shows its state in its icon.
    ASSERT_TRUE(prefs.show_viewport_render_settings);
    EXPECT_TRUE(icons("viewport_settings").empty());
    click_icon("viewport_settings_active");
    EXPECT_FALSE(prefs.show_viewport_render_settings);
    step();
    EXPECT_TRUE(icons("viewport_settings_active").empty());
    EXPECT_EQ(icons("viewport_settings").size(), 1u);
}

TEST_F(Preview_Tabs, DraggingTheRightHandleWidensTheCamerasResolution) {
    nodes::Node_Camera* cam = render_tab_unfitted(50);
    ASSERT_NE(cam, nullptr);
    const double before = cam->display_resolution[0];
    ASSERT_EQ(int64_t(before) % 2, 0);
    // The set-up's view rectangle is the image the capture is drawn in, at
    // half the resolution.
    const cm::Viewport_Rect v = cm::app().viewport_rect;
    ASSERT_EQ(v.width, int32_t(before) / 2);
    const int x = v.x + v.width, y = v.y + v.height / 2;
    h->move(x, y);
    step();
    step();
    h->press(x, y);
    step();
    for (int i = 1; i <= 5; i++) {
        h->move(x + 2 * i, y);
        step();
    }
    h->release(x + 10, y);
    step();
    // Ten pixels outward on an image of half the resolution, twice as the
    // image stays centred: 40 more.
    EXPECT_NEAR(double(cam->display_resolution[0]), before + 40, 1e-9);
}

// The camera is steered from the whole preview area, beside the image too,
// while the capture keeps rendering at the image's size.
TEST_F(Preview_Tabs, TheWheelBesideTheRenderTabsImageZoomsTheCamera) {
    nodes::Node_Camera* cam = render_tab_unfitted(25);
    ASSERT_NE(cam, nullptr);
    const cm::Viewport_Rect v = cm::app().viewport_rect;
    ASSERT_EQ(v.width, int32_t(cam->display_resolution[0]) / 4);
    ASSERT_GT(v.x, 40) << "the image leaves room beside it";
    auto* viewed = graph::node_data<nodes::Node_Camera>(cm::get_viewport_camera(cm::app().current));
    ASSERT_NE(viewed, nullptr);
    h->move(v.x - 20, v.y + v.height / 2);
    step();
    step();
    const double before = viewed->distance;
    kui::input_mouse_wheel(ctx, 120);
    step();
    step();
    EXPECT_LT(viewed->distance, before);
    const cm::Viewport_Rect after = cm::app().viewport_rect;
    EXPECT_EQ(after.x, v.x);
    EXPECT_EQ(after.width, v.width);
    EXPECT_EQ(after.height, v.height);
}

// The gizmos of the active node are run over the Render tab's image, as in
// the Scene tab: the frame's manipulators are those of the node.
TEST_F(Preview_Tabs, TheRenderTabRunsTheActiveNodesManipulatorsOverItsImage) {
    graph::Context* g = cm::app().current->graph;
    graph::Node* emitter = nullptr;
    for (graph::Node* n : g->nodes)
        if (n->info && n->info->label == "Emitter: Volume") emitter = n;
    ASSERT_NE(emitter, nullptr) << "the default project has a volume emitter";
    graph::make_node_active(g, emitter);
    command("switch-tab-to-render");
    step();
    overlay::Context& o = overlay::context();
    o.manips.clear();
    o.specific_manips.clear();
    step();
    step();
    EXPECT_FALSE(o.manips.empty() && o.specific_manips.empty()) << "the emitter's gizmo";
}

TEST_F(Preview_Tabs, TheExportTabsRowDropdownPicksTheRowShownAndTheZoomStepperShowsWithoutFitting) {
    only_rows({CT::Render_All, CT::Alpha});
    render->rows[0]->dst.name = "Beauty";
    render->rows[1]->dst.name = "Matte";
    render->scale_to_fit = true;
    command("switch-tab-to-export");
    step();
    EXPECT_EQ(cm::app().current->viewport_tab, 2);
    ASSERT_TRUE(shown("Beauty"));
    EXPECT_FALSE(shown("Matte"));
    click("Beauty");
    ASSERT_TRUE(shown("Matte"));
    click("Matte");
    EXPECT_EQ(render->export_preview_idx, 1);
    step();
    EXPECT_TRUE(shown("Matte"));
    EXPECT_FALSE(shown("Beauty"));
    // Without fitting the zoom stepper shows the multiplier.
    EXPECT_FALSE(shown("100%"));
    render->scale_to_fit = false;
    render->display_scale_multiplier = 100;
    step();
    step();
    EXPECT_TRUE(shown("100%")) << "the zoom stepper";
}

// At 1024 x 640 the Export tab's header keeps its cells apart: the check
// box, the zoom stepper, the row picker and the four channel buttons follow
// each other left to right inside the header, none over another.
TEST_F(Preview_Tabs, TheExportTabsHeaderCellsStayApartInASmallWindow) {
    only_rows({CT::Render_All, CT::Alpha});
    render->rows[0]->dst.name = "Beauty";
    render->scale_to_fit = false;
    render->display_scale_multiplier = 100;
    for (const std::array<int, 2> size : {std::array<int, 2>{1024, 640}, std::array<int, 2>{1280, 720}}) {
        ctx->io.window_size = size;
        command("switch-tab-to-export");
        for (int i = 0; i < 3; i++) step();
        // Left to right: the check box's label, the stepper's minus, value and
        // plus, the row picker (where there is room), the channels.
        std::vector<std::pair<std::string, kui::Rect>> cells;
        const auto add = [&](const std::string& what, const kui::Rect& r) {
            if (r.x >= 0) cells.push_back({what, r});
        };
        add("Scale to Fit", text("Scale to Fit"));
        const auto header_icon = [&](std::string_view name) {
            for (const kui::Rect& r : icons(name))
                if (r.y < text("Scale to Fit").y + text("Scale to Fit").h && r.y + r.h > text("Scale to Fit").y)
                    return r;
            return kui::Rect{-1, -1, 0, 0};
        };
        add("minus", header_icon("step_minus"));
        add("100%", text("100%"));
        add("plus", header_icon("step_plus"));
        add("Beauty", text("Beauty"));
        for (const char* c : {"R", "G", "B", "A"}) add(c, text(c));
        ASSERT_GE(cells.size(), 8u) << size[0];
        if (size[0] >= 1280) {
            EXPECT_EQ(cells.size(), 9u) << "the row picker shows at " << size[0];
        }
        for (size_t i = 1; i < cells.size(); i++) {
            EXPECT_LE(cells[i - 1].second.x + cells[i - 1].second.w, cells[i].second.x)
                << cells[i - 1].first << " runs into " << cells[i].first << " at " << size[0];
        }
        // The header ends before the panel's own fullscreen icon.
        for (const kui::Rect& f : icons("enter_fullscreen")) {
            if (f.x > cells.back().second.x && f.x < size[0] / 2) {
                EXPECT_LE(cells.back().second.x + cells.back().second.w, f.x) << size[0];
            }
        }
    }
}

}  // namespace

namespace {

// The Render tab's header offers the zoom reset while a camera feeds the
// preview: it performs "render-preview-default-zoom" and the multiplier is 100.
TEST_F(Preview_Tabs, TheRenderTabsHeaderResetsThePreviewZoom) {
    // The icons of the viewport section's header: on the row of its tabs,
    // right of them and left of the graph's section.
    const auto header_icons = [&](std::string_view name) {
        const kui::Rect tab = text("Scene"), graph = text("Node Graph");
        std::vector<kui::Rect> out;
        for (const kui::Rect& r : icons(name))
            if (r.x > tab.x && r.x < graph.x && r.y <= tab.y + tab.h && r.y + r.h >= tab.y) out.push_back(r);
        return out;
    };
    step();
    EXPECT_TRUE(header_icons("default_zoom").empty()) << "only on the Render tab";
    command("switch-tab-to-render");
    step();
    graph::Node* camera = cm::find_upstream_camera_node(cm::capture_preview_render_node(cm::app().current));
    ASSERT_NE(camera, nullptr);
    auto* c = graph::node_data<nodes::Node_Camera>(camera);
    c->display_scale_multiplier = 37;
    step();
    const std::vector<kui::Rect> zoom = header_icons("default_zoom");
    ASSERT_EQ(zoom.size(), 1u);
    // The fullscreen toggle comes second.
    const std::vector<kui::Rect> full = header_icons("enter_fullscreen");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_LT(zoom[0].x, full[0].x);
    click_at(zoom[0].x + zoom[0].w / 2, zoom[0].y + zoom[0].h / 2);
    EXPECT_EQ(c->display_scale_multiplier, 100);
}

// The capture preview names its view and image to the frame's render each
// frame it draws; the main window forgets them at the start of the next, so
// a Render tab hidden behind a fullscreen panel leaves them unset while the
// floating viewport shows the scene. A frame in which no view of the
// viewport's image is on screen says so too.
TEST_F(Preview_Tabs, TheCapturePreviewNamesItsViewOnlyInFramesItDraws) {
    cm::App& a = cm::app();
    const cm::Loop_State& loop = *a.run.loop;
    command("switch-tab-to-render");
    step();
    ASSERT_EQ(a.current->viewport_tab, 1);
    const uint64_t id = a.preview_widget_id;
    EXPECT_NE(id, 0u);
    const cm::Viewport_Rect r = a.preview_image_rect;
    EXPECT_GT(r.width, 4);
    EXPECT_GT(r.height, 4);
    EXPECT_EQ(a.viewport_rect.x, r.x);
    EXPECT_EQ(a.viewport_rect.y, r.y);
    EXPECT_EQ(a.viewport_rect.width, r.width);
    EXPECT_EQ(a.viewport_rect.height, r.height);
    EXPECT_TRUE(loop.viewport_drawn);
    EXPECT_EQ(cm::shown_viewport_tab(a.current->viewport_tab, a.preview_widget_id), 1);
    step();
    EXPECT_EQ(a.preview_widget_id, id) << "the same view every frame";
    struct Case {
        const char* name;
        bool floating;
        uint64_t fullscreen;
        bool drawn;
    };
    const Case cases[] = {
        {"graph fullscreen, floating viewport", true, 1, true},
        {"timeline fullscreen, floating viewport", true, 4, true},
        {"graph fullscreen, no floating viewport", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.config.store->show_floating_viewport = c.floating;
        kui::fullscreen_panel = c.fullscreen;
        step();
        EXPECT_EQ(a.preview_widget_id, 0u);
        EXPECT_EQ(loop.viewport_drawn, c.drawn);
        EXPECT_EQ(cm::shown_viewport_tab(a.current->viewport_tab, a.preview_widget_id), 0) << "the scene's view";
    }
    kui::fullscreen_panel = 0;
    step();
    EXPECT_EQ(a.preview_widget_id, id);
    EXPECT_TRUE(loop.viewport_drawn);
}

// The Scene tab's View menu shows whether the manipulators are shown, and its
// item hides them and brings them back.
TEST_F(Preview_Tabs, TheViewMenusManipulatorsItemHidesAndShowsThem) {
    cm::app().current->viewport_tab = 0;
    for (int i = 0; i < 3; i++) step();
    const auto mark = [&] {
        const kui::Rect t = text_start("Manipulators");
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Icon && it.rect.y <= t.y + t.h / 2 &&
                it.rect.y + it.rect.h >= t.y + t.h / 2 && it.rect.x < t.x && it.rect.x > t.x - 40)
                return it.str;
        return std::string();
    };
    ASSERT_NE(overlay::context().manip_mode, overlay::Manip_Mode::Hidden);
    click("View");
    EXPECT_EQ(mark(), "check_button");
    click("Manipulators");
    EXPECT_EQ(overlay::context().manip_mode, overlay::Manip_Mode::Hidden);
    click("View");
    EXPECT_EQ(mark(), "blank");
    click("Manipulators");
    EXPECT_NE(overlay::context().manip_mode, overlay::Manip_Mode::Hidden);
}

// The Debug tab's View menu switches the image's brackets and the floating
// panel; Scale to Fit off brings the zoom field.
TEST_F(Preview_Tabs, TheDebugViewersViewMenuSwitchesBracketsAndTheFloatingPanel) {
    cm::app().config.store->debug = true;
    cm::app().current->viewport_tab = 3;
    for (int i = 0; i < 3; i++) step();
    cm::Volume_Viewer& v = cm::app().viewport.render_state->viewer;
    ASSERT_TRUE(v.boundary && v.floating && v.scale_to_fit);
    click("View");
    ASSERT_TRUE(shown("Boundary"));
    EXPECT_TRUE(shown("Floating"));
    EXPECT_EQ(icon_beside("Boundary"), "check_button");
    click("Boundary");
    EXPECT_FALSE(v.boundary);
    click("View");
    EXPECT_EQ(icon_beside("Boundary"), "blank");
    click("Floating");
    EXPECT_FALSE(v.floating);
    click("Scale to Fit");
    EXPECT_FALSE(v.scale_to_fit);
    EXPECT_TRUE(shown_starting("100"));
}

// The floating panel stands at the right of the Debug tab's image, 250 units
// wide, with the viewed texture's rows: its size, the slice and the layer it
// shows, and each texture's own colour range.
TEST_F(Preview_Tabs, TheDebugViewersFloatingPanelShowsTheTexturesRows) {
    namespace cs = cindrova_simulator;
    auto sim = std::make_unique<cs::Context>();
    for (cs::Texture_Name t : {cs::Texture_Name::Velocity, cs::Texture_Name::Pressure}) {
        cs::Texture_Swap_Chain& chain = sim->textures[size_t(t)];
        chain.w = 128, chain.h = 64, chain.d = 32;
        chain.internal =
            t == cs::Texture_Name::Velocity ? cs::Internal_Texture_Format::RGBA16F : cs::Internal_Texture_Format::R32F;
    }
    cm::app().run.loop->simulator = sim.get();
    cm::app().config.store->debug = true;
    cm::app().current->viewport_tab = 3;
    cm::Volume_Viewer& v = cm::app().viewport.render_state->viewer;
    v = cm::make_volume_viewer();
    for (int i = 0; i < 3; i++) step();
    // The rows above the panel's fold, their labels whole.
    for (std::string_view row : {"Active Texture", "Sim Resolution", "Texture Format", "Memory Size", "Readback R",
                                 "Readback A", "Slice Direction", "Slice Position", "Read Voxel", "Sliced Layer"})
        EXPECT_TRUE(shown(row)) << row;
    EXPECT_TRUE(shown("128 x 64 x 32"));
    EXPECT_TRUE(shown("64 + 0.000000")) << "the middle of 128 layers across X";
    // Across Y: 128 x 32 texels a slice, layer 32 in the middle.
    click("X");
    click("Y");
    step();
    EXPECT_EQ(v.slice_direction, 1);
    EXPECT_TRUE(shown("32 + 0.000000"));
    EXPECT_EQ(v.width, 128);
    EXPECT_EQ(v.height, 32);
    // Pressure has its own range and scale, and Velocity keeps its own.
    v.min_range[size_t(cs::Texture_Name::Velocity)] = -0.5;
    click("Velocity");
    click("Pressure");
    step();
    EXPECT_EQ(v.texture, cs::Texture_Name::Pressure);
    EXPECT_FALSE(shown("Readback A")) << "one component";
    EXPECT_EQ(v.min_range[size_t(cs::Texture_Name::Velocity)], -0.5);
    EXPECT_EQ(v.scale[size_t(cs::Texture_Name::Pressure)], 0.1);
    // The slider rows show their value whole.
    v.slice = 0.123456789;
    step();
    EXPECT_TRUE(shown("0.123456789"));
    // While the graph still lacks a step the viewer shows the slice all the
    // same: the textures are the simulator's, whatever the graph.
    graph::Node* shading = graph::find_single_shading_node(cm::app().current->graph);
    ASSERT_NE(shading, nullptr);
    for (graph::Input_Pin* pin : shading->inputs)
        if (pin->base.info && pin->base.info->label == "Lights") graph::unlink_pin(pin);
    step();
    EXPECT_TRUE(shown("Sim Resolution"));
    EXPECT_FALSE(shown("For the simulation to render the following step needs to be taken:"));
    // Switched off in the View menu, the panel is gone.
    click("View");
    click("Floating");
    step();
    EXPECT_FALSE(shown("Sim Resolution"));
    cm::app().run.loop->simulator = nullptr;
}

}  // namespace

namespace {

// The render settings beside the Render tab's preview read whole at both
// window sizes: each label without a stray mark after it, each dropdown's
// choice whole, every text inside the settings column, no two on a row
// running into each other.
TEST_F(Preview_Tabs, TheRenderSettingsShowTheirLabelsAndChoicesWholeInsideTheirColumn) {
    cm::app().config.store->show_viewport_render_settings = true;
    for (const std::array<int, 2> size : {std::array<int, 2>{1280, 720}, std::array<int, 2>{1024, 640}}) {
        ctx->io.window_size = size;
        command("switch-tab-to-render");
        for (int i = 0; i < 3; i++) step();
        const char* const texts[] = {"Alpha Blending Mode", "Premultiplied Alpha",       "Shapes Masking",
                                     "No Masking",          "Volume Occludes Particles", "Particles Occlude Volume",
                                     "Render Particles"};
        // The rows that do not fit the column show as the wheel scrolls its
        // panel; none is drawn past the viewport panel's bottom (over the
        // timeline's header). Each text reads whole at the top or at the end.
        const kui_panel_tree::Panel_Tree& tree = cm::app().config.store->panel_tree;
        const kui::Rect panel = tree.rects.at(tree.handles.at(kui_panel_tree::panel_id("viewport")));
        std::vector<kui::Rect> seen(std::size(texts), kui::Rect{-1, -1, 0, 0});
        const auto take = [&] {
            std::vector<std::pair<const char*, kui::Rect>> shown_now;
            for (size_t i = 0; i < std::size(texts); i++) {
                const kui::Rect r = text(texts[i]);
                if (r.x < 0) continue;
                EXPECT_LE(r.y + r.h, panel.y + panel.h) << texts[i] << " below the viewport panel at " << size[0];
                EXPECT_GT(r.x, size[0] / 4) << texts[i] << " in the settings column at " << size[0];
                EXPECT_LE(r.x + r.w, size[0] / 2) << texts[i] << " past the viewport panel at " << size[0];
                seen[i] = r;
                shown_now.emplace_back(texts[i], r);
            }
            for (size_t i = 0; i < shown_now.size(); i++)
                for (size_t j = i + 1; j < shown_now.size(); j++) {
                    const kui::Rect &a = shown_now[i].second, &b = shown_now[j].second;
                    const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                    EXPECT_TRUE(apart) << shown_now[i].first << " runs into " << shown_now[j].first << " at "
                                       << size[0];
                }
        };
        // The wheel over the settings column (the viewport panel's right end).
        const auto scroll = [&](int notches) {
            h->move(panel.x + panel.w - 40, panel.y + panel.h / 2);
            step();
            for (int i = 0; i < 8; i++) {
                kui::input_mouse_wheel(ctx, 120 * notches);
                step();
            }
            for (int i = 0; i < 3; i++) step();
        };
        scroll(1);
        take();
        scroll(-1);
        take();
        for (size_t i = 0; i < std::size(texts); i++)
            EXPECT_GE(seen[i].x, 0) << texts[i] << " cut short or marked at " << size[0];
    }
}

// In a quarter of a 1024 x 640 window the Render tab's header still names
// the pass shown whole (its only Render node's picker left out), and the
// check box keeps its place.
TEST_F(Preview_Tabs, TheRenderTabsHeaderNamesThePassWholeInASmallWindow) {
    only_rows({CT::Render_Viewport});
    render->preview_capture_type = CT::Render_Viewport;
    ctx->io.window_size = {1024, 640};
    command("switch-tab-to-render");
    for (int i = 0; i < 3; i++) step();
    ASSERT_EQ(cm::capture_preview_render_nodes(cm::app().current).size(), 1u);
    const kui::Rect pass = text("Render Viewport");
    ASSERT_GE(pass.x, 0) << "the pass name cut short";
    EXPECT_LE(pass.x + pass.w, 512);
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.rect.y == pass.y && it.rect.x < 512) {
            EXPECT_FALSE(it.str.ends_with("...")) << it.str;
        }
    // The pass picker still opens its list.
    click("Render Viewport");
    EXPECT_TRUE(shown("Albedo"));
}

}  // namespace
