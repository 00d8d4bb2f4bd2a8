// The Cindrova application: start-up of the services it owns, in their fixed
// order, the start-up project, and shutdown in reverse order.
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform.h"
#include "cindrova2/globals.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry.h"
#include "cindrova2/ui_nodes.h"
#include "http/http.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "klf/klf.h"
#include "kts/kts.h"

namespace {

constexpr const char* APPLICATION_NAME = "Cindrova";
// The name of the application's folder under the per-user data folder.
constexpr const char* HOME_NAME = "cindrova";
constexpr int64_t WORKER_COUNT = 4;

struct Services {
    kts::Context kts_ctx;
    kio::Context kio_ctx;
    klf::Context klf_ctx;
    kam::Context kam_ctx;
    http::Client http_client;   // the application's own; the network mount has another
    bool kts_up = false;
    bool kio_up = false;
    bool klf_up = false;
    bool kam_up = false;
    bool http_up = false;
};

base::Logger console_logger() { return base::Logger{base::console_log, nullptr, base::Log_Level::Debug, 0}; }

bool start(Services& s) {
    // Lines logged before the log writer runs are kept and written once it does.
    base::set_context_logger(klf::logger(s.klf_ctx));
    log_info("%s starting in %s", APPLICATION_NAME, base::executable_folder().c_str());

    s.kts_up = kts::init(s.kts_ctx, WORKER_COUNT);
    if (!s.kts_up) {
        log_fatal("Failed to initialize KTS");
        return false;
    }
    kio::Init_Options options;
    options.name = HOME_NAME;
    options.flags = kio::Init_Flag::ALL;
    options.kts_ctx = &s.kts_ctx;
    s.kio_up = kio::init(&s.kio_ctx, options);
    if (!s.kio_up) {
        log_fatal("Failed to initialize KIO");
        return false;
    }
    s.klf_up = klf::init(s.klf_ctx, &s.kio_ctx, &s.kts_ctx);
    if (!s.klf_up) {
        // The writer showed the lines it kept; this one goes to the console.
        base::set_context_logger(console_logger());
        log_fatal("Failed to initialize KLF");
        return false;
    }
    s.kam_up = kam::init(&s.kam_ctx, &s.kts_ctx, &s.kio_ctx);
    if (!s.kam_up) {
        log_fatal("Failed to initialize KAM");
        return false;
    }
    http::init(&s.http_client, "Mozilla/5.0", &s.kts_ctx);
    s.http_up = true;
    return true;
}

// The application's own state goes first: the project (which refers to the
// registry's kinds), the recovery file, then the registry. After a read-only
// conversion the process only ends: the recovery file stays and the
// shutdown is not announced.
void stop(Services& s, bool shutdown_sequence) {
    cindrova2::App& app = cindrova2::app();
    if (app.current) {
        cindrova2::delete_project(app.current);
        app.current = nullptr;
    }
    if (shutdown_sequence) cindrova2::remove_recovery_file();
    graph::registry_fini(&cindrova2::graph_registry());
    app.registry = nullptr;
    // Waits for the requests still running on the pool.
    if (s.http_up) http::fini(&s.http_client);
    // Waits for the asset requests still running on the pool.
    if (s.kam_up) kam::fini(&s.kam_ctx);
    if (shutdown_sequence) log_info("Exiting ...");
    if (!s.klf_up) {
        // The log writer never ran: the lines kept for it (among them why
        // start-up failed) go to the console instead of being lost.
        const klf::Line_Options options = klf::Line_Option::Level | klf::Line_Option::Short_File_Path | klf::Line_Option::Line;
        for (const klf::Entry* entry : s.klf_ctx.early) {
            std::pmr::string line = klf::format_line(*entry, options, base::heap_allocator());
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        std::fflush(stdout);
    }
    // Frees the entries also when the writer never started.
    klf::fini(s.klf_ctx);
    // From here on lines go to the console only.
    base::set_context_logger(console_logger());
    if (s.kio_up) kio::fini(&s.kio_ctx);
    if (s.kts_up) kts::fini(s.kts_ctx);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // The built-in tables come first: everything below may read them.
    cindrova2::init_tables();
    Services services;
    bool ok = start(services);
    bool shutdown_sequence = true;
    if (ok) {
        log_info("Version: %s", cindrova2::version_text().c_str());
        // The node kinds, the check of their parameter keys and the UI node
        // registry; a bad key stops the program here.
        cindrova2::init_graph_registry();
        cindrova2::ui_node_registry() = cindrova2::init_ui_node_registry(&cindrova2::graph_registry());
        cindrova2::App& app = cindrova2::app();
        app.kio = &services.kio_ctx;
        app.registry = &cindrova2::graph_registry();

        // The start-up project, the recovery question or a project named on the command line.
        cindrova2::open_startup_project(args);

        if (cindrova2::wants_read_only_conversion(args)) {
            cindrova2::convert_projects_to_read_only(args);
            shutdown_sequence = false;
        } else {
            log_info("Start-up complete; shutting down");
        }
    }
    stop(services, ok && shutdown_sequence);
    return ok ? 0 : 1;
}
