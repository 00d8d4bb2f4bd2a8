// Module and technique records and technique programs.
#include <algorithm>

#include "base/hash.h"
#include "kri/module.h"

namespace kri {

uint32_t name_hash(std::string_view name) { return base::fnv1a_32(name); }

bool name_equal(std::string_view a, std::string_view b) { return a == b; }

uint32_t prefixed_name_hash(std::string_view name) {
    return name.size() <= 2 ? base::FNV32_OFFSET : base::fnv1a_32(name.substr(2));
}

bool prefixed_name_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.size() <= 2 || a.substr(2) == b.substr(2));
}

bool module_add_dependency(Module& module, std::string_view name) {
    return module.dependencies.insert(name) != nullptr;
}

Technique::Technique() {
    uniforms.hash = buffers.hash = prefixed_name_hash;
    uniforms.equal = buffers.equal = prefixed_name_equal;
    symbol.kind = Symbol_Kind::TECHNIQUE;
}

Technique_Configuration* technique_find_configuration(Technique& technique, std::string_view name) {
    return technique.configurations.find(name);
}

void technique_program_init(Technique_Program& program, const Technique_Configuration& configuration,
                            const Value_Table& values, const Technique& technique) {
    program.name = technique.symbol.name;
    program.label = technique.symbol.name + " [";
    bool first = true;
    for (const auto& [name, value] : values) {
        if (!value) continue;
        const bool ours = name == configuration.name ||
                          std::find(configuration.specializations.begin(), configuration.specializations.end(), name) !=
                              configuration.specializations.end();
        if (!ours) continue;
        if (!first) program.label += ", ";
        program.label += name;
        first = false;
    }
    program.label += "]";
    program.ready.store(false);
}

void technique_program_fini(Technique_Program& program, Queue* queue) {
    for (int64_t i = 0; i < program.uniform_count; ++i) program.uniforms[i] = Technique_Program_Uniform{};
    program.uniform_count = 0;
    for (int64_t i = 0; i < program.storage_buffer_count; ++i) program.storage_buffers[i] = Technique_Program_Buffer{};
    program.storage_buffer_count = 0;
    shader_fini(program.shaders[0]);
    shader_fini(program.shaders[1]);
    if (queue) {
        if (program.current) queue_destroy_program(*queue, *program.current);
        if (program.pending) queue_destroy_program(*queue, *program.pending);
    }
    program.current = program.pending = nullptr;
    program.name.clear();
    program.label.clear();
    if (program.release) program.release(program.release_data);
    program.release = nullptr;
    program.release_data = nullptr;
}

}  // namespace kri
