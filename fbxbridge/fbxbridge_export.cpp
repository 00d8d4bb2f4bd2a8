// The bridge's export: the model exchange records written as an FBX file.
// Meshes become nodes holding triangle meshes (a control point per vertex,
// with normals, UVs and colours per control point), cameras and lights
// become nodes with their attributes, sampled animation becomes one key per
// frame on each node's translation, rotation and scale, and a skeleton
// becomes bone nodes with a skin and a bind pose. The file is in metres with
// Z up, as the import hands its records out.
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/fbxbridge_streams.h"
#include "fbxbridge/fbxbridge_transform.h"
#include "fbxsdk/fbxsdk.h"
#include "kam/format_obj.h"
#include "kio/kio.h"

namespace fbxbridge {

namespace {

using fbxsdk::FbxAMatrix;
using fbxsdk::FbxNode;
using fbxsdk::FbxTime;
using fbxsdk::FbxVector4;

std::string text(const kam::String& s, const char* fallback) {
    if (!s.data || s.length == 0) return fallback;
    return std::string(s.data, s.length);
}

FbxAMatrix to_matrix(const kam::FBX_Transform& t) {
    FbxAMatrix r;
    r.SetQ(fbxsdk::FbxQuaternion(t.rotation.v[0], t.rotation.v[1], t.rotation.v[2], t.rotation.v[3]));
    FbxAMatrix m;
    m.SetTRS(FbxVector4(t.translation.v[0], t.translation.v[1], t.translation.v[2]), r.GetR(),
             FbxVector4(t.scale.v[0], t.scale.v[1], t.scale.v[2]));
    return m;
}

bool finite(const kam::FBX_Transform& t) {
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(t.translation.v[i]) || !std::isfinite(t.scale.v[i]) || !std::isfinite(t.rotation.v[i]))
            return false;
    return std::isfinite(t.rotation.v[3]);
}

void place(FbxNode* node, const FbxAMatrix& m) {
    node->LclTranslation.Set(fbxsdk::FbxDouble3(m.GetT()[0], m.GetT()[1], m.GetT()[2]));
    node->LclRotation.Set(fbxsdk::FbxDouble3(m.GetR()[0], m.GetR()[1], m.GetR()[2]));
    node->LclScaling.Set(fbxsdk::FbxDouble3(m.GetS()[0], m.GetS()[1], m.GetS()[2]));
}

// The camera records look along -z; FBX cameras along +x: a camera node is
// the record's transform turned a quarter about its y axis. Scaling by
// (sx, sy, sz) and then turning equals turning and then scaling by
// (sz, sy, sx), so the node keeps a plain translation, rotation and scale.
FbxAMatrix camera_node_matrix(const kam::FBX_Transform& t) {
    FbxAMatrix r, turn;
    r.SetQ(fbxsdk::FbxQuaternion(t.rotation.v[0], t.rotation.v[1], t.rotation.v[2], t.rotation.v[3]));
    turn.SetR(FbxVector4(0, 90, 0, 0));
    FbxAMatrix m;
    m.SetTRS(FbxVector4(t.translation.v[0], t.translation.v[1], t.translation.v[2]), (r * turn).GetR(),
             FbxVector4(t.scale.v[2], t.scale.v[1], t.scale.v[0]));
    return m;
}

struct Exporter {
    fbxsdk::FbxManager* manager = nullptr;
    fbxsdk::FbxScene* scene = nullptr;
    const kam::FBX_Scene* source = nullptr;
    // One stack (with its layer) per animation record, by id.
    std::vector<fbxsdk::FbxAnimLayer*> layers;
    std::string error;

    void set_up_scene() {
        fbxsdk::FbxGlobalSettings& g = scene->GetGlobalSettings();
        // Right along +x, up along +z, front along -y; metres.
        g.UpAxis.Set(2);
        g.UpAxisSign.Set(1);
        g.FrontAxis.Set(1);
        g.FrontAxisSign.Set(-1);
        g.CoordAxis.Set(0);
        g.CoordAxisSign.Set(1);
        g.UnitScaleFactor.Set(100.0);
        g.OriginalUnitScaleFactor.Set(100.0);
        double rate = 24;
        if (source->animations.count > 0 && source->animations.data[0].frame_rate > 0)
            rate = source->animations.data[0].frame_rate;
        const struct {
            double rate;
            FbxTime::EMode mode;
        } modes[] = {{24, FbxTime::eFrames24}, {30, FbxTime::eFrames30}, {60, FbxTime::eFrames60},  {25, FbxTime::ePAL},
                     {50, FbxTime::eFrames50}, {48, FbxTime::eFrames48}, {120, FbxTime::eFrames120}};
        g.SetTimeMode(FbxTime::eCustom);
        g.CustomFrameRate.Set(rate);
        for (const auto& m : modes)
            if (std::fabs(m.rate - rate) < 1e-6) g.SetTimeMode(m.mode);
        for (uint64_t i = 0; i < source->animations.count; i++) {
            const kam::FBX_Animation& a = source->animations.data[i];
            auto* stack = fbxsdk::FbxAnimStack::Create(scene, text(a.name, "Take 001").c_str());
            auto* layer = fbxsdk::FbxAnimLayer::Create(scene, "Base Layer");
            stack->Add(layer);
            FbxTime begin, end;
            begin.SetSecondDouble(a.time_range.beg);
            end.SetSecondDouble(a.time_range.end);
            stack->SetLocalTimeSpan(fbxsdk::FbxTimeSpan(begin, end));
            stack->ReferenceStart.Set(begin);
            stack->ReferenceStop.Set(end);
            if (i == 0) {
                scene->SetCurrentAnimationStack(stack);
                g.SetTimelineDefaultTimeSpan(fbxsdk::FbxTimeSpan(begin, end));
            }
            layers.push_back(layer);
        }
    }

    // The time of frame k of an animation record.
    FbxTime frame_time(const kam::FBX_Animation& a, uint64_t k) const {
        FbxTime t;
        t.SetSecondDouble(double(a.time_range.beg) + double(k) / double(a.frame_rate));
        return t;
    }

    fbxsdk::FbxAnimCurve* curve(fbxsdk::FbxProperty& p, fbxsdk::FbxAnimLayer* layer, const char* channel) {
        fbxsdk::FbxAnimCurveNode* node = p.GetCurveNode(layer, true);
        if (!node) return nullptr;
        fbxsdk::FbxAnimCurve* c = node->GetCurve((unsigned)std::max(0, node->GetChannelIndex(channel)));
        if (c) return c;
        c = fbxsdk::FbxAnimCurve::Create(scene, "");
        if (!node->ConnectToChannel(c, channel)) {
            c->Destroy();
            return nullptr;
        }
        return c;
    }

    // Keys a node's transform at every frame: `stride` records a frame, the
    // first of them the transform (cameras carry their field of view in the
    // second one's translation x).
    void animate(FbxNode* node, const kam::Slice<kam::FBX_Keyframe_Animation>& list, uint64_t stride, bool camera,
                 fbxsdk::FbxProperty* fov) {
        for (uint64_t i = 0; i < list.count; i++) {
            const kam::FBX_Keyframe_Animation& k = list.data[i];
            if (k.id >= layers.size() || !k.frames.data) continue;
            const kam::FBX_Animation& a = source->animations.data[k.id];
            if (!(a.frame_rate > 0)) continue;
            fbxsdk::FbxAnimLayer* layer = layers[k.id];
            const uint64_t frames = k.frames.count / stride;
            if (frames == 0) continue;
            fbxsdk::FbxProperty trs[3] = {node->LclTranslation, node->LclRotation, node->LclScaling};
            fbxsdk::FbxAnimCurve* curves[3][3] = {};
            const char* axes[3] = {"X", "Y", "Z"};
            for (int p = 0; p < 3; p++)
                for (int c = 0; c < 3; c++) curves[p][c] = curve(trs[p], layer, axes[c]);
            fbxsdk::FbxAnimCurve* fov_curve = fov ? curve(*fov, layer, "FieldOfView") : nullptr;
            for (int p = 0; p < 3; p++)
                for (int c = 0; c < 3; c++)
                    if (curves[p][c]) curves[p][c]->KeyModifyBegin();
            if (fov_curve) fov_curve->KeyModifyBegin();
            FbxVector4 previous;
            for (uint64_t f = 0; f < frames; f++) {
                const kam::FBX_Transform& t = k.frames.data[f * stride];
                if (!finite(t)) continue;
                const FbxAMatrix m = camera ? camera_node_matrix(t) : to_matrix(t);
                const FbxTime at = frame_time(a, f);
                FbxVector4 r = m.GetR();
                // Keep the rotation continuous from frame to frame.
                if (f > 0)
                    for (int c = 0; c < 3; c++) r[c] += 360.0 * std::round((previous[c] - r[c]) / 360.0);
                previous = r;
                const FbxVector4 values[3] = {m.GetT(), r, m.GetS()};
                for (int p = 0; p < 3; p++)
                    for (int c = 0; c < 3; c++) {
                        if (!curves[p][c]) continue;
                        const int key = curves[p][c]->KeyAdd(at);
                        curves[p][c]->KeySet(key, at, float(values[p][c]),
                                             fbxsdk::FbxAnimCurveDef::eInterpolationLinear);
                    }
                if (fov_curve && stride > 1) {
                    const int key = fov_curve->KeyAdd(at);
                    fov_curve->KeySet(key, at, k.frames.data[f * stride + 1].translation.v[0],
                                      fbxsdk::FbxAnimCurveDef::eInterpolationLinear);
                }
            }
            for (int p = 0; p < 3; p++)
                for (int c = 0; c < 3; c++)
                    if (curves[p][c]) curves[p][c]->KeyModifyEnd();
            if (fov_curve) fov_curve->KeyModifyEnd();
        }
    }

    fbxsdk::FbxMesh* make_mesh(const kam::FBX_Mesh& m, const std::string& name) {
        const kam::FBX_Vertices* v = m.vertices;
        if (!v || !v->positions.data || v->positions.count == 0 || v->positions.count > (uint64_t)INT32_MAX / 4)
            return nullptr;
        const int n = (int)v->positions.count;
        auto* mesh = fbxsdk::FbxMesh::Create(scene, name.c_str());
        mesh->InitControlPoints(n);
        for (int i = 0; i < n; i++) {
            const kam::Vec4& p = v->positions.data[i];
            mesh->SetControlPointAt(FbxVector4(p.v[0], p.v[1], p.v[2], 1.0), i);
        }
        for (uint64_t i = 0; m.indices.data && i + 2 < m.indices.count; i += 3) {
            const uint32_t a = m.indices.data[i], b = m.indices.data[i + 1], c = m.indices.data[i + 2];
            if (a >= (uint32_t)n || b >= (uint32_t)n || c >= (uint32_t)n) continue;
            mesh->BeginPolygon();
            mesh->AddPolygon((int)a);
            mesh->AddPolygon((int)b);
            mesh->AddPolygon((int)c);
            mesh->EndPolygon();
        }
        if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
        fbxsdk::FbxLayer* layer = mesh->GetLayer(0);
        auto per_point = [&](fbxsdk::FbxLayerElement* e) {
            e->SetMappingMode(fbxsdk::FbxLayerElement::eByControlPoint);
            e->SetReferenceMode(fbxsdk::FbxLayerElement::eDirect);
        };
        auto any = [](const kam::Vec4* items, uint64_t count) {
            for (uint64_t i = 0; i < count; i++)
                if (items[i].v[0] != 0 || items[i].v[1] != 0 || items[i].v[2] != 0 || items[i].v[3] != 0) return true;
            return false;
        };
        if (v->normals.data && v->normals.count == (uint64_t)n && any(v->normals.data, v->normals.count)) {
            auto* e = (fbxsdk::FbxLayerElementNormal*)layer->CreateLayerElementOfType(fbxsdk::FbxLayerElement::eNormal);
            per_point(e);
            for (int i = 0; i < n; i++) {
                const kam::Vec4& q = v->normals.data[i];
                e->GetDirectArray().Add(FbxVector4(q.v[0], q.v[1], q.v[2], 0));
            }
        }
        const kam::Slice<kam::Vec2>* uvs[4] = {&v->uv0, &v->uv1, &v->uv2, &v->uv3};
        for (int s = 0; s < 4; s++) {
            if (!uvs[s]->data || uvs[s]->count != (uint64_t)n) continue;
            while (mesh->GetLayerCount() <= s) mesh->CreateLayer();
            fbxsdk::FbxLayer* l = mesh->GetLayer(s);
            auto* e =
                (fbxsdk::FbxLayerElementUV*)l->CreateLayerElementOfType(fbxsdk::FbxLayerElement::eTextureDiffuse, true);
            per_point(e);
            e->SetName(s == 0 ? "UVMap" : ("UVMap" + std::to_string(s)).c_str());
            for (int i = 0; i < n; i++)
                e->GetDirectArray().Add(fbxsdk::FbxVector2(uvs[s]->data[i].v[0], uvs[s]->data[i].v[1]));
        }
        if (v->colors.data && v->colors.count == (uint64_t)n && any(v->colors.data, v->colors.count)) {
            auto* e = (fbxsdk::FbxLayerElementVertexColor*)layer->CreateLayerElementOfType(
                fbxsdk::FbxLayerElement::eVertexColor);
            per_point(e);
            for (int i = 0; i < n; i++) {
                const kam::Vec4& c = v->colors.data[i];
                e->GetDirectArray().Add(fbxsdk::FbxColor(c.v[0], c.v[1], c.v[2], c.v[3]));
            }
        }
        return mesh;
    }

    // Bone nodes under the root (parents first), a skin per skinned mesh with
    // a cluster per bone, and a bind pose.
    void add_skeleton(const kam::FBX_Model& model,
                      const std::vector<std::pair<FbxNode*, const kam::FBX_Mesh*>>& meshes) {
        const kam::FBX_Skeleton* sk = model.skeleton;
        if (!sk || !sk->bones.data || sk->bones.count == 0) return;
        const uint64_t count = sk->bones.count;
        std::vector<FbxNode*> nodes(count, nullptr);
        std::vector<FbxAMatrix> globals(count);
        for (uint64_t b = 0; b < count; b++) globals[b] = to_matrix(sk->bones.data[b].global_transform);
        // Parents before children; a parent reference that loops or points
        // outside the list puts the bone under the root.
        std::vector<int> parent(count, -1);
        for (uint64_t b = 0; b < count; b++) {
            const int32_t p = sk->bones.data[b].bone_ref;
            if (p >= 0 && (uint64_t)p < count && (uint64_t)p != b) parent[b] = p;
        }
        for (uint64_t b = 0; b < count; b++) {
            int steps = 0;
            for (int p = parent[b]; p >= 0 && steps <= (int)count; p = parent[(size_t)p]) steps++;
            if (steps > (int)count) parent[b] = -1;
        }
        // The bones hang under a plain node, as tools expect of an armature.
        FbxNode* armature = FbxNode::Create(scene, "Skeleton");
        armature->SetNodeAttribute(fbxsdk::FbxNull::Create(scene, "Skeleton"));
        scene->GetRootNode()->AddChild(armature);
        std::function<FbxNode*(uint64_t)> make = [&](uint64_t b) -> FbxNode* {
            if (nodes[b]) return nodes[b];
            FbxNode* up = parent[b] >= 0 ? make((uint64_t)parent[b]) : armature;
            auto* attribute = fbxsdk::FbxSkeleton::Create(scene, text(sk->bones.data[b].name, "Bone").c_str());
            attribute->SetSkeletonType(fbxsdk::FbxSkeleton::eLimbNode);
            FbxNode* node = FbxNode::Create(scene, text(sk->bones.data[b].name, "Bone").c_str());
            node->SetNodeAttribute(attribute);
            place(node, parent[b] >= 0 ? globals[(size_t)parent[b]].Inverse() * globals[b] : globals[b]);
            up->AddChild(node);
            nodes[b] = node;
            return node;
        };
        for (uint64_t b = 0; b < count; b++) make(b);
        auto* pose = fbxsdk::FbxPose::Create(scene, "BindPose");
        pose->SetIsBindPose(true);
        for (const auto& [node, m] : meshes) {
            const kam::FBX_Vertices* v = m->vertices;
            auto* mesh = fbxsdk::FbxCast<fbxsdk::FbxMesh>(node->GetNodeAttribute());
            if (!m->skinned || !mesh || !v->bone_weights.data || !v->bone_indices.data) continue;
            const uint64_t n = std::min(v->bone_weights.count, v->bone_indices.count);
            auto* skin = fbxsdk::FbxSkin::Create(scene, "");
            mesh->AddDeformer(skin);
            const FbxAMatrix at_bind = to_matrix(m->transform);
            pose->Add(node, at_bind);
            std::vector<fbxsdk::FbxCluster*> clusters(count, nullptr);
            for (uint64_t i = 0; i < n && i < (uint64_t)mesh->GetControlPointsCount(); i++)
                for (int k = 0; k < 4; k++) {
                    const uint32_t b = v->bone_indices.data[i].v[k];
                    const float w = v->bone_weights.data[i].v[k];
                    if (b >= count || !(w > 0)) continue;
                    if (!clusters[b]) {
                        clusters[b] = fbxsdk::FbxCluster::Create(scene, "");
                        clusters[b]->SetLink(nodes[b]);
                        clusters[b]->SetLinkMode(fbxsdk::FbxCluster::eNormalize);
                        // The bone's world at bind time from its inverse bind
                        // pose (mesh space into bone space).
                        clusters[b]->SetTransformMatrix(at_bind);
                        clusters[b]->SetTransformLinkMatrix(at_bind *
                                                            to_matrix(sk->bones.data[b].inv_bind_pose).Inverse());
                        skin->AddCluster(clusters[b]);
                        FbxAMatrix link;
                        clusters[b]->GetTransformLinkMatrix(link);
                        pose->Add(nodes[b], link);
                    }
                    clusters[b]->AddControlPointIndex((int)i, w);
                }
        }
        if (pose->GetCount() == 0) pose->Destroy();
        // Frame-major samples: every bone of frame 0, then of frame 1, ...
        for (uint64_t i = 0; i < sk->animations.count; i++) {
            const kam::FBX_Keyframe_Animation& k = sk->animations.data[i];
            if (k.id >= layers.size() || !k.frames.data) continue;
            const uint64_t frames = k.frames.count / count;
            for (uint64_t b = 0; b < count; b++) {
                std::vector<kam::FBX_Transform> local(frames);
                for (uint64_t f = 0; f < frames; f++) {
                    FbxAMatrix g = to_matrix(k.frames.data[f * count + b]);
                    if (parent[b] >= 0) g = to_matrix(k.frames.data[f * count + (uint64_t)parent[b]]).Inverse() * g;
                    local[f] = to_transform(g);
                }
                kam::FBX_Keyframe_Animation one{};
                one.id = k.id;
                one.frames = {local.data(), local.size()};
                animate(nodes[b], {&one, 1}, 1, false, nullptr);
            }
        }
    }

    void add_models() {
        for (uint64_t mi = 0; mi < source->models.count; mi++) {
            const kam::FBX_Model& model = source->models.data[mi];
            std::vector<std::pair<FbxNode*, const kam::FBX_Mesh*>> made;
            for (uint64_t i = 0; i < model.meshes.count; i++) {
                const kam::FBX_Mesh& m = model.meshes.data[i];
                const std::string name = text(m.name, "Mesh");
                fbxsdk::FbxMesh* mesh = make_mesh(m, name);
                if (!mesh) continue;
                FbxNode* node = FbxNode::Create(scene, text(m.node_name, name.c_str()).c_str());
                node->SetNodeAttribute(mesh);
                if (finite(m.transform)) place(node, to_matrix(m.transform));
                scene->GetRootNode()->AddChild(node);
                animate(node, m.keyframe_animations, 1, false, nullptr);
                made.emplace_back(node, &m);
            }
            add_skeleton(model, made);
        }
    }

    void add_cameras() {
        for (uint64_t i = 0; i < source->cameras.count; i++) {
            const kam::FBX_Camera& c = source->cameras.data[i];
            const std::string name = text(c.name, "Camera");
            auto* camera = fbxsdk::FbxCamera::Create(scene, name.c_str());
            if (c.film_dimensions[0] > 0) camera->SetApertureWidth(c.film_dimensions[0] / 25.4);
            if (c.film_dimensions[1] > 0) camera->SetApertureHeight(c.film_dimensions[1] / 25.4);
            fbxsdk::FbxProperty fov = camera->FindProperty("FieldOfView");
            if (std::isfinite(c.fov) && c.fov > 0) fov.Set(double(c.fov));
            if (std::isfinite(c.near_plane) && c.near_plane > 0) camera->SetNearPlane(c.near_plane);
            if (std::isfinite(c.far_plane) && c.far_plane > 0) camera->SetFarPlane(c.far_plane);
            FbxNode* node = FbxNode::Create(scene, name.c_str());
            node->SetNodeAttribute(camera);
            if (finite(c.global_transform)) place(node, camera_node_matrix(c.global_transform));
            scene->GetRootNode()->AddChild(node);
            fov.ModifyFlag(fbxsdk::FbxPropertyFlags::eAnimatable, true);
            animate(node, c.keyframe_animations, 2, true, &fov);
        }
    }

    void add_lights() {
        for (uint64_t i = 0; i < source->lights.count; i++) {
            const kam::FBX_Light& l = source->lights.data[i];
            const std::string name = text(l.name, "Light");
            auto* light = fbxsdk::FbxLight::Create(scene, name.c_str());
            light->FindProperty("Color").Set(fbxsdk::FbxDouble3(l.color.v[0], l.color.v[1], l.color.v[2]));
            light->Intensity.Set(double(l.intensity) * 100.0);
            light->LightType.Set(l.light_type == 1   ? fbxsdk::FbxLight::eDirectional
                                 : l.light_type == 2 ? fbxsdk::FbxLight::eSpot
                                                     : fbxsdk::FbxLight::ePoint);
            light->InnerAngle.Set(double(l.inner_angle));
            light->OuterAngle.Set(double(l.outer_angle));
            FbxNode* node = FbxNode::Create(scene, name.c_str());
            node->SetNodeAttribute(light);
            kam::FBX_Transform t;
            t.translation = l.position;
            t.rotation = l.rotation;
            if (finite(t)) place(node, to_matrix(t));
            scene->GetRootNode()->AddChild(node);
            animate(node, l.keyframe_animations, 1, false, nullptr);
        }
    }
};

}  // namespace

Export_Result export_scene(const kam::FBX_Scene* scene, const Export_Options& options) {
    Export_Result result;
    if (!scene) {
        result.error = "there is no scene to export";
        return result;
    }
    std::lock_guard<std::mutex> hold(sdk_lock());
    Exporter e;
    e.manager = fbxsdk::FbxManager::Create();
    e.scene = fbxsdk::FbxScene::Create(e.manager, "export");
    e.source = scene;
    e.set_up_scene();
    e.add_models();
    e.add_cameras();
    e.add_lights();
    {
        fbxsdk::FbxIOSettings settings(*e.manager->GetIOPluginRegistry());
        const bool protect = !options.password.empty();
        if (protect) {
            settings.SetBoolProp("Export|AdvOptGrp|Fbx|Password_Enable", true);
            settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", options.password.c_str());
        }
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", options.compress_arrays);
        // The FBX 7 writer's sub-formats: binary, text, encrypted.
        const int format = protect ? 2 : options.ascii ? 1 : 0;
        Memory_Write_Stream out;
        fbxsdk::FbxExporter* exporter = fbxsdk::FbxExporter::Create(e.manager, "");
        exporter->SetFileExportVersion(options.version.c_str());
        if (protect && options.ascii)
            result.error = "a text FBX file cannot be protected by a password";
        else if (exporter->Initialize(&out, nullptr, format, &settings) && exporter->Export(e.scene))
            result.bytes = std::move(out.Bytes());
        else
            result.error = exporter->GetStatus().GetErrorString();
        exporter->Destroy();
    }
    e.manager->Destroy();
    result.ok = result.error.empty();
    return result;
}

namespace {

bool write_fbx(kam::Context*, kio::Stream* dst, void* data, uint64_t) {
    kam::assert_traits(get_type_traits());
    auto* record = static_cast<kam::Scene_Export*>(data);
    if (!record) return false;
    Export_Result r = export_scene(&record->scene);
    if (!r.ok) return false;
    const kio::Count_Result w = kio::stream_write_at(dst, r.bytes.data(), r.bytes.size(), 0);
    return w.ok && w.count == r.bytes.size();
}

}  // namespace

bool register_writer(kam::Context* ctx) {
    if (!ctx) return false;
    for (kam::Writer& w : ctx->writers) {
        if (w.name == "FBX") {
            w.write = write_fbx;
            w.clone = kam::scene_hand_over;
            w.free = kam::fbx_export_free;
            return true;
        }
    }
    return kam::register_writer_unlocked(ctx,
                                         kam::Writer{"FBX", write_fbx, kam::scene_hand_over, kam::fbx_export_free});
}

}  // namespace fbxbridge
