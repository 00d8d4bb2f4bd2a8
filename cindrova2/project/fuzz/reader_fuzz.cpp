// libFuzzer target for the project file reader: the container check, the
// graph reader, the project metadata and a write-back of what was read.
// The payload hash is switched off for most inputs, so that mutations reach
// the records instead of stopping at the hash check.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "graph/kinds.h"

namespace {

void quiet(void*, base::Log_Level, std::string_view, const base::Source_Location&) {}

struct Setup {
    graph::Registry registry;
    graph::Modulator_Kind_Infos infos;
    Setup() {
        base::Logger l;
        l.procedure = &quiet;
        base::set_context_logger(l);
        graph::registry_init(&registry);
        graph::register_modulator_kinds(&registry, &infos);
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
    serialize::Bytes again = cindrova2::project_to_bytes(project);
    serialize::Reader check;
    if (!again.empty() && serialize::reader_init_from_bytes(check, again) != serialize::Reader_Error::None) __builtin_trap();
    serialize::Appended pasted;
    serialize::paste_from_bytes(project->graph, bytes, {10, 10}, &pasted);
    cindrova2::delete_project(project);
    base::temp_arena().reset();
    return 0;
}
