// File dialogs: registration at start-up, the starting folder, the host
// provider driving a stand-in dialog tool, and the "null" provider.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kio/dialog.h"
#include "kio_fixture.h"

using kio_testing::Kio_Test;
using kio_testing::Log_Capture;

namespace {

// A stand-in "zenity" that records its arguments, one per line, and prints
// a Windows-style path (or cancels when a file "cancel" lies beside it).
class Dialog_Test : public Kio_Test {
protected:
    void SetUp() override {
        Kio_Test::SetUp();
        tools = root + "/tools";
        std::filesystem::create_directories(tools);
        const std::string script =
            "#!/bin/sh\n"
            "here=${0%/*}\n"
            "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args\"\n"
            "if [ -f \"$here/cancel\" ]; then exit 1; fi\n"
            "if [ -f \"$here/answer\" ]; then read -r a < \"$here/answer\"; printf '%s\\n' \"$a\"; exit 0; fi\n"
            "printf 'C:\\\\chosen\\\\file.png\\n'\n";
        kio_testing::write_host_file(tools + "/zenity", script);
        ::chmod((tools + "/zenity").c_str(), 0755);
        ctx.environment["PATH"] = tools;
        ctx.environment["DISPLAY"] = ":99";
        ctx.environment.erase("XDG_CURRENT_DESKTOP");
        Log_Capture capture;
        kio::Dialog_Provider_Init_Result made = kio::host_dialog_provider.init(&ctx);
        ASSERT_TRUE(made.ok);
        EXPECT_TRUE(capture.has(base::Log_Level::Info, "File dialogs: zenity (" + tools + "/zenity)"));
        {
            kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx.mount_mutex);
            ASSERT_TRUE(kio::register_dialog_unlocked(&ctx, &kio::host_dialog_provider, made.user));
        }
        kio::select_dialog_provider(&ctx, "linux");
    }

    std::vector<std::string> args() {
        std::vector<std::string> lines;
        std::string all = kio_testing::read_host_file(tools + "/args");
        size_t start = 0;
        for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(all.substr(start, nl - start));
        return lines;
    }

    std::string tools;
};

TEST(Kio_Dialogs, StartUpRegistersNullWithoutADisplay) {
    std::string root = kio_testing::make_temp_folder();
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    const char* display = getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    kio::Context ctx;
    Log_Capture capture;
    ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", kio::Init_Flag::ALL, nullptr}));
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "File dialogs: no display, only the null provider"));
    ASSERT_EQ(ctx.dialog_providers.size(), 1u);
    EXPECT_STREQ(ctx.dialog_providers[0].provider->name, "null");
    kio::Dialog_Providers_Result r = kio::dialog_providers(&ctx);
    EXPECT_TRUE(r.names.empty());  // "null" is never listed
    EXPECT_EQ(r.index, 0);

    kio::Dialog_Result d = kio::open_file_dialog(&ctx, "Open", ".", "", {});
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.path.empty());
    EXPECT_TRUE(capture.has(base::Log_Level::Warning, "Missing open file dialog implementation"));
    EXPECT_FALSE(kio::save_file_dialog(&ctx, "Save", ".", "", {}).ok);
    EXPECT_TRUE(capture.has(base::Log_Level::Warning, "Missing save file dialog implementation"));
    EXPECT_FALSE(kio::open_folder_dialog(&ctx, "Folder", ".").ok);
    EXPECT_TRUE(capture.has(base::Log_Level::Warning, "Missing open folder dialog implementation"));
    kio::fini(&ctx);
    EXPECT_TRUE(ctx.dialog_providers.empty());
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    std::filesystem::remove_all(root);
}

TEST_F(Dialog_Test, OpenFileStartsInTheResolvedFolder) {
    std::vector<kio::File_Filter> filters = {{"Images", {"png", "jpg"}}, {"Projects", {"cindr"}}};
    kio::Dialog_Result d = kio::open_file_dialog(&ctx, "Open image", "exe://presets", "a.png", filters);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.path, "C:/chosen/file.png");  // forward slashes
    const std::string exe = ctx.platform_paths[int(kio::Platform_Path::EXE)];
    EXPECT_EQ(args(),
              (std::vector<std::string>{tools + "/zenity", "--file-selection", "--title=Open image",
                                        "--filename=" + exe + "/presets/a.png", "--file-filter=Images | *.png *.jpg",
                                        "--file-filter=Projects | *.cindr"}));
    EXPECT_EQ(kio::dialog_providers(&ctx).names, (std::vector<std::string_view>{"linux"}));
}

TEST_F(Dialog_Test, StartingFolders) {
    struct Case {
        const char* dir;
        std::string filename;
    };
    const Case cases[] = {
        {"mem://some/folder", "--filename=./f"},  // no host folder behind it
        {"/tmp\\sub", "--filename=/tmp/sub/f"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(kio::save_file_dialog(&ctx, "", c.dir, "f", {}).ok) << c.dir;
        EXPECT_EQ(args(), (std::vector<std::string>{tools + "/zenity", "--file-selection", "--save",
                                                    "--confirm-overwrite", c.filename}))
            << c.dir;
    }
}

// A saved name is answered as the dialog gives it, with or without an
// extension: adding one after the dialog closed would write over a file the
// dialog never asked about.
TEST_F(Dialog_Test, ASavedNameIsAnsweredAsChosen) {
    const std::vector<kio::File_Filter> projects = {{"Project Files", {"cindr"}}, {"All", {"*"}}};
    for (const char* chosen : {"/home/u/my puffs", "/home/u/shot.v2", "/home/u/shot.CINDR", "/home/u.d/shot"}) {
        kio_testing::write_host_file(tools + "/answer", std::string(chosen) + "\n");
        kio::Dialog_Result d = kio::save_file_dialog(&ctx, "Save Project File", root, "", projects);
        ASSERT_TRUE(d.ok) << chosen;
        EXPECT_EQ(d.path, chosen);
    }
    // An open dialog answers the name as chosen.
    kio_testing::write_host_file(tools + "/answer", "/home/u/my puffs\n");
    EXPECT_EQ(kio::open_file_dialog(&ctx, "Open", root, "", projects).path, "/home/u/my puffs");
}

TEST_F(Dialog_Test, FailuresShowNothing) {
    // A starting folder that does not resolve, and a filter with an empty
    // extension, answer false without starting the tool.
    EXPECT_FALSE(kio::open_file_dialog(&ctx, "t", "nope://x", "", {}).ok);
    EXPECT_FALSE(kio::open_file_dialog(&ctx, "t", ".", "", {{"Bad", {"png", ""}}}).ok);
    EXPECT_FALSE(std::filesystem::exists(tools + "/args"));
    // Cancelling answers false and an empty path.
    kio_testing::write_host_file(tools + "/cancel", "");
    kio::Dialog_Result d = kio::open_file_dialog(&ctx, "t", ".", "", {});
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.path.empty());
    EXPECT_TRUE(std::filesystem::exists(tools + "/args"));
}

TEST_F(Dialog_Test, FolderDialogKeepsTheHostTitle) {
    ASSERT_TRUE(kio::open_folder_dialog(&ctx, "Pick", root).ok);
    EXPECT_EQ(args(), (std::vector<std::string>{tools + "/zenity", "--file-selection", "--directory",
                                                "--filename=" + root + "/"}));
}

TEST_F(Dialog_Test, UnknownPreferenceKeepsTheCurrentProvider) {
    const int64_t before = kio::dialog_providers(&ctx).index;
    kio::select_dialog_provider(&ctx, "gtk");
    EXPECT_EQ(kio::dialog_providers(&ctx).index, before);
    EXPECT_TRUE(kio::open_file_dialog(&ctx, "", ".", "", {}).ok);
}

TEST(Kio_Dialogs, KdialogArguments) {
    using kio::Dialog_Kind;
    std::vector<kio::File_Filter> filters = {{"Images", {"png", "jpg"}}, {"Text", {"txt"}}};
    EXPECT_EQ(kio::dialog_tool_arguments("kdialog", "/k", Dialog_Kind::OPEN_FILE, "T", "/d", "f", filters),
              (std::vector<std::string>{"/k", "--title", "T", "--getopenfilename", "/d/f",
                                        "Images (*.png *.jpg)\nText (*.txt)"}));
    EXPECT_EQ(kio::dialog_tool_arguments("kdialog", "/k", Dialog_Kind::SAVE_FILE, "", "/d/", "f", {}),
              (std::vector<std::string>{"/k", "--getsavefilename", "/d/f"}));
    EXPECT_EQ(kio::dialog_tool_arguments("kdialog", "/k", Dialog_Kind::OPEN_FOLDER, "T", "/d", "", {}),
              (std::vector<std::string>{"/k", "--getexistingdirectory", "/d/"}));
    EXPECT_TRUE(
        kio::dialog_tool_arguments("kdialog", "/k", Dialog_Kind::OPEN_FILE, "", "/d", "", {{"x", {""}}}).empty());
}

}  // namespace
