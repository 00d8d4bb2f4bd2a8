#include "cindrova2/simulator/uniform_blocks.h"

#include <string_view>
#include <type_traits>

namespace cindrova_simulator {

namespace {

template <typename T>
constexpr Uniform_Field_Kind kind_of() {
    if constexpr (std::is_same_v<T, float>) return Uniform_Field_Kind::F32;
    else if constexpr (std::is_same_v<T, int32_t>) return Uniform_Field_Kind::I32;
    else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, Render_Layer>) return Uniform_Field_Kind::U32;
    else if constexpr (std::is_same_v<T, bool>) return Uniform_Field_Kind::Bool;
    else if constexpr (std::is_same_v<T, f32x3>) return Uniform_Field_Kind::F32x3;
    else if constexpr (std::is_same_v<T, f32x4>) return Uniform_Field_Kind::F32x4;
    else if constexpr (std::is_same_v<T, f32x4x4>) return Uniform_Field_Kind::F32x4x4;
    else if constexpr (std::is_same_v<T, i32x3>) return Uniform_Field_Kind::I32x3;
    else if constexpr (std::is_same_v<T, i32x4>) return Uniform_Field_Kind::I32x4;
    else static_assert(sizeof(T) == 0, "no uniform kind for this type");
}

}  // namespace

// The tables take offsetof of every field: the blocks are plain standard-layout
// records, so it is defined for each of them.
static_assert(std::is_standard_layout_v<Uniforms_Raymarch> && std::is_standard_layout_v<Uniforms_Postprocess> &&
              std::is_standard_layout_v<Uniforms_Postprocess_Secondary> && std::is_standard_layout_v<Uniforms_Masking> &&
              std::is_standard_layout_v<Uniforms_Advect_Collider> && std::is_standard_layout_v<Uniforms_Advect_Emitter> &&
              std::is_standard_layout_v<Uniforms_Advect_Simulation>);

// b32 and uint32_t are the same C++ type; the fields declared b32 are told
// apart by name below.
#define CINDROVA_FIELD_ROW(S, type, name) \
    {#name[0] == '_' ? "" : #name, offsetof(S, name), kind_of<type>()},

#define CINDROVA_FIELD_TABLE(function, S, LIST)                                    \
    std::span<const Uniform_Field> function() {                                    \
        static const Uniform_Field fields[] = {LIST(ROW_##S)};                     \
        return fields;                                                             \
    }

#define ROW_Uniforms_Raymarch(type, name) CINDROVA_FIELD_ROW(Uniforms_Raymarch, type, name)
#define ROW_Uniforms_Postprocess(type, name) CINDROVA_FIELD_ROW(Uniforms_Postprocess, type, name)
#define ROW_Uniforms_Postprocess_Secondary(type, name) CINDROVA_FIELD_ROW(Uniforms_Postprocess_Secondary, type, name)
#define ROW_Uniforms_Advect_Collider(type, name) CINDROVA_FIELD_ROW(Uniforms_Advect_Collider, type, name)
#define ROW_Uniforms_Advect_Emitter(type, name) CINDROVA_FIELD_ROW(Uniforms_Advect_Emitter, type, name)
#define ROW_Uniforms_Advect_Simulation(type, name) CINDROVA_FIELD_ROW(Uniforms_Advect_Simulation, type, name)
#define ROW_Uniforms_Masking(type, name) \
    {#name, offsetof(Uniforms_Masking, name), std::string_view(#type) == "b32" ? Uniform_Field_Kind::Bool32 : kind_of<type>()},

CINDROVA_FIELD_TABLE(uniforms_raymarch_fields, Uniforms_Raymarch, CINDROVA_UNIFORMS_RAYMARCH)
CINDROVA_FIELD_TABLE(uniforms_postprocess_fields, Uniforms_Postprocess, CINDROVA_UNIFORMS_POSTPROCESS)
CINDROVA_FIELD_TABLE(uniforms_postprocess_secondary_fields, Uniforms_Postprocess_Secondary, CINDROVA_UNIFORMS_POSTPROCESS_SECONDARY)
CINDROVA_FIELD_TABLE(uniforms_masking_fields, Uniforms_Masking, CINDROVA_UNIFORMS_MASKING)
CINDROVA_FIELD_TABLE(uniforms_advect_collider_fields, Uniforms_Advect_Collider, CINDROVA_UNIFORMS_ADVECT_COLLIDER)
CINDROVA_FIELD_TABLE(uniforms_advect_emitter_fields, Uniforms_Advect_Emitter, CINDROVA_UNIFORMS_ADVECT_EMITTER)
CINDROVA_FIELD_TABLE(uniforms_advect_simulation_fields, Uniforms_Advect_Simulation, CINDROVA_UNIFORMS_ADVECT_SIMULATION)

}  // namespace cindrova_simulator
