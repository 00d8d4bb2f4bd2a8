// Writes the built-in default project from the application's node kinds:
//   make_default_project <output.cindr>
#include <cstdio>
#include <fstream>
#include <string>

#include "cindrova2/registry/globals.h"
#include "cindrova2/tools/default_scene.h"
#include "cindrova2/registry/registry.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cindr>\n", argv[0]);
        return 2;
    }
    cindrova2::init_tables();
    graph::Registry registry;
    const cindrova2::Registry_Result r = cindrova2::init_graph_registry(&registry);
    if (!r.ok) {
        std::fprintf(stderr, "registry: %s\n", r.message.c_str());
        return 1;
    }
    cindrova2::app().registry = &registry;
    std::string message;
    serialize::Bytes bytes = cindrova2::default_project_file_bytes(&registry, &message);
    cindrova2::app().registry = nullptr;
    graph::registry_fini(&registry);
    if (bytes.empty()) {
        std::fprintf(stderr, "the default project could not be made: %s\n", message.c_str());
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file ? 0 : 1;
}
