#include "cindrova2/simulator_setup/simulator_setup_hash.h"

#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "base/hash.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/simulator/panic.h"

namespace cindrova_simulator {

namespace {

template <class T> struct is_std_vector : std::false_type {};
template <class T, class A> struct is_std_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_std_array : std::false_type {};
template <class T, size_t N> struct is_std_array<std::array<T, N>> : std::true_type {};

struct Hasher {
    uint64_t h;

    void bytes(const void* data, size_t size) { h = base::fnv1_64(data, size, h); }
    // An untyped pointer mixes the address at which it is stored.
    void untyped_pointer(const void* at) {
        const uint64_t address = reinterpret_cast<uintptr_t>(at);
        bytes(&address, sizeof address);
    }

    template <class T> void operator()(const T& v);
};

// The records of the context, one procedure each.
#include "cindrova2/simulator_setup/simulator_setup_hash_walk.inc"

#define CINDROVA_HASH_FIELD(type, name) h(v.name);
void walk(Hasher& h, const Uniforms_Raymarch& v) { CINDROVA_UNIFORMS_RAYMARCH(CINDROVA_HASH_FIELD) }
void walk(Hasher& h, const Uniforms_Postprocess& v) { CINDROVA_UNIFORMS_POSTPROCESS(CINDROVA_HASH_FIELD) }
void walk(Hasher& h, const Uniforms_Postprocess_Secondary& v) {
    CINDROVA_UNIFORMS_POSTPROCESS_SECONDARY(CINDROVA_HASH_FIELD)
}
void walk(Hasher& h, const Uniforms_Masking& v) { CINDROVA_UNIFORMS_MASKING(CINDROVA_HASH_FIELD) }
void walk(Hasher& h, const Uniforms_Advect_Collider& v) { CINDROVA_UNIFORMS_ADVECT_COLLIDER(CINDROVA_HASH_FIELD) }
void walk(Hasher& h, const Uniforms_Advect_Emitter& v) { CINDROVA_UNIFORMS_ADVECT_EMITTER(CINDROVA_HASH_FIELD) }
void walk(Hasher& h, const Uniforms_Advect_Simulation& v) { CINDROVA_UNIFORMS_ADVECT_SIMULATION(CINDROVA_HASH_FIELD) }
#undef CINDROVA_HASH_FIELD
void walk(Hasher& h, const Uniforms_Colliders& v) {
    h(v.collider);
    h(v.colliderCount);
}
void walk(Hasher& h, const Uniforms_Gradients& v) { h(v.gradient_flags); }
void walk(Hasher& h, const Uniforms_Advect_Limited& v) {
    h(v.emitter);
    h(v.emitterCount);
}
void walk(Hasher& h, const Uniforms_Advect& v) {
    h(v.sim);
    h(v.emitter);
    h(v.emitterCount);
}

// The active variant of a light; a light without one is a programming error.
void walk(Hasher& h, const Light_Data& v) {
    switch (v.tag) {
    case 1: h(v.point); break;
    case 2: h(v.directional); break;
    case 3: h(v.ambient); break;
    case 4: h(v.spot); break;
    default: panic("Unhandled type: Union\n");
    }
}

// Of a model only what describes the picture counts; the upload bookkeeping,
// meshes, bones and their matrices are GPU-side state.
void walk(Hasher& h, const Model& v) { h(v.skeleton_frames); }

template <class T> void Hasher::operator()(const T& v) {
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        bytes(&v, sizeof v);
    } else if constexpr (std::is_array_v<T> || is_std_array<T>::value) {
        for (const auto& e : v) (*this)(e);
    } else if constexpr (std::is_same_v<T, std::string>) {
        bytes(v.data(), v.size());
    } else if constexpr (is_std_vector<T>::value) {
        if constexpr (std::is_same_v<typename T::value_type, bool>) {
            for (bool e : v) (*this)(e);
        } else {
            for (const auto& e : v) (*this)(e);
        }
    } else if constexpr (std::is_pointer_v<T>) {
        if (!v)
            h *= cindrova2::FNV_PRIME_POW8;
        else
            (*this)(*v);
    } else {
        walk(*this, v);
    }
}

}  // namespace

void hash_record(Context* ctx, const Simulation_Context& v) {
    Hasher h{ctx->hashes[0]};
    h(v);
    ctx->hashes[0] = h.h;
}
void hash_record(Context* ctx, const Shading_Context& v) {
    Hasher h{ctx->hashes[0]};
    h(v);
    ctx->hashes[0] = h.h;
}
void hash_record(Context* ctx, const GPU_Particles_Context& v) {
    Hasher h{ctx->hashes[0]};
    h(v);
    ctx->hashes[0] = h.h;
}

}  // namespace cindrova_simulator

namespace cindrova2 {

void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::Simulation_Context& value) {
    cindrova_simulator::hash_record(ctx, value);
}
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::Shading_Context& value) {
    cindrova_simulator::hash_record(ctx, value);
}
void simulator_hash_update_with_type_info(cindrova_simulator::Context* ctx,
                                          const cindrova_simulator::GPU_Particles_Context& value) {
    cindrova_simulator::hash_record(ctx, value);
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
