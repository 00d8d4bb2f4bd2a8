#include "cindrova2/simulator_setup/simulator_setup_hash.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "base/hash.h"
#include "base/reflect.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/panic.h"

namespace cindrova2 {

namespace {

const char* kind_name(base::Type_Kind kind) {
    switch (kind) {
    case base::Type_Kind::Bool: return "Bool";
    case base::Type_Kind::Int: return "Int";
    case base::Type_Kind::Float: return "Float";
    case base::Type_Kind::String: return "String";
    case base::Type_Kind::Record: return "Record";
    case base::Type_Kind::Array: return "Array";
    case base::Type_Kind::Enum: return "Enum";
    case base::Type_Kind::Pointer: return "Pointer";
    case base::Type_Kind::Named: return "Named";
    case base::Type_Kind::Opaque: return "Opaque";
    case base::Type_Kind::Vector: return "Vector";
    case base::Type_Kind::Union: return "Union";
    case base::Type_Kind::Map: return "Map";
    }
    return "Invalid";
}

// One leaf of the walk through the records' declarations: numbers,
// enumerations and bools mix their bytes, strings their text; a null
// reference mixes as eight zero bytes and an untyped pointer mixes the
// address at which it is stored; a map's pair XORs in its key's hash before
// its value is walked. Anything else (a value carried without a declaration,
// a union with no payload) is a record built wrongly: the program stops.
void mix_leaf(void* user, base::Type_Id type, const void* at) {
    uint64_t& h = *static_cast<uint64_t*>(user);
    switch (type->kind) {
    case base::Type_Kind::Bool:
    case base::Type_Kind::Int:
    case base::Type_Kind::Float:
    case base::Type_Kind::Enum: h = base::fnv1_64(at, size_t(type->size), h); return;
    case base::Type_Kind::String: {
        const std::string& text = *static_cast<const std::string*>(at);
        h = base::fnv1_64(text.data(), text.size(), h);
        return;
    }
    case base::Type_Kind::Pointer:
        if (type->elem) {
            h *= FNV_PRIME_POW8;
        } else {
            const uint64_t address = reinterpret_cast<uintptr_t>(at);
            h = base::fnv1_64(&address, sizeof address, h);
        }
        return;
    case base::Type_Kind::Map: {
        uint64_t key_hash = 0;
        std::memcpy(&key_hash, at, sizeof key_hash);
        h ^= key_hash;
        return;
    }
    default: break;
    }
    cindrova_simulator::panic(("Unhandled type: " + std::string(kind_name(type->kind)) + "\n").c_str());
}

}  // namespace

void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx, base::Type_Id type, const void* value) {
    base::Walk_Rules rules;
    rules.skip_fields = base::FIELD_NO_HASH;
    rules.through_pointers = true;
    rules.through_maps = true;
    rules.opaque_leaves = true;
    base::walk_leaves(type, value, &mix_leaf, &ctx->hashes[0], rules);
}

void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::Simulation_Context& value) {
    simulator_hash_update_with_type_info(ctx, base::type_of<std::remove_cvref_t<decltype(value)>>(), &value);
}
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::Shading_Context& value) {
    simulator_hash_update_with_type_info(ctx, base::type_of<std::remove_cvref_t<decltype(value)>>(), &value);
}
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::GPU_Particles_Context& value) {
    simulator_hash_update_with_type_info(ctx, base::type_of<std::remove_cvref_t<decltype(value)>>(), &value);
}

void hash_simulation_settings(cindrova_simulator::Context* ctx, double project_time) {
    cindrova_simulator::Simulation_Context& sc = ctx->sim_ctx;
    const int64_t oddness = sc.frame_oddness;
    const int32_t post_oddness = sc.uniforms_postprocess.frame_oddness;
    const int32_t ray_oddness = sc.uniforms_raymarch.frame_oddness;
    sc.frame_oddness = 0;
    sc.uniforms_postprocess.frame_oddness = 0;
    sc.uniforms_raymarch.frame_oddness = 0;
    simulator_hash_update_with_type_info(ctx, sc);
    simulator_hash_update_with_type_info(ctx, ctx->shading_ctx);
    simulator_hash_update_with_type_info(ctx, ctx->gpu_particles_ctx);
    sc.frame_oddness = oddness;
    sc.uniforms_postprocess.frame_oddness = post_oddness;
    sc.uniforms_raymarch.frame_oddness = ray_oddness;
    uint8_t time_bytes[8];
    std::memcpy(time_bytes, &project_time, sizeof time_bytes);   // little-endian host: least significant first
    ctx->hashes[0] = base::fnv1_64(time_bytes, sizeof time_bytes, ctx->hashes[0]);
}

}  // namespace cindrova2
