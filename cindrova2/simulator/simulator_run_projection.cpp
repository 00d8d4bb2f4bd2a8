#include "cindrova2/simulator/simulator_run_projection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using PT = Program_Type;
using TN = Texture_Name;

constexpr int MAX_LEVEL = 4;
constexpr TN LEVEL_X[] = {TN::Pressure, TN::X1, TN::X2, TN::X3, TN::X4};
constexpr TN LEVEL_B[] = {TN::Divergence, TN::B1, TN::B2, TN::B3, TN::B4};
constexpr TN LEVEL_COLLISION[] = {TN::Collision0, TN::Collision1, TN::Collision2, TN::Collision3, TN::Collision4};
// The restriction's weight of the sum of a coarse voxel's fine residuals.
constexpr float RESTRICT_SCALE = 1.0f / 3.0f;

Texture_Swap_Chain& chain(Context& ctx, TN name) { return ctx.textures[size_t(name)]; }

std::string format_level(const char* text, int64_t a) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, text, int(a));
    return buffer;
}

std::string format_levels(const char* text, int64_t a, int64_t b) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, text, int(a), int(b));
    return buffer;
}

// (The image bit for the variants that read the solution through images.)
void fetch_barrier() { gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT); }

// The solution (unit 4), the voxel's own value (5) and the right-hand side
// (6) for the smoothing and residual variants that read them through images.
void bind_pressure_reads(Context& ctx, TN x, int64_t x_slot, int64_t own_slot, TN b) {
    bind_image_for_reading(ctx, x, 4, x_slot);
    bind_image_for_reading(ctx, x, 5, own_slot);
    bind_image_for_reading(ctx, b, 6, 0);
}

// One dispatch over `size`, or with `half` over its 2x2x2 blocks, and its barrier.
void dispatch_over(Context& ctx, PT program, const uint32_t size[3], bool half) {
    const auto extent = [half](uint32_t n) { return half ? block_extent(n) : n; };
    dispatch_program(ctx, program, extent(size[0]), extent(size[1]), extent(size[2]));
    fetch_barrier();
}

void yield(Context& ctx) {
    if (ctx.yield) ctx.yield();
}

void bind_storage(uint32_t binding, uint32_t buffer) { gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer); }

// Binds `buffer` to `binding` after writing the list into it from offset 0
// (an empty list leaves the buffer as it was).
template <typename T>
void bind_list(uint32_t binding, uint32_t buffer, const std::vector<T>& list) {
    bind_storage(binding, buffer);
    if (!list.empty() && buffer)
        gl::glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(list.size() * sizeof(T)), list.data());
}

// The first 16-voxel work group and the count of groups per axis that touch
// no closed wall, for a texture of `size`.
void workgroup_ranges(const Simulation_Context& sim, const uint32_t size[3], uint32_t lower[3], uint32_t count[3]) {
    const uint32_t minus[3] = {sim.blocking_minus_x, sim.blocking_minus_y, sim.blocking_floor};
    const uint32_t plus[3] = {sim.blocking_plus_x, sim.blocking_plus_y, sim.blocking_ceiling};
    for (int a = 0; a < 3; a++) {
        lower[a] = minus[a];
        count[a] = workgroup_range_upper(size[a], plus[a], minus[a]);
    }
}

// The 16-voxel work-group ranges of a texture, leaving out the groups that
// touch a closed wall, and whether it is the finest level: the smoothing
// and residual programs skip the collision reads of the groups in the
// ranges that the finest level's collider mask leaves clear.
void set_workgroup_ranges(Context& ctx, PT program, const Simulation_Context& sim, const uint32_t size[3],
                          int64_t level) {
    set_uniform_bool(ctx, program, "u_is_top_level", level == 0);
    uint32_t lower[3], upper[3];
    workgroup_ranges(sim, size, lower, upper);
    set_uniform_3ui(ctx, program, "u_wid_lower", lower);
    set_uniform_3ui(ctx, program, "u_wid_upper", upper);
}

// Dispatches a smoothing, residual, divergence or gradient program over the
// 2x2x2 blocks of a level (dispatch_over, halved). Where nothing collides,
// the work groups whose stencils stay inside the grid (one group in from
// every face, clear of the walls) run the program's variant that has only
// the open-fluid stencil; of the shell of groups around them, those in the
// work-group ranges (clear of closed walls) run the variant that takes its
// stencils' collision values from the grid box (the divergence's and the
// gradient's have only the open box's rules), and the rest the general
// program. The values are the same, and
// llvmpipe would run the general program's wall and collider code, and its
// collision reads, for every voxel. The caller sets the uniforms on the
// program of `base` (the defines of a variant of the program's own, its
// variants' defines added after them; none: the general program); the
// entry holds that program again afterwards.
void dispatch_pressure(Context& ctx, PT program, const uint32_t size[3], const std::string& base = std::string()) {
    const uint32_t none[3] = {0, 0, 0};
    set_uniform_3ui(ctx, program, "u_group_offset", none);
    const uint32_t g[3] = {dispatch_groups(block_extent(size[0]), 8), dispatch_groups(block_extent(size[1]), 8),
                           dispatch_groups(block_extent(size[2]), 8)};
    // (A list names a group in 10 bits per axis.)
    const bool open = program_specialization() && !anything_collides(ctx.sim_ctx) && g[0] <= 1024 &&
                      g[1] <= 1024 && g[2] <= 1024;
    const bool interior = open && size[0] % 16 == 0 && size[1] % 16 == 0 && size[2] % 16 == 0 && g[0] >= 3 &&
                          g[1] >= 3 && g[2] >= 3;
    const Uniform_Map* uniforms = general_uniforms(ctx, program);
    // The smoothing and residual programs take the ranges as uniforms; the
    // divergence and gradient programs' clear variant needs none.
    const bool clear_variant =
        program == PT::Divergence || program == PT::Gradient || (uniforms && uniforms->count("u_wid_lower"));
    // (The clear variants' open-box stencil needs 4 voxels a side.)
    const bool ranges = open && clear_variant && size[0] >= 4 && size[1] >= 4 && size[2] >= 4;
    if (!interior && !ranges) {
        dispatch_over(ctx, program, size, true);
        return;
    }
    uint32_t lower[3], count[3];
    workgroup_ranges(ctx.sim_ctx, size, lower, count);
    // Every group in the ranges (no closed wall, whole groups): the clear
    // variant over the whole grid in one dispatch, which gives the interior
    // groups the plain stencil's values as well (PRESSURE_WHOLE_GRID: every
    // extent is a multiple of 16).
    if (ranges && lower[0] == 0 && lower[1] == 0 && lower[2] == 0 && count[0] == g[0] && count[1] == g[1] &&
        count[2] == g[2]) {
        const std::string whole = base + "#define PRESSURE_CLEAR 1\n#define PRESSURE_WHOLE_GRID 1\n";
        specialize_program_keeping_uniforms(ctx, program, whole);
        if (ctx.specializations.current[size_t(program)] == whole) {
            set_uniform_3ui(ctx, program, "u_group_offset", none);
            use_program(ctx, program);
            gl::glDispatchCompute(g[0], g[1], g[2]);
            specialize_program(ctx, program, base);
            fetch_barrier();
            return;
        }
        specialize_program(ctx, program, base);
    }
    // The interior is one box; the shell's groups of each kind are listed
    // (made once per level and walls), each kind one dispatch.
    std::array<uint32_t, 11> key{g[0], g[1], g[2], lower[0], lower[1], lower[2], count[0], count[1], count[2],
                                 uint32_t(interior), uint32_t(ranges)};
    auto found = ctx.pressure_group_lists.find(key);
    if (found == ctx.pressure_group_lists.end()) {
        std::vector<uint32_t> lists[2];   // the general program's groups, then the clear variant's
        for (uint32_t z = 0; z < g[2]; z++)
            for (uint32_t y = 0; y < g[1]; y++)
                for (uint32_t x = 0; x < g[0]; x++) {
                    const uint32_t at[3] = {x, y, z};
                    bool inside = interior, in_range = ranges;
                    for (int a = 0; a < 3; a++) {
                        inside = inside && at[a] >= 1 && at[a] + 1 < g[a];
                        in_range = in_range && at[a] >= lower[a] && at[a] < lower[a] + count[a];
                    }
                    if (!inside) lists[in_range ? 1 : 0].push_back(x | y << 10 | z << 20);
                }
        Pressure_Group_Lists made{};
        made.general = uint32_t(lists[0].size());
        made.clear = uint32_t(lists[1].size());
        lists[0].insert(lists[0].end(), lists[1].begin(), lists[1].end());
        if (!lists[0].empty()) {
            gl::glCreateBuffers(1, &made.buffer);
            gl::glNamedBufferStorage(made.buffer, GLsizeiptr(lists[0].size() * sizeof(uint32_t)), lists[0].data(), 0);
        }
        found = ctx.pressure_group_lists.emplace(key, made).first;
    }
    const Pressure_Group_Lists& lists = found->second;
    const std::string general_list = base + "#define PRESSURE_GROUP_LIST 1\n";
    const std::string clear_list = base + "#define PRESSURE_CLEAR 1\n#define PRESSURE_GROUP_LIST 1\n";
    // A listed dispatch needs its variant: the general program would take
    // the list's indices for groups. Without one, the base program runs
    // over the whole grid.
    auto compiled = [&](const std::string& defines, uint32_t n) {
        if (n == 0) return true;
        specialize_program_keeping_uniforms(ctx, program, defines);
        return ctx.specializations.current[size_t(program)] == defines;
    };
    if (!compiled(general_list, lists.general) || !compiled(clear_list, lists.clear)) {
        specialize_program(ctx, program, base);
        set_uniform_3ui(ctx, program, "u_group_offset", none);
        dispatch_over(ctx, program, size, true);
        return;
    }
    auto listed = [&](const std::string& defines, uint32_t first, uint32_t n) {
        if (n == 0) return;
        specialize_program_keeping_uniforms(ctx, program, defines);
        bind_storage(0, lists.buffer);
        const uint32_t limit = dispatch_groups_per_axis();
        for (uint32_t done = 0; done < n; done += limit) {
            const uint32_t from[3] = {first + done, 0, 0};   // the list's first entry
            set_uniform_3ui(ctx, program, "u_group_offset", from);
            use_program(ctx, program);
            gl::glDispatchCompute(std::min(n - done, limit), 1, 1);
        }
    };
    listed(general_list, 0, lists.general);
    listed(clear_list, lists.general, lists.clear);
    if (interior) {
        // The groups one in from every face.
        const uint32_t first[3] = {1, 1, 1};
        specialize_program_keeping_uniforms(ctx, program, base + "#define PRESSURE_INTERIOR 1\n");
        set_uniform_3ui(ctx, program, "u_group_offset", first);
        use_program(ctx, program);
        gl::glDispatchCompute(g[0] - 2, g[1] - 2, g[2] - 2);
    }
    specialize_program(ctx, program, base);
    set_uniform_3ui(ctx, program, "u_group_offset", none);
    fetch_barrier();
}

// What both collision passes read: the collider records, the collider
// shapes and particles and the time.
void set_collider_inputs(Context& ctx, PT p) {
    const Simulation_Context& sim = ctx.sim_ctx;
    use_program(ctx, p);
    set_uniforms_colliders(ctx, p, sim.collision_uniforms);
    bind_list(0, sim.ssbo_distance_fields_collider, sim.uniforms_distance_ops_colliders);
    bind_list(2, sim.ssbo_particles, sim.uniforms_particles);
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    // Particle collider shapes are placed in world units.
    set_uniform_1f(ctx, p, "voxel_size", sim.voxel_size);
    const float vs = sim.voxel_size != 0 ? sim.voxel_size : 1.0f;
    const float offset[3] = {sim.zero_position_in_units[0] / vs, sim.zero_position_in_units[1] / vs,
                             sim.zero_position_in_units[2] / vs};
    set_uniform_3f(ctx, p, "pressure_offset", offset);
}

}  // namespace

void clear_open(const Texture_Swap_Chain& c) {
    const unsigned char open = 0xFF;
    if (!(c.w && c.h && c.d)) return;
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    gl::glClearTexImage(GLuint(c.current_handle), 0, gl_format(c.format), gl_type(c.type), &open);
}

uint32_t workgroup_range_upper(uint32_t extent, uint32_t plus_wall, uint32_t minus_wall) {
    // Levels narrower than 16 voxels per closed pair of walls have no inner
    // group: the range ends at 0 instead of wrapping around.
    return extent / 16 > plus_wall + minus_wall ? extent / 16 - plus_wall - minus_wall : 0u;
}

uint32_t wall_mask(const Simulation_Context& sim) {
    return uint32_t(sim.blocking_floor) | uint32_t(sim.blocking_ceiling) << 1 | uint32_t(sim.blocking_minus_x) << 2 |
           uint32_t(sim.blocking_plus_x) << 3 | uint32_t(sim.blocking_minus_y) << 4 |
           uint32_t(sim.blocking_plus_y) << 5;
}

int multigrid_depth(const int64_t n[3]) {
    auto all = [&](auto test) { return test(n[0]) && test(n[1]) && test(n[2]); };
    if (!all([](int64_t v) { return v >= 16 && (v / 2) % 8 == 0; })) return 0;
    if (!all([](int64_t v) { return v >= 32 && (v & 28) == 0; })) return 1;
    if (!all([](int64_t v) { return v >= 64 && (v & 32) == 0; })) return 2;
    auto cells = [&](int s) { return (n[0] >> s) * (n[1] >> s) * (n[2] >> s); };
    if (all([](int64_t v) { return v >= 128 && (v & 64) == 0; })) {
        if (cells(4) >= 16384) return 4;
        return cells(3) >= 16384 ? 3 : 2;
    }
    return cells(3) >= 16384 ? 3 : 2;
}

Program_Type recipe_program(int type, double weight) {
    const bool plain = weight < 1.0;   // a NaN weight is not below 1 and takes the over-relaxed program
    if (type == int(Projection_Iteration_Type::Vertex))
        return plain ? PT::Iterate_Vertex_Collision : PT::Iterate_Vertex_Collision_SOR;
    return plain ? PT::Iterate_Corner_Collision : PT::Iterate_Corner_Collision_SOR;
}

// The strength arrives as a fraction (1 is 100 %): up to a full filter runs
// before the iterations, a stronger one is split evenly before and after.
float hourglass_intro_strength(float s) { return s <= 1.0f ? s : s / 2.0f; }
float hourglass_outro_strength(float s) { return s > 1.0f ? s / 2.0f : 0.0f; }

int64_t projection_iteration_count(const Simulation_Context& sim) {
    return sim.projection_recipe.empty() ? sim.projection_iterations : int64_t(sim.projection_recipe.size());
}

// ---- Collision preparation ----------------------------------------------------

bool anything_collides(const Simulation_Context& sim) {
    for (int i = 0; i < 4; i++)
        if (model_slot_in_use(sim, i)) return true;
    const Uniforms_Colliders& u = sim.collision_uniforms;
    const uint32_t need = 1u << uint32_t(Advect_Collider_Flags::DO_COLLISIONS) |
                          1u << uint32_t(Advect_Collider_Flags::VOLUME_COLLIDER);
    for (int k = 0; k < std::min(u.colliderCount, 8); k++) {
        const Uniforms_Advect_Collider& c = u.collider[k];
        if (c.collider_active > 0.0f && (c.flags & need) == need && c.num_shapes > 0) return true;
    }
    return false;
}

void do_prepare_collision(Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    const uint32_t walls = wall_mask(sim);
    const int64_t depth = sim.uniforms_distance_ops_colliders_max_depth;

    {
        Part_Zone zone("Clear Workgroup Collision Mask");
        clear_texture_chain(chain(ctx, TN::Workgroup_Mask_8), 0);
        clear_texture_chain(chain(ctx, TN::Workgroup_Mask_16), 0);
    }
    {
        const std::string name = format_level("Mask Collider Workgroups Depth %d", depth);
        Part_Zone zone(name.c_str());
        // Without anything to collide no tile is near a collider: the
        // cleared masks are what the pass would write.
        if (anything_collides(sim)) {
            const PT p = PT::Workgroup_Collision_Mask;
            set_collider_inputs(ctx, p);
            set_uniform_1ui(ctx, p, "bbox_collision_mask", walls);
            set_uniform_3i_size(ctx, p, "size", chain(ctx, TN::Velocity).size);
            bind_texture(ctx, TN::JFA_8x8x8_Combined_Collision_Mask, 0, 0);
            bind_image(ctx, TN::Workgroup_Mask_8, 0, 0);
            bind_image(ctx, TN::Workgroup_Mask_16, 1, 0);
            dispatch_over(ctx, p, chain(ctx, TN::Workgroup_Mask_8).size, false);
        }
    }
    {
        const std::string name = format_level("Prepare Collision Depth %d", depth);
        Part_Zone zone(name.c_str());
        const Texture_Swap_Chain& finest = chain(ctx, TN::Collision0);
        ctx.collision_may_hold_solids = anything_collides(sim) || finest.w < 2 || finest.h < 2 || finest.d < 2;
        if (anything_collides(sim)) {
            const PT p = PT::Prepare_Collision;
            set_collider_inputs(ctx, p);
            set_uniform_3i_size(ctx, p, "size", chain(ctx, TN::Velocity).size);
            set_uniform_1f(ctx, p, "reciprocal_timestep", sim.timestep);
            for (int i = 0; i < 4; i++) {
                bind_texture(ctx, TN(int(TN::Animation_SDF_Velocity0) + i), i, 0);
                bind_texture(ctx, TN(int(TN::Animation_Mask0) + i), 4 + i, 0);
            }
            bind_texture(ctx, TN::Workgroup_Mask_8, 8, 0);
            bind_image(ctx, TN::Velocity, 0, 0);
            bind_image(ctx, TN::Collision0, 1, 0);
            dispatch_over(ctx, p, chain(ctx, TN::Collision0).size, false);
        } else {
            // Every voxel is open fluid and none lends a velocity: what the
            // collision pass writes then, without running it per voxel.
            clear_open(chain(ctx, TN::Collision0));
            fetch_barrier();
        }
    }
    {
        Part_Zone zone("Prepare Collision Boundaries");
        const PT p = PT::Prepare_Collisions_Boundaries;
        struct Wall {
            int32_t offset_axis;   // -1 for 0, else the axis whose extent - 1 is the offset
            uint32_t dir;
            uint32_t face_mask;
        };
        const Wall walls_table[6] = {
            {-1, 2, 240}, {2, 2, 15}, {-1, 0, 170}, {0, 0, 85}, {-1, 1, 204}, {1, 1, 51},
        };
        for (int level = 0; level <= MAX_LEVEL; level++) {
            const std::string name = format_level("Prepare Collision Boundaries %d", level);
            Part_Zone level_zone(name.c_str());
            const Texture_Swap_Chain& c = chain(ctx, LEVEL_COLLISION[level]);
            // (A level smaller than a voxel on some axis has no faces.)
            if (!(c.w && c.h && c.d)) continue;
            const uint32_t x = c.w, y = c.h, z = c.d;
            auto face = [&](uint32_t dir, int32_t offset) {
                set_uniform_1ui(ctx, p, "u_dir_id", dir);
                set_uniform_1i(ctx, p, "u_offset", offset);
                if (dir == 0) dispatch_program(ctx, p, y, z, 1);
                else if (dir == 1) dispatch_program(ctx, p, x, z, 1);
                else dispatch_program(ctx, p, x, y, 1);
            };
            use_program(ctx, p);
            bind_texture(ctx, LEVEL_COLLISION[level], 0, 0);
            bind_image(ctx, LEVEL_COLLISION[level], 0, 0);
            bind_image(ctx, TN::Velocity, 1, 0);
            if (level > 0) {
                // No pass writes a coarse level's inside: its faces start
                // open again, so a wall opened since the last step lets the
                // flow through on every level. The six faces meet at the
                // edges, and the program reads and stores the level (and
                // the velocity) by what its uniforms say: each face is
                // ordered before the next, as a GPU may otherwise run two
                // dispatches at once.
                set_uniform_bool(ctx, p, "u_is_top_level", false);
                set_uniform_bool(ctx, p, "u_should_set", true);
                set_uniform_1ui(ctx, p, "u_face_mask", 255);
                const int32_t last[3] = {int32_t(x) - 1, int32_t(y) - 1, int32_t(z) - 1};
                for (uint32_t dir = 0; dir < 3; dir++) {
                    face(dir, 0);
                    fetch_barrier();
                    face(dir, last[dir]);
                    fetch_barrier();
                }
            }
            set_uniform_bool(ctx, p, "u_is_top_level", level == 0);
            set_uniform_bool(ctx, p, "u_should_set", false);
            for (int bit = 0; bit < 6; bit++) {
                if (!(walls >> bit & 1)) continue;
                const Wall& w = walls_table[bit];
                set_uniform_1ui(ctx, p, "u_face_mask", w.face_mask);
                const int32_t offset = w.offset_axis < 0 ? 0 : int32_t(c.size[w.offset_axis]) - 1;
                face(w.dir, offset);
                // The next face meets this one at the edges (or is the same
                // voxels, on an axis one voxel thick), and the passes after
                // read them all.
                fetch_barrier();
            }
        }
    }
}

// ---- Filter, divergence and gradient -------------------------------------------

void do_hourglass_filter(Context& ctx, float strength) {
    if (!(strength > 0.0f)) return;
    Part_Zone zone("Hourglass Filter");
    const PT p = PT::Hourglass_Filter;
    Texture_Swap_Chain& velocity = chain(ctx, TN::Velocity);
    use_program(ctx, p);
    set_uniform_1f(ctx, p, "hourglass_filter_strength", strength);
    set_uniform_3i_size(ctx, p, "size", velocity.size);
    bind_texture(ctx, TN::Velocity, 0, 0);
    bind_image(ctx, TN::Velocity, 0, 1);
    dispatch_over(ctx, p, velocity.size, true);
    rotate_texture_chain(velocity);
}

namespace {

// The divergence pass; with `first_red`, also the red pass of an
// over-relaxed sweep of weight `omega` from the pressure 0 it writes.
void divergence_pass(Context& ctx, bool is_pre_divergence, bool initialize_pressure, bool first_red, float omega) {
    Part_Zone zone("Divergence");
    const PT p = PT::Divergence;
    const Texture_Swap_Chain& divergence = chain(ctx, TN::Divergence);
    use_program(ctx, p);
    set_uniform_3i_size(ctx, p, "size", divergence.size);
    set_uniform_bool(ctx, p, "is_pre_divergence", is_pre_divergence);
    set_uniform_bool(ctx, p, "initialize_pressure", initialize_pressure);
    set_uniform_bool(ctx, p, "u_first_red", first_red);
    set_uniform_1f(ctx, p, "u_first_red_omega", omega);
    bind_texture(ctx, TN::Velocity, 0, 0);
    bind_texture(ctx, TN::Extra_Divergence, 1, 0);
    bind_texture(ctx, TN::Collision0, 2, 0);
    if (first_red) {
        // The red pass reads the divergence back as stored.
        gl::glBindImageTexture(0, GLuint(get_texture_chain_handle(divergence, 0)), 0, GL_TRUE, 0, GL_READ_WRITE,
                               gl_internal_format(divergence.internal));
        ctx.current_image_unit_handle[0] = 0;  // the next bind_image binds write-only again
    } else {
        bind_image(ctx, TN::Divergence, 0, 0);
    }
    // The red pass's target, bound as the program declares it even where
    // u_first_red leaves it alone: unit 2 may hold another pass's read-only
    // image of another format.
    bind_image(ctx, TN::Pressure, 2, 1);
    bind_image(ctx, TN::Pressure, 1, 0);
    bind_image_for_reading(ctx, TN::Velocity, 4, 0);
    bind_image_for_reading(ctx, TN::Extra_Divergence, 5, 0);
    dispatch_pressure(ctx, p, divergence.size);
}

}  // namespace

void do_divergence(Context& ctx, bool is_pre_divergence, bool initialize_pressure) {
    divergence_pass(ctx, is_pre_divergence, initialize_pressure, false, 0.0f);
}

bool do_divergence_and_first_red(Context& ctx, float omega) {
    // At an odd extent the sweep's black pass reads the copy of the black
    // voxels that its own red pass makes.
    const Texture_Swap_Chain& pressure = chain(ctx, TN::Pressure);
    const bool even = pressure.size[0] % 2 == 0 && pressure.size[1] % 2 == 0 && pressure.size[2] % 2 == 0;
    divergence_pass(ctx, true, true, even, omega);
    ctx.finest_red_done = even;
    ctx.finest_red_omega = omega;
    return even;
}

void do_gradient(Context& ctx) {
    Part_Zone zone("Gradient");
    const PT p = PT::Gradient;
    const Texture_Swap_Chain& velocity = chain(ctx, TN::Velocity);
    use_program(ctx, p);
    set_uniform_3i_size(ctx, p, "size", velocity.size);
    bind_texture(ctx, TN::Velocity, 0, 0);
    bind_texture(ctx, TN::Pressure, 1, 0);
    bind_texture(ctx, TN::Collision0, 2, 0);
    bind_texture(ctx, TN::Workgroup_Mask_8, 3, 0);
    bind_image(ctx, TN::Velocity, 0, 0);
    bind_image_for_reading(ctx, TN::Velocity, 4, 0);
    bind_image_for_reading(ctx, TN::Pressure, 5, 0);
    dispatch_pressure(ctx, p, velocity.size);
}

// ---- Multigrid primitives --------------------------------------------------------

namespace {

// The largest level the one-group solve holds: 512 invocations of at most
// four pairs of voxels each.
constexpr uint64_t ONE_GROUP_VOXELS = 4096;

// Runs `count` corner sweeps (red-black over-relaxed, or weighted Jacobi for
// Iterate_Corner_Collision) of a level of at most ONE_GROUP_VOXELS voxels
// and an even width (every extent even for the red-black ones) in one
// dispatch of one work group, where the sweeps take one or two dispatches
// each, every one of them a single group at these sizes. The values are, bit for bit, those of the sweeps. Answers
// false, having done nothing, when the level does not fit or the program's
// variant is not there (specialization off, or a compile that failed): the
// caller sweeps then.
bool iterate_in_one_group(Context& ctx, PT program, TN x, TN b, TN collision, int64_t count, float omega) {
    const bool jacobi = program == PT::Iterate_Corner_Collision;
    if (count < 2 || (!jacobi && program != PT::Iterate_Corner_Collision_SOR)) return false;
    Texture_Swap_Chain& xc = chain(ctx, x);
    const uint64_t voxels = uint64_t(xc.w) * xc.h * xc.d;
    // (A pair of voxels is one red and one black only at an even width; the
    // over-relaxed sweeps relax a colour in place, which an odd height or
    // depth couples to itself.)
    const bool odd = xc.w % 2 != 0 || (!jacobi && (xc.h % 2 != 0 || xc.d % 2 != 0));
    if (voxels == 0 || voxels > ONE_GROUP_VOXELS || odd || count > std::numeric_limits<int32_t>::max()) return false;
    int pairs = 1;
    while (uint64_t(1024) * uint64_t(pairs) < voxels) pairs *= 2;
    const std::string defines = "#define PRESSURE_COARSE_SOLVE 1\n#define COARSE_PAIRS " + std::to_string(pairs) + "\n";
    const PT p = PT::Iterate_Corner_Collision_SOR;
    specialize_program(ctx, p, defines);
    if (ctx.specializations.current[size_t(p)] != defines) {
        specialize_program(ctx, p, "");
        return false;
    }
    use_program(ctx, p);
    set_uniform_3i_size(ctx, p, "size", xc.size);
    set_uniform_1f(ctx, p, "omega", omega);
    set_uniform_1i(ctx, p, "u_sweeps", int32_t(count));
    set_uniform_bool(ctx, p, "u_jacobi", jacobi);
    bind_texture(ctx, x, 0, 0);
    bind_texture(ctx, b, 1, 0);
    bind_texture(ctx, collision, 2, 0);
    bind_image(ctx, x, 0, 1);
    gl::glDispatchCompute(1, 1, 1);
    fetch_barrier();
    rotate_texture_chain(xc);
    specialize_program(ctx, p, "");
    return true;
}

}  // namespace

void do_projection_iterate(Context& ctx, Program_Type program, Texture_Name x, Texture_Name b, Texture_Name collision,
                           int64_t level, int64_t count, float omega) {
    const std::string name = std::string(program_type_name(program)) + " Level " + std::to_string(level) + " x" +
                             std::to_string(count) + " ";
    Part_Zone zone(name.c_str());
    // Whether the divergence pass ran this first sweep's red pass.
    const bool red_done = std::exchange(ctx.finest_red_done, false) && program == PT::Iterate_Corner_Collision_SOR &&
                          x == TN::Pressure && b == TN::Divergence && collision == TN::Collision0 &&
                          omega == ctx.finest_red_omega;
    if (iterate_in_one_group(ctx, program, x, b, collision, count, omega)) return;
    const Simulation_Context& sim = ctx.sim_ctx;
    Texture_Swap_Chain& xc = chain(ctx, x);
    use_program(ctx, program);
    set_uniform_1f(ctx, program, "omega", omega);
    if (program == PT::Iterate_Vertex_Collision) set_uniform_3ui(ctx, program, "size", xc.size);
    else set_uniform_3i_size(ctx, program, "size", xc.size);
    set_workgroup_ranges(ctx, program, sim, xc.size, level);
    static const int32_t offsets[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 1},
                                          {0, 1, 0}, {1, 0, 1}, {1, 1, 0}, {0, 0, 1}};
    // The odd axes, whose last voxels the colourings give a colour of their own.
    const uint32_t odd = (xc.size[0] & 1) | (xc.size[1] & 1) << 1 | (xc.size[2] & 1) << 2;
    // The voxels last on exactly the axes `last`: one along those, all along the others.
    auto dispatch_last = [&](uint32_t last) {
        uint32_t extent[3];
        for (int a = 0; a < 3; a++) extent[a] = last >> a & 1 ? 1 : xc.size[a];
        dispatch_program(ctx, program, extent[0], extent[1], extent[2]);
        fetch_barrier();
    };
    if (program == PT::Iterate_Corner_Collision_SOR) set_uniform_1i(ctx, program, "u_last_pass", 0);
    for (int64_t sweep = 0; sweep < count; sweep++) {
        bind_texture(ctx, x, 0, 0);
        bind_texture(ctx, b, 1, 0);
        bind_texture(ctx, collision, 2, 0);
        bind_texture(ctx, TN::Workgroup_Mask_16, 3, 0);
        if (program == PT::Iterate_Vertex_Collision_SOR) {
            // The eight colours of the bits, then those with the last
            // voxel's colour 2 on some odd axis, over its layer.
            bind_image(ctx, x, 0, 0);
            for (const auto& o : offsets) {
                set_uniform_3i(ctx, program, "pass_offset", o);
                dispatch_over(ctx, program, xc.size, true);
            }
            for (uint32_t colour = 0; colour < 27 && odd != 0; colour++) {
                const int32_t o[3] = {int32_t(colour % 3), int32_t(colour / 3 % 3), int32_t(colour / 9)};
                uint32_t last = 0;
                for (int a = 0; a < 3; a++) last |= uint32_t(o[a] == 2) << a;
                if (last == 0 || (last & ~odd) != 0) continue;
                set_uniform_3i(ctx, program, "pass_offset", o);
                uint32_t extent[3];
                for (int a = 0; a < 3; a++) extent[a] = last >> a & 1 ? 1 : block_extent(xc.size[a]);
                dispatch_program(ctx, program, extent[0], extent[1], extent[2]);
                fetch_barrier();
            }
        } else if (program == PT::Iterate_Corner_Collision_SOR) {
            // Red into the next slot, then black into it from the new red
            // values and the black ones of the current slot. At an odd
            // extent the red pass copies the black voxels and the last ones
            // beside the red ones, the black pass reads only the next slot,
            // and the last voxels are relaxed there after it.
            const bool copy_black = odd != 0;
            set_uniform_bool(ctx, program, "u_copy_black", copy_black);
            bind_texture(ctx, x, 4, 0);
            bind_image(ctx, x, 0, 1);
            if (!(red_done && sweep == 0)) {
                set_uniform_bool(ctx, program, "u_red_pass", true);
                bind_pressure_reads(ctx, x, 0, 0, b);
                dispatch_pressure(ctx, program, xc.size);
            }
            bind_texture(ctx, x, 0, 1);
            if (copy_black) bind_texture(ctx, x, 4, 1);
            set_uniform_bool(ctx, program, "u_red_pass", false);
            bind_pressure_reads(ctx, x, 1, copy_black ? 1 : 0, b);
            dispatch_pressure(ctx, program, xc.size);
            for (uint32_t last = 1; last < 8; last++) {
                if ((last & ~odd) != 0) continue;
                set_uniform_1i(ctx, program, "u_last_pass", int32_t(last));
                for (bool red : {true, false}) {
                    set_uniform_bool(ctx, program, "u_red_pass", red);
                    dispatch_last(last);
                }
                set_uniform_1i(ctx, program, "u_last_pass", 0);
            }
            rotate_texture_chain(xc);
        } else {
            bind_image(ctx, x, 0, 1);
            bind_pressure_reads(ctx, x, 0, 0, b);
            dispatch_pressure(ctx, program, xc.size);
            rotate_texture_chain(xc);
        }
        // The sweeps over the finest grid are the longest passes of the
        // step: input is answered between them.
        if (level == 0 && sweep + 1 < count && pause_between_passes(ctx)) return;
    }
}

namespace {

// The residual program (its variant in use) with its inputs at a level of `size`.
void use_residual_program(Context& ctx, TN x, TN b, TN collision, const uint32_t size[3], int64_t level) {
    const PT p = PT::Residual_Corner_Collision;
    use_program(ctx, p);
    set_uniform_3i_size(ctx, p, "size", size);
    set_workgroup_ranges(ctx, p, ctx.sim_ctx, size, level);
    bind_texture(ctx, x, 0, 0);
    bind_texture(ctx, b, 1, 0);
    bind_texture(ctx, collision, 2, 0);
    bind_texture(ctx, TN::Workgroup_Mask_16, 3, 0);
    bind_pressure_reads(ctx, x, 0, 0, b);
}

}  // namespace

void do_projection_residual(Context& ctx, Texture_Name x, Texture_Name b, Texture_Name collision, Texture_Name size,
                            int64_t level) {
    const PT p = PT::Residual_Corner_Collision;
    const std::string name = std::string(program_type_name(p)) + " Level " + std::to_string(level);
    Part_Zone zone(name.c_str());
    const Texture_Swap_Chain& sc = chain(ctx, size);
    use_residual_program(ctx, x, b, collision, sc.size, level);
    bind_image(ctx, x, 0, 1);
    dispatch_pressure(ctx, p, sc.size);
}

void do_projection_restrict(Context& ctx, Texture_Name source, Texture_Name coarse_b, Texture_Name coarse_x,
                            int64_t level) {
    const std::string name = format_levels("Restrict Level %d -> %d", level, level + 1);
    Part_Zone zone(name.c_str());
    const PT p = PT::Restrict_2x2x2;
    use_program(ctx, p);
    const Texture_Swap_Chain& from = chain(ctx, source);
    const float mul[3] = {float(1.0 / double(from.w)), float(1.0 / double(from.h)), float(1.0 / double(from.d))};
    set_uniform_3f(ctx, p, "mul", mul);
    set_uniform_1f(ctx, p, "scale", RESTRICT_SCALE);
    set_uniform_1ui(ctx, p, "u_bbox_collision_mask", wall_mask(ctx.sim_ctx));
    bind_texture(ctx, source, 0, 1);
    bind_image(ctx, coarse_b, 0, 0);
    bind_image(ctx, coarse_x, 1, 0);
    dispatch_over(ctx, p, chain(ctx, coarse_b).size, false);
}

bool do_projection_residual_restrict(Context& ctx, Texture_Name x, Texture_Name b, Texture_Name collision,
                                     Texture_Name coarse_b, Texture_Name coarse_x, int64_t level) {
    const PT p = PT::Residual_Corner_Collision;
    const Texture_Swap_Chain& fine = chain(ctx, x);
    const Texture_Swap_Chain& coarse = chain(ctx, coarse_b);
    // A coarse voxel per 2x2x2 block of the fine level, as the residual's
    // dispatch takes them (a coarse level of other extents keeps the two passes).
    for (int a = 0; a < 3; a++)
        if (fine.size[a] < 2 || coarse.size[a] != fine.size[a] / 2 || chain(ctx, coarse_x).size[a] != coarse.size[a])
            return false;
    static const std::string restricting = "#define RESIDUAL_RESTRICT 1\n";
    specialize_program(ctx, p, restricting);
    if (ctx.specializations.current[size_t(p)] != restricting) {
        specialize_program(ctx, p, "");
        return false;
    }
    const std::string name = format_levels("Residual and Restrict Level %d -> %d", level, level + 1);
    Part_Zone zone(name.c_str());
    use_residual_program(ctx, x, b, collision, fine.size, level);
    set_uniform_1f(ctx, p, "scale", RESTRICT_SCALE);
    set_uniform_1ui(ctx, p, "u_bbox_collision_mask", wall_mask(ctx.sim_ctx));
    bind_image(ctx, coarse_b, 0, 0);
    bind_image(ctx, coarse_x, 1, 0);
    dispatch_pressure(ctx, p, fine.size, restricting);
    specialize_program(ctx, p, "");
    return true;
}

void do_projection_prolongate(Context& ctx, Texture_Name coarse_x, Texture_Name fine_x, int64_t level) {
    const std::string name = format_levels("Prolongate Level %d -> %d", level, level - 1);
    Part_Zone zone(name.c_str());
    const PT p = PT::Prolongate_Single;
    const Texture_Swap_Chain& fine = chain(ctx, fine_x);
    const uint32_t half[3] = {fine.w / 2, fine.h / 2, fine.d / 2};
    // The variant that reads both solutions through images, where it compiles.
    static const std::string image_reads = "#define PROLONGATE_IMAGE_READS 1\n";
    specialize_program(ctx, p, image_reads);
    use_program(ctx, p);
    set_uniform_3i_size(ctx, p, "size", half);
    set_uniform_1ui(ctx, p, "u_bbox_collision_mask", wall_mask(ctx.sim_ctx));
    bind_texture(ctx, coarse_x, 0, 0);
    bind_texture(ctx, fine_x, 1, 0);
    bind_image(ctx, fine_x, 0, 0);
    bind_image_for_reading(ctx, coarse_x, 4, 0);
    bind_image_for_reading(ctx, fine_x, 5, 0);
    dispatch_over(ctx, p, fine.size, true);
    specialize_program(ctx, p, "");
}

// ---- Solvers -----------------------------------------------------------------------

namespace {

void smooth_level(Context& ctx, PT program, int level, int64_t count, float omega) {
    do_projection_iterate(ctx, program, LEVEL_X[level], LEVEL_B[level], LEVEL_COLLISION[level], level, count, omega);
}

void residual_and_restrict(Context& ctx, int level) {
    if (do_projection_residual_restrict(ctx, LEVEL_X[level], LEVEL_B[level], LEVEL_COLLISION[level], LEVEL_B[level + 1],
                                        LEVEL_X[level + 1], level))
        return;
    do_projection_residual(ctx, LEVEL_X[level], LEVEL_B[level], LEVEL_COLLISION[level], LEVEL_X[level], level);
    do_projection_restrict(ctx, LEVEL_X[level], LEVEL_B[level + 1], LEVEL_X[level + 1], level);
}

}  // namespace

void do_multigrid_recipe(Context& ctx, int64_t iteration) {
    const Simulation_Context& sim = ctx.sim_ctx;
    if (iteration < 0 || iteration >= int64_t(sim.projection_recipe.size())) return;
    const auto& block = sim.projection_recipe[size_t(iteration)];
    // Level zones stay open across nodes and close when the walk climbs
    // back. A recipe may start below the finest level or end there, so only
    // zones this walk opened are closed, and those still open at the end
    // are closed then: the debug-group stack stays balanced.
    int64_t open_zones = 0;
    const Multigrid_Node* previous = nullptr;
    for (const Multigrid_Node& node : block) {
        if (previous && node.level > previous->level) {
            if (previous->level >= 0 && previous->level < MAX_LEVEL) residual_and_restrict(ctx, int(previous->level));
            gpu_zone_begin(format_level("Level %d", node.level).c_str());
            open_zones++;
        } else if (previous && node.level < previous->level) {
            if (open_zones > 0) {
                gpu_zone_end();
                open_zones--;
            }
            if (previous->level >= 1 && previous->level <= MAX_LEVEL) {
                const int l = int(previous->level);
                do_projection_prolongate(ctx, LEVEL_X[l], LEVEL_X[l - 1], l);
            }
        }
        if (node.level >= 0 && node.level <= MAX_LEVEL)
            smooth_level(ctx, recipe_program(int(node.type), node.weight), int(node.level), node.iterations,
                         float(node.weight));
        previous = &node;
    }
    for (; open_zones > 0; open_zones--) gpu_zone_end();
}

namespace {

// Whether do_multigrid's first sweep is an over-relaxed one on the finest
// level (the descent's, one sweep), and its weight.
bool first_finest_sweep_over_relaxed(const Simulation_Context& sim, float& omega) {
    const int64_t cycles = sim.prevent_velocity_leakage ? 0 : sim.multigrid_iterations;
    if (cycles <= 0 || multigrid_depth(sim.num_voxels) < 1 || !(sim.smooth_omega >= 1.0f)) return false;
    omega = sim.smooth_omega;
    return true;
}

}  // namespace

void do_multigrid(Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const int depth = multigrid_depth(sim.num_voxels);
    const int64_t cycles = sim.prevent_velocity_leakage ? 0 : sim.multigrid_iterations;
    const int64_t sor = sim.prevent_velocity_leakage ? 3 * sim.sor_iterations : sim.sor_iterations;
    const PT smooth = sim.smooth_omega < 1.0f ? PT::Iterate_Corner_Collision : PT::Iterate_Corner_Collision_SOR;
    const PT solve = sim.solve_omega < 1.0f ? PT::Iterate_Corner_Collision : PT::Iterate_Corner_Collision_SOR;

    for (int64_t c = 0; c < cycles; c++) {
        Part_Zone cycle(format_level("Cycle %d", c).c_str());
        {
            Part_Zone descent("Descent");
            for (int upper = 0; upper < MAX_LEVEL && upper + 1 <= depth; upper++) {
                Part_Zone step(format_levels("Level %d -> %d", upper, upper + 1).c_str());
                smooth_level(ctx, smooth, upper, upper == 0 ? 1 : 2, sim.smooth_omega);
                residual_and_restrict(ctx, upper);
                if (upper == 0 && pause_between_passes(ctx)) return;
            }
        }
        {
            Part_Zone solve_zone("Solve");
            smooth_level(ctx, solve, depth, sim.solve_iterations, sim.solve_omega);
        }
        {
            Part_Zone ascent("Ascent");
            for (int upper = MAX_LEVEL; upper >= 1; upper--) {
                if (upper > depth) continue;
                if (upper == 1 && pause_between_passes(ctx)) return;
                Part_Zone step(format_levels("Level %d -> %d", upper, upper - 1).c_str());
                do_projection_prolongate(ctx, LEVEL_X[upper], LEVEL_X[upper - 1], upper);
                smooth_level(ctx, smooth, upper - 1, upper - 1 == 0 ? 1 : 2, sim.smooth_omega);
            }
        }
    }
    if (sor > 0) {
        if (pause_between_passes(ctx)) return;
        smooth_level(ctx, PT::Iterate_Corner_Collision_SOR, 0, sor, sim.sor_omega);
    }
    if (sim.correction_iterations > 0) {
        if (pause_between_passes(ctx)) return;
        smooth_level(ctx, PT::Iterate_Vertex_Collision, 0, sim.correction_iterations, 0.5f);
    }
}

// ---- The projection ------------------------------------------------------------------

void do_pressure_projection(Context* context) {
    Context& ctx = *context;
    Simulation_Context& sim = ctx.sim_ctx;
    Gpu_Zone zone("Projection");
    {
        Part_Zone intro("Projection Intro");
        do_prepare_collision(ctx);
        do_hourglass_filter(ctx, hourglass_intro_strength(sim.hourglass_filter_strength));
    }
    {
        Part_Zone iterations("Projection Iterations");
        const int64_t count = projection_iteration_count(sim);
        for (int64_t i = 0; i < count; i++) {
            Part_Zone one(format_level("Projection %d", i).c_str());
            const bool initialize = i > 0 || !sim.reuse_pressure_solution;
            float omega = 0;
            if (initialize && sim.projection_recipe.empty() && first_finest_sweep_over_relaxed(sim, omega))
                do_divergence_and_first_red(ctx, omega);
            else
                do_divergence(ctx, true, initialize);
            if (pause_between_passes(ctx)) return;
            {
                Part_Zone multigrid("Multigrid");
                if (!sim.projection_recipe.empty()) do_multigrid_recipe(ctx, i);
                else do_multigrid(ctx);
            }
            if (pause_between_passes(ctx)) return;
            do_gradient(ctx);
            Texture_Swap_Chain& pressure = chain(ctx, TN::Pressure);
            Texture_Swap_Chain& accumulate = chain(ctx, TN::Pressure_Accumulate);
            if (i > 0) {
                Part_Zone correction("Correction");
                const PT p = PT::Correct;
                use_program(ctx, p);
                bind_texture(ctx, TN::Pressure_Accumulate, 0, 0);
                bind_texture(ctx, TN::Pressure, 1, 0);
                bind_image(ctx, TN::Pressure_Accumulate, 0, 0);
                dispatch_over(ctx, p, pressure.size, false);
            } else {
                swap_texture_chain_handles(accumulate, pressure, pressure.current_index);
            }
            if (i == count - 1) swap_texture_chain_handles(accumulate, pressure, pressure.current_index);
            ctx.finest_red_done = false;
            yield(ctx);
            if (ctx.abandon_frame) return;
        }
    }
    {
        Part_Zone outro("Projection Outro");
        do_hourglass_filter(ctx, hourglass_outro_strength(sim.hourglass_filter_strength));
        if (sim.debug_data.in_debugger) {
            do_divergence(ctx, false, false);
            yield(ctx);
        }
    }
}

}  // namespace cindrova_simulator
