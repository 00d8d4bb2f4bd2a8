#pragma once
// Setting program uniforms by their shader-side name. Each setter makes the
// program current when it is not (the context's bind cache), looks the name up
// in the program's uniform map and skips, without a message, names the
// program does not have.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/uniform_blocks.h"

namespace cindrova_simulator {

struct Context;

// What the setters were given while a watch is installed, once per program
// and name: whether every call of that name came as a field of a record sent
// whole (the ray-march, post-process, masking, emitter and collider records,
// which each program reads a part of) and whether the program has the name
// as an active uniform (one the driver kept because a code path reads it).
// An entry without a linked program is not watched.
struct Uniform_Send {
    bool record = true;
    bool active = false;
};
using Uniform_Sends = std::map<std::pair<Program_Type, std::string>, Uniform_Send, std::less<>>;
// Installs the list the setters fill (nullptr ends the watch). One watch at
// a time, on the thread that renders.
void watch_uniform_sends(Uniform_Sends* sends);

void set_uniform_1f(Context& ctx, Program_Type program, std::string_view name, float v);
void set_uniform_2f(Context& ctx, Program_Type program, std::string_view name, const float v[2]);
void set_uniform_3f(Context& ctx, Program_Type program, std::string_view name, const float v[3]);
void set_uniform_4f(Context& ctx, Program_Type program, std::string_view name, const float v[4]);
void set_uniform_1i(Context& ctx, Program_Type program, std::string_view name, int32_t v);
void set_uniform_2i(Context& ctx, Program_Type program, std::string_view name, const int32_t v[2]);
void set_uniform_3i(Context& ctx, Program_Type program, std::string_view name, const int32_t v[3]);
// A chain's size, each value passed unchanged as a signed integer.
void set_uniform_3i_size(Context& ctx, Program_Type program, std::string_view name, const uint32_t v[3]);
void set_uniform_4i(Context& ctx, Program_Type program, std::string_view name, const int32_t v[4]);
void set_uniform_1ui(Context& ctx, Program_Type program, std::string_view name, uint32_t v);
void set_uniform_3ui(Context& ctx, Program_Type program, std::string_view name, const uint32_t v[3]);
void set_uniform_4ui(Context& ctx, Program_Type program, std::string_view name, const uint32_t v[4]);
// `count` vec4 elements from the element the name gives ("name[0]" for a whole array).
void set_uniform_4f_array(Context& ctx, Program_Type program, std::string_view name, int count, const float* v);
void set_uniform_bool(Context& ctx, Program_Type program, std::string_view name, bool v);
// 16 values in their stored order, not transposed.
void set_uniform_mat4(Context& ctx, Program_Type program, std::string_view name, const float m[4][4]);

// The advection block: the simulation names ("sim_dt", ...), the fields of
// emitter slots 0 to emitterCount - 1 and "emitterCount".
void set_uniforms_advect(Context& ctx, Program_Type program, const Uniforms_Advect& block);
// The 30 fields of one emitter slot as "emitter[i].<field>".
void set_uniforms_advect_emitter(Context& ctx, Program_Type program, int i, const Uniforms_Advect_Emitter& e);

// Sends every named field of a record (described by its field table) under
// prefix + the field's name, each with the setter of its kind; a [4][4]
// field goes as the array of four vec4s from "name[0]" (the name the
// driver reports for the array).
void set_uniforms_fields(Context& ctx, Program_Type program, const void* record, std::span<const Uniform_Field> fields,
                         std::string_view prefix = {});

// The render and masking blocks under their fields' own names.
void set_uniforms_raymarch(Context& ctx, Program_Type program, const Uniforms_Raymarch& block);
void set_uniforms_postprocess(Context& ctx, Program_Type program, const Uniforms_Postprocess& block);
void set_uniforms_postprocess_secondary(Context& ctx, Program_Type program, const Uniforms_Postprocess_Secondary& block);
void set_uniforms_masking(Context& ctx, Program_Type program, const Uniforms_Masking& block);
// Colliders 0 to colliderCount - 1 as "collider[k].<field>", then "colliderCount".
void set_uniforms_colliders(Context& ctx, Program_Type program, const Uniforms_Colliders& block);
// The flames' colouring fields of the ray-march record, from
// flames_remap_offset to blackbody_scale, for the programs that colour flames
// outside the ray-march.
void set_uniforms_flames_coloring(Context& ctx, Program_Type program, const Uniforms_Raymarch& rm);
void set_uniforms_gradients(Context& ctx, Program_Type program, const Uniforms_Gradients& block);

}  // namespace cindrova_simulator
