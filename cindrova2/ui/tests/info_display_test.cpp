// The main window on a real window under Xvfb, driven through the X server
// and SDL's own event queue: the release notes' link opens the preferences;
// a file dropped onto the view of a Camera node becomes its backplate while
// the status bar lists the camera's mouse controls. Screenshots are left in
// the build folder.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/project/project.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/ui/tests/display_fixture.h"
#include "cindrova2/ui/tests/drawn_text.h"
#include "graph/graph.h"
#include "kui/windows.h"

namespace {

namespace cm = cindrova2;

struct Info_Display : ui_test::Display_Test {
    void SetUp() override {
        App_Test::SetUp();
        open_window("info_display_test", ui_test::main_window_frame);
        cm::register_default_shortcuts(ui->io.shortcuts);
        cm::new_project(true);
        cm::app().show_home_screen = false;
        cm::app().current->playing = false;
    }
    void TearDown() override {
        if (cm::app().current) cm::delete_project(cm::app().current);
        cm::app().current = nullptr;
        Display_Test::TearDown();
    }
    kui::Rect text(std::string_view s) const { return ui_test::drawn_text_start(ui, s); }
};

TEST_F(Info_Display, TheReleaseNotesLinkOpensThePreferences) {
    kui_test::show_window(ctx, 3, 3);
    cm::app().window_to_open = "Release Notes";
    steps(4);
    const kui::Rect link = text("Choose your camera controls in the preferences");
    ASSERT_GE(link.x, 0) << "the release notes show no link";
    motion(link.x + link.w / 3, link.y + link.h / 2);
    steps(2);
    kui_test::write_png("info_release_notes.png", kui_test::shoot(ctx));
    click(link.x + link.w / 3, link.y + link.h / 2);
    steps(3);
    const kui::Window* prefs = kui::get_window_by_id(ui, kui::get_id(ui, "Preferences"), kui::Widget_Flag::No_Create);
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->open);
    EXPECT_GE(text("UI Scale").x, 0);
    kui_test::write_png("info_release_notes_link_opened.png", kui_test::shoot(ctx));
}

TEST_F(Info_Display, AFileDroppedOntoTheCameraViewBecomesItsBackplate) {
    cm::Project* p = cm::app().current;
    graph::Node* camera = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
    ASSERT_NE(camera, nullptr);
    graph::add_node_without_selecting(p->graph, camera);
    p->current_camera_id = camera->id;
    auto* cam = graph::node_data<nodes::Node_Camera>(camera);
    ASSERT_TRUE(cam->backplate_filename.empty());
    kui_test::show_window(ctx, 3, 3);
    const cm::Viewport_Rect view = cm::app().viewport_rect;
    ASSERT_GT(view.width, 100);
    motion(view.x + view.width / 2, view.y + view.height / 2);
    steps(2);
    EXPECT_GE(text("Camera Rotate").x, 0) << "no camera hints in the status bar";
    // The drop as SDL reports it from the desktop.
    const std::string plate = exe.path("plates/street.png");
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(plate.c_str());
    drop.drop.windowID = SDL_GetWindowID(ctx->window);
    ASSERT_EQ(SDL_PushEvent(&drop), 1);
    steps(2);
    EXPECT_EQ(cam->backplate_filename, plate);
    EXPECT_TRUE(cam->use_back_plate);
    // The camera's Backplate tab shows the file.
    p->graph->active_node_id = camera->id;
    steps(4);
    const kui::Rect tab = text("Backplate");
    ASSERT_GE(tab.x, 0);
    click(tab.x + tab.w / 2, tab.y + tab.h / 2);
    steps(3);
    kui_test::write_png("info_backplate_dropped.png", kui_test::shoot(ctx));
    EXPECT_GE(text(plate).x, 0) << "the camera's backplate row does not show the file";
}

}  // namespace
