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

Program_Record* technique_program_create_instance(Context& ctx, const Technique_Program& tp) {
    const int stages = tp.shaders[1].kind == Shader_Kind::NONE ? 1 : 2;
    Program_Record* program = program_create(ctx, tp.shaders, stages, tp.label);
    if (!program) return nullptr;
    for (int64_t i = 0; i < tp.uniform_count && i < 128; ++i) {
        const Technique_Program_Uniform& u = tp.uniforms[i];
        if (u.disabled) continue;
        Register_Record r{};
        r.kind = u.definition.type.kind;
        r.has_format = u.definition.type.has_format;
        r.format = u.definition.type.format;
        r.has_access = u.definition.type.has_access;
        r.access = u.definition.type.access;
        r.memory = u.definition.type.memory;
        const int64_t reg = program->registers.length;
        Uniform_Record record{};
        record.name = static_cast<char*>(std::malloc(u.definition.name.size() + 1));
        if (!record.name || !program->registers.push(r)) {
            std::free(record.name);
            break;
        }
        std::memcpy(record.name, u.definition.name.c_str(), u.definition.name.size() + 1);
        record.reg = int32_t(reg);
        record.offset = 0;
        record.kind = uint8_t(r.kind);
        record.direct = 1;
        if (!program->uniforms.push(record)) {
            std::free(record.name);
            break;
        }
        program->upload_mask[reg / 64] |= uint64_t(1) << (reg % 64);
    }
    for (int64_t i = 0; i < tp.storage_buffer_count && i < 16; ++i) {
        const Technique_Program_Buffer& b = tp.storage_buffers[i];
        if (b.disabled) continue;
        Storage_Buffer_Record record{};
        record.name = static_cast<char*>(std::malloc(b.definition.name.size() + 1));
        if (!record.name) break;
        std::memcpy(record.name, b.definition.name.c_str(), b.definition.name.size() + 1);
        record.kind = uint8_t(b.definition.kind);
        record.length = int32_t(b.definition.count);
        record.binding = uint32_t(b.definition.index);
        if (!program->storage_buffers.push(record)) {
            std::free(record.name);
            break;
        }
    }
    return program;
}

}  // namespace kri
