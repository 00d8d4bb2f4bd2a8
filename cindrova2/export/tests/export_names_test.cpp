// Export frame arithmetic, file names, flipbook cells, the start checks with
// their messages, the overwrite question, the post-export command and the
// variation run's frame step.
#include <filesystem>
#include <fstream>

#include <cmath>
#include <unistd.h>

#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/export/tests/export_fixture.h"
#include "variation_exporter/variation_exporter.h"

using cindrova_simulator::Capture_Type;
using cindrova_simulator::Simulation_Looping_Mode;
using namespace cindrova2;
using export_test::Export_Fixture;

namespace {

struct Frames_Test : Export_Fixture {};
struct Names_Test : Export_Fixture {};
struct Start_Test : Export_Fixture {};
struct Variation_Step_Test : Export_Fixture {};

TEST_F(Frames_Test, FrameCountsAndRanges) {
    nodes::Node_Render* r = render_node("out", 4, 4);
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    r->sizes.flipbook_col_row = {4.0, 4.0};
    r->unbounded_num_frames = 20;
    EXPECT_EQ(compute_frame_count(r, false), 16);
    r->unbounded_num_frames = 10;
    EXPECT_EQ(compute_frame_count(r, false), 10);
    r->cached_sizes.flipbook_col_row = {3.0, 2.0};
    EXPECT_EQ(compute_frame_count(r, true), 6);
    r->unbounded_num_frames = std::nan("");
    EXPECT_EQ(compute_frame_count(r, false), 16);

    r->export_mode = nodes::Export_Image_Mode::Sequence;
    r->unbounded_num_frames = 8;
    r->first_frame = 0;
    r->stride_frames = 1;
    cindrova_simulator::Simulation_Context sc;
    sc.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    EXPECT_EQ(get_render_export_start_frame(sc, r), 8);
    EXPECT_EQ(get_render_export_end_frame(sc, r), 16);
    sc.looping_mode = Simulation_Looping_Mode::No_Looping;
    EXPECT_EQ(get_render_export_start_frame(sc, r), 0);
    EXPECT_EQ(get_render_export_end_frame(sc, r), 8);

    // Halves round away from zero.
    EXPECT_EQ(export_round(0.5), 1);
    EXPECT_EQ(export_round(-0.5), -1);
    EXPECT_EQ(export_round(2.4999), 2);
}

TEST_F(Frames_Test, StrideThatRoundsToZeroCountsAsOne) {
    nodes::Node_Render* r = render_node("out", 4, 4);
    r->unbounded_num_frames = 3;
    r->stride_frames = 0.2;
    r->ready_for_export = true;
    cindrova_simulator::Simulation_Context sc;
    EXPECT_EQ(export_stride(0.2), 1);
    EXPECT_EQ(export_stride(-3), 1);
    EXPECT_EQ(get_render_export_end_frame(sc, r), 3);
    for (int64_t step = 0; step < 3; step++) {
        sc.steps = step;
        EXPECT_TRUE(is_export_frame(sc, r)) << step;
    }
    r->stride_frames = 2;
    sc.steps = 3;
    EXPECT_FALSE(is_export_frame(sc, r));
    sc.steps = 4;
    EXPECT_TRUE(is_export_frame(sc, r));
    r->ready_for_export = false;
    EXPECT_FALSE(is_export_frame(sc, r));
}

TEST_F(Frames_Test, FlipbookCellsAreContiguous) {
    nodes::Node_Render* r = render_node("out", 4, 4);
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    struct Case {
        double w, h, cols, rows;
    };
    for (const Case c : {Case{1000, 1000, 3, 3}, Case{1024, 1024, 4, 4}, Case{30, 20, 3, 3}, Case{7, 5, 2, 2}}) {
        r->sizes.flipbook_size[0] = c.w;
        r->sizes.flipbook_size[1] = c.h;
        r->sizes.flipbook_col_row = {c.cols, c.rows};
        std::vector<int> covered(size_t(c.w * c.h), 0);
        const uint32_t max_w = uint32_t((c.w + c.cols - 1) / c.cols), max_h = uint32_t((c.h + c.rows - 1) / c.rows);
        for (int64_t k = 0; k < int64_t(c.cols * c.rows); k++) {
            const Export_Cell cell = export_cell(r, k);
            EXPECT_LE(cell.w, max_w);
            EXPECT_LE(cell.h, max_h);
            EXPECT_GE(cell.ox, 0.0f);
            EXPECT_LE(cell.ox, 1.0f);
            for (int64_t y = cell.y; y < cell.y + cell.h; y++)
                for (int64_t x = cell.x; x < cell.x + cell.w; x++) covered[size_t(y * int64_t(c.w) + x)]++;
        }
        // Every pixel of the sheet belongs to exactly one cell.
        for (size_t i = 0; i < covered.size(); i++) ASSERT_EQ(covered[i], 1) << c.w << "x" << c.h << " pixel " << i;
    }
    r->sizes.flipbook_size[0] = 1000;
    r->sizes.flipbook_size[1] = 1000;
    r->sizes.flipbook_col_row = {3.0, 3.0};
    const Export_Cell second = export_cell(r, 1), sixth = export_cell(r, 5);
    EXPECT_EQ(second.x, 333);
    EXPECT_EQ(second.y, 0);
    EXPECT_EQ(second.w, 334);
    EXPECT_EQ(sixth.x, 667);
    EXPECT_EQ(sixth.y, 333);
    EXPECT_EQ(sixth.h, 334);
    r->sizes.flipbook_size[0] = 1024;
    r->sizes.flipbook_size[1] = 1024;
    r->sizes.flipbook_col_row = {4.0, 4.0};
    const Export_Cell last = export_cell(r, 15);
    EXPECT_EQ(last.x, 768);
    EXPECT_EQ(last.y, 768);
    EXPECT_EQ(last.w, 256);
    EXPECT_FLOAT_EQ(last.ox, 0.5f);
    EXPECT_FLOAT_EQ(last.oy, 0.5f);
}

// What a group holds: one capture per distinct source (capture type,
// background, hdr), half floats for an EXR of every row, and read-back
// buffers large enough for the largest flipbook cell.
TEST_F(Frames_Test, GroupsShareCapturesAndSizeTheirBuffers) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = render_node("$(safename)_#", 256, 256);
    r->file_type = nodes::Exported_Image_File_Type::Exr;
    nodes::Node_Render_Row* a = add_row(r, Capture_Type::Render_Viewport, "A", 3, {{0, 0}, {1, 1}, {2, 2}});
    nodes::Node_Render_Row* b = add_row(r, Capture_Type::Render_Viewport, "B", 3, {{0, 0}, {1, 1}, {2, 2}});
    add_row(r, Capture_Type::Render_Viewport, "C", 3, {{0, 0}, {1, 1}, {2, 2}});
    ASSERT_TRUE(export_group_init(state, r, -1));
    Export_Group* group = export_group_get_by_node_id(state, r->node.id);
    ASSERT_EQ(group->images.size(), 3u);
    for (const auto& image : group->images) {
        EXPECT_EQ(image->bytes_per_pixel, 6);
        EXPECT_EQ(image->byte_size, 256u * 256u * 6u);
    }
    ASSERT_EQ(group->captures.size(), 1u);
    EXPECT_EQ(group->captures[0]->routes.size(), 3u);
    for (const Export_Readback_Slot& s : group->captures[0]->slots) {
        EXPECT_EQ(s.byte_size, 256 * 256 * 8);
        EXPECT_TRUE(s.half);
        EXPECT_NE(s.buffer, 0u);
    }
    // Another background colour is another capture.
    b->src.background_color[0] = a->src.background_color[0] + 0.5;
    ASSERT_TRUE(export_group_init(state, r, -1));
    EXPECT_EQ(group->captures.size(), 2u);
    // One row exports 8-bit whatever the file type.
    ASSERT_TRUE(export_group_init(state, r, 1));
    ASSERT_EQ(group->images.size(), 1u);
    EXPECT_EQ(group->images[0]->destination, &b->dst);
    EXPECT_EQ(group->images[0]->bytes_per_pixel, 3);

    // A 1000 x 1000 sheet of 3 x 3 cells reads back cells of up to 334 x 334.
    r->file_type = nodes::Exported_Image_File_Type::Png;
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    r->sizes.flipbook_size[0] = r->sizes.flipbook_size[1] = 1000;
    r->sizes.flipbook_col_row[0] = r->sizes.flipbook_col_row[1] = 3;
    ASSERT_TRUE(export_group_init(state, r, -1));
    ASSERT_FALSE(group->captures.empty());
    EXPECT_EQ(group->images[0]->width, 1000u);
    EXPECT_EQ(group->captures[0]->slots[0].byte_size, 334 * 334 * 4);
    export_cancel(state);
}

TEST_F(Names_Test, FrameNumbersAndVariables) {
    nodes::Node_Render* r = render_node("smoke_###", 4, 4);
    add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}});
    struct Case {
        const char* filename;
        int64_t frame;
        const char* expected;
    };
    for (const Case c : {Case{"smoke_###", 7, "smoke_007.png"}, Case{"smoke", 7, "smoke_7.png"},
                         Case{"smoke_", 7, "smoke_7.png"}, Case{"$(safename)_##", 3, "color_03.png"},
                         Case{"a##b###", 12, "a12b012.png"}}) {
        r->filename = c.filename;
        EXPECT_EQ(get_export_node_filename(&r->node, c.frame, 0), root + "/" + c.expected) << c.filename;
    }
    r->numbering_offset = 100.5;
    r->filename = "f_####";
    EXPECT_EQ(get_export_node_filename(&r->node, 5, 0), root + "/f_0106.png");
    // A flipbook has one file and no number.
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    r->sizes.flipbook_col_row = {3.0, 2.0};
    r->filename = "sheet_$(colrow)_##";
    EXPECT_EQ(get_export_node_filename(&r->node, 5, 0), root + "/sheet_3x2_##.png");
}

TEST_F(Names_Test, SubstitutedValuesStayInsideTheExportFolder) {
    nodes::Node_Render* r = render_node("$(node)_$(shot)_#", 4, 4);
    add_row(r, Capture_Type::Render_Viewport, "../../up", 3, {{0, 0}});
    r->node.label = "..";
    app().preferences.user_variables = {{"shot", "../../etc/passwd"}};
    struct Case {
        const char* filename;
        const char* expected;
    };
    for (const Case c : {Case{"$(node)/x_#", "__/x_4.png"}, Case{"$(shot)_#", "______etc_passwd_4.png"},
                         Case{"$(name)_#", "______up_4.png"}, Case{"$(project)_#", "Untitled_4.png"}}) {
        r->filename = c.filename;
        const std::string path = get_export_node_filename(&r->node, 4, 0);
        EXPECT_EQ(path, root + "/" + c.expected) << c.filename;
        EXPECT_EQ(std::filesystem::path(path).lexically_normal().string().rfind(root + "/", 0), 0u) << path;
    }
    // A "#" inside a value is text; only the template's own run takes the number.
    r->node.label = "take#2";
    app().preferences.user_variables = {{"shot", "s##"}};
    r->filename = "$(node)_$(shot)_##";
    EXPECT_EQ(get_export_node_filename(&r->node, 7, 0), root + "/take#2_s##_07.png");
    r->filename = "$(node)";
    EXPECT_EQ(get_export_node_filename(&r->node, 7, 0), root + "/take#2_7.png");
}

TEST_F(Names_Test, VolumeAndParticleNames) {
    auto* vdb = add<nodes::Node_Export_VDB>();
    vdb->directory = root;
    vdb->filename = "vol_$(node)_###";
    vdb->node.label = "a/b";
    vdb->numbering_offset = 0;
    EXPECT_EQ(get_export_node_filename(&vdb->node, 9, 0), root + "/vol_a_b_009.vdb");
    EXPECT_EQ(get_export_node_filename(&vdb->node, -1, 0), root + "/vol_a_b_###.vdb");
}

TEST_F(Names_Test, PostExportCommandIsAnArgumentVector) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    for (const Case& c : {Case{"notify-send done", {"notify-send", "done"}},
                          Case{"  prog  \"two words\" x\\\"y ", {"prog", "two words", "x\"y"}},
                          Case{"rm -rf /; echo $(id)", {"rm", "-rf", "/;", "echo", "$(id)"}},
                          Case{"\"\"", {""}}, Case{"", {}}})
        EXPECT_EQ(split_command_line(c.line), c.words) << c.line;

    static std::vector<std::vector<std::string>> spawned;
    spawned.clear();
    app().spawn = [](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return true;
    };
    perform_post_export_command("$quit");
    EXPECT_TRUE(spawned.empty());
    EXPECT_TRUE(take_command("quit"));
    perform_post_export_command("");
    EXPECT_TRUE(spawned.empty());
    perform_post_export_command("touch \"a b;c\"");
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0], (std::vector<std::string>{"touch", "a b;c"}));
    app().spawn = nullptr;

    // Without a stand-in the program really starts, with its words as they are.
    const std::string marker = root + "/made by; the command";
    perform_post_export_command("touch \"" + marker + "\"");
    // A process of its own: up to half a minute on a loaded machine.
    for (int i = 0; i < 3000 && !std::filesystem::exists(marker); i++) usleep(10000);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// ---- Start checks --------------------------------------------------------------

TEST_F(Start_Test, ChecksRefuseWithTheirMessages) {
    REQUIRE_EXPORT_GL();
    struct Case {
        const char* what;
        void (*change)(nodes::Node_Render*, Start_Test*);
        const char* heading;
        const char* message;
    };
    const Case cases[] = {
        {"invalid path", [](nodes::Node_Render* r, Start_Test*) { r->filename = "a?b"; }, "Cannot export",
         "One or more export nodes have an invalid filepath."},
        {"no mount", [](nodes::Node_Render* r, Start_Test*) { r->directory = "nomount://x"; }, "Cannot export",
         "One or more export nodes have an invalid filepath."},
        // The node that lacks the field is named: by its label, else its kind's.
        {"no directory",
         [](nodes::Node_Render* r, Start_Test*) {
             r->directory = "";
             r->node.label = "Beauty";
         },
         "Cannot export", "One or more export nodes have no directory set."},
        {"no filename",
         [](nodes::Node_Render* r, Start_Test*) {
             r->filename = "";
             r->node.label.clear();
         },
         "Cannot export", "One or more export nodes have no filename set."},
        {"duplicate",
         [](nodes::Node_Render* r, Start_Test* t) {
             t->add_row(r, Capture_Type::Alpha, "Color", 1, {{0, 0}});
             r->filename = "$(name)";
         },
         "Render node cannot export", "Duplicate destination name: Color"},
        {"empty name", [](nodes::Node_Render* r, Start_Test*) { r->rows[0]->dst.name = ""; },
         "Render node cannot export", "Connected destination with no name set"},
        {"no destinations",
         [](nodes::Node_Render* r, Start_Test*) { nodes::node_render_unlink_channel(&r->rows[0]->src.channels[0]); },
         "Render node cannot export", "No destination mappings"},
        {"two destinations",
         [](nodes::Node_Render* r, Start_Test* t) {
             t->add_row(r, Capture_Type::Alpha, "Alpha", 1, {{0, 0}});
             r->filename = "out_#";
         },
         "Render node cannot export", "Multiple destinations with no $(name) or $(safename) in filename"},
        {"no scene",
         [](nodes::Node_Render* r, Start_Test*) {
             graph::unlink_pin(graph::as_input(export_test::find_pin(&r->node, "Scene", false)));
         },
         "Cannot Export", "One of the Render nodes is not connected to a Scene node."},
        {"no camera",
         [](nodes::Node_Render* r, Start_Test*) {
             graph::unlink_pin(graph::as_input(export_test::find_pin(&r->node, "Camera", false)));
         },
         "Cannot Export", "One of the Render nodes is not connected to a Camera Node."},
        // The upstream search stops at a node that is switched off (last:
        // the camera is shared by the cases).
        {"camera switched off", [](nodes::Node_Render*, Start_Test* t) { t->camera->on = false; }, "Cannot Export",
         "One of the Render nodes is not connected to a Camera Node."},
    };
    for (const Case& c : cases) {
        nodes::Node_Render* r = render_node("out_#", 4, 4);
        add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}});
        connect_scene(r);
        c.change(r, this);
        app().dialog.open_requested = false;
        graph::Node* list[] = {&r->node};
        export_init(state, 0, list, true);
        EXPECT_FALSE(state.active) << c.what;
        EXPECT_TRUE(dialog_shown()) << c.what;
        EXPECT_EQ(app().dialog.title, "Export Error") << c.what;
        EXPECT_EQ(app().dialog.heading, c.heading) << c.what;
        EXPECT_EQ(app().dialog.message, c.message) << c.what;
        EXPECT_EQ(app().dialog.icon, "popup_error") << c.what;
        EXPECT_EQ(app().dialog.buttons, (std::vector<std::string>{"Okay"})) << c.what;
        EXPECT_TRUE(state.renders.empty()) << c.what;
        export_cancel(state);
    }
    // Nodes without a directory: the message is the same however many.
    nodes::Node_Render* a = render_node("a_#", 4, 4);
    nodes::Node_Render* b = render_node("b_#", 4, 4);
    nodes::Node_Render* c = render_node("c_#", 4, 4);
    a->node.label = "Front", b->node.label = "Side", c->node.label = "Top";
    for (nodes::Node_Render* n : {a, b, c}) add_row(n, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}});
    a->directory.clear(), c->directory.clear();
    app().dialog.open_requested = false;
    graph::Node* list[] = {&a->node, &b->node, &c->node};
    export_init(state, 0, list, true);
    EXPECT_EQ(app().dialog.message, "One or more export nodes have no directory set.");
    export_cancel(state);
    // The first node in order that lacks a field decides the message: here
    // a file name, before a later node without a folder.
    a->directory = root, a->filename.clear();
    app().dialog.open_requested = false;
    export_init(state, 0, list, true);
    EXPECT_EQ(app().dialog.message, "One or more export nodes have no filename set.");
    export_cancel(state);
}

// Inside the project's folder the project's own names stay there: a folder
// in it linked elsewhere is refused, while a link within it, and the
// project's folder itself reached through the user's own link, are taken.
TEST_F(Start_Test, ANameInTheProjectsFolderThatLinksOutOfItIsRefused) {
    REQUIRE_EXPORT_GL();
    namespace fs = std::filesystem;
    const std::string disk = root + "/disk", elsewhere = root + "/elsewhere";
    fs::create_directories(disk + "/proj/inside");
    fs::create_directories(elsewhere);
    fs::create_symlink(disk, root + "/linked_disk");
    fs::create_symlink(elsewhere, disk + "/proj/out");
    fs::create_symlink("inside", disk + "/proj/near");
    const std::string kept = app().current->path;
    app().current->path = root + "/linked_disk/proj/scene.cindr";
    struct Case {
        const char* directory;
        bool refused;
    } cases[] = {{"$(projectdir)/out", true}, {"$(projectdir)/near", false}, {"$(projectdir)/inside", false}};
    for (const Case& c : cases) {
        nodes::Node_Render* r = render_node("out_#", 4, 4);
        add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}});
        connect_scene(r);
        r->directory = c.directory;
        app().dialog.open_requested = false;
        graph::Node* list[] = {&r->node};
        export_init(state, 0, list, true);
        const bool refused =
            dialog_shown() && app().dialog.message == "One or more export nodes have an invalid filepath.";
        EXPECT_EQ(refused, c.refused) << c.directory;
        export_cancel(state);
    }
    app().current->path = kept;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Every kind of export node is refused without a folder before anything is
// opened: a particle cache would otherwise go to the root of the file system.
TEST_F(Start_Test, NodesWithoutDirectoryAreRefusedBeforeAnyWrite) {
    REQUIRE_EXPORT_GL();
    auto* particles = add<nodes::Node_Export_Particles>();
    particles->filename = "cache";
    particles->single_file = true;
    particles->num_frames = 4;
    auto* vdb = add<nodes::Node_Export_VDB>();
    vdb->filename = "volume_#";
    vdb->directory = "";
    vdb->node.label = "Smoke";
    struct Case {
        std::vector<graph::Node*> nodes;
        std::string message;
    };
    const Case cases[] = {
        {{&particles->node}, "One or more export nodes have no directory set."},
        {{&vdb->node, &particles->node}, "One or more export nodes have no directory set."},
    };
    for (const Case& c : cases) {
        app().dialog.open_requested = false;
        export_init(state, 0, c.nodes, false);
        EXPECT_FALSE(state.active);
        EXPECT_EQ(app().dialog.heading, "Cannot export");
        EXPECT_EQ(app().dialog.message, c.message);
        EXPECT_EQ(particles->writer, nullptr);
        EXPECT_FALSE(kio::query(app().kio, "/cache.abc").ok);
        export_cancel(state);
    }
}

TEST_F(Start_Test, DeviceAndWildcardCharacters) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = render_node("out", 4, 4);
    add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}});
    struct Case {
        const char* directory;
        bool ok;
    };
    // The message is the first check's: only path problems are looked at here.
    for (const Case c : {Case{"C:/exports", true}, Case{"c:/exports/x", true}, Case{"C:/exp?rts", false},
                         Case{"/tmp/a:b", false}, Case{"/tmp/a|b", false}, Case{"/tmp/a<b", false},
                         Case{"\\\\?\\C:/x", false}}) {
        r->directory = c.directory;
        app().dialog.open_requested = false;
        graph::Node* list[] = {&r->node};
        export_init(state, 0, list, false);
        const bool path_refused = dialog_shown() && app().dialog.message == "One or more export nodes have an invalid filepath.";
        EXPECT_EQ(!path_refused, c.ok) << c.directory;
        export_cancel(state);
    }
}

TEST_F(Start_Test, OverwriteQuestionProbesTheNamesTheExportWrites) {
    REQUIRE_EXPORT_GL();
    nodes::Node_Render* r = render_node("$(safename)_###", 4, 4);
    add_row(r, Capture_Type::Render_Viewport, "Color", 3, {{0, 0}});
    add_row(r, Capture_Type::Alpha, "Mask", 1, {{0, 0}});
    connect_scene(r);
    simulation->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    r->unbounded_num_frames = 8;
    r->absolute_frames = true;
    graph::Node* list[] = {&r->node};
    // The second destination's file of the first exported frame (8: the
    // second pass through the loop) exists; frame 0's names are free.
    std::ofstream(root + "/mask_008.png") << "keep";
    std::ofstream(root + "/color_000.png") << "unrelated";
    EXPECT_EQ(export_first_filenames(&r->node),
              (std::vector<std::string>{root + "/color_008.png", root + "/mask_008.png"}));
    EXPECT_FALSE(export_confirm_overwrite(list, nullptr));
    EXPECT_EQ(app().dialog.title, "Files will be overwritten");
    EXPECT_EQ(app().dialog.heading, "Export will result in files being overwritten.");
    EXPECT_EQ(app().dialog.icon, "popup_warning");
    EXPECT_EQ(app().dialog.buttons, (std::vector<std::string>{"Overwrite", "Cancel", "Disable Warning"}));

    // "Disable Warning" turns the question off and starts nothing.
    app().preferences.export_warn_on_overwrite = true;
    app().dialog.open_requested = false;
    export_init(state, 0, list, true);
    ASSERT_TRUE(dialog_shown());
    EXPECT_EQ(app().dialog.title, "Files will be overwritten");
    answer_dialog(2);
    EXPECT_FALSE(app().preferences.export_warn_on_overwrite);
    EXPECT_FALSE(state.active);
    // "Cancel" starts nothing either.
    app().preferences.export_warn_on_overwrite = true;
    export_init(state, 0, list, true);
    answer_dialog(1);
    EXPECT_FALSE(state.active);
    EXPECT_TRUE(app().preferences.export_warn_on_overwrite);

    // Multi-layer EXR writes one file per frame, named without a destination.
    r->file_type = nodes::Exported_Image_File_Type::Exr;
    r->exr_type = nodes::EXR_Type::Multi_Layer;
    r->filename = "beauty_###";
    EXPECT_EQ(export_first_filenames(&r->node), (std::vector<std::string>{root + "/beauty_008.exr"}));
    EXPECT_TRUE(export_confirm_overwrite(list, nullptr));
    // Without absolute frames the files count from 0.
    r->absolute_frames = false;
    EXPECT_EQ(export_first_filenames(&r->node), (std::vector<std::string>{root + "/beauty_000.exr"}));

    // A single-file particle cache has no frame number.
    auto* particles = add<nodes::Node_Export_Particles>();
    particles->directory = root;
    particles->filename = "cache_##";
    particles->single_file = true;
    EXPECT_EQ(export_first_filenames(&particles->node), (std::vector<std::string>{root + "/cache_##.abc"}));
}

}  // namespace

namespace {

TEST_F(Variation_Step_Test, FramesWithinTheSimulationStepLeaveTheRunAlone) {
    // The frames the step's yields draw come between its passes, which still
    // use the project's graph: neither the next variation nor the end of the
    // run (which puts the saved graph in place of this one) happens there.
    install_variation_exporter();
    variation_exporter::Variation_Export_State& v = variation_exporter::state();
    ASSERT_NE(v.settings, nullptr);
    // Variations whose export has ended: the last of three, or the first.
    for (const int64_t done : {2, 0}) {
        v.settings->total_variations = 3;
        v.settings->current_variation = done;
        v.running = true;
        v.nodes.clear();
        v.saved_graph = v.callbacks.snapshot_graph();
        ASSERT_FALSE(v.saved_graph.empty());
        graph::Context* held = project->graph;
        app().run.simulation_depth = 1;
        variation_export_step();
        EXPECT_EQ(project->graph, held) << done;
        EXPECT_TRUE(v.running) << done;
        EXPECT_EQ(v.settings->current_variation, done);
        // The next frame outside the step goes on with the run: here no
        // export node starts, so the run ends and the saved graph returns.
        app().run.simulation_depth = 0;
        variation_export_step();
        EXPECT_FALSE(v.running) << done;
        EXPECT_NE(project->graph, held) << done;
    }
}

}  // namespace
