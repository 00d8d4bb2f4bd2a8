#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/log.h"
#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/fbxbridge_streams.h"
#include "fbxbridge/fbxbridge_transform.h"
#include "fbxsdk/fbxsdk.h"
#include "kam/model_slices.h"
#include "kio/kio.h"

namespace fbxbridge {

std::mutex& sdk_lock() {
    static std::mutex lock;
    return lock;
}

namespace {

// What an import's sampled animation (transforms and vertex frames) may take
// at most: a small file can ask for up to 100,000 frames of any number of
// vertices.
constexpr uint64_t kSampleBudget = uint64_t(1) << 30;

using fbxsdk::FbxAMatrix;
using fbxsdk::FbxNode;
using fbxsdk::FbxTime;
using fbxsdk::FbxVector4;

// Every record of an imported scene comes from one arena, which the scene's
// bridge bytes name; freeing the scene deletes the arena.
base::Arena* arena_of(const kam::FBX_Scene* scene) {
    base::Arena* arena = nullptr;
    std::memcpy(&arena, scene->padding, sizeof arena);
    return arena;
}

FbxAMatrix scaling(double s) {
    FbxAMatrix m;
    m.SetS(FbxVector4(s, s, s, 1));
    return m;
}

struct Builder {
    base::Allocator* arena = nullptr;
    fbxsdk::FbxScene* scene = nullptr;
    double unit = 0.01;  // file units to metres
    fbxsdk::FbxAnimEvaluator* evaluator = nullptr;
    // The animation stacks (takes) of the file, in the scene's order, each
    // sampled over its own span: the take k is the animation record k.
    struct Take {
        fbxsdk::FbxAnimStack* stack = nullptr;
        FbxTime start, step;
        uint32_t frames = 0;
        FbxTime at(uint32_t f) const { return FbxTime(start.Get() + step.Get() * int64_t(f)); }
    };
    std::vector<Take> takes;
    // The rest pose (transforms at import time, bind poses) is the file's
    // current take at the start of its span.
    fbxsdk::FbxAnimStack* rest_stack = nullptr;
    FbxTime start;
    double rate = 24;

    // Makes the take's stack the scene's current one, which the evaluator
    // follows (changing it drops the evaluator's cached results).
    void use(fbxsdk::FbxAnimStack* stack) {
        if (scene->GetCurrentAnimationStack() != stack) scene->SetCurrentAnimationStack(stack);
    }
    // The bytes the samples made so far take, and why sampling stopped.
    uint64_t sampled_bytes = 0;
    std::string error;

    // Books `count` samples of `size` bytes; false (with the reason kept)
    // once the import would pass its budget.
    bool charge(uint64_t count, uint64_t size) {
        if (!error.empty()) return false;
        const uint64_t bytes = count * size;
        if (bytes <= kSampleBudget - sampled_bytes) {
            sampled_bytes += bytes;
            return true;
        }
        char text[160];
        std::snprintf(text, sizeof text,
                      "the file's animation would take at least %" PRIu64 " MB of samples, more than the %" PRIu64
                      " MB an import may hold",
                      (sampled_bytes + bytes) >> 20, kSampleBudget >> 20);
        error = text;
        return false;
    }

    std::vector<kam::FBX_Mesh> meshes;
    // The nodes that skin clusters link to, in order of first use: the
    // model's skeleton.
    std::vector<FbxNode*> bones;
    std::vector<FbxAMatrix> bind_links;   // each bone's world at bind time, application space
    std::vector<FbxAMatrix> bind_meshes;  // the skinned mesh's world at bind time, per bone

    int bone_index(FbxNode* node, const FbxAMatrix& link, const FbxAMatrix& mesh_at_bind) {
        for (size_t i = 0; i < bones.size(); i++)
            if (bones[i] == node) return int(i);
        bones.push_back(node);
        bind_links.push_back(link);
        bind_meshes.push_back(mesh_at_bind);
        return int(bones.size()) - 1;
    }

    // Up to four bones per control point, their weights summing to one.
    struct Influence {
        uint32_t bone[4] = {0, 0, 0, 0};
        float weight[4] = {0, 0, 0, 0};
    };
    // The mesh node's world at bind time: its bind pose entry, else its
    // world at the start. (Writers disagree on what a cluster's "Transform"
    // holds; the bind pose and the link's matrix they agree on.)
    FbxAMatrix bind_matrix(FbxNode* node) {
        for (int i = 0; i < scene->GetPoseCount(); i++) {
            fbxsdk::FbxPose* pose = scene->GetPose(i);
            const int at = pose && pose->IsBindPose() ? pose->Find(node) : -1;
            if (at >= 0) return pose->GetMatrix(at);
        }
        use(rest_stack);
        return evaluator->GetNodeGlobalTransform(node, start);
    }

    std::vector<Influence> skin_influences(FbxNode* mesh_node, fbxsdk::FbxMesh* mesh) {
        std::vector<Influence> out;
        auto* skin = static_cast<fbxsdk::FbxSkin*>(mesh->GetDeformer(0, fbxsdk::FbxDeformer::eSkin));
        if (!skin) return out;
        const FbxAMatrix mesh_at_bind = bind_matrix(mesh_node);
        out.assign(size_t(mesh->GetControlPointsCount()), Influence{});
        for (int c = 0; c < skin->GetClusterCount(); c++) {
            fbxsdk::FbxCluster* cluster = skin->GetCluster(c);
            if (!cluster || !cluster->GetLink()) continue;
            FbxAMatrix link;
            cluster->GetTransformLinkMatrix(link);
            const int b = bone_index(cluster->GetLink(), axes * scaling(unit) * link,
                                     axes * scaling(unit) * mesh_at_bind * mesh_node->GetGeometricMatrix());
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); k++) {
                const int i = cluster->GetControlPointIndices()[k];
                const float w = float(cluster->GetControlPointWeights()[k]);
                if (i < 0 || size_t(i) >= out.size() || !(w > 0)) continue;
                Influence& in = out[size_t(i)];
                // Keep the four largest.
                int slot = 0;
                for (int j = 1; j < 4; j++)
                    if (in.weight[j] < in.weight[slot]) slot = j;
                if (w > in.weight[slot]) {
                    in.weight[slot] = w;
                    in.bone[slot] = uint32_t(b);
                }
            }
        }
        for (Influence& in : out) {
            const float sum = in.weight[0] + in.weight[1] + in.weight[2] + in.weight[3];
            if (sum > 0)
                for (float& w : in.weight) w /= sum;
        }
        return out;
    }

    kam::FBX_Skeleton* make_skeleton() {
        if (bones.empty()) return nullptr;
        std::vector<kam::FBX_Bone> list;
        for (size_t b = 0; b < bones.size(); b++) {
            kam::FBX_Bone bone{};
            bone.name = kam::copy_string(bones[b]->GetName(), arena);
            // From the mesh's space at bind time into the bone's.
            bone.inv_bind_pose = to_transform(bind_links[b].Inverse() * bind_meshes[b]);
            bone.global_transform = to_transform(rest(bones[b]));
            bone.bone_ref = -1;
            for (size_t p = 0; p < bones.size(); p++)
                if (bones[p] == bones[b]->GetParent()) bone.bone_ref = int32_t(p);
            list.push_back(bone);
        }
        auto* skeleton =
            new (arena->allocate(sizeof(kam::FBX_Skeleton), alignof(kam::FBX_Skeleton))) kam::FBX_Skeleton{};
        skeleton->bones = kam::take(list, arena);
        std::vector<kam::FBX_Keyframe_Animation> per_take;
        for (size_t k = 0; k < takes.size(); k++) {
            const Take& take = takes[k];
            if (!charge(uint64_t(take.frames) * bones.size(), sizeof(kam::FBX_Transform))) break;
            use(take.stack);
            // Frame-major: every bone of frame 0, then of frame 1, ...
            std::vector<kam::FBX_Transform> frames_list;
            for (uint32_t f = 0; f < take.frames; f++)
                for (FbxNode* bone : bones) frames_list.push_back(to_transform(global(bone, take.at(f))));
            for (size_t b = 0; b < bones.size(); b++) {
                kam::FBX_Transform first = to_transform(rest(bones[b]));
                if (!finite(first)) first = kam::FBX_Transform{};
                keep_finite(frames_list, bones.size(), b, first, bones[b]->GetName());
            }
            kam::FBX_Keyframe_Animation one{};
            one.id = k;
            one.frames = kam::take(frames_list, arena);
            per_take.push_back(one);
        }
        skeleton->animations = kam::take(per_take, arena);
        return skeleton;
    }
    std::vector<kam::FBX_Camera> cameras;
    std::vector<kam::FBX_Light> lights;
    std::vector<kam::FBX_Animation> animations;

    // From the file's axes to the application's (Z up, right-handed).
    FbxAMatrix axes;

    FbxAMatrix global(FbxNode* node, FbxTime t) {
        return axes * scaling(unit) * evaluator->GetNodeGlobalTransform(node, t) * node->GetGeometricMatrix();
    }
    FbxAMatrix rest(FbxNode* node) {
        use(rest_stack);
        return global(node, start);
    }

    // The file names which of its axes points right (coord), up and to the
    // front, each with a sign; they map to +x, +z and -y.
    void set_up_axes() {
        fbxsdk::FbxGlobalSettings& g = scene->GetGlobalSettings();
        const int up = g.UpAxis.Get(), front = g.FrontAxis.Get(), coord = g.CoordAxis.Get();
        if (up < 0 || up > 2 || front < 0 || front > 2 || coord < 0 || coord > 2 || up == front || up == coord ||
            front == coord)
            return;  // an axis system that names an axis twice: the file's axes as they are
        const double role[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};  // right, up, front
        const int axis_of[3] = {coord, up, front};
        const int sign_of[3] = {g.CoordAxisSign.Get() < 0 ? -1 : 1, g.UpAxisSign.Get() < 0 ? -1 : 1,
                                g.FrontAxisSign.Get() < 0 ? -1 : 1};
        FbxAMatrix m;
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) m.mData[axis_of[r]][c] = sign_of[r] * role[r][c];
        axes = m;
    }

    static bool finite(const kam::FBX_Transform& t) {
        for (const kam::FBX_Vector* v : {&t.translation, &t.rotation, &t.scale})
            for (float c : v->v)
                if (!std::isfinite(c)) return false;
        return true;
    }
    // A frame the file's curves make no finite number of (NaN or infinite
    // keys) takes the frame before it, the rest pose for the first, so that
    // no such value reaches the records; how many is said once a node.
    void keep_finite(std::vector<kam::FBX_Transform>& frames, size_t stride, size_t at, const kam::FBX_Transform& rest,
                     const char* name) {
        int replaced = 0;
        for (size_t f = at; f < frames.size(); f += stride) {
            if (finite(frames[f])) continue;
            frames[f] = f >= stride ? frames[f - stride] : rest;
            replaced++;
        }
        if (replaced == 0) return;
        char text[320];
        std::snprintf(text, sizeof text,
                      "%d frames of \"%.200s\" are not finite numbers (the file's keys are NaN or infinite): the frame "
                      "before each stands in",
                      replaced, name);
        warnings.push_back(text);
    }

    // Per take, one frame per animation frame of the node's global
    // transform; with `field_of_view`, a second transform after each
    // carrying the camera's field of view at that time in x.
    kam::Slice<kam::FBX_Keyframe_Animation> sample(FbxNode* node, const FbxAMatrix& post,
                                                   fbxsdk::FbxCamera* field_of_view) {
        std::vector<kam::FBX_Keyframe_Animation> per_take;
        for (size_t k = 0; k < takes.size(); k++) {
            const Take& take = takes[k];
            if (!charge(uint64_t(take.frames) * (field_of_view ? 2 : 1), sizeof(kam::FBX_Transform))) break;
            use(take.stack);
            std::vector<kam::FBX_Transform> list;
            for (uint32_t f = 0; f < take.frames; f++) {
                const FbxTime t = take.at(f);
                list.push_back(to_transform(global(node, t) * post));
                if (field_of_view) {
                    fbxsdk::FbxProperty fov_property = field_of_view->FindProperty("FieldOfView");
                    kam::FBX_Transform fov;
                    fov.translation = {{float(evaluator->GetPropertyValue<double>(fov_property, t)), 0, 0, 0}};
                    fov.scale = {{1, 1, 1, 0}};
                    list.push_back(fov);
                }
            }
            kam::FBX_Transform first = to_transform(rest(node) * post);
            if (!finite(first)) first = kam::FBX_Transform{};
            keep_finite(list, field_of_view ? 2 : 1, 0, first, node->GetName());
            kam::FBX_Keyframe_Animation one{};
            one.id = k;
            one.frames = kam::take(list, arena);
            per_take.push_back(one);
        }
        return kam::take(per_take, arena);
    }

    // The vertex cache playing a mesh's points: the first active cache
    // deformer whose cache opens and whose channel holds three floats for
    // each of the n points. The caller closes the cache.
    struct Cache_Play {
        fbxsdk::FbxCache* cache = nullptr;
        unsigned channel = 0;
    };
    Cache_Play open_cache(fbxsdk::FbxMesh* mesh, int n, FbxTime at) {
        for (int d = 0; d < mesh->GetDeformerCount(fbxsdk::FbxDeformer::eVertexCache); d++) {
            auto* deformer =
                static_cast<fbxsdk::FbxVertexCacheDeformer*>(mesh->GetDeformer(d, fbxsdk::FbxDeformer::eVertexCache));
            if (!deformer || !deformer->Active.Get()) continue;
            fbxsdk::FbxCache* cache = deformer->GetCache();
            fbxsdk::FbxStatus status;
            if (!cache || !cache->OpenFileForRead(&status)) continue;
            const int channel = cache->GetChannelIndex(deformer->Channel.Get(), &status);
            unsigned length = 0;
            if (channel >= 0 && cache->Read(nullptr, length, at, unsigned(channel)) && length == unsigned(n) * 3)
                return {cache, unsigned(channel)};
            cache->CloseFile();
        }
        return {};
    }

    // Blend shapes animated by their channels' percentages, or the points a
    // vertex cache holds for each time (the cache holds the finished shape:
    // blend shapes are not added to it): one vertex frame an animation
    // frame, as the triangle list (a vertex per index) that vertex frames are.
    kam::Slice<kam::FBX_Vertex_Animation> sample_shapes(fbxsdk::FbxMesh* mesh, const std::vector<int>& corner_points,
                                                        const std::vector<uint32_t>& indices,
                                                        const std::vector<kam::Vec4>& normals,
                                                        const std::vector<kam::Vec4>& colors) {
        std::vector<fbxsdk::FbxBlendShapeChannel*> channels;
        for (int d = 0; d < mesh->GetDeformerCount(fbxsdk::FbxDeformer::eBlendShape); d++) {
            auto* blend = static_cast<fbxsdk::FbxBlendShape*>(mesh->GetDeformer(d, fbxsdk::FbxDeformer::eBlendShape));
            for (int c = 0; blend && c < blend->GetBlendShapeChannelCount(); c++)
                if (blend->GetBlendShapeChannel(c)) channels.push_back(blend->GetBlendShapeChannel(c));
        }
        const int n = mesh->GetControlPointsCount();
        if (takes.empty() || n <= 0) return {nullptr, 0};
        const Cache_Play play = open_cache(mesh, n, takes[0].start);
        if (channels.empty() && !play.cache) return {nullptr, 0};
        std::vector<kam::Vec4> expanded_normals, expanded_colors;
        for (uint32_t i : indices) {
            expanded_normals.push_back(normals[i]);
            expanded_colors.push_back(colors[i]);
        }
        const kam::Slice<kam::Vec4> shared_normals = kam::take(expanded_normals, arena);
        const kam::Slice<kam::Vec4> shared_colors = kam::take(expanded_colors, arena);
        std::vector<kam::FBX_Vertex_Animation> per_take;
        for (size_t k = 0; k < takes.size(); k++) {
            const Take& take = takes[k];
            // The frames' positions, one a corner, and their records.
            if (!charge(uint64_t(take.frames) * indices.size(), sizeof(kam::Vec4)) ||
                !charge(take.frames, sizeof(kam::FBX_Vertices)))
                break;
            use(take.stack);
            std::vector<kam::FBX_Vertices> list;
            for (uint32_t f = 0; f < take.frames; f++)
                list.push_back(shape_frame(mesh, play, channels, take.at(f), corner_points, indices, shared_normals,
                                           shared_colors));
            kam::FBX_Vertex_Animation one{};
            one.id = k;
            one.frames = kam::take(list, arena);
            per_take.push_back(one);
        }
        if (play.cache) play.cache->CloseFile();
        return kam::take(per_take, arena);
    }

    // The mesh's points at a time, as the vertex frame of its triangle list.
    kam::FBX_Vertices shape_frame(fbxsdk::FbxMesh* mesh, const Cache_Play& play,
                                  const std::vector<fbxsdk::FbxBlendShapeChannel*>& channels, FbxTime t,
                                  const std::vector<int>& corner_points, const std::vector<uint32_t>& indices,
                                  const kam::Slice<kam::Vec4>& shared_normals,
                                  const kam::Slice<kam::Vec4>& shared_colors) {
        const int n = mesh->GetControlPointsCount();
        std::vector<FbxVector4> points(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) points[size_t(i)] = mesh->GetControlPointAt(i);
        float* cached = nullptr;
        unsigned length = 0;
        // A time the cache has no sample for keeps the mesh's own points.
        if (play.cache && play.cache->Read(&cached, length, t, play.channel) && cached && length == unsigned(n) * 3)
            for (int i = 0; i < n; i++)
                points[size_t(i)] = FbxVector4(cached[3 * i], cached[3 * i + 1], cached[3 * i + 2]);
        for (fbxsdk::FbxBlendShapeChannel* channel :
             play.cache ? std::vector<fbxsdk::FbxBlendShapeChannel*>() : channels) {
            // The first target of a channel at its full weight (in-between
            // targets are not blended).
            fbxsdk::FbxShape* shape = channel->GetTargetShape(0);
            if (!shape || shape->GetControlPointsCount() != n) continue;
            const double w = evaluator->GetPropertyValue<double>(channel->DeformPercent, t) / 100.0;
            if (!std::isfinite(w) || w == 0) continue;
            for (int i = 0; i < n; i++) {
                const FbxVector4 target = shape->GetControlPointAt(i), base = mesh->GetControlPointAt(i);
                for (int a = 0; a < 3; a++) points[size_t(i)][a] += w * (target[a] - base[a]);
            }
        }
        std::vector<kam::Vec4> positions;
        for (uint32_t i : indices) {
            const FbxVector4& p = points[size_t(corner_points[i])];
            positions.push_back({{float(p[0]), float(p[1]), float(p[2]), 1}});
        }
        kam::FBX_Vertices frame{};
        frame.positions = kam::take(positions, arena);
        frame.normals = shared_normals;
        frame.colors = shared_colors;
        return frame;
    }

    // A quad that is convex about its own normal, split along the diagonal a
    // Delaunay split takes (the one whose opposite corners' angles sum to no
    // more than a half turn), keeping the quad's winding: six corner
    // indexes; 0 for any other quad.
    static int split_convex_quad(const FbxVector4* q, int* out) {
        double n[3] = {0, 0, 0};
        for (int j = 0; j < 4; j++) {
            const FbxVector4 &a = q[j], &b = q[(j + 1) % 4];
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        auto edge = [&](int from, int to, double* e) {
            for (int a = 0; a < 3; a++) e[a] = q[to][a] - q[from][a];
        };
        for (int j = 0; j < 4; j++) {
            double u[3], v[3];
            edge(j, (j + 1) % 4, u);
            edge((j + 1) % 4, (j + 2) % 4, v);
            const double turn = n[0] * (u[1] * v[2] - u[2] * v[1]) + n[1] * (u[2] * v[0] - u[0] * v[2]) +
                                n[2] * (u[0] * v[1] - u[1] * v[0]);
            if (!(turn > 0)) return 0;
        }
        auto angle = [&](int at) {
            double u[3], v[3];
            edge(at, (at + 3) % 4, u);
            edge(at, (at + 1) % 4, v);
            const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
            const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            return std::acos(std::clamp(dot / (lu * lv), -1.0, 1.0));
        };
        static const int along02[6] = {0, 1, 2, 0, 2, 3}, along13[6] = {1, 2, 3, 1, 3, 0};
        const int* pick = angle(1) + angle(3) <= angle(0) + angle(2) ? along02 : along13;
        std::copy(pick, pick + 6, out);
        return 6;
    }

    // `shown_name` names the mesh when the geometry the file shows is not
    // the mesh itself (a sub-division's level, a tessellated surface);
    // `keep`, when given, picks the polygons that are imported.
    void add_mesh(FbxNode* node, fbxsdk::FbxMesh* mesh, const char* shown_name = nullptr,
                  const std::vector<bool>* keep = nullptr) {
        // Polygons with fewer than three corners, a corner that names no
        // control point or one named twice cannot be drawn.
        const int bad = mesh->RemoveBadPolygons();
        const char* shown = shown_name ? shown_name : mesh->GetName();
        char text[512];
        if (bad > 0) {
            std::snprintf(text, sizeof text, "%d polygons of mesh \"%.200s\" are not imported: they cannot be drawn",
                          bad, shown);
            warnings.push_back(text);
        }
        // The application's meshes carry one UV set and one colour set.
        if (mesh->GetElementUVCount() > 1 || mesh->GetElementVertexColorCount() > 1) {
            std::snprintf(text, sizeof text,
                          "mesh \"%.200s\" has %d UV sets and %d colour sets: only the first of each is imported",
                          shown, mesh->GetElementUVCount(), mesh->GetElementVertexColorCount());
            warnings.push_back(text);
        }
        // A file without normals gets them from its polygons.
        if (mesh->GetElementNormalCount() == 0) mesh->GenerateNormals();
        std::vector<kam::Vec4> positions, normals, colors, weights;
        std::vector<kam::Vec2> uvs;
        std::vector<kam::UVec4> bone_ids;
        std::vector<uint32_t> indices;
        const std::vector<Influence> influences = skin_influences(node, mesh);
        const int polygons = mesh->GetPolygonCount();
        fbxsdk::FbxLayerElementUV* uv = mesh->GetElementUV(0);
        fbxsdk::FbxLayerElementVertexColor* color = mesh->GetElementVertexColor(0);
        const bool has_normals = mesh->GetElementNormalCount() > 0;
        int corner = 0;
        std::vector<int> corner_points;
        std::vector<FbxVector4> ring;
        for (int p = 0; p < polygons; p++) {
            const int size = mesh->GetPolygonSize(p);
            if (keep && (size_t(p) >= keep->size() || !(*keep)[size_t(p)])) {
                corner += size;
                continue;
            }
            const uint32_t first = uint32_t(positions.size());
            const size_t first_corner = corner_points.size();
            for (int k = 0; k < size; k++, corner++) {
                const int cp = mesh->GetPolygonVertex(p, k);
                corner_points.push_back(cp);
                const FbxVector4 at = mesh->GetControlPointAt(cp);
                positions.push_back({{float(at[0]), float(at[1]), float(at[2]), 1}});
                FbxVector4 n;
                if (has_normals && mesh->GetPolygonVertexNormal(p, k, n))
                    normals.push_back({{float(n[0]), float(n[1]), float(n[2]), 1}});
                else
                    normals.push_back({{0, 0, 0, 0}});
                fbxsdk::FbxVector2 t;
                if (uv && uv->GetValue(cp, corner, p, t))
                    uvs.push_back({{float(t[0]), float(t[1])}});
                else
                    uvs.push_back({{0, 0}});
                if (!influences.empty()) {
                    const Influence& in = influences[size_t(cp)];
                    weights.push_back({{in.weight[0], in.weight[1], in.weight[2], in.weight[3]}});
                    bone_ids.push_back({{in.bone[0], in.bone[1], in.bone[2], in.bone[3]}});
                }
                fbxsdk::FbxColor c;
                if (color && color->GetValue(cp, corner, p, c))
                    colors.push_back({{float(c.mRed), float(c.mGreen), float(c.mBlue), float(c.mAlpha)}});
                else
                    colors.push_back({{0, 0, 0, 0}});
            }
            // Polygons are split by the SDK's constrained triangulator, so
            // concave ones keep their shape; triangles and convex quads,
            // most of any mesh, are split here as it would split them.
            ring.clear();
            for (int k = 0; k < size; k++) ring.push_back(mesh->GetControlPointAt(corner_points[first_corner + k]));
            int split[6];
            const int direct = size == 3 ? 3 : size == 4 ? split_convex_quad(ring.data(), split) : 0;
            if (direct) {
                for (int k = 0; k < direct; k++) indices.push_back(first + uint32_t(size == 3 ? k : split[k]));
                continue;
            }
            fbxsdk::FbxArray<int> triangles;
            fbxsdk::FbxGeometryConverter::TriangulatePolygon(ring.data(), &corner_points[first_corner], size,
                                                             triangles);
            for (int k : triangles) indices.push_back(first + uint32_t(k));
        }
        if (indices.empty()) return;
        kam::Slice<kam::FBX_Vertex_Animation> shapes = sample_shapes(mesh, corner_points, indices, normals, colors);
        auto* v = new (arena->allocate(sizeof(kam::FBX_Vertices), alignof(kam::FBX_Vertices))) kam::FBX_Vertices{};
        v->positions = kam::take(positions, arena);
        v->normals = kam::take(normals, arena);
        v->uv0 = kam::take(uvs, arena);
        v->colors = kam::take(colors, arena);
        v->bone_weights = kam::take(weights, arena);
        v->bone_indices = kam::take(bone_ids, arena);
        kam::FBX_Mesh m{};
        const char* own = shown_name && *shown_name ? shown_name : mesh->GetName();
        const std::string name = *own ? own : node->GetName();
        m.name = kam::copy_string(name, arena);
        m.node_name = kam::copy_string(node->GetName(), arena);
        m.transform = to_transform(rest(node));
        m.indices = kam::take(indices, arena);
        m.keyframe_animations = sample(node, FbxAMatrix(), nullptr);
        m.vertices = v;
        m.vertex_animations = shapes;
        m.skinned = influences.empty() ? 0 : 1;
        meshes.push_back(m);
    }

    void add_camera(FbxNode* node, fbxsdk::FbxCamera* camera) {
        // The file's cameras look along +x; the application's along -z.
        FbxAMatrix look;
        look.SetR(FbxVector4(0, -90, 0, 0));
        kam::FBX_Camera c{};
        c.name = kam::copy_string(node->GetName(), arena);
        c.film_dimensions[0] = float(camera->GetApertureWidth() * 25.4);
        c.film_dimensions[1] = float(camera->GetApertureHeight() * 25.4);
        c.fov = float(camera->FindProperty("FieldOfView").Get<double>());
        c.near_plane = float(camera->GetNearPlane() * unit);
        c.far_plane = float(camera->GetFarPlane() * unit);
        c.global_transform = to_transform(rest(node) * look);
        c.keyframe_animations = sample(node, look, camera);
        cameras.push_back(c);
    }

    void add_light(FbxNode* node, fbxsdk::FbxLight* light) {
        kam::FBX_Light l{};
        l.name = kam::copy_string(node->GetName(), arena);
        const fbxsdk::FbxDouble3 color = light->FindProperty("Color").Get<fbxsdk::FbxDouble3>();
        l.color = {{float(color.mData[0]), float(color.mData[1]), float(color.mData[2]), 1}};
        l.intensity = float(light->Intensity.Get() / 100.0);
        const int type = light->LightType.Get();
        l.light_type = type == fbxsdk::FbxLight::eDirectional ? 1 : type == fbxsdk::FbxLight::eSpot ? 2 : 0;
        const kam::FBX_Transform t = to_transform(rest(node));
        l.position = t.translation;
        l.rotation = t.rotation;
        l.inner_angle = float(light->InnerAngle.Get());
        l.outer_angle = float(light->OuterAngle.Get());
        l.keyframe_animations = sample(node, FbxAMatrix(), nullptr);
        lights.push_back(l);
    }

    std::vector<std::string> warnings;

    void left_out(FbxNode* node, fbxsdk::FbxNodeAttribute* attribute, const char* why) {
        char text[512];
        std::snprintf(text, sizeof text, "\"%.200s\" of node \"%.200s\" is not imported: %s", attribute->GetName(),
                      node->GetName(), why);
        warnings.push_back(text);
    }

    // A sub-division shows its finest level when the file holds it, else
    // its base mesh (else the deepest level there is).
    static fbxsdk::FbxMesh* shown_level(fbxsdk::FbxSubDiv* subdiv) {
        if (subdiv->GetFinestMesh()) return subdiv->GetFinestMesh();
        if (subdiv->GetBaseMesh()) return subdiv->GetBaseMesh();
        for (int level = subdiv->GetLevelCount() - 1; level >= 0; level--)
            if (subdiv->GetMesh(level)) return subdiv->GetMesh(level);
        return nullptr;
    }

    // Which of the tessellated surface's triangles lie inside the trimmed
    // surface's regions: an outer boundary each (the whole surface when a
    // region has none) less its holes, tested at the triangle's centre in
    // the surface's parameter space. Boundaries are the polygons of their
    // curves' control points.
    static std::vector<bool> trimmed_polygons(fbxsdk::FbxTrimNurbsSurface* trim, fbxsdk::FbxNurbsSurface* surface,
                                              fbxsdk::FbxMesh* mesh) {
        using Ring = std::vector<std::array<double, 2>>;
        struct Region {
            bool bounded = false;
            Ring outer;
            std::vector<Ring> holes;
        };
        auto ring_of = [](fbxsdk::FbxBoundary* boundary) {
            Ring ring;
            for (int c = 0; c < boundary->GetCurveCount(); c++) {
                fbxsdk::FbxNurbsCurve* curve = boundary->GetCurve(c);
                for (int i = 0; curve && i < curve->GetControlPointsCount(); i++) {
                    const FbxVector4 p = curve->GetControlPointAt(i);
                    ring.push_back({p[0], p[1]});
                }
            }
            return ring;
        };
        std::vector<Region> regions;
        for (int r = 0; r < trim->GetTrimRegionCount(); r++) {
            Region region;
            for (int b = 0; b < trim->GetBoundaryCount(r); b++) {
                fbxsdk::FbxBoundary* boundary = trim->GetBoundary(b, r);
                if (!boundary) continue;
                if (boundary->OuterBoundary.Get() && !region.bounded) {
                    region.bounded = true;
                    region.outer = ring_of(boundary);
                } else {
                    region.holes.push_back(ring_of(boundary));
                }
            }
            regions.push_back(region);
        }
        auto inside = [](const Ring& ring, double x, double y) {
            bool in = false;
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
                if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
            }
            return in;
        };
        // The tessellation's grid coordinates (0 to 1) over each direction's
        // knot span; the converter exchanges U and V unless the surface's
        // normals are flipped.
        auto span = [](const double* knots, int count, int order, double out[2]) {
            out[0] = 0;
            out[1] = 1;
            if (knots && order >= 1 && count >= 2 * order) {
                out[0] = knots[order - 1];
                out[1] = knots[count - order];
            }
        };
        double su[2], sv[2];
        span(surface->GetUKnotVector(), surface->GetUKnotCount(), surface->GetUOrder(), su);
        span(surface->GetVKnotVector(), surface->GetVKnotCount(), surface->GetVOrder(), sv);
        const bool swapped = !surface->GetFlipNormals();
        fbxsdk::FbxLayerElementUV* uv = mesh->GetElementUV(0);
        std::vector<bool> keep(size_t(std::max(mesh->GetPolygonCount(), 0)), regions.empty());
        int corner = 0;
        for (int p = 0; p < mesh->GetPolygonCount(); p++) {
            const int size = mesh->GetPolygonSize(p);
            double g[2] = {0, 0};
            bool ok = uv != nullptr && size > 0;
            for (int k = 0; k < size && ok; k++) {
                fbxsdk::FbxVector2 t;
                ok = uv->GetValue(mesh->GetPolygonVertex(p, k), corner + k, p, t);
                g[0] += t[0] / size;
                g[1] += t[1] / size;
            }
            corner += size;
            if (!ok || regions.empty()) continue;
            const double gu = swapped ? g[1] : g[0], gv = swapped ? g[0] : g[1];
            const double x = su[0] + gu * (su[1] - su[0]), y = sv[0] + gv * (sv[1] - sv[0]);
            for (const Region& region : regions) {
                if (region.bounded && (region.outer.size() < 3 || !inside(region.outer, x, y))) continue;
                bool in_hole = false;
                for (const Ring& hole : region.holes) in_hole = in_hole || (hole.size() >= 3 && inside(hole, x, y));
                if (!in_hole) {
                    keep[size_t(p)] = true;
                    break;
                }
            }
        }
        return keep;
    }

    // NURBS, NURBS surfaces, patches and trimmed surfaces become triangle
    // meshes through the SDK's converter; the mesh is the import's own and
    // goes once it is copied.
    void add_surface(FbxNode* node, fbxsdk::FbxGeometry* surface) {
        fbxsdk::FbxGeometryConverter converter(scene->GetFbxManager());
        fbxsdk::FbxMesh* mesh = nullptr;
        fbxsdk::FbxTrimNurbsSurface* trim = nullptr;
        fbxsdk::FbxNurbsSurface* trimmed = nullptr;
        switch (surface->GetAttributeType()) {
        case fbxsdk::FbxNodeAttribute::eNurbs:
            mesh = converter.ConvertNurbsToMesh(static_cast<fbxsdk::FbxNurbs*>(surface));
            break;
        case fbxsdk::FbxNodeAttribute::ePatch:
            mesh = converter.ConvertPatchToMesh(static_cast<fbxsdk::FbxPatch*>(surface));
            break;
        case fbxsdk::FbxNodeAttribute::eTrimNurbsSurface:
            trim = static_cast<fbxsdk::FbxTrimNurbsSurface*>(surface);
            trimmed = trim->GetNurbsSurface();
            if (!trimmed) {
                left_out(node, surface, "the trimmed surface has no surface");
                return;
            }
            [[fallthrough]];
        case fbxsdk::FbxNodeAttribute::eNurbsSurface: {
            auto* source = trimmed ? trimmed : static_cast<fbxsdk::FbxNurbsSurface*>(surface);
            fbxsdk::FbxNurbs* nurbs = converter.ConvertNurbsSurfaceToNurbs(source);
            mesh = converter.ConvertNurbsToMesh(nurbs);
            if (nurbs) nurbs->Destroy();
            break;
        }
        default: break;
        }
        if (!mesh) {
            left_out(node, surface, "the surface cannot be tessellated");
            return;
        }
        converter.TransferBlendShapeAnimation(scene, trimmed ? trimmed : surface, mesh);
        const size_t before = meshes.size();
        if (trim) {
            const std::vector<bool> keep = trimmed_polygons(trim, trimmed, mesh);
            add_mesh(node, mesh, surface->GetName(), &keep);
        } else {
            add_mesh(node, mesh, surface->GetName());
        }
        if (meshes.size() == before) left_out(node, surface, "nothing of the surface is left inside its trim");
        mesh->Destroy();
    }

    // The geometry a node shows: its default attribute when that is one,
    // else its first geometry. Other geometries on the node (a
    // sub-division's levels, alternative shapes) are not shown.
    static fbxsdk::FbxGeometry* shown_geometry(FbxNode* node) {
        if (auto* g = fbxsdk::FbxCast<fbxsdk::FbxGeometry>(node->GetNodeAttribute())) return g;
        for (int a = 0; a < node->GetNodeAttributeCount(); a++)
            if (auto* g = fbxsdk::FbxCast<fbxsdk::FbxGeometry>(node->GetNodeAttributeByIndex(a))) return g;
        return nullptr;
    }

    void add_geometry(FbxNode* node, fbxsdk::FbxGeometry* geometry) {
        switch (geometry->GetAttributeType()) {
        case fbxsdk::FbxNodeAttribute::eMesh: add_mesh(node, static_cast<fbxsdk::FbxMesh*>(geometry)); break;
        case fbxsdk::FbxNodeAttribute::eSubDiv: {
            auto* subdiv = static_cast<fbxsdk::FbxSubDiv*>(geometry);
            if (fbxsdk::FbxMesh* level = shown_level(subdiv))
                add_mesh(node, level, subdiv->GetName());
            else
                left_out(node, geometry, "the sub-division holds no mesh");
            break;
        }
        case fbxsdk::FbxNodeAttribute::eNurbs:
        case fbxsdk::FbxNodeAttribute::eNurbsSurface:
        case fbxsdk::FbxNodeAttribute::ePatch:
        case fbxsdk::FbxNodeAttribute::eTrimNurbsSurface: add_surface(node, geometry); break;
        case fbxsdk::FbxNodeAttribute::eNurbsCurve:
        case fbxsdk::FbxNodeAttribute::eLine:
        case fbxsdk::FbxNodeAttribute::eBoundary:
            left_out(node, geometry, "curves and lines have no surface to fill");
            break;
        default: break;
        }
    }

    // Every node of the tree, depth first in child order, on a list of its
    // own: a file may nest its nodes as deep as it likes.
    void walk(FbxNode* top) {
        std::vector<FbxNode*> pending;
        if (top) pending.push_back(top);
        while (!pending.empty()) {
            FbxNode* node = pending.back();
            pending.pop_back();
            for (int a = 0; a < node->GetNodeAttributeCount(); a++) {
                fbxsdk::FbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
                if (auto* camera = fbxsdk::FbxCast<fbxsdk::FbxCamera>(attribute))
                    add_camera(node, camera);
                else if (auto* light = fbxsdk::FbxCast<fbxsdk::FbxLight>(attribute))
                    add_light(node, light);
            }
            if (fbxsdk::FbxGeometry* geometry = shown_geometry(node)) add_geometry(node, geometry);
            for (int i = node->GetChildCount() - 1; i >= 0; i--)
                if (FbxNode* child = node->GetChild(i)) pending.push_back(child);
        }
    }

    void set_up_animation() {
        fbxsdk::FbxGlobalSettings& settings = scene->GetGlobalSettings();
        const double factor = settings.UnitScaleFactor.Get();
        if (factor > 0 && std::isfinite(factor)) unit = factor / 100.0;
        const FbxTime::EMode mode = settings.GetTimeMode();
        rate = mode == FbxTime::eCustom ? settings.CustomFrameRate.Get() : FbxTime::GetFrameRate(mode);
        if (!(rate > 0) || !std::isfinite(rate) || mode == FbxTime::eDefaultMode) rate = 24;
        rest_stack = scene->GetCurrentAnimationStack();
        const int count = scene->GetSrcObjectCount<fbxsdk::FbxAnimStack>();
        if (!rest_stack && count > 0) rest_stack = scene->GetSrcObject<fbxsdk::FbxAnimStack>(0);
        if (rest_stack) start = rest_stack->GetLocalTimeSpan().GetStart();
        const FbxTime step(int64_t(std::llround(double(FbxTime::kTicksPerSecond) / rate)));
        for (int i = 0; i < count; i++) {
            fbxsdk::FbxAnimStack* stack = scene->GetSrcObject<fbxsdk::FbxAnimStack>(i);
            const fbxsdk::FbxTimeSpan span = stack->GetLocalTimeSpan();
            const double seconds = span.GetDuration().GetSecondDouble();
            // A take without time has nothing to play.
            if (!(seconds > 0) || !std::isfinite(seconds)) continue;
            if (seconds * rate > 100000) {
                char text[320];
                std::snprintf(text, sizeof text,
                              "the take \"%.200s\" is not imported: %.0f frames are more than 100000", stack->GetName(),
                              seconds * rate);
                warnings.push_back(text);
                continue;
            }
            // Keys that all lie outside the take's time play nothing of it
            // (a writer that scaled the key times and not the take's); a
            // curve node that drives no property plays nothing anyway.
            double first = 0, last = 0;
            bool keyed = false, inside = false;
            for (int l = 0; l < stack->GetSrcObjectCount<fbxsdk::FbxAnimLayer>(); l++) {
                fbxsdk::FbxAnimLayer* layer = stack->GetSrcObject<fbxsdk::FbxAnimLayer>(l);
                for (int n = 0; layer && n < layer->GetSrcObjectCount<fbxsdk::FbxAnimCurveNode>(); n++) {
                    fbxsdk::FbxAnimCurveNode* node = layer->GetSrcObject<fbxsdk::FbxAnimCurveNode>(n);
                    if (node && node->GetDstPropertyCount() == 0) continue;
                    for (unsigned c = 0; node && c < node->GetChannelsCount(); c++)
                        for (int k = 0; k < node->GetCurveCount(c); k++) {
                            fbxsdk::FbxAnimCurve* curve = node->GetCurve(c, unsigned(k));
                            for (int key = 0; curve && key < curve->KeyGetCount(); key++) {
                                const FbxTime t = curve->KeyGetTime(key);
                                const double at = t.GetSecondDouble();
                                first = keyed ? std::min(first, at) : at;
                                last = keyed ? std::max(last, at) : at;
                                keyed = true;
                                inside = inside || (t >= span.GetStart() && t <= span.GetStop());
                            }
                        }
                }
            }
            if (keyed && !inside) {
                char text[400];
                std::snprintf(text, sizeof text,
                              "the take \"%.200s\" plays from %g s to %g s, but its keys lie from %g s to %g s: it "
                              "shows no movement",
                              stack->GetName(), span.GetStart().GetSecondDouble(), span.GetStop().GetSecondDouble(),
                              first, last);
                warnings.push_back(text);
            }
            Take take;
            take.stack = stack;
            take.start = span.GetStart();
            take.step = step;
            take.frames = uint32_t(std::lround(seconds * rate)) + 1;
            takes.push_back(take);
            kam::FBX_Animation a{};
            a.name = kam::copy_string(stack->GetName(), arena);
            a.frame_rate = float(rate);
            a.frame_count = take.frames;
            a.time_range.beg = float(take.start.GetSecondDouble());
            a.time_range.end = float(take.start.GetSecondDouble() + seconds);
            a.duration = float(seconds);
            animations.push_back(a);
        }
    }
};

}  // namespace

Import_Result import_scene(const void* data, size_t size, const Import_Options& options) {
    std::lock_guard<std::mutex> hold(sdk_lock());
    Import_Result result;
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "import");
    {
        // The native FBX reader (it hands FBX 5 and 6 files to their own
        // readers) with the import options; its objects live in the
        // manager, which ends last.
        fbxsdk::FbxIOSettings settings(*manager->GetIOPluginRegistry());
        settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", options.password.c_str());
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", options.relaxed_check);
        Memory_Read_Stream in(data, size);
        fbxsdk::FbxImporter* importer = fbxsdk::FbxImporter::Create(manager, "");
        if (!importer->Initialize(&in, nullptr, -1, &settings) || !importer->Import(scene)) {
            const std::string why = importer->GetStatus().GetErrorString();
            // The reader names the file by where it opened it (memory): the
            // caller names it better.
            if (why.empty() || why.rfind("File is corrupted", 0) == 0)
                result.error = "the file is damaged or is not an FBX file";
            else
                result.error = why;
        } else if (importer->GetStatus().Error()) {
            // A read that stands names in its status's history each part of
            // a damaged file it left out or mended: every one is logged.
            const fbxsdk::FbxStatus& status = importer->GetStatus();
            for (const fbxsdk::FbxString& said : status.GetHistory()) result.warnings.push_back(said.Buffer());
            if (status.GetHistory().empty()) result.warnings.push_back(status.GetErrorString());
        }
        importer->Destroy();
    }
    if (!result.error.empty()) {
        manager->Destroy();
        return result;
    }
    auto* arena = new base::Arena();
    Builder b;
    b.arena = arena;
    b.scene = scene;
    b.evaluator = scene->GetAnimationEvaluator();
    b.set_up_animation();
    b.set_up_axes();
    b.walk(scene->GetRootNode());
    result.warnings.insert(result.warnings.end(), b.warnings.begin(), b.warnings.end());
    if (b.meshes.empty() && b.cameras.empty() && b.lights.empty()) {
        result.error = "the file holds no mesh, camera or light";
        // What was left out says why.
        if (!b.warnings.empty()) result.error += " (" + b.warnings.front() + ")";
        delete arena;
        manager->Destroy();
        return result;
    }
    auto* out = new (arena->allocate(sizeof(kam::FBX_Scene), alignof(kam::FBX_Scene))) kam::FBX_Scene{};
    if (!b.meshes.empty()) {
        std::vector<kam::FBX_Model> models(1, kam::FBX_Model{});
        models[0].meshes = kam::take(b.meshes, arena);
        const size_t said = b.warnings.size();
        models[0].skeleton = b.make_skeleton();
        result.warnings.insert(result.warnings.end(), b.warnings.begin() + std::ptrdiff_t(said), b.warnings.end());
        out->models = kam::take(models, arena);
    }
    if (!b.error.empty()) {
        result.error = b.error;
        delete arena;
        manager->Destroy();
        return result;
    }
    out->cameras = kam::take(b.cameras, arena);
    out->lights = kam::take(b.lights, arena);
    out->animations = kam::take(b.animations, arena);
    base::Arena* owner = arena;
    std::memcpy(out->padding, &owner, sizeof owner);
    manager->Destroy();
    result.scene = out;
    return result;
}

void free_scene(kam::FBX_Scene* scene) {
    if (scene) delete arena_of(scene);
}

namespace {

kam::Read_Result read_fbx(kam::Context*, kio::Stream* stream, uint64_t) {
    kam::assert_traits(get_type_traits());
    kio::Bytes_Result file = kam::read_model_file(stream);
    if (!file.ok) return {};
    Import_Result r = import_scene(file.data.data(), file.data.size());
    if (!r.scene) {
        // The row reports a refused file as MALFORMED with this reason.
        kam::read_error("%s", r.error.c_str());
        return {};
    }
    for (const std::string& warning : r.warnings) log_warn("FBX import: %s", warning.c_str());
    return {r.scene, true};
}

void free_fbx(kam::Context*, void* data) { free_scene(static_cast<kam::FBX_Scene*>(data)); }

}  // namespace

namespace {
template <typename T> constexpr kam::Type_Traits traits_of() { return {sizeof(T), alignof(T), sizeof(T::padding)}; }
constexpr kam::Type_Traits BRIDGE_TRAITS[kam::TYPE_TRAITS_COUNT] = {
    traits_of<kam::FBX_Animation>(),
    traits_of<kam::FBX_Keyframe_Animation>(),
    traits_of<kam::FBX_Vertex_Animation>(),
    traits_of<kam::FBX_Camera>(),
    traits_of<kam::FBX_Light>(),
    traits_of<kam::FBX_Mesh>(),
    traits_of<kam::FBX_Model>(),
    traits_of<kam::FBX_Scene>(),
    traits_of<kam::FBX_Bone>(),
    traits_of<kam::FBX_Skeleton>(),
    traits_of<kam::FBX_Vertices>(),
};
}  // namespace

const kam::Type_Traits* get_type_traits() { return BRIDGE_TRAITS; }

bool register_reader(kam::Context* ctx) {
    if (!ctx) return false;
    for (kam::Reader& r : ctx->readers) {
        if (r.name == "FBX") {
            r.read = read_fbx;
            r.free = free_fbx;
            return true;
        }
    }
    return kam::register_reader_unlocked(ctx, kam::Reader{"FBX", kam::test_never, read_fbx, free_fbx, kam::KIND_MODEL});
}

}  // namespace fbxbridge
