#include "cindrova2/export/commandline_export.h"

#include <algorithm>

#include "base/log.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/project/project.h"
#include "graph/graph.h"
#include "kio/kind.h"
#include "kio/kio.h"

namespace cindrova2 {

namespace {

constexpr const char* SENTINEL_NAME = ".export_sentinel";

Export_Mode mode_of(std::string_view a) {
    if (a == "--export" || a == "--export-all") return Export_Mode::All;
    if (a == "--export-image") return Export_Mode::Image;
    if (a == "--export-particles") return Export_Mode::Particles;
    if (a == "--export-vdb") return Export_Mode::Vdb;
    return Export_Mode::Bad;
}

enum class Export_Kind { None, Render, Particles, Vdb };

Export_Kind kind_of(graph::Node* node) {
    if (graph::node_is<nodes::Node_Render>(node)) return Export_Kind::Render;
    if (graph::node_is<nodes::Node_Export_Particles>(node)) return Export_Kind::Particles;
    if (graph::node_is<nodes::Node_Export_VDB>(node)) return Export_Kind::Vdb;
    return Export_Kind::None;
}

bool mode_takes(Export_Mode mode, Export_Kind kind) {
    switch (mode) {
        case Export_Mode::All: return kind != Export_Kind::None;
        case Export_Mode::Image: return kind == Export_Kind::Render;
        case Export_Mode::Particles: return kind == Export_Kind::Particles;
        case Export_Mode::Vdb: return kind == Export_Kind::Vdb;
        default: return false;
    }
}

bool has_linked_input(graph::Node* node) {
    for (graph::Input_Pin* input : node->inputs)
        for (graph::Pin* link : input->base.raw_links) {
            graph::Pin* source = graph::resolve_pin_passthrough(link, false);
            if (source && source->parent) return true;
        }
    return false;
}

// The number of a Render node's rows that feed a destination: each gets
// its own file, so two or more need the destination's name in it.
int linked_destinations(const nodes::Node_Render* r) {
    int n = 0;
    for (const auto& row : r->rows)
        if (std::any_of(row->dst.channels.begin(), row->dst.channels.end(),
                        [](const auto& channel) { return !channel.links.empty(); }))
            n++;
    return n;
}

// The default file names: one file per frame numbered by "#####"; a
// flipbook sheet or a single particle archive is one file and gets no
// number; a Render node with several destinations gets their names.
std::string render_default_filename(const nodes::Node_Render* r) {
    std::string name = "output";
    if (linked_destinations(r) >= 2) name += "_$(safename)";
    if (r->export_mode == nodes::Export_Image_Mode::Sequence) name += "_#####";
    return name;
}

void remove_sentinel(const std::string& folder) {
    kio::Context* ctx = app().kio;
    if (!ctx) return;
    const std::string path = folder + SENTINEL_NAME;
    const kio::Query_Result q = kio::query(ctx, path);
    if (!q.ok) return;
    if (q.kind == kio::Ent_Kind::DIRECTORY) {
        const kio::Find_Result f = kio::find_mount_for_path(ctx, path);
        if (f.ok && f.mount->operations->rmdir) f.mount->operations->rmdir(f.mount, f.rest);
    } else {
        kio::remove(ctx, path);
    }
}

// The files the project's nodes could not read, as the reason of a failed run;
// empty when every file read.
std::string read_error_text(const Commandline_Export_Services& services) {
    if (!services.read_errors) return {};
    const std::vector<std::string> errors = services.read_errors();
    if (errors.empty()) return {};
    std::string text = "a node could not read its file:";
    for (const std::string& e : errors) text += "\n  " + e;
    return text;
}

void end_run(Commandline_Export& d, int exit_code, std::string error,
             const Commandline_Export_Services* services = nullptr) {
    // A failure while the export runs stops it: what it wrote completely
    // stays, an archive it had not finished goes.
    if (exit_code != 0 && services && services->cancel && services->running && services->running()) services->cancel();
    d.exit_code = exit_code;
    d.error = std::move(error);
    d.state = Commandline_Export_State::Done;
    if (!d.error.empty()) log_error("Command-line export failed: %s", d.error.c_str());
    app().quit = true;
}

// A dialog nobody can answer: its texts are the reason the run ends.
std::string dialog_text(const kui_dialog_box::Dialog_Box& dialog) {
    std::string text = dialog.title;
    for (const std::string* part : {&dialog.heading, &dialog.message})
        if (!part->empty()) text += (text.empty() ? "" : ": ") + *part;
    return text;
}

// What ends a run before any project is looked at: a bad mode or no
// directory (exit code 2). Empty when the argument can be used.
std::string argument_error(const Export_Argument& a, int* exit_code) {
    *exit_code = 2;
    if (a.mode == Export_Mode::Bad) return base::format("bad export mode: '%s'", a.argument.c_str());
    if (!a.has_directory) return base::format("no export directory after '%s'", a.argument.c_str());
    *exit_code = 0;
    return {};
}

// What keeps the project from exporting in this mode: open set-up hints or
// no linked export node (exit code 1). Chooses the nodes into *nodes.
std::string project_error(Project* project, const Export_Argument& a, const Commandline_Export_Services& services,
                          std::vector<graph::Node*>* nodes, int* exit_code) {
    *exit_code = 1;
    if (!project || !project->graph) return "no project to export";
    if (services.hints) {
        const std::vector<std::string> hints = services.hints(project->graph);
        if (!hints.empty()) {
            std::string text = "the project cannot simulate:";
            for (const std::string& h : hints) text += "\n  " + h;
            return text;
        }
    }
    *nodes = select_export_nodes(project->graph, a.mode, a.directory);
    if (nodes->empty())
        return base::format("nothing to export for '%s': no export node with a linked input", a.argument.c_str());
    *exit_code = 0;
    return {};
}

}  // namespace

Export_Argument find_export_argument(const std::vector<std::string>& args) {
    Export_Argument a;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].size() < 8 || args[i].compare(0, 8, "--export") != 0) continue;
        a.argument = args[i];
        a.mode = mode_of(args[i]);
        if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
            a.directory = args[i + 1];
            a.has_directory = true;
        }
        break;
    }
    return a;
}

bool commandline_export_mode(const std::vector<std::string>& args) {
    return find_export_argument(args).mode != Export_Mode::None;
}

std::vector<graph::Node*> select_export_nodes(graph::Context* graph, Export_Mode mode, std::string_view directory) {
    std::vector<graph::Node*> list;
    if (!graph) return list;
    for (graph::Node* node : graph->nodes)
        if (mode_takes(mode, kind_of(node)) && has_linked_input(node)) list.push_back(node);
    const std::string dir(directory);
    for (size_t j = 0; j < list.size(); ++j) {
        graph::Node* node = list[j];
        const Export_Kind kind = kind_of(node);
        if (kind == Export_Kind::Render) {
            auto* r = graph::node_data<nodes::Node_Render>(node);
            r->directory = base::format("%s/ExportImage_%d", dir.c_str(), int(j));
            r->filename = render_default_filename(r);
            r->file_type = nodes::Exported_Image_File_Type::Png;
        } else if (kind == Export_Kind::Particles) {
            auto* p = graph::node_data<nodes::Node_Export_Particles>(node);
            p->directory = base::format("%s/ExportParticles_%d", dir.c_str(), int(j));
            p->filename = p->single_file ? "output.abc" : "output_#####.abc";
        } else {
            auto* v = graph::node_data<nodes::Node_Export_VDB>(node);
            v->directory = base::format("%s/ExportVdb_%d", dir.c_str(), int(j));
            v->filename = "output_#####.vdb";
        }
    }
    return list;
}

void commandline_export(Commandline_Export& d, const Commandline_Export_Services& services,
                        const std::vector<std::string>& args, double now) {
    using S = Commandline_Export_State;
    if (d.state == S::Idle || d.state == S::Done) return;

    // Nobody can answer a question: whatever raised it ends the run.
    if (d.state != S::Check && dialog_shown()) return end_run(d, 1, dialog_text(app().dialog), &services);

    switch (d.state) {
        case S::Check: {
            d.argument = find_export_argument(args);
            if (d.argument.mode == Export_Mode::None) {
                d.state = S::Idle;
                return;
            }
            int code = 0;
            std::string error = argument_error(d.argument, &code);
            if (!error.empty()) return end_run(d, code, error);
            if (dialog_shown()) return end_run(d, 1, dialog_text(app().dialog));
            error = project_error(app().current, d.argument, services, &d.nodes, &code);
            if (!error.empty()) return end_run(d, code, error);
            // The models first: an export started now would leave out every
            // model still being read. The check runs again next frame.
            if (std::string e = read_error_text(services); !e.empty()) return end_run(d, 1, e);
            if (const int pending = services.reads_pending ? services.reads_pending() : 0; pending > 0) {
                if (pending != d.reads_logged) log_info("Waiting for %d model(s) to be read", pending);
                d.reads_logged = pending;
                return;
            }
            log_info("Exporting %d node(s) to %s", int(d.nodes.size()), d.argument.directory.c_str());
            const bool started = services.start && services.start(d.nodes, now);
            if (dialog_shown()) return end_run(d, 1, dialog_text(app().dialog));
            if (!started || !services.running || !services.running())
                return end_run(d, 1, "the export did not start");
            d.started_at = now;
            d.state = S::Started;
            return;
        }
        case S::Started:
            if (std::string e = read_error_text(services); !e.empty()) return end_run(d, 1, e, &services);
            if (services.running()) d.state = S::Running;
            return;
        case S::Running:
            // Without a window the log is all a user sees of a long export.
            if (services.progress && services.running()) {
                const auto [done, total] = services.progress();
                if (total > 0 && done != d.frames_logged) {
                    d.frames_logged = done;
                    log_info("Exported %d of %d frame(s) in %.1f s", done, total, now - d.started_at);
                }
            }
            if (std::string e = read_error_text(services); !e.empty()) return end_run(d, 1, e, &services);
            if (services.running()) return;
            d.state = S::Finishing;
            if (services.failed && services.failed()) return end_run(d, 1, "the export ended with an error");
            [[fallthrough]];
        case S::Finishing:
            if (std::string e = read_error_text(services); !e.empty()) return end_run(d, 1, e);
            remove_sentinel(services.sentinel_folder);
            log_info("Command-line export finished");
            return end_run(d, 0, {});
        default: return;
    }
}

int commandline_export_exit_code(Commandline_Export& d) {
    using S = Commandline_Export_State;
    if (d.state == S::Check || d.state == S::Started || d.state == S::Running || d.state == S::Finishing) {
        d.exit_code = 1;
        d.error = "the run ended before the export finished";
        d.state = S::Done;
        log_error("Command-line export failed: %s", d.error.c_str());
    }
    return d.exit_code;
}

Commandline_Export_Check check_commandline_export_early(const std::vector<std::string>& args,
                                                        const Commandline_Export_Services& services) {
    Commandline_Export_Check check;
    const Export_Argument a = find_export_argument(args);
    if (a.mode == Export_Mode::None) return check;
    check.error = argument_error(a, &check.exit_code);
    if (!check.error.empty()) return check;
    // The project the export will open: the first project path after the program path.
    std::string path;
    for (size_t i = 1; i < args.size() && path.empty(); ++i)
        if (is_project_path_argument(args[i])) path = args[i];
    if (path.empty()) return check;
    Project* project = nullptr;
    std::string issues;
    const serialize::Reader_Error e = load_project_from_file(path, &issues, &project);
    if (e != serialize::Reader_Error::None || !project) {
        check.exit_code = 1;
        check.error = base::format("the project %s could not be opened: %s", path.c_str(), load_error_text(e).c_str());
        if (project) delete_project(project);
        return check;
    }
    std::vector<graph::Node*> nodes;
    check.error = project_error(project, a, services, &nodes, &check.exit_code);
    if (!check.error.empty()) {
        delete_project(project);
        return check;
    }
    check.project.reset(project);
    check.project_path = path;
    check.issues = std::move(issues);
    return check;
}

}  // namespace cindrova2
