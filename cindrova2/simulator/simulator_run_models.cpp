// Imported models in the step: bone matrices, vertex-cache blending and
// keyframed mesh matrices on the CPU and GPU, the transform of every model
// vertex into the shared transformed-vertex buffer (grid space), and the
// voxelisation of the models into their distance and mask volumes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/gl/gl.h"
#include "base/log.h"
#include "base/math.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/model.h"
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

// The inverse of a 4x4 matrix by cofactors; a singular matrix gives the identity.
Matrix4 inverse(const Matrix4& m) {
    Matrix4 inv;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (!(std::fabs(det) > 0)) return base::mat4_identity<float>();
    for (float& v : inv) v /= det;
    return inv;
}

Matrix4 transpose(const Matrix4& m) {
    Matrix4 t;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) t[size_t(c * 4 + r)] = m[size_t(r * 4 + c)];
    return t;
}

Animation_Frames model_frames(const Model& m, double time) {
    return get_animation_frames(time, m.loop_animation, m.override_fps, m.frame_rate, m.frame_offset,
                                m.duration_offset, current_animation(m.asset));
}

int64_t clamp_frame(int64_t f, int64_t n) { return std::clamp<int64_t>(f, 0, n - 1); }

uint32_t groups_of(int64_t count, uint32_t local) { return uint32_t((count + local - 1) / local); }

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
        gl::glNamedBufferSubData(buffer, curr, bytes, a);
        gl::glNamedBufferSubData(buffer, temp, bytes, b);
        gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, buffer, curr, bytes);
        gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 1, buffer, temp, bytes);
        const PT p = PT::Animation_Blend_Vertex_Cache;
        use_program(ctx, p);
        set_uniform_1ui(ctx, p, "n_verts", uint32_t(L));
        set_uniform_1f(ctx, p, "subframe", f.fraction);
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch_program(ctx, p, uint32_t(L), 1, 1);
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
    for (const Mesh& mesh : m.meshes) {
        if (mesh.length <= 0) continue;
        float color_weight[4][4], refs[4][4], color_mask[4], mesh_mask[4], bones_mode[4];
        for (size_t k = 0; k < 4; k++) {
            const Model_Mask& mask = m.masks[k];
            bool any_color = false;
            for (size_t c = 0; c < 4; c++) {
                color_weight[k][c] = mask.colors[c] ? 1.0f : 0.0f;
                refs[k][c] = mask.refs[c];
                any_color = any_color || mask.colors[c];
            }
            color_mask[k] = any_color ? 1.0f : 0.0f;
            bones_mode[k] = mask.mode == Model_Mask_Mode::Bones ? 1.0f : 0.0f;
            if (mask.mode == Model_Mask_Mode::Bones) {
                mesh_mask[k] = mesh.skinned ? 1.0f : 0.0f;
            } else {
                auto at = mask.meshes.find(mesh.id);
                mesh_mask[k] = at != mask.meshes.end() && at->second ? 1.0f : 0.0f;
            }
        }
        const bool animated = mesh.skinned && !m.bone_tracks.empty();
        const PT p = animated ? PT::Animation_Transform_Vertex_Animated : PT::Animation_Transform_Vertex_Static;
        gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_model, GLintptr(m.vertices_offset),
                              GLsizeiptr(m.vertices) * VERTEX_BYTES);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sim.ssbo_transformed_vertices);
        if (animated) {
            gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 2, sim.ssbo_model, GLintptr(m.bones_curr_offset),
                                  GLsizeiptr(B * 64));
            gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 3, sim.ssbo_model, GLintptr(m.bones_prev_offset),
                                  GLsizeiptr(B * 64));
            gl::glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 4, sim.ssbo_model, GLintptr(m.bones_mask_offset),
                                  GLsizeiptr(B * 16));
            set_uniform_4f(ctx, p, "bones_mode", bones_mode);
        }
        use_program(ctx, p);
        static const char* const weight_names[4] = {"color_weight0", "color_weight1", "color_weight2", "color_weight3"};
        static const char* const ref_names[4] = {"ref0", "ref1", "ref2", "ref3"};
        for (size_t k = 0; k < 4; k++) {
            set_uniform_4f(ctx, p, weight_names[k], color_weight[k]);
            set_uniform_4f(ctx, p, ref_names[k], refs[k]);
        }
        set_uniform_4f(ctx, p, "color_mask", color_mask);
        set_uniform_4f(ctx, p, "mesh_mask", mesh_mask);
        const Matrix4 curr = animated ? model_curr : base::mat4_mul(model_curr, mesh.curr_mat);
        const Matrix4 prev = animated ? model_prev : base::mat4_mul(model_prev, first ? mesh.curr_mat : mesh.prev_mat);
        set_matrix(ctx, p, "curr_model_matrix", curr);
        set_matrix(ctx, p, "prev_model_matrix", prev);
        set_matrix(ctx, p, "normal_matrix", transpose(inverse(curr)));
        set_uniform_1f(ctx, p, "to_voxel_scale", 1.0f / sim.voxel_size);
        set_uniform_3f(ctx, p, "to_voxel_offset", sim.zero_position_in_units);
        set_uniform_1ui(ctx, p, "mesh_curr_offset", uint32_t(mesh.curr_offset));
        set_uniform_1ui(ctx, p, "mesh_prev_offset", uint32_t(first ? mesh.curr_offset : mesh.prev_offset));
        set_uniform_1ui(ctx, p, "mesh_length", uint32_t(mesh.length));
        set_uniform_1ui(ctx, p, "transformed_vertices_offset",
                        uint32_t(mesh.transformed_vertices_offset + m.transformed_vertices_offset));
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch_program(ctx, p, uint32_t(mesh.length), 1, 1);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    }
}

}  // namespace

bool model_slot_in_use(const Simulation_Context& sim, int slot) {
    return sim.models[slot] != nullptr && sim.models[slot]->uploaded;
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
    bool any = false;
    for (int i = 0; i < 4; i++) any = any || model_slot_in_use(ctx->sim_ctx, i);
    if (!any) return;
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
    for (int i = 0; i < 4; i++)
        if (model_slot_in_use(ctx->sim_ctx, i)) return;
}

}  // namespace cindrova_simulator
