#include "cindrova2/simulator/simulator_run_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/gl/gl.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/reflect.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using TN = Texture_Name;
using PT = Program_Type;

constexpr double DEG = 3.14159265358979323846 / 180.0;

// The work groups of the first scattering mip from which it blurs in a
// dispatch of its own (enough to keep every thread busy).
constexpr uint64_t SCATTERING_BLUR_FIRST_LEVEL_APART = 64;

// After a pass: the passes after it fetch what it stored, and store where it
// fetched or stored (their stores wait for its accesses behind the image bit).
void fetch_barrier() { gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

const Texture_Swap_Chain& chain(Context& ctx, TN name) { return ctx.textures[size_t(name)]; }

// Dispatches `program` over the size of a texture, then the texture-fetch barrier.
void dispatch_over(Context& ctx, PT program, const uint32_t size[3]) {
    dispatch_program(ctx, program, size[0], size[1], size[2]);
    fetch_barrier();
}

// Dispatches `program` over the first mip's tiles that the particles'
// injections listed, after their atomics on the list, then the
// texture-fetch barrier.
void dispatch_over_particle_tiles(Context& ctx, PT program, const GPU_Particles_Context& gp) {
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, gp.ssbo_particle_tiles);
    gl::glMemoryBarrier(GL_COMMAND_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    dispatch_indirect(ctx, program, gp.ssbo_particle_tiles, 0);
    fetch_barrier();
}

// The lighting grid: the light volume's size divided by the quality multiplier.
void lighting_extent(Context& ctx, uint32_t out[3]) {
    const Texture_Swap_Chain& shadow = chain(ctx, TN::Shadow);
    uint32_t q = uint32_t(std::max(ctx.sim_ctx.lighting_quality_multiplier, 1));
    for (int i = 0; i < 3; i++) out[i] = shadow.size[i] / q;
}

// The depth rule of the shape-evaluating mip programs: the larger of the two stacks.
PT mip_depth_program(const Simulation_Context& sim, PT family_2) {
    int64_t d = std::max(sim.uniforms_distance_ops_max_depth, sim.uniforms_distance_ops_colliders_max_depth);
    return depth_program(family_2, d);
}

bool skybox_has_sun(const Shading_Context& sh) { return sh.skybox_data.has_sun; }

float shapes_shadowing(const Context& ctx) {
    return ctx.sim_ctx.capture_data.shapes_cast_shadows
               ? percent_to_fraction(ctx.shading_ctx.shapes_shadowing_intensity)
               : 0.0f;
}

// Whether a lit particle emitter puts its particles' occlusion into the first mip.
bool particles_inject_occlusion(const Simulation_Context& sim) {
    return std::any_of(
        sim.particles_emitters_data.begin(), sim.particles_emitters_data.end(),
        [](const Particles_Emitter_Data& e) { return e.part_inject_occlusion && e.part_type == Particle_Type::Lit; });
}

// Whether the list of the particles' tiles is the accumulation grid's.
bool particle_tiles_listed(const GPU_Particles_Context& gp) {
    return gp.ssbo_particle_tiles != 0 &&
           gp.particle_tiles_bytes == 4 * (4 + 2 * particle_tile_count(gp.ssbo_accumulation_size));
}

// Which shapes the first mip takes in: the colliders that emit light or
// cast shadows, and the emitters that cast shadows where the shapes shadow
// at all.
struct Mip_Shapes {
    bool light_colliders = false;   // emitting light or casting shadows
    bool shadow_colliders = false;  // casting shadows
    bool shadow_emitters = false;
};

Mip_Shapes mip_shapes(const Context& ctx) {
    Mip_Shapes m;
    const Uniforms_Colliders& colliders = ctx.sim_ctx.collision_uniforms;
    const uint32_t caster = 1u << uint32_t(Advect_Collider_Flags::SHADOW_CASTER);
    const uint32_t light = (1u << uint32_t(Advect_Collider_Flags::COLLIDER_EMIT_LIGHT)) | caster;
    for (int k = 0; k < colliders.colliderCount && k < 8; k++) {
        const Uniforms_Advect_Collider& c = colliders.collider[k];
        if (!(c.collider_active > 0.0f) || c.num_shapes <= 0) continue;
        m.light_colliders |= (c.flags & light) != 0u;
        m.shadow_colliders |= (c.flags & caster) != 0u;
    }
    const Uniforms_Advect_Limited& limited = ctx.sim_ctx.advection_uniforms_limited;
    if (shapes_shadowing(ctx) > 0.0f)
        for (int k = 0; k < limited.emitterCount && k < 8; k++) {
            const Uniforms_Advect_Emitter& e = limited.emitter[k];
            m.shadow_emitters |=
                (e.flags & (1u << uint32_t(Advect_Emitter_Flags::SHADOW_CASTER))) != 0u && e.num_shapes > 0;
        }
    return m;
}

// Whether the first mip holds any occlusion besides the smoke: shapes that
// cast shadows or particles that occlude.
bool shapes_occlude(const Context& ctx) {
    return shapes_shadowing(ctx) > 0.0f || particles_inject_occlusion(ctx.sim_ctx);
}

// The smoke density of the volume (unit 0 of the lights' passes) copied into
// a single-channel texture of its size, which the passes read instead: the
// lighting program's density pass, a texel an invocation.
void copy_shadow_density(Context& ctx) {
    Part_Zone zone("Render: Shadow Density");
    const PT p = PT::Lighting_Simple;
    Context::Shadow_Density& density = ctx.shadow_density;
    const uint32_t* size = chain(ctx, TN::Advection).size;
    if (!density.texture || !std::equal(size, size + 3, density.size)) {
        if (density.texture) gl::glDeleteTextures(1, &density.texture);
        gl::glCreateTextures(GL_TEXTURE_3D, 1, &density.texture);
        gl::glTextureStorage3D(density.texture, 1, GL_R16F, GLsizei(size[0]), GLsizei(size[1]), GLsizei(size[2]));
        // Filtered and addressed as the volume is, so that a fetch reads what
        // the volume's first channel gives.
        gl::glTextureParameteri(density.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::glTextureParameteri(density.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            gl::glTextureParameteri(density.texture, wrap, GL_CLAMP_TO_BORDER);
        std::copy(size, size + 3, density.size);
    }
    const std::string current = ctx.specializations.current[size_t(p)];
    specialize_program_keeping_uniforms(ctx, p, "#define LIGHT_DENSITY_PASS 1\n");
    set_uniform_bool(ctx, p, "density_pass", true);
    bind_texture(ctx, TN::Advection, 0, 1);
    gl::glBindImageTexture(3, density.texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16F);
    ctx.current_image_unit_handle[3] = 0;  // unknown to the binding cache
    use_program(ctx, p);
    dispatch_over(ctx, p, size);
    set_uniform_bool(ctx, p, "density_pass", false);
    specialize_program_keeping_uniforms(ctx, p, current);
}

}  // namespace

int32_t lighting_multiplier_kept_by_blur(int32_t multiplier, float shadowing_scattering, float voxel_size,
                                         const int64_t num_voxels[3]) {
    if (!(shadowing_scattering > 0.0f) || !(voxel_size > 0.0f) || multiplier >= 2) return multiplier;
    const float deviation = 0.5f * shadowing_scattering / voxel_size;   // in voxels
    if (!(deviation >= 2.0f * BLUR_KEPT_DEVIATION)) return multiplier;  // in cells of two voxels
    for (int i = 0; i < 3; i++)
        if (num_voxels[i] % 2 != 0) return multiplier;
    return 2;
}

void send_emitters(Context& ctx, PT p) {
    const Uniforms_Advect_Limited& limited = ctx.sim_ctx.advection_uniforms_limited;
    for (int i = 0; i < limited.emitterCount && i < 8; i++) set_uniforms_advect_emitter(ctx, p, i, limited.emitter[i]);
    set_uniform_1i(ctx, p, "emitterCount", limited.emitterCount);
}

namespace {
template <typename T>
void upload(uint32_t buffer, const std::vector<T>& list) {
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    if (!list.empty() && buffer != 0) {
        GLint64 capacity = 0;
        gl::glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &capacity);
        // A list larger than its buffer keeps to the buffer: the rest is not sent.
        GLsizeiptr bytes = std::min<GLsizeiptr>(GLsizeiptr(list.size() * sizeof(T)), GLsizeiptr(capacity));
        if (bytes > 0) gl::glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, list.data());
    }
}

}  // namespace

// The storage bindings of the shape-evaluating passes.
void bind_shape_buffers(Context& ctx, uint32_t accumulation) {
    Simulation_Context& sim = ctx.sim_ctx;
    upload(sim.ssbo_distance_fields, sim.uniforms_distance_ops);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_distance_fields);
    upload(sim.ssbo_distance_fields_collider, sim.uniforms_distance_ops_colliders);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sim.ssbo_distance_fields_collider);
    upload(sim.ssbo_particles, sim.uniforms_particles);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, sim.ssbo_particles);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, accumulation);
}


void light_direction(float azimuth_degrees, float elevation_degrees, float out[3]) {
    double a = double(azimuth_degrees) * DEG;
    double e = double(elevation_degrees) * DEG;
    out[0] = float(std::sin(a) * std::cos(e));
    out[1] = float(std::cos(a) * std::cos(e));
    out[2] = float(std::sin(e));
}

std::optional<Light_Mode> light_mode_of(const Light_Data& light) {
    switch (light.tag) {
    case 1: return Light_Mode::Point;
    case 2: return Light_Mode::Directional;
    case 3: return Light_Mode::Ambient;
    case 4: return Light_Mode::Spot;
    default: return std::nullopt;
    }
}

bool set_light_uniforms(Context& ctx, PT p, const Light_Data& light, std::string_view dir_name, std::string_view prefix,
                        bool with_mode) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const Shading_Context& sh = ctx.shading_ctx;
    auto voxel_position = [&](const float position[3], float out[3]) {
        for (int i = 0; i < 3; i++) out[i] = (position[i] + sim.zero_position_in_units[i]) / sim.voxel_size;
    };
    auto scaled = [](float k, const float c[3], float out[3]) {
        for (int i = 0; i < 3; i++) out[i] = k * c[i];
    };
    // The uniform's name under the prefix (an element of a light array).
    std::string named;
    auto name = [&](std::string_view field) -> std::string_view {
        if (prefix.empty()) return field;
        named.assign(prefix);
        named.append(field);
        return named;
    };
    auto send_mode = [&](int32_t mode) {
        if (with_mode) set_uniform_1i(ctx, p, name("light_mode"), mode);
    };
    float v[3], dir[3];
    // Point and spot lights: position in voxel coordinates, colour by intensity.
    auto point_like = [&](Light_Mode mode, const float position[3], float intensity, const float color[3],
                          float bulb_size) {
        send_mode(int32_t(mode));
        voxel_position(position, v);
        set_uniform_3f(ctx, p, name("light_position"), v);
        scaled(intensity, color, v);
        set_uniform_3f(ctx, p, name("light_color"), v);
        set_uniform_1f(ctx, p, name("light_bulb_size"), bulb_size);
        set_uniform_1f(ctx, p, name("light_inherit_sun"), 0.0f);
    };
    switch (light.tag) {
    case 3: {   // ambient
        const Ambient_Light_Data& a = light.ambient;
        send_mode(int32_t(Light_Mode::Ambient));
        scaled(a.light_intensity, a.color, v);
        set_uniform_3f(ctx, p, name("ambient_color"), v);
        set_uniform_1f(ctx, p, name("ambient_shadowing"), a.shadowing);
        for (int i = 0; i < 3; i++) v[i] = a.light_intensity * a.color[i] * a.occlusion_color[i];
        set_uniform_3f(ctx, p, name("ambient_occlusion_color"), v);
        bool sky = skybox_has_sun(sh) && sh.skybox_data.background_style != Background_Style::None;
        set_uniform_1f(ctx, p, name("ambient_inherit_sky"), sky ? a.inherit_sky : 0.0f);
        set_uniform_1f(ctx, p, name("light_inherit_sun"), 0.0f);
        return true;
    }
    case 1: {   // point
        const Point_Light_Data& l = light.point;
        point_like(Light_Mode::Point, l.position, l.intensity, l.color, l.bulb_size);
        return true;
    }
    case 4: {   // spot
        const Spot_Light_Data& l = light.spot;
        point_like(Light_Mode::Spot, l.position, l.intensity, l.color, l.bulb_size);
        set_uniform_1f(ctx, p, name("light_cone_ramp"), l.penumbra_ramp);
        set_uniform_1f(ctx, p, name("opening_angle"), float(std::cos(double(l.cone_angle) * DEG * 0.5)));
        set_uniform_1f(ctx, p, name("opening_angle_pen"),
                       float(std::cos(double(std::max(l.cone_angle - l.penumbra_angle, 0.0f)) * DEG * 0.5)));
        light_direction(l.azimuth, l.elevation, dir);
        set_uniform_3f(ctx, p, name(dir_name), dir);
        return true;
    }
    case 2: {   // directional
        const Directional_Light_Data& l = light.directional;
        send_mode(int32_t(Light_Mode::Directional));
        scaled(l.intensity, l.color, v);
        set_uniform_3f(ctx, p, name("light_color"), v);
        light_direction(l.azimuth, l.elevation, dir);
        set_uniform_3f(ctx, p, name(dir_name), dir);
        bool is_sun = skybox_has_sun(sh) &&
                      std::memcmp(&l, &sh.skybox_data.sun_light_data, sizeof(Directional_Light_Data)) == 0;
        set_uniform_1f(ctx, p, name("light_inherit_sun"), is_sun ? l.inherit_sun : 0.0f);
        return true;
    }
    default: return false;
    }
}

void fill_texture_value(Context& ctx, TN name, int64_t slot, float value) {
    Part_Zone zone(base::format("Sim: Set Value Texture %s", texture_name_string(name)).c_str());
    const Texture_Swap_Chain& c = chain(ctx, name);
    Handle h = get_texture_chain_handle(c, slot);
    if (h == 0) return;
    const float v[4] = {value, value, value, value};
    // After the image stores into it (the lights', the step's).
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    gl::glClearTexImage(GLuint(h), 0, GL_RGBA, GL_FLOAT, v);
    fetch_barrier();
}

namespace {
// The grid's box in the particles' units: min_bounds and max_bounds.
void send_box_bounds(Context& ctx, PT p) {
    const Simulation_Context& sim = ctx.sim_ctx;
    float lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = -sim.zero_position_in_units[i];
        hi[i] = sim.voxel_size * float(sim.num_voxels[i]) - sim.zero_position_in_units[i];
    }
    set_uniform_3f(ctx, p, "min_bounds", lo);
    set_uniform_3f(ctx, p, "max_bounds", hi);
}
}  // namespace

void do_inject_particles_color(Context& ctx) {
    Part_Zone zone("Particles: Inject values color");
    Simulation_Context& sim = ctx.sim_ctx;
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    if (!sim.particles_data.has_particles) return;
    const GLbitfield after = GL_QUERY_BUFFER_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT |
                             GL_BUFFER_UPDATE_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT;
    bool same = true;
    for (int i = 0; i < 3; i++) same &= int64_t(gp.ssbo_accumulation_size[i]) == sim.num_voxels[i];
    if (!same) {
        if (gp.ssbo_accumulation) gl::glDeleteBuffers(1, &gp.ssbo_accumulation);
        for (int i = 0; i < 3; i++) gp.ssbo_accumulation_size[i] = int32_t(sim.num_voxels[i]);
        gp.ssbo_accumulation = create_storage_buffer(sim.num_voxels[0] * sim.num_voxels[1] * sim.num_voxels[2] *
                                                     PARTICLE_ACCUMULATION_BYTES);
    }
    const int32_t* n = gp.ssbo_accumulation_size;
    int32_t voxel_count = n[0] * n[1] * n[2];
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, gp.ssbo_accumulation);
    // The light's sections emptied by clears of the buffer (a dispatch costs
    // more than the memory it writes at these sizes).
    clear_particle_light(gp, voxel_count);
    // No tile of the first mip listed yet: the light's and then the
    // occluding particles' go into the list.
    bind_particle_tiles(gp, true);
    gp.particle_tiles_light = true;
    gp.particle_tiles_occlusion = false;
    gl::glMemoryBarrier(after);

    const PT p = PT::Particles_Injection_Color_Update;
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, gp.ssbo);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, gp.ssbo_accumulation);
    if (program_handle(ctx.programs[size_t(p)]) != 0) {
        set_uniform_3i(ctx, p, "voxel_size", n);
        send_box_bounds(ctx, p);
        set_uniform_1i(ctx, p, "simulation_mode", int32_t(sim.simulation_mode));
        set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
        set_uniform_1i(ctx, p, "particles_count", int32_t(gp.pool_size));
        dispatch_over_live_groups(ctx, p, 1);
    }
    fetch_barrier();
    gl::glMemoryBarrier(after);
}

bool do_mip0(Context& ctx, bool first, bool alternate, bool no_flames_scattering, bool after_first) {
    Part_Zone zone(first ? "Render: Mip0" : "Render: Mip0 Scatter");
    Simulation_Context& sim = ctx.sim_ctx;
    const PT p = mip_depth_program(sim, PT::Mip_Reduction_Convert_2);
    if (p == PT::Invalid) return false;
    // Compiled for the pass: its mode, whether the shapes' shadows, the
    // particles' occlusion and the flames' light take part, and the smoke's
    // and the flames' colouring sources and the gradients they read (the
    // values sent below).
    const int convert_mode = first ? 1 : alternate ? 3 : 2;
    // The shapes' coverage is evaluated only where some shape casts a
    // shadow: a shape the loop passes over by its flags costs its distance
    // all the same.
    const Mip_Shapes shapes = mip_shapes(ctx);
    const bool shape_shadows =
        first && shapes_shadowing(ctx) > 0.0f && (shapes.shadow_colliders || shapes.shadow_emitters);
    const bool particle_occlusion = first && particles_inject_occlusion(sim);
    // The particles occlude only in the tiles their shadow injection
    // listed: the pass without their occlusion runs over the whole mip, the
    // one with it again over those tiles.
    const GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const bool occlusion_listed =
        particle_occlusion && program_specialization() && gp.particle_tiles_occlusion && particle_tiles_listed(gp);
    // Only a program compiled for it loads the first pass's light (and
    // leaves the marks and the density apart that pass stored).
    const bool kept = !first && after_first && program_specialization();
    auto defines = [&](bool occlusion) {
        return shape_program_defines(sim) +
               base::format(
                   "#define MIP0_CONVERT_MODE %d\n#define MIP0_SHAPE_SHADOWS %d\n"
                   "#define MIP0_PARTICLE_OCCLUSION %d\n#define MIP0_COMBUSTION %d\n"
                   "#define VOLUME_SMOKE_COLORING %d\n#define VOLUME_FLAMES_COLORING %d\n"
                   "#define VOLUME_GRADIENT_FLAGS %uu\n",
                   convert_mode, shape_shadows ? 1 : 0, occlusion ? 1 : 0,
                   sim.simulation_mode == Simulation_Mode::Combustion ? 1 : 0, int(sim.smoke_coloring_source),
                   int(sim.uniforms_raymarch.flames_coloring_source),
                   unsigned(sim.uniforms_gradients.gradient_flags & 3u)) +
               (kept ? "#define MIP0_EMITTED_KEPT 1\n#define MIP0_MARKS_KEPT 1\n" : "");
    };
    specialize_program_keeping_uniforms(ctx, p, defines(particle_occlusion && !occlusion_listed));
    // The stores wait for the passes before that read the mips (the
    // particles' lighting, the lights' fetches), and a kept pass loads the
    // first pass's stores.
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    if (first) {
        set_uniforms_colliders(ctx, p, sim.collision_uniforms);
        send_emitters(ctx, p);
        // The shadow-casting shapes go into the mip for the lighting.
        set_uniform_1f(ctx, p, "shapes_shadowing_intensity", shapes_shadowing(ctx));
    }
    set_uniform_1i(ctx, p, "convert_mode", convert_mode);
    bind_shape_buffers(ctx, ctx.gpu_particles_ctx.ssbo_accumulation);

    const Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    set_uniform_1i(ctx, p, "simulation_mode", int32_t(sim.simulation_mode));
    set_uniform_4f(ctx, p, "color_thin_smoke", sim.color_thin_smoke);
    set_uniform_4f(ctx, p, "color_dense_smoke", sim.color_dense_smoke);
    set_uniform_1i(ctx, p, "smoke_coloring_source", sim.smoke_coloring_source);
    set_uniform_1f(ctx, p, "smoke_remap_offset", sim.smoke_remap_offset);
    set_uniform_1f(ctx, p, "smoke_remap_scale", sim.smoke_remap_scale);
    set_uniform_1f(ctx, p, "smoke_remap_ramp", sim.smoke_remap_ramp);
    set_uniform_1f(ctx, p, "smoke_remap_offset_temp", sim.smoke_remap_offset_temp);
    set_uniform_1f(ctx, p, "smoke_remap_scale_temp", sim.smoke_remap_scale_temp);
    set_uniform_bool(ctx, p, "smoke_remap_by_temp", sim.smoke_remap_by_temp);
    set_uniform_1f(ctx, p, "smoke_R_ramp", sim.smoke_R_ramp);
    set_uniform_1f(ctx, p, "smoke_G_ramp", sim.smoke_G_ramp);
    set_uniform_1f(ctx, p, "smoke_B_ramp", sim.smoke_B_ramp);
    set_uniforms_flames_coloring(ctx, p, rm);
    set_uniform_1f(ctx, p, "translucency_min", rm.translucency_min);
    set_uniform_1f(ctx, p, "translucency_scale", rm.translucency_scale);
    set_uniform_bool(ctx, p, "inject_occlusion", particles_inject_occlusion(sim));
    const int32_t* acc = ctx.gpu_particles_ctx.ssbo_accumulation_size;
    set_uniform_1i(ctx, p, "voxel_count", acc[0] * acc[1] * acc[2]);
    set_uniform_3i(ctx, p, "voxel_size", acc);
    set_uniform_1f(ctx, p, "flames_contribution_scattering",
                   no_flames_scattering ? 0.0f : sim.flames_contribution_to_scattering);
    set_uniform_1f(ctx, p, "direct_contribution_scattering", sim.direct_contribution_to_scattering);
    set_uniform_1i(ctx, p, "lighting_quality_multiplier", sim.lighting_quality_multiplier);
    set_uniform_1ui(ctx, p, "gradient_flags", sim.uniforms_gradients.gradient_flags);

    bind_texture(ctx, TN::Advection, 0, 1);
    bind_texture(ctx, TN::Shadow, 1, 0);
    bind_texture(ctx, TN::Gradient_Array_Texture, 2, 0);
    for (int k = 0; k < 4; k++) {
        bind_texture(ctx, TN(int(TN::Animation_SDF_Velocity0) + k), 3 + k, 0);
        bind_texture(ctx, TN(int(TN::Animation_Mask0) + k), 7 + k, 0);
    }
    bind_image(ctx, TN::Mip0, 0, 0);
    bind_image(ctx, TN::Mip0_Adv, 1, 0);
    bind_image(ctx, TN::Mip0_Ext, 2, 0);
    use_program(ctx, p);
    dispatch_over(ctx, p, chain(ctx, TN::Mip0).size);
    if (occlusion_listed) {
        const std::string listed = defines(true) + "#define MIP0_LISTED_TILES 1\n#define MIP0_MARKS_KEPT 1\n";
        specialize_program_keeping_uniforms(ctx, p, listed);
        // Without the variant, the whole mip again with the occlusion.
        const bool by_tiles = ctx.specializations.current[size_t(p)] == listed;
        if (!by_tiles) specialize_program_keeping_uniforms(ctx, p, defines(true));
        // The occlusion's uniforms, which the pass without it does not hold.
        set_uniform_bool(ctx, p, "inject_occlusion", true);
        set_uniform_1i(ctx, p, "voxel_count", acc[0] * acc[1] * acc[2]);
        set_uniform_3i(ctx, p, "voxel_size", acc);
        // The pass before stores the same cells.
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        if (by_tiles) {
            dispatch_over_particle_tiles(ctx, p, gp);
        } else {
            use_program(ctx, p);
            dispatch_over(ctx, p, chain(ctx, TN::Mip0).size);
        }
    }
    return true;
}

void do_mip_fill_accelerator(Context& ctx) {
    Part_Zone zone("Mip Accelerator Fill");
    const PT p = PT::Mip_Fill_Accelerator;
    if (ctx.sim_ctx.upscaling != Upscaler_Setting::None) {
        bind_texture(ctx, TN::Advection_Upscaled, 0, 1);
        bind_image(ctx, TN::Mip_Adv_Upscale, 0, 0);
        use_program(ctx, p);
        dispatch_over(ctx, p, chain(ctx, TN::Mip_Adv_Upscale).size);
    } else {
        bind_texture(ctx, TN::Advection, 0, 1);
        bind_image(ctx, TN::Mip0_Adv, 0, 0);
        use_program(ctx, p);
        dispatch_over(ctx, p, chain(ctx, TN::Mip0).size);
    }
}

namespace {

// The reduction program compiled for one pass of it (0 the mean, 1 to 4 the
// skip map's), for the mean whether it takes the density kept apart, for
// the skip map's first whether shapes occlude.
void specialize_reduction(Context& ctx, int pass, bool density_apart, bool shapes = false,
                          const std::string& more = "") {
    specialize_program_keeping_uniforms(ctx, PT::Mip_Reduction,
                                        base::format("#define SKIP_PASS %d\n#define MIP_DENSITY_APART %d\n"
                                                     "#define SKIP_SHAPES %d\n",
                                                     pass, density_apart ? 1 : 0, shapes ? 1 : 0) +
                                            more);
}

// The coarser levels hold the smoke alone in their alpha: the first level's
// alpha also holds the shadow-casting shapes and particles, which the
// lighting and the ground take from the first level sharply, as the
// difference from the density it keeps apart (Mip0_Ext). Reduced with them,
// the coarse levels would soften their shadows a second time.
void reduce(Context& ctx, const char* zone_name, TN source, TN target, TN density) {
    Part_Zone zone(zone_name);
    const PT p = PT::Mip_Reduction;
    const bool apart = density == TN::Mip0_Ext;
    // The mean alone, without the skip map's code.
    specialize_reduction(ctx, 0, apart);
    bind_texture(ctx, source, 0, 0);
    bind_texture(ctx, density, 1, 0);
    bind_image(ctx, target, 0, 0);
    set_uniform_1i(ctx, p, "skip_pass", 0);
    set_uniform_bool(ctx, p, "density_apart", apart);
    use_program(ctx, p);
    dispatch_over(ctx, p, chain(ctx, target).size);
    specialize_program_keeping_uniforms(ctx, p, "");
}

}  // namespace

void do_mip1(Context& ctx) { reduce(ctx, "Render: Mip1", TN::Mip0, TN::Mip1, TN::Mip0_Ext); }
void do_mip2(Context& ctx) { reduce(ctx, "Render: Mip2", TN::Mip1, TN::Mip2, TN::Mip1); }

void do_shadow_skip(Context& ctx, uint64_t chain_cells) {
    Part_Zone zone("Render: Shadow Skip Map");
    const PT p = PT::Mip_Reduction;
    const uint32_t* size = chain(ctx, TN::Shadow_Skip).size;
    // The blocks that hold smoke or shapes into the first slot, then the
    // distance along x, y and z, from slot to slot; the lighting reads the second.
    bind_texture(ctx, TN::Advection, 0, 1);
    bind_texture(ctx, TN::Mip0_Ext, 1, 0);
    bind_texture(ctx, TN::Mip0, 2, 0);
    bind_texture(ctx, TN::Mip0_Adv, 3, 0);
    bind_image(ctx, TN::Shadow_Skip, 0, 0);
    // A small map: the three distance passes in one work group (a variant of
    // its own, so not with every program general); a map of at most 8 x 8
    // blocks across, the passes along x and y in the first pass's work
    // groups, which hold its slices whole.
    const bool chained =
        program_specialization() && uint64_t(size[0]) * size[1] * size[2] <= std::min(chain_cells, SKIP_CHAIN_CELLS);
    const bool slices = chained && size[0] <= 8 && size[1] <= 8;
    const std::string chain_defines =
        slices ? "#define SKIP_CHAIN 1\n#define SKIP_SLICES 1\n" : "#define SKIP_CHAIN 1\n";
    specialize_reduction(ctx, 1, false, shapes_occlude(ctx), slices ? chain_defines : "");
    set_uniform_1i(ctx, p, "skip_pass", 1);
    set_uniform_bool(ctx, p, "shapes_occlude", shapes_occlude(ctx));
    use_program(ctx, p);
    dispatch_over(ctx, p, size);
    if (chained) {
        specialize_program_keeping_uniforms(ctx, p, chain_defines);
        bind_texture(ctx, TN::Shadow_Skip, 0, 0);
        bind_image(ctx, TN::Shadow_Skip, 0, 1);
        dispatch_program(ctx, p, 8, 8, 8);
        fetch_barrier();
        specialize_program_keeping_uniforms(ctx, p, "");
    } else {
        for (int axis = 0; axis < 3; axis++) {
            const int64_t from = axis % 2, to = 1 - from;
            bind_texture(ctx, TN::Shadow_Skip, 0, from);
            bind_image(ctx, TN::Shadow_Skip, 0, to);
            specialize_reduction(ctx, 2 + axis, false);
            set_uniform_1i(ctx, p, "skip_pass", 2 + axis);
            use_program(ctx, p);
            dispatch_over(ctx, p, size);
        }
        specialize_program_keeping_uniforms(ctx, p, "");
    }
    ctx.skip_map_generation = ctx.volume_generation;
}

void do_mip3(Context& ctx) { reduce(ctx, "Render: Mip3", TN::Mip2, TN::Mip3, TN::Mip0_Adv); }

void do_mip_inject_colliders(Context& ctx, bool no_shape_emission, bool no_particle_scattering,
                             GPU_Particles_Context* particles) {
    if (!ctx.shading_ctx.has_shading) return;
    Part_Zone zone("Render: Mip Inject Colliders");
    Simulation_Context& sim = ctx.sim_ctx;
    const PT p = mip_depth_program(sim, PT::Mip_Inject_Colliders_2);
    if (p == PT::Invalid) return;
    GPU_Particles_Context& gp = particles ? *particles : ctx.gpu_particles_ctx;
    // What adds to the mip: the colliders that emit light or cast shadows,
    // the emitters that cast them where the shapes shadow at all, the
    // particles' light. Where nothing does, the mip stays as it is.
    const Mip_Shapes shapes = mip_shapes(ctx);
    const bool inject_colliders = shapes.light_colliders;
    const bool inject_emitters = shapes.shadow_emitters && ctx.shading_ctx.shadowing_intensity > 0.0f;
    const bool particles_scatter = !no_particle_scattering && sim.particles_data.has_particles;
    const bool inject_particles = particles_scatter && sim.particles_contribution_to_scattering > 0.0f;
    if (!inject_colliders && !inject_emitters && !inject_particles) return;
    // The particles alone change only the tiles their colour injection
    // listed: a work group for each of those (a list made for this grid).
    const bool listed = !inject_colliders && !inject_emitters && program_specialization() && gp.particle_tiles_light &&
                        particle_tiles_listed(gp);
    const std::string defines =
        shape_program_defines(sim) +
        base::format(
            "#define MIP_INJECT_COLLIDERS %d\n#define MIP_INJECT_EMITTERS %d\n#define MIP_INJECT_PARTICLES %d\n",
            inject_colliders ? 1 : 0, inject_emitters ? 1 : 0, inject_particles ? 1 : 0) +
        (listed ? "#define MIP_INJECT_LISTED_TILES 1\n" : "");
    specialize_program_keeping_uniforms(ctx, p, defines);
    set_uniforms_colliders(ctx, p, sim.collision_uniforms);
    send_emitters(ctx, p);
    bind_shape_buffers(ctx, gp.ssbo_accumulation);
    bind_texture(ctx, TN::Mip0, 0, 0);
    for (int k = 0; k < 4; k++) {
        bind_texture(ctx, TN(int(TN::Animation_SDF_Velocity0) + k), 1 + k, 0);
        bind_texture(ctx, TN(int(TN::Animation_Mask0) + k), 5 + k, 0);
    }
    bind_image(ctx, TN::Mip0, 0, 0);
    set_uniform_1i(ctx, p, "level", 0);
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    set_uniform_1f(ctx, p, "shapes_shadowing_intensity", shapes_shadowing(ctx));
    set_uniform_1f(ctx, p, "shadowing_intensity", percent_to_fraction(ctx.shading_ctx.shadowing_intensity));
    set_uniform_1f(ctx, p, "shapes_emissive_intensity", no_shape_emission ? 0.0f : 1.0f);
    set_uniform_1f(ctx, p, "particles_contribution_to_scattering",
                   particles_scatter ? sim.particles_contribution_to_scattering : 0.0f);
    set_uniform_1i(ctx, p, "simulation_mode", int32_t(sim.simulation_mode));
    set_uniform_3i(ctx, p, "voxel_size", gp.ssbo_accumulation_size);
    if (listed && ctx.specializations.current[size_t(p)] == defines) {
        dispatch_over_particle_tiles(ctx, p, gp);
        return;
    }
    use_program(ctx, p);
    dispatch_over(ctx, p, chain(ctx, TN::Mip0).size);
}

void do_mip_bloom(Context& ctx) {
    const Shading_Context& sh = ctx.shading_ctx;
    {
        Part_Zone zone("Render: Mip Bloom Blur");
        float occlusion[3];
        for (int i = 0; i < 3; i++) occlusion[i] = sh.scattering_occlusion * (1.0f - sh.scattering_tinting[i]);
        for (PT p : {PT::Mip_X_Blur, PT::Mip_Y_Blur, PT::Mip_Z_Blur}) {
            set_uniform_1f(ctx, p, "radius", sh.scattering_radius);
            set_uniform_1f(ctx, p, "distance_attenuation", 1.0f - sh.scattering_attenuation);
            set_uniform_3f(ctx, p, "occlusion", occlusion);
        }
        // The levels blur in one dispatch per axis, their 8^3 work groups
        // one level after the other (the scattering blur of common.glinc);
        // a first level of many groups takes a dispatch of its own, so that
        // the coarse levels' code does not run under its groups.
        constexpr TN levels[4] = {TN::Mip0, TN::Mip1, TN::Mip2, TN::Mip3};
        uint64_t groups[4];
        for (int k = 0; k < 4; k++) {
            const uint32_t* size = chain(ctx, levels[k]).size;
            groups[k] =
                uint64_t(dispatch_groups(size[0], 8)) * dispatch_groups(size[1], 8) * dispatch_groups(size[2], 8);
        }
        const bool first_apart = program_specialization() && groups[0] >= SCATTERING_BLUR_FIRST_LEVEL_APART;
        // The dispatches of the levels first..last.
        struct Span {
            int first, last;
        };
        const Span all[1] = {{0, 3}}, apart[2] = {{0, 0}, {1, 3}};
        const std::span<const Span> spans = first_apart ? std::span<const Span>(apart) : std::span<const Span>(all);
        bind_texture(ctx, TN::Advection, 4, 1);
        // Along x from the slot 0 into 1, along y back, along z into 1 again;
        // each axis loads the levels from read-only images, after the stores
        // before it.
        const PT axes[3] = {PT::Mip_X_Blur, PT::Mip_Y_Blur, PT::Mip_Z_Blur};
        for (int axis = 0; axis < 3; axis++) {
            const int64_t from = axis % 2, to = 1 - from;
            gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
            for (int k = 0; k < 4; k++) {
                bind_image_for_reading(ctx, levels[k], 4 + k, from);
                bind_image(ctx, levels[k], k, to);
            }
            for (const Span& span : spans) {
                if (first_apart)
                    specialize_program_keeping_uniforms(
                        ctx, axes[axis],
                        base::format("#define MIP_BLUR_FIRST_LEVEL %d\n#define MIP_BLUR_LAST_LEVEL %d\n", span.first,
                                     span.last));
                uint64_t count = 0;
                for (int k = span.first; k <= span.last; k++) count += groups[k];
                const uint64_t along_x = std::min<uint64_t>(count, dispatch_groups_per_axis());
                const uint64_t along_y = (count + along_x - 1) / along_x;
                dispatch_program(ctx, axes[axis], uint32_t(along_x * 8), uint32_t(along_y * 8), 8);
            }
            if (first_apart) specialize_program_keeping_uniforms(ctx, axes[axis], "");
            fetch_barrier();
        }
    }
    Part_Zone zone("Render: Mip Bloom Mixing");
    for (int k = 0; k < 4; k++) bind_texture(ctx, TN(int(TN::Mip0) + k), k, 1);
    bind_image(ctx, TN::Mip0, 0, 0);
    use_program(ctx, PT::Mip_Mixing);
    dispatch_over(ctx, PT::Mip_Mixing, chain(ctx, TN::Mip0).size);
}

namespace {

// The walk of the records into one hash, leaving out the leaves that lie in
// `left_out` (byte ranges of the records walked).
struct Key_Walk {
    uint64_t hash = base::FNV64_OFFSET;
    std::vector<std::pair<const char*, const char*>> left_out;
};

template <typename T> void leave_out(Key_Walk& walk, const T& field) {
    const char* at = reinterpret_cast<const char*>(&field);
    walk.left_out.emplace_back(at, at + sizeof field);
}

void mix_key_leaf(void* user, base::Type_Id type, const void* at) {
    Key_Walk& walk = *static_cast<Key_Walk*>(user);
    const char* where = static_cast<const char*>(at);
    for (const auto& [begin, end] : walk.left_out)
        if (where >= begin && where < end) return;
    switch (type->kind) {
    case base::Type_Kind::Bool:
    case base::Type_Kind::Int:
    case base::Type_Kind::Float:
    case base::Type_Kind::Enum: walk.hash = base::fnv1_64(at, size_t(type->size), walk.hash); return;
    case base::Type_Kind::String: {
        const std::string& text = *static_cast<const std::string*>(at);
        walk.hash = base::fnv1_64(text.data(), text.size(), base::fnv1_64(&type->kind, 1, walk.hash));
        return;
    }
    case base::Type_Kind::Pointer: {
        // A null typed reference, or an untyped pointer by its value.
        const void* value = type->elem ? nullptr : *static_cast<const void* const*>(at);
        walk.hash = base::fnv1_64(&value, sizeof value, walk.hash);
        return;
    }
    default:
        // A union whose tag names no payload: the tag was mixed already.
        walk.hash = base::fnv1_64(&type->kind, 1, walk.hash);
        return;
    }
}

}  // namespace

uint64_t viewport_lighting_key(const Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const Shading_Context& sh = ctx.shading_ctx;
    const Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    Key_Walk walk;
    leave_out(walk, sim.frame_oddness);
    leave_out(walk, rm.frame_oddness);
    // The post-process (exposure, tone mapping, grading) works on the image.
    leave_out(walk, sim.uniforms_postprocess);
    // The particles' motion keeps the last frame's camera; their light does not.
    leave_out(walk, ctx.gpu_particles_ctx.prev_pvm_mat);
    // The multiple scattering shades each cell by the angle between the
    // light and the way to the camera, unless its phase is isotropic.
    const bool view_dependent = sh.mopf_octaves > 0 && sh.mopf_phase_excentricity != 0.0f;
    if (!view_dependent) {
        leave_out(walk, sim.render_size);
        leave_out(walk, sim.output_size);
        leave_out(walk, sim.cam_aspect);
        leave_out(walk, sim.viewport_aspect);
        leave_out(walk, sim.pvm_mat);
        leave_out(walk, sim.cam_fov);
        leave_out(walk, sim.cam_f);
        leave_out(walk, sim.cam_r);
        leave_out(walk, sim.cam_u);
        leave_out(walk, sim.cam_pos);
        leave_out(walk, sim.use_orthographic);
        leave_out(walk, sim.orthographic_width);
        leave_out(walk, rm.cam_f);
        leave_out(walk, rm.cam_r);
        leave_out(walk, rm.cam_u);
        leave_out(walk, rm.cam_pos);
    }
    base::Walk_Rules rules;
    rules.skip_fields = base::FIELD_NO_HASH;
    rules.through_pointers = true;
    base::walk_leaves(base::type_of<Simulation_Context>(), &sim, &mix_key_leaf, &walk, rules);
    base::walk_leaves(base::type_of<Shading_Context>(), &sh, &mix_key_leaf, &walk, rules);
    base::walk_leaves(base::type_of<GPU_Particles_Context>(), &ctx.gpu_particles_ctx, &mix_key_leaf, &walk, rules);
    const uint64_t generation = ctx.volume_generation;
    return base::fnv1_64(&generation, sizeof generation, walk.hash);
}

bool complete_lighting(const Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    // Uploaded meshes and the particles take light wherever they are, and so
    // do the shapes the shape pass draws (from the light volume just outside
    // them).
    const bool models =
        std::any_of(std::begin(sim.models), std::end(sim.models), [](const Model* m) { return m && m->uploaded; });
    return sim.particles_data.has_particles || models || sim.uniforms_raymarch.show_shapes;
}

void send_view_and_scattering(Context& ctx, PT p) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const Shading_Context& sh = ctx.shading_ctx;
    set_uniform_3f(ctx, p, "viewdir", sim.cam_f);
    float viewpos[3], extinction[3];
    for (int c = 0; c < 3; c++) {
        viewpos[c] = float(sim.num_voxels[c]) * 0.5f + sim.cam_pos[c];
        extinction[c] = 1.0f - sh.extinction_color[c];
    }
    set_uniform_3f(ctx, p, "viewpos", viewpos);
    set_uniform_3f(ctx, p, "extinction_color", extinction);
    set_uniform_1f(ctx, p, "powder_intensity", percent_to_fraction(sh.powder_intensity));
    set_uniform_1f(ctx, p, "mopf_attenuation", percent_to_fraction(sh.mopf_attenuation));
    set_uniform_1f(ctx, p, "mopf_contribution", percent_to_fraction(sh.mopf_contribution));
    set_uniform_1f(ctx, p, "mopf_phase_attenuation", percent_to_fraction(sh.mopf_phase_attenuation));
    set_uniform_1f(ctx, p, "mopf_phase_excentricity", percent_to_fraction(sh.mopf_phase_excentricity) * 0.995f);
    set_uniform_1i(ctx, p, "mopf_octaves", int32_t(std::clamp<int64_t>(sh.mopf_octaves, INT32_MIN, INT32_MAX)));
    set_uniform_1f(ctx, p, "masking_low_freq", percent_to_fraction(sh.masking_low_freq));
    set_uniform_1f(ctx, p, "masking_med_freq", percent_to_fraction(sh.masking_med_freq));
    set_uniform_1f(ctx, p, "masking_hi_freq", percent_to_fraction(sh.masking_hi_freq));
    set_uniform_1f(ctx, p, "masking_normalization",
                   1.0f / (percent_to_fraction(sh.masking_low_freq) + percent_to_fraction(sh.masking_med_freq) +
                           percent_to_fraction(sh.masking_hi_freq) + 0.001f));
}

namespace {

// The blurred light (the lighting cells in the aside slot's corner, zero
// beyond them) back into the light volume. The texels beyond the cells
// stay zero from the copy before while the texture and the extent are the
// same and nothing wrote the whole texture: the cells alone are copied then.
void copy_blurred_light(Context& ctx, const uint32_t extent[3]) {
    const Texture_Swap_Chain& light = chain(ctx, TN::Shadow);
    const uint64_t texture = get_texture_chain_handle(light, 0);
    Context::Light_Volume_Zero_Beyond& beyond = ctx.light_volume_zero_beyond;
    const uint32_t size[3] = {light.w, light.h, light.d};
    if (texture == 0 || beyond.texture != texture || !std::equal(size, size + 3, beyond.size) ||
        !std::equal(extent, extent + 3, beyond.extent)) {
        copy_texture_chain(ctx, TN::Velocity, 1, TN::Shadow, 0);
        beyond.texture = texture;
        std::copy(size, size + 3, beyond.size);
        std::copy(extent, extent + 3, beyond.extent);
        return;
    }
    const Texture_Swap_Chain& aside = chain(ctx, TN::Velocity);
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    gl::glCopyImageSubData(GLuint(get_texture_chain_handle(aside, 1)), GL_TEXTURE_3D, 0, 0, 0, 0, GLuint(texture),
                           GL_TEXTURE_3D, 0, 0, 0, 0, GLsizei(extent[0]), GLsizei(extent[1]), GLsizei(extent[2]));
}

}  // namespace

namespace {

// The blur's taps a side (as its program counts them), none without a blur.
int32_t lighting_blur_taps(const Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const float scattering = ctx.shading_ctx.shadowing_scattering;
    if (!(scattering > 0)) return 0;
    const float radius = scattering / (float(std::max(sim.lighting_quality_multiplier, 1)) * sim.voxel_size);
    return std::clamp(int32_t(std::ceil(radius)), 0, 32);
}

// The list of the light volume's work groups whose cells anything reads once
// the light is blurred (see the lighting program): the volume's march (the
// cells near what the occupancy marks, from the skip map just made), the
// particles (the cells around each) and the blur's taps around both. False
// where the lights' passes run over every group: a program not compiled
// for its light, the shapes' occlusion image, shapes drawn or meshes (which
// take light wherever they are), an upscaled volume, a skip map of another
// size, fewer cells than particle slots, more groups than a dispatch takes
// along an axis, or a light volume's first lighting.
bool make_light_group_list(Context& ctx, const uint32_t extent[3], bool occlusion_cache) {
    Simulation_Context& sim = ctx.sim_ctx;
    const bool models =
        std::any_of(std::begin(sim.models), std::end(sim.models), [](const Model* m) { return m && m->uploaded; });
    if (!program_specialization() || occlusion_cache || models || any_shape_shown(sim) ||
        sim.upscaling != Upscaler_Setting::None)
        return false;
    const uint32_t* grid = chain(ctx, TN::Advection).size;
    const uint32_t* blocks = chain(ctx, TN::Shadow_Skip).size;
    int32_t count[3];
    for (int i = 0; i < 3; i++) {
        if (blocks[i] != (grid[i] + 3) / 4) return false;
        count[i] = int32_t((extent[i] + 7) / 8);
        if (count[i] <= 0 || count[i] > 1024) return false;
    }
    // The particles' pass visits every slot of the pool: with fewer cells
    // than slots, it costs more than the cells it could leave out.
    const GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const bool particles = sim.particles_data.has_particles && gp.ssbo && gp.pool_size > 0;
    const uint64_t groups = uint64_t(count[0]) * uint64_t(count[1]) * uint64_t(count[2]);
    if (particles && groups * 512 < uint64_t(gp.pool_size)) return false;
    // The list's dispatch runs along x alone.
    if (groups > dispatch_groups_per_axis()) return false;
    Context::Light_Groups& lg = ctx.light_groups;
    const Texture_Swap_Chain& light = chain(ctx, TN::Shadow);
    const uint64_t texture = get_texture_chain_handle(light, 0);
    const uint32_t size[3] = {light.w, light.h, light.d};
    if (texture == 0 || lg.texture != texture || !std::equal(size, size + 3, lg.size)) {
        lg.texture = texture;
        std::copy(size, size + 3, lg.size);
        return false;
    }
    Part_Zone zone("Render: Lit Groups");
    if (groups > lg.groups) {
        if (lg.marks) gl::glDeleteBuffers(1, &lg.marks);
        if (lg.list) gl::glDeleteBuffers(1, &lg.list);
        lg.marks = create_storage_buffer(int64_t(groups) * 4);
        lg.list = create_storage_buffer(int64_t(groups + 3) * 4);
        lg.groups = groups;
    }
    const uint32_t zero = 0, counts[3] = {0, 1, 1};
    // The last frame's passes stored into both.
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    gl::glClearNamedBufferSubData(lg.marks, GL_R32UI, 0, GLsizeiptr(groups * 4), GL_RED_INTEGER, GL_UNSIGNED_INT,
                                  &zero);
    gl::glNamedBufferSubData(lg.list, 0, sizeof counts, counts);

    const PT p = PT::Lighting_Simple;
    const std::string current = ctx.specializations.current[size_t(p)];
    const int32_t q = std::max(sim.lighting_quality_multiplier, 1), taps = lighting_blur_taps(ctx);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, lg.marks);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, lg.list);
    if (particles) {
        // A particle's light is filtered from the cells within one of its
        // own (its position dithered by half a cell at most).
        specialize_program_keeping_uniforms(ctx, p, "#define LIGHT_GROUPS_PASS 1\n");
        const int32_t cells[3] = {int32_t(extent[0]), int32_t(extent[1]), int32_t(extent[2])};
        set_uniform_3i(ctx, p, "light_cells", cells);
        set_uniform_3i(ctx, p, "group_count", count);
        set_uniform_1i(ctx, p, "particles_count", int32_t(std::min<int64_t>(gp.pool_size, INT32_MAX)));
        send_box_bounds(ctx, p);
        set_uniform_1i(ctx, p, "group_reach", 1 + taps);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, gp.ssbo);
        use_program(ctx, p);
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
        const uint64_t slots = (uint64_t(gp.pool_size) + 511) / 512;
        const uint64_t along_x = std::min<uint64_t>(slots, dispatch_groups_per_axis());
        const uint64_t along_y = (slots + along_x - 1) / along_x;
        dispatch_program(ctx, p, uint32_t(along_x * 8), uint32_t(along_y * 8), 8);
    }
    // A cell the march reads lies in a block of distance 0; the blur's taps
    // reach `taps` cells, (k - 1) blocks of 4 / q cells from a block k away.
    specialize_program_keeping_uniforms(ctx, p, "#define LIGHT_GROUPS_PASS 2\n");
    set_uniform_1i(ctx, p, "quality_multiplier", q);
    set_uniform_3i(ctx, p, "group_count", count);
    set_uniform_1i(ctx, p, "group_skip_reach", 1 + taps * q / 4);
    set_uniform_bool(ctx, p, "all_groups", false);
    bind_texture(ctx, TN::Shadow_Skip, 11, 1);
    use_program(ctx, p);
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    dispatch_program(ctx, p, uint32_t(count[0]), uint32_t(count[1]), uint32_t(count[2]));
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
    specialize_program_keeping_uniforms(ctx, p, current);
    return true;
}

}  // namespace

void do_lighting(Context& ctx, bool skip_ambient_lights, bool skip_direct_lights, bool occlusion_cache) {
    Part_Zone zone("Render: Lighting");
    Simulation_Context& sim = ctx.sim_ctx;
    Shading_Context& sh = ctx.shading_ctx;
    const PT p = PT::Lighting_Simple;

    // What every light's pass reads besides its light: a program specialized
    // for one kind holds only what it reads, so each variant is sent all of it.
    auto send_common = [&] {
        set_uniform_1f(ctx, p, "shadowing_intensity", percent_to_fraction(sh.shadowing_intensity));
        set_uniform_1f(ctx, p, "shapes_shadowing_intensity", shapes_shadowing(ctx));
        set_uniform_1f(ctx, p, "spread", percent_to_fraction(sh.shadow_softness));
        set_uniform_1i(ctx, p, "quality_multiplier", sim.lighting_quality_multiplier);
        set_uniform_1f(ctx, p, "upscale", 1.0f);
        set_uniform_1f(ctx, p, "inverse_upscale", 1.0f);
        set_uniform_bool(ctx, p, "force_complete_lighting", complete_lighting(ctx));
        set_uniform_1f(ctx, p, "max_shadow_density", sh.max_shadow_density);
        send_view_and_scattering(ctx, p);
        set_uniform_bool(ctx, p, "skip_empty", true);
        set_uniform_bool(ctx, p, "shapes_occlude", shapes_occlude(ctx));
    };

    uint32_t extent[3];
    lighting_extent(ctx, extent);
    auto bind_common = [&] {
        bind_texture(ctx, TN::Advection, 0, 1);
        bind_texture(ctx, TN::Mip0, 1, 0);
        bind_texture(ctx, TN::Mip1, 2, 0);
        bind_texture(ctx, TN::Mip2, 3, 0);
        bind_texture(ctx, TN::Mip3, 4, 0);
        bind_texture(ctx, TN::Advection, 5, 1);
        bind_texture(ctx, TN::Shadow, 6, 0);
        bind_texture(ctx, TN::Render_Sky_Palette, 7, 0);
        bind_texture(ctx, TN::Mip0_Ext, 9, 0);
        bind_texture(ctx, TN::Mip0_Adv, 10, 0);
        bind_texture(ctx, TN::Shadow_Skip, 11, 1);
    };

    // Each pass runs the program compiled for its light's kind, over the
    // listed groups where there is a list.
    const bool complete = complete_lighting(ctx);
    bool listed = false;
    auto specialize_for = [&](Light_Mode mode) {
        std::string defines = "#define LIGHT_KIND " + std::to_string(int32_t(mode)) + "\n";
        if (!complete) defines += "#define LIGHTING_COMPLETE 0\n";
        if (listed) defines += "#define LIGHT_GROUP_LIST 1\n";
        specialize_program_keeping_uniforms(ctx, p, defines);
        send_common();
    };
    // The shadow rays of the point, spot and directional lights read the
    // smoke from its single-channel copy.
    const bool rays = !occlusion_cache && !skip_direct_lights &&
                      std::any_of(sh.lights_data.begin(), sh.lights_data.end(),
                                  [](const Light_Data& l) { return l.tag == 1 || l.tag == 2 || l.tag == 4; });
    if (rays) copy_shadow_density(ctx);
    listed = make_light_group_list(ctx, extent, occlusion_cache);
    bool dispatched = false;
    for (size_t i = 0; i < sh.lights_data.size(); i++) {
        Part_Zone light_zone(base::format("Render: Light %d", int(i)).c_str());
        const Light_Data& light = sh.lights_data[i];
        if (const std::optional<Light_Mode> mode = light_mode_of(light)) specialize_for(*mode);
        set_uniform_bool(ctx, p, "initial_pass", !dispatched);
        bool ambient = light.tag == 3;
        if (ambient && (skip_ambient_lights || occlusion_cache)) continue;
        if (!ambient && skip_direct_lights) continue;
        set_light_uniforms(ctx, p, light, "dir");
        set_uniform_bool(ctx, p, "no_raymarch_mips", false);
        set_uniform_bool(ctx, p, "pure_shadow", false);
        set_uniform_bool(ctx, p, "occlusion_cache", occlusion_cache);
        bind_common();
        if (rays) {
            gl::glBindTextureUnit(0, ctx.shadow_density.texture);
            ctx.current_texture_unit_handle[0] = 0;
        }
        bind_texture(ctx, TN::Velocity, 8, 1);
        bind_image(ctx, TN::Shadow, 0, 0);
        bind_image(ctx, TN::Velocity, 1, 1);
        set_uniform_1i(ctx, p, "quality_multiplier", sim.lighting_quality_multiplier);
        if (listed) {
            gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, ctx.light_groups.list);
            dispatch_indirect(ctx, p, ctx.light_groups.list, 0);
            fetch_barrier();
        } else {
            use_program(ctx, p);
            dispatch_over(ctx, p, extent);
        }
        dispatched = true;
        if (pause_between_passes(ctx)) return;
    }
    if (!dispatched) {
        listed = false;
        specialize_for(Light_Mode::None);
        set_uniform_bool(ctx, p, "initial_pass", true);
        set_uniform_bool(ctx, p, "pure_shadow", false);
        set_uniform_bool(ctx, p, "occlusion_cache", occlusion_cache);
        set_uniform_1i(ctx, p, "quality_multiplier", sim.lighting_quality_multiplier);
        set_uniform_1i(ctx, p, "light_mode", int32_t(Light_Mode::None));
        bind_common();
        bind_image(ctx, TN::Shadow, 0, 0);
        use_program(ctx, p);
        dispatch_over(ctx, p, extent);
    }

    // The other users of the program (the six-point images) take the general one.
    specialize_program_keeping_uniforms(ctx, p, "");

    if (sh.shadowing_scattering > 0) {
        Part_Zone blur_pass("Render: Blur Lighting Pass");
        fill_texture_value(ctx, TN::Velocity, 1, 0.0f);
        {
            Part_Zone blur("Render: Blur Lighting");
            float radius = sh.shadowing_scattering /
                           (float(std::max(sim.lighting_quality_multiplier, 1)) * sim.voxel_size);
            const int32_t cells[3] = {int32_t(extent[0]), int32_t(extent[1]), int32_t(extent[2])};
            // Over the lights' list where they had one: the taps of a cell
            // something reads lie in the listed groups.
            for (PT b : {PT::Lighting_X_Blur, PT::Lighting_Y_Blur, PT::Lighting_Z_Blur}) {
                specialize_program_keeping_uniforms(ctx, b, listed ? "#define LIGHTING_BLUR_GROUP_LIST 1\n" : "");
                set_uniform_1f(ctx, b, "radius", radius);
                set_uniform_3i(ctx, b, "extent", cells);
            }
            // Each axis loads the one before from a read-only image: after
            // its stores (and the lights' passes'), the image-access barrier.
            const std::pair<TN, int64_t> light = {TN::Shadow, 0}, aside = {TN::Velocity, 1};
            const std::pair<TN, int64_t> from_to[3][2] = {{light, aside}, {aside, light}, {light, aside}};
            const PT axes[3] = {PT::Lighting_X_Blur, PT::Lighting_Y_Blur, PT::Lighting_Z_Blur};
            for (int axis = 0; axis < 3; axis++) {
                gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
                bind_image_for_reading(ctx, from_to[axis][0].first, 1, from_to[axis][0].second);
                bind_image(ctx, from_to[axis][1].first, 0, from_to[axis][1].second);
                if (listed) {
                    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, ctx.light_groups.list);
                    dispatch_indirect(ctx, axes[axis], ctx.light_groups.list, 0);
                    fetch_barrier();
                } else {
                    use_program(ctx, axes[axis]);
                    dispatch_over(ctx, axes[axis], extent);
                }
            }
        }
        copy_blurred_light(ctx, extent);
    }
}

void do_lighting_and_scattering(Context& ctx, bool skip_ambient_lights, bool skip_direct_lights,
                                bool no_flames_scattering, bool no_shape_emission, bool no_particle_scattering,
                                bool occlusion_cache, bool scattering_only) {
    Simulation_Context& sim = ctx.sim_ctx;
    ctx.export_lighting.valid = false;
    ctx.viewport_lighting.valid = false;
    bool first_mip = false;
    {
        Part_Zone zone("Render: Lighting");
        do_inject_particles_color(ctx);
        do_inject_shadow_particles(ctx.gpu_particles_ctx, ctx);
        if (pause_between_passes(ctx)) return;
        // The first mip marks the accelerator's cells where they are its own
        // (not the upscaled volume's).
        first_mip = do_mip0(ctx, true, false, no_flames_scattering);
        if (pause_between_passes(ctx)) return;
        if (!first_mip || sim.upscaling != Upscaler_Setting::None) do_mip_fill_accelerator(ctx);
        if (pause_between_passes(ctx)) return;
        if (scattering_only) {
            // Closing the lighting zone here, the scattering chain follows alone.
        } else {
            do_mip1(ctx);
            do_mip2(ctx);
            do_mip3(ctx);
            if (pause_between_passes(ctx)) return;
            if (!sim.unlit_mode) do_shadow_skip(ctx);
            if (pause_between_passes(ctx)) return;
            if (sim.unlit_mode) {
                fill_texture_value(ctx, TN::Shadow, 0, 5.0f);
                ctx.light_volume_zero_beyond.texture = 0;
            } else {
                do_lighting(ctx, skip_ambient_lights, skip_direct_lights, occlusion_cache);
            }
            if (pause_between_passes(ctx)) return;
        }
    }
    Part_Zone zone("Render: Scattering");
    // The mips between read the first one, the lighting too: its colour is
    // the first pass's still.
    do_mip0(ctx, false, false, no_flames_scattering, first_mip);
    if (pause_between_passes(ctx)) return;
    do_mip_inject_colliders(ctx, no_shape_emission, no_particle_scattering, &ctx.gpu_particles_ctx);
    if (pause_between_passes(ctx)) return;
    if (scattering_only) return;
    do_mip1(ctx);
    do_mip2(ctx);
    do_mip3(ctx);
    if (pause_between_passes(ctx)) return;
    if (!sim.unlit_mode) do_mip_bloom(ctx);
}

}  // namespace cindrova_simulator
