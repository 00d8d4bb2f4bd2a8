// The command-line export driver: which nodes it exports and where, and that
// every case without a finished export ends the run at once with a non-zero
// exit code and its message, keeping the sentinel.
#include "cindrova2/export/commandline_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/log.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_templates.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/tests/app_env.h"

namespace {

namespace cm = cindrova2;
using Args = std::vector<std::string>;

struct Commandline_Export : app_test::App_Test {
    app_test::Exe_Folder exe;
    bool export_running = false;
    bool export_failed = false;
    bool start_answer = true;
    std::vector<graph::Node*> started;
    std::vector<std::string> hints;
    int reads_pending = 0;                 // model reads still running
    std::vector<std::string> read_errors;  // what the nodes could not read
    int cancels = 0;

    void SetUp() override {
        App_Test::SetUp();
        export_running = export_failed = false;
        start_answer = true;
        started.clear();
        hints.clear();
        reads_pending = 0;
        read_errors.clear();
        cancels = 0;
        exe.up("commandline_export_test");
        cm::app().kio = &exe.ctx;
        cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        std::ofstream(exe.path(".export_sentinel")) << "";
    }
    void TearDown() override {
        App_Test::TearDown();
        exe.down();
    }
    graph::Node* add(const char* kind, bool linked) {
        graph::Context* g = cm::app().current->graph;
        graph::Node* n = graph::new_node(&app_test::registry(), app_test::kind(kind));
        graph::add_node_without_selecting(g, n);
        if (linked) {
            graph::Node* source = graph::new_node(&app_test::registry(), app_test::kind("Node_Simulation"));
            graph::add_node_without_selecting(g, source);
            graph::link_pin(source->outputs.at(0), n->inputs.at(0));
        }
        return n;
    }
    cm::Commandline_Export_Services services() {
        cm::Commandline_Export_Services s;
        s.start = [this](std::span<graph::Node* const> nodes, double) {
            started.assign(nodes.begin(), nodes.end());
            export_running = start_answer;
            return start_answer;
        };
        s.running = [this] { return export_running; };
        s.failed = [this] { return export_failed; };
        s.hints = [this](graph::Context*) { return hints; };
        s.reads_pending = [this] { return reads_pending; };
        s.read_errors = [this] { return read_errors; };
        s.cancel = [this] {
            cancels++;
            export_running = false;
        };
        return s;
    }
    cm::Commandline_Export run(const Args& args, int frames) {
        cm::Commandline_Export d;
        const cm::Commandline_Export_Services s = services();
        for (int i = 0; i < frames && !cm::app().quit; ++i) cm::commandline_export(d, s, args, 0);
        return d;
    }
    bool sentinel() const { return std::filesystem::exists(exe.path(".export_sentinel")); }
};

TEST_F(Commandline_Export, NoExportArgumentLeavesTheDriverIdle) {
    add("Node_Render", true);
    const cm::Commandline_Export d = run({"cindrova2", "scene.cindr", "--nosplash"}, 3);
    EXPECT_EQ(d.state, cm::Commandline_Export_State::Idle);
    EXPECT_FALSE(cm::app().quit);
    EXPECT_TRUE(started.empty());
}

TEST_F(Commandline_Export, OnlyLinkedNodesOfTheModeGetTheirTargets) {
    graph::Node* linked = add("Node_Render", true);
    add("Node_Render", false);
    add("Node_Export_VDB", true);
    cm::Commandline_Export d = run({"cindrova2", "--export-image", "/out"}, 1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], linked);
    const auto* r = graph::node_data<nodes::Node_Render>(linked);
    EXPECT_EQ(r->directory, "/out/ExportImage_0");
    EXPECT_EQ(r->filename, "output");  // a new node makes a flipbook: one sheet, no number
    EXPECT_EQ(d.state, cm::Commandline_Export_State::Started);

    // Running, then stopped: the sentinel goes and the run ends with 0.
    const cm::Commandline_Export_Services s = services();
    cm::commandline_export(d, s, {}, 0);
    EXPECT_EQ(d.state, cm::Commandline_Export_State::Running);
    EXPECT_TRUE(sentinel());
    export_running = false;
    cm::commandline_export(d, s, {}, 0);
    EXPECT_EQ(d.state, cm::Commandline_Export_State::Done);
    EXPECT_EQ(d.exit_code, 0);
    EXPECT_TRUE(cm::app().quit);
    EXPECT_FALSE(sentinel());
}

TEST_F(Commandline_Export, AllModeNumbersTheTargetsInListOrder) {
    graph::Node* render = add("Node_Render", true);
    graph::Node* particles = add("Node_Export_Particles", true);
    graph::Node* vdb = add("Node_Export_VDB", true);
    run({"--export", "D", "x.cindr"}, 1);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(graph::node_data<nodes::Node_Render>(render)->directory, "D/ExportImage_0");
    EXPECT_EQ(graph::node_data<nodes::Node_Export_Particles>(particles)->directory, "D/ExportParticles_1");
    EXPECT_EQ(graph::node_data<nodes::Node_Export_Particles>(particles)->filename, "output_#####.abc");
    EXPECT_EQ(graph::node_data<nodes::Node_Export_VDB>(vdb)->directory, "D/ExportVdb_2");
    EXPECT_EQ(graph::node_data<nodes::Node_Export_VDB>(vdb)->filename, "output_#####.vdb");
}

// The default names give every file its own name with nothing left to
// fill: a number only where there is a file per frame, the destination's
// name where a Render node has two or more.
TEST_F(Commandline_Export, DefaultNamesLeaveNoPlaceholderInTheFiles) {
    using Mode = nodes::Export_Image_Mode;
    using cindrova_simulator::Capture_Type;
    struct Case {
        const char* kind;
        int rows;  // Render rows (each feeding its own destination)
        Mode mode;
        bool single_file;  // particles
        const char* filename;
        const char* first_file;  // frame 3 of the first row, in the node's folder
    };
    const Case cases[] = {
        {"Node_Render", 1, Mode::Sequence, false, "output_#####", "output_00003.png"},
        {"Node_Render", 2, Mode::Sequence, false, "output_$(safename)_#####", "output_six_point_1_tlr_00003.png"},
        {"Node_Render", 1, Mode::Flipbook, false, "output", "output.png"},
        {"Node_Render", 2, Mode::Flipbook, false, "output_$(safename)", "output_six_point_1_tlr_.png"},
        {"Node_Export_Particles", 0, Mode::Sequence, true, "output.abc", "output.abc"},
        {"Node_Export_Particles", 0, Mode::Sequence, false, "output_#####.abc", "output_00003.abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.rows << " " << int(c.mode) << " " << c.single_file);
        cm::delete_project(cm::app().current);
        cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        graph::Node* node = add(c.kind, true);
        auto* r = graph::node_is<nodes::Node_Render>(node) ? graph::node_data<nodes::Node_Render>(node) : nullptr;
        auto* p = r ? nullptr : graph::node_data<nodes::Node_Export_Particles>(node);
        if (r) {
            while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.back().get());
            for (int i = 0; i < c.rows; i++)
                nodes::node_render_add_row(r, i == 0 ? Capture_Type::Sixpoint_TLR : Capture_Type::Sixpoint_BBF, false);
            r->export_mode = c.mode;
        } else {
            p->single_file = c.single_file;
        }
        started.clear();
        run({"cindrova2", r ? "--export-image" : "--export-particles", "/out"}, 1);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(r ? r->filename : p->filename, c.filename);
        const std::string folder = r ? r->directory : p->directory;
        std::vector<std::string> files;  // paths of frame 3, one per row
        if (r) {
            for (const auto& row : r->rows) files.push_back(nodes::node_render_get_filename(r, &row->dst.name, 3, {}));
        } else {
            files.push_back(nodes::node_export_particles_get_filename(node, c.single_file ? -1 : 3, {}));
        }
        EXPECT_EQ(folder, c.rows ? "/out/ExportImage_0" : "/out/ExportParticles_0");
        ASSERT_FALSE(files.empty());
        EXPECT_EQ(files[0], folder + "/" + c.first_file);
        // Each row its own file, nothing left to fill.
        EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size());
        for (const std::string& f : files) {
            EXPECT_EQ(f.find('#'), std::string::npos) << f;
            EXPECT_EQ(f.find("$("), std::string::npos) << f;
        }
        cm::app().quit = false;
    }
}

TEST_F(Commandline_Export, EveryCaseWithoutAFinishedExportFailsAtOnce) {
    struct Case {
        const char* name;
        Args args;
        std::function<void(Commandline_Export&)> arrange;
        std::string message;   // the start of the error
    };
    const Case cases[] = {
        {"bad mode", {"cindrova2", "--exportx", "D"}, [](Commandline_Export& t) { t.add("Node_Render", true); },
         "bad export mode: '--exportx'"},
        {"bad mode, empty graph", {"cindrova2", "--export-image2", "D"}, [](Commandline_Export&) {},
         "bad export mode: '--export-image2'"},
        {"no directory", {"cindrova2", "--export-image"}, [](Commandline_Export& t) { t.add("Node_Render", true); },
         "no export directory after '--export-image'"},
        {"option instead of directory", {"cindrova2", "--export-image", "--nosplash"},
         [](Commandline_Export& t) { t.add("Node_Render", true); }, "no export directory"},
        {"nothing linked", {"cindrova2", "--export-image", "D"},
         [](Commandline_Export& t) { t.add("Node_Render", false); }, "nothing to export for '--export-image'"},
        {"wrong kind", {"cindrova2", "--export-vdb", "D"}, [](Commandline_Export& t) { t.add("Node_Render", true); },
         "nothing to export"},
        {"set-up hints", {"cindrova2", "--export", "D"},
         [](Commandline_Export& t) {
             t.add("Node_Render", true);
             t.hints = {"Add a Simulation node"};
         },
         "the project cannot simulate:\n  Add a Simulation node"},
        {"a dialog (project failed to open)", {"cindrova2", "missing.cindr", "--export", "D"},
         [](Commandline_Export& t) {
             t.add("Node_Render", true);
             cm::show_dialog("Project Load Error", "Unable to load the project", "", "popup_error", {"Okay"});
         },
         "Project Load Error: Unable to load the project"},
        {"export refused", {"cindrova2", "--export-image", "D"},
         [](Commandline_Export& t) {
             t.add("Node_Render", true);
             t.start_answer = false;
         },
         "the export did not start"},
        {"export failed", {"cindrova2", "--export-image", "D"},
         [](Commandline_Export& t) {
             t.add("Node_Render", true);
             t.export_failed = true;
         },
         "the export ended with an error"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        c.arrange(*this);
        cm::Commandline_Export d;
        const cm::Commandline_Export_Services s = services();
        // The export (when it starts) stops after two frames.
        for (int frame = 0; frame < 10 && !cm::app().quit; ++frame) {
            cm::commandline_export(d, s, c.args, 0);
            if (frame == 2) export_running = false;
        }
        EXPECT_TRUE(cm::app().quit) << c.name;
        EXPECT_NE(d.exit_code, 0) << c.name;
        EXPECT_EQ(d.error.rfind(c.message, 0), 0u) << c.name << ": " << d.error;
        EXPECT_TRUE(sentinel()) << c.name;
    }
}

// The export starts only once the project's models are read; a model that
// cannot be read ends the run with its reason before anything is exported,
// and one that fails while the export runs stops the export too.
TEST_F(Commandline_Export, TheExportWaitsForItsModelsAndFailsOnOneThatCannotBeRead) {
    add("Node_Render", true);
    const cm::Commandline_Export_Services s = services();
    const Args args = {"cindrova2", "--export-image", "/out"};
    cm::Commandline_Export d;
    reads_pending = 2;
    for (int frame = 0; frame < 5; frame++) cm::commandline_export(d, s, args, 0);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(d.state, cm::Commandline_Export_State::Check);
    EXPECT_FALSE(cm::app().quit);
    reads_pending = 0;
    cm::commandline_export(d, s, args, 0);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(d.state, cm::Commandline_Export_State::Started);
    // Failing on the way: the export is cancelled, the run exits 1 with the reason.
    read_errors = {"Import node \"Model\": No such file: /m.obj"};
    cm::commandline_export(d, s, args, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(d.exit_code, 1);
    EXPECT_EQ(d.error, "a node could not read its file:\n  Import node \"Model\": No such file: /m.obj");
    EXPECT_TRUE(sentinel());

    // A read that fails before the export starts: nothing is started.
    TearDown();
    SetUp();
    add("Node_Render", true);
    reads_pending = 1;
    cm::Commandline_Export early;
    const cm::Commandline_Export_Services s2 = services();
    cm::commandline_export(early, s2, args, 0);
    read_errors = {"Import node \"Model\": OBJ files are not models"};
    reads_pending = 0;
    cm::commandline_export(early, s2, args, 0);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(early.exit_code, 1);
    EXPECT_NE(early.error.find("OBJ files are not models"), std::string::npos) << early.error;
}

// Without a window the log shows how far the export is: each new count
// once, nothing before the export knows its frames and nothing once it stopped.
TEST_F(Commandline_Export, TheProgressIsLoggedOncePerNewFrameWhileTheExportRuns) {
    struct Lines {
        static void keep(void* data, base::Log_Level, std::string_view message, const base::Source_Location&) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(message);
        }
    };
    std::vector<std::string> lines;
    const base::Logger kept = base::set_context_logger({&Lines::keep, &lines, base::Log_Level::Info, 0});
    add("Node_Render", true);
    std::pair<int, int> progress{0, 0};
    cm::Commandline_Export_Services s = services();
    s.progress = [&progress] { return progress; };
    cm::Commandline_Export d;
    double now = 0;
    // Frames of the export as the exporter reports them, frame by frame;
    // it stops after the last, when its state is cleared to 0 of 0.
    const std::pair<int, int> frames[] = {{0, 0}, {0, 0}, {0, 0}, {0, 4}, {1, 4}, {1, 4}, {3, 4}, {4, 4}};
    for (const auto& f : frames) {
        progress = f;
        cm::commandline_export(d, s, {"--export-image", "D"}, now += 0.5);
    }
    progress = {0, 0};
    export_running = false;
    cm::commandline_export(d, s, {}, now += 0.5);
    base::set_context_logger(kept);
    std::vector<std::string> logged;
    for (const std::string& l : lines)
        if (l.rfind("Exported ", 0) == 0) logged.push_back(l);
    EXPECT_EQ(logged, (std::vector<std::string>{"Exported 0 of 4 frame(s) in 1.5 s", "Exported 1 of 4 frame(s) in 2.0 s",
                                                "Exported 3 of 4 frame(s) in 3.0 s", "Exported 4 of 4 frame(s) in 3.5 s"}));
    EXPECT_EQ(d.exit_code, 0);
}

// A run whose loop ends before the driver ended it (a close or termination
// request mid-export) reports a failure; a run the driver ended keeps its code.
TEST_F(Commandline_Export, ALoopThatEndsBeforeTheExportFinishedExitsWithAFailure) {
    add("Node_Render", true);
    cm::Commandline_Export before_start;   // ended during start-up, before its first frame
    EXPECT_EQ(cm::commandline_export_exit_code(before_start), 1);
    EXPECT_EQ(before_start.error, "the run ended before the export finished");
    cm::Commandline_Export running = run({"--export-image", "D"}, 2);
    ASSERT_EQ(running.state, cm::Commandline_Export_State::Running);
    EXPECT_EQ(cm::commandline_export_exit_code(running), 1);
    EXPECT_EQ(running.error, "the run ended before the export finished");
    EXPECT_TRUE(sentinel());
    cm::app().quit = false;
    cm::Commandline_Export finished = run({"--export-image", "D"}, 2);
    export_running = false;
    cm::commandline_export(finished, services(), {}, 0);
    ASSERT_EQ(finished.state, cm::Commandline_Export_State::Done);
    EXPECT_EQ(cm::commandline_export_exit_code(finished), 0);
    cm::app().quit = false;
    cm::Commandline_Export failed = run({"--exportx", "D"}, 1);
    EXPECT_EQ(cm::commandline_export_exit_code(failed), 2);
    EXPECT_EQ(failed.error, "bad export mode: '--exportx'");
}

TEST_F(Commandline_Export, AQuestionDuringTheExportEndsTheRun) {
    add("Node_Render", true);
    cm::Commandline_Export d = run({"--export-image", "D"}, 2);
    EXPECT_EQ(d.state, cm::Commandline_Export_State::Running);
    cm::show_dialog("Overwrite Files", "Files exist", "", "popup_warning", {"Overwrite", "Cancel"});
    cm::commandline_export(d, services(), {}, 0);
    EXPECT_NE(d.exit_code, 0);
    EXPECT_EQ(d.error, "Overwrite Files: Files exist");
    EXPECT_TRUE(sentinel());
}

TEST_F(Commandline_Export, TheEarlyCheckEndsARunThatCannotExportBeforeStartUp) {
    // Project files beside the executable: one with a linked Render node, one without any export node.
    add("Node_Render", true);
    ASSERT_TRUE(cm::dump_project(cm::app().current, exe.path("render.cindr")));
    cm::delete_project(cm::app().current);
    cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    add("Node_Simulation", false);
    ASSERT_TRUE(cm::dump_project(cm::app().current, exe.path("bare.cindr")));
    std::ofstream(exe.path("broken.cindr")) << "not a project";
    const std::string render = exe.path("render.cindr"), bare = exe.path("bare.cindr"),
                      broken = exe.path("broken.cindr"), missing = exe.path("missing.cindr");
    struct Case {
        Args args;
        std::vector<std::string> hints;
        int exit_code;
        std::string error;   // the start of the message; empty: the run goes on
    };
    const Case cases[] = {
        {{"cindrova2"}, {}, 0, ""},
        {{"cindrova2", "--export-image", "D"}, {}, 0, ""},   // the default project: checked in the first frame
        {{"cindrova2", "--export-image", "D", render}, {}, 0, ""},
        {{"cindrova2", "--exportimage", "D", render}, {}, 2, "bad export mode: '--exportimage'"},
        {{"cindrova2", render, "--export-vdb"}, {}, 2, "no export directory after '--export-vdb'"},
        {{"cindrova2", "--export-vdb", "D", render}, {}, 1, "nothing to export for '--export-vdb'"},
        {{"cindrova2", "--export", "D", bare}, {}, 1, "nothing to export for '--export'"},
        {{"cindrova2", "--export", "D", render}, {"Add an emitter"}, 1, "the project cannot simulate:\n  Add an emitter"},
        {{"cindrova2", "--export", "D", missing}, {}, 1, "the project " + missing + " could not be opened: Invalid_Path"},
        {{"cindrova2", "--export", "D", broken}, {}, 1, "the project " + broken + " could not be opened: "},
    };
    for (const Case& c : cases) {
        hints = c.hints;
        const cm::Commandline_Export_Check check = cm::check_commandline_export_early(c.args, services());
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(check.exit_code, c.exit_code) << joined;
        EXPECT_EQ(check.error.substr(0, c.error.size()), c.error) << joined << ": " << check.error;
        EXPECT_EQ(check.error.empty(), c.error.empty()) << joined << ": " << check.error;
        // Only a check: nothing was started and the sentinel stays.
        EXPECT_TRUE(started.empty()) << joined;
        EXPECT_TRUE(sentinel()) << joined;
        // The project it read is handed on only when the run goes on.
        EXPECT_EQ(check.project != nullptr, c.error.empty() && c.args.size() > 3) << joined;
    }

    // The start-up opens the checked project without reading the file again:
    // what the file holds afterwards does not matter to this run.
    hints = {};
    const Args args = {"cindrova2", "--export-image", "D", render};
    cm::Commandline_Export_Check check = cm::check_commandline_export_early(args, services());
    ASSERT_TRUE(check.error.empty()) << check.error;
    ASSERT_NE(check.project, nullptr);
    cm::hold_read_project(check.project_path, std::move(check.project), std::move(check.issues));
    std::ofstream(render, std::ios::trunc) << "not a project any more";
    cm::open_startup_project(args);
    ASSERT_NE(cm::app().current, nullptr);
    EXPECT_EQ(cm::app().current->path, std::filesystem::absolute(render).string());
    bool has_render = false;
    for (graph::Node* n : cm::app().current->graph->nodes) has_render |= graph::node_is_kind(n, "Node_Render");
    EXPECT_TRUE(has_render);
    // Taken once: the next open reads the file.
    EXPECT_FALSE(cm::open_project_internal(render));
}

}  // namespace
