// The application itself, run as a process from a folder of its own (so
// that its preferences, recovery file and sentinel belong to the test):
// every command-line case that cannot export ends on its own with its
// message and a non-zero exit code, and an interactive run shuts down in
// order on a termination request, writing its preferences.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/alembic_view.h"
#include "http/tests/test_server.h"
#include "kui/style.h"
#include "testing/run_environment.h"
// After the toolkit's headers: X11 defines macros such as None.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run_Result {
    int exit_code = -1;
    double seconds = 0;
    double after_termination = -1;  // seconds from the termination request to the end
    std::string output;   // standard output, with standard error unless split_errors
    std::string errors;   // standard error when split_errors
};

// A window of the application may go between listing the screen's windows
// and asking about one (the splash closing, a menu popup): the X error that
// follows is no failure of the test, whose calls check their status instead.
// Xlib's own handler would end the test process at once, leaving the
// application and its X server running.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// How much slower than on the machine the limits were set on the runs may
// be: the application compiles its programs on every core it may use and
// llvmpipe draws on LP_NUM_THREADS of them, so with fewer than six the runs
// take longer in proportion; a machine whose cores are all busy (a load
// above one a core) slows them further.
double machine_time_scale() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (cores <= 0) cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (const char* text = std::getenv("LP_NUM_THREADS"); text && std::atoi(text) > 0)
        cores = std::min(cores, std::atoi(text));
    double scale = std::max(1.0, 6.0 / std::max(cores, 1));
    double load[1] = {0};
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (::getloadavg(load, 1) == 1 && online > 0) scale *= std::clamp(load[0] / double(online), 1.0, 4.0);
    return scale;
}

struct App_Run : ::testing::Test {
    fs::path dir;
    fs::path exe;
    // What run() sends when it ends a run early.
    int terminate_signal = SIGTERM;
    // Whether run() keeps standard error apart from standard output.
    bool split_errors = false;
    // Whether run() has Mesa report OpenGL 4.6 (the harness's default); without
    // it llvmpipe reports 4.5 with GLSL 4.50, as on a user's machine.
    bool version_override = true;
    // The time limits below are for a plain optimised build on a quiet
    // machine of several cores; a slower build (under the sanitizers), fewer
    // cores and a loaded machine stretch them by this much.
    const double time_scale = cindrova_testing::test_time_scale() * machine_time_scale();
    // Added to the run's environment (NAME=VALUE).
    std::vector<std::string> extra_env;
    // The file in `dir` that takes the run's output.
    std::string output_name = "output.txt";

    void SetUp() override {
        XSetErrorHandler(&ignore_x_error);
        dir = fs::temp_directory_path() / ("app_run_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        exe = dir / "cindrova2";
        std::error_code ec;
        fs::create_hard_link(CINDROVA2_EXECUTABLE, exe, ec);
        if (ec) fs::copy_file(CINDROVA2_EXECUTABLE, exe);
        std::ofstream(dir / ".export_sentinel") << "";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the application; a termination request after `terminate_after`
    // seconds when that is above 0; killed after kill_after (240) s, a hang, in any case. With
    // `while_running`, it is asked every 100 ms whether it has seen what it
    // waits for; the termination request follows its first yes. Both limits
    // are stretched by time_scale.
    Run_Result run(std::vector<std::string> args, double terminate_after = 0, std::string display = {},
                   const std::function<bool()>& while_running = {}, double kill_after = 240) {
        args.insert(args.begin(), exe.string());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string log = (dir / output_name).string();
        const std::string errors = (dir / "errors.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (split_errors) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 &&
                std::strncmp(*e, "MESA_GL_VERSION_OVERRIDE=", 25) != 0 &&
                std::strncmp(*e, "MESA_GLSL_VERSION_OVERRIDE=", 27) != 0)
                env_text.push_back(*e);
        if (version_override)
            for (const char* e : {"MESA_GL_VERSION_OVERRIDE=4.6", "MESA_GLSL_VERSION_OVERRIDE=460"})
                env_text.push_back(e);
        env_text.push_back("LP_NUM_THREADS=2");
        for (const std::string& e : extra_env) env_text.push_back(e);
        env_text.push_back(display.empty() ? "SDL_VIDEODRIVER=offscreen" : "DISPLAY=" + display);
        std::vector<char*> envp;
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        Run_Result r;
        terminate_after *= time_scale;
        const double hang_limit = (kill_after < 0 ? 240 : kill_after) * time_scale;
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return r;
        bool terminated = false, looked = false;
        double terminated_at = 0;
        int status = 0;
        while (true) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (while_running && !looked) looked = while_running();
            if (terminate_after > 0 && !terminated && (looked || elapsed > terminate_after)) {
                ::kill(pid, terminate_signal);
                terminated = true;
                terminated_at = elapsed;
            }
            // A negative kill_after stops the run as soon as it has been seen.
            if (elapsed > (kill_after < 0 && looked ? 0 : hang_limit)) ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(while_running ? 100 : 20));
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (terminated) r.after_termination = r.seconds - terminated_at;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.output = read_file(log);
        if (split_errors) r.errors = read_file(errors);
        return r;
    }
    static std::string read_file(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// The lines of a run's output logged at error or warning level.
std::string error_and_warning_lines(const std::string& output) {
    std::string found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[ERROR", 0) == 0 || line.rfind("[WARN", 0) == 0 || line.rfind("[FATAL", 0) == 0) found += line + "\n";
    return found;
}

TEST_F(App_Run, HelpVersionAndABadCommandLineAnswerBeforeAnythingStarts) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string output_begins;   // standard output
        std::string error_begins;    // standard error
    };
    const std::string usage = "Usage: cindrova2 [--nosplash] [--empty] [PROJECT.cindr]\n";
    const std::string out = (dir / "out").string();
    const auto refused = [&](const std::string& why) { return "cindrova2: " + why + "\n\n" + usage; };
    const std::string no_project = " is neither an option nor a project (PROJECT.cindr)";
    const Case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--empty", "--nosplash", "--help", "--bogus"}, 0, usage, ""},
        {{"--version"}, 0, "Cindrova ", ""},
        {{"--bogus"}, 2, "", "cindrova2: unknown option '--bogus'\n\n" + usage},
        {{"--nosplash", "-x", CINDROVA2_SMALL_PROJECT}, 2, "", "cindrova2: unknown option '-x'\n\n" + usage},
        {{"--export-image"}, 2, "", "cindrova2: no export directory after '--export-image'\n\n" + usage},
        {{"--export-vdb", "--nosplash", out}, 2, "", "cindrova2: no export directory after '--export-vdb'\n\n" + usage},
        {{"--export-images", out}, 2, "", "cindrova2: bad export mode: '--export-images'\n\n" + usage},
        // A file that is no project is never passed over for the default project.
        {{"--export-image", out, "p.cindr.bak"}, 2, "", refused("'p.cindr.bak'" + no_project)},
        {{"--nosplash", "p.cinder"}, 2, "", refused("'p.cinder'" + no_project)},
        {{"P.CINDR", "notes.txt"}, 2, "", refused("'notes.txt'" + no_project)},
        {{"--convert-to-read-only"}, 2, "", refused("no project after '--convert-to-read-only'")},
    };
    split_errors = true;
    for (const Case& c : cases) {
        const Run_Result r = run(c.args, 0, {}, {}, 60);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.exit_code, c.exit_code) << joined << "\n" << r.output << r.errors;
        EXPECT_EQ(r.output.substr(0, c.output_begins.size()), c.output_begins) << joined;
        EXPECT_EQ(r.errors.substr(0, c.error_begins.size()), c.error_begins) << joined;
        if (c.output_begins.empty()) {
            EXPECT_EQ(r.output, "") << joined;
        }
        if (c.error_begins.empty()) {
            EXPECT_EQ(r.errors, "") << joined;
        }
        // Without arguments the window starts on the home screen.
        if (c.args[0] == "--help") {
            EXPECT_NE(r.output.find("Without arguments it opens\nthe home screen"), std::string::npos) << r.output;
        }
        // A version of three numbers.
        if (c.args[0] == "--version") {
            EXPECT_TRUE(std::regex_match(r.output, std::regex("Cindrova [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.output;
        }
        // Nothing started: no log line, no file beside the executable.
        EXPECT_EQ((r.output + r.errors).find("Cindrova starting"), std::string::npos) << joined;
        std::vector<std::string> files;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{".export_sentinel", "cindrova2", "errors.txt", "output.txt"})) << joined;
    }
}

TEST_F(App_Run, CommandLineFailuresEndAtOnceWithTheirMessage) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const std::string missing = (dir / "missing.cindr").string();
    const std::string garbage = (dir / "garbage.cindr").string();
    std::ofstream(garbage) << "not a project";
    const std::string out = (dir / "out").string();
    const Case cases[] = {
        {{"--nosplash", "--exportx", out}, 2, "bad export mode: '--exportx'"},
        {{"--nosplash", "--export-image"}, 2, "no export directory after '--export-image'"},
        {{"--nosplash", "--export-vdb", "--nosplash"}, 2, "no export directory after '--export-vdb'"},
        {{"--nosplash", missing, "--export-image", out}, 1, "the project " + missing + " could not be opened: Invalid_Path"},
        {{"--nosplash", "--export", out, garbage}, 1, "the project " + garbage + " could not be opened: "},
        {{"--convert-to-read-only", missing, "--nosplash"}, 1, "Failed to load project (" + missing + "): Invalid_Path"},
        // The empty start-up project is known only once start-up made it.
        {{"--empty", "--nosplash", "--export-image", out}, 1,
         "Command-line export failed: the project cannot simulate:\n      Create a \"Simulation\" node"},
    };
    for (const Case& c : cases) {
        const Run_Result r = run(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(r.exit_code, c.exit_code) << joined << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << joined << "\n" << r.output;
        // An export that cannot run ends before the GPU programs are compiled.
        if (c.args[0] != "--convert-to-read-only" && c.args[0] != "--empty") {
            EXPECT_EQ(r.output.find("Total processing time"), std::string::npos) << joined << "\n" << r.output;
        }
        EXPECT_TRUE(fs::exists(dir / ".export_sentinel")) << joined;
        // A command-line run leaves the interactive preferences alone.
        EXPECT_FALSE(fs::exists(dir / "config.ini")) << joined;
    }
}

TEST_F(App_Run, ADisplayThatCannotBeReachedEndsTheRunWithWhatToDo) {
    // A display number no X server answers on.
    const Run_Result r = run({"--nosplash"}, 0, ":987", {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("No window could be opened on the X display ':987': start the X server it names, or "
                            "unset DISPLAY to run without a window"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(dir / "config.ini"));
}

TEST_F(App_Run, ARecoveryFileIsNotOfferedToACommandLineExport) {
    std::ofstream(dir / "recovery.cindr-recover") << "not a project";
    const Run_Result r = run({"--nosplash", "--exportx", (dir / "out").string()});
    EXPECT_EQ(r.output.find("Recovery File"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("bad export mode"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir / "recovery.cindr-recover"));
}

// A waiter for run(): whether the run's output so far holds the text `count` times.
std::function<bool()> output_holds(const fs::path& dir, std::string text, int count = 1,
                                   const std::string& output_name = "output.txt") {
    return [dir, text, count, output_name] {
        std::ifstream in(dir / output_name);
        std::stringstream out;
        out << in.rdbuf();
        const std::string all = out.str();
        int seen = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++seen;
        return seen >= count;
    };
}

// A waiter for run(): whether `seconds` have passed since `seen` first said yes.
std::function<bool()> seconds_after(std::function<bool()> seen, double seconds) {
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    return [seen, seconds, since] {
        if (*since == std::chrono::steady_clock::time_point{}) {
            if (seen()) *since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - *since > std::chrono::duration<double>(seconds);
    };
}

// The sheet of the small project's command-line export: PNG through PIL, as
// "width height mode" and the four cells' flame pixels and mean brightness.
struct Sheet {
    std::string header;
    int flame[4] = {};
    double mean[4] = {};
};
Sheet read_sheet(const fs::path& png) {
    const fs::path script = png.parent_path() / "sheet.py";
    std::ofstream(script) << "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                             "print(im.size[0], im.size[1], im.mode)\nim = im.convert('RGB')\nw, h = im.size\n"
                             "for r in range(2):\n  for c in range(2):\n"
                             "    px = list(im.crop((c*w//2, r*h//2, (c+1)*w//2, (r+1)*h//2)).getdata())\n"
                             "    flame = sum(1 for p in px if p[0] >= 64 and p[0] > p[2] + 8 and p[0] >= p[1])\n"
                             "    print(flame, sum(sum(p) for p in px) / (3.0 * len(px)))\n";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + png.string() + "'";
    Sheet sheet;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return sheet;
    char line[256];
    if (std::fgets(line, sizeof line, pipe)) sheet.header = std::string(line, std::strcspn(line, "\n"));
    for (int i = 0; i < 4 && std::fgets(line, sizeof line, pipe); ++i) std::sscanf(line, "%d %lf", &sheet.flame[i], &sheet.mean[i]);
    ::pclose(pipe);
    return sheet;
}

TEST_F(App_Run, ACommandLineImageExportWritesTheBurningSheetDeletesTheSentinelAndIgnoresTheRecoveryFile) {
    // The default scene on a small grid: a 2 x 2 flipbook of every fourth frame.
    std::ofstream(dir / "recovery.cindr-recover") << "kept";
    const fs::path out = dir / "out";
    const Run_Result r = run({"--nosplash", "--export-image", out.string(), CINDROVA2_SMALL_PROJECT_2X2});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Exporting 1 node(s) to " + out.string()), std::string::npos) << r.output;
    const size_t finished = r.output.find("Command-line export finished");
    ASSERT_NE(finished, std::string::npos) << r.output;
    // The run ends there: no viewport is drawn (its targets first sized) after the export.
    EXPECT_EQ(r.output.find("Changing Render_Final", finished), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir / ".export_sentinel"));
    // Not offered, not replaced, not removed.
    EXPECT_EQ(r.output.find("Offering the recovery file"), std::string::npos) << r.output;
    std::ifstream kept(dir / "recovery.cindr-recover");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kept");

    // One sheet; a flipbook's file name has no frame number to fill in.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(out / "ExportImage_0")) files.push_back(e.path().filename().string());
    ASSERT_EQ(files, (std::vector<std::string>{"output.png"}));
    const Sheet sheet = read_sheet(out / "ExportImage_0" / "output.png");
    ASSERT_EQ(sheet.header, "128 128 RGBA");
    // The first frame holds no fire yet; the last holds flame colours and
    // is brighter than the first: the scene burns and grows. The smoke
    // around the fire is lit by the sky (the ambient light takes its colour),
    // so the flames show as a warm tint through it, not as plain red.
    EXPECT_EQ(sheet.flame[0], 0);
    EXPECT_GT(sheet.flame[3], 20);
    EXPECT_GT(sheet.flame[3], sheet.flame[1]);
    EXPECT_GT(sheet.mean[3], sheet.mean[0] + 1);
    // The export says how far it is.
    EXPECT_NE(r.output.find(" frame(s) in "), std::string::npos) << r.output;
}

// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One VDB file as OpenVDB reads it: the density grid's active voxels and
// the sum of its values; -1 when OpenVDB cannot read it or it has no density.
struct Vdb_Density {
    long long active = -1;
    double sum = 0;
    double centre[3] = {};  // the density-weighted mean world position
};
Vdb_Density read_vdb_density(const fs::path& file) {
    const std::string command = "/usr/bin/python3 " + std::string(CINDROVA2_VDB_EXPORT_CHECK) + " '" +
                                file.string() + "' 2>&1";
    Vdb_Density d;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return d;
    char line[512];
    bool density = false;
    while (std::fgets(line, sizeof line, pipe)) {
        char name[128] = {};
        long long active = 0;
        if (std::sscanf(line, "grid %127s %*s %lld", name, &active) == 2) {
            density = std::string_view(name) == "density";
            if (density) d.active = active;
        } else if (density) {
            std::sscanf(line, "sum %lf", &d.sum);
            std::sscanf(line, "centre %lf %lf %lf", &d.centre[0], &d.centre[1], &d.centre[2]);
        }
    }
    if (::pclose(pipe) != 0) d.active = -1;
    return d;
}

// One particle cache as our reader sees it: finished, one points object
// with one sample; its particle count, -1 when any of that fails.
long long read_particle_count(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 16 || uint8_t(bytes[5]) != 0xFF) return -1;
    alembic::Archive archive;
    if (alembic::load_ogawa_archive_from_data(alembic_view::bytes_span(bytes), &archive) != alembic_view::READ_OK) return -1;
    const alembic::Compound_Property_Data* geom = alembic_view::points_geom(archive, "");
    const alembic::Array_Property_Data* P = geom ? alembic_view::array_of(*geom, "P") : nullptr;
    if (!P || P->samples.size() != 1 || P->samples[0].dims.size() != 1) return -1;
    return (long long)P->samples[0].dims[0];
}

// Four frames of the small project's volume and particle exports, every
// fourth simulated frame: the first holds nothing yet, the plume grows.
void expect_volume_frames(const fs::path& folder) {
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(base::format("output_%05d.vdb", i));
    ASSERT_EQ(names_in(folder), expected) << folder;
    Vdb_Density frames[4];
    for (int i = 0; i < 4; ++i) frames[i] = read_vdb_density(folder / expected[size_t(i)]);
    EXPECT_EQ(frames[0].active, 0);
    EXPECT_GT(frames[1].active, 0);
    EXPECT_GT(frames[3].active, frames[1].active);
    EXPECT_GT(frames[3].sum, frames[1].sum);
}
void expect_particle_frames(const fs::path& folder) {
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(base::format("output_%05d.abc", i));
    ASSERT_EQ(names_in(folder), expected) << folder;
    long long counts[4];
    for (int i = 0; i < 4; ++i) counts[i] = read_particle_count(folder / expected[size_t(i)]);
    EXPECT_EQ(counts[0], 0);
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[3], counts[1]);
}

TEST_F(App_Run, CommandLineVolumeParticleAndAllExportsWriteTheirFramesIntoTheirFolders) {
    struct Case {
        std::string mode;
        std::vector<std::string> folders;   // in the export directory, sorted
    };
    const Case cases[] = {
        {"--export-vdb", {"ExportVdb_0"}},
        {"--export-particles", {"ExportParticles_0"}},
        // Graph order: the Render node, then the particle and the VDB export.
        {"--export-all", {"ExportImage_0", "ExportParticles_1", "ExportVdb_2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::ofstream(dir / ".export_sentinel") << "";
        const fs::path out = dir / ("out" + c.mode);
        const Run_Result r = run({"--nosplash", c.mode, out.string(), CINDROVA2_SMALL_PROJECT_2X2}, 0, {}, {}, 180);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(base::format("Exporting %d node(s) to %s", int(c.folders.size()), out.c_str())),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("Command-line export finished"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir / ".export_sentinel"));
        ASSERT_EQ(names_in(out), c.folders);
        for (const std::string& folder : c.folders) {
            SCOPED_TRACE(folder);
            if (folder.starts_with("ExportVdb")) expect_volume_frames(out / folder);
            else if (folder.starts_with("ExportParticles")) expect_particle_frames(out / folder);
            else
                EXPECT_EQ(read_sheet(out / folder / "output.png").header, "128 128 RGBA");
        }
    }
}

// The preference file's post-export command runs once a command-line export
// has written all its frames: here it copies the export's folder.
TEST_F(App_Run, ThePreferenceFilesPostExportCommandRunsAfterACommandLineExport) {
    const fs::path out = dir / "out";
    const fs::path copied = dir / "copied";
    std::ofstream(dir / "config.ini") << "[General]\npost_export_command=cp -r \""
                                      << (out / "ExportParticles_0").string() << "\" \"" << copied.string() << "\"\n";
    const Run_Result r =
        run({"--nosplash", "--export-particles", out.string(), CINDROVA2_SMALL_PROJECT_2X2}, 0, {}, {}, 180);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Command-line export finished"), std::string::npos) << r.output;
    // The command is started, not waited for.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> frames = names_in(out / "ExportParticles_0");
    while (names_in(copied) != frames &&
           std::chrono::steady_clock::now() - start < std::chrono::duration<double>(30 * time_scale))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(names_in(copied), frames);
}

// An export that starts and then cannot write its files ends with the
// exporter's error, a non-zero exit and the sentinel kept.
TEST_F(App_Run, ACommandLineExportWhoseFilesCannotBeWrittenFailsAndKeepsTheSentinel) {
    std::ofstream(dir / "blocker") << "a file where the export folder should be";
    const fs::path out = dir / "blocker" / "out";
    const Run_Result r = run({"--nosplash", "--export-vdb", out.string(), CINDROVA2_SMALL_PROJECT_2X2}, 0, {}, {}, 180);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Exporting 1 node(s) to " + out.string()), std::string::npos) << r.output;
    // The exporter's own message, then the file, its folder and the file
    // system's cause on the line below.
    EXPECT_NE(r.output.find("Command-line export failed: Export Error: Failed to export VDB: An error occured when "
                            "trying to export the VDB; make sure the export filepath is valid and that the file is "
                            "not open in another application.\n    \"output_00000.vdb\" could not be written in the "
                            "folder \"" +
                            (out / "ExportVdb_0").string() + "\": Not a folder"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Command-line export finished"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir / ".export_sentinel"));
}

// A termination request during the export ends the run in order, but not
// as a success: exit 1, the sentinel kept.
TEST_F(App_Run, ACommandLineExportEndedByATerminationRequestFailsAndKeepsTheSentinel) {
    const fs::path out = dir / "out";
    const Run_Result r = run({"--nosplash", "--export-vdb", out.string(), CINDROVA2_SMALL_PROJECT_2X2}, 120, {},
                             output_holds(dir, "Exported 2 of"));
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Command-line export failed: the run ended before the export finished"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Command-line export finished"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir / ".export_sentinel"));
}

// With a cold shader cache the export's first steps compile their programs
// for seconds on end: a termination request still ends the run within
// seconds, as a failure, with no frame left half-written.
TEST_F(App_Run, ACommandLineExportEndsWithinSecondsOfATerminationRequestDuringALongStep) {
    extra_env = {"MESA_SHADER_CACHE_DISABLE=true"};
    const fs::path out = dir / "out";
    const Run_Result r = run({"--nosplash", "--export-vdb", out.string(), CINDROVA2_SMALL_PROJECT_2X2}, 600, {},
                             seconds_after(output_holds(dir, "Exporting 1 node(s)"), 1));
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Command-line export failed: the run ended before the export finished"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    EXPECT_GE(r.after_termination, 0);
    // About a second and a half alone.
    EXPECT_LT(r.after_termination, 6 * time_scale) << r.output;
    EXPECT_TRUE(fs::exists(dir / ".export_sentinel"));
    // Whatever frames there are were written whole: no file of the writer's
    // new-content names, and every frame a complete VDB file.
    if (fs::exists(out / "ExportVdb_0"))
        for (const fs::directory_entry& e : fs::directory_iterator(out / "ExportVdb_0")) {
            EXPECT_EQ(e.path().extension(), ".vdb") << e.path();
            EXPECT_GT(fs::file_size(e.path()), 100u) << e.path();
        }
}

TEST_F(App_Run, ACrashLeavesARecoveryFileThatTheNextInteractiveStartOffers) {
    // A fault signal once the project from the command line is open.
    terminate_signal = SIGSEGV;
    // A known fault: a signal that lands while the main thread holds a lock
    // the handler needs (the allocator's, the log's) leaves the handler
    // waiting until its alarm ends the process (exit 142). Such a run is
    // tried again, at most twice; the handler must still work when it can.
    Run_Result crashed;
    for (int attempt = 0; attempt < 3; ++attempt) {
        crashed = run({"--nosplash", CINDROVA2_SMALL_PROJECT_2X2}, 60, {}, output_holds(dir, "load project", 2));
        if (crashed.exit_code != 128 + SIGALRM) break;
        fs::remove(dir / "recovery.cindr-recover");
    }
    EXPECT_EQ(crashed.exit_code, 128 + SIGSEGV) << crashed.output;
    EXPECT_NE(crashed.output.find("A fatal error occurred:"), std::string::npos) << crashed.output;
    EXPECT_NE(crashed.output.find("Signal: SIGSEGV (invalid memory access)"), std::string::npos) << crashed.output;
    EXPECT_NE(crashed.output.find("Wrote the recovery file exe://recovery.cindr-recover"), std::string::npos)
        << crashed.output;
    ASSERT_TRUE(fs::exists(dir / "recovery.cindr-recover"));
    EXPECT_GT(fs::file_size(dir / "recovery.cindr-recover"), 1000u);

    // The next interactive start offers it; ended before it is answered, it keeps it.
    terminate_signal = SIGTERM;
    const Run_Result next = run({"--nosplash"}, 60, {}, output_holds(dir, "Offering the recovery file"));
    EXPECT_EQ(next.exit_code, 0) << next.output;
    EXPECT_NE(next.output.find("Offering the recovery file exe://recovery.cindr-recover"), std::string::npos)
        << next.output;
    EXPECT_TRUE(fs::exists(dir / "recovery.cindr-recover"));
}

// The value of `key` in config.ini beside the executable; empty when it has none.
std::string config_value(const fs::path& dir, const std::string& key) {
    std::ifstream in(dir / "config.ini");
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != key) continue;
        const size_t value = line.find_first_not_of(' ', equals + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

// A termination request while the recovery question waits for its answer
// (a logout with the question on screen) keeps the preferences as the user
// set them and the recovery file it asks about; the next start offers it.
TEST_F(App_Run, ATerminationRequestWhileTheRecoveryQuestionIsOpenKeepsThePreferencesAndTheFile) {
    std::ofstream(dir / "config.ini") << "[General]\nrecovery_autosave_interval=30\n";
    fs::copy_file(CINDROVA2_SMALL_PROJECT_2X2, dir / "recovery.cindr-recover");
    // A few seconds with the question open: the preferences a run changes are
    // written within a second.
    const Run_Result r =
        run({"--nosplash"}, 120, {}, seconds_after(output_holds(dir, "Offering the recovery file"), 3));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Offering the recovery file"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    EXPECT_EQ(config_value(dir, "recovery_autosave_interval"), "30") << r.output;
    ASSERT_TRUE(fs::exists(dir / "recovery.cindr-recover"));
    EXPECT_EQ(fs::file_size(dir / "recovery.cindr-recover"), fs::file_size(CINDROVA2_SMALL_PROJECT_2X2));
}

// Two instances beside one executable: the recovery file is the first's (its
// live autosave). A second started while the first asks about it neither
// offers it nor removes it on its way out.
TEST_F(App_Run, ASecondInstanceNeitherOffersNorRemovesTheFirstsRecoveryFile) {
    fs::copy_file(CINDROVA2_SMALL_PROJECT_2X2, dir / "recovery.cindr-recover");
    Run_Result second;
    const auto asked = output_holds(dir, "Offering the recovery file");
    const Run_Result first = run({"--nosplash"}, 240, {}, [&] {
        if (!asked()) return false;
        output_name = "second.txt";
        second =
            run({"--nosplash"}, 120, {}, output_holds(dir, "Another instance holds the recovery file", 1, output_name));
        output_name = "output.txt";
        return true;
    });
    EXPECT_EQ(first.exit_code, 0) << first.output;
    EXPECT_EQ(second.exit_code, 0) << second.output;
    EXPECT_NE(second.output.find("Another instance holds the recovery file exe://recovery.cindr-recover: this one "
                                 "keeps none"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("Offering the recovery file"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("Removed "), std::string::npos) << second.output;
    ASSERT_TRUE(fs::exists(dir / "recovery.cindr-recover"));
    EXPECT_EQ(fs::file_size(dir / "recovery.cindr-recover"), fs::file_size(CINDROVA2_SMALL_PROJECT_2X2));
}

// A termination request during the start's program compiles (a cold shader
// cache: minutes on a software renderer) stops them and ends the run within
// seconds, leaving the preferences and a previous session's recovery file
// as they were.
TEST_F(App_Run, ATerminationRequestDuringTheProgramCompilesEndsTheRunWithinSeconds) {
    extra_env = {"MESA_SHADER_CACHE_DISABLE=true"};
    std::ofstream(dir / "config.ini") << "[General]\nrecovery_autosave_interval=30\n";
    fs::copy_file(CINDROVA2_SMALL_PROJECT_2X2, dir / "recovery.cindr-recover");
    const Run_Result r = run({"--nosplash"}, 600, {}, seconds_after(output_holds(dir, "GPU programs on"), 3));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("Total processing time"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    EXPECT_GE(r.after_termination, 0);
    // The compiles stop after the programs in hand, or the run ends without
    // them after a second and a half.
    EXPECT_LT(r.after_termination, 6 * time_scale) << r.output;
    EXPECT_EQ(config_value(dir, "recovery_autosave_interval"), "30") << r.output;
    EXPECT_TRUE(fs::exists(dir / "recovery.cindr-recover"));
}

TEST_F(App_Run, AnInteractiveRunShutsDownInOrderOnATerminationRequest) {
    // Asked to end once start-up has opened the first project.
    const Run_Result r = run({"--nosplash"}, 40, {}, [&] {
        std::ifstream in(dir / "output.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("load project") != std::string::npos;
    });
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // A start of the default project says nothing is wrong when nothing is.
    EXPECT_EQ(error_and_warning_lines(r.output), "");
    // The log opens with the drawing of the name, then the services start in
    // their order, then the version.
    size_t at = 0;
    for (const char* step : {"  / ___(_)_ __   __| |_ __ _____   ____ _\n", "Initialized KTS in ",
                             "Initialized KIO in ", "Initialized KLF in ", "Initialized KAM in ", "Version: 1.2.5\n"}) {
        const size_t found = r.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << r.output;
        at = found;
    }
    // With more than one core the programs compile on a thread each.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1) {
        EXPECT_NE(r.output.find(" GPU programs on "), std::string::npos) << r.output;
    }
    EXPECT_NE(r.output.find("Saving to config file: exe://config.ini"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    // Nothing was changed: no recovery file is left, nor its lock.
    EXPECT_FALSE(fs::exists(dir / "recovery.cindr-recover"));
    EXPECT_FALSE(fs::exists(dir / "recovery.cindr-recover.lock"));
    ASSERT_TRUE(fs::exists(dir / "config.ini"));
    std::ifstream in(dir / "config.ini");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "[General]");
}

// An X server of the test's own: Xvfb on a free display number.
struct Xvfb {
    pid_t pid = 0;
    std::string display;
    bool start() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-dpi", "96",
                                         "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) return false;
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        // Ready once a client can connect.
        for (int i = 0; i < 100; ++i) {
            if (Display* d = XOpenDisplay(display.c_str())) {
                XCloseDisplay(d);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~Xvfb() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Whether a mapped top-level window of this size is on the display's screen.
bool shows_window_of_size(const std::string& display, int width, int height) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width == width &&
                a.height == height)
                found = true;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

// A termination request ends the run within seconds in either video mode,
// also while the default project's simulation is running on the software
// renderer (whose queued work the driver would otherwise finish first).
TEST_F(App_Run, ATerminationRequestEndsTheRunWithinSecondsInEveryVideoMode) {
    for (const bool with_display : {false, true}) {
        Xvfb x;
        if (with_display && !x.start()) GTEST_SKIP() << "no Xvfb";
        const auto loaded = output_holds(dir, "load project");
        auto started = std::chrono::steady_clock::time_point{};
        // Asked to end a few seconds into the simulation.
        const Run_Result r = run({"--nosplash"}, 600, with_display ? x.display : std::string(), [&] {
            if (started == std::chrono::steady_clock::time_point{}) {
                if (loaded()) started = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - started > std::chrono::seconds(5);
        });
        EXPECT_EQ(r.exit_code, 0) << with_display << r.output;
        EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
        EXPECT_TRUE(fs::exists(dir / "config.ini"));
        EXPECT_FALSE(fs::exists(dir / "recovery.cindr-recover"));
        // Under a second alone; the limit leaves room for a loaded machine.
        EXPECT_GE(r.after_termination, 0);
        EXPECT_LT(r.after_termination, 20 * time_scale) << with_display;
    }
}


TEST_F(App_Run, UnderAnXServerTheSplashShowsWhileTheProgramsCompileAndIsGoneAfter) {
    bool splash_seen = false, gone_after = false;
    Run_Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        const auto started = output_holds(dir, "load project");
        r = run({}, 60, x.display, [&] {
            if (!splash_seen) splash_seen = shows_window_of_size(x.display, 640, 441);
            // Once start-up has gone on to the project, the splash is closed.
            if (splash_seen && started()) {
                gone_after = !shows_window_of_size(x.display, 640, 441);
                return true;
            }
            return false;
        });
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    if (r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Splash screen: 300 frames"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Unsupported WM"), std::string::npos) << r.output;
    EXPECT_TRUE(splash_seen) << r.output;
    EXPECT_TRUE(gone_after);
}

TEST_F(App_Run, UnderAnXServerTheWindowOpensOnTheHomeScreenAndClosesOnRequest) {
    // Preferences of a run that has seen this version's notes: their window,
    // which dims the home screen as it opens, would come within the first
    // frames the grab may see.
    std::ofstream(dir / "config.ini") << "[General]\nversion=" << cindrova2::VERSION_MAJOR << "."
                                      << cindrova2::VERSION_MINOR << "." << cindrova2::VERSION_PATCH << "\n";
    unsigned long pixel = 0;
    bool grabbed = false;
    Run_Result r;
    // Other test programs of the machine start and stop X servers too; a
    // server that vanished under the application is tried again, twice.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        // The screen is black until the window shows its first frame.
        r = run({"--nosplash"}, 40, x.display, [&] {
            Display* d = XOpenDisplay(x.display.c_str());
            if (!d) return false;
            XImage* image = XGetImage(d, DefaultRootWindow(d), 960, 540, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                pixel = XGetPixel(image, 0, 0);
                grabbed = pixel != 0;
                XDestroyImage(image);
            }
            XCloseDisplay(d);
            return grabbed;
        });
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    if (r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Video driver: x11"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    ASSERT_TRUE(grabbed);
    // The run starts on the home screen, whose background is Background2.
    const kui_renderer::Color bg = kui::default_style().color(kui::Color_Id::Background2);
    EXPECT_EQ((pixel >> 16) & 0xFF, bg.r);
    EXPECT_EQ((pixel >> 8) & 0xFF, bg.g);
    EXPECT_EQ(pixel & 0xFF, bg.b);
}

// A copy of the small project with the u32 at `at` set to `value` (and the
// payload hash cleared, so that the damage is read rather than refused).
std::string patched_project(uint32_t at, uint32_t value) {
    std::string bytes = App_Run::read_file(CINDROVA2_SMALL_PROJECT);
    if (at) std::memcpy(&bytes[at], &value, 4);
    const uint32_t no_hash = 0;
    std::memcpy(&bytes[24], &no_hash, 4);
    return bytes;
}

// A conversion writes only what it read whole: a project read in part is
// reported and left byte for byte as it was, with exit code 1. Each file is
// read once, without a window.
TEST_F(App_Run, AReadOnlyConversionWritesOnlyProjectsItReadWholeAndReadsEachOnce) {
    struct Case {
        const char* what;
        uint32_t at, value;                      // the u32 changed in the file (at 0: none)
        std::vector<std::string> before, after;  // arguments around the file
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {
            "links outside the file",
            60,
            0xFFFFFF00u,
            {"--convert-to-read-only"},
            {},
            1,
            "could be read only in part (",
        },
        {"more parameters than the file holds",
         56,
         0x00FFFFFFu,
         {"--convert-to-read-only"},
         {},
         1,
         "lie outside the file"},
        {"nodes outside the file", 28, 0xFFFFFF00u, {"--convert-to-read-only"}, {}, 1, "lie outside the file"},
        {"a header of 64 bytes", 20, 64, {"--convert-to-read-only"}, {}, 1, "the header holds 64 of its 128 bytes"},
        {"a metadata array outside the file",
         88,
         0x00FFFFFFu,
         {"--convert-to-read-only"},
         {},
         1,
         "the project's metadata array of 16777215 records at "},
        {"a metadata array off its records",
         84,
         0xFFFFFF04u,
         {"--convert-to-read-only"},
         {},
         1,
         "lies outside the file"},
        {"a whole project", 0, 0, {"--convert-to-read-only"}, {}, 0, "Sucessfully converted project ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir / "project.cindr";
        const std::string original = patched_project(c.at, c.value);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
        std::vector<std::string> args = c.before;
        args.push_back(file.string());
        args.insert(args.end(), c.after.begin(), c.after.end());
        const Run_Result r = run(args, 0, {}, {}, 120);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        const std::string now = read_file(file.string());
        if (c.exit_code != 0) {
            EXPECT_EQ(now, original) << "a project read in part was rewritten";
            EXPECT_NE(r.output.find("the file is kept as it was"), std::string::npos) << r.output;
        } else {
            EXPECT_NE(now, original);
        }
        // Each file read once; no window, no project opened.
        size_t loads = 0;
        for (size_t at = r.output.find("load project"); at != std::string::npos;
             at = r.output.find("load project", at + 1))
            ++loads;
        EXPECT_EQ(loads, 1u) << r.output;
        EXPECT_EQ(r.output.find("Video driver"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Done. Exiting..."), std::string::npos) << r.output;
    }
}

// A small project whose Import node reads `import_file` (or whose cameras
// show `backplate` behind the scene), written by the test-project tool.
fs::path project_reading(const fs::path& dir, const std::string& import_file, const std::string& backplate = {}) {
    const fs::path project = dir / "reading.cindr";
    std::string command = std::string(CINDROVA2_MAKE_SMALL_PROJECT);
    if (!import_file.empty()) command += " --import '" + import_file + "'";
    if (!backplate.empty()) command += " --backplate '" + backplate + "'";
    command += " '" + project.string() + "' 1 1 16 >/dev/null";
    return std::system(command.c_str()) == 0 ? project : fs::path();
}

// A project of the test-project tool with options ("--six-point", "--import
// FILE", ...) and a flipbook or sequence of `frames` cells at `stride`.
fs::path small_project(const fs::path& project, const std::string& options, int cells, int stride) {
    const std::string command = std::string(CINDROVA2_MAKE_SMALL_PROJECT) + " " + options + " '" + project.string() +
                                "' " + std::to_string(cells) + " 1 128 " + std::to_string(stride) + " >/dev/null";
    return std::system(command.c_str()) == 0 ? project : fs::path();
}

// The files under a folder, relative to it, sorted.
std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The darkest and brightest red, green and blue of a PNG (through PIL).
std::string channel_ranges(const fs::path& png) {
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "print(Image.open(sys.argv[1]).convert('RGB').getextrema())\" '" +
        png.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) out += line;
        ::pclose(pipe);
    }
    return out;
}

// A Render node with the two six-point rows exported every fourth frame,
// from a project named with an
// upper-case extension whose Import node reads a model far smaller than a
// voxel: the export waits for the model and warns about its size, each row
// gets its own files, no name keeps a placeholder or "#", the progress ends
// at its total and the six-point images are not one colour.
TEST_F(App_Run, ACommandLineExportOfTwoRowsAtAStrideNamesEveryFileAndWaitsForItsModel) {
    const fs::path model = dir / "tiny.obj";
    std::ofstream(model) << "v 0 0 0\nv 0.02 0 0\nv 0 0.02 0\nv 0 0 0.02\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n";
    const fs::path project = small_project(dir / "SIX.CINDR", "--six-point --import '" + model.string() + "'", 4, 4);
    ASSERT_FALSE(project.empty());
    const fs::path out = dir / "out";
    const Run_Result r = run({"--nosplash", "--export-image", out.string(), project.string()}, 0, {}, {}, 240);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Waiting for 1 model(s) to be read"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the model is 0.02 m across and lies between the centres of the simulation's voxels "
                            "(0.4 m)"),
              std::string::npos)
        << r.output;
    // Frames 0, 4, 8 and 12: 13 steps.
    EXPECT_NE(r.output.find("Exported 13 of 13 frame(s)"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("of 16 frame(s)"), std::string::npos) << r.output;
    std::vector<std::string> expected;
    for (const char* row : {"six_point_1_tlr", "six_point_2_bbf"})
        for (int k = 0; k < 4; k++) expected.push_back(base::format("ExportImage_0/output_%s_%05d.png", row, k));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_under(out), expected);
    for (const std::string& file : files_under(out)) {
        EXPECT_EQ(file.find("$("), std::string::npos) << file;
        EXPECT_EQ(file.find('#'), std::string::npos) << file;
    }
    // The last frame of each six-point image holds lit and unlit smoke
    // before the row's background: every channel spans a wide range.
    for (const char* row : {"six_point_1_tlr", "six_point_2_bbf"}) {
        const std::string ranges = channel_ranges(out / base::format("ExportImage_0/output_%s_00003.png", row));
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        ASSERT_EQ(std::sscanf(ranges.c_str(), "((%d, %d), (%d, %d), (%d, %d))", &lo[0], &hi[0], &lo[1], &hi[1], &lo[2],
                              &hi[2]),
                  6)
            << ranges;
        for (int c = 0; c < 3; c++) EXPECT_GT(hi[c] - lo[c], 100) << row << " " << ranges;
    }
}

// A model still being read when the export would start is waited for: the
// image with a large model as the emitter differs from the one without.
TEST_F(App_Run, ACommandLineExportWaitsForALargeModelBeforeItStarts) {
    // A one-metre box of 135,000 triangles (about 10 MB of text).
    const fs::path model = dir / "box.obj";
    {
        std::ofstream obj(model);
        const int n = 150;
        const double axes[6][3][3] = {
            {{-0.5, -0.5, -0.5}, {1, 0, 0}, {0, 1, 0}}, {{-0.5, -0.5, 0.5}, {0, 1, 0}, {1, 0, 0}},
            {{-0.5, -0.5, -0.5}, {0, 0, 1}, {1, 0, 0}}, {{-0.5, 0.5, -0.5}, {1, 0, 0}, {0, 0, 1}},
            {{-0.5, -0.5, -0.5}, {0, 1, 0}, {0, 0, 1}}, {{0.5, -0.5, -0.5}, {0, 0, 1}, {0, 1, 0}}};
        long base_index = 1;
        for (const auto& face : axes) {
            for (int j = 0; j <= n; j++)
                for (int i = 0; i <= n; i++) {
                    char line[96];
                    double p[3];
                    for (int a = 0; a < 3; a++) p[a] = face[0][a] + face[1][a] * i / n + face[2][a] * j / n;
                    std::snprintf(line, sizeof line, "v %.5f %.5f %.5f\n", p[0], p[1], p[2]);
                    obj << line;
                }
            for (int j = 0; j < n; j++)
                for (int i = 0; i < n; i++) {
                    const long a = base_index + long(j) * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                    obj << "f " << a << ' ' << b << ' ' << d << "\nf " << a << ' ' << d << ' ' << c << '\n';
                }
            base_index += long(n + 1) * (n + 1);
        }
    }
    const fs::path with =
        small_project(dir / "with.cindr", "--import '" + model.string() + "' --import-emits 2 0 0", 2, 4);
    const fs::path without = small_project(dir / "without.cindr", "", 2, 4);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    std::string sheets[2];
    for (int k = 0; k < 2; k++) {
        const fs::path out = dir / ("out" + std::to_string(k));
        const Run_Result r =
            run({"--nosplash", "--export-image", out.string(), (k ? without : with).string()}, 0, {}, {}, 240);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        if (k == 0) {
            EXPECT_NE(r.output.find("Waiting for 1 model(s) to be read"), std::string::npos) << r.output;
        }
        sheets[k] = read_file((out / "ExportImage_0" / "output.png").string());
        ASSERT_FALSE(sheets[k].empty());
    }
    EXPECT_NE(sheets[0], sheets[1]);
}

// Every file a node reads goes only to the readers of its kind, chosen by
// extension without regard to case and then by probing: anything else ends
// a command-line export with the node, the file and the reason, and exit 1.
TEST_F(App_Run, ACommandLineExportWhoseNodeCannotReadItsFileFailsNamingTheFileAndTheReason) {
    const fs::path data = CINDROVA2_KAM_TEST_DATA;
    const std::string png = (data / "rgb8.png").string();
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    };
    const std::string png_as_glb = (dir / "scene.glb").string();
    fs::copy_file(png, png_as_glb);
    const std::string fifo = (dir / "pipe.obj").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string fbx_sphere =
        (data.parent_path().parent_path().parent_path() / "fbxsdk/tests/data/blender_uv_sphere.fbx").string();
    struct Case {
        std::string import_file, backplate;
        int exit_code;
        std::string message;  // after "cannot read "<file>": "; empty when the export finishes
    };
    const Case cases[] = {
        {png, "", 1, "PNG files are not models"},
        {png_as_glb, "", 1, "no model reader of this application takes the file"},
        {write("volume.VDB", "not read at all"), "", 1, "VDB files are not models"},
        {(dir / "missing.obj").string(), "", 1, "No such file: "},
        {write("scene.gltf", "{\"asset\": {\"version\": \"2.0\"}}"), "", 1, "no model reader"},
        {write("scene.dae", "<COLLADA/>"), "", 1, "no model reader"},
        {fifo, "", 1, "Not a regular file: "},
        {"/dev/zero", "", 1, "Not a regular file: "},
        {write("corner.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3x\n"), "", 1, "OBJ: line 4: not a face corner"},
        {write("nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), "", 1,
         "OBJ: line 1: not a finite number: \"nan\""},
        {write("inf.obj", "v 0 0 0\nv 1 -inf 0\nv 0 1 0\nf 1 2 3\n"), "", 1,
         "OBJ: line 2: not a finite number: \"-inf\""},
        {write("huge.obj", "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n"), "", 1,
         "OBJ: line 3: not a finite number: \"1e39\""},
        // An upper-case extension names its reader all the same.
        {write("BALL.OBJ", triangle), "", 0, ""},
        {fbx_sphere, "", 0, ""},
        {write("half.fbx", read_file(fbx_sphere).substr(0, 8000)), "", 1,
         "FBX: the file is damaged or is not an FBX file"},
        // The binary header followed by zeros: damaged, not a file of no meshes.
        {write("zeros.fbx", read_file(fbx_sphere).substr(0, 27) + std::string(20000, '\0')), "", 1,
         "FBX: the file is damaged or is not an FBX file"},
    };
    for (const Case& c : cases) {
        const fs::path project = project_reading(dir, c.import_file, c.backplate);
        ASSERT_FALSE(project.empty());
        const std::string file = c.import_file.empty() ? c.backplate : c.import_file;
        const Run_Result r =
            run({"--nosplash", "--export-vdb", (dir / "out").string(), project.string()}, 0, {}, {}, 180);
        EXPECT_EQ(r.exit_code, c.exit_code) << file << "\n" << r.output;
        const std::string where = c.import_file.empty() ? "Backplate: " : "Import node \"Import\": ";
        const std::string line = where + "cannot read \"" + file + "\": " + c.message;
        if (c.exit_code != 0) {
            EXPECT_NE(r.output.find("Command-line export failed: a node could not read its file:"), std::string::npos)
                << file << "\n"
                << r.output;
            EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
            EXPECT_EQ(r.output.find("Command-line export finished"), std::string::npos) << file << "\n" << r.output;
        } else {
            EXPECT_NE(r.output.find("Command-line export finished"), std::string::npos) << file << "\n" << r.output;
            EXPECT_EQ(r.output.find("cannot read"), std::string::npos) << file << "\n" << r.output;
        }
    }
}

// The pixels in which two PNG files differ, through PIL; -1 when either
// cannot be read or their sizes differ.
long differing_pixels(const fs::path& a, const fs::path& b) {
    const fs::path script = a.parent_path() / "differ.py";
    std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                             "a, b = (Image.open(f).convert('RGBA') for f in sys.argv[1:3])\n"
                             "print(sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q) if a.size == b.size "
                             "else -1)\n";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + a.string() + "' '" + b.string() + "'";
    long count = -1;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return count;
    if (std::fscanf(pipe, "%ld", &count) != 1) count = -1;
    ::pclose(pipe);
    return count;
}

// A project whose volume emitter is the mesh of an FBX file of three takes
// (Blender's: take i moves the mesh along x to i + 1 metres over 10 + 5 i
// frames), playing the first or the second take: the exported sheets
// differ, and the smoke follows the take picked. Its centre of mass moves
// along +x in both runs, and the second take, whose mesh moves twice as far
// in one and a half times the frames, carries it further and faster.
TEST_F(App_Run, ACommandLineExportOfAProjectPlayingTheSecondTakeOfItsModelDiffersFromTheFirstAndFollowsIt) {
    const fs::path data = CINDROVA2_KAM_TEST_DATA;
    const std::string takes =
        (data.parent_path().parent_path().parent_path() / "fbxsdk/tests/data/blender_takes_3.fbx").string();
    fs::path sheets[2];
    Vdb_Density frames[2][4];
    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take);
        const fs::path project = dir / ("take" + std::to_string(take) + ".cindr");
        // Ten times the file's size, so that the smoke is several voxels
        // across and its path spans the grid's voxels many times over.
        const std::string command = std::string(CINDROVA2_MAKE_SMALL_PROJECT) + " --import '" + takes +
                                    "' --import-emits 0 0 0 --import-take " + std::to_string(take) +
                                    " --import-scale 1000 '" + project.string() + "' 2 2 256 4 >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const fs::path images = dir / ("images" + std::to_string(take));
        std::ofstream(dir / ".export_sentinel") << "";
        Run_Result r = run({"--nosplash", "--export-image", images.string(), project.string()}, 0, {}, {}, 180);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        ASSERT_NE(r.output.find("Command-line export finished"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("cannot read"), std::string::npos) << r.output;
        sheets[take] = images / "ExportImage_0" / "output.png";
        ASSERT_EQ(read_sheet(sheets[take]).header, "256 256 RGBA");

        const fs::path volumes = dir / ("volumes" + std::to_string(take));
        std::ofstream(dir / ".export_sentinel") << "";
        r = run({"--nosplash", "--export-vdb", volumes.string(), project.string()}, 0, {}, {}, 180);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        for (int i = 0; i < 4; ++i)
            frames[take][i] = read_vdb_density(volumes / "ExportVdb_0" / base::format("output_%05d.vdb", i));
        // Nothing on the first frame; smoke on the others, moving along +x.
        EXPECT_EQ(frames[take][0].active, 0);
        for (int i = 1; i < 4; ++i) {
            SCOPED_TRACE(i);
            ASSERT_GT(frames[take][i].active, 0);
            if (i > 1) {
                EXPECT_GT(frames[take][i].centre[0], frames[take][i - 1].centre[0] + 0.2);
            }
        }
    }
    // A sheet of 256 x 256 pixels whose cells show the same scene with the
    // smoke in other places.
    EXPECT_GT(differing_pixels(sheets[0], sheets[1]), 300);
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(frames[1][i].centre[0], frames[0][i].centre[0]);
    }
    const double travel[2] = {frames[0][3].centre[0] - frames[0][1].centre[0],
                              frames[1][3].centre[0] - frames[1][1].centre[0]};
    EXPECT_GT(travel[1], travel[0] * 1.1) << travel[0] << " " << travel[1];
}

// A project naming its model by an "http://" address reads nothing from the
// network unless the preference "allow_network_files" is on: the server on
// 127.0.0.1 sees no connection, and the export ends saying why.
TEST_F(App_Run, AProjectNamingANetworkModelReadsNothingFromTheNetwork) {
    http_testing::Test_Server server([](const http_testing::Seen_Request&) {
        return http_testing::response(200, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    });
    ASSERT_GT(server.port(), 0);
    const std::string url = server.url("/model.obj");
    const fs::path project = project_reading(dir, url);
    ASSERT_FALSE(project.empty());
    const Run_Result r = run({"--nosplash", "--export-vdb", (dir / "out").string(), project.string()}, 0, {}, {}, 180);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    const std::string line =
        "Import node \"Import\": cannot read \"" + url +
        "\": files are read from the network only when the preference \"allow_network_files\" is on";
    EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
    EXPECT_EQ(server.count(), 0u);
}

}  // namespace

namespace {

// The application window on the X server: the largest mapped top-level window.
bool find_app_window(Display* d, Window* out, XWindowAttributes* attributes) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
    bool found = false;
    long best = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (long(a.width) * a.height > best) {
            best = long(a.width) * a.height;
            *out = children[i];
            *attributes = a;
            found = true;
        }
    }
    if (children) XFree(children);
    return found;
}

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    void save_ppm(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
};

std::array<int, 3> rgb_of(kui::Color_Id id) {
    const kui_renderer::Color c = kui::default_style().color(id);
    return {c.r, c.g, c.b};
}

// Two shots of the window by different renderers show the same: of the
// same size, with fewer than one pixel in 500 whose colour differs by more
// than 24 in a channel (the rasterisers may round an edge differently,
// nothing more).
void expect_alike(const Shot& a, const Shot& b, const std::string& what) {
    ASSERT_EQ(a.width, b.width) << what;
    ASSERT_EQ(a.height, b.height) << what;
    int64_t differing = 0;
    for (size_t p = 0; p + 2 < a.rgb.size(); p += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c) differs |= std::abs(int(a.rgb[p + c]) - int(b.rgb[p + c])) > 24;
        differing += differs;
    }
    const int64_t pixels = int64_t(a.width) * a.height;
    EXPECT_LT(differing, pixels / 500) << what << ": " << differing << " of " << pixels << " pixels differ";
}

// The top-left part of the application window, up to w x h pixels, as an RGB
// shot (empty when the window is not mapped).
Shot grab_app_window(Display* d, int max_w, int max_h) {
    Shot shot;
    Window w;
    XWindowAttributes a;
    if (!find_app_window(d, &w, &a)) return shot;
    const int gw = std::min(a.width, max_w), gh = std::min(a.height, max_h);
    XImage* image = XGetImage(d, w, 0, 0, unsigned(gw), unsigned(gh), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = gw;
    shot.height = gh;
    shot.rgb.resize(size_t(gw) * size_t(gh) * 3);
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* o = &shot.rgb[(size_t(y) * size_t(gw) + size_t(x)) * 3];
            o[0] = uint8_t((p >> 16) & 0xff);
            o[1] = uint8_t((p >> 8) & 0xff);
            o[2] = uint8_t(p & 0xff);
        }
    XDestroyImage(image);
    return shot;
}

}  // namespace

// The real application (SDL and OpenGL under an X server at 96 dpi) with a
// project opened from the command line: the menu-bar row, the four panels of
// the default layout and the status bar, checked in a screenshot.
TEST_F(App_Run, UnderAnXServerAProjectShowsTheMenuBarTheDefaultPanelsAndTheStatusBar) {
    fs::copy_file(CINDROVA2_DEFAULT_PROJECT, dir / "scene.cindr");
    Shot shot;
    Run_Result r;
    for (int attempt = 0; attempt < 3 && shot.rgb.empty(); ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        int frames_seen = 0;
        r = run({"--nosplash", (dir / "scene.cindr").string()}, 60, x.display, [&] {
            Display* d = XOpenDisplay(x.display.c_str());
            if (!d) return false;
            bool done = false;
            const Shot s = grab_app_window(d, 1 << 16, 1 << 16);
            // The status bar's divider is drawn once the main window draws; a few frames more, so
            // that the layout has settled.
            if (!s.rgb.empty() && s.height > 38 && s.at(s.width / 4, 38) == rgb_of(kui::Color_Id::Divider) &&
                ++frames_seen >= 3) {
                shot = s;
                done = true;
            }
            XCloseDisplay(d);
            return done;
        }, -1);
        if (r.output.find("x11 not available") == std::string::npos && !shot.rgb.empty()) break;
    }
    if (shot.rgb.empty() && r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    ASSERT_FALSE(shot.rgb.empty()) << r.output;
    // The shot is all this run is for: the simulation of the opened project
    // keeps llvmpipe busy, so it is stopped without waiting for its shutdown.
    shot.save_ppm(CINDROVA2_SCREENSHOT);

    // The default layout at UI scale 1: a 38-pixel menu-bar row and a 24-pixel
    // status bar, each with a 1-pixel divider; the area between them split in
    // half across, each half split in half down. The toolkit's splitter: a
    // fraction f gives the first part trunc(f * length) - divider; a size from
    // the end gives the first part length - size (the divider row is the
    // status bar's first).
    const int W = shot.width, H = shot.height, d = 1;
    const int top = 38 + d, bottom = H - 24;
    const int left_w = W / 2 - d;
    const int upper_h = bottom - top, half_h = upper_h / 2 - d;
    const auto divider = rgb_of(kui::Color_Id::Divider), header = rgb_of(kui::Color_Id::Section_Header_Background),
               body = rgb_of(kui::Color_Id::Background2), background = rgb_of(kui::Color_Id::Background);
    EXPECT_EQ(shot.at(W / 2, 38), divider);
    EXPECT_EQ(shot.at(W / 3, bottom), divider);
    EXPECT_EQ(shot.at(left_w, top + upper_h / 4), divider);
    EXPECT_EQ(shot.at(left_w, bottom - upper_h / 4), divider);
    EXPECT_EQ(shot.at(left_w / 2, top + half_h), divider);
    EXPECT_EQ(shot.at(left_w + d + left_w / 2, top + half_h), divider);
    // Each panel: its header strip at the top, its body below.
    struct Panel {
        const char* name;
        int x, y, w, h;
    } panels[] = {{"viewport", 0, top, left_w, half_h},
                  {"timeline", 0, top + half_h + d, left_w, upper_h - d - half_h},
                  {"graph", left_w + d, top, W - d - left_w, half_h},
                  {"parameters", left_w + d, top + half_h + d, W - d - left_w, upper_h - d - half_h}};
    for (const Panel& p : panels) {
        EXPECT_EQ(shot.at(p.x + p.w - 20, p.y + 3), header) << p.name;
        // The viewport's body shows the simulation, the graph's the node graph, the timeline's its
        // ruler and lanes.
        const std::string_view name = p.name;
        if (name == "viewport" || name == "graph" || name == "timeline") continue;
        EXPECT_EQ(shot.at(p.x + p.w / 2, p.y + p.h - 3), body) << p.name;
        EXPECT_EQ(shot.at(p.x + 3, p.y + p.h - 3), body) << p.name;
    }
    // The viewport's body is the view: the simulator's image below the section's header and tabs,
    // hardly a pixel of the empty panels' body colour.
    int body_coloured = 0;
    for (int y = top + 30; y < top + half_h; y += 7)
        for (int x = 0; x < left_w; x += 7) body_coloured += shot.at(x, y) == body;
    EXPECT_LT(body_coloured, 20);
    // The menu-bar row and the status bar lie on the window's background.
    EXPECT_EQ(shot.at(W / 2 + 200, 3), background);
    EXPECT_EQ(shot.at(W / 2, H - 3), background);
}

namespace {

// The window's _NET_WM_ICON as the window manager reads it: width, height and
// one 0xAARRGGBB pixel a long, rows from the top. Empty when it is not set.
std::vector<unsigned long> window_icon_of(Display* d, Window w) {
    const Atom icon = XInternAtom(d, "_NET_WM_ICON", True);
    if (icon == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && data) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        out.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return out;
}

}  // namespace

// Runs a helper program (a path, or a name looked up on PATH) with the
// display and waits for it; its exit code, -1 when it could not start or
// did not exit. `quiet` sends its output to /dev/null.
int run_helper(std::vector<std::string> args, const std::string& display, bool quiet = false) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_text.push_back(*e);
    env_text.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pixels of the view within a few steps of a colour of the dropped checks.
int plate_pixels(const Shot& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y += 3)
        for (int x = x0; x < x1; x += 3) {
            const auto c = s.at(x, y);
            for (const std::array<int, 3>& k : {std::array<int, 3>{30, 120, 230}, std::array<int, 3>{250, 210, 40}})
                n += std::abs(c[0] - k[0]) < 12 && std::abs(c[1] - k[1]) < 12 && std::abs(c[2] - k[2]) < 12;
        }
    return n;
}

// The application's window and what it shows; an empty shot and no window
// until it is there.
Shot app_window_shot(const std::string& display, Window* window) {
    *window = 0;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return {};
    const Shot s = grab_app_window(d, 1 << 16, 1 << 16);
    XWindowAttributes a;
    if (!find_app_window(d, window, &a)) *window = 0;
    XCloseDisplay(d);
    return s;
}

// An image dropped from the desktop (the file managers' drag-and-drop
// protocol) onto the view of the project's Camera node becomes its backplate:
// the next renders show it behind the smoke.
TEST_F(App_Run, UnderAnXServerAnImageDroppedOntoTheCameraViewShowsAsItsBackplate) {
    const std::string project = (dir / "scene.cindr").string();
    ASSERT_EQ(run_helper({CINDROVA2_MAKE_SMALL_PROJECT, "--camera-view", project}, ":0"), 0);
    Shot before, after;
    int dropped = -1;
    Run_Result r;
    for (int attempt = 0; attempt < 3 && after.rgb.empty(); ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        int frames_seen = 0;
        dropped = -1;
        r = run(
            {"--nosplash", project}, 120, x.display,
            [&] {
                Window w = 0;
                const Shot s = app_window_shot(x.display, &w);
                if (!w || s.rgb.empty() || s.height < 100 || s.at(s.width / 4, 38) != rgb_of(kui::Color_Id::Divider))
                    return false;
                if (dropped < 0) {
                    if (++frames_seen < 3) return false;
                    before = s;
                    // The middle of the view, the upper-left panel of the default layout.
                    dropped = run_helper({CINDROVA2_XDND_DROP, std::to_string(w), std::to_string(s.width / 4),
                                          std::to_string(s.height / 4), CINDROVA2_BACKPLATE_IMAGE},
                                         x.display);
                    return dropped != 0;
                }
                if (plate_pixels(s, 0, 60, s.width / 2, s.height / 2) < 200) return false;
                after = s;
                return true;
            },
            -1);
        if (r.output.find("x11 not available") == std::string::npos && !after.rgb.empty()) break;
    }
    if (after.rgb.empty() && r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    ASSERT_EQ(dropped, 0) << "the window did not take the drop\n" << r.output;
    ASSERT_FALSE(after.rgb.empty()) << "the dropped image never showed in the view\n" << r.output;
    after.save_ppm(std::string(CINDROVA2_SCREENSHOT) + ".backplate_drop.ppm");
    EXPECT_LT(plate_pixels(before, 0, 60, before.width / 2, before.height / 2), 20);
}

// The window carries the application's own icon, read back from the X server
// the way a window manager or task bar reads it.
TEST_F(App_Run, UnderAnXServerTheWindowCarriesTheApplicationIcon) {
    std::vector<unsigned long> icon;
    Run_Result r;
    for (int attempt = 0; attempt < 3 && icon.empty(); ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        r = run({"--empty", "--nosplash"}, 40, x.display, [&] {
            Display* d = XOpenDisplay(x.display.c_str());
            if (!d) return false;
            Window w;
            XWindowAttributes a;
            if (find_app_window(d, &w, &a)) icon = window_icon_of(d, w);
            XCloseDisplay(d);
            return !icon.empty();
        });
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    if (icon.empty() && r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    ASSERT_GE(icon.size(), 2u) << r.output;
    ASSERT_EQ(icon[0], 256u);
    ASSERT_EQ(icon[1], 256u);
    ASSERT_EQ(icon.size(), 2u + 256u * 256u);
    const auto pixel = [&](int px, int py) { return icon[2 + size_t(py) * 256 + size_t(px)] & 0xffffffffu; };
    // The rounded corners are clear, the square behind the flame is opaque
    // and dark, the flame's core (low in the middle) opaque and bright yellow.
    EXPECT_EQ(pixel(1, 1) >> 24, 0u);
    const unsigned long dark = pixel(40, 128);
    EXPECT_EQ(dark >> 24, 0xffu);
    EXPECT_LT((dark >> 16) & 0xff, 80u);
    const unsigned long core = pixel(128, 190);
    EXPECT_EQ(core >> 24, 0xffu);
    EXPECT_GT((core >> 16) & 0xff, 200u);  // red
    EXPECT_GT((core >> 8) & 0xff, 180u);   // green
    EXPECT_LT(core & 0xff, 160u);          // blue
}

namespace {

struct Area {
    int x, y, w, h;
};

// Fire and its glow: red well above blue, green between them.
int flame_pixels(const Shot& s, const Area& a) {
    int n = 0;
    for (int y = a.y; y < a.y + a.h; y += 2)
        for (int x = a.x; x < a.x + a.w; x += 2) {
            const auto c = s.at(x, y);
            n += c[0] >= 150 && c[0] - c[2] >= 80 && c[1] >= c[2] && c[0] >= c[1];
        }
    return n;
}

// Pixels of the area that differ between two shots by more than the threshold
// (the sum over the three channels; the default: clearly).
int changed_pixels(const Shot& a, const Shot& b, const Area& r, int threshold = 24) {
    if (a.rgb.size() != b.rgb.size()) return r.w * r.h;
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y += 2)
        for (int x = r.x; x < r.x + r.w; x += 2) {
            const auto p = a.at(x, y), q = b.at(x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > threshold;
        }
    return n;
}

}  // namespace

// The real application under an X server with the built-in default project
// at a quarter of its grid per axis (the small project: the same scene and
// fire, voxels four times as large; at the default's own grid llvmpipe takes
// tens of seconds a frame), driven by pointer and key events the X server
// hands to SDL: the first frames show no fire; the running simulation lights
// its flames and changes the view between two shots that both show them; the
// play/pause key stops the change; a drag in the view moves the camera and
// changes the image of the paused scene. On a busy machine llvmpipe may take
// seconds for a frame, so each step waits for what it looks for, paced by the
// frame time it saw.
TEST_F(App_Run, UnderAnXServerTheViewportPlaysPausesAndOrbitsByMouse) {
    fs::copy_file(CINDROVA2_SMALL_PROJECT, dir / "scene.cindr");
    // Preferences of a run that has seen this version's notes (no window opens over the view), with
    // the view's settings box hidden: in this small window it would cover the fire at the view's centre.
    std::ofstream(dir / "config.ini") << "[General]\nversion=" << cindrova2::VERSION_MAJOR << "."
                                      << cindrova2::VERSION_MINOR << "." << cindrova2::VERSION_PATCH
                                      << "\n[Viewport]\nshow_viewport_settings=false\n";
    using Clock = std::chrono::steady_clock;
    struct Seen {
        Shot last, first, frame, flaming, playing, paused, dragged;
        int first_flames = -1, flames = 0, playing_flames = 0, playing_change = 0, drag_change = 0;
        // The longest time between two frames, and the time between the last two while playing
        // (the first frames after start-up take longest).
        double frame_seconds = 0, recent_frame_seconds = 0, quiet_seconds = 0, flames_after = 0;
        bool quiet = false;
    } seen;
    // Flame-coloured pixels (of those looked at, every second one each way) that count as fire:
    // the grown fire at the emitter shows 20 to 40 of them in this view.
    constexpr int FLAMES = 12;
    Run_Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        seen = Seen{};
        enum Phase { Scene, Playing, Flaming, Pausing, Dragging, Done } phase = Scene;
        Clock::time_point since = Clock::now(), quiet_since = since, step_at = since, grabbed_at = since;
        Clock::time_point frame_at = since, scene_at = since;
        int drag_step = 0;
        const auto seconds = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
        r = run({"--nosplash", (dir / "scene.cindr").string()}, 320, x.display, [&] {
            // Looking costs the machine too: at most four shots a second.
            if (seconds(grabbed_at) < 0.25) return false;
            grabbed_at = Clock::now();
            Display* d = XOpenDisplay(x.display.c_str());
            if (!d) return false;
            // A small window: llvmpipe renders the view at the panel's size.
            Window app_window;
            XWindowAttributes a;
            if (find_app_window(d, &app_window, &a) && (a.width != 800 || a.height != 480)) {
                XResizeWindow(d, app_window, 800, 480);
                XSync(d, False);
                XCloseDisplay(d);
                return false;
            }
            // The viewport panel's view: the left upper quarter below the menu-bar row and the
            // section's 24-pixel header.
            const int top = 38 + 1, half_h = (480 - 24 - top) / 2 - 1;
            const Area view{8, top + 24 + 8, 800 / 2 - 16, half_h - 24 - 16};
            // Where the fire is looked for: the view but its left column, where the tool buttons
            // and the axes gizmo (whose red arm is flame-coloured) stand.
            const Area fire{view.x + 72, view.y, view.w - 72, view.h};
            const int cx = view.x + view.w / 2, cy = view.y + view.h / 2;
            Shot s = grab_app_window(d, 800 / 2, top + half_h);
            if (s.width == 800 / 2) {
                seen.last = s;
                const auto sky = s.at(cx, view.y + 4), ground = s.at(view.x + view.w / 3, view.y + view.h - 20);
                // A new frame of the simulation: any change of the view (frames follow each other
                // closely, and the fire changes little between two).
                if (phase == Playing || phase == Flaming) {
                    if (changed_pixels(seen.frame, s, view, 3) > 0) {
                        seen.recent_frame_seconds = seconds(frame_at);
                        seen.frame_seconds = std::max(seen.frame_seconds, seen.recent_frame_seconds);
                        frame_at = Clock::now();
                        seen.frame = s;
                    }
                }
                if (phase == Scene && sky[2] > 150 && sky[2] > sky[0] + 10 && ground[2] < ground[0] + 15) {
                    // The scene is on screen once the sky shows at the top of the view and the grey
                    // ground below it.
                    seen.first = seen.frame = seen.flaming = s;
                    seen.first_flames = flame_pixels(s, fire);
                    phase = Playing;
                    since = frame_at = scene_at = Clock::now();
                } else if (phase == Playing) {
                    // The fire grows from nothing: frames follow until the view shows flames.
                    if (changed_pixels(seen.flaming, s, view) > 0) {
                        seen.flaming = s;
                        seen.flames = flame_pixels(s, fire);
                        if (seen.flames >= FLAMES) {
                            seen.flames_after = seconds(scene_at);
                            phase = Flaming;
                            since = Clock::now();
                        }
                    }
                    // No fire: on a loaded machine the first frames (which compile the programs'
                    // variants for the scene) alone can take minutes, so the wait grows with them.
                    if (phase == Playing && seconds(since) > std::max(200 * time_scale, 10 * seen.frame_seconds))
                        phase = Done;
                } else if (phase == Flaming && changed_pixels(seen.flaming, s, view) > 40) {
                    // A later frame: the flames still burn, and the view has moved on.
                    seen.playing = s;
                    seen.playing_change = changed_pixels(seen.flaming, s, view);
                    seen.playing_flames = flame_pixels(s, fire);
                    // The play/pause key with the pointer over the view.
                    XTestFakeMotionEvent(d, -1, cx - 40, cy, 0);
                    const KeyCode space = XKeysymToKeycode(d, XK_space);
                    XTestFakeKeyEvent(d, space, True, 0);
                    XTestFakeKeyEvent(d, space, False, 20);
                    XFlush(d);
                    phase = Pausing;
                    since = quiet_since = Clock::now();
                    seen.paused = s;
                } else if (phase == Flaming && seconds(since) > std::max(60 * time_scale, 10 * seen.recent_frame_seconds)) {
                    phase = Done;   // never changed again
                } else if (phase == Pausing) {
                    // Paused: the view stays as it is for three times the last frame time seen while
                    // playing (at least 6 s); a frame still on its way may land first.
                    const double wanted = std::max(6.0, 3 * seen.recent_frame_seconds);
                    if (changed_pixels(seen.paused, s, view) > 0) {
                        seen.paused = s;
                        quiet_since = Clock::now();
                    }
                    seen.quiet_seconds = seconds(quiet_since);
                    if (seen.quiet_seconds >= wanted) {
                        seen.quiet = true;
                        phase = Dragging;
                        since = step_at = Clock::now();
                    } else if (seconds(since) > wanted + 40 * time_scale) {
                        phase = Done;   // never quiet
                    }
                } else if (phase == Dragging) {
                    // A drag across the view, a step per frame time so that the application sees the
                    // press and each move in frames of their own: the button goes down on the view
                    // where the pointer rests, two moves, the button comes up.
                    if (drag_step < 4 && seconds(step_at) >= std::max(0.5, 1.2 * seen.recent_frame_seconds)) {
                        if (drag_step == 0) XTestFakeButtonEvent(d, 1, True, 0);
                        else if (drag_step < 3) XTestFakeMotionEvent(d, -1, cx - 40 + 50 * drag_step, cy + 10 * drag_step, 0);
                        else XTestFakeButtonEvent(d, 1, False, 0);
                        XFlush(d);
                        ++drag_step;
                        step_at = Clock::now();
                    }
                    seen.drag_change = changed_pixels(seen.paused, s, view);
                    if (seen.drag_change > 500) {
                        seen.dragged = s;
                        phase = Done;
                    } else if (seconds(since) > std::max(60.0 * time_scale, 10 * seen.recent_frame_seconds)) {
                        phase = Done;
                    }
                }
            }
            XCloseDisplay(d);
            return phase == Done;
        }, 1500);
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    if (r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    // The view of the playing scene, or the last one seen when it never changed.
    (seen.playing.rgb.empty() ? seen.last : seen.playing).save_ppm(CINDROVA2_VIEWPORT_SCREENSHOT);
    if (!seen.first.rgb.empty()) seen.first.save_ppm(CINDROVA2_VIEWPORT_SCREENSHOT + std::string(".first.ppm"));
    if (!seen.dragged.rgb.empty()) seen.dragged.save_ppm(CINDROVA2_VIEWPORT_SCREENSHOT + std::string(".dragged.ppm"));
    ASSERT_FALSE(seen.first.rgb.empty()) << "the view never showed the scene\n" << r.output;
    EXPECT_EQ(seen.first_flames, 0) << "the first frames show no fire yet";
    EXPECT_GE(seen.flames, FLAMES) << "the view never showed flames";
    EXPECT_GE(seen.playing_flames, FLAMES) << "the next frame lost its flames";
    EXPECT_GT(seen.playing_change, 40) << "the playing view did not change";
    EXPECT_TRUE(seen.quiet) << "still changing after the play/pause key, quiet for " << seen.quiet_seconds << " s";
    EXPECT_GT(seen.drag_change, 500) << "the drag did not move the camera";
    std::printf("viewport: no flame pixels at first (%d), %d after %.1f s, %d in the next frame (%d pixels changed); "
                "frames up to %.1f s apart while playing (the last two %.1f s), quiet for %.1f s when paused, %d pixels "
                "changed by the drag\n",
                seen.first_flames, seen.flames, seen.flames_after, seen.playing_flames, seen.playing_change,
                seen.frame_seconds, seen.recent_frame_seconds, seen.quiet_seconds, seen.drag_change);
}

namespace {

// xdotool on the test's X server; its exit status (0: done, or found).
int xdotool(const std::string& display, std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run_helper(std::move(args), display, true);
}

bool program_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((fs::path(d) / name).c_str(), X_OK) == 0) return true;
    return false;
}

// File > Save As and File > Open through the real file dialog (zenity),
// driven as a user would: the shortcut pressed on the window, the path typed
// into the dialog and Enter. The project lands where the dialog said, and
// opening that file loads it.
TEST_F(App_Run, UnderAnXServerSaveAsAndOpenGoThroughTheFileDialog) {
    if (!program_on_path("zenity") || !program_on_path("xdotool")) GTEST_SKIP() << "zenity or xdotool missing";
    const fs::path saved = dir / "through the dialog.cindr";
    enum Phase { Window, Save_Dialog, Save_Typed, Saved, Open_Dialog, Open_Typed, Opened, Done } phase = Window;
    Run_Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        phase = Window;
        size_t loads_before_open = 0;
        const auto loads = [&] {
            const std::string out = read_file((dir / "output.txt").string());
            size_t n = 0;
            for (size_t at = out.find("load project"); at != std::string::npos; at = out.find("load project", at + 1))
                ++n;
            return n;
        };
        // The keys go to the window that has the focus: with no window
        // manager, the test gives it. They are then pressed through the X
        // server (a key sent to a named window would be a synthetic event,
        // which SDL and GTK ignore).
        const auto keys_to = [&](const std::string& name, std::vector<std::string> then) {
            if (xdotool(x.display, {"search", "--onlyvisible", "--name", name, "windowfocus", "--sync"}) != 0)
                return false;
            return xdotool(x.display, then) == 0;
        };
        // The screen stays black until the window has drawn its first frame.
        const auto drawn = [&] {
            Display* d = XOpenDisplay(x.display.c_str());
            if (!d) return false;
            bool lit = false;
            if (XImage* image = XGetImage(d, DefaultRootWindow(d), 960, 540, 1, 1, AllPlanes, ZPixmap)) {
                lit = XGetPixel(image, 0, 0) != 0;
                XDestroyImage(image);
            }
            XCloseDisplay(d);
            return lit;
        };
        const auto dialogs_started = [&] {
            const std::string out = read_file((dir / "output.txt").string());
            size_t n = 0;
            for (size_t at = out.find("Spawning: [\"/usr/bin/zenity\""); at != std::string::npos;
                 at = out.find("Spawning: [\"/usr/bin/zenity\"", at + 1))
                ++n;
            return n;
        };
        auto sent = std::chrono::steady_clock::now();
        const auto since_sent = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        };
        // Enter once the dialog has taken in the typed path (it looks the
        // folders up as they are typed, and an Enter in the meantime is
        // lost), again until it closes.
        const auto enter_until_closed = [&](const std::string& dialog, Phase next) {
            if (since_sent() <= 3 * time_scale) return;
            if (keys_to(dialog, {"key", "Return"}))
                sent = std::chrono::steady_clock::now();
            else
                phase = next;
        };
        // A termination request ends the run once everything was seen.
        r = run(
            {"--empty", "--nosplash"}, 900, x.display,
            [&] {
                switch (phase) {
                case Window:
                    // The run starts on the home screen: "Return to Project"
                    // (left in the title row) shows the project the
                    // commands act on.
                    if (drawn() &&
                        xdotool(x.display, {"search", "--onlyvisible", "--name", "^Cindrova$", "mousemove", "--window",
                                            "%1", "130", "19"}) == 0 &&
                        xdotool(x.display, {"click", "1"}) == 0 && keys_to("^Cindrova$", {"key", "ctrl+shift+s"})) {
                        phase = Save_Dialog;
                        sent = std::chrono::steady_clock::now();
                    }
                    break;
                case Save_Dialog:
                    // A key that reached no frame (the window still busy
                    // starting) is pressed again.
                    if (dialogs_started() == 0 && since_sent() > 20 * time_scale) {
                        keys_to("^Cindrova$", {"key", "ctrl+shift+s"});
                        sent = std::chrono::steady_clock::now();
                    }
                    if (keys_to("Save Project File", {"key", "ctrl+a"}) &&
                        xdotool(x.display, {"type", "--delay", "20", saved.string()}) == 0) {
                        phase = Save_Typed;
                        sent = std::chrono::steady_clock::now();
                    }
                    break;
                case Save_Typed: enter_until_closed("Save Project File", Saved); break;
                case Saved:
                    if (fs::exists(saved) && fs::file_size(saved) > 128 &&
                        xdotool(x.display, {"search", "--name", "Save Project File"}) != 0) {
                        loads_before_open = loads();
                        if (keys_to("^Cindrova$", {"key", "ctrl+o"})) phase = Open_Dialog;
                    }
                    break;
                case Open_Dialog:
                    // Typing a path opens the dialog's location field.
                    if (keys_to("Open Project File", {"type", "--delay", "20", saved.string()})) {
                        phase = Open_Typed;
                        sent = std::chrono::steady_clock::now();
                    }
                    break;
                case Open_Typed: enter_until_closed("Open Project File", Opened); break;
                case Opened:
                    if (loads() > loads_before_open) phase = Done;
                    break;
                case Done: break;
                }
                return phase == Done;
            },
            1200);
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    if (r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    EXPECT_EQ(phase, Done) << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    ASSERT_TRUE(fs::exists(saved)) << r.output;
    // A whole project file: its header and the payload behind it.
    const std::string bytes = read_file(saved.string());
    EXPECT_GT(bytes.size(), 128u);
    EXPECT_NE(r.output.find("Spawning: [\"/usr/bin/zenity\", \"--file-selection\", \"--title=Save Project File\""),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Failed to load project"), std::string::npos) << r.output;
}

// The home screen drawn by the direct OpenGL renderer and through the render
// interface's "kri-gl": the same panels, text, icons and thumbnails within a
// small tolerance. A first start (no preferences) shows the release notes
// over the home screen, a second the home screen alone. A shot is taken once the window has drawn
// for ten seconds and stopped changing for three.
TEST_F(App_Run, UnderAnXServerTheRenderInterfaceDrawsTheHomeScreenAsTheOpenGLRendererDoes) {
    const char* const renderers[2] = {"--renderer=gl", "--renderer=kri-gl"};
    const char* const previous_data = std::getenv("XDG_DATA_HOME");
    const std::string kept = previous_data ? previous_data : "";
    // Templates beside the program, as an installed copy ships them: the
    // Home page lists them. A page with nothing to list shows the animated
    // busy indicator instead, and the window would never stop changing. The
    // default project carries a preview, which its card shows through the
    // thumbnail atlas.
    fs::create_directories(dir / "templates");
    fs::copy_file(CINDROVA2_SMALL_PROJECT, dir / "templates" / "small_project.cindr");
    fs::copy_file(CINDROVA2_DEFAULT_PROJECT, dir / "templates" / "default_project.cindr");
    for (int start = 0; start < 2; ++start) {
        Shot shots[2];
        for (int i = 0; i < 2; ++i) {
            const fs::path data = dir / ("data_" + std::to_string(i));
            fs::create_directories(data);
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            // The preferences beside the program: none on the first start.
            if (start == 0) fs::remove(dir / "config.ini");
            Run_Result r;
            for (int attempt = 0; attempt < 3 && shots[i].rgb.empty(); ++attempt) {
                Xvfb x;
                if (!x.start()) GTEST_SKIP() << "no Xvfb";
                Shot last;
                int same = 0, drawn = 0;
                r = run({"--empty", "--nosplash", renderers[i]}, 120, x.display, [&] {
                    Display* d = XOpenDisplay(x.display.c_str());
                    if (!d) return false;
                    const Shot s = grab_app_window(d, 1 << 16, 1 << 16);
                    XCloseDisplay(d);
                    // Drawn: the window is not one colour any more.
                    if (s.rgb.empty() ||
                        std::all_of(s.rgb.begin(), s.rgb.end(), [&](uint8_t b) { return b == s.rgb[0]; }))
                        return false;
                    // The home screen's contents and the release notes come
                    // after the first frames: ten seconds of frames first.
                    ++drawn;
                    same = s.rgb == last.rgb ? same + 1 : 0;
                    last = s;
                    if (drawn < 100 || same < 30) return false;
                    shots[i] = s;
                    return true;
                });  // ended by a termination request: the preferences are saved
                if (r.output.find("x11 not available") == std::string::npos && !shots[i].rgb.empty()) break;
            }
            ASSERT_FALSE(shots[i].rgb.empty()) << renderers[i] << "\n" << r.output;
            shots[i].save_ppm(std::string(CINDROVA2_SCREENSHOT) + ".home" + std::to_string(start) +
                              (i ? "_kri_gl.ppm" : "_gl.ppm"));
            if (i == 1) {
                EXPECT_NE(r.output.find("Initialized KRI"), std::string::npos) << r.output;
            }
        }
        expect_alike(shots[0], shots[1], "start " + std::to_string(start));
    }
    if (previous_data)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// The lines the application's frame log holds: one for each frame that ended.
int64_t frames_logged(const fs::path& log) {
    std::ifstream in(log);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
}

// The small project's main window drawn by the direct OpenGL renderer and
// through the render interface's "kri-gl", on llvmpipe as it comes (OpenGL
// 4.5, GLSL 4.50) and with the harness's 4.6 override: the same panels,
// text, graph and viewport within a small tolerance. The project does not
// play on load, so a shot is taken once the status bar is drawn and the
// window has stayed the same over ten grabs and three of the application's
// frames: on a busy machine a frame takes longer than ten grabs, and the
// first frames still frame the graph. An idle application (no frame for five
// seconds of no input) is woken by an exposure, which draws the same.
TEST_F(App_Run, UnderAnXServerTheRenderInterfaceDrawsAProjectsMainWindowWithAndWithoutTheVersionOverride) {
    fs::copy_file(CINDROVA2_SMALL_PROJECT, dir / "scene.cindr");
    const char* const renderers[2] = {"--renderer=gl", "--renderer=kri-gl"};
    const char* const previous_data = std::getenv("XDG_DATA_HOME");
    const std::string kept = previous_data ? previous_data : "";
    const fs::path frame_log = dir / "frames.log";
    ::setenv("CINDROVA_FRAME_LOG", frame_log.c_str(), 1);
    for (const bool override_version : {false, true}) {
        version_override = override_version;
        const std::string version_line = override_version ? "] OpenGL 4.6 " : "] OpenGL 4.5 ";
        Shot shots[2];
        for (int i = 0; i < 2; ++i) {
            const fs::path data = dir / ("data_" + std::to_string(override_version) + std::to_string(i));
            fs::create_directories(data);
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            // Preferences of a second start of this version: no release notes,
            // and the project waits for the play button.
            std::ofstream(dir / "config.ini") << "[General]\nplay_on_load = false\nversion = 1.2.5\n";
            Run_Result r;
            for (int attempt = 0; attempt < 3 && shots[i].rgb.empty(); ++attempt) {
                Xvfb x;
                if (!x.start()) GTEST_SKIP() << "no Xvfb";
                Shot last;
                int same = 0, still = 0;
                int64_t frames_at_change = 0, frames_before = -1;
                fs::remove(frame_log);
                r = run(
                    {"--nosplash", (dir / "scene.cindr").string(), renderers[i]}, 120, x.display,
                    [&] {
                        Display* d = XOpenDisplay(x.display.c_str());
                        if (!d) return false;
                        const Shot s = grab_app_window(d, 1 << 16, 1 << 16);
                        const int64_t frames = frames_logged(frame_log);
                        // No new frame for a second: an idle loop waits for an event.
                        still = frames == frames_before ? still + 1 : 0;
                        frames_before = frames;
                        Window w = 0;
                        XWindowAttributes a;
                        if (still >= 10 && find_app_window(d, &w, &a)) {
                            XEvent e{};
                            e.xexpose.type = Expose;
                            e.xexpose.window = w;
                            e.xexpose.width = a.width;
                            e.xexpose.height = a.height;
                            XSendEvent(d, w, False, ExposureMask, &e);
                            XFlush(d);
                            still = 0;
                        }
                        XCloseDisplay(d);
                        if (s.rgb.empty() || s.height <= 38 || s.at(s.width / 4, 38) != rgb_of(kui::Color_Id::Divider))
                            return false;
                        if (s.rgb != last.rgb) frames_at_change = frames;
                        same = s.rgb == last.rgb ? same + 1 : 0;
                        last = s;
                        if (same < 10 || frames < frames_at_change + 3) return false;
                        shots[i] = s;
                        return true;
                    },
                    -1);
                if (r.output.find("x11 not available") == std::string::npos && !shots[i].rgb.empty()) break;
            }
            if (shots[i].rgb.empty() && r.output.find("x11 not available") != std::string::npos)
                GTEST_SKIP() << "SDL could not reach the X server three times";
            ASSERT_FALSE(shots[i].rgb.empty()) << renderers[i] << "\n" << r.output;
            shots[i].save_ppm(std::string(CINDROVA2_SCREENSHOT) + ".project" + (override_version ? "_46" : "_45") +
                              (i ? "_kri_gl.ppm" : "_gl.ppm"));
            // The driver really reported the version this pass is about.
            EXPECT_NE(r.output.find(version_line), std::string::npos) << r.output;
            if (i == 1) {
                EXPECT_NE(r.output.find("Initialized KRI"), std::string::npos) << r.output;
                EXPECT_EQ(r.output.find("Shader validation failed"), std::string::npos) << r.output;
                EXPECT_EQ(r.output.find("Program validation failed"), std::string::npos) << r.output;
                EXPECT_EQ(r.output.find("cannot build the user interface's program"), std::string::npos) << r.output;
            }
        }
        expect_alike(shots[0], shots[1], override_version ? "4.6" : "4.5");
    }
    ::unsetenv("CINDROVA_FRAME_LOG");
    version_override = true;
    if (previous_data)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace

namespace {

// The share of the area's pixels (every second one each way) for which the test holds.
template <class Test> double share_of(const Shot& s, const Area& a, Test test) {
    int n = 0, all = 0;
    for (int y = a.y; y < a.y + a.h; y += 2)
        for (int x = a.x; x < a.x + a.w; x += 2) {
            n += test(s.at(x, y));
            all += 1;
        }
    return all ? double(n) / all : 0;
}

// The X display, once the application's window is at the screen's corner at
// 1280 x 720; null (the window asked to go there) until then.
Display* open_app_display_at_1280x720(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return nullptr;
    Window w;
    XWindowAttributes a;
    if (find_app_window(d, &w, &a) && a.width == 1280 && a.height == 720 && a.x == 0 && a.y == 0) return d;
    if (find_app_window(d, &w, &a)) {
        XMoveResizeWindow(d, w, 0, 0, 1280, 720);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return nullptr;
}

// Input events sent at given times, and what the window showed after them:
// a shot at frame count c shows every event sent before frame c - 2 ended
// (the frame under way when an event comes may have drawn its window
// already; the next one must take it), and none sent after the shot. Where
// those two counts agree, the shot must show exactly that many toggles.
struct Toggle_Log {
    struct Sent {
        double at;
        int64_t frames;
    };
    std::vector<Sent> sent;
    int checked = 0, wrong = 0;
    std::string wrong_text;

    void send(double now, int64_t frames) { sent.push_back({now, frames}); }
    // state: 1 toggled an odd number of times, 0 an even one, -1 not to be told.
    double last_at = 0;
    int64_t last_frames = 0;
    void shot(double now, int64_t frames, int state) {
        last_at = now;
        last_frames = frames;
        if (state < 0) return;
        size_t surely = 0, at_most = 0;
        for (const Sent& e : sent) {
            surely += e.frames + 2 <= frames;
            at_most += e.at < now;
        }
        if (surely != at_most) return;
        checked += 1;
        if (size_t(state) != surely % 2) {
            wrong += 1;
            wrong_text += " " + std::to_string(surely) + "@" + std::to_string(frames);
        }
    }
    bool done(int64_t frames) const { return !sent.empty() && sent.back().frames + 2 < frames; }
};

}  // namespace

// Input while a project plays, through the real window: the X server hands
// the application key presses and clicks faster than its frames come (each
// frame at least 0.6 s here), and every one of them shows in the first frame
// drawn after it: eight presses of the viewport statistics' shortcut 400 ms
// apart, five clicks 200 ms apart on a checkbox playing and paused, and the
// text typed right after the parameter palette's shortcut lands in its field.
TEST_F(App_Run, UnderAnXServerEveryKeyAndClickShowsInTheFrameAfterIt) {
    fs::copy_file(CINDROVA2_SMALL_PROJECT, dir / "scene.cindr");
    // Preferences of a run that has seen this version's notes; a pause after
    // each frame makes the frames slow on any machine.
    std::ofstream(dir / "config.ini") << "[General]\nversion=" << cindrova2::VERSION_MAJOR << "."
                                      << cindrova2::VERSION_MINOR << "." << cindrova2::VERSION_PATCH
                                      << "\ndebug_sleep=0.6\n";
    const fs::path frame_log = dir / "frames.log";
    ::setenv("CINDROVA_FRAME_LOG", frame_log.c_str(), 1);
    using Clock = std::chrono::steady_clock;
    // Window coordinates at 1280 x 720: the viewport statistics' first box
    // ("Bounds") and the floating panel's "Render Shapes" checkbox, shown
    // while the pointer is over the view; the parameter palette's search field.
    const Area stats_box{400, 238, 120, 12}, shapes_box{512, 178, 8, 8}, palette_field{396, 142, 300, 18};
    const auto stats_state = [&](const Shot& s) {
        const double dark =
            share_of(s, stats_box, [](std::array<int, 3> c) { return c[0] < 80 && c[1] < 80 && c[2] < 90; });
        return dark > 0.7 ? 1 : dark < 0.2 ? 0 : -1;
    };
    const auto shapes_state = [&](const Shot& s) {
        const double blue = share_of(s, shapes_box, [](std::array<int, 3> c) { return c[2] > 170 && c[0] < 110; });
        return blue > 0.5 ? 1 : blue < 0.1 ? 0 : -1;
    };
    Toggle_Log keys, clicks_playing, clicks_paused;
    int palette_text_columns = -1, stats_at_start = -1, shapes_at_start = -1;
    Shot palette_shot;
    Run_Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        keys = clicks_playing = clicks_paused = Toggle_Log{};
        palette_text_columns = stats_at_start = shapes_at_start = -1;
        enum Phase {
            Window_Size,
            Keys,
            Hover,
            Clicks_Playing,
            Pausing,
            Clicks_Paused,
            Palette,
            Done
        } phase = Window_Size;
        const Clock::time_point start = Clock::now();
        Clock::time_point since = start;
        int64_t wait_for_frame = 0;
        int sent = 0;
        const auto seconds = [&](Clock::time_point t) {
            return std::chrono::duration<double>(Clock::now() - t).count();
        };
        r = run(
            {"--nosplash", (dir / "scene.cindr").string()}, 400, x.display,
            [&] {
                Display* d = open_app_display_at_1280x720(x.display);
                if (!d) {
                    wait_for_frame = frames_logged(frame_log) + 3;
                    return false;
                }
                const auto key = [&](KeySym sym, bool down) {
                    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, 0);
                };
                const auto tap = [&](KeySym sym) {
                    key(sym, true);
                    key(sym, false);
                };
                const auto click = [&] {
                    XTestFakeButtonEvent(d, 1, True, 0);
                    XTestFakeButtonEvent(d, 1, False, 30);
                };
                const int64_t frames = frames_logged(frame_log);
                const double now = seconds(start);
                const Shot s = grab_app_window(d, 1280, 720);
                if (s.width != 1280 || s.height != 720 || frames < wait_for_frame) {
                    XCloseDisplay(d);
                    return seconds(start) > 300 * time_scale;
                }
                switch (phase) {
                case Window_Size:
                    // Playing, the pointer over the view, the statistics hidden.
                    XTestFakeMotionEvent(d, -1, 200, 250, 0);
                    stats_at_start = stats_state(s);
                    if (stats_at_start == 0) {
                        phase = Keys;
                        since = Clock::now();
                    }
                    break;
                case Keys:
                    keys.shot(now, frames, stats_state(s) < 0 ? -1 : stats_state(s) != stats_at_start);
                    if (sent < 8 && seconds(since) >= 0.4 * sent) {
                        key(XK_Shift_L, true);
                        tap(XK_s);
                        key(XK_Shift_L, false);
                        keys.send(seconds(start), frames);
                        sent += 1;
                    } else if (sent == 8 && keys.done(frames)) {
                        XTestFakeMotionEvent(d, -1, shapes_box.x + 4, shapes_box.y + 4, 0);
                        wait_for_frame = frames + 2;
                        phase = Hover;
                    }
                    break;
                case Hover:
                    shapes_at_start = shapes_state(s);
                    if (shapes_at_start >= 0) {
                        phase = Clicks_Playing;
                        since = Clock::now();
                        sent = 0;
                    }
                    break;
                case Clicks_Playing:
                case Clicks_Paused: {
                    Toggle_Log& log = phase == Clicks_Playing ? clicks_playing : clicks_paused;
                    const int state = shapes_state(s);
                    log.shot(now, frames, state < 0 ? -1 : state != shapes_at_start);
                    if (sent < 5 && seconds(since) >= 0.2 * sent) {
                        click();
                        log.send(seconds(start), frames);
                        sent += 1;
                    } else if (sent == 5 && log.done(frames)) {
                        shapes_at_start = state;
                        if (phase == Clicks_Playing) {
                            // Paused by its key with the pointer away from the checkbox.
                            XTestFakeMotionEvent(d, -1, 200, 250, 0);
                            tap(XK_space);
                            wait_for_frame = frames + 2;
                            phase = Pausing;
                        } else {
                            XTestFakeMotionEvent(d, -1, 900, 600, 0);
                            wait_for_frame = frames + 2;
                            phase = Palette;
                            sent = 0;
                        }
                    }
                    break;
                }
                case Pausing:
                    if (sent == 5) {
                        XTestFakeMotionEvent(d, -1, shapes_box.x + 4, shapes_box.y + 4, 0);
                        wait_for_frame = frames + 2;
                        sent = 0;
                    } else {
                        phase = Clicks_Paused;
                        since = Clock::now();
                    }
                    break;
                case Palette:
                    if (sent == 0) {
                        // Ctrl+P, and the word typed at once.
                        key(XK_Control_L, true);
                        tap(XK_p);
                        key(XK_Control_L, false);
                        for (const char* c = "directory"; *c; ++c) tap(XStringToKeysym(std::string(1, *c).c_str()));
                        wait_for_frame = frames + 2;
                        sent = 1;
                    } else {
                        // The field's text: the span of the columns with light pixels on the dark field
                        // (the search icon is left of it).
                        int first = -1, last = -1;
                        for (int cx = palette_field.x; cx < palette_field.x + palette_field.w; ++cx)
                            for (int cy = palette_field.y; cy < palette_field.y + palette_field.h; ++cy) {
                                const auto c = s.at(cx, cy);
                                if (c[0] > 150 && c[1] > 150 && c[2] > 150) {
                                    if (first < 0) first = cx;
                                    last = cx;
                                }
                            }
                        palette_text_columns = first < 0 ? 0 : last - first + 1;
                        palette_shot = s;
                        tap(XK_Escape);
                        phase = Done;
                    }
                    break;
                case Done: break;
                }
                XFlush(d);
                XCloseDisplay(d);
                return phase == Done || seconds(start) > 300 * time_scale;
            },
            500);
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    ::unsetenv("CINDROVA_FRAME_LOG");
    if (r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    if (!palette_shot.rgb.empty()) palette_shot.save_ppm(CINDROVA2_SCREENSHOT + std::string(".palette.ppm"));
    ASSERT_EQ(stats_at_start, 0) << "the view never showed without its statistics\n" << r.output;
    for (const auto& [name, log, count] : {std::tuple<const char*, const Toggle_Log&, size_t>{"Shift+S", keys, 8},
                                           {"clicks playing", clicks_playing, 5},
                                           {"clicks paused", clicks_paused, 5}}) {
        EXPECT_EQ(log.sent.size(), count) << name;
        EXPECT_GT(log.checked, 0) << name;
        EXPECT_EQ(log.wrong, 0) << name
                                << ": shots showing other toggle counts than sent (count@frame):" << log.wrong_text;
        if (log.sent.empty()) continue;
        std::printf("%s: %zu sent, %d shots checked, %d wrong; %lld frames in %.1f s from the first\n", name,
                    log.sent.size(), log.checked, log.wrong, (long long)(log.last_frames - log.sent[0].frames),
                    log.last_at - log.sent[0].at);
    }
    // "directory" spans 61 pixels in the field, "director" about 54; without the
    // palette the area shows the view and the graph.
    EXPECT_GE(palette_text_columns, 58) << "the palette's field did not take the whole typed word";
    EXPECT_LE(palette_text_columns, 66) << "no palette, or more than the word in its field";
    std::printf("palette: the field's text spans %d pixels\n", palette_text_columns);
}

// The default project playing, whose frames take seconds on llvmpipe: a click
// on the File menu opens it between the passes of the step or the render
// under way, at three moments of the frames, and Ctrl+Q ends the process
// within seconds, not after the frame.
TEST_F(App_Run, UnderAnXServerTheDefaultProjectOpensAMenuAndQuitsDuringItsStep) {
    fs::copy_file(CINDROVA2_DEFAULT_PROJECT, dir / "scene.cindr");
    std::ofstream(dir / "config.ini") << "[General]\nversion=" << cindrova2::VERSION_MAJOR << "."
                                      << cindrova2::VERSION_MINOR << "." << cindrova2::VERSION_PATCH << "\n";
    const fs::path frame_log = dir / "frames.log";
    ::setenv("CINDROVA_FRAME_LOG", frame_log.c_str(), 1);
    using Clock = std::chrono::steady_clock;
    // The File menu's popup below its title, at 1280 x 720.
    const Area menu{80, 44, 160, 120};
    double menu_after = -1, quit_sent = -1, frame_seconds = 0;
    std::vector<double> menu_times;
    Run_Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        menu_after = quit_sent = -1;
        menu_times.clear();
        enum Phase { Playing, Menu, Again, Quit, Done } phase = Playing;
        Shot before;
        int64_t frames_at = 0;
        Clock::time_point start = Clock::now(), clicked = start, playing_at = start;
        const auto seconds = [](Clock::time_point t) {
            return std::chrono::duration<double>(Clock::now() - t).count();
        };
        r = run(
            {"--nosplash", (dir / "scene.cindr").string()}, 0, x.display,
            [&] {
                Display* d = open_app_display_at_1280x720(x.display);
                if (!d) return false;
                const int64_t frames = frames_logged(frame_log);
                const Shot s = grab_app_window(d, 1280, 720);
                if (phase == Playing && s.width == 1280 && frames >= 5) {
                    // A few frames of the step at the window's size: the click comes in the
                    // middle of one.
                    if (frames_at == 0) {
                        frames_at = frames;
                        playing_at = Clock::now();
                        XTestFakeMotionEvent(d, -1, 85, 19, 0);
                    } else if (frames >= frames_at + 2) {
                        frame_seconds = seconds(playing_at) / double(frames - frames_at);
                        before = s;
                        XTestFakeButtonEvent(d, 1, True, 0);
                        XTestFakeButtonEvent(d, 1, False, 30);
                        clicked = Clock::now();
                        phase = Menu;
                    }
                } else if (phase == Menu && s.width == 1280) {
                    if (changed_pixels(before, s, menu) > 200) {
                        const double after = seconds(clicked);
                        menu_after = std::max(menu_after, after);
                        menu_times.push_back(after);
                        // Closed again by a press outside it, on the status bar, with the pointer
                        // then back over the title; opened again at another moment of the frame,
                        // then Ctrl+Q while the step goes on.
                        XTestFakeMotionEvent(d, -1, 1000, 708, 0);
                        XTestFakeButtonEvent(d, 1, True, 30);
                        XTestFakeButtonEvent(d, 1, False, 30);
                        XTestFakeMotionEvent(d, -1, 85, 19, 30);
                        phase = menu_times.size() < 3 ? Again : Quit;
                        clicked = Clock::now();
                    } else if (seconds(clicked) > 120 * time_scale) {
                        phase = Done;
                    }
                } else if (phase == Again && seconds(clicked) > 0.6 * double(menu_times.size())) {
                    if (changed_pixels(before, s, menu) < 50) {
                        XTestFakeButtonEvent(d, 1, True, 0);
                        XTestFakeButtonEvent(d, 1, False, 30);
                        clicked = Clock::now();
                        phase = Menu;
                    }
                } else if (phase == Quit && seconds(clicked) > 1.5) {
                    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), q = XKeysymToKeycode(d, XK_q);
                    XTestFakeKeyEvent(d, ctrl, True, 0);
                    XTestFakeKeyEvent(d, q, True, 0);
                    XTestFakeKeyEvent(d, q, False, 20);
                    XTestFakeKeyEvent(d, ctrl, False, 0);
                    quit_sent = seconds(start);
                    phase = Done;
                }
                XFlush(d);
                XCloseDisplay(d);
                return phase == Done && quit_sent < 0;
            },
            600);
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    ::unsetenv("CINDROVA_FRAME_LOG");
    if (r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    ASSERT_GE(menu_after, 0) << "the File menu never opened\n" << r.output;
    ASSERT_GE(quit_sent, 0);
    const double quit_after = r.seconds - quit_sent;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    // Each click is taken at the next pause between the passes of the step or the render under way, and
    // Ctrl+Q likewise: the frame's length does not count.
    EXPECT_EQ(menu_times.size(), 3u);
    EXPECT_LT(menu_after, 5.0 * time_scale) << "frames of " << frame_seconds << " s";
    EXPECT_LT(quit_after, 10.0 * time_scale) << "frames of " << frame_seconds << " s";
    std::string opened;
    for (double t : menu_times) opened += base::format(" %.2f", t);
    std::printf(
        "default project, frames of %.1f s: the File menu opened%s s after the clicks, the process ended "
        "%.2f s after Ctrl+Q\n",
        frame_seconds, opened.c_str(), quit_after);
}

// The process of the application this test started (its own copy of the
// executable); 0 while there is none.
pid_t app_process(const fs::path& exe) {
    std::error_code ec;
    const fs::path wanted = fs::canonical(exe, ec);
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::error_code link_ec;
        if (fs::read_symlink(e.path() / "exe", link_ec) == wanted) return pid_t(std::stoi(name));
    }
    return 0;
}

// A project dropped onto the window whose open is slow: strace holds the main
// thread half a minute at its opening of that file (as the read of a large or
// damaged project, or one on a slow disk, holds it), the other threads run
// on. A termination request that comes while the main thread waits there
// ends the process within seconds.
TEST_F(App_Run, UnderAnXServerATerminationRequestDuringAnOpenFromTheWindowEndsTheProcess) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    const fs::path project = dir / "scene.cindr", slow = dir / "slow.cindr", app = exe;
    fs::copy_file(CINDROVA2_SMALL_PROJECT, project);
    fs::copy_file(CINDROVA2_SMALL_PROJECT, slow);
    exe = "/usr/bin/strace";
    bool held = false;
    int dropped = -1;
    double requested_at = -1, ended_at = -1, held_since = 0;
    Run_Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        int frames_seen = 0;
        dropped = -1;
        held = false;
        requested_at = ended_at = -1;
        held_since = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto seconds = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        r = run(
            {"-o", "/dev/null", "-P", slow.string(), "-e", "trace=openat", "-e", "inject=openat:delay_enter=30000000",
             app.string(), "--nosplash", project.string()},
            0, x.display,
            [&] {
                const pid_t pid = app_process(app);
                // The main thread's state: 't' stopped by the tracer, 'Z' ended.
                const auto state = [&] {
                    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
                    const size_t close = text.rfind(')');
                    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 'Z';
                };
                // Its threads: once it exits only the main thread is left, stopped by the
                // tracer at its exit until the hold is over.
                const auto threads = [&] {
                    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
                    for (std::string line; std::getline(status, line);)
                        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
                    return 0;
                };
                if (requested_at >= 0) {
                    if (pid != 0 && state() != 'Z' && threads() > 1 && seconds() < requested_at + 30) return false;
                    ended_at = seconds();
                    return true;
                }
                if (dropped == 0) {
                    // Held at the open of the file: the tracer's stop lasts, unlike those at
                    // its other calls.
                    held = state() == 't';
                    if (held && seconds() > held_since + 1) {
                        ::kill(pid, SIGTERM);
                        requested_at = seconds();
                    } else if (!held) {
                        held_since = seconds();
                    }
                    return seconds() > 90 * time_scale;
                }
                Window w = 0;
                const Shot s = app_window_shot(x.display, &w);
                if (!w || s.rgb.empty() || s.height < 100 || ++frames_seen < 3) return false;
                dropped = run_helper({CINDROVA2_XDND_DROP, std::to_string(w), std::to_string(s.width / 2),
                                      std::to_string(s.height / 2), slow.string()},
                                     x.display);
                return dropped != 0;
            },
            150);
        if (r.output.find("x11 not available") == std::string::npos) break;
    }
    exe = app;
    if (r.output.find("x11 not available") != std::string::npos)
        GTEST_SKIP() << "SDL could not reach the X server three times";
    ASSERT_EQ(dropped, 0) << "the window did not take the drop\n" << r.output;
    ASSERT_GE(requested_at, 0) << "the open was never held\n" << r.output;
    EXPECT_NE(r.output.find("Exiting ..."), std::string::npos) << r.output;
    const double after = ended_at - requested_at;
    // About a second and a half alone; the open is held half a minute.
    EXPECT_LT(after, 6 * time_scale) << r.output;
    std::printf("an open from the window held: the process ended %.2f s after the termination request\n", after);
}

// A fault while the project plays leaves the recovery file and the "Fatal
// Error" message box; the process does not wait on the box's Ok alone: the
// main window's Ctrl+Q, a click on its close button, Escape and a
// termination request end it within seconds, and the box goes with it.
TEST_F(App_Run, UnderAnXServerTheFatalErrorBoxDoesNotHoldTheProcessOnItsOkAlone) {
    if (!program_on_path("zenity")) GTEST_SKIP() << "the message box needs zenity under Xvfb";
    fs::copy_file(CINDROVA2_SMALL_PROJECT, dir / "scene.cindr");
    enum class Answer { Ctrl_Q, Close_Button, Escape, Termination };
    struct Case {
        Answer answer;
        const char* name;
    };
    const Case cases[] = {{Answer::Ctrl_Q, "Ctrl+Q"},
                          {Answer::Close_Button, "the close button"},
                          {Answer::Escape, "Escape"},
                          {Answer::Termination, "a termination request"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "recovery.cindr-recover");
        Xvfb x;
        if (!x.start()) GTEST_SKIP() << "no Xvfb";
        using Clock = std::chrono::steady_clock;
        const auto loaded = output_holds(dir, "load project");
        const auto written = output_holds(dir, "Wrote the recovery file");
        Clock::time_point faulted{}, answered{};
        bool fault_sent = false, box_seen = false, answer_sent = false;
        const Run_Result r = run(
            {"--nosplash", (dir / "scene.cindr").string()}, 0, x.display,
            [&] {
                const pid_t pid = app_process(exe);
                if (!fault_sent) {
                    // A few seconds of play first, counted from when the main
                    // window shows (after its first frame, which takes long
                    // on a busy machine): a fault before that leaves only the
                    // box to answer.
                    if (!loaded() || pid == 0) return false;
                    if (faulted == Clock::time_point{}) {
                        Display* d = XOpenDisplay(x.display.c_str());
                        if (!d) return false;
                        Window w = 0;
                        XWindowAttributes a;
                        const bool shown = find_app_window(d, &w, &a);
                        XCloseDisplay(d);
                        if (!shown) return false;
                        faulted = Clock::now();
                    }
                    if (Clock::now() - faulted < std::chrono::seconds(3)) return false;
                    ::kill(pid, SIGSEGV);
                    fault_sent = true;
                    return false;
                }
                if (!box_seen) {
                    box_seen = written() && xdotool(x.display, {"search", "--name", "^Fatal Error$"}) == 0;
                    return false;
                }
                if (answer_sent) return false;
                Display* d = XOpenDisplay(x.display.c_str());
                if (!d) return false;
                Window w = 0;
                XWindowAttributes a;
                if (!find_app_window(d, &w, &a)) {
                    XCloseDisplay(d);
                    return false;
                }
                const auto key = [&](std::vector<KeySym> chord) {
                    for (KeySym k : chord) XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, 0);
                    for (auto k = chord.rbegin(); k != chord.rend(); ++k)
                        XTestFakeKeyEvent(d, XKeysymToKeycode(d, *k), False, 20);
                };
                // The keys go to the main window under the pointer.
                XTestFakeMotionEvent(d, -1, a.x + a.width / 4, a.y + a.height * 3 / 4, 0);
                XSync(d, False);
                switch (c.answer) {
                case Answer::Ctrl_Q: key({XK_Control_L, XK_q}); break;
                case Answer::Escape: key({XK_Escape}); break;
                case Answer::Close_Button:
                    // The rightmost button of the menu-bar row.
                    XTestFakeMotionEvent(d, -1, a.x + a.width - 24, a.y + 19, 0);
                    XTestFakeButtonEvent(d, 1, True, 50);
                    XTestFakeButtonEvent(d, 1, False, 50);
                    break;
                case Answer::Termination: ::kill(pid, SIGTERM); break;
                }
                XSync(d, False);
                XCloseDisplay(d);
                answered = Clock::now();
                answer_sent = true;
                return false;
            },
            150);
        ASSERT_TRUE(fault_sent) << r.output;
        ASSERT_TRUE(box_seen) << "the message box never showed\n" << r.output;
        ASSERT_TRUE(answer_sent);
        const double after = std::chrono::duration<double>(Clock::now() - answered).count();
        EXPECT_EQ(r.exit_code, 128 + SIGSEGV) << r.output;
        EXPECT_NE(r.output.find("Signal: SIGSEGV (invalid memory access)"), std::string::npos) << r.output;
        EXPECT_TRUE(fs::exists(dir / "recovery.cindr-recover"));
        // The run() loop looks every 100 ms; the process itself ends at once.
        EXPECT_LT(after, 5 * time_scale) << r.output;
        // No box is left on the screen.
        EXPECT_NE(xdotool(x.display, {"search", "--name", "^Fatal Error$"}), 0);
    }
}
