#pragma once
// Exporting from the command line: started with an argument beginning with
// "--export" and an export directory after it, the application exports the
// current project's export nodes of that mode and ends. The driver takes one
// step per frame, at the start of the per-frame update.
//
// The export starts once the project's Import nodes have read their models
// (a model that cannot be read ends the run with its reason first).
//
// Without a user nothing can answer a question, so in this mode every
// condition that would wait for one ends the run at once, with its message on
// the log and a non-zero exit code: a bad export mode, a missing directory, a
// project that failed to open (or any other dialog), open set-up hints, no
// linked export node, an export that did not start, failed or was cancelled.
// Only a finished export deletes ".export_sentinel" beside the executable and
// exits with code 0.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"

namespace graph {
struct Context;
struct Node;
}  // namespace graph

namespace cindrova2 {

enum class Commandline_Export_State : int64_t { Idle = 0, Check = 1, Started = 2, Running = 3, Finishing = 4, Done = 5 };

enum class Export_Mode : int64_t { None = 0, All = 1, Image = 2, Particles = 3, Vdb = 4, Bad = 5 };

struct Export_Argument {
    Export_Mode mode = Export_Mode::None;
    std::string argument;       // the whole argument ("--export-image")
    std::string directory;      // the argument after it; empty when there is none
    bool has_directory = false;
};
// The first argument (the program path included) of at least 8 bytes that
// begins with "--export", its mode and the directory after it.
Export_Argument find_export_argument(const std::vector<std::string>& args);

// What the driver needs of the exporter and of the rest of the application.
struct Commandline_Export_Services {
    // Starts an export of the nodes; true when an export now runs.
    std::function<bool(std::span<graph::Node* const> nodes, double now)> start;
    // Whether the export runs.
    std::function<bool()> running;
    // Whether the export that stopped ended with an error or was cancelled
    // (null: it finished when it stopped).
    std::function<bool()> failed;
    // The set-up hints of the graph: what keeps it from simulating.
    std::function<std::vector<std::string>(graph::Context*)> hints;
    // Frames exported so far and the frames of the whole export (null: not logged).
    std::function<std::pair<int, int>()> progress;
    // What the nodes could not read (models, backplates), one line each
    // (null: nothing to check). Any line ends the run with exit code 1.
    std::function<std::vector<std::string>()> read_errors;
    // The project's model reads still running (null: none): the export
    // starts only once they are done, so that no model is left out.
    std::function<int()> reads_pending;
    // Stops a running export (null: nothing to stop); a run that fails while
    // its export runs ends it, so no unfinished archive stays behind.
    std::function<void()> cancel;
    // Where ".export_sentinel" lives ("exe://").
    std::string sentinel_folder = "exe://";
};

struct Commandline_Export {
    Commandline_Export_State state = Commandline_Export_State::Check;
    Export_Argument argument;
    int exit_code = 0;
    std::string error;            // why the run failed
    std::vector<graph::Node*> nodes;
    int frames_logged = -1;       // the progress last logged
    int reads_logged = -1;        // the pending model reads last logged
    double started_at = 0;        // the clock when the export started
};

// One step of the driver; when the run ends (finished or failed) it sets
// app().quit and the exit code, so that the main loop ends and the normal
// shutdown runs with the log flushed.
void commandline_export(Commandline_Export& driver, const Commandline_Export_Services& services,
                        const std::vector<std::string>& args, double now);

// The exit code of a command-line export run once its loop has ended: the
// driver's when it ended the run; when the loop ended first (a close or
// termination request during the export), 1 with the reason on the log,
// the sentinel kept.
int commandline_export_exit_code(Commandline_Export& driver);

// The candidate export nodes of the graph for the mode, in graph order,
// only those with a linked input, with their default targets under the
// directory set ("%s/ExportImage_%d", "output_#####", PNG; ...). A file
// name gets "#####" only where there is a file per frame (no flipbook
// sheet, no single particle archive) and a Render node with two or more
// destinations gets "_$(safename)" (its rows go to files of their own).
std::vector<graph::Node*> select_export_nodes(graph::Context* graph, Export_Mode mode, std::string_view directory);

// Whether the run exports from the command line (no dialog, no update
// check, no recovery autosave).
bool commandline_export_mode(const std::vector<std::string>& args);

// The checks of a command-line export that need neither the user interface
// nor the GPU programs, made at start-up before they are set up, so that a
// run that cannot export ends within a second instead of after the program
// compile: the mode, the directory argument and, when the command line names
// a project, that it loads, can simulate and has something to export. The
// project is loaded for the check only (the registry must exist) and freed.
// Empty when the run may go on; otherwise the reason, with the exit code.
struct Commandline_Export_Check {
    int exit_code = 0;
    std::string error;
    // The checked project when the run may go on (null for the default
    // project), its path and read issues: the start-up opens it instead of
    // reading the file again (hold_read_project).
    Project_Handle project;
    std::string project_path;
    std::string issues;
};
Commandline_Export_Check check_commandline_export_early(const std::vector<std::string>& args,
                                                        const Commandline_Export_Services& services);

}  // namespace cindrova2
