#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/allocator.h"
#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run.h"
#include "test_support.h"

using namespace cindrova_simulator;
using TN = Texture_Name;

namespace {

GLint64 buffer_size(uint32_t buffer) {
    GLint64 size = -1;
    gl::glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
    return size;
}

}  // namespace

namespace {
// What the splash screen showed, sampled whenever start-up pumps events
// (which it does right before each progress update).
Splash_Progress* watched = nullptr;
std::vector<double> shown;
void record_progress() {
    if (watched && watched->present.exchange(false)) shown.push_back(watched->progress.load());
}
}  // namespace

// The whole start-up, with a stand-in for every program source.
TEST(Context, StartUpAndRelease) {
    REQUIRE_GL();
    sim_test::Source_Table sources;
    sources.add_program_stubs().add_builtin().install();
    auto ctx = sim_test::make_context();
    Splash_Progress splash;
    watched = &splash;
    shown.clear();
    set_pump_events_procedure(record_progress);

    const Render_Procedures saved = render_procedures();
    render_procedures() = Render_Procedures{};
    testing::internal::CaptureStdout();
    init_simulator(*ctx, &splash);
    std::string printed = testing::internal::GetCapturedStdout();
    set_pump_events_procedure(nullptr);
    EXPECT_EQ(printed, "");   // every slot has its texture
    // The driver's render procedures are the render sequences.
    EXPECT_NE(render_procedures().viewport, nullptr);
    EXPECT_NE(render_procedures().preview, nullptr);
    EXPECT_NE(render_procedures().debug_lighting, nullptr);
    render_procedures() = saved;

    // 0, then one step per linked program up to 264/265, then 1.
    ASSERT_EQ(shown.size(), 265u);
    EXPECT_DOUBLE_EQ(shown.front(), 0.0);
    for (size_t i = 1; i < shown.size(); i++) EXPECT_DOUBLE_EQ(shown[i], double(i) / 265.0);
    EXPECT_DOUBLE_EQ(splash.progress.load(), 1.0);
    EXPECT_TRUE(splash.present.load());
    ASSERT_NE(ctx->yield, nullptr);
    ctx->yield();

    // Programs: all linked, with the work-group sizes of the table.
    for (int i = 1; i < PROGRAM_TYPE_COUNT; i++) {
        const Program& p = ctx->programs[size_t(i)];
        EXPECT_NE(program_handle(p), 0u) << program_type_name(Program_Type(i));
        if (auto* c = std::get_if<Program_Compute>(&p)) {
            const uint32_t* expected = sim_test::expected_local_size(Program_Type(i));
            EXPECT_EQ(c->local_size[0], expected[0]) << program_type_name(Program_Type(i));
            EXPECT_EQ(c->local_size[1], expected[1]) << program_type_name(Program_Type(i));
            EXPECT_EQ(c->local_size[2], expected[2]) << program_type_name(Program_Type(i));
        }
    }
    EXPECT_EQ(program_tag(ctx->programs[0]), 0u);

    // Buffers.
    const Simulation_Context& sim = ctx->sim_ctx;
    const GPU_Particles_Context& gp = ctx->gpu_particles_ctx;
    struct Buffer_Case {
        uint32_t buffer;
        GLint64 size;
    };
    const Buffer_Case buffers[] = {
        {sim.ssbo_debug, 1048576},
        {sim.ssbo_particles, 65536},
        {sim.ssbo_particles_feedback, 49152},
        {sim.ssbo_distance_fields, 32768},
        {sim.ssbo_distance_fields_masks, 32768},
        {sim.ssbo_bounds_reduction, 112},
        {sim.ssbo_forces, 4608},
        {sim.ssbo_voxelization_vertices, 0},
        {sim.ssbo_vorticles, 24576},
        {sim.ssbo_model, 134217728},
        {sim.ssbo_transformed_vertices, 0},
        {gp.ssbo, 25165824},
        {gp.ssbo_tmp, 4},
        {gp.ssbo_limited, 1048576},
        {gp.ssbo_indices, 525312},
        {gp.ssbo_indices2, 1024},
        {gp.ssbo_indirect, 16},
        {gp.ssbo_emitter, 1408 /* eight 176-byte emitter records */},
        {gp.ssbo_compact, 524288},
        {gp.ssbo_compact_chunks, 4096},
        {gp.ssbo_atomic_particle_counter, 4},
        {gp.ssbo_counter, 48},
        {sim.ssbo_soit_volume, 64},
        {sim.ssbo_vector_grid, 16},
    };
    for (const Buffer_Case& b : buffers) {
        EXPECT_NE(b.buffer, 0u);
        EXPECT_EQ(buffer_size(b.buffer), b.size) << b.buffer;
    }
    EXPECT_EQ(sim_test::read_buffer(sim.ssbo_bounds_reduction, 112), std::vector<uint8_t>(112, 0));
    EXPECT_EQ(sim.ssbo_stats, 0u);
    EXPECT_EQ(gp.ssbo_accumulation, 0u);
    ASSERT_NE(gp.ssbo_counter_ptr, nullptr);
    EXPECT_EQ(mapped_counters(gp)[0] | mapped_counters(gp)[1] | mapped_counters(gp)[2], 0u);

    // Settings.
    EXPECT_EQ(sim.num_voxels[0], 128);
    EXPECT_EQ(sim.num_voxels[2], 128);
    EXPECT_EQ(sim.sdf_stack_depth, 20);
    EXPECT_EQ(sim.vorticles_pool_size, 512);
    EXPECT_TRUE(sim.raymarch_accelerator);
    EXPECT_TRUE(sim.raymarch_accelerator_mip);
    EXPECT_FALSE(sim.raymarch_accelerator_fullres);
    EXPECT_EQ(sim.ssbo_model_size, 134217728);
    EXPECT_EQ(sim.ssbo_vector_grid_size, 4);
    EXPECT_TRUE(sim.model_arena.regions.empty());
    EXPECT_EQ(gp.pool_size, 131072);
    EXPECT_EQ(gp.emitter_cnt, 8);
    EXPECT_EQ(gp.compact_actual_block_size, 65536);

    // Samplers.
    EXPECT_EQ(ctx->sampler_handles[0], 0u);
    GLint wrap = 0, filter = 0;
    gl::glGetSamplerParameteriv(GLuint(ctx->sampler_handles[size_t(Sampler_Mode::Mirrored_Linear)]), GL_TEXTURE_WRAP_R, &wrap);
    gl::glGetSamplerParameteriv(GLuint(ctx->sampler_handles[size_t(Sampler_Mode::Mirrored_Linear)]), GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(wrap, GL_MIRRORED_REPEAT);
    EXPECT_EQ(filter, GL_LINEAR);
    gl::glGetSamplerParameteriv(GLuint(ctx->sampler_handles[size_t(Sampler_Mode::Border_Nearest)]), GL_TEXTURE_WRAP_T, &wrap);
    gl::glGetSamplerParameteriv(GLuint(ctx->sampler_handles[size_t(Sampler_Mode::Border_Nearest)]), GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);
    EXPECT_EQ(filter, GL_NEAREST);

    // Textures.
    for (int i = 1; i < TEXTURE_NAME_COUNT - 1; i++) {
        EXPECT_NE(ctx->textures[i].current_handle, 0u) << texture_name_string(TN(i));
        EXPECT_EQ(ctx->textures[i].name, TN(i));
    }
    EXPECT_EQ(ctx->textures[0].current_handle, 0u);
    EXPECT_EQ(ctx->textures[size_t(TN::External)].current_handle, ~Handle(0));
    const Texture_Swap_Chain& lightdir = ctx->textures[size_t(TN::Render_Flipbook_Lightdir)];
    EXPECT_EQ(lightdir.handle_storage_variant.tag, 7u);
    EXPECT_EQ(lightdir.target, Texture_Target::Texture_2D);
    EXPECT_EQ(ctx->textures[size_t(TN::Gradient_Array_Texture)].target, Texture_Target::Texture_1D_Array);
    EXPECT_EQ(ctx->textures[size_t(TN::Limited_Triangles_Counter)].target, Texture_Target::Texture_1D);
    EXPECT_EQ(ctx->textures[size_t(TN::JFA_16x16x16_Clear_Mask_Previous)].internal, Internal_Texture_Format::R8UI);
    auto sky = sim_test::read_texture_floats(GL_TEXTURE_2D, GLuint(ctx->textures[size_t(TN::Render_Sky_Palette)].current_handle),
                                             GL_RGBA, 16 * 16 * 4);
    EXPECT_EQ(sky, std::vector<float>(16 * 16 * 4, 0.0f));

    // Framebuffers.
    ASSERT_NE(ctx->voxelization_multiview_framebuffer, nullptr);
    EXPECT_TRUE(gl::glIsFramebuffer(ctx->voxelization_multiview_framebuffer->handle));
    EXPECT_TRUE(gl::glIsFramebuffer(ctx->framebuffer));
    EXPECT_TRUE(gl::glIsFramebuffer(ctx->framebuffer5));
    GLint attached = 0;
    gl::glGetNamedFramebufferAttachmentParameteriv(ctx->framebuffer5, GL_DEPTH_ATTACHMENT,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), ctx->depthbuffer);
    gl::glGetNamedFramebufferAttachmentParameteriv(ctx->framebuffer, GL_DEPTH_ATTACHMENT,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_NE(attached, 0);
    EXPECT_NE(GLuint(attached), ctx->depthbuffer);   // the first renderbuffer stays on `framebuffer`
    GLint draw = 0;
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx->framebuffer5);
    gl::glGetIntegerv(GL_DRAW_BUFFER4, &draw);
    EXPECT_EQ(draw, GL_COLOR_ATTACHMENT4);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx->framebuffer);
    gl::glGetIntegerv(GL_DRAW_BUFFER1, &draw);
    EXPECT_EQ(draw, GL_NONE);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);

    GLuint velocity = GLuint(ctx->textures[size_t(TN::Velocity)].current_handle);
    GLuint program = GLuint(program_handle(ctx->programs[1]));
    uint32_t debug_buffer = sim.ssbo_debug;
    // A projection recipe as the set-up leaves it: its blocks and list from
    // the heap; the release frees them (the leak check of the sanitizer run
    // sees it when it does not).
    {
        std::pmr::polymorphic_allocator<Multigrid_Node> nodes(base::heap_allocator());
        std::pmr::polymorphic_allocator<std::span<Multigrid_Node>> lists(base::heap_allocator());
        std::span<Multigrid_Node>* list = lists.allocate(1);
        new (list) std::span<Multigrid_Node>(nodes.allocate(3), 3);
        ctx->sim_ctx.projection_recipe = {list, 1};
    }
    release_simulator(*ctx);
    EXPECT_TRUE(sim.projection_recipe.empty());
    EXPECT_FALSE(gl::glIsTexture(velocity));
    EXPECT_FALSE(gl::glIsProgram(program));
    EXPECT_FALSE(gl::glIsBuffer(debug_buffer));
    EXPECT_EQ(ctx->voxelization_multiview_framebuffer, nullptr);
    EXPECT_EQ(ctx->textures[size_t(TN::External)].current_handle, 0u);
    EXPECT_EQ(ctx->sampler_handles[1], 0u);
}

// The start-up with the built-in sources alone, as the application runs it:
// every program of the table compiles and links. While sources that other
// parts of the program still owe are missing, the test names them and skips.
TEST(Context, StartUpWithTheBuiltInSources) {
    REQUIRE_GL();
    std::set<std::string> present;
    for (const base::Embedded_File& f : builtin_shader_sources()) present.insert(f.path);
    std::string missing;
    for (int i = 1; i < PROGRAM_TYPE_COUNT; i++) {
        const Program_Row& row = program_rows[i];
        const bool lacks = (row.file0 && !present.contains(row.file0)) || (row.file1 && !present.contains(row.file1));
        if (lacks) missing += std::string(" ") + program_type_name(Program_Type(i));
    }
    if (!missing.empty()) GTEST_SKIP() << "programs without a source:" << missing;
    sim_test::Source_Table sources;
    sources.add_builtin().install();
    auto ctx = sim_test::make_context();
    Splash_Progress splash;
    init_simulator(*ctx, &splash);
    for (int i = 1; i < PROGRAM_TYPE_COUNT; i++)
        EXPECT_NE(program_handle(ctx->programs[size_t(i)]), 0u) << program_type_name(Program_Type(i));
    release_simulator(*ctx);
}

TEST(Context, UninitializedTexturesAreReported) {
    auto ctx = sim_test::make_context();
    for (auto& chain : ctx->textures) chain.current_handle = 1;
    ctx->textures[size_t(TN::Mip2)].current_handle = 0;
    ctx->textures[size_t(TN::JFA)].current_handle = 0;
    ctx->textures[0].current_handle = 0;   // Invalid is not checked
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_and_fix_textures(*ctx), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "There are uninitialized textures:\n    Mip2\n    JFA\n\nMake sure they are all properly initialized.\n");
}

TEST(Context, StorageBuffersStartZero) {
    REQUIRE_GL();
    uint32_t b = create_storage_buffer(4096);
    GLint usage = 0;
    gl::glGetNamedBufferParameteriv(b, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_STATIC_DRAW);
    EXPECT_EQ(sim_test::read_buffer(b, 4096), std::vector<uint8_t>(4096, 0));
    gl::glDeleteBuffers(1, &b);
}
