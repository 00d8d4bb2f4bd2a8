#pragma once
// The simulator GPU context: the one record through which every GPU pass of
// the simulator and of the volume renderer reaches its resources.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>

#include "cindrova2/simulator/gpu_particles.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/render_backplate.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/types.h"

namespace kio { struct Context; }
namespace kam { struct Context; }

namespace cindrova_simulator {

// What start-up reports to the splash screen: written with atomic exchanges,
// `progress` first and `present` second; the splash thread reads both. The
// splash screen's context holds (or is) one of these.
struct Splash_Progress {
    std::atomic<double> progress{0.0};
    std::atomic<bool> present{false};
    // The GPU programs compiled so far and all of them (0: no count to show).
    std::atomic<int64_t> compiled{0};
    std::atomic<int64_t> total{0};
};

struct Framebuffer {
    uint32_t handle = 0;
};

// The work groups of a level's shell that the smoothing, residual,
// divergence and gradient programs visit from a list (the general
// program's, then the clear variant's, packed x | y << 10 | z << 20), for
// one set of group counts and walls.
struct Pressure_Group_Lists {
    uint32_t buffer = 0;
    uint32_t general = 0, clear = 0;
};

// The lighting an export image left in the light volume and the render
// mips: a later image of the same render epoch whose lighting flags are the
// same takes them as they are.
struct Export_Lighting {
    uint64_t epoch = 0;
    uint32_t flags = 0;
    bool valid = false;
};

// The viewport's lighting left in the light volume and the render mips:
// `key` hashes what the lighting read (the records but the camera, unless
// the scattering's phase turns with it, and the volume's generation). A
// redraw whose key is the same takes them as they are.
struct Viewport_Lighting {
    uint64_t key = 0;
    bool valid = false;
};

struct Context {
    Texture_Swap_Chain textures[TEXTURE_NAME_COUNT];
    void (*yield)() = nullptr;
    // Set by the yield when the run ends during the frame: the passes still to
    // come are skipped, and the frame's half-made fields are never shown.
    bool abandon_frame = false;
    uint32_t vao = 0;
    Handle current_bound_program = 0;
    Program_Array programs;
    Program_Specializations specializations;
    Handle current_texture_unit_handle[32] = {};
    Handle current_image_unit_handle[32] = {};
    uint64_t bind_caches_texture_names = 0;   // the count of chains made and deleted the caches were filled at
    Sampler_Mode current_texture_unit_sampler_mode[32] = {};
    Handle sampler_handles[SAMPLER_MODE_COUNT] = {};
    Shading_Context shading_ctx;
    Simulation_Context sim_ctx;
    GPU_Particles_Context gpu_particles_ctx;
    uint32_t framebuffer = 0;
    uint32_t framebuffer5 = 0;
    uint32_t depthbuffer = 0;
    Framebuffer* voxelization_multiview_framebuffer = nullptr;
    uint64_t hashes[2] = {};
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    Splash_Progress* splash_ctx = nullptr;
    // Asked between program compiles whether the start-up is to stop (the
    // process is ending): what is left is not compiled. Null: never.
    bool (*stop_compiling)() = nullptr;
    // What the geometry pass draws of each model slot (filled with the models).
    Model_Geometry model_geometry[4];
    // The backplate image being read in the background.
    Backplate_Read backplate_read;
    // Whether the finest collision level may hold collider voxels: the last
    // collision pass ran the collider program (or the level has an extent
    // under 2, where two closed walls close a voxel). The volume is
    // extrapolated into colliders only then.
    bool collision_may_hold_solids = true;
    // Whether the coarse velocity or its vorticity (both slots of
    // Velocity_Coarse) may hold a step's values. Steps without the
    // large-scale confinement do not make them: the first such step clears
    // the chain, so no viewer or readback finds a field of an earlier step.
    bool velocity_coarse_written = true;
    // Whether Render_Opaque holds only the clear of a geometry pass that drew
    // no mesh: the next such pass keeps it instead of clearing it again.
    // Drawing into it or new storage (a resize) ends it.
    bool opaque_holds_clear = false;
    // The cells the advection's shared-stencil pass leaves to the general
    // code (dispatch arguments, count and cell indices), and its size.
    uint32_t ssbo_advection_listed_cells = 0;
    int64_t advection_listed_cells_bytes = 0;
    // The shared-stencil pass's tiles with and without some volume near
    // (dispatch arguments, counts, the two lists and the blocks' marks), and
    // its size.
    uint32_t ssbo_advection_tiles = 0;
    int64_t advection_tiles_bytes = 0;
    // The dispatch arguments of those lists in pieces of tiles, and its size.
    uint32_t ssbo_advection_tile_pieces = 0;
    int64_t advection_tile_pieces_bytes = 0;
    // The same lists of a volume's diffusion passes, and its size.
    uint32_t ssbo_diffusion_tiles = 0;
    int64_t diffusion_tiles_bytes = 0;
    // The same lists of the masking pass, and its size.
    uint32_t ssbo_mask_tiles = 0;
    int64_t mask_tiles_bytes = 0;
    // The work groups of the lit shapes' trace that met a shape, for their
    // shading (dispatch arguments, then each group and its pixels).
    uint32_t ssbo_shape_tiles = 0;
    // By group counts, the first group and count of the ranges clear of
    // walls, and whether the interior and the clear variant are used.
    std::map<std::array<uint32_t, 11>, Pressure_Group_Lists> pressure_group_lists;
    // Set by the divergence pass that ran the red pass of the finest level's
    // next over-relaxed sweep (with this weight) into the pressure's next
    // slot; the next smoothing call takes it up or drops it.
    bool finest_red_done = false;
    float finest_red_omega = 0;
    // Every call of the driver starts a render epoch, and so does the
    // exporter for each Render node it renders (a camera and capture
    // settings of its own); lighting is shared only within one.
    uint64_t render_epoch = 0;
    Export_Lighting export_lighting;
    // Counts the driver calls that may have changed the volume's fields
    // (a step, a reset, the loop's captures and blends, a resize).
    uint64_t volume_generation = 0;
    double volume_time = 0;  // the time of the driver call that counted last
    // The volume generation the skip map (Shadow_Skip) was made of.
    uint64_t skip_map_generation = ~uint64_t(0);
    Viewport_Lighting viewport_lighting;
    // The viewport's sky image (an RGBA32F texture of w x h) and a hash of
    // what it was drawn from.
    struct Kept_Sky {
        uint32_t texture = 0, w = 0, h = 0;
        uint64_t key = 0;
        bool valid = false;
    } viewport_sky;
    // The ground's optical depths towards each light that has a map (an RG32F
    // 2D array texture of w x h x layers, a layer a light), and the storage
    // buffer in which each map's pass leaves its light's colours, which are
    // the same at every point of the plane (two vec4 a light, for `lights`).
    struct Ground_Shadows {
        uint32_t texture = 0, w = 0, h = 0, layers = 0;
        uint32_t light_colors = 0, lights = 0;
    } ground_shadows;
    // The smoke density alone (an R16F 3D texture of the grid's size), which
    // the lights' shadow rays read, copied from the volume with each lighting.
    struct Shadow_Density {
        uint32_t texture = 0;
        uint32_t size[3] = {};
    } shadow_density;
    // The light volume's texels beyond its lighting cells known to be zero
    // (the blur's copy makes them so): the texture, its size (a new size is
    // new storage) and the cells' extent they hold for; a pass that writes
    // the whole texture forgets it.
    struct Light_Volume_Zero_Beyond {
        uint64_t texture = 0;
        uint32_t size[3] = {}, extent[3] = {};
    } light_volume_zero_beyond;
    // The lights' passes over the light volume's work groups that anything
    // reads: a group's mark a word (`marks`), and the indirect dispatch's
    // three counts followed by the list (`list`), sized for `groups`. The
    // first lighting of a light volume's storage (texture and size) runs
    // over every group, so that each cell holds a light.
    struct Light_Groups {
        uint32_t marks = 0, list = 0;
        uint64_t groups = 0;
        uint64_t texture = 0;
        uint32_t size[3] = {};
    } light_groups;
    // The viewport renders that lit the volume anew (a redraw that reuses
    // the lighting does not count).
    uint64_t viewport_lightings = 0;
    // The scene key the translucency records of the hybrid particles were
    // made for (0: none made since the last frame without them).
    uint64_t soit_key = 0;
};

// Fills a freshly made context: storage buffers, default settings, all GPU
// programs (a shader that fails ends the process), samplers, the initial
// texture set and the framebuffers. Runs on the thread of the GL context.
// When stop_compiling says so during the compiles it returns after them
// with the rest unmade: the process is ending.
void init_simulator(Context& ctx, Splash_Progress* splash, kio::Context* kio_ctx = nullptr,
                    kam::Context* kam_ctx = nullptr);
// Releases what init_simulator made, in the shutdown order: framebuffers,
// texture chains, samplers, programs, particle buffers, simulator buffers and
// lists, the model arena and the shading lists.
void release_simulator(Context& ctx);

// The steps of the release, callable on their own.
void fini_gpu_particles(Context& ctx);
void fini_simulator(Context& ctx);
void fini_shading(Context& ctx);

// A storage buffer of `size` bytes, no initial data, GL_STATIC_DRAW, cleared to zero.
uint32_t create_storage_buffer(int64_t size);

// The initial texture set; reports the chains still without a texture.
void init_textures(Context& ctx);
// Prints "There are uninitialized textures: ..." on standard output for every
// chain from Shadow to External whose current_handle is 0. Answers how many.
int check_and_fix_textures(Context& ctx);
// The message printed for the given names (without the final line break).
std::string uninitialized_textures_message(std::span<const Texture_Name> names);

// The parallel-compile check: true (and the driver told to choose its thread
// count) when the driver lists "GL_ARB_parallel_shader_compile".
bool enable_parallel_shader_compile();

// Lets the window system handle pending events during long start-up work
// (SDL_PumpEvents unless another procedure is installed; nullptr restores it).
void pump_events();
void set_pump_events_procedure(void (*procedure)());
// Stores progress then present = true on the splash report (when there is one).
void report_progress(Splash_Progress* splash, double progress);
// The count of programs compiled out of all of them, with the progress
// (compiled / 265, the table's size) that goes with it.
void report_programs_compiled(Splash_Progress* splash, int64_t compiled, int64_t total);

Framebuffer* framebuffer_create();
void framebuffer_destroy(Framebuffer* framebuffer);

// The particle buffers and counters at their start-up sizes (pool of
// 131,072 slots, block size 65,536), the counter buffer persistently mapped.
void create_GPU_particles_buffers(GPU_Particles_Context& gp);

// Sets every vorticle of the pool free (the particle pool's start-up step is
// in particle_passes.h).
void init_vorticles(Context& ctx);

// A pause between two passes of the step or of the render: the yield may
// answer waiting input in a UI step (which draws the last composed picture,
// and after which the GL state is as the passes left it). True when the run
// ends during the frame: the caller leaves out the passes still to come.
inline bool pause_between_passes(Context& ctx) {
    if (ctx.yield) ctx.yield();
    return ctx.abandon_frame;
}

}  // namespace cindrova_simulator
