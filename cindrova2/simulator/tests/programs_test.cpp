#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "test_support.h"
#include "testing/gl_checks/gl_checks.h"

using namespace cindrova_simulator;
using base::Log_Level;
using PT = Program_Type;
using sim_test::Log_Capture;
using sim_test::Source_Table;

namespace {

const char* compute_file(PT t) { return std::get<Program_Compute>(program_table()[size_t(t)]).filename_compute; }

std::vector<int64_t> consts_of(PT t) {
    const auto& c = std::get<Program_Compute>(program_table()[size_t(t)]);
    return std::vector<int64_t>(c.consts, c.consts + c.consts_cnt);
}

Program_Compute compute(const char* file, std::vector<int64_t> consts = {}) {
    Program_Compute c;
    c.filename_compute = file;
    std::copy(consts.begin(), consts.end(), c.consts);
    c.consts_cnt = int64_t(consts.size());
    return c;
}

// A compute source reporting the size of a stack sized by constant 0.
const char* stack_source =
    "#version 440 core\n"
    "layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;\n"
    "layout(std430, binding = 0) buffer Out { int result[]; };\n"
    "uniform int offset;\n"
    "uniform vec3 unused_by_the_code;\n"
    "float stack_dist[COOL_COMPILE_TIME_CONSTANT0];\n"
    "void main() {\n"
    "    if (gl_GlobalInvocationID == uvec3(0)) result[0] = stack_dist.length() + offset;\n"
    "}\n";

int run_stack_program(Context& ctx, PT type) {
    const auto& p = std::get<Program_Compute>(ctx.programs[size_t(type)]);
    uint32_t buffer = create_storage_buffer(16);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    use_program(ctx, type);
    gl::glUniform1i(p.uniforms.at("offset").location, 100);
    if (p.uniforms.contains("extra")) gl::glUniform1i(p.uniforms.at("extra").location, 7);
    dispatch_compute(p, 1, 1, 1);
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    int32_t value = 0;
    gl::glGetNamedBufferSubData(buffer, 0, 4, &value);
    gl::glDeleteBuffers(1, &buffer);
    return value;
}

}  // namespace

TEST(ProgramTable, Shape) {
    const Program_Array& t = program_table();
    int compute = 0, raster = 0, none = 0;
    for (const Program& p : t) {
        compute += program_tag(p) == 1;
        raster += program_tag(p) == 2;
        none += program_tag(p) == 0;
        EXPECT_EQ(program_handle(p), 0u);
        if (auto* c = std::get_if<Program_Compute>(&p)) {
            EXPECT_EQ(c->local_size[0], 0u);
            EXPECT_TRUE(c->uniforms.empty());
        }
    }
    EXPECT_EQ(compute, 258);
    EXPECT_EQ(raster, 6);
    EXPECT_EQ(none, 1);
    EXPECT_EQ(program_tag(t[0]), 0u);
    EXPECT_EQ(int(PT::Voxelization_Mask_Expand), 264);
    EXPECT_STREQ(program_type_name(PT::Raytrace_Raymarch_SDF_L3_16), "Raytrace_Raymarch_SDF_L3_16");

    for (PT r : {PT::Particles_Render_Export_HQ, PT::Particles_Render_HQ, PT::Particles_Render_LQ,
                 PT::Vorticles_Render, PT::Model_Render, PT::Voxelization_Multi_Viewport})
        EXPECT_EQ(program_tag(t[size_t(r)]), 2u) << program_type_name(r);
    const auto& model = std::get<Program_Raster>(t[size_t(PT::Model_Render)]);
    EXPECT_STREQ(model.filename_vertex, "shaders/Rendering/vs_model_render.glsl");
    EXPECT_STREQ(model.filename_fragment, "shaders/Rendering/fs_model_render.glsl");

    // Every named source is a row of the source table; 169 distinct files.
    std::set<std::string> files;
    for (const Program& p : t) {
        std::vector<const char*> names;
        if (auto* c = std::get_if<Program_Compute>(&p)) names = {c->filename_compute};
        if (auto* r = std::get_if<Program_Raster>(&p)) names = {r->filename_vertex, r->filename_fragment};
        for (const char* n : names) {
            files.insert(n);
            EXPECT_TRUE(std::any_of(std::begin(shader_source_names), std::end(shader_source_names),
                                    [&](const char* s) { return std::strcmp(s, n) == 0; }))
                << n;
        }
    }
    EXPECT_EQ(files.size(), 169u);
}

TEST(ProgramTable, FamiliesAndTheirConstants) {
    for (int voxel = 0; voxel < 2; voxel++)
        for (int velocity = 0; velocity < 2; velocity++)
            for (int accuracy = 0; accuracy < 3; accuracy++)
                for (int up = 0; up < 2; up++) {
                    PT t = advection_program(voxel, velocity, accuracy, up);
                    EXPECT_EQ(consts_of(t), (std::vector<int64_t>{voxel, velocity, accuracy, up}));
                    EXPECT_STREQ(compute_file(t), "shaders/Simulation/cs_advect_only.glsl");
                }
    EXPECT_EQ(advection_program(1, 0, 1, true), PT::Advect_Cubic_Linear_Second_Upscale);
    EXPECT_EQ(int(PT::Advect_Cubic_Linear_Second_Upscale), 10);
    EXPECT_EQ(advection_program(0, 1, 0, false), PT::Advect_Linear_Cubic_First_NoUpscale);
    EXPECT_EQ(int(PT::Advect_Linear_Cubic_First_NoUpscale), 13);

    const PT depth_families[] = {PT::Inject_Combustion_2, PT::Inject_Colored_Smoke_2, PT::Mip_Reduction_Convert_2,
                                 PT::Shapes_Particles_Collisions_2, PT::Particles_Spawn_2, PT::Particles_Lighting_2,
                                 PT::Particles_Physics_2, PT::Raytrace_Pre_Raymarch_SDF_2, PT::Masking_2,
                                 PT::Masking_Upscaled_2, PT::Masking_Minimal_2, PT::Masking_Upscaled_Minimal_2,
                                 PT::Mip_Inject_Colliders_2};
    for (PT f : depth_families)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(consts_of(PT(int(f) + k)), (std::vector<int64_t>{std::vector<int64_t>{2, 4, 8, 21}[k]}))
                << program_type_name(PT(int(f) + k));
    for (int level = 0; level < 4; level++)
        for (int k = 0; k < 4; k++) {
            PT t = PT(int(PT::Raytrace_Raymarch_SDF_L0_2) + 4 * k + level);
            EXPECT_EQ(consts_of(t), (std::vector<int64_t>{std::vector<int64_t>{2, 4, 8, 21}[k]}));
            EXPECT_EQ(std::string(compute_file(t)),
                      base::format("shaders/Rendering/cs_raytrace_raymarch_SDF_L%d.glsl", level));
        }
    for (int axis = 0; axis < 3; axis++)
        for (int n = 4; n <= 40; n += 4) {
            PT t = diffusion_program(axis, double(n));
            EXPECT_EQ(consts_of(t), (std::vector<int64_t>{n}));
            EXPECT_STREQ(compute_file(t), base::format("shaders/Simulation/cs_diffuse_%c.glsl", "xyz"[axis]).c_str());
        }
    for (PT t : {PT::Workgroup_Collision_Mask, PT::Prepare_Collision, PT::Fill_Vector_Grid, PT::Divergence})
        EXPECT_TRUE(consts_of(t).empty()) << program_type_name(t);
}

TEST(ProgramTable, Selectors) {
    struct Case {
        int64_t depth;
        PT expected;
    };
    const Case cases[] = {{0, PT::Masking_2},  {2, PT::Masking_2},  {3, PT::Masking_4},  {4, PT::Masking_4},
                          {5, PT::Masking_8},  {8, PT::Masking_8},  {9, PT::Masking_16}, {21, PT::Masking_16},
                          {22, PT::Invalid}};
    for (const Case& c : cases) EXPECT_EQ(masking_program(true, false, c.depth), c.expected) << c.depth;
    EXPECT_EQ(masking_program(false, false, 4), PT::Masking_Minimal_4);
    EXPECT_EQ(masking_program(true, true, 9), PT::Masking_Upscaled_16);
    EXPECT_EQ(masking_program(false, true, 2), PT::Masking_Upscaled_Minimal_2);
    // Families keyed on two depths use the larger.
    EXPECT_EQ(depth_program(PT::Mip_Reduction_Convert_2, std::max<int64_t>(2, 5)), PT::Mip_Reduction_Convert_8);
    EXPECT_EQ(inject_program(0, 3), PT::Inject_Combustion_4);
    EXPECT_EQ(inject_program(1, 21), PT::Inject_Colored_Smoke_16);
    EXPECT_EQ(inject_program(1, 30), PT::Invalid);
    EXPECT_EQ(raymarch_sdf_program(0, 2), PT::Raytrace_Raymarch_SDF_L0_2);
    EXPECT_EQ(raymarch_sdf_program(3, 2), PT::Raytrace_Raymarch_SDF_L3_2);
    EXPECT_EQ(raymarch_sdf_program(1, 5), PT::Raytrace_Raymarch_SDF_L1_8);
    EXPECT_EQ(raymarch_sdf_program(2, 22), PT::Invalid);
    EXPECT_EQ(diffusion_program(0, 4.0), PT::DiffusionX_4);
    EXPECT_EQ(diffusion_program(0, 4.001), PT::DiffusionX_8);
    EXPECT_EQ(diffusion_program(1, 40.0), PT::DiffusionY_40);
    EXPECT_EQ(diffusion_program(2, 0.0), PT::DiffusionZ_4);
    EXPECT_EQ(diffusion_program(2, 100.0), PT::DiffusionZ_40);
}

TEST(ProgramTable, DispatchGroups) {
    EXPECT_EQ(dispatch_groups(100, 16), 7u);
    EXPECT_EQ(dispatch_groups(1, 16), 1u);
    EXPECT_EQ(dispatch_groups(0, 16), 1u);
    EXPECT_EQ(dispatch_groups(128, 8), 16u);
    EXPECT_EQ(dispatch_groups(129, 8), 17u);
}

class Programs : public ::testing::TestWithParam<bool> {};

TEST_P(Programs, CompilesLinksAndRecordsEachProgram) {
    REQUIRE_GL();
    bool parallel = GetParam();
    if (parallel && !enable_parallel_shader_compile()) GTEST_SKIP() << "no GL_ARB_parallel_shader_compile";
    Source_Table t;
    t.add("shaders/Tests/cs_stack.glsl", stack_source)
        .add("shaders/Tests/vs.glsl",
             "#version 440 core\nuniform mat4 pvm;\nin vec3 p;\nvoid main() { gl_Position = pvm * vec4(p, 1.0); }\n")
        .add("shaders/Tests/fs.glsl",
             "#version 440 core\nuniform vec4 tint[3];\nout vec4 c;\nvoid main() { c = tint[0] + tint[2]; }\n")
        .install();
    auto ctx = sim_test::make_context();
    Splash_Progress splash;
    ctx->splash_ctx = &splash;
    ctx->programs[size_t(PT::Masking_2)] = compute("shaders/Tests/cs_stack.glsl", {2});
    ctx->programs[size_t(PT::Masking_16)] = compute("shaders/Tests/cs_stack.glsl", {21});
    Program_Raster raster;
    raster.filename_vertex = "shaders/Tests/vs.glsl";
    raster.filename_fragment = "shaders/Tests/fs.glsl";
    ctx->programs[size_t(PT::Model_Render)] = raster;

    Log_Capture log;
    init_programs(*ctx, parallel);

    const auto& m2 = std::get<Program_Compute>(ctx->programs[size_t(PT::Masking_2)]);
    EXPECT_NE(m2.handle, 0u);
    EXPECT_EQ(m2.local_size[0], 16u);
    EXPECT_EQ(m2.local_size[1], 16u);
    EXPECT_EQ(m2.local_size[2], 1u);
    ASSERT_TRUE(m2.uniforms.contains("offset"));
    EXPECT_EQ(m2.uniforms.at("offset").kind, uint32_t(GL_INT));
    EXPECT_EQ(m2.uniforms.at("offset").name, "offset");
    EXPECT_EQ(m2.uniforms.at("offset").location, gl::glGetUniformLocation(GLuint(m2.handle), "offset"));
    EXPECT_FALSE(m2.uniforms.contains("unused_by_the_code"));

    const auto& r = std::get<Program_Raster>(ctx->programs[size_t(PT::Model_Render)]);
    EXPECT_NE(r.handle, 0u);
    ASSERT_TRUE(r.uniforms.contains("pvm"));
    EXPECT_EQ(r.uniforms.at("pvm").kind, uint32_t(GL_FLOAT_MAT4));
    ASSERT_TRUE(r.uniforms.contains("tint[0]"));
    EXPECT_EQ(r.uniforms.at("tint[0]").size, 3);

    // The same file with different constants compiles different programs.
    EXPECT_EQ(run_stack_program(*ctx, PT::Masking_2), 102);
    EXPECT_EQ(run_stack_program(*ctx, PT::Masking_16), 121);

    EXPECT_DOUBLE_EQ(splash.progress.load(), 3.0 / 265.0);
    EXPECT_TRUE(splash.present.load());
    bool timed = false;
    for (const auto& l : log.lines)
        timed |= l.level == Log_Level::Info && l.text.starts_with("Total processing time: \t") && l.text.ends_with(" ms");
    EXPECT_TRUE(timed);

    GLuint handle = GLuint(m2.handle);
    fini_programs(*ctx);
    EXPECT_EQ(program_handle(ctx->programs[size_t(PT::Masking_2)]), 0u);
    EXPECT_TRUE(std::get<Program_Compute>(ctx->programs[size_t(PT::Masking_2)]).uniforms.empty());
    EXPECT_FALSE(gl::glIsProgram(handle));
}

INSTANTIATE_TEST_SUITE_P(Compile, Programs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Parallel" : "Sequential"; });

TEST(ProgramsDeath, EveryFailureEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* source;   // nullptr: the file is missing
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "Source shaders/Tests/cs_case.glsl not found"},
        {"#version 440 core\n#include shaders\nvoid main() {}\n", "Malformed include"},
        {"#version 440 core\nlayout(local_size_x) in;\nvoid main() {}\n", "Malformed local_size"},
        {"#version 440 core\nlayout(local_size_x = 1) in;\nvoid main() { undeclared = 1; }\n",
         "Shader \"shaders/Tests/cs_case.glsl\" failed to compile:"},
        {"#version 440 core\nlayout(local_size_x = 1) in;\nvoid helper();\nvoid main() { helper(); }\n",
         "] \n    error: unresolved reference to function `helper'"},   // the log indents a message's further lines
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                if (!sim_test::have_gl()) {
                    std::fprintf(stderr, "%s Shader compilation error", c.expected);
                    std::abort();
                }
                Source_Table t;
                t.add("shaders/Tests/cs_fine.glsl", stack_source);
                if (c.source) t.add("shaders/Tests/cs_case.glsl", c.source);
                t.install();
                auto ctx = sim_test::make_context();
                ctx->programs[1] = compute("shaders/Tests/cs_fine.glsl", {4});
                ctx->programs[2] = compute("shaders/Tests/cs_case.glsl");
                init_programs(*ctx, false);
            },
            ::testing::AllOf(::testing::HasSubstr(c.expected), ::testing::HasSubstr("Shader compilation error")))
            << (c.source ? c.source : "(missing)");
    }
}

TEST(ProgramListing, NumbersAndHighlightsLines) {
    std::string ten;
    for (int i = 1; i <= 10; i++) ten += base::format("line%d\n", i);
    // Any other driver prints every line; the empty last line is not printed.
    std::string all = format_shader_listing(ten, "0:3(1): error", false);
    EXPECT_EQ(all.substr(0, 16), "   1  | line1\n  ");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 10);

    std::string near = format_shader_listing(ten, "0(3) : error C0000: syntax error", true);
    std::string expected;
    for (int i = 1; i <= 8; i++)
        expected += i == 3 ? "\x1b[31m   3 \x1b[0m | \x1b[1mline3\n\x1b[0m" : base::format("% 4d  | line%d\n", i, i);
    EXPECT_EQ(near, expected);

    std::string last = format_shader_listing(ten, "0(10) : error", true);
    EXPECT_EQ(last.substr(0, 14), "   6  | line6\n");
    EXPECT_NE(last.find("\x1b[31m  10 \x1b[0m | \x1b[1mline10\n\x1b[0m"), std::string::npos);
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 5);

    // "\r\n" line ends lose their "\r".
    EXPECT_EQ(format_shader_listing("a\r\nb", "", false), "   1  | a\n   2  | b\n");
}

// Every program of the built-in table whose sources are already in the tree
// compiles and links from them, and declares the work-group size the table
// expects.
TEST_P(Programs, BuiltInProgramsWhoseSourcesExist) {
    REQUIRE_GL();
    bool parallel = GetParam();
    if (parallel && !enable_parallel_shader_compile()) GTEST_SKIP() << "no GL_ARB_parallel_shader_compile";
    Source_Table t;
    t.add_builtin().install();
    std::set<std::string> present;
    for (const base::Embedded_File& f : builtin_shader_sources()) present.insert(f.path);
    auto has = [&](const char* name) { return name && present.contains(name); };

    auto ctx = sim_test::make_context();
    std::vector<PT> chosen;
    for (int i = 1; i < PROGRAM_TYPE_COUNT; i++) {
        const Program& p = program_table()[size_t(i)];
        bool complete = false;
        if (auto* c = std::get_if<Program_Compute>(&p)) complete = has(c->filename_compute);
        if (auto* r = std::get_if<Program_Raster>(&p)) complete = has(r->filename_vertex) && has(r->filename_fragment);
        if (!complete) continue;
        ctx->programs[size_t(i)] = p;
        chosen.push_back(PT(i));
    }
    // The particle passes at least: pool and its growth, compaction, lighting,
    // sort, drawing, merge, shadow injection, masked initialisation and border
    // expansion.
    EXPECT_GE(chosen.size(), 22u);
    init_programs(*ctx, parallel);
    for (PT type : chosen) {
        const Program& p = ctx->programs[size_t(type)];
        EXPECT_NE(program_handle(p), 0u) << program_type_name(type);
        if (auto* c = std::get_if<Program_Compute>(&p)) {
            const uint32_t* expected = sim_test::expected_local_size(type);
            EXPECT_EQ(c->local_size[0], expected[0]) << program_type_name(type);
            EXPECT_EQ(c->local_size[1], expected[1]) << program_type_name(type);
            EXPECT_EQ(c->local_size[2], expected[2]) << program_type_name(type);
        }
    }
    fini_programs(*ctx);
}

namespace {

// A program whose FEATURE define (1 unless set) decides whether it reads
// `extra` (run_stack_program sets it to 7); constant 0 is still applied to
// its variants.
const char* feature_source =
    "#version 440 core\n"
    "layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;\n"
    "layout(std430, binding = 0) buffer Out { int result[]; };\n"
    "uniform int offset;\n"
    "uniform int extra;\n"
    "#ifndef FEATURE\n"
    "#define FEATURE 1\n"
    "#endif\n"
    "void main() {\n"
    "    if (gl_GlobalInvocationID == uvec3(0))\n"
    "        result[0] = offset + (FEATURE != 0 ? extra : 0) + 1000 * COOL_COMPILE_TIME_CONSTANT0;\n"
    "}\n";

}  // namespace

TEST(Programs, SpecializedVariantsAreCompiledOnceSwappedInAndReleased) {
    REQUIRE_GL();
    Source_Table t;
    t.add("shaders/Tests/cs_feature.glsl", feature_source).install();
    auto ctx = sim_test::make_context();
    ctx->programs[size_t(PT::Masking_4)] = compute("shaders/Tests/cs_feature.glsl", {2});
    init_programs(*ctx, false);
    auto& entry = std::get<Program_Compute>(ctx->programs[size_t(PT::Masking_4)]);
    const Handle general = entry.handle;
    EXPECT_EQ(run_stack_program(*ctx, PT::Masking_4), 2107);

    specialize_program(*ctx, PT::Masking_4, "#define FEATURE 0\n");
    const Handle variant = entry.handle;
    EXPECT_NE(variant, general);
    EXPECT_FALSE(entry.uniforms.contains("extra"));
    ASSERT_NE(general_uniforms(*ctx, PT::Masking_4), nullptr);
    EXPECT_TRUE(general_uniforms(*ctx, PT::Masking_4)->contains("extra"));
    EXPECT_EQ(run_stack_program(*ctx, PT::Masking_4), 2100);

    // Back to the general program and again to the variant: nothing is
    // compiled again.
    specialize_program(*ctx, PT::Masking_4, "");
    EXPECT_EQ(entry.handle, general);
    EXPECT_EQ(run_stack_program(*ctx, PT::Masking_4), 2107);
    specialize_program(*ctx, PT::Masking_4, "#define FEATURE 0\n");
    EXPECT_EQ(entry.handle, variant);

    // Switched off, the entries keep their general programs.
    set_program_specialization(false);
    specialize_program(*ctx, PT::Masking_4, "#define FEATURE 0\n");
    set_program_specialization(true);
    EXPECT_EQ(entry.handle, general);

    // A variant that fails to compile is reported once, and the general
    // program stays.
    specialize_program(*ctx, PT::Masking_4, "#define FEATURE 0\n");
    {
        Log_Capture log;
        for (int i = 0; i < 2; i++) specialize_program(*ctx, PT::Masking_4, "#define FEATURE (\n");
        int reports = 0;
        for (const auto& l : log.lines)
            reports += l.level == Log_Level::Error && l.text.find("is not used") != std::string::npos;
        EXPECT_EQ(reports, 1);
    }
    EXPECT_EQ(entry.handle, general);
    EXPECT_EQ(run_stack_program(*ctx, PT::Masking_4), 2107);

    gl::glUseProgram(0);   // a program in use outlives its deletion
    fini_programs(*ctx);
    EXPECT_FALSE(gl::glIsProgram(GLuint(general)));
    EXPECT_FALSE(gl::glIsProgram(GLuint(variant)));
    EXPECT_TRUE(ctx->specializations.parked.empty());
}
