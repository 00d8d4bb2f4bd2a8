#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/allocator.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/model_upload.h"
#include "cindrova2/simulator/panic.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/simulator_run_projection.h"
#include "cindrova2/simulator/simulator_run_render.h"

namespace cindrova_simulator {

namespace {

void do_nothing() {}

using TN = Texture_Name;
using IF = Internal_Texture_Format;
using AM = Texture_Addressing_Mode;

struct Initial_Texture {
    Texture_Name name;
    Internal_Texture_Format internal;
    uint32_t w, h, d;
    int count;
    bool linear;
    Texture_Addressing_Mode addressing;
    bool layered;
};

// The chains made at start-up, at placeholder sizes that the grid and render
// resizing replace before use.
constexpr Initial_Texture initial_textures[] = {
    {TN::Debug, IF::RGBA16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Workgroup_Mask_8, IF::R32UI, 8, 8, 8, 1, false, AM::Clamp, false},
    {TN::Workgroup_Mask_16, IF::R32UI, 8, 8, 8, 1, false, AM::Clamp, false},
    {TN::Collision0, IF::R8UI, 8, 8, 8, 1, false, AM::Clamp, false},
    {TN::Collision1, IF::R8UI, 8, 8, 8, 1, false, AM::Clamp, false},
    {TN::Collision2, IF::R8UI, 8, 8, 8, 1, false, AM::Clamp, false},
    {TN::Collision3, IF::R8UI, 8, 8, 8, 1, false, AM::Clamp, false},
    {TN::Collision4, IF::R8UI, 8, 8, 8, 1, false, AM::Clamp, false},
    {TN::Velocity, IF::RGBA16F, 8, 8, 8, 2, true, AM::Clamp, false},
    {TN::Advection, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Advection_Upscaled, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::SDF_Activity, IF::R8, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Velocity_Sync, IF::RGBA16F, 8, 8, 8, 2, true, AM::Clamp, false},
    {TN::Advection_Sync, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Velocity_Blend, IF::RGBA16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Advection_Blend, IF::RGBA16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Velocity_Cache, IF::RGBA16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Advection_Cache, IF::RGBA16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Animation_SDF_Velocity0, IF::RGBA16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Animation_SDF_Velocity1, IF::RGBA16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Animation_SDF_Velocity2, IF::RGBA16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Animation_SDF_Velocity3, IF::RGBA16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Animation_Mask, IF::RGBA8, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Animation_Mask0, IF::RGBA8, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Animation_Mask1, IF::RGBA8, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Animation_Mask2, IF::RGBA8, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Animation_Mask3, IF::RGBA8, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Pressure_Accumulate, IF::R16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Pressure, IF::R16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Divergence, IF::R16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::X1, IF::R16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::B1, IF::R16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::X2, IF::R16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::B2, IF::R16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::X3, IF::R16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::B3, IF::R16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::X4, IF::R16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::B4, IF::R16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Velocity_Coarse, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Mip0, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Mip1, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Mip2, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Mip3, IF::RGBA16F, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Mip0_Ext, IF::R16F, 8, 8, 8, 1, true, AM::Border, false},
    {TN::Mip0_Adv, IF::R8, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Mip_Adv_Upscale, IF::R8, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Shadow_Skip, IF::RGBA16F, 8, 8, 8, 2, false, AM::Clamp, false},
    {TN::Shadow, IF::RGBA16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Render_Flipbook, IF::RGBA16F, 4, 4, 0, 3, true, AM::Clamp, false},
    {TN::Render_Flipbook_Lightdir, IF::RGBA16F, 4, 4, 0, 7, true, AM::Clamp, false},
    {TN::Render, IF::RGBA32F, 4, 4, 0, 2, false, AM::Clamp, false},
    {TN::Render_Opaque, IF::RGBA32F, 4, 4, 0, 1, false, AM::Clamp, false},
    {TN::Render_Final, IF::RGBA32F, 4, 4, 0, 2, true, AM::Clamp, false},
    {TN::Render_Extra, IF::RGBA32F, 4, 4, 0, 3, true, AM::Clamp, false},
    {TN::Render_Accelerator, IF::RG32F, 4, 4, 0, 2, false, AM::Clamp, false},
    {TN::Render_Final_Capture, IF::RGBA8, 4, 4, 0, 1, false, AM::Clamp, false},
    {TN::Render_Sky_Palette, IF::RGBA32F, 16, 16, 0, 1, false, AM::Clamp, false},
    {TN::Render_Bloom0, IF::RGBA32F, 4, 4, 0, 2, true, AM::Clamp, false},
    {TN::Render_Bloom1, IF::RGBA32F, 4, 4, 0, 2, true, AM::Clamp, false},
    {TN::Render_Bloom2, IF::RGBA32F, 4, 4, 0, 2, true, AM::Clamp, false},
    {TN::Render_Bloom3, IF::RGBA32F, 4, 4, 0, 2, true, AM::Clamp, false},
    {TN::Render_Bloom4, IF::RGBA32F, 4, 4, 0, 2, true, AM::Clamp, false},
    {TN::Render_Bloom5, IF::RGBA32F, 4, 4, 0, 2, true, AM::Clamp, false},
    {TN::Render_Particles, IF::RGBA32F, 4, 4, 0, 2, false, AM::Clamp, false},
    {TN::Render_Particles_Occl, IF::RGBA16F, 4, 4, 0, 4, false, AM::Clamp, false},
    {TN::Vector_Field, IF::RGBA32F, 1, 1, 1, 1, true, AM::Border, false},
    {TN::Particle_System, IF::RGBA32F, 4, 4, 0, 1, true, AM::Border, false},
    {TN::Gradient_Texture, IF::RGBA32F, 256, 1, 0, 1, true, AM::Clamp, false},
    {TN::Gradient_Array_Texture, IF::RGBA32F, 256, 64, 0, 1, true, AM::Clamp, true},
    {TN::Curve_Array_Texture, IF::R32F, 256, 64, 0, 1, true, AM::Clamp, true},
    {TN::Extra_Divergence, IF::R16F, 8, 8, 8, 1, true, AM::Clamp, false},
    {TN::Mask_Texture, IF::RGBA8, 32, 32, 0, 1, true, AM::Clamp, false},
    {TN::Backplate_Texture, IF::RGBA8, 32, 32, 0, 1, true, AM::Clamp, false},
    {TN::K0_Texture, IF::RGBA32F, 32, 32, 0, 3, true, AM::Clamp, false},
    {TN::Limited_Triangles_Counter, IF::R32UI, 1, 0, 0, 1, false, AM::Clamp, false},
    {TN::Voxelization_Multi_Viewport, IF::RGBA16F, 1024, 1024, 0, 1, true, AM::Clamp, false},
    {TN::Voxelization_Mask_R, IF::R32UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::Voxelization_Mask_G, IF::R32UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::Voxelization_Mask_B, IF::R32UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::Voxelization_Mask_A, IF::R32UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::Voxelization_Dist_Tri, IF::R32UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::JFA, IF::R16UI, 8, 8, 8, 2, false, AM::Border, false},
    {TN::Auxiliary_8x8x8_Mask, IF::R8, 8, 8, 8, 2, true, AM::Border, false},
    {TN::Voxelization_16x16x16_Clear_Mask, IF::R8UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::Voxelization_8x8x8_Masked_Neighboring_Masks, IF::R32UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::Voxelization_16x16x16_Masked_Neighboring_Masks, IF::R32UI, 8, 8, 8, 1, false, AM::Border, false},
    {TN::JFA_8x8x8_Combined_Collision_Mask, IF::R8, 8, 8, 8, 1, true, AM::Border, false},
    {TN::JFA_16x16x16_Clear_Mask_Previous, IF::R8UI, 8, 8, 8, 4, false, AM::Border, false},
};
static_assert(std::size(initial_textures) == 88);

struct Sampler_Row {
    GLint wrap;
    GLint filter;
};
constexpr Sampler_Row sampler_rows[SAMPLER_MODE_COUNT] = {
    {0, 0},
    {GL_REPEAT, GL_NEAREST},
    {GL_REPEAT, GL_LINEAR},
    {GL_MIRRORED_REPEAT, GL_NEAREST},
    {GL_MIRRORED_REPEAT, GL_LINEAR},
    {GL_CLAMP_TO_EDGE, GL_NEAREST},
    {GL_CLAMP_TO_EDGE, GL_LINEAR},
    {GL_CLAMP_TO_BORDER, GL_NEAREST},
    {GL_CLAMP_TO_BORDER, GL_LINEAR},
};

void delete_buffer(uint32_t& buffer) {
    if (buffer) gl::glDeleteBuffers(1, &buffer);
    buffer = 0;
}

template <typename T>
void free_list(std::vector<T>& list) {
    std::vector<T>().swap(list);
}

}  // namespace

uint32_t create_storage_buffer(int64_t size) {
    GLuint buffer = 0;
    gl::glGenBuffers(1, &buffer);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(size), nullptr, GL_STATIC_DRAW);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    return buffer;
}

namespace {
void (*pump_events_procedure)() = nullptr;
}  // namespace

void pump_events() {
    if (pump_events_procedure)
        pump_events_procedure();
    else
        SDL_PumpEvents();
}

void set_pump_events_procedure(void (*procedure)()) { pump_events_procedure = procedure; }

void report_progress(Splash_Progress* splash, double progress) {
    if (!splash) return;
    splash->progress.exchange(progress);
    splash->present.exchange(true);
}

void report_programs_compiled(Splash_Progress* splash, int64_t compiled, int64_t total) {
    if (!splash) return;
    splash->total.exchange(total);
    splash->compiled.exchange(compiled);
    // The bar measures against the whole table, its empty first entry included.
    report_progress(splash, double(compiled) / double(PROGRAM_TYPE_COUNT));
}

bool enable_parallel_shader_compile() {
    GLint count = 0;
    gl::glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char* name = reinterpret_cast<const char*>(gl::glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (!name || std::strcmp(name, "GL_ARB_parallel_shader_compile") != 0) continue;
        if (!gl::glMaxShaderCompilerThreadsARB) return false;
        gl::glMaxShaderCompilerThreadsARB(0xFFFFFFFFu);
        return true;
    }
    return false;
}

Framebuffer* framebuffer_create() {
    void* memory = base::context_allocator()->allocate(sizeof(Framebuffer), alignof(Framebuffer));
    auto* fb = new (memory) Framebuffer{};
    gl::glGenFramebuffers(1, &fb->handle);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, fb->handle);
    GLenum draw = GL_COLOR_ATTACHMENT0;
    gl::glDrawBuffers(1, &draw);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return fb;
}

void framebuffer_destroy(Framebuffer* fb) {
    if (!fb) return;
    gl::glDeleteFramebuffers(1, &fb->handle);
    fb->~Framebuffer();
    base::context_allocator()->deallocate(fb, sizeof(Framebuffer), alignof(Framebuffer));
}

std::string uninitialized_textures_message(std::span<const Texture_Name> names) {
    std::string message = "There are uninitialized textures:";
    for (Texture_Name n : names) message = base::format("%s\n    %s", message.c_str(), texture_name_string(n));
    return base::format("%s\n\nMake sure they are all properly initialized.", message.c_str());
}

int check_and_fix_textures(Context& ctx) {
    std::vector<Texture_Name> missing;
    for (int i = int(Texture_Name::Shadow); i <= int(Texture_Name::External); i++)
        if (ctx.textures[i].current_handle == 0) missing.push_back(Texture_Name(i));
    if (!missing.empty()) {
        std::printf("%s\n", uninitialized_textures_message(missing).c_str());
        std::fflush(stdout);
    }
    return int(missing.size());
}

void init_textures(Context& ctx) {
    Texture_Swap_Chain table[TEXTURE_NAME_COUNT];
    table[size_t(Texture_Name::External)].current_handle = ~Handle(0);
    for (const Initial_Texture& t : initial_textures)
        table[size_t(t.name)] =
            make_texture_chain(t.name, t.internal, t.w, t.h, t.d, t.linear, t.addressing, t.layered, t.count);
    for (int i = 0; i < TEXTURE_NAME_COUNT; i++) ctx.textures[i] = table[i];
    // The collision levels start as open fluid: the step rewrites the finest
    // one and, of the coarser ones, only the box faces.
    for (TN level : {TN::Collision0, TN::Collision1, TN::Collision2, TN::Collision3, TN::Collision4})
        clear_open(ctx.textures[size_t(level)]);

    ctx.voxelization_multiview_framebuffer = framebuffer_create();
    check_and_fix_textures(ctx);

    ctx.sim_ctx.ssbo_soit_volume = create_storage_buffer(64);
    ctx.sim_ctx.ssbo_vector_grid = create_storage_buffer(16);
    ctx.sim_ctx.ssbo_vector_grid_size = 4;

    int64_t total = 0;
    for (const Texture_Swap_Chain& c : ctx.textures) total += c.data_size;
    log_debug("size = %s", base::format("%g", double(total) * (1.0 / 1024) * (1.0 / 1024)).c_str());
}

void create_GPU_particles_buffers(GPU_Particles_Context& gp) {
    gp.pool_size = 131072;
    gp.ssbo = create_storage_buffer(25165824);
    gp.ssbo_tmp = create_storage_buffer(4);
    gp.ssbo_limited = create_storage_buffer(gp.pool_size * 8);
    gp.ssbo_indices = create_storage_buffer(gp.pool_size * 4 + 1024);
    gp.ssbo_indices2 = create_storage_buffer(1024);
    // The draw command (five words) and the corner pass's dispatch (three).
    gp.ssbo_indirect = create_storage_buffer(16);
    gp.ssbo_accumulation = 0;
    gp.ssbo_accumulation_velocity = 0;
    gp.ssbo_accumulation_tiles = 0;
    gp.accumulation_tiles_bytes = 0;
    gp.ssbo_particle_tiles = 0;
    gp.particle_tiles_bytes = 0;
    gp.particle_tiles_light = gp.particle_tiles_occlusion = false;
    gp.emitter_cnt = 8;
    gp.ssbo_emitter = create_storage_buffer(gp.emitter_cnt * int64_t(sizeof(GPU_Particle_Emitter)));
    gp.soit_cooldown = 0;
    std::fill(gp.burst_status.begin(), gp.burst_status.end(), false);
    gp.ssbo_compact = create_storage_buffer(gp.pool_size * 4);
    gp.ssbo_compact_chunks = create_storage_buffer(COMPACT_MAX_CHUNKS * 4);

    const GLbitfield map_flags = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    gl::glGenBuffers(1, &gp.ssbo_counter);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, gp.ssbo_counter);
    // Three counters read back, then the dispatch sizes of the live head
    // (words 4 to 6) and of the compaction's gathering (8 to 10).
    gl::glBufferStorage(GL_SHADER_STORAGE_BUFFER, 48, nullptr, map_flags);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    gp.ssbo_counter_ptr = gl::glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 12, map_flags);

    gp.compact_new_particles = 0;
    gp.compact_resize_happened = false;
    gp.compact_blocks_cnt = 0;
    gp.compact_blocks_current = 0;
    gp.compact_actual_block_size = 65536;
    gp.compact_infinite_new_particle_counter = 0;
    gp.ssbo_atomic_particle_counter = create_storage_buffer(4);
}

void init_simulator(Context& ctx, Splash_Progress* splash, kio::Context* kio_ctx, kam::Context* kam_ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;

    ctx.yield = do_nothing;
    ctx.programs = program_table();
    ctx.kio_ctx = kio_ctx;
    ctx.kam_ctx = kam_ctx;
    ctx.splash_ctx = splash;
    sim.kam_ctx = kam_ctx;

    sim.vorticles_pool_size = 512;

    sim.ssbo_debug = create_storage_buffer(1048576);
    sim.ssbo_particles = create_storage_buffer(65536);
    sim.ssbo_particles_feedback = create_storage_buffer(49152);
    sim.ssbo_distance_fields = create_storage_buffer(32768);
    sim.ssbo_distance_fields_collider = create_storage_buffer(32768);
    sim.ssbo_distance_fields_particles = create_storage_buffer(32768);
    sim.ssbo_distance_fields_masks = create_storage_buffer(32768);
    sim.ssbo_bounds_reduction = create_storage_buffer(112);
    sim.ssbo_forces = create_storage_buffer(4608);
    sim.ssbo_voxelization_vertices = create_storage_buffer(0);
    sim.ssbo_vorticles = create_storage_buffer(sim.vorticles_pool_size * 48);

    sim.model_arena.regions.clear();
    sim.ssbo_model_size = 134217728;
    sim.ssbo_model = create_storage_buffer(sim.ssbo_model_size);
    sim.ssbo_transformed_vertices_size = 0;
    sim.ssbo_transformed_vertices = create_storage_buffer(0);

    sim.num_voxels[0] = sim.num_voxels[1] = sim.num_voxels[2] = 128;
    sim.raymarch_accelerator = true;
    sim.raymarch_accelerator_mip = true;
    sim.raymarch_accelerator_fullres = false;
    sim.sdf_stack_depth = 20;

    create_GPU_particles_buffers(gp);

    pump_events();
    report_progress(splash, 0.0);

    bool parallel = enable_parallel_shader_compile();
    init_programs(ctx, parallel);
    // A process that is ending makes nothing more.
    if (ctx.stop_compiling && ctx.stop_compiling()) return;
    pump_events();
    report_progress(splash, 1.0);

    ctx.sampler_handles[0] = 0;
    for (int mode = 1; mode < SAMPLER_MODE_COUNT; mode++) {
        GLuint sampler = 0;
        gl::glGenSamplers(1, &sampler);
        gl::glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, sampler_rows[mode].wrap);
        gl::glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, sampler_rows[mode].wrap);
        gl::glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, sampler_rows[mode].wrap);
        gl::glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, sampler_rows[mode].filter);
        gl::glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, sampler_rows[mode].filter);
        ctx.sampler_handles[mode] = sampler;
    }

    init_textures(ctx);
    clear_texture_chain(ctx.textures[size_t(Texture_Name::Render_Sky_Palette)], 0);

    gl::glGenFramebuffers(1, &ctx.framebuffer);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx.framebuffer);
    GLenum draw1 = GL_COLOR_ATTACHMENT0;
    gl::glDrawBuffers(1, &draw1);
    gl::glGenRenderbuffers(1, &ctx.depthbuffer);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx.depthbuffer);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, 4, 4);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx.depthbuffer);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);

    gl::glGenFramebuffers(1, &ctx.framebuffer5);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx.framebuffer5);
    GLenum draw5[5] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                       GL_COLOR_ATTACHMENT4};
    gl::glDrawBuffers(5, draw5);
    // The first renderbuffer stays attached to `framebuffer`; the field keeps the second.
    gl::glGenRenderbuffers(1, &ctx.depthbuffer);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx.depthbuffer);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, 4, 4);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx.depthbuffer);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);

    init_GPU_particles_pool(ctx);
    init_vorticles(ctx);
    install_render_procedures();
}

void fini_gpu_particles(Context& ctx) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    delete_buffer(gp.ssbo_emitter);
    delete_buffer(gp.ssbo_indices2);
    delete_buffer(gp.ssbo_indices);
    delete_buffer(gp.ssbo_limited);
    delete_buffer(gp.ssbo);
    delete_buffer(gp.ssbo_accumulation);
    delete_buffer(gp.ssbo_accumulation_velocity);
    delete_buffer(gp.ssbo_accumulation_tiles);
    delete_buffer(gp.ssbo_particle_tiles);
    // The buffers start-up made besides, so that a released context leaves
    // nothing behind (the counter's mapping ends with its buffer).
    delete_buffer(gp.ssbo_tmp);
    delete_buffer(gp.ssbo_indirect);
    delete_buffer(gp.ssbo_drawn_box);
    forget_particles_drawn_box(gp);
    delete_buffer(gp.ssbo_compact);
    delete_buffer(gp.ssbo_compact_chunks);
    delete_buffer(gp.ssbo_counter);
    gp.ssbo_counter_ptr = nullptr;
    if (gp.counter_fence) gl::glDeleteSync(static_cast<GLsync>(gp.counter_fence));
    gp.counter_fence = nullptr;
    delete_buffer(gp.ssbo_atomic_particle_counter);
    gp.ssbo_accumulation_size[0] = gp.ssbo_accumulation_size[1] = gp.ssbo_accumulation_size[2] = 0;
    free_list(gp.burst_status);
}

void fini_simulator(Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    delete_buffer(ctx.ssbo_advection_listed_cells);
    delete_buffer(ctx.ssbo_advection_tiles);
    delete_buffer(ctx.ssbo_advection_tile_pieces);
    delete_buffer(ctx.ssbo_diffusion_tiles);
    delete_buffer(ctx.ssbo_mask_tiles);
    delete_buffer(ctx.ssbo_shape_tiles);
    if (ctx.viewport_sky.texture) gl::glDeleteTextures(1, &ctx.viewport_sky.texture);
    ctx.viewport_sky = {};
    if (ctx.ground_shadows.texture) gl::glDeleteTextures(1, &ctx.ground_shadows.texture);
    delete_buffer(ctx.ground_shadows.light_colors);
    ctx.ground_shadows = {};
    if (ctx.shadow_density.texture) gl::glDeleteTextures(1, &ctx.shadow_density.texture);
    ctx.shadow_density = {};
    delete_buffer(ctx.light_groups.marks);
    delete_buffer(ctx.light_groups.list);
    ctx.light_groups = {};
    for (auto& [key, lists] : ctx.pressure_group_lists) delete_buffer(lists.buffer);
    ctx.pressure_group_lists.clear();
    delete_buffer(sim.ssbo_vorticles);
    delete_buffer(sim.ssbo_voxelization_vertices);
    delete_buffer(sim.ssbo_forces);
    delete_buffer(sim.ssbo_distance_fields_masks);
    delete_buffer(sim.ssbo_distance_fields_collider);
    delete_buffer(sim.ssbo_distance_fields_particles);
    delete_buffer(sim.ssbo_distance_fields);
    delete_buffer(sim.ssbo_particles_feedback);
    delete_buffer(sim.ssbo_particles);
    delete_buffer(sim.ssbo_debug);
    free_list(sim.uniforms_forces);
    free_list(sim.uniforms_particles_forces);
    free_list(sim.uniforms_distance_ops);
    free_list(sim.uniforms_distance_ops_colliders);
    free_list(sim.uniforms_distance_ops_particles);
    free_list(sim.uniforms_distance_ops_masks);
    free_list(sim.uniforms_particles);
    free_list(sim.gpu_particles_emitters_data);
    free_list(sim.particles_emitters_data);
    free_list(sim.particles_emitters_sim_data);
    free_list(sim.particles_emitters_remaining);
    for (Asset* asset : std::vector<Asset*>(sim.assets)) asset_unimport(asset);
    free_list(sim.assets);
    delete_buffer(sim.ssbo_model);
    delete_buffer(sim.ssbo_transformed_vertices);
}

void fini_shading(Context& ctx) { free_list(ctx.shading_ctx.lights_data); }

void free_projection_recipe(std::span<std::span<Multigrid_Node>> recipe, std::pmr::memory_resource* allocator) {
    if (recipe.empty()) return;
    std::pmr::polymorphic_allocator<Multigrid_Node> node_allocator(allocator);
    for (std::span<Multigrid_Node> block : recipe) node_allocator.deallocate(block.data(), block.size());
    std::pmr::polymorphic_allocator<std::span<Multigrid_Node>> list_allocator(allocator);
    list_allocator.deallocate(recipe.data(), recipe.size());
}

void release_simulator(Context& ctx) {
    backplate_cancel_read(ctx);
    if (ctx.vao) gl::glDeleteVertexArrays(1, &ctx.vao);
    ctx.vao = 0;
    gl::glDeleteRenderbuffers(1, &ctx.depthbuffer);
    gl::glDeleteFramebuffers(1, &ctx.framebuffer);
    gl::glDeleteFramebuffers(1, &ctx.framebuffer5);
    ctx.depthbuffer = ctx.framebuffer = ctx.framebuffer5 = 0;
    for (Texture_Swap_Chain& chain : ctx.textures)
        if (chain.name != Texture_Name::Invalid && chain.name != Texture_Name::External) delete_texture_chain(chain);
    for (Texture_Swap_Chain& chain : ctx.textures) chain = Texture_Swap_Chain{};
    framebuffer_destroy(ctx.voxelization_multiview_framebuffer);
    ctx.voxelization_multiview_framebuffer = nullptr;
    for (Handle& s : ctx.sampler_handles) {
        GLuint name = GLuint(s);
        if (name) gl::glDeleteSamplers(1, &name);
        s = 0;
    }
    fini_programs(ctx);
    fini_gpu_particles(ctx);
    fini_simulator(ctx);
    arena_fini(ctx.sim_ctx.model_arena);
    fini_shading(ctx);
    // The set-up parses the recipe from the heap every frame.
    free_projection_recipe(ctx.sim_ctx.projection_recipe, base::heap_allocator());
    ctx.sim_ctx.projection_recipe = {};
}

}  // namespace cindrova_simulator
