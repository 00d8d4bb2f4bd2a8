#include "test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/gl/gl.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "testing/headless_gl.h"

extern const base::Embedded_File cindrova_test_shaders_files[];
extern const size_t cindrova_test_shaders_file_count;

namespace sim_test {

using namespace cindrova_simulator;

bool have_gl() { return cindrova_testing::shared_gl() != nullptr; }

Source_Table& Source_Table::add(std::string name, std::string text) {
    const std::string& n = strings_.emplace_back(std::move(name));
    const std::string& t = strings_.emplace_back(std::move(text));
    rows_.push_back({n.c_str(), reinterpret_cast<const unsigned char*>(t.data()), t.size()});
    return *this;
}

Source_Table& Source_Table::add_test_files() {
    for (size_t i = 0; i < cindrova_test_shaders_file_count; i++) rows_.push_back(cindrova_test_shaders_files[i]);
    return *this;
}

Source_Table& Source_Table::add_builtin() {
    for (const base::Embedded_File& f : builtin_shader_sources()) rows_.push_back(f);
    return *this;
}

namespace {
const uint32_t local_sizes[PROGRAM_TYPE_COUNT][3] = {
#include "program_local_sizes.inc"
};
}  // namespace

const uint32_t* expected_local_size(Program_Type type) { return local_sizes[size_t(type)]; }

Source_Table& Source_Table::add_program_stubs() {
    std::vector<std::string> seen;
    for (int i = 0; i < PROGRAM_TYPE_COUNT; i++) {
        const Program_Row& row = program_rows[i];
        if (row.tag == 1) {
            if (std::find(seen.begin(), seen.end(), row.file0) != seen.end()) continue;
            seen.push_back(row.file0);
            const uint32_t* ls = local_sizes[i];
            add(row.file0, base::format("#version 440 core\n"
                                        "layout(local_size_x = %u, local_size_y = %u, local_size_z = %u) in;\n"
                                        "void main() {}\n",
                                        ls[0], ls[1], ls[2]));
        } else if (row.tag == 2) {
            add(row.file0, "#version 440 core\nvoid main() { gl_Position = vec4(0.0); }\n");
            add(row.file1, "#version 440 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n");
        }
    }
    return *this;
}

void Source_Table::install() { set_shader_sources(rows_); }

Source_Table::~Source_Table() { set_shader_sources({}); }

namespace {
void capture_log(void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
    static_cast<Log_Capture*>(data)->lines.push_back({level, std::string(message)});
}
}  // namespace

Log_Capture::Log_Capture() {
    base::Logger logger;
    logger.procedure = capture_log;
    logger.data = this;
    previous_ = base::set_context_logger(logger);
}

Log_Capture::~Log_Capture() { base::set_context_logger(previous_); }

bool Log_Capture::contains(base::Log_Level level, std::string_view text) const {
    for (const Line& l : lines)
        if (l.level == level && l.text == text) return true;
    return false;
}

Temp_Cwd::Temp_Cwd() {
    previous_ = std::filesystem::current_path().string();
    std::random_device rd;
    dir_ = (std::filesystem::temp_directory_path() / ("cindrova_sim_" + std::to_string(rd()) + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
}

Temp_Cwd::~Temp_Cwd() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Temp_Cwd::write(const std::string& relative, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(dir_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::unique_ptr<Context> make_context() { return std::make_unique<Context>(); }

namespace {

const Program_Type export_programs[] = {
    Program_Type::Mip_Reduction, Program_Type::Mip_Reduction_Convert_2, Program_Type::Mip_Reduction_Convert_4, Program_Type::Mip_Reduction_Convert_8,
    Program_Type::Mip_Reduction_Convert_16, Program_Type::Mip_Fill_Accelerator, Program_Type::Lighting_X_Blur, Program_Type::Lighting_Y_Blur,
    Program_Type::Lighting_Z_Blur, Program_Type::Lighting_Simple, Program_Type::Mip_Inject_Colliders_2, Program_Type::Mip_Inject_Colliders_4,
    Program_Type::Mip_Inject_Colliders_8, Program_Type::Mip_Inject_Colliders_16, Program_Type::Mip_X_Blur, Program_Type::Mip_Y_Blur, Program_Type::Mip_Z_Blur,
    Program_Type::Mip_Mixing, Program_Type::Raytrace_Raymarch_Combustion, Program_Type::Raytrace_Raymarch_Colored_Smoke,
    Program_Type::Raytrace_Raymarch_LW_Combustion, Program_Type::Raytrace_Raymarch_LW_Colored_Smoke, Program_Type::Raytrace_Raymarch_Skybox,
    Program_Type::Raytrace_Raymarch_Ground, Program_Type::Raytrace_Postprocess, Program_Type::Raytrace_Postprocess_FXAA,
    Program_Type::Raytrace_Postprocess_Sec, Program_Type::Bloom_Select_Color, Program_Type::Bloom_H_Blur, Program_Type::Bloom_V_Blur, Program_Type::Copy,
    Program_Type::Render_Backcolor, Program_Type::Compose_Shadow_RGB, Program_Type::Unmultiply_Alpha, Program_Type::Defringe, Program_Type::Solidify,
    Program_Type::Gamma_Compress, Program_Type::Alpha_Only, Program_Type::Assemble_Normal, Program_Type::Assemble_SixPoints, Program_Type::Expand_Borders,
    Program_Type::Expand_Borders2, Program_Type::Masking_2, Program_Type::Masking_4, Program_Type::Masking_8, Program_Type::Masking_16, Program_Type::Render_Backplate,
    // The shape passes every export image runs (with no shape, the shallowest stack).
    Program_Type::Raytrace_Pre_Raymarch_SDF_2, Program_Type::Raytrace_Raymarch_SDF_L0_2, Program_Type::Raytrace_Raymarch_SDF_L1_2,
    Program_Type::Raytrace_Raymarch_SDF_L2_2, Program_Type::Raytrace_Raymarch_SDF_L3_2,
    Program_Type::Raytrace_Pre_Raymarch_SDF_4, Program_Type::Raytrace_Pre_Raymarch_SDF_8, Program_Type::Raytrace_Pre_Raymarch_SDF_16,
    Program_Type::Raytrace_Raymarch_SDF_L0_4, Program_Type::Raytrace_Raymarch_SDF_L0_8, Program_Type::Raytrace_Raymarch_SDF_L0_16,
    // The geometry and vorticle passes.
    Program_Type::Model_Render, Program_Type::Vorticles_Render,
};

}  // namespace

std::span<const Program_Type> export_image_programs() { return export_programs; }

std::unique_ptr<Context> make_render_context(std::span<const Program_Type> programs, uint32_t n, uint32_t w,
                                             uint32_t h) {
    std::unique_ptr<Context> ctx = make_context();
    create_GPU_particles_buffers(ctx->gpu_particles_ctx);
    init_textures(*ctx);
    for (Program_Type t : programs) ctx->programs[size_t(t)] = program_table()[size_t(t)];
    init_programs(*ctx, false);
    Simulation_Context& sim = ctx->sim_ctx;
    sim.num_voxels[0] = sim.num_voxels[1] = sim.num_voxels[2] = n;
    sim.voxel_size = 1.0f;
    sim.lighting_quality_multiplier = 1;
    auto resize = [&](Texture_Name t, uint32_t x, uint32_t y, uint32_t z) {
        texture_change_size(*ctx, t, x, y, z, CINDROVA_HERE);
    };
    for (Texture_Name t : {Texture_Name::Advection, Texture_Name::Velocity, Texture_Name::Shadow}) resize(t, n, n, n);
    for (Texture_Name t : {Texture_Name::Mip0, Texture_Name::Mip0_Adv, Texture_Name::Mip0_Ext})
        resize(t, n / 2, n / 2, n / 2);
    resize(Texture_Name::Mip1, n / 4, n / 4, n / 4);
    resize(Texture_Name::Mip2, n / 8, n / 8, n / 8);
    resize(Texture_Name::Mip3, 1, 1, 1);
    resize(Texture_Name::Shadow_Skip, (n + 3) / 4, (n + 3) / 4, (n + 3) / 4);
    set_render_size(*ctx, w, h);
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    set3(rm.cam_pos, 0, -100, 0);
    set3(rm.cam_f, 0, 1, 0);
    set3(rm.cam_r, 1, 0, 0);
    set3(rm.cam_u, 0, 0, 1);
    rm.use_orthographic = true;
    rm.orthographic_width = float(n) / 2;
    rm.scaling = 1;
    rm.raymarch_step_len = 0.5f;
    rm.smoke_density_scale = 1;
    // The image as the Scene node's defaults show it: exposure 1, every
    // element at its full level.
    sim.uniforms_postprocess.exposure = 1;
    rm.element_smoke_level = rm.element_fuel_level = rm.element_flames_level = 1;
    std::memcpy(sim.cam_f, rm.cam_f, sizeof sim.cam_f);
    // The framebuffer and depth buffer of the raster passes (geometry, vorticles).
    gl::glGenFramebuffers(1, &ctx->framebuffer);
    gl::glGenRenderbuffers(1, &ctx->depthbuffer);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx->depthbuffer);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, GLsizei(w), GLsizei(h));
    return ctx;
}

void set_render_size(Context& ctx, uint32_t w, uint32_t h) {
    ctx.sim_ctx.render_size[0] = w;
    ctx.sim_ctx.render_size[1] = h;
    for (Texture_Name t : {Texture_Name::Render, Texture_Name::Render_Final, Texture_Name::Render_Particles,
                           Texture_Name::Render_Opaque})
        texture_change_size(ctx, t, w, h, 0, CINDROVA_HERE);
    texture_change_size(ctx, Texture_Name::Render_Accelerator, std::max(w / 4, 1u), std::max(h / 4, 1u), 0,
                        CINDROVA_HERE);
    resize_bloom_textures(ctx);
}

void release_render_context(Context& ctx) {
    gl::glUseProgram(0);
    if (ctx.framebuffer) gl::glDeleteFramebuffers(1, &ctx.framebuffer);
    if (ctx.depthbuffer) gl::glDeleteRenderbuffers(1, &ctx.depthbuffer);
    if (ctx.vao) gl::glDeleteVertexArrays(1, &ctx.vao);
    ctx.framebuffer = ctx.depthbuffer = ctx.vao = 0;
    for (Texture_Swap_Chain& c : ctx.textures)
        if (c.handle_storage_variant.tag != 0 && c.name != Texture_Name::External) delete_texture_chain(c);
    if (ctx.voxelization_multiview_framebuffer) framebuffer_destroy(ctx.voxelization_multiview_framebuffer);
    gl::glDeleteBuffers(1, &ctx.sim_ctx.ssbo_soit_volume);
    gl::glDeleteBuffers(1, &ctx.sim_ctx.ssbo_vector_grid);
    fini_programs(ctx);
    fini_gpu_particles(ctx);
}

std::vector<uint8_t> read_buffer(uint32_t buffer, size_t size) {
    std::vector<uint8_t> out(size);
    gl::glGetNamedBufferSubData(buffer, 0, GLsizeiptr(size), out.data());
    return out;
}

std::vector<float> read_texture_floats(uint32_t target, uint32_t texture, uint32_t format, size_t count) {
    // Read without binding: the simulator's bind caches stay true.
    (void)target;
    std::vector<float> out(count);
    gl::glGetTextureImage(texture, 0, format, GL_FLOAT, GLsizei(count * sizeof(float)), out.data());
    return out;
}

Distance_Op sphere_shape_op(float x, float y, float z, float r) {
    Distance_Op op{};
    set4(op.rot, 0, 0, 0, 1);
    set4(op.previous_rot, 0, 0, 0, 1);
    set3(op.pos, x, y, z);
    set3(op.previous_pos, x, y, z);
    op.scale = op.previous_scale = 1;
    op.type = 0;
    op.params[0] = r;
    return op;
}

void sphere_collider(Simulation_Context& sim, const float pos[3], float r, const float albedo[3],
                     const float emissive[3], bool shown) {
    sim.uniforms_distance_ops_colliders = {sphere_shape_op(pos[0], pos[1], pos[2], r)};
    Uniforms_Colliders& c = sim.collision_uniforms;
    c = Uniforms_Colliders{};
    c.colliderCount = 1;
    c.collider[0].start_shapes = 0;
    c.collider[0].num_shapes = 1;
    c.collider[0].collider_active = 1;
    set3(c.collider[0].collider_albedo, albedo[0], albedo[1], albedo[2]);
    set3(c.collider[0].collider_emissive, emissive[0], emissive[1], emissive[2]);
    c.collider[0].flags = shown ? 1u << unsigned(Advect_Collider_Flags::SHOW_COLLIDER) : 0u;
}

}  // namespace sim_test

namespace {
// Every test should leave no GL error behind; the ones that do are listed
// as a failure when the run ends.
std::vector<std::string> tests_with_gl_errors;

class Gl_Error_Listener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!gl::loaded() || !sim_test::have_gl()) return;
        GLenum e = gl::glGetError();
        if (e != GL_NO_ERROR)
            tests_with_gl_errors.push_back(base::format("%s.%s (0x%x)", info.test_suite_name(), info.name(), e));
    }
};

class Gl_Error_Check : public ::testing::Environment {
    void TearDown() override {
        for (const std::string& t : tests_with_gl_errors) ADD_FAILURE() << "GL error left by " << t;
    }
};

const bool listener_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Gl_Error_Listener);
    ::testing::AddGlobalTestEnvironment(new Gl_Error_Check);
    return true;
}();
}  // namespace
