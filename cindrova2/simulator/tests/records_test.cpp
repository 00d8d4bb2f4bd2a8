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
