// Writes the seed corpus of the project reader's fuzz target: the default
// project, and the default project with one more node of each registered
// kind, all through the application's own writer.
//   make_fuzz_corpus <folder>
#include <cstdio>
#include <string>

#include "cindrova2/registry/globals.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/tools/default_scene.h"
#include "testing/fuzz_support.h"

int main(int argc, char** argv) {
    std::string folder;
    if (!cindrova_testing::corpus_folder(argc, argv, &folder)) return 2;
    cindrova2::init_tables();
    graph::Registry registry;
    if (!cindrova2::init_graph_registry(&registry).ok) return 1;
    cindrova2::app().registry = &registry;
    std::string message;
    int written = 0;
    if (!cindrova_testing::write_seed(folder + "/default.cindr", cindrova2::default_project_file_bytes(&registry, &message))) return 1;
    ++written;
    for (const auto& [name, type] : registry.node_string_type_map) {
        cindrova2::Project* p = cindrova2::build_default_project(&registry, &message);
        if (!p) {
            std::fprintf(stderr, "the default project could not be made: %s\n", message.c_str());
            return 1;
        }
        if (graph::Node* n = graph::new_node(&registry, type)) {
            n->id = 900000 + uint64_t(written);
            n->pos = {double(written) * 10, -900};
            graph::add_node_without_selecting(p->graph, n);
        }
        cindrova2::app().current = p;
        const serialize::Bytes bytes = cindrova2::project_to_bytes(p);
        cindrova2::app().current = nullptr;
        cindrova2::delete_project(p);
        if (bytes.empty() || !cindrova_testing::write_seed(folder + "/kind_" + std::string(name) + ".cindr", bytes)) return 1;
        ++written;
    }
    cindrova2::app().registry = nullptr;
    graph::registry_fini(&registry);
    std::printf("%d projects written to %s\n", written, folder.c_str());
    return 0;
}
