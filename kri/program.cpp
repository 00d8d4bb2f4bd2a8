// Shader and program records: stage sources with their named inputs and
// outputs, and the per-use instances of a program.
#include <new>

#include "kri/kri.h"

namespace kri {

namespace {

uint64_t fnv1a(std::string_view key) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

char* copy_string(std::string_view s) {
    auto* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = 0;
    return p;
}

}  // namespace

int shader_table_home(std::string_view key) { return (int)(fnv1a(key) & 15); }

bool shader_table_put(Shader_Table& table, std::string_view key, const Shader_InOut& value) {
    if (shader_table_find(table, key)) return false;
    const int home = shader_table_home(key);
    for (int probe = 0; probe < 16; ++probe) {
        const int slot = (home + probe) & 15;
        if (table.bits & (1u << slot)) continue;
        char* copy = copy_string(key);
        if (!copy) return false;
        table.keys[slot] = copy;
        table.values[slot] = value;
        table.bits |= 1u << slot;
        ++table.count;
        return true;
    }
    return false;
}

const Shader_InOut* shader_table_find(const Shader_Table& table, std::string_view key) {
    const int home = shader_table_home(key);
    for (int probe = 0; probe < 16; ++probe) {
        const int slot = (home + probe) & 15;
        if (!(table.bits & (1u << slot))) return nullptr;
        if (key == table.keys[slot]) return &table.values[slot];
    }
    return nullptr;
}

void shader_table_fini(Shader_Table& table) {
    for (int i = 0; i < 16; ++i)
        if (table.bits & (1u << i)) std::free(table.keys[i]);
    std::memset(&table, 0, sizeof(table));
}

bool shader_init(Shader& shader, Shader_Kind kind, std::string_view source, const Shader_Table* inputs,
                 const Shader_Table* outputs, const uint32_t* local_size) {
    std::memset(&shader, 0, sizeof(shader));
    shader.kind = kind;
    if ((shader.source = copy_string(source))) shader.source_length = (int64_t)source.size();
    const Shader_Table* given[2] = {inputs, outputs};
    Shader_Table* own[2] = {&shader.inputs, &shader.outputs};
    for (int t = 0; t < 2; ++t) {
        if (!given[t]) continue;
        for (int slot = 0; slot < 16; ++slot)
            if (given[t]->bits & (1u << slot))
                if (!shader_table_put(*own[t], given[t]->keys[slot], given[t]->values[slot])) return false;
    }
    if (local_size) {
        shader.has_local_size = true;
        for (int i = 0; i < 3; ++i) shader.local_size[i] = local_size[i];
    }
    return true;
}

void shader_fini(Shader& shader) {
    std::free(shader.source);
    shader.source = nullptr;
    shader.source_length = 0;
    shader_table_fini(shader.inputs);
    shader_table_fini(shader.outputs);
}

void program_fini(Program_Record& program) {
    shader_fini(program.shaders[0]);
    shader_fini(program.shaders[1]);
    for (Program_Instance& instance : program.instances)
        ::operator delete (instance.data, std::align_val_t{16}, std::nothrow);
    program.instances.release();
    for (Uniform_Record& u : program.uniforms) std::free(u.name);
    program.uniforms.release();
    for (Storage_Buffer_Record& b : program.storage_buffers) std::free(b.name);
    program.storage_buffers.release();
    program.registers.release();
}

int64_t allocate(const Program_Instance& key, Array<Program_Instance>& instances, Array<uint64_t>& indices) {
    indices.push(0);
    Program_Instance instance = key;
    instance.data = ::operator new (64, std::align_val_t{16}, std::nothrow);
    if (instance.data) std::memset(instance.data, 0, 64);
    const int64_t index = instances.length;
    if (!instances.push(instance)) {
        ::operator delete (instance.data, std::align_val_t{16}, std::nothrow);
        return -1;
    }
    return index;
}

Program_Record* program_create(Context& ctx, const Shader* stages, int stage_count, std::string_view name) {
    Pool& pool = ctx.pools[POOL_PROGRAM];
    auto* program = static_cast<Program_Record*>(pool_allocate(pool));
    if (!program) return nullptr;
    std::memset(static_cast<void*>(program), 0, (size_t)program_core_size);
    program->header.context = &ctx;
    program->header.creation_frame = (uint32_t)ctx.timer.total_frames;
    const size_t n = std::min(name.size(), sizeof(program->name) - 1);
    std::memcpy(program->name, name.data(), n);
    program->layout = stage_count == 2                                             ? Program_Layout::GRAPHICS
                      : stage_count == 1 && stages[0].kind == Shader_Kind::COMPUTE ? Program_Layout::COMPUTE
                                                                                   : Program_Layout::NONE;
    for (int i = 0; i < stage_count && i < 2; ++i) {
        const Shader& s = stages[i];
        if (!shader_init(program->shaders[i], s.kind,
                         std::string_view(s.source ? s.source : "", (size_t)s.source_length), &s.inputs, &s.outputs,
                         s.has_local_size ? s.local_size : nullptr)) {
            program_fini(*program);
            pool_free(pool, program);
            return nullptr;
        }
    }
    return program;
}

}  // namespace kri

namespace kri {

Promise_Record* promise_create(Context& ctx) {
    auto* promise = static_cast<Promise_Record*>(pool_allocate(ctx.pools[POOL_PROMISE]));
    if (promise) std::memset(static_cast<void*>(promise), 0, sizeof(Promise_Record));
    return promise;
}

bool program_submit(Context& ctx, Program_Record& program, Promise_Record* promise, Label label) {
    if (program.header.used.exchange(1)) return true;
    auto* command = static_cast<Initialize_Command*>(
        command_buffer_append(ctx.queue, Command_Kind::Initialize, sizeof(Initialize_Command), label));
    if (!command) return false;
    command->object = Resource{&program, Resource_Tag::Program};
    command->promise = promise;
    ++ctx.queue.counters[(int)Command_Kind::Initialize];
    return true;
}

}  // namespace kri
