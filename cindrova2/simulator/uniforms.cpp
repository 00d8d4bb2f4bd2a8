#include "cindrova2/simulator/uniforms.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"

namespace cindrova_simulator {

namespace {

Uniform_Sends* watched = nullptr;
// Above 0 while a whole record is being sent.
int record_depth = 0;

struct Record_Scope {
    Record_Scope() { record_depth++; }
    ~Record_Scope() { record_depth--; }
};

void note_send(Program_Type program, std::string_view name, bool active) {
    auto key = std::make_pair(program, std::string(name));
    auto [it, added] = watched->try_emplace(std::move(key));
    if (record_depth == 0) it->second.record = false;
    it->second.active = active;
}

// Makes the program current when it is not; answers the location of `name`,
// or -1 when the entry has no program or the program lacks the name.
int32_t prepare(Context& ctx, Program_Type program, std::string_view name) {
    const Program& entry = ctx.programs[size_t(program)];
    Handle h = program_handle(entry);
    if (h != ctx.current_bound_program) {
        gl::glUseProgram(GLuint(h));
        ctx.current_bound_program = h;
    }
    const Uniform_Map* uniforms = program_uniforms(entry);
    if (!uniforms) return -1;
    auto it = uniforms->find(name);
    if (watched && h != 0) {
        // Read when the program reads it for some scene: a variant
        // specialized to this one leaves out what its features do not use,
        // and one may read names of its own (a light array of a pass that
        // the general program runs once per light).
        const Uniform_Map* general = general_uniforms(ctx, program);
        note_send(program, name, it != uniforms->end() || (general && general->find(name) != general->end()));
    }
    if (it == uniforms->end()) return -1;
    return it->second.location;
}

}  // namespace

void watch_uniform_sends(Uniform_Sends* sends) { watched = sends; }

#define CINDROVA_SETTER(signature, call)                                            \
    void signature {                                                                \
        int32_t location = prepare(ctx, program, name);                             \
        if (location < 0) return;                                                   \
        call;                                                                       \
    }

CINDROVA_SETTER(set_uniform_1f(Context& ctx, Program_Type program, std::string_view name, float v),
                gl::glUniform1f(location, v))
CINDROVA_SETTER(set_uniform_2f(Context& ctx, Program_Type program, std::string_view name, const float v[2]),
                gl::glUniform2f(location, v[0], v[1]))
CINDROVA_SETTER(set_uniform_3f(Context& ctx, Program_Type program, std::string_view name, const float v[3]),
                gl::glUniform3f(location, v[0], v[1], v[2]))
CINDROVA_SETTER(set_uniform_4f(Context& ctx, Program_Type program, std::string_view name, const float v[4]),
                gl::glUniform4f(location, v[0], v[1], v[2], v[3]))
CINDROVA_SETTER(set_uniform_1i(Context& ctx, Program_Type program, std::string_view name, int32_t v),
                gl::glUniform1i(location, v))
CINDROVA_SETTER(set_uniform_2i(Context& ctx, Program_Type program, std::string_view name, const int32_t v[2]),
                gl::glUniform2i(location, v[0], v[1]))
CINDROVA_SETTER(set_uniform_3i(Context& ctx, Program_Type program, std::string_view name, const int32_t v[3]),
                gl::glUniform3i(location, v[0], v[1], v[2]))
CINDROVA_SETTER(set_uniform_3i_size(Context& ctx, Program_Type program, std::string_view name, const uint32_t v[3]),
                gl::glUniform3i(location, GLint(v[0]), GLint(v[1]), GLint(v[2])))
CINDROVA_SETTER(set_uniform_4i(Context& ctx, Program_Type program, std::string_view name, const int32_t v[4]),
                gl::glUniform4i(location, v[0], v[1], v[2], v[3]))
CINDROVA_SETTER(set_uniform_1ui(Context& ctx, Program_Type program, std::string_view name, uint32_t v),
                gl::glUniform1ui(location, v))
CINDROVA_SETTER(set_uniform_3ui(Context& ctx, Program_Type program, std::string_view name, const uint32_t v[3]),
                gl::glUniform3ui(location, v[0], v[1], v[2]))
CINDROVA_SETTER(set_uniform_4ui(Context& ctx, Program_Type program, std::string_view name, const uint32_t v[4]),
                gl::glUniform4ui(location, v[0], v[1], v[2], v[3]))
CINDROVA_SETTER(set_uniform_4f_array(Context& ctx, Program_Type program, std::string_view name, int count,
                                     const float* v),
                gl::glUniform4fv(location, count, v))
CINDROVA_SETTER(set_uniform_bool(Context& ctx, Program_Type program, std::string_view name, bool v),
                gl::glUniform1i(location, v ? 1 : 0))
CINDROVA_SETTER(set_uniform_mat4(Context& ctx, Program_Type program, std::string_view name, const float m[4][4]),
                gl::glUniformMatrix4fv(location, 1, GL_FALSE, &m[0][0]))

#undef CINDROVA_SETTER

void set_uniforms_advect(Context& ctx, Program_Type p, const Uniforms_Advect& block) {
    const Uniforms_Advect_Simulation& s = block.sim;
    set_uniform_3i(ctx, p, "sim_num_voxels", s.num_voxels);
    set_uniform_1f(ctx, p, "sim_dt", s.dt);
    set_uniform_1f(ctx, p, "sim_buoyancy", s.buoyancy);
    set_uniform_1f(ctx, p, "sim_smoke_weight", s.smoke_weight);
    set_uniform_1f(ctx, p, "sim_force_tightness", s.force_tightness);
    set_uniform_1f(ctx, p, "sim_fuel_weight", s.fuel_weight);
    set_uniform_1i(ctx, p, "sim_mask_shape", s.mask_shape);
    set_uniform_1f(ctx, p, "sim_mask_intensity", s.mask_intensity);
    set_uniform_1f(ctx, p, "sim_extinction_smoke_temperature", s.extinction_smoke_temperature);
    set_uniform_1f(ctx, p, "sim_extinction_flames_loss", s.extinction_flames_loss);
    set_uniform_1f(ctx, p, "sim_extinction_smoke_gain", s.extinction_smoke_gain);
    set_uniform_1f(ctx, p, "sim_combustion_flames_gain", s.combustion_flames_gain);
    set_uniform_1f(ctx, p, "sim_combustion_temperature_gain", s.combustion_temperature_gain);
    set_uniform_1f(ctx, p, "sim_combustion_fuel_loss", s.combustion_fuel_loss);
    set_uniform_1f(ctx, p, "sim_combustion_ignition_temperature", s.combustion_ignition_temperature);
    set_uniform_1f(ctx, p, "sim_smoke_dissipation", s.smoke_dissipation);
    set_uniform_1f(ctx, p, "sim_flames_dissipation", s.flames_dissipation);
    set_uniform_1f(ctx, p, "sim_combustion_gas_release", s.combustion_gas_release);
    set_uniform_1f(ctx, p, "sim_temperature_cooling", s.temperature_cooling);
    set_uniform_1f(ctx, p, "sim_fuel_OIF", s.fuel_OIF);
    set_uniform_1f(ctx, p, "sim_mask_distance", s.mask_distance);
    set_uniform_3f(ctx, p, "sim_advection_offset", s.advection_offset);
    set_uniform_1f(ctx, p, "sim_overall_gravity", s.overall_gravity);
    set_uniform_1f(ctx, p, "sim_force_dissipation_rate", s.force_dissipation_rate);
    set_uniform_1f(ctx, p, "sim_fuel_dissipation", s.fuel_dissipation);
    set_uniform_1f(ctx, p, "sim_fuel_dissipation_rate", s.fuel_dissipation_rate);
    set_uniform_1f(ctx, p, "sim_smoke_dissipation_rate", s.smoke_dissipation_rate);
    set_uniform_1f(ctx, p, "sim_flames_dissipation_rate", s.flames_dissipation_rate);
    set_uniform_1f(ctx, p, "sim_shredding_threshold_width", s.shredding_threshold_width);
    set_uniform_3f(ctx, p, "sim_wind_direction", s.wind_direction);
    set_uniform_1f(ctx, p, "sim_wind_speed", s.wind_speed);
    set_uniform_1f(ctx, p, "sim_wind_chaos", s.wind_chaos);
    set_uniform_1f(ctx, p, "sim_shredding_intensity", s.shredding_intensity);
    set_uniform_1f(ctx, p, "sim_shredding_temp_threshold", s.shredding_temp_threshold);
    set_uniform_3f(ctx, p, "sim_wind_randomization", s.wind_randomization);
    set_uniform_1f(ctx, p, "sim_combustion_prog_combustion", s.combustion_prog_combustion);
    set_uniform_1f(ctx, p, "sim_combustion_prog_extinction", s.combustion_prog_extinction);
    set_uniform_1i(ctx, p, "sim_start_forces", s.start_forces);
    set_uniform_1i(ctx, p, "sim_num_forces", s.num_forces);
    set_uniform_1f(ctx, p, "sim_flames_oxygen_weight", s.flames_oxygen_weight);
    set_uniform_1ui(ctx, p, "sim_flags", s.flags);
    // The count is read again after every slot; its writer keeps it at most 8.
    Record_Scope in_record;
    for (int i = 0; i < block.emitterCount && i < 8; i++) set_uniforms_advect_emitter(ctx, p, i, block.emitter[i]);
    set_uniform_1i(ctx, p, "emitterCount", block.emitterCount);
}

void set_uniforms_advect_emitter(Context& ctx, Program_Type p, int i, const Uniforms_Advect_Emitter& e) {
    Record_Scope in_record;
    auto name = [i](const char* field) { return base::format("emitter[%d].%s", i, field); };
#define F32(field) set_uniform_1f(ctx, p, name(#field), e.field);
#define I32(field) set_uniform_1i(ctx, p, name(#field), e.field);
#define V3(field) set_uniform_3f(ctx, p, name(#field), e.field);
    F32(emit_pulse_cycle) F32(temperature_strength) F32(fuel_strength) F32(smoke_strength) F32(fuel_max)
    F32(smoke_max) F32(temperature_max) F32(fuel_rate) F32(smoke_rate) F32(temperature_rate)
    V3(smoke_primary_color) F32(fuel_tightness) F32(emit_active) F32(smoke_tightness) F32(emission_smoothness)
    F32(emit_pulse_active)
    F32(temperature_tightness) F32(divergence_rate) F32(velocity_transfer) I32(start_shapes) I32(num_shapes)
    I32(start_forces) I32(num_forces) F32(divergence_rnd_scale) F32(divergence_rnd_intensity)
    I32(divergence_rnd_seed) F32(divergence_rnd_speed) V3(emitter_albedo) V3(emitter_emissive)
    set_uniform_1ui(ctx, p, name("flags"), e.flags);
#undef F32
#undef I32
#undef V3
}

void set_uniforms_fields(Context& ctx, Program_Type p, const void* record, std::span<const Uniform_Field> fields,
                         std::string_view prefix) {
    Record_Scope in_record;
    const auto* base = static_cast<const unsigned char*>(record);
    std::string name;
    for (const Uniform_Field& f : fields) {
        if (!*f.name) continue;
        name.assign(prefix);
        name += f.name;
        const unsigned char* at = base + f.offset;
        auto f32 = [at](int i = 0) {
            float v;
            std::memcpy(&v, at + 4 * i, 4);
            return v;
        };
        switch (f.kind) {
        case Uniform_Field_Kind::F32: set_uniform_1f(ctx, p, name, f32()); break;
        case Uniform_Field_Kind::I32: {
            int32_t v;
            std::memcpy(&v, at, 4);
            set_uniform_1i(ctx, p, name, v);
            break;
        }
        case Uniform_Field_Kind::U32: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            set_uniform_1ui(ctx, p, name, v);
            break;
        }
        case Uniform_Field_Kind::Bool: set_uniform_bool(ctx, p, name, *at != 0); break;
        case Uniform_Field_Kind::Bool32: {
            uint32_t v;
            std::memcpy(&v, at, 4);
            set_uniform_bool(ctx, p, name, v != 0);
            break;
        }
        case Uniform_Field_Kind::F32x3: {
            float v[3] = {f32(0), f32(1), f32(2)};
            set_uniform_3f(ctx, p, name, v);
            break;
        }
        case Uniform_Field_Kind::F32x4: {
            float v[4] = {f32(0), f32(1), f32(2), f32(3)};
            set_uniform_4f(ctx, p, name, v);
            break;
        }
        case Uniform_Field_Kind::F32x4x4: {
            float v[16];
            std::memcpy(v, at, sizeof v);
            set_uniform_4f_array(ctx, p, name + "[0]", 4, v);
            break;
        }
        case Uniform_Field_Kind::I32x3:
        case Uniform_Field_Kind::I32x4: {
            int32_t v[4] = {};
            std::memcpy(v, at, f.kind == Uniform_Field_Kind::I32x3 ? 12 : 16);
            if (f.kind == Uniform_Field_Kind::I32x3)
                set_uniform_3i(ctx, p, name, v);
            else
                set_uniform_4i(ctx, p, name, v);
            break;
        }
        }
    }
}

void set_uniforms_raymarch(Context& ctx, Program_Type p, const Uniforms_Raymarch& block) {
    // unlit_mode is never sent: unlit rendering is a program of its own, and a
    // program that declares the flag keeps its default (false).
    for (const Uniform_Field& f : uniforms_raymarch_fields())
        if (std::strcmp(f.name, "unlit_mode") != 0) set_uniforms_fields(ctx, p, &block, std::span(&f, 1));
}

void set_uniforms_postprocess(Context& ctx, Program_Type p, const Uniforms_Postprocess& block) {
    set_uniforms_fields(ctx, p, &block, uniforms_postprocess_fields());
}

void set_uniforms_postprocess_secondary(Context& ctx, Program_Type p, const Uniforms_Postprocess_Secondary& block) {
    set_uniforms_fields(ctx, p, &block, uniforms_postprocess_secondary_fields());
}

void set_uniforms_masking(Context& ctx, Program_Type p, const Uniforms_Masking& block) {
    set_uniforms_fields(ctx, p, &block, uniforms_masking_fields());
}

void set_uniforms_colliders(Context& ctx, Program_Type p, const Uniforms_Colliders& block) {
    // The record holds eight colliders: a larger count sends eight, so that
    // neither this loop nor a shader's loop over the count reads past them.
    const int32_t count = std::min<int32_t>(block.colliderCount, 8);
    Record_Scope in_record;
    for (int k = 0; k < count; k++) {
        const Uniforms_Advect_Collider& c = block.collider[k];
        auto name = [k](const char* field) { return base::format("collider[%d].%s", k, field); };
        set_uniform_1i(ctx, p, name("start_shapes"), c.start_shapes);
        set_uniform_1i(ctx, p, name("num_shapes"), c.num_shapes);
        set_uniform_3f(ctx, p, name("collider_albedo"), c.collider_albedo);
        set_uniform_3f(ctx, p, name("collider_emissive"), c.collider_emissive);
        set_uniform_1f(ctx, p, name("velocity_transfer_volume"), c.velocity_transfer_volume);
        set_uniform_1f(ctx, p, name("velocity_transfer_particle"), c.velocity_transfer_particle);
        set_uniform_1f(ctx, p, name("collider_active"), c.collider_active);
        set_uniform_1ui(ctx, p, name("flags"), c.flags);
    }
    set_uniform_1i(ctx, p, "colliderCount", count);
}

void set_uniforms_flames_coloring(Context& ctx, Program_Type p, const Uniforms_Raymarch& rm) {
    Record_Scope in_record;
    set_uniform_1f(ctx, p, "flames_remap_offset", rm.flames_remap_offset);
    set_uniform_1f(ctx, p, "flames_remap_scale", rm.flames_remap_scale);
    set_uniform_1f(ctx, p, "flames_remap_ramp", rm.flames_remap_ramp);
    set_uniform_bool(ctx, p, "flames_remap_clamp", rm.flames_remap_clamp);
    set_uniform_4f(ctx, p, "flames_Ramp_color", rm.flames_Ramp_color);
    set_uniform_1i(ctx, p, "flames_coloring_source", rm.flames_coloring_source);
    set_uniform_1f(ctx, p, "flames_masking_by_flames", rm.flames_masking_by_flames);
    set_uniform_1f(ctx, p, "flames_masking_by_density", rm.flames_masking_by_density);
    set_uniform_1f(ctx, p, "flames_R_ramp", rm.flames_R_ramp);
    set_uniform_1f(ctx, p, "flames_G_ramp", rm.flames_G_ramp);
    set_uniform_1f(ctx, p, "flames_B_ramp", rm.flames_B_ramp);
    set_uniform_1f(ctx, p, "blackbody_scale", rm.blackbody_scale);
}

void set_uniforms_gradients(Context& ctx, Program_Type p, const Uniforms_Gradients& block) {
    Record_Scope in_record;
    set_uniform_1ui(ctx, p, "gradient_flags", block.gradient_flags);
}

}  // namespace cindrova_simulator
