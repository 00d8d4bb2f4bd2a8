#include <gtest/gtest.h>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/uniforms.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;

namespace {

int use_program_calls = 0;
PFNGLUSEPROGRAMPROC real_use_program = nullptr;
void APIENTRY counting_use_program(GLuint program) {
    use_program_calls++;
    real_use_program(program);
}

// Counts glUseProgram calls for its lifetime.
struct Use_Program_Counter {
    Use_Program_Counter() {
        real_use_program = gl::glUseProgram;
        gl::glUseProgram = counting_use_program;
        use_program_calls = 0;
    }
    ~Use_Program_Counter() { gl::glUseProgram = real_use_program; }
};

const char* value_source =
    "#version 440 core\nlayout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer Out { float r[]; };\n"
    "uniform float f; uniform vec3 v3; uniform ivec3 i3; uniform uint u; uniform bool b; uniform mat4 m;\n"
    "uniform uvec4 u4; uniform vec2 v2;\n"
    "void main() { r[0] = f + v3.x + float(i3.y) + float(u) + (b ? 1.0 : 0.0) + m[1][0] + float(u4.w) + v2.y; }\n";

class Uniforms : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        sources.add("shaders/Tests/cs_values.glsl", value_source).add_test_files().install();
        ctx = sim_test::make_context();
        for (PT p : {PT::Copy, PT::Swap}) {
            Program_Compute c;
            c.filename_compute = "shaders/Tests/cs_values.glsl";
            ctx->programs[size_t(p)] = c;
        }
        Program_Compute advect;
        advect.filename_compute = "shaders/Tests/cs_uniforms_advect.glsl";
        ctx->programs[size_t(PT::Advect_Linear_Linear_First_NoUpscale)] = advect;
        Program_Compute no_flags;   // the same block without "sim_flags"
        no_flags.filename_compute = "shaders/Tests/cs_advect_no_flags.glsl";
        sources.add("shaders/Tests/cs_advect_no_flags.glsl",
                    "#version 440 core\nlayout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer Out { float r[]; };\n"
                    "uniform float sim_dt;\nuniform int emitterCount;\nvoid main() { r[0] = sim_dt + float(emitterCount); }\n");
        sources.install();
        ctx->programs[size_t(PT::Advect_Cubic_Cubic_Fourth_Upscale)] = no_flags;
        init_programs(*ctx, false);
        ctx->current_bound_program = 0;
        gl::glUseProgram(0);
    }
    void TearDown() override {
        if (ctx) fini_programs(*ctx);
    }
    GLuint handle(PT p) { return GLuint(program_handle(ctx->programs[size_t(p)])); }
    GLint location(PT p, const char* name) { return gl::glGetUniformLocation(handle(p), name); }
    float get_f(PT p, const char* name) {
        float v[16] = {};
        gl::glGetUniformfv(handle(p), location(p, name), v);
        return v[0];
    }
    int get_i(PT p, const char* name) {
        GLint v[4] = {};
        gl::glGetUniformiv(handle(p), location(p, name), v);
        return v[0];
    }

    sim_test::Source_Table sources;
    std::unique_ptr<Context> ctx;
};

}  // namespace

TEST_F(Uniforms, ProgramIsMadeCurrentOnlyWhenItChanges) {
    Use_Program_Counter counter;
    set_uniform_1f(*ctx, PT::Copy, "f", 1.5f);
    set_uniform_1f(*ctx, PT::Copy, "f", 2.5f);
    EXPECT_EQ(use_program_calls, 1);
    set_uniform_1f(*ctx, PT::Swap, "f", 3.0f);
    set_uniform_1f(*ctx, PT::Copy, "f", 4.0f);
    EXPECT_EQ(use_program_calls, 3);
    EXPECT_EQ(ctx->current_bound_program, Handle(handle(PT::Copy)));
    EXPECT_FLOAT_EQ(get_f(PT::Copy, "f"), 4.0f);
    EXPECT_FLOAT_EQ(get_f(PT::Swap, "f"), 3.0f);

    // An entry without a program makes program 0 current, then does nothing.
    set_uniform_1f(*ctx, PT::Invalid, "f", 9.0f);
    EXPECT_EQ(use_program_calls, 4);
    EXPECT_EQ(ctx->current_bound_program, 0u);
    GLint current = -1;
    gl::glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(Uniforms, TypedSettersWriteTheirValues) {
    while (gl::glGetError() != GL_NO_ERROR) {}
    const float v3[3] = {1.25f, 2, 3};
    const int32_t i3[3] = {4, -5, 6};
    const uint32_t u4[4] = {1, 2, 3, 4000000000u};
    const float v2[2] = {7, 8};
    float m[4][4] = {};
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) m[c][r] = float(c * 10 + r);
    set_uniform_3f(*ctx, PT::Copy, "v3", v3);
    set_uniform_3i(*ctx, PT::Copy, "i3", i3);
    set_uniform_1ui(*ctx, PT::Copy, "u", 77);
    set_uniform_4ui(*ctx, PT::Copy, "u4", u4);
    set_uniform_2f(*ctx, PT::Copy, "v2", v2);
    set_uniform_mat4(*ctx, PT::Copy, "m", m);
    set_uniform_bool(*ctx, PT::Copy, "b", true);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));

    float got[16] = {};
    gl::glGetUniformfv(handle(PT::Copy), location(PT::Copy, "v3"), got);
    EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(v3, v3 + 3));
    GLint gi[3] = {};
    gl::glGetUniformiv(handle(PT::Copy), location(PT::Copy, "i3"), gi);
    EXPECT_EQ(gi[1], -5);
    GLuint gu[4] = {};
    gl::glGetUniformuiv(handle(PT::Copy), location(PT::Copy, "u4"), gu);
    EXPECT_EQ(gu[3], 4000000000u);
    gl::glGetUniformfv(handle(PT::Copy), location(PT::Copy, "m"), got);
    EXPECT_FLOAT_EQ(got[4], 10.0f);   // stored order, not transposed
    EXPECT_FLOAT_EQ(got[1], 1.0f);
    EXPECT_EQ(get_i(PT::Copy, "b"), 1);
    set_uniform_bool(*ctx, PT::Copy, "b", false);
    EXPECT_EQ(get_i(PT::Copy, "b"), 0);

    // A name the program lacks is skipped silently.
    sim_test::Log_Capture log;
    set_uniform_1f(*ctx, PT::Copy, "not_declared", 1.0f);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Uniforms, AdvectionBlock) {
    const PT p = PT::Advect_Linear_Linear_First_NoUpscale;
    Uniforms_Advect block;
    block.sim.dt = 0.5f;
    block.sim.num_voxels[0] = 64;
    block.sim.num_voxels[2] = 32;
    block.sim.wind_direction[1] = -1.0f;
    block.sim.flags = 5;
    block.sim.force_diffusion = 9.0f;   // not part of what the block setter sends
    for (int i = 0; i < 8; i++) block.emitter[i].fuel_max = 10.0f + float(i);
    block.emitter[2].smoke_primary_color[2] = 0.75f;
    block.emitter[1].flags = 3;

    block.emitterCount = 0;
    set_uniforms_advect(*ctx, p, block);
    EXPECT_FLOAT_EQ(get_f(p, "sim_dt"), 0.5f);
    EXPECT_EQ(get_i(p, "emitterCount"), 0);
    EXPECT_FLOAT_EQ(get_f(p, "emitter[0].fuel_max"), 0.0f);

    block.emitterCount = 3;
    set_uniforms_advect(*ctx, p, block);
    EXPECT_EQ(get_i(p, "emitterCount"), 3);
    GLint nv[3] = {};
    gl::glGetUniformiv(handle(p), location(p, "sim_num_voxels"), nv);
    EXPECT_EQ(nv[0], 64);
    EXPECT_EQ(nv[2], 32);
    float wind[3] = {};
    gl::glGetUniformfv(handle(p), location(p, "sim_wind_direction"), wind);
    EXPECT_FLOAT_EQ(wind[1], -1.0f);
    GLuint flags = 0;
    gl::glGetUniformuiv(handle(p), location(p, "sim_flags"), &flags);
    EXPECT_EQ(flags, 5u);
    EXPECT_FLOAT_EQ(get_f(p, "emitter[2].fuel_max"), 12.0f);
    float color[3] = {};
    gl::glGetUniformfv(handle(p), location(p, "emitter[2].smoke_primary_color"), color);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    gl::glGetUniformuiv(handle(p), location(p, "emitter[1].flags"), &flags);
    EXPECT_EQ(flags, 3u);
    EXPECT_FLOAT_EQ(get_f(p, "emitter[3].fuel_max"), 0.0f);   // slots past the count keep their values

    // A program without "sim_flags" still receives the rest of the block.
    set_uniforms_advect(*ctx, PT::Advect_Cubic_Cubic_Fourth_Upscale, block);
    EXPECT_FLOAT_EQ(get_f(PT::Advect_Cubic_Cubic_Fourth_Upscale, "sim_dt"), 0.5f);
    EXPECT_EQ(get_i(PT::Advect_Cubic_Cubic_Fourth_Upscale, "emitterCount"), 3);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Uniforms, RenderAndMaskingBlocksGoByFieldName) {
    const PT raymarch = PT::Raytrace_Raymarch_Combustion, masking = PT::Masking_2, colliders = PT::Prepare_Collision;
    fini_programs(*ctx);
    for (auto [slot, file] : {std::pair{raymarch, "shaders/Tests/cs_uniforms_raymarch.glsl"},
                              std::pair{masking, "shaders/Tests/cs_uniforms_masking.glsl"},
                              std::pair{colliders, "shaders/Tests/cs_uniforms_colliders.glsl"}}) {
        Program_Compute c;
        c.filename_compute = file;
        ctx->programs[size_t(slot)] = c;
    }
    init_programs(*ctx, false);
    while (gl::glGetError() != GL_NO_ERROR) {}

    Uniforms_Raymarch r;
    r.cam_pos[2] = -3.5f;
    r.render_layer = Render_Layer::Derivative_Normal;
    r.raymarch_HQgradients = true;
    r.flames_Ramp_color[3] = 0.25f;
    r.orthographic_width = 12.0f;
    set_uniforms_raymarch(*ctx, raymarch, r);
    float v[4] = {};
    gl::glGetUniformfv(handle(raymarch), location(raymarch, "cam_pos"), v);
    EXPECT_FLOAT_EQ(v[2], -3.5f);
    GLuint layer = 0;
    gl::glGetUniformuiv(handle(raymarch), location(raymarch, "render_layer"), &layer);
    EXPECT_EQ(layer, 22u);
    EXPECT_EQ(get_i(raymarch, "raymarch_HQgradients"), 1);
    gl::glGetUniformfv(handle(raymarch), location(raymarch, "flames_Ramp_color"), v);
    EXPECT_FLOAT_EQ(v[3], 0.25f);
    EXPECT_FLOAT_EQ(get_f(raymarch, "orthographic_width"), 12.0f);

    Uniforms_Masking m;
    m.show_sim = 1;
    m.modulation_noise_position[2][1] = 7.0f;
    m.modulation_noise_octaves[3] = 5;
    m.volume_post_process = 2;
    set_uniforms_masking(*ctx, masking, m);
    EXPECT_EQ(get_i(masking, "show_sim"), 1);
    gl::glGetUniformfv(handle(masking), location(masking, "modulation_noise_position[2]"), v);
    EXPECT_FLOAT_EQ(v[1], 7.0f);
    GLint oct[4] = {};
    gl::glGetUniformiv(handle(masking), location(masking, "modulation_noise_octaves"), oct);
    EXPECT_EQ(oct[3], 5);
    EXPECT_EQ(get_i(masking, "volume_post_process"), 2);

    Uniforms_Colliders c;
    c.colliderCount = 2;
    c.collider[1].collider_emissive[0] = 0.5f;
    c.collider[1].flags = 1u << unsigned(Advect_Collider_Flags::DO_COLLISIONS);
    c.collider[2].num_shapes = 9;   // past the count: not sent
    set_uniforms_colliders(*ctx, colliders, c);
    EXPECT_EQ(get_i(colliders, "colliderCount"), 2);
    gl::glGetUniformfv(handle(colliders), location(colliders, "collider[1].collider_emissive"), v);
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    GLuint flags = 0;
    gl::glGetUniformuiv(handle(colliders), location(colliders, "collider[1].flags"), &flags);
    EXPECT_EQ(flags, 8u);
    EXPECT_EQ(get_i(colliders, "collider[2].num_shapes"), 0);
    // A count past the eight records sends the eight and a count of 8; a
    // negative count sends no element and the count as stored.
    c.colliderCount = 12;
    c.collider[7].num_shapes = 4;
    set_uniforms_colliders(*ctx, colliders, c);
    EXPECT_EQ(get_i(colliders, "colliderCount"), 8);
    EXPECT_EQ(get_i(colliders, "collider[7].num_shapes"), 4);
    c.colliderCount = -3;
    c.collider[0].num_shapes = 6;
    set_uniforms_colliders(*ctx, colliders, c);
    EXPECT_EQ(get_i(colliders, "colliderCount"), -3);
    EXPECT_EQ(get_i(colliders, "collider[0].num_shapes"), 0);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}
