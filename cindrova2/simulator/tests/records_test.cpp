#include <gtest/gtest.h>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/uniform_blocks.h"
#include "test_support.h"

using namespace cindrova_simulator;
using Kind = Uniform_Field_Kind;

namespace {

struct Expected_Type {
    GLenum type;
    int size;
};

Expected_Type gl_type_of(Kind k) {
    switch (k) {
    case Kind::F32: return {GL_FLOAT, 1};
    case Kind::I32: return {GL_INT, 1};
    case Kind::U32: return {GL_UNSIGNED_INT, 1};
    case Kind::Bool:
    case Kind::Bool32: return {GL_BOOL, 1};
    case Kind::F32x3: return {GL_FLOAT_VEC3, 1};
    case Kind::F32x4: return {GL_FLOAT_VEC4, 1};
    case Kind::F32x4x4: return {GL_FLOAT_VEC4, 4};
    case Kind::I32x3: return {GL_INT_VEC3, 1};
    case Kind::I32x4: return {GL_INT_VEC4, 1};
    }
    return {0, 0};
}

// Every named field of a record is an active uniform of the program, under
// its name (with "[0]" for arrays), of the GL type the field's kind sends.
void expect_declared(const Uniform_Map& uniforms, std::span<const Uniform_Field> fields, const std::string& prefix,
                     size_t expected_named) {
    size_t named = 0;
    for (const Uniform_Field& f : fields) {
        if (!*f.name) continue;
        named++;
        Expected_Type e = gl_type_of(f.kind);
        std::string name = prefix + f.name;
        auto it = uniforms.find(e.size > 1 ? name + "[0]" : name);
        ASSERT_NE(it, uniforms.end()) << name;
        EXPECT_EQ(it->second.kind, e.type) << name;
        EXPECT_EQ(it->second.size, e.size) << name;
    }
    EXPECT_EQ(named, expected_named);
}

}  // namespace

TEST(Records, FieldTablesFollowTheLayouts) {
    EXPECT_EQ(uniforms_raymarch_fields().size(), 101u);
    EXPECT_EQ(uniforms_postprocess_fields().size(), 12u);
    EXPECT_EQ(uniforms_postprocess_secondary_fields().size(), 42u);
    EXPECT_EQ(uniforms_masking_fields().size(), 72u);
    EXPECT_EQ(uniforms_advect_collider_fields().size(), 8u);
    EXPECT_EQ(uniforms_advect_emitter_fields().size(), 30u);
    EXPECT_EQ(uniforms_advect_simulation_fields().size(), 61u);
    for (auto fields : {uniforms_raymarch_fields(), uniforms_masking_fields(), uniforms_advect_simulation_fields()})
        for (size_t i = 1; i < fields.size(); i++) EXPECT_GT(fields[i].offset, fields[i - 1].offset);
    EXPECT_EQ(uniforms_masking_fields()[0].kind, Kind::Bool32);
    EXPECT_EQ(uniforms_raymarch_fields()[20].kind, Kind::U32);   // render_layer
    EXPECT_STREQ(uniforms_advect_simulation_fields()[16].name, "");   // the blank after combustion_fuel_loss
}

TEST(Records, UniformBlocksMatchCompiledPrograms) {
    REQUIRE_GL();
    sim_test::Source_Table sources;
    sources.add_test_files().install();
    auto ctx = sim_test::make_context();
    struct Case {
        Program_Type slot;
        const char* file;
    };
    const Case cases[] = {
        {Program_Type::Raytrace_Raymarch_Combustion, "shaders/Tests/cs_uniforms_raymarch.glsl"},
        {Program_Type::Raytrace_Postprocess, "shaders/Tests/cs_uniforms_postprocess.glsl"},
        {Program_Type::Raytrace_Postprocess_Sec, "shaders/Tests/cs_uniforms_postprocess_secondary.glsl"},
        {Program_Type::Masking_2, "shaders/Tests/cs_uniforms_masking.glsl"},
        {Program_Type::Prepare_Collision, "shaders/Tests/cs_uniforms_colliders.glsl"},
        {Program_Type::Advect_Linear_Linear_First_NoUpscale, "shaders/Tests/cs_uniforms_advect.glsl"},
    };
    for (const Case& c : cases) {
        Program_Compute p;
        p.filename_compute = c.file;
        ctx->programs[size_t(c.slot)] = p;
    }
    init_programs(*ctx, false);
    auto uniforms = [&](Program_Type t) { return *program_uniforms(ctx->programs[size_t(t)]); };

    expect_declared(uniforms(Program_Type::Raytrace_Raymarch_Combustion), uniforms_raymarch_fields(), "", 101);
    expect_declared(uniforms(Program_Type::Raytrace_Postprocess), uniforms_postprocess_fields(), "", 12);
    expect_declared(uniforms(Program_Type::Raytrace_Postprocess_Sec), uniforms_postprocess_secondary_fields(), "", 42);
    expect_declared(uniforms(Program_Type::Masking_2), uniforms_masking_fields(), "", 72);
    Uniform_Map colliders = uniforms(Program_Type::Prepare_Collision);
    for (int i = 0; i < 8; i++)
        expect_declared(colliders, uniforms_advect_collider_fields(), base::format("collider[%d].", i), 8);
    EXPECT_EQ(colliders.at("colliderCount").kind, uint32_t(GL_INT));

    // The advection program: the simulation block by the names the setter
    // sends ("sim_" + field) and every emitter slot.
    Uniform_Map advect = uniforms(Program_Type::Advect_Linear_Linear_First_NoUpscale);
    for (int i = 0; i < 8; i++)
        expect_declared(advect, uniforms_advect_emitter_fields(), base::format("emitter[%d].", i), 30);
    const char* not_sent[] = {"simulation_mode", "sim_frame", "force_diffusion", "temperature_diffusion", "fuel_diffusion",
                              "smoke_diffusion", "flames_diffusion", "color_diffusion", "blocking_ground"};
    size_t sent = 0;
    for (const Uniform_Field& f : uniforms_advect_simulation_fields()) {
        if (!*f.name || std::any_of(std::begin(not_sent), std::end(not_sent), [&](const char* n) { return !strcmp(n, f.name); }))
            continue;
        sent++;
        auto it = advect.find(std::string("sim_") + f.name);
        ASSERT_NE(it, advect.end()) << f.name;
        EXPECT_EQ(it->second.kind, gl_type_of(f.kind).type) << f.name;
    }
    EXPECT_EQ(sent, 41u);
    fini_programs(*ctx);
}

TEST(Records, SettingsStartZero) {
    auto ctx = sim_test::make_context();
    EXPECT_EQ(ctx->sim_ctx.num_voxels[0], 0);
    EXPECT_FALSE(ctx->sim_ctx.raymarch_accelerator);
    EXPECT_TRUE(ctx->sim_ctx.uniforms_forces.empty());
    EXPECT_EQ(ctx->sim_ctx.advection_uniforms.emitterCount, 0);
    EXPECT_EQ(ctx->shading_ctx.lights_data.size(), 0u);
    EXPECT_EQ(ctx->textures[89].current_handle, 0u);
    Uniforms_Gradients g;
    g.gradient_flags = (1u << 1) | (1u << (7 + 2));   // fire gradient and emitter 2's initial colour
    EXPECT_EQ(g.gradient_flags, 514u);
}

namespace {

// An expression that reads a uniform of the given kind as a float, so that
// the compiler keeps it active.
std::string use(Kind k, const std::string& name) {
    switch (k) {
    case Kind::F32: return name;
    case Kind::I32:
    case Kind::U32: return "float(" + name + ")";
    case Kind::Bool:
    case Kind::Bool32: return "(" + name + " ? 1.0 : 0.0)";
    case Kind::F32x3: return "dot(" + name + ", vec3(1.0))";
    case Kind::F32x4: return "dot(" + name + ", vec4(1.0))";
    case Kind::I32x3: return "dot(vec3(" + name + "), vec3(1.0))";
    case Kind::I32x4: return "dot(vec4(" + name + "), vec4(1.0))";
    case Kind::F32x4x4: return "dot(" + name + "[0] + " + name + "[1] + " + name + "[2] + " + name + "[3], vec4(1.0))";
    }
    return "0.0";
}

std::string reader(const char* include, std::span<const Uniform_Field> fields, const std::string& prefix,
                   std::span<const char* const> skip = {}) {
    std::string s = std::string("#version 440 core\n#include \"") + include +
                    "\"\nlayout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer Out { float r[]; };\n"
                    "void main() {\n    float s = 0.0;\n";
    for (const Uniform_Field& f : fields) {
        if (!*f.name || std::any_of(skip.begin(), skip.end(), [&](const char* n) { return !strcmp(n, f.name); }))
            continue;
        s += "    s += " + use(f.kind, prefix + f.name) + ";\n";
    }
    return s + "    r[0] = s;\n}\n";
}

}  // namespace

// The shared includes declare every field of the host records under its
// name, with the type the field sends.
TEST(Records, SharedIncludesDeclareTheUniformBlocks) {
    REQUIRE_GL();
    const char* const not_sent[] = {"simulation_mode", "sim_frame", "force_diffusion", "temperature_diffusion",
                                    "fuel_diffusion", "smoke_diffusion", "flames_diffusion", "color_diffusion",
                                    "blocking_ground"};
    sim_test::Source_Table sources;
    sources.add("shaders/Tests/raymarch.glsl", reader("shaders/Rendering/Includes/types_raymarch.glinc", uniforms_raymarch_fields(), ""))
        .add("shaders/Tests/masking.glsl", reader("shaders/Rendering/Includes/masking.glinc", uniforms_masking_fields(), ""))
        .add("shaders/Tests/collider.glsl", reader("shaders/Common/collider.glinc", uniforms_advect_collider_fields(), "collider[colliderCount]."))
        .add("shaders/Tests/emitter.glsl", reader("shaders/Common/emitter.glinc", uniforms_advect_emitter_fields(), "emitter[emitterCount]."))
        .add("shaders/Tests/simulation.glsl",
             // The simulation block goes by "sim_" names.
             reader("shaders/Common/simulation.glinc", uniforms_advect_simulation_fields(), "sim_", not_sent))
        .add_builtin()
        .install();
    auto ctx = sim_test::make_context();
    const std::pair<Program_Type, const char*> programs[] = {
        {Program_Type::Raytrace_Raymarch_Combustion, "shaders/Tests/raymarch.glsl"},
        {Program_Type::Masking_2, "shaders/Tests/masking.glsl"},
        {Program_Type::Prepare_Collision, "shaders/Tests/collider.glsl"},
        {Program_Type::Inject_Combustion_2, "shaders/Tests/emitter.glsl"},
        {Program_Type::Advect_Linear_Linear_First_NoUpscale, "shaders/Tests/simulation.glsl"},
    };
    for (auto [slot, file] : programs) {
        Program_Compute p;
        p.filename_compute = file;
        ctx->programs[size_t(slot)] = p;
    }
    init_programs(*ctx, false);
    auto uniforms = [&](Program_Type t) { return *program_uniforms(ctx->programs[size_t(t)]); };
    expect_declared(uniforms(Program_Type::Raytrace_Raymarch_Combustion), uniforms_raymarch_fields(), "", 101);
    expect_declared(uniforms(Program_Type::Masking_2), uniforms_masking_fields(), "", 72);
    expect_declared(uniforms(Program_Type::Prepare_Collision), uniforms_advect_collider_fields(), "collider[0].", 8);
    expect_declared(uniforms(Program_Type::Inject_Combustion_2), uniforms_advect_emitter_fields(), "emitter[7].", 30);
    Uniform_Map sim = uniforms(Program_Type::Advect_Linear_Linear_First_NoUpscale);
    EXPECT_EQ(sim.size(), 41u);
    for (const Uniform_Field& f : uniforms_advect_simulation_fields()) {
        auto it = sim.find(std::string("sim_") + f.name);
        if (it != sim.end()) {
            EXPECT_EQ(it->second.kind, gl_type_of(f.kind).type) << f.name;
        }
    }
    fini_programs(*ctx);
}

namespace {

struct Member {
    const char* name;
    size_t offset;
};

GLint resource_value(GLuint program, const char* name, GLenum property) {
    GLuint index = gl::glGetProgramResourceIndex(program, GL_BUFFER_VARIABLE, name);
    EXPECT_NE(index, GL_INVALID_INDEX) << name;
    if (index == GL_INVALID_INDEX) return -1;
    GLint value = -1;
    gl::glGetProgramResourceiv(program, GL_BUFFER_VARIABLE, index, 1, &property, 1, nullptr, &value);
    return value;
}

}  // namespace

// The records uploaded as raw arrays have the same offsets and array stride
// on both sides.
TEST(Records, GpuRecordLayoutsMatchTheShaders) {
    REQUIRE_GL();
    sim_test::Source_Table sources;
    sources
        .add("shaders/Tests/layouts.glsl",
             "#version 440 core\n"
             "#include \"shaders/Common/library_SDF_DistanceOp.glinc\"\n"
             "#include \"shaders/Common/library_SDF_particles.glinc\"\n"
             "#include \"shaders/Simulation/Includes/forces_def.glinc\"\n"
             "#include \"shaders/Common/GPU_particles.glinc\"\n"
             "layout(local_size_x = 1) in;\n"
             "layout(std430, binding = 0) buffer Ops { Distance_Op ops[]; };\n"
             "layout(std430, binding = 1) buffer Forces { Force forces[]; };\n"
             "layout(std430, binding = 2) buffer Particles { Particle_GPU particles[]; };\n"
             "layout(std430, binding = 3) buffer Emitters { GPU_Particle_Emitter emitters[]; };\n"
             "layout(std430, binding = 4) buffer Pool { Pool_Particle pool[]; };\n"
             "layout(std430, binding = 5) buffer Out { float r[]; };\n"
             "void main() { r[0] = ops[1].params[6] + forces[1].params[11] + particles[1].impact_size"
             " + emitters[1].part_unfreeze_min_particles_force + float(pool[1].id); }\n")
        .add_builtin()
        .install();
    auto ctx = sim_test::make_context();
    Program_Compute p;
    p.filename_compute = "shaders/Tests/layouts.glsl";
    ctx->programs[1] = p;
    init_programs(*ctx, false);
    GLuint program = GLuint(program_handle(ctx->programs[1]));

    struct Record {
        const char* array;
        size_t size;
        std::vector<Member> members;
    };
    const Record records[] = {
        {"ops",
         sizeof(Distance_Op),
         {{"rot", offsetof(Distance_Op, rot)},
          {"pos", offsetof(Distance_Op, pos)},
          {"scale", offsetof(Distance_Op, scale)},
          {"previous_rot", offsetof(Distance_Op, previous_rot)},
          {"previous_scale", offsetof(Distance_Op, previous_scale)},
          {"type", offsetof(Distance_Op, type)},
          {"params[0]", offsetof(Distance_Op, params)},
          {"particles_info", offsetof(Distance_Op, particles_info)},
          {"is_moving", offsetof(Distance_Op, is_moving)}}},
        {"forces",
         sizeof(Force),
         {{"scale", offsetof(Force, scale)},
          {"type", offsetof(Force, type)},
          {"params[0]", offsetof(Force, params)},
          {"chaos_params[0]", offsetof(Force, chaos_params)},
          {"weighting_params[0]", offsetof(Force, weighting_params)},
          {"start_shapes", offsetof(Force, start_shapes)},
          {"curl_noise", offsetof(Force, curl_noise)},
          {"should_display", offsetof(Force, should_display)}}},
        {"particles",
         sizeof(Particle_GPU),
         {{"size", offsetof(Particle_GPU, size)},
          {"velocity", offsetof(Particle_GPU, velocity)},
          {"current_life", offsetof(Particle_GPU, current_life)},
          {"rotational_speed", offsetof(Particle_GPU, rotational_speed)},
          {"impact_position", offsetof(Particle_GPU, impact_position)},
          {"impact_size", offsetof(Particle_GPU, impact_size)}}},
        {"emitters",
         sizeof(GPU_Particle_Emitter),
         {{"blur_type", offsetof(GPU_Particle_Emitter, blur_type)},
          {"part_tightness", offsetof(GPU_Particle_Emitter, part_tightness)},
          {"particles_modulation_color", offsetof(GPU_Particle_Emitter, particles_modulation_color)},
          {"part_display_scale", offsetof(GPU_Particle_Emitter, part_display_scale)},
          {"flags", offsetof(GPU_Particle_Emitter, flags)},
          {"seed", offsetof(GPU_Particle_Emitter, seed)},
          {"part_unfreeze_min_particles_force", offsetof(GPU_Particle_Emitter, part_unfreeze_min_particles_force)},
          {"curve_fade_id", offsetof(GPU_Particle_Emitter, curve_fade_id)}}},
        {"pool",
         96,
         {{"size_timeoffset", 12},
          {"current_lifetime", 24},
          {"lifetime", 28},
          {"packed_bounciness_sliding", 48},
          {"occlusion_displaysize", 60},
          {"previous_position", 64},
          {"mass_physics", 76},
          {"id", 80}}},
    };
    for (const Record& r : records) {
        std::string first = std::string(r.array) + "[0]." + r.members[0].name;
        EXPECT_EQ(resource_value(program, first.c_str(), GL_TOP_LEVEL_ARRAY_STRIDE), GLint(r.size)) << r.array;
        for (const Member& m : r.members) {
            std::string name = std::string(r.array) + "[0]." + m.name;
            EXPECT_EQ(resource_value(program, name.c_str(), GL_OFFSET), GLint(m.offset)) << name;
        }
    }
    fini_programs(*ctx);
}
