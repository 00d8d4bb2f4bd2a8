#include "cindrova2/simulator/model_upload.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/gl/gl.h"
#include "cindrova2/simulator/arena.h"
#include "cindrova2/simulator/context.h"
#include "kam/context.h"

namespace cindrova_simulator {

namespace {

int64_t round_up_256(int64_t bytes) { return (bytes + 255) / 256 * 256; }

template <typename T>
std::span<const T> items(const kam::Slice<T>& s) {
    if (!s.data) return {};
    return {s.data, size_t(s.count)};
}

std::string copy_string(const kam::String& s) { return s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// Position times the mesh's transform; the fourth component multiplies the
// translation column.
void grow_bounds(AABB& box, const Matrix4& m, const kam::Vec4& p) {
    for (int r = 0; r < 3; r++) {
        const float v = m[size_t(r)] * p.v[0] + m[size_t(4 + r)] * p.v[1] + m[size_t(8 + r)] * p.v[2] +
                        m[size_t(12 + r)] * p.v[3];
        box.min_extent[r] = std::min(box.min_extent[r], v);
        box.max_extent[r] = std::max(box.max_extent[r], v);
    }
}

// Vertex i of a vertex record; slices shorter than the position list give zeros.
Model_Vertex vertex_at(const kam::FBX_Vertices& v, uint64_t i, bool skinned) {
    Model_Vertex out{};
    auto copy4 = [i](float* dst, const kam::Slice<kam::Vec4>& s) {
        if (s.data && i < s.count) std::memcpy(dst, s.data[i].v, 16);
    };
    copy4(out.position, v.positions);
    copy4(out.normal, v.normals);
    copy4(out.color, v.colors);
    if (skinned) {
        copy4(out.bone_weights, v.bone_weights);
        if (v.bone_indices.data && i < v.bone_indices.count) std::memcpy(out.bone_indices, v.bone_indices.data[i].v, 16);
    }
    return out;
}

void free_model(Context& ctx, int64_t slot) {
    Model* model = ctx.sim_ctx.models[slot];
    ctx.sim_ctx.models[slot] = nullptr;
    delete model;
}

}  // namespace

Matrix4 fbx_transform_to_matrix(const kam::FBX_Transform& t) {
    const base::Quat q = {t.rotation.v[0], t.rotation.v[1], t.rotation.v[2], t.rotation.v[3]};
    const auto m = base::quat_to_matrix(q);
    Matrix4 r{};
    for (int c = 0; c < 3; c++)
        for (int row = 0; row < 3; row++) r[size_t(c * 4 + row)] = m[size_t(row)][size_t(c)] * t.scale.v[c];
    r[12] = t.translation.v[0];
    r[13] = t.translation.v[1];
    r[14] = t.translation.v[2];
    r[15] = 1;
    return r;
}

Model_Region model_region(int64_t vertex_slots, int64_t bones) {
    return {round_up_256(80 * vertex_slots), round_up_256(64 * bones), round_up_256(16 * bones)};
}

Model* model_in_slot(Context& ctx, int slot) {
    Model* m = ctx.sim_ctx.models[slot];
    return m && m->uploaded ? m : nullptr;
}

Asset* asset_reimport() { return new Asset(); }

void mesh_fini(Mesh& mesh) { mesh = Mesh(); }

std::vector<Keyframe_Animation_Copy> copy_fbx_keyframe_animations(
    const kam::Slice<kam::FBX_Keyframe_Animation>& animations) {
    std::vector<Keyframe_Animation_Copy> out;
    for (const kam::FBX_Keyframe_Animation& a : items(animations)) {
        const auto frames = items(a.frames);
        out.push_back({a.id, std::vector<kam::FBX_Transform>(frames.begin(), frames.end())});
    }
    return out;
}

void animations_upload(Asset* asset, const kam::FBX_Scene* scene) {
    asset->animations.clear();
    for (const kam::FBX_Animation& a : items(scene->animations))
        asset->animations.push_back({copy_string(a.name), a.frame_rate, a.frame_count, a.time_range, a.duration});
}

void update_transformed_vertices_buffer(Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    int64_t total = 0;
    for (Model* m : sim.models) {
        if (!m) continue;
        m->transformed_vertices_offset = total;
        total += m->vertices_transformed;
    }
    const int64_t size = round_up_256(64 * total);
    if (size == sim.ssbo_transformed_vertices_size) return;
    gl::glDeleteBuffers(1, &sim.ssbo_transformed_vertices);
    sim.ssbo_transformed_vertices = create_storage_buffer(size);
    sim.ssbo_transformed_vertices_size = size;
}

void model_upload(Asset* asset, const kam::FBX_Scene* scene) {
    if (asset->model_index == -1) return;
    Context& ctx = *asset->ctx;
    const int64_t slot = asset->model_index;
    Model* model = ctx.sim_ctx.models[slot];
    if (!model) return;
    const auto models = items(scene->models);
    if (models.empty()) {
        free_model(ctx, slot);
        asset->model_index = -1;
        return;
    }
    const kam::FBX_Model& src = models[0];
    std::vector<Model_Vertex> list;
    AABB box;
    for (int a = 0; a < 3; a++) {
        box.min_extent[a] = 3.4028235e38f;
        box.max_extent[a] = -3.4028235e38f;
    }
    int64_t transformed = 0;
    const auto meshes = items(src.meshes);
    model->meshes.assign(meshes.size(), Mesh());
    for (size_t j = 0; j < meshes.size(); j++) {
        const kam::FBX_Mesh& in = meshes[j];
        Mesh& mesh = model->meshes[j];
        mesh.id = j;
        mesh.vertex_anim = in.vertex_animations.count > 0 && in.vertex_animations.data;
        mesh.name = copy_string(in.name);
        mesh.global_transform = fbx_transform_to_matrix(in.transform);
        mesh.skinned = in.skinned != 0;
        static const kam::FBX_Vertices no_vertices{};
        const kam::FBX_Vertices& v = in.vertices ? *in.vertices : no_vertices;
        for (const kam::Vec4& p : items(v.positions)) grow_bounds(box, mesh.global_transform, p);

        mesh.curr_offset = int64_t(list.size());
        const auto indices = items(in.indices);
        const uint64_t count = v.positions.data ? v.positions.count : 0;
        if (!indices.empty()) {
            // Indices past the vertex data were refused by the reader; a stray
            // one still reads as a zero vertex rather than out of bounds.
            for (uint32_t i : indices) list.push_back(vertex_at(v, i, mesh.skinned));
        } else {
            for (uint64_t i = 0; i < count; i++) list.push_back(vertex_at(v, i, mesh.skinned));
        }
        mesh.length = int64_t(list.size()) - mesh.curr_offset;

        if (mesh.vertex_anim) {
            const size_t L = size_t(mesh.length);
            mesh.prev_offset = mesh.curr_offset + mesh.length;
            mesh.temp_offset = mesh.curr_offset + 2 * mesh.length;
            list.resize(list.size() + 2 * L);
            std::copy_n(list.begin() + mesh.curr_offset, L, list.begin() + mesh.prev_offset);
            for (const kam::FBX_Vertex_Animation& va : items(in.vertex_animations)) {
                Vertex_Animation out;
                out.id = va.id;
                const auto frames = items(va.frames);
                out.n_frames = int64_t(frames.size());
                out.vertices.resize(frames.size() * L);
                for (size_t f = 0; f < frames.size(); f++) {
                    const kam::FBX_Vertices& fv = frames[f];
                    for (const kam::Vec4& p : items(fv.positions)) grow_bounds(box, mesh.global_transform, p);
                    const uint64_t n = fv.positions.data ? std::min<uint64_t>(fv.positions.count, L) : 0;
                    Model_Vertex* dst = out.vertices.data() + f * L;
                    for (uint64_t i = 0; i < n; i++) dst[i] = vertex_at(fv, i, mesh.skinned);
                    // A short frame repeats its last vertex; an empty one keeps
                    // the mesh's own vertices.
                    for (uint64_t i = n; i < L; i++)
                        dst[i] = n > 0 ? dst[n - 1] : list[size_t(mesh.curr_offset) + i];
                }
                mesh.vertex_animations.push_back(std::move(out));
            }
        } else {
            mesh.prev_offset = mesh.temp_offset = mesh.curr_offset;
        }
        for (const kam::FBX_Keyframe_Animation& ka : items(in.keyframe_animations)) {
            const auto frames = items(ka.frames);
            mesh.keyframe_animations.push_back({ka.id, std::vector<kam::FBX_Transform>(frames.begin(), frames.end())});
        }
        mesh.transformed_vertices_offset = transformed;
        transformed += mesh.length;
    }
    if (list.empty()) {
        free_model(ctx, slot);
        asset->model_index = -1;
        return;
    }
    model->vertices = int64_t(list.size());
    model->vertices_transformed = transformed;
    model->bounds = box;

    if (src.skeleton && src.skeleton->bones.count > 0) {
        const auto bones = items(src.skeleton->bones);
        for (size_t b = 0; b < bones.size(); b++)
            model->bones.push_back({b, copy_string(bones[b].name), fbx_transform_to_matrix(bones[b].inv_bind_pose),
                                    fbx_transform_to_matrix(bones[b].global_transform)});
        model->bone_matrices.assign(bones.size(), base::mat4_identity<float>());
        model->bone_masks.assign(bones.size(), {0, 0, 0, 0});
        model->skeleton_animations = copy_fbx_keyframe_animations(src.skeleton->animations);
    }
    update_transformed_vertices_buffer(ctx);

    const Model_Region r = model_region(model->vertices, int64_t(model->bones.size()));
    model->vertices_offset = int64_t(arena_alloc(ctx.sim_ctx, uint64_t(r.total())));
    model->bones_curr_offset = model->vertices_offset + r.vertices;
    model->bones_prev_offset = model->bones_curr_offset + r.bones;
    model->bones_mask_offset = model->bones_prev_offset + r.bones;
    gl::glNamedBufferSubData(ctx.sim_ctx.ssbo_model, GLintptr(model->vertices_offset),
                             GLsizeiptr(list.size() * sizeof(Model_Vertex)), list.data());
    model->uploaded = true;
}

void camera_upload(Asset* asset, const kam::FBX_Scene* scene) {
    asset->cameras.clear();
    for (const kam::FBX_Camera& c : items(scene->cameras)) {
        Animated_Camera cam;
        cam.name = copy_string(c.name);
        cam.film_dimensions[0] = c.film_dimensions[0];
        cam.film_dimensions[1] = c.film_dimensions[1];
        cam.global_transform = c.global_transform;
        cam.fov = c.fov;
        cam.near_plane = c.near_plane;
        cam.far_plane = c.far_plane;
        cam.animations = copy_fbx_keyframe_animations(c.keyframe_animations);
        asset->cameras.push_back(std::move(cam));
    }
}

namespace {

int64_t selected_animation(const Asset* asset) {
    return std::min<int64_t>(asset->curr_anim_index, int64_t(asset->animations.size()) - 1);
}

template <typename T>
int64_t first_with_id(const std::vector<T>& list, int64_t k) {
    if (k < 0) return -1;
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].id == uint64_t(k)) return int64_t(i);
    return -1;
}

Model* asset_model(Asset* asset) {
    if (asset->model_index < 0 || !asset->ctx) return nullptr;
    return asset->ctx->sim_ctx.models[asset->model_index];
}

}  // namespace

void asset_update_skeletal_animations(Asset* asset) {
    Model* model = asset_model(asset);
    if (!model || !model->uploaded) return;
    model->bone_tracks.clear();
    model->bone_xforms.clear();
    model->skeleton_frames = 0;
    const int64_t a = first_with_id(model->skeleton_animations, selected_animation(asset));
    if (a < 0) return;
    const auto& frames = model->skeleton_animations[size_t(a)].frames;
    const size_t N = model->bones.size();
    model->skeleton_frames = int64_t(frames.size() / std::max<size_t>(N, 1));
    model->bone_tracks.assign(frames.size(), base::mat4_identity<float>());
    model->bone_xforms.assign(frames.size(), base::mat4_identity<float>());
    for (size_t b = 0; b < N; b++)
        for (size_t f = 0; f < size_t(model->skeleton_frames); f++) {
            const size_t i = f * N + b;
            const Matrix4 T = fbx_transform_to_matrix(frames[i]);
            model->bone_xforms[i] = T;
            model->bone_tracks[i] = base::mat4_mul(T, model->bones[b].inv_bind_pose);
        }
}

void asset_update_keyframe_animations(Asset* asset) {
    const int64_t k = selected_animation(asset);
    for (Animated_Camera& cam : asset->cameras) {
        cam.global_transforms.clear();
        cam.fovs.clear();
        const int64_t a = first_with_id(cam.animations, k);
        if (a < 0) continue;
        const auto& frames = cam.animations[size_t(a)].frames;
        for (size_t f = 0; f + 1 < frames.size(); f += 2) {
            cam.global_transforms.push_back(frames[f]);
            cam.fovs.push_back(frames[f + 1].translation.v[0]);
        }
    }
}

void asset_select_animation(Asset* asset) {
    asset_update_skeletal_animations(asset);
    const int64_t k = selected_animation(asset);
    Model* model = asset_model(asset);
    if (model)
        for (Mesh& m : model->meshes) m.keyframe_anim_index = first_with_id(m.keyframe_animations, k);
    asset_update_keyframe_animations(asset);
    if (model)
        for (Mesh& m : model->meshes) m.vertex_anim_index = first_with_id(m.vertex_animations, k);
}

void asset_unimport(Asset* asset) {
    if (!asset) return;
    Context* ctx = asset->ctx;
    if (ctx && asset->model_index >= 0 && ctx->sim_ctx.models[asset->model_index]) {
        Model* model = ctx->sim_ctx.models[asset->model_index];
        if (model->uploaded) arena_free(ctx->sim_ctx.model_arena, uint64_t(model->vertices_offset));
        free_model(*ctx, asset->model_index);
        update_transformed_vertices_buffer(*ctx);
    }
    if (asset->resource) kam::dispose(asset->resource);
    if (ctx) {
        auto& list = ctx->sim_ctx.assets;
        std::replace(list.begin(), list.end(), asset, static_cast<Asset*>(nullptr));
    }
    delete asset;
}

void update_model_geometry(Context& ctx) {
    for (int slot = 0; slot < 4; slot++) {
        Model_Geometry& g = ctx.model_geometry[slot];
        const Model* m = model_in_slot(ctx, slot);
        g = Model_Geometry();
        if (!m) continue;
        g.uploaded = true;
        g.transformed_vertices_offset = m->transformed_vertices_offset;
        for (const Mesh& mesh : m->meshes) g.meshes.push_back({mesh.length, mesh.transformed_vertices_offset});
        g.default_rendered_mask = m->default_rendered_mask;
        std::copy_n(m->rendered_masks, 4, g.rendered_masks);
        std::copy_n(m->albedo, 3, g.albedo);
        g.volumetric_shading = m->volumetric_shading;
        g.lighting_bias = m->lighting_bias;
    }
}

}  // namespace cindrova_simulator
