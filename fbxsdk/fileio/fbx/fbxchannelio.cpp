#include "fbxsdk/fileio/fbx/fbxchannelio.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <type_traits>

#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"
#include "fbxsdk/fileio/fbx/fbxthumbnailio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/scene/animation/fbxmatrix.h"

namespace fbxsdk {

namespace {

// Plain value lists (the older layouts' arrays) against typed arrays.
bool IsPlainList(FbxIOFieldInstance* inst, bool binary) {
    if (!inst || inst->GetValueCount() == 0) return true;
    const char t = inst->GetValueType(0);
    if (t == 'a') return false;
    return !(binary && (t == 'd' || t == 'f' || t == 'i' || t == 'l' || t == 'b'));
}

int ToInt(double v) { return v >= -2147483648.0 && v <= 2147483647.0 ? (int)v : -1; }

}  // namespace

namespace {

// A binary array of whatever element type the file stored, converted (an
// ASCII array converts itself).
template <class T> void ReadTypedArray(FbxIO& io, FbxIOFieldInstance* inst, std::vector<T>& out) {
    const char t = io.IsBinary() ? inst->GetValueType(inst->value_cursor) : 'a';
    auto copy = [&](const auto& a) {
        if (!a.data || a.count <= 0) return;
        out.reserve((size_t)a.count);
        for (int k = 0; k < a.count; k++) {
            if constexpr (std::is_same_v<T, int>)
                out.push_back(ToInt((double)a.data[k]));
            else
                out.push_back((T)a.data[k]);
        }
    };
    switch (t) {
    case 'f': copy(io.FieldReadArrayF()); break;
    case 'i': copy(io.FieldReadArrayI()); break;
    case 'l': copy(io.FieldReadArrayLL()); break;
    case 'b': copy(io.FieldReadArrayB()); break;
    case 'd': copy(io.FieldReadArrayD()); break;
    default:
        if constexpr (std::is_same_v<T, double>)
            copy(io.FieldReadArrayD());
        else
            copy(io.FieldReadArrayI());
    }
}

template <class T> bool ReadFieldValues(FbxIO& io, const char* field, std::vector<T>& out) {
    out.clear();
    if (!io.FieldReadBegin(field)) return false;
    FbxIOFieldInstance* inst = io.FieldGetCurrentInstance();
    if (IsPlainList(inst, io.IsBinary())) {
        for (int k = 0; inst && k < inst->GetValueCount(); k++) {
            const double v = io.FieldReadD();
            if constexpr (std::is_same_v<T, int>)
                out.push_back(ToInt(v));
            else
                out.push_back((T)v);
        }
    } else {
        ReadTypedArray(io, inst, out);
    }
    io.FieldReadEnd();
    return true;
}

}  // namespace

const char* FbxLayerElementFieldName(int type) {
    static const char* const names[] = {"LayerElementNormal",
                                        "LayerElementBinormal",
                                        "LayerElementTangent",
                                        "LayerElementMaterial",
                                        "LayerElementPolygonGroup",
                                        "LayerElementUV",
                                        "LayerElementColor",
                                        "LayerElementSmoothing",
                                        "LayerElementVertexCrease",
                                        "LayerElementEdgeCrease",
                                        "LayerElementHole",
                                        "LayerElementUserData",
                                        "LayerElementVisibility",
                                        "LayerElementUV",
                                        "LayerElementDiffuseFactorUV",
                                        "LayerElementEmissiveUV",
                                        "LayerElementEmissiveFactorUV",
                                        "LayerElementAmbientUV",
                                        "LayerElementAmbientFactorUV",
                                        "LayerElementSpecularUV",
                                        "LayerElementSpecularFactorUV",
                                        "LayerElementShininessUV",
                                        "LayerElementNormalMapUV",
                                        "LayerElementBumpUV",
                                        "LayerElementTransparentUV",
                                        "LayerElementTransparencyFactorUV",
                                        "LayerElementReflectionUV",
                                        "LayerElementReflectionFactorUV",
                                        "LayerElementDisplacementUV",
                                        "LayerElementVectorDisplacementUV"};
    return type >= FbxLayerElement::eNormal && type <= FbxLayerElement::eTextureDisplacementVector ? names[type - 1]
                                                                                                   : nullptr;
}

const char* FbxLayerTextureFieldName(int type) {
    static const char* const names[] = {"LayerElementTexture",
                                        "LayerElementDiffuseFactorTextures",
                                        "LayerElementEmissive_Textures",
                                        "LayerElementEmissiveFactorTextures",
                                        "LayerElementAmbientTextures",
                                        "LayerElementAmbientFactorTextures",
                                        "LayerElementSpecularTextures",
                                        "LayerElementSpecularFactorTextures",
                                        "LayerElementShininessTextures",
                                        "LayerElementNormalMapTextures",
                                        "LayerElementBumpTextures",
                                        "LayerElementTransparentTextures",
                                        "LayerElementTransparencyFactorTextures",
                                        "LayerElementReflectionTextures",
                                        "LayerElementReflectionFactorTextures",
                                        "LayerElementDisplacementTextures",
                                        "LayerElementVectorDisplacementTextures"};
    return type >= FbxLayerElement::eTextureDiffuse && type <= FbxLayerElement::eTextureDisplacementVector
               ? names[type - FbxLayerElement::eTextureDiffuse]
               : nullptr;
}

bool FbxReadFieldDoubles(FbxIO& io, const char* field, std::vector<double>& out) {
    return ReadFieldValues(io, field, out);
}

bool FbxReadFieldInts(FbxIO& io, const char* field, std::vector<int>& out) { return ReadFieldValues(io, field, out); }

bool FbxReadFieldBools(FbxIO& io, const char* field, std::vector<bool>& out) {
    std::vector<double> v;
    out.clear();
    if (!ReadFieldValues(io, field, v)) return false;
    out.reserve(v.size());
    for (double x : v) out.push_back(x != 0);
    return true;
}

// A binary array of doubles goes straight from the field layer's values
// into the points, without a copy of its own between them.
int FbxFieldReading::ReadControlPoints(FbxLayerContainer& geometry) {
    int not_finite = 0;
    auto fill = [&](const double* values, size_t count) {
        const int points = (int)(count / 3);
        geometry.InitControlPoints(points);
        for (int i = 0; i < points; i++) {
            double xyz[3];
            for (int c = 0; c < 3; c++) {
                xyz[c] = values[(size_t)i * 3 + (size_t)c];
                if (!std::isfinite(xyz[c])) {
                    xyz[c] = 0;
                    not_finite++;
                }
            }
            geometry.SetControlPointAt(FbxVector4(xyz[0], xyz[1], xyz[2], 0.0), i);
        }
    };
    if (!io->FieldReadBegin("Vertices")) return 0;
    FbxIOFieldInstance* inst = io->FieldGetCurrentInstance();
    if (io->IsBinary() && !IsPlainList(inst, true) && inst->GetValueType(inst->value_cursor) == 'd') {
        const FbxIOArray<double> array = io->FieldReadArrayD();
        fill(array.data, array.data && array.count > 0 ? (size_t)array.count : 0);
        io->FieldReadEnd();
        return not_finite;
    }
    std::vector<double> vertices;
    if (IsPlainList(inst, io->IsBinary()))
        for (int k = 0; inst && k < inst->GetValueCount(); k++) vertices.push_back(io->FieldReadD());
    else
        ReadTypedArray(*io, inst, vertices);
    io->FieldReadEnd();
    fill(vertices.data(), vertices.size());
    return not_finite;
}

bool FbxFieldReading::ReadPolygons(int points, std::vector<std::vector<int>>& polygons, BadIndex bad,
                                   PolygonsRead* read) {
    PolygonsRead own;
    PolygonsRead& r = read ? *read : own;
    std::vector<int> polygon_vertices;
    ReadInts("PolygonVertexIndex", polygon_vertices);
    polygons.reserve(polygon_vertices.size() / 3);
    bool open = false;
    for (int v : polygon_vertices) {
        const bool last = v < 0;
        const int index = last ? ~v : v;
        if (index >= points) {
            r.outside++;
            if (bad == BadIndex::Stop) return false;
            if (bad == BadIndex::Skip) {
                if (last) open = false;
                continue;
            }
        }
        if (!open) polygons.emplace_back();
        open = !last;
        polygons.back().push_back(index);
    }
    r.open_end = open;
    return true;
}

bool FbxReadSceneInfo(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties) {
    return FbxReadSceneInfo(io, scene, properties, [&]() { return FbxReadThumbnailRecord(io, scene, properties); });
}

bool FbxReadSceneInfo(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties,
                      const std::function<FbxThumbnail*()>& thumbnail) {
    bool read = false;
    FbxEachBlock(io, "SceneInfo", [&](const std::string&) {
        read = FbxReadSceneInfoRecord(io, scene, properties, thumbnail) || read;
        return true;
    });
    return read;
}

bool FbxReadSceneInfoRecord(FbxIO& io, FbxScene& scene, const std::function<void(FbxObject&)>& properties,
                            const std::function<FbxThumbnail*()>& thumbnail) {
    const char* type = io.FieldReadC("Type", "");
    return FbxReadSceneInfoContent(io, scene, type ? type : "", properties, thumbnail) != nullptr;
}

FbxDocumentInfo* FbxReadSceneInfoContent(FbxIO& io, FbxScene& scene, const std::string& type,
                                         const std::function<void(FbxObject&)>& properties,
                                         const std::function<FbxThumbnail*()>& thumbnail) {
    {
        if (strcasecmp(type.c_str(), "UserData") != 0) return nullptr;
        // The file's information replaces what the scene held.
        FbxDocumentInfo* info = scene.GetFbxManager() ? FbxDocumentInfo::Create(scene.GetFbxManager(), "") : nullptr;
        if (!info) return nullptr;
        // A file may hold its information twice (and a take its picture):
        // the picture read before goes with the information it replaces.
        if (FbxDocumentInfo* old = scene.GetDocumentInfo())
            if (FbxThumbnail* picture = old->GetSceneThumbnail()) {
                old->SetSceneThumbnail(nullptr);
                picture->Destroy();
            }
        scene.SetDocumentInfo(info);
        info->SetSceneThumbnail(thumbnail());
        FbxEachBlock(io, "MetaData", [&](const std::string&) {
            const struct {
                const char* field;
                FbxDocumentInfoText& property;
            } strings[] = {{"Title", info->Title},       {"Subject", info->Subject},   {"Author", info->Author},
                           {"Keywords", info->Keywords}, {"Revision", info->Revision}, {"Comment", info->Comment}};
            for (const auto& s : strings) s.property.Set(FbxString(io.FieldReadC(s.field, "")));
            return true;
        });
        if (properties) properties(*info);
        return info;
    }
}

void FbxWriteSceneInfo(FbxIOBinaryWriter& w, FbxDocumentInfo* info, bool type_value,
                       const std::function<void(FbxObject&)>& properties, bool byte_image) {
    if (!info) return;
    auto field = [&](const char* name, const char* value) {
        w.BeginRecord(name);
        w.ValueS(value);
        w.EndRecord(false);
    };
    w.BeginRecord("SceneInfo");
    w.ValueS("SceneInfo::GlobalInfo");
    if (type_value) w.ValueS("UserData");
    field("Type", "UserData");
    w.BeginRecord("Version");
    w.ValueI(100);
    w.EndRecord(false);
    if (FbxThumbnail* thumbnail = info->GetSceneThumbnail())
        FbxWriteThumbnailRecord(w, thumbnail, byte_image, [&]() {
            if (properties) properties(*thumbnail);
        });
    w.BeginRecord("MetaData");
    w.BeginRecord("Version");
    w.ValueI(100);
    w.EndRecord(false);
    field("Title", info->Title.Get().Buffer());
    field("Subject", info->Subject.Get().Buffer());
    field("Author", info->Author.Get().Buffer());
    field("Keywords", info->Keywords.Get().Buffer());
    field("Revision", info->Revision.Get().Buffer());
    field("Comment", info->Comment.Get().Buffer());
    w.EndRecord(true);
    if (properties) properties(*info);
    w.EndRecord(true);
}

FbxPatch::EType FbxFieldReading::ReadPatchType() { return (FbxPatch::EType)ParsePatchType(io->FieldReadC()); }

bool FbxFieldReading::ReadPatch(FbxPatch& patch) {
    // Each field the record gives sets its values, those it lacks as 0; a
    // field the record lacks leaves the patch's values.
    FbxPatch::EType u_type = FbxPatch::eLinear, v_type = FbxPatch::eLinear;
    if (io->FieldReadBegin("PatchType")) {
        u_type = ReadPatchType();
        v_type = ReadPatchType();
        io->FieldReadEnd();
    }
    std::vector<int> v;
    const auto at = [&](size_t k) { return k < v.size() ? v[k] : 0; };
    if (ReadInts("Dimensions", v)) {
        // A grid past a million points is no patch any file holds.
        if ((int64_t)at(0) * at(1) > (1 << 20))
            return Check(false, "[Patch] Bad number of elements in array (Dimensions)");
        patch.InitControlPoints(at(0), u_type, at(1), v_type);
    }
    if (ReadInts("SurfaceDisplay", v)) {
        patch.SetSurfaceMode(at(0));
        patch.SetStep(at(1), at(2));
    }
    if (ReadInts("Step", v)) patch.SetStep(at(0), at(1));
    if (ReadInts("Closed", v)) patch.SetClosed(at(0) != 0, at(1) != 0);
    if (ReadInts("UCapped", v)) patch.SetUCapped(at(0) != 0, at(1) != 0);
    if (ReadInts("VCapped", v)) patch.SetVCapped(at(0) != 0, at(1) != 0);
    std::vector<double> points;
    if (!ReadDoubles("Points", points)) return true;
    const auto coordinate = [&](size_t k) { return k < points.size() ? points[k] : 0.0; };
    for (int i = 0; i < patch.GetControlPointsCount(); i++) {
        const size_t k = (size_t)i * 3;
        patch.SetControlPointAt(FbxVector4(coordinate(k), coordinate(k + 1), coordinate(k + 2), 1.0), i);
    }
    return true;
}

bool FbxFieldReading::ReadLinkCluster(FbxCluster& cluster, int points) {
    std::vector<int> indices;
    std::vector<double> weights;
    ReadInts("Indexes", indices);
    ReadDoubles("Weights", weights);
    // "Indexes" says how many pairs there are; a weight the list lacks is 0
    // and weights past the indices are not read. An index that names no
    // control point of the geometry is left out with its weight.
    for (size_t i = 0; i < indices.size(); i++) {
        if (indices[i] < 0 || indices[i] >= points) continue;
        cluster.AddControlPointIndex(indices[i], i < weights.size() ? weights[i] : 0.0);
    }
    // A link without a mode normalizes (a new cluster adds).
    cluster.SetLinkMode(FbxCluster::eNormalize);
    const std::string mode = ReadString("Mode", "");
    if (strcasecmp(mode.c_str(), "Additive") == 0) cluster.SetLinkMode(FbxCluster::eAdditive);
    if (strcasecmp(mode.c_str(), "Total1") == 0) cluster.SetLinkMode(FbxCluster::eTotalOne);
    if (io->FieldReadBegin("UserData")) {
        const std::string id = io->FieldReadGetCount() > 0 ? io->FieldReadC() : "";
        const std::string data = io->FieldReadGetCount() > 1 ? io->FieldReadC() : "";
        cluster.SetUserData(id.c_str(), data.c_str());
        io->FieldReadEnd();
    }
    // The file's transform is relative to the link's: the mesh transform is
    // their whole 4x4 product. A missing matrix is the identity.
    FbxAMatrix relative, transform_link, parent;
    ReadMatrix("Transform", relative);
    ReadMatrix("TransformLink", transform_link);
    const FbxMatrix product = FbxMatrix(transform_link) * FbxMatrix(relative);
    FbxAMatrix transform;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) transform.mData[y][x] = product.Get(y, x);
    cluster.SetTransformMatrix(transform);
    cluster.SetTransformLinkMatrix(transform_link);
    // The associate model by its name as the file gives it; its matrix is
    // relative to the link too, as the cluster keeps both: the product of
    // their affine forms.
    if (io->FieldReadBegin("AssociateModel")) {
        if (io->FieldReadGetCount() > 0) cluster.SetAssociateModelName(io->FieldReadC());
        if (io->FieldReadBlockBegin()) {
            FbxAMatrix associate;
            if (ReadMatrix("Transform", associate)) {
                cluster.SetTransformAssociateModelMatrix(associate);
                FbxAMatrix link, own;
                cluster.GetTransformLinkMatrix(link);
                cluster.GetTransformAssociateModelMatrix(own);
                cluster.SetTransformAssociateModelMatrix(link * own);
            }
            io->FieldReadBlockEnd();
        }
        io->FieldReadEnd();
    }
    if (ReadMatrix("TransformParent", parent)) cluster.SetTransformParentMatrix(parent);
    return true;
}

FbxProperty FbxTransformChannelProperty(FbxNode& node, const std::string& group) {
    if (group == "T") return node.LclTranslation;
    if (group == "R") return node.LclRotation;
    if (group == "S") return node.LclScaling;
    return FbxProperty();
}

void FbxReadTakeSpans(FbxIO& io, FbxAnimStack& stack) {
    auto time = [&]() {
        return FbxTime(io.UsesLegacyTicks() ? FbxTimeFromLegacyTicks(io.FieldReadLL()) : io.FieldReadLL());
    };
    if (io.FieldReadBegin("LocalTime")) {
        if (io.FieldReadGetCount() >= 2) {
            const FbxTime start = time(), stop = time();
            stack.SetLocalTimeSpan(FbxTimeSpan(start, stop));
        }
        io.FieldReadEnd();
    }
    if (io.FieldReadBegin("ReferenceTime")) {
        if (io.FieldReadGetCount() >= 2) {
            const FbxTime start = time(), stop = time();
            stack.ReferenceStart.Set(start);
            stack.ReferenceStop.Set(stop);
        }
        io.FieldReadEnd();
    }
    const char* comments = io.FieldReadC("Comments", "");
    if (comments && *comments) stack.Description.Set(FbxString(comments));
}

bool FbxReadAxisCurve(FbxIO& io, FbxScene& scene, FbxProperty& p, FbxAnimLayer& layer, const std::string& axis,
                      std::string& error) {
    if (io.FieldGetInstanceCount("KeyCount") == 0 && io.FieldGetInstanceCount("Key") == 0) return true;
    FbxStatus curve_status;
    KFCurve* kf = KFCurveRetrieveNew(io, false, false, &curve_status);
    if (!kf) {
        error = curve_status.Error() ? curve_status.GetErrorString() : "[Take] Unreadable curve";
        return false;
    }
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimCurveNode* node = p.GetCurveNode(&layer, true);
    auto* curve = node ? FbxCast<FbxAnimCurveKFCurve>(FbxAnimCurve::Create(&scene, "")) : nullptr;
    if (curve) {
        curve->TakeKeys(*kf);
        if (!node->ConnectToChannel(curve, axis.c_str())) curve->Destroy();
    }
    kf->Destroy();
    return true;
}

bool FbxHasTransformCurves(FbxNode& node, FbxAnimLayer* layer) {
    if (!layer) return false;
    for (const char* group : {"T", "R", "S"})
        if (FbxTransformChannelProperty(node, group).GetCurveNode(layer, false)) return true;
    return false;
}

namespace {

bool IsTransformProperty(const FbxProperty& p) {
    const FbxString name = p.GetName();
    return name == "Lcl Translation" || name == "Lcl Rotation" || name == "Lcl Scaling";
}

// The properties with curves in the layer, other than the transform's, of
// the node's attribute and of the node; and its blend-shape weights.
struct TakeTargets {
    std::vector<FbxProperty> properties;
    std::vector<std::pair<std::string, FbxProperty>> weights;  // target shape name, DeformPercent
};

TakeTargets CollectTakeTargets(FbxNode& node, FbxAnimLayer& layer) {
    TakeTargets t;
    if (auto* g = FbxCast<FbxGeometry>(node.GetNodeAttribute()))
        if (g->GetDeformerCount(FbxDeformer::eBlendShape) > 0)
            if (auto* blend = FbxCast<FbxBlendShape>(g->GetDeformer(0, FbxDeformer::eBlendShape)))
                for (int i = 0; i < blend->GetBlendShapeChannelCount(); i++) {
                    FbxBlendShapeChannel* ch = blend->GetBlendShapeChannel(i);
                    FbxProperty weight = ch ? FbxProperty(ch->DeformPercent) : FbxProperty();
                    if (ch && ch->GetTargetShapeCount() > 0 && weight.GetCurveNode(&layer, false))
                        t.weights.emplace_back(ch->GetTargetShape(0)->GetName(), weight);
                }
    // A property named after a weighted shape is the older files' copy of
    // its weight: the weight's channel stands for both.
    auto is_weight = [&](const FbxProperty& p) {
        for (const auto& w : t.weights)
            if (p.GetName() == w.first.c_str()) return true;
        return false;
    };
    for (FbxObject* o : {(FbxObject*)node.GetNodeAttribute(), (FbxObject*)&node}) {
        if (!o) continue;
        for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p))
            if (!IsTransformProperty(p) && !is_weight(p) && p.GetCurveNode(&layer, false)) t.properties.push_back(p);
    }
    return t;
}

// The take's time-warp set of the stack a layer belongs to.
FbxSet* TakeTimeWarpSet(FbxScene& scene, FbxAnimLayer& layer) {
    FbxAnimStack* stack = layer.GetDstObject<FbxAnimStack>();
    return stack ? scene.GetTakeTimeWarpSet(stack->GetName()) : nullptr;
}

// The id of the take's warp that a curve node runs through, the way the
// older layouts link channel trees to their warps: a node per warp of the
// take, and the channel's node linked to one of them.
int LinkedTimeWarpId(FbxAnimCurveNode* cn, FbxAnimLayer& layer) {
    FbxScene* scene = cn ? cn->GetScene() : nullptr;
    FbxSet* curves = scene && cn->GetSrcObject<FbxAnimCurve>() ? TakeTimeWarpSet(*scene, layer) : nullptr;
    if (!curves || curves->GetCount() == 0) return 0;
    FbxSet warps;
    std::vector<KFCurveNode*> made;
    for (int i = 0; i < curves->GetCount(); i++) {
        uintptr_t id = 0;
        curves->GetFromIndex(i, &id);
        KFCurveNode* warp = KFCurveNode::CreateByTypeName("", "TimeWarp", "TimeWarp");
        warp->IncReferenceCount();
        warps.Add(id, warp);
        made.push_back(warp);
    }
    KFCurveNode* channel = KFCurveNode::CreateByTypeName("", cn->GetName(), "");
    KFCurveNode::LinkTimeWarp(cn, channel, &warps);
    int found = 0;
    for (int i = 0; i < warps.GetCount() && !found; i++) {
        uintptr_t id = 0;
        if (warps.GetFromIndex(i, &id) == channel->GetTimeWarp()) found = (int)id;
    }
    channel->SetTimeWarp(nullptr);
    channel->Destroy();
    for (KFCurveNode* warp : made) warp->Release();
    return found;
}

// A channel field named after what it animates, inside the field being
// written (its block opened when the field still took values).
void BeginChannel(FbxIO& io, const char* name) {
    if (io.FieldWriteTakesValues()) io.FieldWriteBlockBegin();
    io.FieldWriteBegin("Channel");
    io.FieldWriteC(name ? name : "");
}

void WriteTimeWarpId(FbxIO& io, FbxAnimCurveNode* cn, FbxAnimLayer& layer) {
    if (const int id = LinkedTimeWarpId(cn, layer)) io.FieldWriteI("TimeWarpID", id);
}

// A channel's keys, in the key layout asked, or its default value when it
// has none.
void WriteChannelKeys(FbxIO& io, KFCurve* kf, int key_version, double value) {
    if (kf && kf->KeyGetCount() > 0) {
        if (io.FieldWriteTakesValues()) io.FieldWriteBlockBegin();
        kf->FbxStore(*io.GetWriter(), false, false, key_version, true);
    } else {
        io.FieldWriteD("Default", value);
    }
}

// One property's channel: its curve in the block itself for one value,
// sub-channels named after the curve node's channels for more.
void WritePropertyChannel(FbxIO& io, const char* name, FbxProperty p, FbxAnimLayer& layer, int key_version,
                          bool warp_ids) {
    FbxAnimCurveNode* cn = p.GetCurveNode(&layer, false);
    if (!cn) return;
    auto curve_or_default = [&](unsigned c) {
        FbxAnimCurve* curve = cn->GetCurveCount(c) > 0 ? cn->GetCurve(c) : nullptr;
        WriteChannelKeys(io, curve ? curve->GetKFCurve() : nullptr, key_version, cn->GetChannelValue<double>(c, 0.0));
    };
    BeginChannel(io, name);
    io.FieldWriteBlockBegin();
    if (warp_ids) WriteTimeWarpId(io, cn, layer);
    if (cn->GetChannelsCount() == 1) {
        curve_or_default(0);
    } else {
        for (unsigned c = 0; c < cn->GetChannelsCount(); c++) {
            BeginChannel(io, cn->GetChannelName((int)c));
            io.FieldWriteBlockBegin();
            curve_or_default(c);
            io.FieldWriteEnd(true);
        }
    }
    io.FieldWriteEnd(true);
}

}  // namespace

void FbxWriteTakeModelChannels(FbxIO& io, FbxNode& node, FbxAnimLayer& layer, int key_version, bool warp_ids) {
    if (FbxHasTransformCurves(node, &layer)) FbxWriteTransformChannels(io, node, &layer, key_version, warp_ids);
    const TakeTargets t = CollectTakeTargets(node, layer);
    for (const FbxProperty& p : t.properties)
        WritePropertyChannel(io, p.GetName().Buffer(), p, layer, key_version, warp_ids);
    for (const auto& [shape, weight] : t.weights)
        WritePropertyChannel(io, shape.c_str(), weight, layer, key_version, warp_ids);
}

// The older layouts' link from a channel tree to its take's warp.
void KFCurveNode::LinkTimeWarp(FbxObject* curve_node, KFCurveNode* node, FbxSet* time_warps) {
    FbxAnimCurve* curve = curve_node && node && time_warps ? curve_node->GetSrcObject<FbxAnimCurve>() : nullptr;
    FbxAnimLayer* layer = curve ? curve_node->GetDstObject<FbxAnimLayer>() : nullptr;
    FbxAnimStack* stack = layer ? layer->GetDstObject<FbxAnimStack>() : nullptr;
    FbxScene* scene = stack ? curve_node->GetScene() : nullptr;
    FbxSet* curves = scene ? scene->GetTakeTimeWarpSet(stack->GetName()) : nullptr;
    for (int i = 0; curves && i < curves->GetCount(); i++) {
        uintptr_t id = 0;
        if (curves->GetFromIndex(i, &id) != curve) continue;
        if (auto* warp = static_cast<KFCurveNode*>(time_warps->Get(id))) node->SetTimeWarp(warp);
        return;
    }
}

namespace {

// The property a take channel other than "Transform" animates: a
// blend-shape weight named after its target shape, else a property of the
// node's attribute or of the node; transform properties are not taken.
FbxProperty TakeChannelProperty(FbxNode& node, const std::string& name) {
    FbxProperty p;
    if (auto* g = FbxCast<FbxGeometry>(node.GetNodeAttribute()))
        if (g->GetDeformerCount(FbxDeformer::eBlendShape) > 0)
            if (auto* blend = FbxCast<FbxBlendShape>(g->GetDeformer(0, FbxDeformer::eBlendShape)))
                for (int i = 0; i < blend->GetBlendShapeChannelCount() && !p.IsValid(); i++) {
                    FbxBlendShapeChannel* ch = blend->GetBlendShapeChannel(i);
                    if (ch && ch->GetTargetShapeCount() > 0 && name == ch->GetTargetShape(0)->GetName())
                        p = ch->DeformPercent;
                }
    if (!p.IsValid() && node.GetNodeAttribute()) p = node.GetNodeAttribute()->FindProperty(name.c_str());
    if (!p.IsValid()) p = node.FindProperty(name.c_str());
    if (p.IsValid() && IsTransformProperty(p)) return FbxProperty();
    return p;
}

// The keys of a channel node become a curve of the property's curve node
// in the layer, on the named channel; the channel's default becomes the
// curve node's value of that channel, keys or not.
void TakeChannelCurve(FbxScene& scene, FbxProperty& p, FbxAnimLayer& layer, const KFCurveNode* channel,
                      const char* name) {
    const KFCurve* kf = channel ? channel->FCurveGet() : nullptr;
    if (!kf) return;
    const bool keys = kf->KeyGetCount() > 0;
    if (!keys && !p.GetFlag(FbxPropertyFlags::eAnimatable)) return;
    p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimCurveNode* node = p.GetCurveNode(&layer, true);
    if (node) {
        int index = node->GetChannelIndex(name);
        if (index < 0 && node->GetChannelsCount() == 1) index = 0;
        if (index >= 0) node->SetChannelValue((unsigned)index, kf->GetValue());
    }
    if (!keys) return;
    auto* curve = node ? FbxCast<FbxAnimCurveKFCurve>(FbxAnimCurve::Create(&scene, "")) : nullptr;
    if (!curve) return;
    curve->TakeKeys(*kf);
    if (!node->ConnectToChannel(curve, name)) curve->Destroy();
}

// A channel that runs through one of the take's warps gets the warp's curve
// (the take's time-warp set holds it under the warp's id) as a source of its
// curve node. Layers merged on import were sampled through the warp already.
void LinkTakeTimeWarp(FbxScene& scene, FbxProperty& p, FbxAnimLayer& layer, const KFCurveNode& tree, bool merged) {
    const KFCurveNode* warped = &tree;
    if (!warped->GetTimeWarp())
        for (int i = 0; i < tree.GetCount() && !warped->GetTimeWarp(); i++) warped = tree.Get(i);
    KFCurveNode* warp = warped->GetTimeWarp();
    if (!warp || merged) return;
    const int id = KFCurveNode::FindTimeWarpId(warp);
    FbxSet* set = id > 0 ? TakeTimeWarpSet(scene, layer) : nullptr;
    auto* curve = set ? static_cast<FbxAnimCurve*>(set->Get((uintptr_t)id)) : nullptr;
    FbxAnimCurveNode* node = curve ? p.GetCurveNode(&layer, true) : nullptr;
    if (node && !node->IsConnectedSrcObject(curve)) node->ConnectSrcObject(curve);
}

// One property's channel tree: with merging, its layers are flattened into
// the base first and the result goes through the key reducer; then the
// channel's own keys (one value) or its sub-channels' keys (several) become
// the property's curves.
void TakePropertyTree(FbxScene& scene, FbxProperty& p, FbxAnimLayer& layer, KFCurveNode& tree, bool merge_layers,
                      FbxObject& target) {
    // The target's own layers (a node's: its attribute's too) go to its
    // curve nodes, merged once its channels are read; a shape channel's are
    // merged here.
    FbxObject* owner = p.GetFbxObject();
    FbxNode* target_node = FbxCast<FbxNode>(&target);
    const bool own = owner == &target || (target_node && owner == target_node->GetNodeAttribute());
    const bool merged = merge_layers && !own && tree.MergeLayersOnImport();
    if (FbxAnimComponentCount(p.GetPropertyDataType().GetType()) <= 1) {
        TakeChannelCurve(scene, p, layer, &tree, p.GetName().Buffer());
    } else {
        for (int i = 0; i < tree.GetCount(); i++)
            TakeChannelCurve(scene, p, layer, tree.Get(i), tree.Get(i)->GetName());
    }
    LinkTakeTimeWarp(scene, p, layer, tree, merge_layers && (merged || (own && tree.GetNextLayer())));
    if (merge_layers && own) FbxGiveCurveNodeLayers(p, layer, tree);
    FbxAnimCurveNode* node = merged ? p.GetCurveNode(&layer, false) : nullptr;
    if (node && KFCurveNode::GetMergeReduceKeys()) {
        FbxAnimCurveFilterConstantKeyReducer reducer;
        reducer.ApplyToCurveNode(*node);
    }
}

// FBX 5 takes: a property's channel tree gives it a curve node in the
// layer, keys or not (an animatable property's), and the defaults of the
// tree become its value: one per channel of its curve node (by the
// channel's name), of its type's components without one (in order), in the
// form of that many doubles. A tree without channels gives its own default,
// and its keys go to the first channel of a property of several. A default
// is a key store's float: a value it equals at that precision stays as it
// is. A channel with keys keeps the property's value: its store's default
// is the curve's own, which curves read from other files do not keep equal
// to the property (a model's rest pose would move on every round trip).
void TakeChannelDefaults(FbxScene& scene, FbxProperty& p, FbxAnimLayer& layer, const KFCurveNode& tree) {
    auto take = [](double& value, const KFCurve* kf) {
        if (!kf || kf->KeyGetCount() > 0 || (float)value == kf->GetValue()) return false;
        value = kf->GetValue();
        return true;
    };
    const FbxAnimCurveNode* node = p.GetCurveNode(&layer, true);
    if (tree.GetCount() == 0) {
        double value = 0;
        p.Get(&value, eFbxDouble);
        if (take(value, tree.FCurveGet())) p.Set(&value, eFbxDouble, false);
        const KFCurve* kf = tree.FCurveGet();
        if (node && node->GetChannelsCount() > 1 && kf && kf->KeyGetCount() > 0)
            TakeChannelCurve(scene, p, layer, &tree, node->GetChannelName(0));
        return;
    }
    const int channels =
        node ? (int)node->GetChannelsCount() : FbxAnimComponentCount(p.GetPropertyDataType().GetType());
    EFbxType type = eFbxUndefined;
    switch (channels) {
    case 1: type = eFbxDouble; break;
    case 2: type = eFbxDouble2; break;
    case 3: type = eFbxDouble3; break;
    case 4: type = eFbxDouble4; break;
    case 16: type = eFbxDouble4x4; break;
    default: return;
    }
    double values[16] = {};
    p.Get(values, type);
    for (int i = 0; i < tree.GetCount(); i++) {
        const KFCurveNode* channel = tree.Get(i);
        if (!channel) continue;
        const int at = node ? node->GetChannelIndex(channel->GetName()) : (tree.GetCount() == channels ? i : -1);
        if (at >= 0 && at < channels) take(values[at], channel->FCurveGet());
    }
    p.Set(values, type, false);
}

struct ChannelTree {
    KFCurveNode* node;
    ~ChannelTree() {
        if (node) node->Destroy();
    }
};

}  // namespace

namespace {

// Each channel tree of the current take block, in file order, to take(tree).
// Channels without a name and keys the store repaired are read on; a file
// whose channels cannot be walked is not.
bool EachTakeChannelTree(FbxIO& io, const std::function<bool(const char*)>& fault,
                         const std::function<void(KFCurveNode&)>& take) {
    for (;;) {
        FbxStatus status;
        const ChannelTree tree{KFCurveNodeHandle::ReadRootChannel(io, &status).mNode};
        if (!tree.node) return true;
        if (status.GetCode() == FbxStatus::eInvalidFile && !fault(status.GetErrorString())) return false;
        take(*tree.node);
    }
}

// The channel fields of the current take block, in file order, each read
// from its block by the layers reader into its property's curve nodes; a
// node's "Transform" holds one field per transform group. A channel of no
// property is passed over; one the layers reader leaves is read as a
// channel tree and taken as such. Keys the store repaired are read on; a
// file whose channels cannot be walked is not.
bool EachTakeChannelField(FbxIO& io, const std::function<bool(const char*)>& fault, bool transform,
                          const std::function<FbxProperty(const std::string&, bool)>& property_of,
                          const FbxChannelLayersReader& layers,
                          const std::function<void(FbxProperty&, KFCurveNode&)>& take) {
    // One open field whose name is read: its block, then the field closed.
    auto channel = [&](const std::string& name, bool group) {
        FbxStatus status;
        FbxProperty p = property_of(name, group);
        if (p.IsValid() && !layers(p, io, &status)) {
            const ChannelTree tree{KFCurveNode::Create(name.c_str(), name.c_str(), nullptr)};
            tree.node->Retrieve(io, false, true, false, &status);
            take(p, *tree.node);
        }
        io.FieldReadEnd();
        return status.GetCode() != FbxStatus::eInvalidFile || fault(status.GetErrorString());
    };
    auto name_of = [&io]() { return std::string(io.FieldReadGetCount() > 0 ? io.FieldReadC() : ""); };
    while (io.FieldReadBegin("Channel")) {
        const std::string name = name_of();
        if (!transform || name != "Transform") {
            if (!channel(name, false)) return false;
            continue;
        }
        bool ok = true;
        if (io.FieldReadBlockBegin()) {
            while (ok && io.FieldReadBegin("Channel")) ok = channel(name_of(), true);
            io.FieldReadBlockEnd();
        }
        io.FieldReadEnd();
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool FbxReadTakeModelChannels(FbxIO& io, FbxScene& scene, FbxNode& node, FbxAnimLayer& layer,
                              const std::function<bool(const char*)>& fault, bool merge_layers,
                              const FbxChannelLayersReader& layers, bool property_defaults) {
    auto take = [&](FbxProperty& p, KFCurveNode& tree) {
        TakePropertyTree(scene, p, layer, tree, merge_layers, node);
        if (property_defaults) TakeChannelDefaults(scene, p, layer, tree);
    };
    if (layers && !merge_layers)
        return EachTakeChannelField(
            io, fault, true,
            [&](const std::string& name, bool group) {
                return group ? FbxTransformChannelProperty(node, name) : TakeChannelProperty(node, name);
            },
            layers, take);
    const bool ok = EachTakeChannelTree(io, fault, [&](KFCurveNode& tree) {
        const std::string name = tree.GetName();
        if (name == "Transform") {
            for (int g = 0; g < tree.GetCount(); g++) {
                KFCurveNode* group = tree.Get(g);
                FbxProperty p = FbxTransformChannelProperty(node, group->GetName());
                if (p.IsValid()) take(p, *group);
            }
            return;
        }
        FbxProperty p = TakeChannelProperty(node, name);
        if (p.IsValid()) take(p, tree);
    });
    if (ok && merge_layers) {
        FbxCleanUpCurveNodeLayers(&node, &layer);
        FbxCleanUpCurveNodeLayers(node.GetNodeAttribute(), &layer);
    }
    return ok;
}

void FbxWritePropertyTakeChannel(FbxIO& io, const char* name, FbxProperty p, FbxAnimLayer& layer, int key_version,
                                 bool warp_ids) {
    WritePropertyChannel(io, name, p, layer, key_version, warp_ids);
}

void FbxWritePropertyDefaultChannels(FbxIO& io, FbxObject& object, FbxScene& scene) {
    for (FbxProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p)) {
        if (!p.GetFlag(FbxPropertyFlags::eAnimatable)) continue;
        FbxAnimCurveNode* cn = FbxAnimCurveNode::CreateTypedCurveNode(p, &scene);
        if (!cn) continue;
        BeginChannel(io, p.GetName().Buffer());
        io.FieldWriteBlockBegin();
        if (cn->GetChannelsCount() == 1) {
            io.FieldWriteD("Default", cn->GetChannelValue<double>(0u, 0.0));
        } else {
            for (unsigned c = 0; c < cn->GetChannelsCount(); c++) {
                BeginChannel(io, cn->GetChannelName((int)c));
                io.FieldWriteBlockBegin();
                io.FieldWriteD("Default", cn->GetChannelValue<double>(c, 0.0));
                io.FieldWriteEnd(true);
            }
        }
        io.FieldWriteEnd(true);
        cn->Destroy();
    }
}

void FbxWriteObjectTakeChannels(FbxIO& io, FbxObject& object, FbxAnimLayer& layer, int key_version, bool warp_ids) {
    for (FbxProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p))
        WritePropertyChannel(io, p.GetName().Buffer(), p, layer, key_version, warp_ids);
}

bool FbxReadObjectTakeChannels(FbxIO& io, FbxScene& scene, FbxObject& object, FbxAnimLayer& layer,
                               const std::function<bool(const char*)>& fault, bool merge_layers,
                               const FbxChannelLayersReader& layers, bool property_defaults) {
    auto take = [&](FbxProperty& p, KFCurveNode& tree) {
        TakePropertyTree(scene, p, layer, tree, merge_layers, object);
        if (property_defaults) TakeChannelDefaults(scene, p, layer, tree);
    };
    if (layers && !merge_layers)
        return EachTakeChannelField(
            io, fault, false, [&](const std::string& name, bool) { return object.FindProperty(name.c_str()); }, layers,
            take);
    const bool ok = EachTakeChannelTree(io, fault, [&](KFCurveNode& tree) {
        FbxProperty p = object.FindProperty(tree.GetName());
        if (p.IsValid()) take(p, tree);
    });
    if (ok && merge_layers) FbxCleanUpCurveNodeLayers(&object, &layer);
    return ok;
}

void FbxWriteTransformChannels(FbxIO& io, FbxNode& node, FbxAnimLayer* layer, int key_version, bool warp_ids,
                               bool animated_groups_only) {
    BeginChannel(io, "Transform");
    io.FieldWriteBlockBegin();
    const char* groups[] = {"T", "R", "S"};
    const char* axes[] = {"X", "Y", "Z"};
    for (int g = 0; g < 3; g++) {
        FbxProperty p = FbxTransformChannelProperty(node, groups[g]);
        FbxAnimCurveNode* cn = layer ? p.GetCurveNode(layer, false) : nullptr;
        if (!cn && animated_groups_only) continue;
        FbxDouble3 value;
        p.Get(&value, eFbxDouble3);
        BeginChannel(io, groups[g]);
        io.FieldWriteBlockBegin();
        if (layer && warp_ids) WriteTimeWarpId(io, cn, *layer);
        for (int c = 0; c < 3; c++) {
            BeginChannel(io, axes[c]);
            io.FieldWriteBlockBegin();
            FbxAnimCurve* curve = cn && cn->GetCurveCount((unsigned)c) > 0 ? cn->GetCurve((unsigned)c) : nullptr;
            WriteChannelKeys(io, curve ? curve->GetKFCurve() : nullptr, key_version, value[c]);
            io.FieldWriteEnd(true);
        }
        io.FieldWriteI("LayerType", g + 1);
        io.FieldWriteEnd(true);
    }
    io.FieldWriteEnd(true);
}

namespace {
const char* FormName(int type) {
    return type == FbxNurbsParameters::ePeriodic ? "Periodic" : type == FbxNurbsParameters::eClosed ? "Closed" : "Open";
}
}  // namespace

void FbxWriteNurbsFields(FbxIOBinaryWriter& w, const FbxGeometry& geometry, const FbxNurbsParameters& nurbs,
                         bool surface, int nurbs_version) {
    auto ints = [&](const char* name, std::initializer_list<int> values) {
        w.BeginRecord(name);
        for (int v : values) w.ValueI(v);
        w.EndRecord(false);
    };
    if (surface) {
        w.BeginRecord("Type");
        w.ValueS("NurbsSurface");
        w.EndRecord(false);
    }
    ints(surface ? "NurbsSurfaceVersion" : "NurbVersion", {surface ? 100 : nurbs_version});
    ints("SurfaceDisplay", {nurbs.GetSurfaceMode(), nurbs.GetUStep(), nurbs.GetVStep()});
    ints(surface ? "NurbsSurfaceOrder" : "NurbOrder", {nurbs.GetUOrder(), nurbs.GetVOrder()});
    ints("Dimensions", {nurbs.GetUCount(), nurbs.GetVCount()});
    ints("Step", {nurbs.GetUStep(), nurbs.GetVStep()});
    w.BeginRecord("Form");
    w.ValueS(FormName(nurbs.GetNurbsUType()));
    w.ValueS(FormName(nurbs.GetNurbsVType()));
    w.EndRecord(false);
    FbxAMatrix pivot;
    geometry.GetPivot(pivot);
    w.BeginRecord("Points");
    for (int i = 0; i < geometry.GetControlPointsCount(); i++) {
        const FbxVector4 p = geometry.GetControlPointAt(i), t = pivot.MultT(p);
        for (int c = 0; c < 3; c++) w.ValueD(t[c]);
        w.ValueD(p[3]);
    }
    w.EndRecord(false);
    auto& parameters = const_cast<FbxNurbsParameters&>(nurbs);
    if (!surface) {
        const int* mu = parameters.GetUMultiplicityVector();
        const int* mv = parameters.GetVMultiplicityVector();
        w.BeginRecord("MultiplicityU");
        for (int i = 0; mu && i < nurbs.GetUCount(); i++) w.ValueI(mu[i]);
        w.EndRecord(false);
        w.BeginRecord("MultiplicityV");
        for (int i = 0; mv && i < nurbs.GetVCount(); i++) w.ValueI(mv[i]);
        w.EndRecord(false);
    }
    const double* ku = nurbs.GetUKnotVector();
    const double* kv = nurbs.GetVKnotVector();
    w.BeginRecord("KnotVectorU");
    for (int i = 0; ku && i < nurbs.GetUKnotCount(); i++) w.ValueD(ku[i]);
    w.EndRecord(false);
    w.BeginRecord("KnotVectorV");
    for (int i = 0; kv && i < nurbs.GetVKnotCount(); i++) w.ValueD(kv[i]);
    w.EndRecord(false);
}

FbxGeometry* FbxReadNurbsFields(FbxIO& io, FbxScene& scene, const char* name, bool surface, FbxNurbsRules rules,
                                std::vector<std::pair<FbxStatus::EStatusCode, std::string>>& faults) {
    const bool five = rules == FbxNurbsRules::Fbx5, six = rules == FbxNurbsRules::Fbx6;
    auto fault = [&](FbxStatus::EStatusCode code, const std::string& message) { faults.emplace_back(code, message); };
    const std::string what = surface ? "[NurbsSurface] " : "[Nurbs] ";
    const int version = surface ? io.FieldReadI("NurbsSurfaceVersion", 0) : io.FieldReadI("NurbVersion", 0);
    std::vector<int> order, display, step, dimensions, mu, mv;
    FbxReadFieldInts(io, surface ? "NurbsSurfaceOrder" : "NurbOrder", order);
    order.resize(2, 0);
    // The forms, compared without case; "Closed" of an old NURBS record is
    // periodic. Without the field, or with a text of no form, a NURBS is
    // periodic; so is a surface of an FBX 6 file, while one of a later file
    // is of no form at all (FbxNurbsParameters::eNoForm).
    const FbxNurbsParameters::EType unknown =
        surface && !six ? FbxNurbsParameters::eNoForm : FbxNurbsParameters::ePeriodic;
    FbxNurbsParameters::EType types[2] = {unknown, unknown};
    if (io.FieldReadBegin("Form")) {
        for (int k = 0; k < 2; k++) {
            const char* text = k < io.FieldReadGetCount() ? io.FieldReadC() : "";
            const std::string form = text ? text : "";
            if (strcasecmp(form.c_str(), "Periodic") == 0) {
                types[k] = FbxNurbsParameters::ePeriodic;
            } else if (strcasecmp(form.c_str(), "Closed") == 0) {
                const bool old = !surface && !six && version <= 100;
                types[k] = old ? FbxNurbsParameters::ePeriodic : FbxNurbsParameters::eClosed;
            } else if (strcasecmp(form.c_str(), "Open") == 0) {
                types[k] = FbxNurbsParameters::eOpen;
            } else {
                types[k] = unknown;
                if (five)
                    fault(FbxStatus::eInvalidParameter, "Type of nurb unknown");
                else
                    fault(FbxStatus::eFailure, !surface && !six && k == 1
                                                   ? "[Nurb] Unknown V Type"
                                                   : what + (k ? "Unknown V Type" : "Unknown U Type"));
            }
        }
        io.FieldReadEnd();
    }
    FbxReadFieldInts(io, "SurfaceDisplay", display);
    FbxReadFieldInts(io, "Step", step);
    FbxReadFieldInts(io, "Dimensions", dimensions);
    dimensions.resize(2, 0);
    std::vector<double> points, ku, kv;
    FbxReadFieldDoubles(io, "Points", points);
    // Orders past any grid's would overflow the knot counts.
    if (dimensions[0] < 0 || dimensions[1] < 0 || order[0] < 0 || order[1] < 0 || order[0] > 64 || order[1] > 64) {
        fault(FbxStatus::eFailure, what + "Bad dimensions or orders");
        dimensions = {0, 0};
    }
    const int64_t count = (int64_t)dimensions[0] * dimensions[1];
    // The grid takes its counts only with the points they ask for, so that
    // no count the file does not back is allocated.
    const bool points_fit = (int64_t)points.size() == count * 4;
    if (!points_fit) {
        fault(FbxStatus::eFailure, five              ? "Control point definition error (wrong number of data)"
                                   : six && !surface ? "[Nurbs] Unknown ControlPoints Type"
                                                     : what + "Bad number of elements in array (ControlPoints)");
        dimensions = {0, 0};
    }
    FbxGeometry* g = nullptr;
    FbxNurbsParameters* p = nullptr;
    // The orders first: the knot vectors are sized by them.
    if (surface) {
        FbxNurbsSurface* s = FbxNurbsSurface::Create(&scene, name);
        s->SetOrder(order[0], order[1]);
        s->InitControlPoints(dimensions[0], types[0], dimensions[1], types[1]);
        g = s;
        p = s;
    } else {
        FbxNurbs* n = FbxNurbs::Create(&scene, name);
        n->SetOrder(order[0], order[1]);
        n->InitControlPoints(dimensions[0], types[0], dimensions[1], types[1]);
        g = n;
        p = n;
    }
    if (!display.empty()) p->SetSurfaceMode(display[0]);
    if (display.size() >= 3) p->SetStep(display[1], display[2]);
    if (step.size() >= 2) p->SetStep(step[0], step[1]);
    bool weights_fault = false;
    for (int64_t i = 0; points_fit && i < count; i++) {
        const double* v = &points[(size_t)i * 4];
        weights_fault = weights_fault || !(v[3] > 1e-5);
        g->SetControlPointAt(FbxVector4(v[0], v[1], v[2], v[3]), (int)i);
    }
    if (weights_fault)
        fault(FbxStatus::eFailure, five ? "Weight must be greater than 0 (invalid data)"
                                        : what + "Invalid ControlPoint Weight component value");
    if (!surface) {
        const bool has_u = FbxReadFieldInts(io, "MultiplicityU", mu), has_v = FbxReadFieldInts(io, "MultiplicityV", mv);
        int* multiplicities[2] = {p->GetUMultiplicityVector(), p->GetVMultiplicityVector()};
        const std::vector<int>* given[2] = {&mu, &mv};
        const bool present[2] = {has_u, has_v};
        for (int k = 0; k < 2; k++) {
            if (!present[k]) continue;
            if ((int)given[k]->size() != dimensions[(size_t)k]) {
                fault(FbxStatus::eFailure,
                      five ? std::string("Multiplicity ") + (k ? "V" : "U") + " definition error (wrong number of data)"
                           : std::string("[Nurbs] Bad number of elements in array (Multiplicity ") + (k ? "V" : "U") +
                                 ")");
                continue;
            }
            for (size_t i = 0; multiplicities[k] && i < given[k]->size(); i++) multiplicities[k][i] = (*given[k])[i];
        }
    }
    // The knots: as many as the grid asks; old NURBS of FBX 6 files may
    // hold more, which are ignored. FBX 5 and 6 records without a knot
    // field leave that vector as the grid made it.
    const bool at_least = six && !surface;
    const bool has_knots[2] = {FbxReadFieldDoubles(io, "KnotVectorU", ku), FbxReadFieldDoubles(io, "KnotVectorV", kv)};
    const std::vector<double>* knots[2] = {&ku, &kv};
    const int wanted[2] = {p->GetUKnotCount(), p->GetVKnotCount()};
    double* vectors[2] = {p->GetUKnotVector(), p->GetVKnotVector()};
    for (int k = 0; k < 2; k++) {
        if (!has_knots[k] && (five || six || wanted[k] <= 0)) continue;
        const int n = (int)knots[k]->size();
        if (at_least ? n < wanted[k] : n != wanted[k]) {
            if (five)
                fault(FbxStatus::eFailure,
                      std::string(k ? "V" : "U") + " knot vector definition error (wrong number of data)");
            else if (surface || six)
                fault(FbxStatus::eFailure, what + "Bad number of elements in array (" + (k ? "V" : "U") + " Knot)");
            else
                fault(FbxStatus::eFailure,
                      std::string("[Nurbs] Bad number of elements in array (") + (k ? "V Knots" : "U Knot") + ")");
            continue;
        }
        for (int i = 0; vectors[k] && i < wanted[k]; i++) vectors[k][i] = (*knots[k])[(size_t)i];
    }
    if (auto* s = FbxCast<FbxNurbsSurface>(g)) s->SetFlipNormals(io.FieldReadI("FlipNormals", 0) != 0);
    return g;
}

std::string FbxActiveTakeName(FbxScene& scene) {
    FbxString active;
    FbxProperty p = scene.FindProperty("ActiveAnimStackName");
    if (p.IsValid()) p.Get(&active, eFbxString);
    if (active.IsEmpty() && scene.GetCurrentAnimationStack()) active = scene.GetCurrentAnimationStack()->GetName();
    return active.Buffer();
}

bool FbxReadLegacyShape(FbxIO& io, FbxGeometry& mesh, FbxShape& shape, std::string& error) {
    std::vector<int> indices;
    std::vector<double> deltas;
    FbxReadFieldInts(io, "Indexes", indices);
    FbxReadFieldDoubles(io, "Vertices", deltas);
    if (deltas.size() != indices.size() * 3) {
        error = "[Shape] Bad number of elements in array (Vertices)";
        return false;
    }
    const int points = mesh.GetControlPointsCount();
    for (int i : indices)
        if (i < 0 || i >= points) {
            error = "[Shape] Bad value in array (Indexes) would cause an out of bounds access";
            return false;
        }
    shape.InitControlPoints(points);
    for (int i = 0; i < points; i++) shape.SetControlPointAt(mesh.GetControlPointAt(i), i);
    for (size_t k = 0; k < indices.size(); k++) {
        FbxVector4 p = shape.GetControlPointAt(indices[k]);
        for (int c = 0; c < 3; c++) p[c] += deltas[k * 3 + (size_t)c];
        shape.SetControlPointAt(p, indices[k]);
    }
    return true;
}

bool FbxReadFbx5Shape(FbxIO& io, FbxGeometry& geometry, FbxShape& shape, bool normals,
                      const std::function<void(FbxStatus::EStatusCode, const char*)>& report) {
    if (!io.FieldReadBlockBegin()) return true;
    const int points = geometry.GetControlPointsCount();
    std::vector<int> indices;
    if (io.FieldCount("Indexes") > 0 && FbxReadFieldInts(io, "Indexes", indices))
        for (int& i : indices)
            if (i < 0 || i >= points) {
                // Its offset is not moved onto a point it was not meant for.
                report(FbxStatus::eInvalidParameter, "Invalid parameter while reading shape indices");
                i = -1;
            }
    shape.InitControlPoints(points);
    for (int i = 0; i < points; i++) shape.SetControlPointAt(geometry.GetControlPointAt(i), i);
    std::vector<double> offsets;
    if (FbxReadFieldDoubles(io, "Vertices", offsets)) {
        size_t n = offsets.size() / 3;
        if (points == 0 || n > (size_t)points) {
            report(FbxStatus::eInvalidParameter, "Invalid shape control points size");
            n = (size_t)points;
        }
        if (n > indices.size()) {
            report(FbxStatus::eInvalidParameter, "Invalid shape control points size greater than indices array");
            n = indices.size();
        }
        for (size_t k = 0; k < n; k++) {
            const int at = indices[k];
            if (at < 0 || at >= shape.GetControlPointsCount()) continue;
            FbxVector4 p = shape.GetControlPointAt(at);
            for (int c = 0; c < 3; c++) p[c] += offsets[k * 3 + (size_t)c];
            shape.SetControlPointAt(p, at);
        }
    }
    if (normals && geometry.GetAttributeType() == FbxNodeAttribute::eMesh) {
        if (shape.GetLayerCount() == 0) shape.CreateLayer();
        // Only a layer that has normals already takes the offsets.
        FbxLayerElementNormal* element = shape.GetLayer(0) ? shape.GetLayer(0)->GetNormals() : nullptr;
        std::vector<double> deltas;
        if (element && FbxReadFieldDoubles(io, "Normals", deltas)) {
            element->SetMappingMode(FbxLayerElement::eByControlPoint);
            element->SetReferenceMode(FbxLayerElement::eDirect);
            FbxLayerElementArrayTemplate<FbxVector4>& items = element->GetDirectArray();
            const int m = (int)(deltas.size() / 3);
            items.Resize(m);
            // Offsets past the indices, or of points past the normals, are
            // left out.
            for (int k = 0; k < m && k < (int)indices.size(); k++) {
                const int at = indices[(size_t)k];
                if (at < 0 || at >= m) continue;
                FbxVector4 v = items.GetAt(at);
                for (int c = 0; c < 3; c++) v[c] += deltas[(size_t)k * 3 + (size_t)c];
                items.SetAt(at, v);
            }
        }
    }
    io.FieldReadBlockEnd();
    return true;
}

bool FbxReadFbx5Shapes(FbxIO& io, FbxScene& scene, FbxGeometry& geometry, bool normals,
                       const std::function<void(FbxStatus::EStatusCode, const char*)>& report) {
    FbxBlendShape* blend = FbxBlendShape::Create(&scene, "");
    if (!blend) return false;
    geometry.AddDeformer(blend);
    for (int n = io.FieldCount("Shape"); n > 0; n--) {
        if (!io.FieldReadBegin("Shape")) break;
        const std::string value = io.FieldValueCount() > 0 ? io.FieldReadC() : "";
        const size_t prefix = value.find("::");
        FbxShape* shape =
            FbxShape::Create(&scene, (prefix == std::string::npos ? value : value.substr(prefix + 2)).c_str());
        FbxBlendShapeChannel* channel = shape ? FbxBlendShapeChannel::Create(&scene, "") : nullptr;
        if (!channel) {
            io.FieldReadEnd();
            return false;
        }
        FbxReadFbx5Shape(io, geometry, *shape, normals, report);
        blend->ConnectSrcObjectThunk(channel);
        if (!channel->AddTargetShape(shape, 100.0)) {
            shape->Destroy();
            channel->Destroy();
        }
        io.FieldReadEnd();
    }
    return true;
}

bool FbxLegacyShapeDeltas(const FbxShape& shape, const FbxGeometry& base, std::vector<int>& indices,
                          std::vector<double>& deltas) {
    FbxAMatrix pivot;
    base.GetPivot(pivot);
    indices.clear();
    deltas.clear();
    const int n = base.GetControlPointsCount();
    if (shape.GetControlPointsCount() == n) {
        std::vector<FbxVector4> a((size_t)n), b((size_t)n);
        for (int i = 0; i < n; i++) a[(size_t)i] = shape.GetControlPointAt(i), b[(size_t)i] = base.GetControlPointAt(i);
        FbxWriterFbx5::CollectChangedPoints(a, b, indices);
        for (int i : indices) {
            const FbxVector4 pa = pivot.MultT(a[(size_t)i]), pb = pivot.MultT(b[(size_t)i]);
            for (int c = 0; c < 3; c++) deltas.push_back(pa[c] - pb[c]);
        }
    }
    if (!indices.empty()) return true;
    indices.push_back(0);
    deltas.assign(3, 0.0);
    return false;
}

void FbxWriteLegacyShapeRecord(FbxIOBinaryWriter& w, const char* name, const std::vector<int>& indices,
                               const std::vector<double>& deltas, const std::vector<double>* normals) {
    auto list = [&](const char* field, auto values) {
        w.BeginRecord(field);
        for (auto v : values) {
            if constexpr (std::is_same_v<decltype(v), int>)
                w.ValueI(v);
            else
                w.ValueD(v);
        }
        w.EndRecord(false);
    };
    w.BeginRecord("Shape");
    w.ValueS(name);
    list("Indexes", indices);
    list("Vertices", deltas);
    if (normals) list("Normals", *normals);
    w.EndRecord(true);
}

void FbxWriteLegacyShape(FbxIOBinaryWriter& w, const FbxShape& shape, const char* name, const FbxGeometry& base) {
    std::vector<int> indices;
    std::vector<double> deltas;
    FbxLegacyShapeDeltas(shape, base, indices, deltas);
    const std::vector<double> normals(deltas.size(), 0.0);
    FbxWriteLegacyShapeRecord(w, name, indices, deltas,
                              base.GetAttributeType() == FbxNodeAttribute::eMesh ? &normals : nullptr);
}

std::vector<FbxShape*> FbxLegacyShapesOf(const FbxGeometry& geometry) {
    std::vector<FbxShape*> shapes;
    if (geometry.GetDeformerCount(FbxDeformer::eBlendShape) == 0) return shapes;
    auto* blend = FbxCast<FbxBlendShape>(geometry.GetDeformer(0, FbxDeformer::eBlendShape));
    for (int i = 0; blend && i < blend->GetBlendShapeChannelCount(); i++) {
        FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(i);
        if (channel && channel->GetTargetShapeCount() > 0 && channel->GetTargetShape(0))
            shapes.push_back(channel->GetTargetShape(0));
    }
    return shapes;
}

void FbxTakeLegacyShapeWeights(FbxGeometry& geometry) {
    for (FbxShape* shape : FbxLegacyShapesOf(geometry)) {
        FbxProperty weight = geometry.FindProperty(shape->GetName());
        if (!weight.IsValid() || weight.GetPropertyDataType().GetType() != eFbxDouble) continue;
        if (auto* channel = shape->GetDstObject<FbxBlendShapeChannel>(0))
            channel->DeformPercent.Set(weight.Get<double>());
        weight.Destroy();
    }
}

}  // namespace fbxsdk
