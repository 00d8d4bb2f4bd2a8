// The project reader's cost against the size of its input. A reader whose
// time is linear in the bytes it reads shows the same nanoseconds per byte
// for a small and a large file of one shape; a step that grows faster (a
// search over every node or pin made once per link, say) shows up as a
// figure that climbs with the size.
//   bench_project_read                 families of projects made by the writer
//   bench_project_read --files F...    the given files (a fuzz corpus, say):
//                                      every file's figure, slowest first
// Each input goes through what the reader's fuzz target does with it: the
// container check, the project read, the write-back of what was read and a
// paste of the input into the read graph. The time is the fastest of
// several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "cindrova2/registry/globals.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/tools/default_scene.h"

namespace {

void quiet(void*, base::Log_Level, std::string_view, const base::Source_Location&) {}

graph::Registry registry;

struct Timing {
    double load_ms = 0;     // container check and project read
    double whole_ms = 0;    // the same plus write-back and paste
    bool read = false;
};

// One pass over the bytes; the times are taken around the two halves.
Timing read_once(const serialize::Bytes& bytes) {
    using clock = std::chrono::steady_clock;
    Timing t;
    const auto start = clock::now();
    serialize::Reader reader;
    cindrova2::Project* project = nullptr;
    std::string issues;
    if (serialize::reader_init_from_bytes(reader, bytes) == serialize::Reader_Error::None &&
        cindrova2::load_project_internal(reader, &issues, &project) == serialize::Reader_Error::None)
        t.read = true;
    t.load_ms = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    if (project) {
        cindrova2::app().current = project;
        const serialize::Bytes again = cindrova2::project_to_bytes(project);
        serialize::Appended pasted;
        serialize::paste_from_bytes(project->graph, bytes, {10, 10}, &pasted);
        cindrova2::app().current = nullptr;
        cindrova2::delete_project(project);
        (void)again;
    }
    base::temp_arena().reset();
    t.whole_ms = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    return t;
}

// The fastest of as many rounds as fit in about a fifth of a second (at least 3).
Timing best_of(const serialize::Bytes& bytes) {
    Timing best = read_once(bytes);
    double spent = best.whole_ms;
    for (int round = 1; round < 3 || (spent < 200 && round < 200); round++) {
        const Timing t = read_once(bytes);
        spent += t.whole_ms;
        best.load_ms = std::min(best.load_ms, t.load_ms);
        best.whole_ms = std::min(best.whole_ms, t.whole_ms);
    }
    return best;
}

double ns_per_byte(double ms, size_t bytes) { return bytes ? ms * 1e6 / double(bytes) : 0; }

// ---------------------------------------------------------------------------
// Families: the default project grown in one direction by a count.

// Each grower returns how many of its things it made.
using Grower = std::function<int(cindrova2::Project*, int count)>;

std::vector<graph::Type_Id> kinds() {
    std::vector<graph::Type_Id> types;
    for (const auto& [name, type] : registry.node_string_type_map) types.push_back(type);
    return types;
}

graph::Node* add_node(cindrova2::Project* p, graph::Type_Id type, int index) {
    graph::Node* n = graph::new_node(&registry, type);
    if (!n) return nullptr;
    n->id = 900000 + uint64_t(index);
    n->pos = {double(index % 64) * 200, -900.0 - double(index / 64) * 200};
    graph::add_node_without_selecting(p->graph, n);
    return n;
}

// `count` more nodes, cycling through every registered kind.
int grow_nodes(cindrova2::Project* p, int count) {
    const std::vector<graph::Type_Id> types = kinds();
    int made = 0;
    for (int i = 0; i < count; i++) made += add_node(p, types[size_t(i) % types.size()], i) != nullptr;
    return made;
}

// Links between the first output and the first input of nodes of kinds that
// have both, the first `count` compatible pairs in the order of making.
std::vector<std::pair<graph::Output_Pin*, graph::Input_Pin*>> linkable_pairs(cindrova2::Project* p, int count,
                                                                            bool fan_out) {
    const std::vector<graph::Type_Id> types = kinds();
    std::vector<std::pair<graph::Output_Pin*, graph::Input_Pin*>> pairs;
    graph::Output_Pin* source = nullptr;
    int index = 0;
    for (int made = 0; int(pairs.size()) < count && made < count * 8 + 64; made++) {
        graph::Node* n = add_node(p, types[size_t(made) % types.size()], index++);
        if (!n) continue;
        if (source && !n->inputs.empty()) {
            graph::Input_Pin* in = n->inputs.front();
            const graph::Pin_Compatibility c =
                registry.check_pin_compatibility ? registry.check_pin_compatibility(source, in) : graph::Pin_Compatibility{};
            if (c.can_link) pairs.push_back({source, in});
        }
        if (!n->outputs.empty() && (!fan_out || !source)) source = n->outputs.front();
    }
    return pairs;
}

int grow_links(cindrova2::Project* p, int count, bool fan_out) {
    const auto pairs = linkable_pairs(p, count, fan_out);
    for (auto& [out, in] : pairs) graph::link_pin(out, in);
    return int(pairs.size());
}

int grow_chain(cindrova2::Project* p, int count) { return grow_links(p, count, false); }
int grow_fan_out(cindrova2::Project* p, int count) { return grow_links(p, count, true); }

// One node whose label is `count` bytes long.
int grow_label(cindrova2::Project* p, int count) {
    graph::Node* n = add_node(p, kinds().front(), 0);
    if (!n) return 0;
    n->label.assign(size_t(count), 'x');
    return count;
}

serialize::Bytes project_bytes(const Grower& grow, int count, int* made) {
    std::string message;
    cindrova2::Project* p = cindrova2::build_default_project(&registry, &message);
    if (!p) {
        std::fprintf(stderr, "the default project could not be made: %s\n", message.c_str());
        return {};
    }
    *made = grow(p, count);
    cindrova2::app().current = p;
    serialize::Bytes bytes = cindrova2::project_to_bytes(p);
    cindrova2::app().current = nullptr;
    cindrova2::delete_project(p);
    return bytes;
}

struct Family {
    const char* name;
    Grower grow;
    std::vector<int> counts;
};

int run_families() {
    const std::vector<Family> families = {
        {"nodes (every kind in turn)", grow_nodes, {0, 64, 256, 1024, 4096}},
        {"links (a chain)", grow_chain, {16, 64, 256, 1024, 4096}},
        {"links (one output to many inputs)", grow_fan_out, {16, 64, 256, 1024, 4096}},
        {"one long label (bytes)", grow_label, {1 << 10, 1 << 14, 1 << 18, 1 << 21}},
    };
    std::printf("Project reading against size (fastest of several rounds)\n");
    double worst_growth = 0;
    for (const Family& f : families) {
        std::printf("\n%s\n%10s %12s %12s %12s %14s %14s\n", f.name, "made", "bytes", "read ms", "whole ms",
                    "read ns/byte", "whole ns/byte");
        double first = 0, last = 0;
        for (int count : f.counts) {
            int made = 0;
            const serialize::Bytes bytes = project_bytes(f.grow, count, &made);
            if (bytes.empty()) return 1;
            const Timing t = best_of(bytes);
            if (!t.read) {
                std::fprintf(stderr, "a written project did not read back (%s, %d)\n", f.name, count);
                return 1;
            }
            const double whole = ns_per_byte(t.whole_ms, bytes.size());
            std::printf("%10d %12zu %12.3f %12.3f %14.1f %14.1f\n", made, bytes.size(), t.load_ms, t.whole_ms,
                        ns_per_byte(t.load_ms, bytes.size()), whole);
            if (first == 0) first = whole;
            last = whole;
        }
        const double growth = first > 0 ? last / first : 0;
        worst_growth = std::max(worst_growth, growth);
        std::printf("ns per byte, largest input against the smallest: %.2fx\n", growth);
    }
    std::printf("\nlargest growth of ns per byte over all families: %.2fx (about 1 is linear; a reader that is\n"
                "quadratic in the count grows with the size ratio, tens of times here)\n",
                worst_growth);
    return 0;
}

int run_files(int argc, char** argv, int first) {
    struct Row {
        std::string path;
        size_t bytes;
        Timing t;
    };
    std::vector<Row> rows;
    std::vector<std::string> paths;
    for (int i = first; i < argc; i++) {
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i], ec))
                if (e.is_regular_file()) paths.push_back(e.path().string());
        } else {
            paths.push_back(argv[i]);
        }
    }
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        serialize::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            continue;
        }
        rows.push_back({path, bytes.size(), best_of(bytes)});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return ns_per_byte(a.t.whole_ms, a.bytes) > ns_per_byte(b.t.whole_ms, b.bytes);
    });
    std::printf("%zu inputs, slowest per byte first\n%12s %12s %14s %6s  %s\n", rows.size(), "bytes", "whole ms",
                "whole ns/byte", "read", "file");
    double total_ms = 0;
    size_t total_bytes = 0;
    for (const Row& r : rows) {
        total_ms += r.t.whole_ms;
        total_bytes += r.bytes;
    }
    for (size_t i = 0; i < rows.size() && i < 20; i++)
        std::printf("%12zu %12.3f %14.1f %6s  %s\n", rows[i].bytes, rows[i].t.whole_ms,
                    ns_per_byte(rows[i].t.whole_ms, rows[i].bytes), rows[i].t.read ? "yes" : "no", rows[i].path.c_str());
    if (!rows.empty()) {
        const Row& slowest = *std::max_element(rows.begin(), rows.end(),
                                               [](const Row& a, const Row& b) { return a.t.whole_ms < b.t.whole_ms; });
        std::printf("slowest input: %.3f ms (%zu bytes, %s); all inputs together %.1f ns per byte\n",
                    slowest.t.whole_ms, slowest.bytes, slowest.path.c_str(), ns_per_byte(total_ms, total_bytes));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    base::Logger l;
    l.procedure = &quiet;
    base::set_context_logger(l);
    cindrova2::init_tables();
    if (!cindrova2::init_graph_registry(&registry).ok) {
        std::fprintf(stderr, "the node kinds could not be registered\n");
        return 1;
    }
    cindrova2::app().registry = &registry;
    int result;
    if (argc >= 2 && std::strcmp(argv[1], "--files") == 0) result = run_files(argc, argv, 2);
    else if (argc == 1) result = run_families();
    else {
        std::fprintf(stderr, "usage: bench_project_read [--files FILE_OR_FOLDER...]\n");
        result = 2;
    }
    cindrova2::app().registry = nullptr;
    graph::registry_fini(&registry);
    return result;
}
