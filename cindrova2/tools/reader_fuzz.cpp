// libFuzzer target for the project file reader over the application's own
// registry: the container check, the graph reader with every kind's
// metadata reader and repairs, the project metadata, a write-back of what
// was read and a paste of the input into the read graph.
// The payload hash is switched off for most inputs, so that mutations reach
// the records instead of stopping at the hash check.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "cindrova2/registry/globals.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "testing/fuzz_support.h"

namespace {

struct Setup {
    graph::Registry registry;
    Setup() {
        cindrova_testing::drop_log_messages();
        cindrova2::init_tables();
        if (!cindrova2::init_graph_registry(&registry).ok) __builtin_trap();
        cindrova2::app().registry = &registry;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    std::vector<uint8_t> bytes(data, data + size);
    if (size >= 28 && (data[size - 1] & 7) != 0) std::memset(bytes.data() + 24, 0, 4);
    serialize::Reader reader;
    if (serialize::reader_init_from_bytes(reader, bytes) != serialize::Reader_Error::None) return 0;
    std::string issues;
    cindrova2::Project* project = nullptr;
    if (cindrova2::load_project_internal(reader, &issues, &project) != serialize::Reader_Error::None) return 0;
    cindrova2::app().current = project;
    serialize::Bytes again = cindrova2::project_to_bytes(project);
    serialize::Reader check;
    if (!again.empty() && serialize::reader_init_from_bytes(check, again) != serialize::Reader_Error::None) __builtin_trap();
    serialize::Appended pasted;
    serialize::paste_from_bytes(project->graph, bytes, {10, 10}, &pasted);
    cindrova2::app().current = nullptr;
    cindrova2::delete_project(project);
    base::temp_arena().reset();
    return 0;
}
