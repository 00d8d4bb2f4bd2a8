// The start-up project and the command line: "--empty", project paths, the
// recovery question and the read-only conversion of project files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <filesystem>

#include "base/log.h"
#include "cindrova2/tests/app_fixture.h"
#include "kio/kind.h"
#include "kio/kio.h"

namespace {

namespace cm = cindrova2;
using Args = std::vector<std::string>;

std::vector<std::string>* captured = nullptr;
void capture(void*, base::Log_Level level, std::string_view message, const base::Source_Location&) {
    if (captured && level == base::Log_Level::Info) captured->emplace_back(message);
}

struct Startup : app_test::App_Test {
    kio::Context ctx;
    std::filesystem::path dir;
    base::Logger kept;
    std::vector<std::string> lines;

    void SetUp() override {
        App_Test::SetUp();
        // "exe://" is a folder of this test, so that the recovery file is its own
        // even while other test processes run beside it.
        ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT, nullptr}));
        cm::app().kio = &ctx;
        dir = std::filesystem::temp_directory_path() / ("startup_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "exe");
        const std::string exe = (dir / "exe").string();
        kio::Mount_Request request;
        request.flags = kio::File_Flag::READ | kio::File_Flag::WRITE;
        request.source_kind = kio::Source_Kind::TEXT;
        request.text = exe;
        ASSERT_TRUE(kio::mount(&ctx, "exe", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE | kio::Mount_Flag::RECURSIVE,
                               &kio::path_operations, request)
                        .ok);
        kio::remove(&ctx, cm::recovery_file_path());
        kept = base::context_logger();
        base::Logger l = kept;
        l.procedure = &capture;
        captured = &lines;
        base::set_context_logger(l);
    }
    void TearDown() override {
        base::set_context_logger(kept);
        captured = nullptr;
        kio::remove(&ctx, cm::recovery_file_path());
        App_Test::TearDown();
        cm::app() = cm::App{};
        kio::fini(&ctx);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) { return (dir / name).string(); }
    // A project file holding `nodes` Camera nodes.
    void write_project(const std::string& file, int nodes) {
        cm::Project* p = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        for (int i = 0; i < nodes; ++i)
            graph::add_node_without_selecting(p->graph, graph::new_node(&app_test::registry(), app_test::kind("Node_Camera")));
        ASSERT_TRUE(cm::dump_project(p, file));
        cm::delete_project(p);
    }
    size_t current_nodes() { return cm::app().current ? cm::app().current->graph->nodes.size() : size_t(-1); }
};

// Project paths end in ".cindr" in any case; export modes are matched byte-wise.
TEST(Startup_Arguments, ProjectPathsAndExportModesAreMatchedByteWise) {
    const struct {
        const char* argument;
        bool project;
    } cases[] = {
        {"x.cindr", true},
        {".cindr", true},
        {"dir/scene.cindr", true},
        {"X.CINDR", true},
        {"-x.cindr", false},
        {"cindr", false},
        {"", false},
        {"x.cindr ", false},
        {"--empty", false},
        {"a.cindr-recover", false},
        {"p.Cindr", true},
        {"p.CINDRx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(cm::is_project_path_argument(c.argument), c.project) << c.argument;
    EXPECT_TRUE(cm::has_export_argument({"--export-vdb"}));
    EXPECT_TRUE(cm::has_export_argument({"app", "x.cindr", "--export"}));
    EXPECT_FALSE(cm::has_export_argument({"app", "--expor"}));
    EXPECT_TRUE(cm::wants_read_only_conversion({"app", "--convert-to-read-only"}));
    EXPECT_FALSE(cm::wants_read_only_conversion({"app", "x.cindr", "--convert-to-read-only"}));
    // Only the first argument: after "--nosplash" it is a normal start.
    EXPECT_FALSE(cm::wants_read_only_conversion({"app", "--nosplash", "--convert-to-read-only", "x.cindr"}));
}

TEST_F(Startup, EmptyOnlyAtPositionOneAndTheFirstProjectPathIsOpened) {
    cm::open_startup_project({"app", "--empty"});
    EXPECT_EQ(current_nodes(), 0u);
    EXPECT_TRUE(cm::app().show_home_screen);

    cm::open_startup_project({"app", "x", "--empty"});
    EXPECT_EQ(current_nodes(), 18u);   // the default project

    write_project(path("one.cindr"), 1);
    write_project(path("two.cindr"), 2);
    cm::open_startup_project({"app", "--nosplash", path("two.cindr"), path("one.cindr")});
    EXPECT_EQ(current_nodes(), 2u);
    EXPECT_EQ(cm::app().current->path, path("two.cindr"));

    // Without a path on the command line the autoload preference is opened.
    cm::app().preferences.autoload = path("one.cindr");
    cm::open_startup_project({"app", "--empty"});
    EXPECT_EQ(current_nodes(), 1u);
}

TEST_F(Startup, RecoveryFileIsOfferedBeforeTheCommandLineProject) {
    write_project(path("one.cindr"), 1);
    cm::Project* recovered = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    for (int i = 0; i < 3; ++i)
        graph::add_node_without_selecting(recovered->graph,
                                          graph::new_node(&app_test::registry(), app_test::kind("Node_Camera")));
    ASSERT_TRUE(cm::dump_project(recovered, cm::recovery_file_path()));
    cm::delete_project(recovered);

    cm::app().preferences.recovery_autosave_interval = 45;
    cm::open_startup_project({"app", path("one.cindr")});
    ASSERT_TRUE(cm::dialog_shown());
    const kui_dialog_box::Dialog_Box& d = cm::app().dialog;
    EXPECT_EQ(d.icon, "popup_warning");
    EXPECT_EQ(d.title, "Recovery File");
    EXPECT_EQ(d.heading, "Load recovery file?");
    EXPECT_EQ(d.message, "A recovery file from a previous session exists; would you like to load it?");
    EXPECT_EQ(d.buttons, (std::vector<std::string>{"Load", "Discard"}));
    // The question suspends the autosave, not the preference: a shutdown
    // while it is open saves the interval the user set.
    EXPECT_EQ(cm::app().preferences.recovery_autosave_interval, 45);
    EXPECT_TRUE(cm::app().recovery_autosave_suspended);
    EXPECT_EQ(current_nodes(), 18u);   // the command-line project waits for the answer

    cm::answer_dialog(0);        // "Load"
    EXPECT_EQ(current_nodes(), 3u);
    EXPECT_EQ(cm::app().current->path, "");
    EXPECT_EQ(cm::app().preferences.recovery_autosave_interval, 45);
    EXPECT_FALSE(cm::app().recovery_autosave_suspended);
    // The recovered work is saved nowhere yet: it counts as changed until saved.
    EXPECT_TRUE(cm::project_has_changes(cm::app().current));
    ASSERT_TRUE(cm::save_project_internal(path("saved.cindr"), true));
    EXPECT_FALSE(cm::project_has_changes(cm::app().current));

    cm::open_startup_project({"app"});
    cm::answer_dialog(1);        // "Discard"
    EXPECT_EQ(current_nodes(), 18u);
    EXPECT_EQ(cm::app().preferences.recovery_autosave_interval, 45);

    // "Discard" still opens the project the command line named.
    cm::open_startup_project({"app", path("one.cindr")});
    ASSERT_TRUE(cm::dialog_shown());
    cm::answer_dialog(1);
    EXPECT_EQ(current_nodes(), 1u);
    EXPECT_EQ(cm::app().current->path, path("one.cindr"));

    // An export run asks nothing and opens the project.
    cm::open_startup_project({"app", "--export-image", path("one.cindr")});
    EXPECT_FALSE(cm::dialog_shown());
    EXPECT_EQ(current_nodes(), 1u);
    EXPECT_EQ(cm::app().preferences.recovery_autosave_interval, 45);
}

TEST_F(Startup, ReadOnlyConversionConvertsEveryLoadableFileAndLogsEachStep) {
    write_project(path("a.cindr"), 1);
    write_project(path("b.anything"), 2);
    const std::string missing = path("missing.cindr");
    lines.clear();
    EXPECT_EQ(cm::convert_projects_to_read_only({"app", "--convert-to-read-only", path("a.cindr"), missing, path("b.anything")}), 1);
    const std::vector<std::string> logged = lines;
    for (const char* file : {"a.cindr", "b.anything"}) {
        cm::Project* p = nullptr;
        ASSERT_EQ(cm::load_project_from_file(path(file), nullptr, &p), serialize::Reader_Error::None) << file;
        EXPECT_TRUE(p->settings.read_only) << file;
        cm::delete_project(p);
    }
    auto has = [&](const std::string& line) { return std::find(logged.begin(), logged.end(), line) != logged.end(); };
    EXPECT_TRUE(has("Converting " + path("a.cindr") + ".."));
    EXPECT_TRUE(has("Sucessfully converted project (" + path("a.cindr") + ")"));
    EXPECT_TRUE(has("Failed to load project (" + missing + "): Invalid_Path (No such file: " + missing + ")"));
    EXPECT_FALSE(has("Sucessfully converted project (" + missing + ")"));
    EXPECT_TRUE(has("Sucessfully converted project (" + path("b.anything") + ")"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Done. Exiting...");

    // Every later argument is a project path, "--nosplash" as well.
    lines.clear();
    EXPECT_EQ(cm::convert_projects_to_read_only({"app", "--convert-to-read-only", "--nosplash", path("a.cindr")}), 1);
    EXPECT_EQ(lines.front(), "Converting --nosplash..");

    lines.clear();
    EXPECT_EQ(cm::convert_projects_to_read_only({"app", "--convert-to-read-only"}), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Done. Exiting..."}));
}

}  // namespace

// The recovery file is whole or absent: a write that cannot finish (here the
// file size limit, as a kill or a full disk would) leaves no empty file that
// the next start would offer, and a new file is its owner's alone.
TEST_F(Startup, ARecoveryWriteThatCannotFinishLeavesNoFileAndAWholeOneIsPrivate) {
    cm::new_project(true);
    const std::string host = (dir / "exe" / "recovery.cindr-recover").string();
    struct rlimit kept_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &kept_limit), 0);
    void (*kept_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = kept_limit;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = cm::write_recovery_file(cm::app().current);
    ::setrlimit(RLIMIT_FSIZE, &kept_limit);
    std::signal(SIGXFSZ, kept_handler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(host));

    ASSERT_TRUE(cm::write_recovery_file(cm::app().current));
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// An empty recovery file holds no work: it is not offered, and the project
// the command line names opens. One that cannot be read still leaves the
// user that project after "Load".
TEST_F(Startup, AnEmptyOrUnreadableRecoveryFileStillOpensTheCommandLineProject) {
    write_project(path("one.cindr"), 1);
    const std::string host = (dir / "exe" / "recovery.cindr-recover").string();
    {
        std::FILE* f = std::fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    lines.clear();
    cm::open_startup_project({"app", path("one.cindr")});
    EXPECT_FALSE(cm::dialog_shown());
    EXPECT_EQ(current_nodes(), 1u);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The recovery file " + cm::recovery_file_path() + " is empty: not offered"),
              lines.end());

    {
        std::FILE* f = std::fopen(host.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a project", f);
        std::fclose(f);
    }
    cm::open_startup_project({"app", path("one.cindr")});
    ASSERT_TRUE(cm::dialog_shown());
    cm::answer_dialog(0);  // "Load"
    EXPECT_EQ(current_nodes(), 1u);
    EXPECT_EQ(cm::app().current->path, path("one.cindr"));
}
