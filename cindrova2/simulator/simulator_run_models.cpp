// Imported models in the step: bone matrices, vertex-cache blending and
// keyframed mesh matrices on the CPU and GPU, the transform of every model
// vertex into the shared transformed-vertex buffer (grid space), and the
// voxelisation of the models into their distance and mask volumes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/gl/gl.h"
#include "base/log.h"
#include "base/math.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using PT = Program_Type;
using TN = Texture_Name;

constexpr GLsizeiptr VERTEX_BYTES = sizeof(Model_Vertex);

void set_matrix(Context& ctx, PT p, const char* name, const Matrix4& m) {
    float a[4][4];
    std::memcpy(a, m.data(), sizeof a);
    set_uniform_mat4(ctx, p, name, a);
}

Animation_Frames model_frames(const Model& m, double time) {
    return get_animation_frames(time, m.loop_animation, m.override_fps, m.frame_rate, m.frame_offset,
                                m.duration_offset, current_animation(m.asset));
}

int64_t clamp_frame(int64_t f, int64_t n) { return std::clamp<int64_t>(f, 0, n - 1); }
void update_mesh_matrices(Model& m, const Animation_Frames& f) {
    for (Mesh& mesh : m.meshes) {
        mesh.prev_mat = mesh.curr_mat;
        mesh.curr_mat = mesh.global_transform;
        const int64_t k = mesh.keyframe_anim_index;
        if (k < 0 || size_t(k) >= mesh.keyframe_animations.size()) continue;
        const auto& xf = mesh.keyframe_animations[size_t(k)].xforms;
        const int64_t n = int64_t(xf.size());
        if (n <= 0) continue;
        mesh.curr_mat = fbx_transform_to_matrix(
            lerp_transform(xf[size_t(clamp_frame(f.a, n))], xf[size_t(clamp_frame(f.b, n))], f.fraction));
        // The first animated frame has no earlier matrix: no velocity from it.
        if (!mesh.mats_swapped) mesh.prev_mat = mesh.curr_mat;
        mesh.mats_swapped = true;
    }
}

void update_bone_matrices(Context& ctx, Model& m, const Animation_Frames& f) {
    const size_t B = m.bones.size();
    if (B == 0 || m.bone_tracks.empty() || m.skeleton_frames == 0) return;
    Gpu_Zone z("Animation: Update Bone Matrices");
    const size_t f1 = size_t(clamp_frame(f.a, m.skeleton_frames)), f2 = size_t(clamp_frame(f.b, m.skeleton_frames));
    for (size_t b = 0; b < B; b++) {
        const Matrix4& x = m.bone_tracks[f1 * B + b];
        const Matrix4& y = m.bone_tracks[f2 * B + b];
        for (size_t e = 0; e < 16; e++) m.bone_matrices[b][e] = (1 - f.fraction) * x[e] + f.fraction * y[e];
    }
    std::swap(m.bones_curr_offset, m.bones_prev_offset);
    const GLsizeiptr bytes = GLsizeiptr(B * sizeof(Matrix4));
    if (!m.bones_swapped) {
        gl::glNamedBufferSubData(ctx.sim_ctx.ssbo_model, GLintptr(m.bones_prev_offset), bytes, m.bone_matrices.data());
        m.bones_swapped = true;
    }
    gl::glNamedBufferSubData(ctx.sim_ctx.ssbo_model, GLintptr(m.bones_curr_offset), bytes, m.bone_matrices.data());
}

void blend_vertex_cache(Context& ctx, Model& m, const Animation_Frames& f) {
    const uint32_t buffer = ctx.sim_ctx.ssbo_model;
    for (Mesh& mesh : m.meshes) {
        const int64_t k = mesh.vertex_anim_index;
        if (!mesh.vertex_anim || k < 0 || size_t(k) >= mesh.vertex_animations.size()) continue;
        const Vertex_Animation& va = mesh.vertex_animations[size_t(k)];
        if (va.n_frames < 1 || mesh.length <= 0) continue;
        Gpu_Zone z("Animation: Blend Vertex Cache");
        std::swap(mesh.curr_offset, mesh.prev_offset);
        const int64_t L = mesh.length;
        const GLsizeiptr bytes = GLsizeiptr(L) * VERTEX_BYTES;
        const Model_Vertex* a = va.vertices.data() + clamp_frame(f.a, va.n_frames) * L;
        const Model_Vertex* b = va.vertices.data() + clamp_frame(f.b, va.n_frames) * L;
        const GLintptr curr = GLintptr(m.vertices_offset + mesh.curr_offset * VERTEX_BYTES);
        const GLintptr temp = GLintptr(m.vertices_offset + mesh.temp_offset * VERTEX_BYTES);
        // The frames overwrite what the blend of an earlier step stored there.
        gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        gl::glNamedBufferSubData(buffer, curr, bytes, a);
        gl::glNamedBufferSubData(buffer, temp, bytes, b);
        gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, buffer, curr, bytes);
        gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 1, buffer, temp, bytes);
        const PT p = PT::Animation_Blend_Vertex_Cache;
        use_program(ctx, p);
        set_uniform_1ui(ctx, p, "n_verts", uint32_t(L));
        set_uniform_1f(ctx, p, "subframe", f.fraction);
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch_compute_linear(ctx, p, uint64_t(L));
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        if (!mesh.vertices_swapped) {
            gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
            gl::glCopyNamedBufferSubData(buffer, buffer, curr,
                                         GLintptr(m.vertices_offset + mesh.prev_offset * VERTEX_BYTES), bytes);
            mesh.vertices_swapped = true;
        }
    }
}

void transform_model(Context& ctx, Model& m) {
    Simulation_Context& sim = ctx.sim_ctx;
    const size_t B = m.bones.size();
    if (B > 0) {
        for (size_t b = 0; b < B; b++) {
            m.bone_masks[b] = {0, 0, 0, 0};
            for (size_t k = 0; k < 4; k++) {
                const Model_Mask& mask = m.masks[k];
                if (mask.mode != Model_Mask_Mode::Bones) continue;
                auto at = mask.bones.find(uint64_t(b));
                m.bone_masks[b][k] = at != mask.bones.end() && at->second ? 1.0f : 0.0f;
            }
        }
        gl::glNamedBufferSubData(sim.ssbo_model, GLintptr(m.bones_mask_offset), GLsizeiptr(B * 16),
                                 m.bone_masks.data());
    }
    const bool first = sim.simulation_time == 0;
    const Matrix4& model_curr = m.curr_mat;
    const Matrix4& model_prev = first ? m.curr_mat : m.prev_mat;
    // What one mesh's dispatch is given. Meshes that follow one another in
    // the buffers and are given the same (a file of many objects that share
    // one placement) are transformed by one dispatch over all their vertices:
    // every vertex is transformed alone, so the buffer holds the same.
    struct Mesh_Pass {
        PT program;
        float color_weight[4][4], refs[4][4], color_mask[4], mesh_mask[4], bones_mode[4];
        Matrix4 curr, prev;
        int64_t curr_offset, prev_offset, transformed_offset, length;
        bool same_settings(const Mesh_Pass& o) const {
            return program == o.program && std::memcmp(color_weight, o.color_weight, sizeof color_weight) == 0 &&
                   std::memcmp(refs, o.refs, sizeof refs) == 0 &&
                   std::memcmp(color_mask, o.color_mask, sizeof color_mask) == 0 &&
                   std::memcmp(mesh_mask, o.mesh_mask, sizeof mesh_mask) == 0 &&
                   std::memcmp(bones_mode, o.bones_mode, sizeof bones_mode) == 0 &&
                   std::memcmp(&curr, &o.curr, sizeof curr) == 0 && std::memcmp(&prev, &o.prev, sizeof prev) == 0;
        }
        // Whether `next` continues this run in all three buffers.
        bool continued_by(const Mesh_Pass& next) const {
            return same_settings(next) && next.curr_offset == curr_offset + length &&
                   next.prev_offset == prev_offset + length && next.transformed_offset == transformed_offset + length;
        }
    };
    auto mesh_pass = [&](const Mesh& mesh) {
        Mesh_Pass q{};
        for (size_t k = 0; k < 4; k++) {
            const Model_Mask& mask = m.masks[k];
            bool any_color = false;
            for (size_t c = 0; c < 4; c++) {
                q.color_weight[k][c] = mask.colors[c] ? 1.0f : 0.0f;
                q.refs[k][c] = mask.refs[c];
                any_color = any_color || mask.colors[c];
            }
            q.color_mask[k] = any_color ? 1.0f : 0.0f;
            q.bones_mode[k] = mask.mode == Model_Mask_Mode::Bones ? 1.0f : 0.0f;
            if (mask.mode == Model_Mask_Mode::Bones) {
                q.mesh_mask[k] = mesh.skinned ? 1.0f : 0.0f;
            } else {
                auto at = mask.meshes.find(mesh.id);
                q.mesh_mask[k] = at != mask.meshes.end() && at->second ? 1.0f : 0.0f;
            }
        }
        const bool animated = mesh.skinned && !m.bone_tracks.empty();
        q.program = animated ? PT::Animation_Transform_Vertex_Animated : PT::Animation_Transform_Vertex_Static;
        q.curr = animated ? model_curr : base::mat4_mul(model_curr, mesh.curr_mat);
        q.prev = animated ? model_prev : base::mat4_mul(model_prev, first ? mesh.curr_mat : mesh.prev_mat);
        q.curr_offset = mesh.curr_offset;
        q.prev_offset = first ? mesh.curr_offset : mesh.prev_offset;
        q.transformed_offset = mesh.transformed_vertices_offset + m.transformed_vertices_offset;
        q.length = mesh.length;
        return q;
    };
    auto dispatch = [&](const Mesh_Pass& q) {
        const PT p = q.program;
        gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_model, GLintptr(m.vertices_offset),
                              GLsizeiptr(m.vertices) * VERTEX_BYTES);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sim.ssbo_transformed_vertices);
        if (p == PT::Animation_Transform_Vertex_Animated) {
            gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 2, sim.ssbo_model, GLintptr(m.bones_curr_offset),
                                  GLsizeiptr(B * 64));
            gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 3, sim.ssbo_model, GLintptr(m.bones_prev_offset),
                                  GLsizeiptr(B * 64));
            gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 4, sim.ssbo_model, GLintptr(m.bones_mask_offset),
                                  GLsizeiptr(B * 16));
            set_uniform_4f(ctx, p, "bones_mode", q.bones_mode);
        }
        use_program(ctx, p);
        static const char* const weight_names[4] = {"color_weight0", "color_weight1", "color_weight2", "color_weight3"};
        static const char* const ref_names[4] = {"ref0", "ref1", "ref2", "ref3"};
        for (size_t k = 0; k < 4; k++) {
            set_uniform_4f(ctx, p, weight_names[k], q.color_weight[k]);
            set_uniform_4f(ctx, p, ref_names[k], q.refs[k]);
        }
        set_uniform_4f(ctx, p, "color_mask", q.color_mask);
        set_uniform_4f(ctx, p, "mesh_mask", q.mesh_mask);
        set_matrix(ctx, p, "curr_model_matrix", q.curr);
        set_matrix(ctx, p, "prev_model_matrix", q.prev);
        Matrix4 inverse;  // the identity for a singular matrix
        base::mat4_inverse(q.curr, &inverse);
        set_matrix(ctx, p, "normal_matrix", base::mat4_transpose(inverse));
        set_uniform_1f(ctx, p, "to_voxel_scale", 1.0f / sim.voxel_size);
        set_uniform_3f(ctx, p, "to_voxel_offset", sim.zero_position_in_units);
        set_uniform_1ui(ctx, p, "mesh_curr_offset", uint32_t(q.curr_offset));
        set_uniform_1ui(ctx, p, "mesh_prev_offset", uint32_t(q.prev_offset));
        set_uniform_1ui(ctx, p, "mesh_length", uint32_t(q.length));
        set_uniform_1ui(ctx, p, "transformed_vertices_offset", uint32_t(q.transformed_offset));
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch_compute_linear(ctx, p, uint64_t(q.length));
        // The voxeliser and the geometry read the vertices from their buffer.
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    };
    // One dispatch takes at most as many vertices as its count uniform holds
    // (its groups spread over rows past the driver's count along x).
    constexpr int64_t most_vertices = int64_t(UINT32_MAX);
    std::optional<Mesh_Pass> run;
    for (const Mesh& mesh : m.meshes) {
        if (mesh.length <= 0) continue;
        const Mesh_Pass q = mesh_pass(mesh);
        if (run && run->continued_by(q) && run->length + q.length <= most_vertices) {
            run->length += q.length;
            continue;
        }
        if (run) dispatch(*run);
        run = q;
    }
    if (run) dispatch(*run);
}

// ---- Voxelisation ------------------------------------------------------------

struct Grid_Size {
    uint32_t n[3];
};

Grid_Size grid_size(const Simulation_Context& sim) {
    Grid_Size g;
    for (int a = 0; a < 3; a++) g.n[a] = uint32_t(std::max<int64_t>(sim.num_voxels[a], 0));
    return g;
}

Texture_Swap_Chain& chain(Context& ctx, TN name) { return ctx.textures[size_t(name)]; }

// A dispatch of at least one group over an extent, then the barrier for the
// texture reads and the image stores and atomics of the passes after it.
void dispatch_fetch(Context& ctx, PT p, uint32_t x, uint32_t y, uint32_t z) {
    dispatch_program(ctx, p, std::max(x, 1u), std::max(y, 1u), std::max(z, 1u));
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

void dispatch_over_chain(Context& ctx, PT p, TN name) {
    const Texture_Swap_Chain& c = chain(ctx, name);
    dispatch_fetch(ctx, p, c.w, c.h, c.d);
}

bool integer_format(Internal_Texture_Format f) {
    return f == Internal_Texture_Format::R8UI || f == Internal_Texture_Format::R16UI ||
           f == Internal_Texture_Format::R32UI;
}

// Zero into one texture of a chain, by the fill program of its kind: an
// unsigned-integer image store into a normalised texture is undefined.
void clear_to_zero(Context& ctx, TN name, int64_t slot) {
    const bool integer = integer_format(chain(ctx, name).internal);
    const PT p = integer ? PT::Init_UInt : PT::Init;
    compute_program(ctx, p);
    if (integer) {
        const uint32_t v[4] = {0, 0, 0, 0};
        set_uniform_4ui(ctx, p, "init_value", v);
    } else {
        const float v[4] = {0, 0, 0, 0};
        set_uniform_4f(ctx, p, "init_value", v);
    }
    bind_image(ctx, name, 0, slot);
    dispatch_over_chain(ctx, p, name);
}

// `isize`: the size of a cell of `texels` texels a side of the texture `read`, in its
// texture coordinates (the last cell of an odd extent cut by the edge).
void set_inverse_size(Context& ctx, PT p, TN read, uint32_t texels) {
    const Texture_Swap_Chain& c = chain(ctx, read);
    float v[3];
    for (int a = 0; a < 3; a++) v[a] = float(texels) / float(std::max(c.size[a], 1u));
    set_uniform_3f(ctx, p, "isize", v);
}

void set_size(Context& ctx, PT p, const char* name, const uint32_t size[3]) {
    const int32_t v[3] = {int32_t(size[0]), int32_t(size[1]), int32_t(size[2])};
    set_uniform_3i(ctx, p, name, v);
}

void bind_multiview_target(Context& ctx, const Grid_Size& n) {
    const uint32_t w = 2 * n.n[0] + n.n[1], h = std::max(n.n[2], n.n[1]);
    texture_change_size(ctx, TN::Voxelization_Multi_Viewport, w, h, 0, CINDROVA_HERE);
    Framebuffer* fb = ctx.voxelization_multiview_framebuffer;
    const GLuint handle = fb ? fb->handle : 0;
    gl::glNamedFramebufferTexture(handle, GL_COLOR_ATTACHMENT0,
                                  GLuint(chain(ctx, TN::Voxelization_Multi_Viewport).current_handle), 0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, handle);
    const GLenum status = gl::glCheckNamedFramebufferStatus(handle, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) log_error("Failed to bind framebuffer: %u", unsigned(status));
    // One projection along each axis: x (grid y, z), y (grid x, z), z (grid x, y).
    const float viewports[12] = {float(2 * n.n[0]), 0, float(n.n[1]), float(n.n[2]),
                                 float(n.n[0]),     0, float(n.n[0]), float(n.n[2]),
                                 0,                 0, float(n.n[0]), float(n.n[1])};
    gl::glViewportArrayv(0, 3, viewports);
    gl::glClearColor(0, 0, 0, 0);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glDisable(GL_CULL_FACE);
}

// The volumes of slot i: cleared in the tiles the previous voxelisation wrote
// when the slot's record still holds, else in full (distance far, 17 voxels).
void clear_model_volumes(Context& ctx, Model& m, int i, TN sdf, TN mask) {
    Gpu_Zone z("Clear JFA");
    Volume_Clear_Record& r = m.volumes_cleared;
    const Texture_Swap_Chain& s = chain(ctx, sdf);
    const bool same = r.slot == i && r.size[0] == s.w && r.size[1] == s.h && r.size[2] == s.d &&
                      r.texture == uint64_t(s.current_handle);
    if (same) {
        Gpu_Zone zm("Clear JFA+Velocity/Distance");
        const PT p = PT::JFA_Clear_Masked;
        compute_program(ctx, p);
        bind_texture(ctx, TN::JFA_16x16x16_Clear_Mask_Previous, 0, i);
        bind_image(ctx, sdf, 0, 0);
        bind_image(ctx, mask, 1, 0);
        bind_image(ctx, TN::JFA, 2, 0);
        const Texture_Swap_Chain& jfa = chain(ctx, TN::JFA);
        dispatch_fetch(ctx, p, block_extent(jfa.w), block_extent(jfa.h), block_extent(jfa.d));
        return;
    }
    {
        const PT p = PT::Init;
        compute_program(ctx, p);
        const float far[4] = {0, 0, 0, 17};
        set_uniform_4f(ctx, p, "init_value", far);
        bind_image(ctx, sdf, 0, 0);
        dispatch_over_chain(ctx, p, sdf);
    }
    clear_to_zero(ctx, mask, 0);
    r.slot = i;
    r.size[0] = s.w;
    r.size[1] = s.h;
    r.size[2] = s.d;
    r.texture = uint64_t(s.current_handle);
}

void clear_voxelization(Context& ctx, int i) {
    {
        Gpu_Zone z("Clear Voxelization");
        const uint32_t zero[4] = {0, 0, 0, 0};
        for (TN name : {TN::Voxelization_Mask_R, TN::Voxelization_Mask_G, TN::Voxelization_Mask_B,
                        TN::Voxelization_Mask_A, TN::Voxelization_Dist_Tri})
            do_init_uint_masked(ctx, name, zero);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    }
    Gpu_Zone z("Clear Voxelization 2");
    clear_to_zero(ctx, TN::Auxiliary_8x8x8_Mask, 0);
    clear_to_zero(ctx, TN::Voxelization_16x16x16_Clear_Mask, 0);
    clear_to_zero(ctx, TN::JFA_16x16x16_Clear_Mask_Previous, i);
}

void rasterize_model(Context& ctx, const Model& m, int64_t triangles) {
    Gpu_Zone z("Voxelize");
    Simulation_Context& sim = ctx.sim_ctx;
    gl::glClear(GL_COLOR_BUFFER_BIT);
    const PT p = PT::Voxelization_Multi_Viewport;
    use_program(ctx, p);
    set_uniform_1i(ctx, p, "triangle_offset", int32_t(m.transformed_vertices_offset / 3));
    set_uniform_3f(ctx, p, "to_voxel_offset", sim.zero_position_in_units);
    set_size(ctx, p, "num_voxels", grid_size(sim).n);
    set_uniform_1f(ctx, p, "to_voxel_scale", 1.0f / sim.voxel_size);
    bind_image(ctx, TN::JFA, 0, 0);
    bind_image(ctx, TN::Voxelization_Mask_R, 1, 0);
    bind_image(ctx, TN::Voxelization_Mask_G, 2, 0);
    bind_image(ctx, TN::Voxelization_Mask_B, 3, 0);
    bind_image(ctx, TN::Voxelization_Mask_A, 4, 0);
    bind_image(ctx, TN::Voxelization_Dist_Tri, 5, 0);
    bind_image(ctx, TN::Auxiliary_8x8x8_Mask, 6, 0);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_transformed_vertices);
    if (!ctx.vao) gl::glCreateVertexArrays(1, &ctx.vao);
    gl::glBindVertexArray(ctx.vao);
    gl::glDrawArraysInstanced(GL_TRIANGLES, 0, 3, GLsizei(triangles));
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

void neighbour_masks(Context& ctx, TN source, TN target, bool integer_source, const char* zone) {
    Gpu_Zone z(zone);
    const PT p = PT::Mask_Neighbors_To_U32;
    compute_program(ctx, p);
    const Texture_Swap_Chain& out = chain(ctx, target);
    const uint32_t size[3] = {out.w, out.h, out.d};
    set_size(ctx, p, "size", size);
    set_uniform_1i(ctx, p, "integer_source", integer_source ? 1 : 0);
    // The normalised tile mask is read through unit 0, the integer block mask
    // through unit 1: one sampler type cannot read both formats.
    bind_texture(ctx, source, integer_source ? 1 : 0, 0);
    bind_image(ctx, target, 0, 0);
    dispatch_over_chain(ctx, p, target);
}

void reduce_tile_masks(Context& ctx) {
    {
        Gpu_Zone z("Reduce Tile Mask 8 -> 16");
        const PT p = PT::Reduce_Tile_Mask;
        compute_program(ctx, p);
        bind_texture(ctx, TN::Auxiliary_8x8x8_Mask, 0, 0);
        bind_image(ctx, TN::Voxelization_16x16x16_Clear_Mask, 0, 0);
        dispatch_over_chain(ctx, p, TN::Voxelization_16x16x16_Clear_Mask);
    }
    neighbour_masks(ctx, TN::Auxiliary_8x8x8_Mask, TN::Voxelization_8x8x8_Masked_Neighboring_Masks, false,
                    "Mask Neighbors To U32 8");
    neighbour_masks(ctx, TN::Voxelization_16x16x16_Clear_Mask, TN::Voxelization_16x16x16_Masked_Neighboring_Masks,
                    true, "Mask Neighbors To U32 16");
    Gpu_Zone z("Clear Voxelization Tile Mask 8x8x8");
    clear_to_zero(ctx, TN::Auxiliary_8x8x8_Mask, 0);
}

void jump_flood(Context& ctx, const Model& m, TN sdf, TN mask) {
    Simulation_Context& sim = ctx.sim_ctx;
    const Grid_Size n = grid_size(sim);
    Texture_Swap_Chain& jfa = chain(ctx, TN::JFA);
    for (int s = 8; s >= 1; s /= 2) {
        char name[16];
        std::snprintf(name, sizeof name, "JFA %d", s);
        Gpu_Zone z(name);
        const PT p = s == 8 ? PT::JFA_8 : s == 4 ? PT::JFA_4 : s == 2 ? PT::JFA_2 : s == 1 ? PT::JFA_1_And_Apply : PT::JFA;
        compute_program(ctx, p);
        set_size(ctx, p, "size", n.n);
        set_uniform_1i(ctx, p, "step_size", s);
        bind_texture(ctx, TN::JFA, 0, 0);
        bind_texture(ctx, s == 8 ? TN::Voxelization_8x8x8_Masked_Neighboring_Masks
                                 : TN::Voxelization_16x16x16_Masked_Neighboring_Masks,
                     1, 0);
        if (s == 1) {
            set_uniform_3f(ctx, p, "to_voxel_offset", sim.zero_position_in_units);
            set_uniform_1f(ctx, p, "to_voxel_scale", 1.0f / sim.voxel_size);
            set_uniform_1f(ctx, p, "thickness_collision", m.thickness_collision / sim.voxel_size);
            gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_transformed_vertices);
            bind_texture(ctx, TN::Voxelization_Mask_R, 2, 0);
            bind_texture(ctx, TN::Voxelization_Mask_G, 3, 0);
            bind_texture(ctx, TN::Voxelization_Mask_B, 4, 0);
            bind_texture(ctx, TN::Voxelization_Mask_A, 5, 0);
            bind_texture(ctx, TN::Voxelization_Dist_Tri, 6, 0);
            bind_image(ctx, sdf, 0, 0);
            bind_image(ctx, mask, 1, 0);
            bind_image(ctx, TN::Mip0_Adv, 2, 0);
            bind_image(ctx, TN::Auxiliary_8x8x8_Mask, 3, 0);
            // The volume the next model's seeds go into, emptied here.
            bind_image(ctx, TN::JFA, 4, 1);
        } else {
            bind_image(ctx, TN::JFA, 0, 1);
        }
        // One voxel an invocation at the first step, 2 x 2 x 1 at the second,
        // 2 x 2 x 2 after (the last block of an odd extent cut by the edge).
        if (s == 8) dispatch_fetch(ctx, p, jfa.w, jfa.h, jfa.d);
        else if (s == 4)
            dispatch_fetch(ctx, p, block_extent(jfa.w), block_extent(jfa.h), jfa.d);
        else
            dispatch_fetch(ctx, p, block_extent(jfa.w), block_extent(jfa.h), block_extent(jfa.d));
        rotate_texture_chain(jfa);
    }
}

void reduce_and_expand(Context& ctx, int i, TN mask) {
    const Grid_Size n = grid_size(ctx.sim_ctx);
    {
        Gpu_Zone z("Reduces");
        {
            Gpu_Zone zr("Reduce JFA Mask");
            const PT p = PT::Reduce_Tile_Mask_2;
            compute_program(ctx, p);
            bind_texture(ctx, TN::Auxiliary_8x8x8_Mask, 0, 0);
            bind_image(ctx, TN::JFA_16x16x16_Clear_Mask_Previous, 0, i);
            dispatch_over_chain(ctx, p, TN::JFA_16x16x16_Clear_Mask_Previous);
        }
        Gpu_Zone z2("Reduce 2");
        Gpu_Zone zd("Dilate JFA Mask 3x3x3");
        const PT p = PT::Dilate_Mask_3x3x3;
        compute_program(ctx, p);
        set_inverse_size(ctx, p, TN::Auxiliary_8x8x8_Mask, 1);
        bind_texture(ctx, TN::Auxiliary_8x8x8_Mask, 0, 0);
        bind_image(ctx, TN::Auxiliary_8x8x8_Mask, 0, 1);
        dispatch_over_chain(ctx, p, TN::Auxiliary_8x8x8_Mask);
    }
    Gpu_Zone z("Mask Expand");
    const PT p = PT::Voxelization_Mask_Expand;
    compute_program(ctx, p);
    set_inverse_size(ctx, p, TN::Auxiliary_8x8x8_Mask, 1);
    set_size(ctx, p, "size", n.n);
    bind_texture(ctx, mask, 0, 0);
    bind_texture(ctx, TN::Auxiliary_8x8x8_Mask, 1, 1);
    bind_image(ctx, TN::Animation_Mask, 0, 0);
    dispatch_fetch(ctx, p, n.n[0], n.n[1], n.n[2]);
    swap_texture_chain_handles(chain(ctx, mask), chain(ctx, TN::Animation_Mask), 0);
}

void voxelize_model(Context& ctx, int i) {
    Model& m = *ctx.sim_ctx.models[i];
    const TN sdf = TN(int(TN::Animation_SDF_Velocity0) + i);
    const TN mask = TN(int(TN::Animation_Mask0) + i);
    Gpu_Zone z("Voxelize");
    const Grid_Size n = grid_size(ctx.sim_ctx);
    // The three viewports replace the one the frame's other raster passes
    // and the interface draw with; it comes back afterwards.
    GLint viewport[4] = {};
    gl::glGetIntegerv(GL_VIEWPORT, viewport);
    bind_multiview_target(ctx, n);
    use_program(ctx, PT::Voxelization_Multi_Viewport);
    const int64_t triangles = m.vertices_transformed / 3;
    if (m.vertices_transformed > 2) {
        clear_model_volumes(ctx, m, i, sdf, mask);
        clear_voxelization(ctx, i);
        rasterize_model(ctx, m, triangles);
        reduce_tile_masks(ctx);
        jump_flood(ctx, m, sdf, mask);
        reduce_and_expand(ctx, i, mask);
    }
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace

bool model_slot_in_use(const Simulation_Context& sim, int slot) {
    return sim.models[slot] != nullptr && sim.models[slot]->uploaded;
}

static bool any_model_in_use(const Simulation_Context& sim) {
    for (int i = 0; i < 4; i++)
        if (model_slot_in_use(sim, i)) return true;
    return false;
}

void do_update_animations(Context* ctx, double time) {
    for (int i = 0; i < 4; i++) {
        if (!model_slot_in_use(ctx->sim_ctx, i)) continue;
        Model& m = *ctx->sim_ctx.models[i];
        const Animation_Frames f = model_frames(m, time);
        update_mesh_matrices(m, f);
        update_bone_matrices(*ctx, m, f);
        blend_vertex_cache(*ctx, m, f);
    }
}

void do_transform_models(Context* ctx, double) {
    if (!any_model_in_use(ctx->sim_ctx)) return;
    Gpu_Zone z("Animation: Transform Vertices");
    for (int i = 0; i < 4; i++) {
        if (!model_slot_in_use(ctx->sim_ctx, i)) continue;
        char name[32];
        std::snprintf(name, sizeof name, "Model %d", i);
        Gpu_Zone zm(name);
        transform_model(*ctx, *ctx->sim_ctx.models[i]);
    }
}

void do_animate_models(Context* ctx, double time) {
    do_update_animations(ctx, time);
    do_transform_models(ctx, time);
}

void mark_model_materials_swapped(Context* ctx) {
    // After a reset the first frame takes its current matrix as the previous
    // one too, so a collider gets no velocity from the matrix before the reset.
    for (Model* m : ctx->sim_ctx.models)
        if (m)
            for (Mesh& mesh : m->meshes) mesh.mats_swapped = false;
}

void do_voxelize_models(Context* ctx) {
    // Even with no model in use the masks are cleared and reduced: the tile
    // mask pass reads the combined mask whenever anything collides, and the
    // last model taken away would otherwise leave its tiles marked.
    Gpu_Zone z("Mesh Voxelization");
    {
        Gpu_Zone zi("Initial Voxelization Masks");
        clear_to_zero(*ctx, TN::Mip0_Adv, 0);
        clear_to_zero(*ctx, TN::JFA_8x8x8_Combined_Collision_Mask, 0);
    }
    for (int i = 0; i < 4; i++)
        if (model_slot_in_use(ctx->sim_ctx, i)) voxelize_model(*ctx, i);
    {
        Gpu_Zone zr("Collision Mask Reduce");
        Gpu_Zone zd("Dilate 3x3x3 Reduce 2x2x2 4x4x4 8x8x8");
        const Grid_Size n = grid_size(ctx->sim_ctx);
        const PT p = PT::Dilate_3x3x3_Reduce_4x4x4;
        compute_program(*ctx, p);
        set_inverse_size(*ctx, p, TN::Mip0_Adv, 2);
        bind_texture(*ctx, TN::Mip0_Adv, 0, 0);
        bind_image(*ctx, TN::JFA_8x8x8_Combined_Collision_Mask, 0, 0);
        // One invocation a cell of 4^3 voxels, the last cut by the edge.
        dispatch_fetch(*ctx, p, (n.n[0] + 3) / 4, (n.n[1] + 3) / 4, (n.n[2] + 3) / 4);
    }
}

}  // namespace cindrova_simulator
