#include "fbxsdk/utils/fbxscenechecker.h"

#include <cstdio>
#include <map>

#include "fbxsdk/fileio/fbxiosettings.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxselectionset.h"
#include "fbxsdk/scene/geometry/fbxgeometry_internal.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

namespace {
FbxString Format(const char* format, int a, int b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b);
    return FbxString(buf);
}
FbxString Num(int v) { return FbxString(std::to_string(v)); }
}  // namespace

void FbxSceneChecker::Report() {
    if (mStatus) mStatus->SetCode(FbxStatus::eSceneCheckFail, "%s", mMessage.Buffer());
    if (mDetails) mDetails->Add(new FbxString(mMessage));
}

bool FbxSceneChecker::Validate(unsigned flags, bool repair) {
    mRepair = repair;
    const bool no_cycle = (flags & eSceneGraphCycles) ? !HasCycles() : true;
    // The data checks (and their repairs) run even when a cycle was found.
    if (flags & eSceneDataChecks) {
        const bool bad = CheckSceneData(flags);
        return no_cycle && !bad;
    }
    return no_cycle;
}

bool FbxSceneChecker::CheckImportedScene(FbxScene* scene, const FbxIOSettings* options, FbxStatus* status) {
    if (options && options->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", false)) return true;
    FbxSceneChecker checker(scene, status);
    if (!checker.Validate(eSceneGraphCycles, false)) return false;
    checker.Validate(eSkins | eSkinClusters | eShapes | eSelectionNodes, true);
    return true;
}

bool FbxSceneChecker::ValidateGeometry(FbxGeometry* g, unsigned flags) {
    if (!g) return false;
    if (!(flags & eGeometryChecks)) return true;
    const FbxString label(g->GetName());
    bool bad = HasBadMesh(flags, g, label);
    bad |= HasBadNurbsOrPatch(flags, g, label);
    bad |= HasBadLine(flags, g, label);
    return !bad;
}

bool FbxSceneChecker::CheckSceneData(unsigned flags) {
    if (!mScene) return false;
    bool bad = false;
    if (flags & eAnimationChecks) bad |= CheckAnimation(flags);
    if (flags & eGeometryChecks) {
        for (int i = 0; i < mScene->GetSrcObjectCount<FbxGeometry>(); i++) {
            FbxGeometry* g = mScene->GetSrcObject<FbxGeometry>(i);
            FbxString label;
            if (FbxNode* node = g->GetNode(0)) label = node->GetName();
            if (g->GetNodeCount() > 1) label += FbxString(" (") + Num(g->GetNodeCount()) + ") references";
            if (*g->GetName()) label = g->GetName();
            bad |= HasBadMesh(flags, g, label);
            bad |= HasBadNurbsOrPatch(flags, g, label);
            bad |= HasBadLine(flags, g, label);
        }
        if (flags & eShapes) bad |= HasBadShapes();
        if (flags & eSelectionNodes) bad |= HasBadSelectionNodes();
    }
    // The animation checks also look at the settings time runs by.
    if (flags & eAnimationChecks) bad |= HasBadGlobalSettings();
    return bad;
}

// ---------------------------------------------------------------------------
// Animation

bool FbxSceneChecker::CheckAnimation(unsigned flags) {
    bool bad = false;
    if (flags & eAnimEmptyLayers) bad |= HasEmptyAnimLayers();
    if (flags & eAnimCurveKeys) bad |= HasBadAnimCurves();
    return bad;
}

bool FbxSceneChecker::HasEmptyAnimLayers() {
    if (!mScene) return false;
    bool bad = false;
    for (int i = 0; i < mScene->GetSrcObjectCount<FbxAnimStack>(); i++) {
        FbxAnimStack* stack = mScene->GetSrcObject<FbxAnimStack>(i);
        const int layers = stack->GetSrcObjectCount<FbxAnimLayer>();
        for (int j = 0; j < layers; j++) {
            if (layers < 2 || stack->GetSrcObject<FbxAnimLayer>(j)->GetSrcObjectCount() > 0) continue;
            bad = true;
            if (mDetails) {
                char buf[1024];
                std::snprintf(buf, sizeof buf, "Empty AnimLayer %d on AnimStack(%d) [%s]", j, i, stack->GetName());
                mDetails->Add(new FbxString(buf));
            }
        }
    }
    return bad;
}

namespace {
// The kind of a key's interpolation (1 constant, 2 linear, 3 cubic) and of
// its tangent mode (1 auto, 3 TCB, 4 user, 5 generic break), 0 when none of
// the bits is set; the first bit found decides.
int GetInterpolationKind(int interpolation) {
    if (interpolation & 0x2) return 1;
    if (interpolation & 0x4) return 2;
    if (interpolation & 0x8) return 3;
    return 0;
}

int GetTangentKind(int tangent) {
    if (tangent & 0x100) return 1;
    if ((tangent & 0x900) == 0x900) return 2;
    if (tangent & 0x200) return 3;
    if (tangent & 0x400) return 4;
    if (tangent & 0x800) return 5;
    return 0;
}
}  // namespace

bool FbxSceneChecker::HasBadAnimCurves() {
    if (!mScene) return false;
    bool bad = false;
    for (int i = 0; i < mScene->GetSrcObjectCount<FbxAnimCurve>(); i++) {
        const FbxAnimCurve* curve = mScene->GetSrcObject<FbxAnimCurve>(i);
        const int keys = curve->KeyGetCount();
        const char* fault = nullptr;
        FbxTime previous = keys > 0 ? curve->KeyGetTime(0) : FbxTime();
        for (int j = 0; j < keys && !fault; j++) {
            const FbxTime t = curve->KeyGetTime(j);
            const int interpolation = (int)curve->KeyGetInterpolation(j);
            const int tangent = (int)curve->KeyGetTangentMode(j, false);
            if (t < previous)
                fault = "Time value of key is not incremental";
            else if (GetInterpolationKind(interpolation) == 0)
                fault = "Unknown Interpolation flag";
            else if ((interpolation & 0x8) && GetTangentKind(tangent) == 0)
                fault = "Unknown TangentMode flag";
            previous = t;
        }
        // Once a curve failed, later ones are no longer tested for length.
        if (!fault && !bad && keys > 1 && curve->KeyGetTime(keys - 1) == curve->KeyGetTime(0))
            fault = "Duration is zero";
        if (fault) {
            mMessage = FbxString("[Animation Curve (") + Num(i) + ")]: " + fault;
            Report();
            bad = true;
        }
    }
    return bad;
}

// ---------------------------------------------------------------------------
// Layer elements

int FbxSceneChecker::ElementCountForMappingMode(const FbxGeometryBase* g, int mode) {
    if (!g || mode < 0 || mode > 5) return 0;
    const FbxMesh* mesh = FbxCast<FbxMesh>(g);
    switch (mode) {
    case FbxLayerElement::eByControlPoint: return g->GetControlPointsCount();
    case FbxLayerElement::eByPolygonVertex: return mesh ? mesh->GetPolygonVertexCount() : 1;
    case FbxLayerElement::eByPolygon: return mesh ? mesh->GetPolygonCount() : 1;
    case FbxLayerElement::eByEdge: return mesh ? mesh->GetMeshEdgeCount() : 1;
    default: return 1;
    }
}

bool FbxSceneChecker::IndicesInRange(const int* values, int count, int low, int high) {
    if (!values || count == 0) return true;
    if (count < 0) return false;
    for (int i = 0; i < count; i++)
        if (values[i] < low || values[i] > high) return false;
    return true;
}

bool FbxSceneChecker::CheckSurfaceMode(int mode, const FbxString& prefix) {
    if (IsValidSurfaceMode(mode)) return true;
    return CheckMode(mode, 4, prefix, "Invalid surface mode(");
}

bool FbxSceneChecker::CheckNurbsType(int type, const FbxString& prefix, const char* axis) {
    return CheckMode(type, 2, prefix, (FbxString("Invalid NURBS ") + (axis ? axis : "") + " type (").Buffer());
}

namespace {
bool IsValidMappingMode(int mode) { return mode >= 0 && mode <= 5; }
bool IsValidReferenceMode(int mode) { return mode >= 0 && mode <= 2; }
}  // namespace

bool FbxSceneChecker::CheckMappingMode(int mode, const FbxString& prefix) {
    if (IsValidMappingMode(mode)) return true;
    return CheckMode(mode, 5, prefix, "Invalid mapping mode(");
}

bool FbxSceneChecker::CheckReferenceMode(int mode, const FbxString& prefix) {
    if (IsValidReferenceMode(mode)) return true;
    return CheckMode(mode, 2, prefix, "Invalid reference mode(");
}

bool FbxSceneChecker::EmptyLayerElement(FbxLayerElement* e, const FbxLayerSlot* slot, FbxString& message) {
    if (FbxLayerElementArray* direct = FbxElementDirectArray(e, *slot)) direct->Clear();
    if (FbxLayerElementArrayTemplate<int>* index = e->IndexArray()) index->Clear();
    message += " LayerElement has been emptied because of unexpected bad data.";
    return !mRepair;
}

bool FbxSceneChecker::CheckMode(int mode, int high, const FbxString& prefix, const char* what) {
    if (mode >= 0 && mode <= high) return true;
    mMessage = prefix + what + Num(mode) + ")";
    Report();
    return false;
}

bool FbxSceneChecker::HasBadLayerElement(FbxLayerElement* e, const FbxLayerSlot* slot, int expected, const char* word,
                                         const FbxString& prefix, int rule) {
    const int m = e->GetMappingMode(), r = e->GetReferenceMode();
    CheckMappingMode(m, prefix);
    if (m == 0) return false;
    int lowest = (m == 2 || m == 3 || m == 4) ? -1 : 0;
    const bool valid_reference = CheckReferenceMode(r, prefix);
    FbxLayerElementArray* direct = FbxElementDirectArray(e, *slot);
    FbxLayerElementArrayTemplate<int>* index = e->IndexArray();
    bool faulty = false, direct_step = false, index_step = false;
    if (rule == 1) {
        if (r != 0) {
            mMessage = prefix + "Reference mode is not eDirect.";
            faulty = true;
        } else {
            direct_step = true;
        }
    } else if (rule == 2) {
        if (r == 0) {
            mMessage = prefix + "Reference mode is not eIndexToDirect.";
            faulty = true;
        } else if (!valid_reference) {
            return false;
        } else {
            index_step = true;
        }
    } else {
        if (r == 0)
            direct_step = true;
        else if (!valid_reference)
            return false;
        else
            index_step = true;
    }
    if (direct_step) {
        const int n = direct ? direct->GetCount() : 0;
        if (n == 0 || n >= expected) return false;
        mMessage = prefix + "Reference mode is eDirect but " + word + " number of elements in the DirectArray (" +
                   Num(n) + ") is less than expected (" + Num(expected) + ").";
        faulty = true;
    }
    if (index_step) {
        int upper = expected;
        if (r == 2) {
            upper = direct ? direct->GetCount() : 0;
            lowest = -1;
        }
        for (int i = 0; index && i < index->GetCount(); i++) {
            const int v = index->GetAt(i);
            if (v < lowest || (upper > 0 && v >= upper)) {
                mMessage = prefix + "Bad value in index array";
                faulty = true;
                break;
            }
        }
        if (!faulty) return false;
    }
    if (!faulty) return false;
    const bool result = mRepair ? EmptyLayerElement(e, slot, mMessage) : true;
    Report();
    return result;
}

bool FbxSceneChecker::HasBadLayerElements(FbxGeometryBase* g, const FbxString& prefix, int material_count) {
    using E = FbxLayerElement;
    struct Kind {
        E::EType type;
        const char* prefix;
        const char* word;
        int rule;
    };
    static const Kind kinds[] = {
        {E::eMaterial, "[LayerElementMaterial(%d)]: ", "material", 2},
        {E::eNormal, "[LayerElementNormal(%d)]: ", "normals", 0},
        {E::eVertexColor, "[LayerElementVertexColor(%d)]: ", "vertex color", 0},
        {E::eUV, "[LayerElementUV(%d)]: ", "uv", 0},
        {E::eTangent, "[LayerElementTangent(%d)]: ", "tangent", 0},
        {E::eBiNormal, "[LayerElementBinormal(%d)]: ", "binormal", 0},
        {E::eVisibility, "[LayerElementVisibility(%d)]: ", "visibility", 0},
        {E::eSmoothing, "[LayerElementSmoothing(%d)]: ", "smoothing", 1},
        {E::eVertexCrease, "[LayerElementVertexCrease(%d)]: ", "vertexcrease", 1},
        {E::eEdgeCrease, "[LayerElementEdgeCrease(%d)]: ", "edgecrease", 1},
        {E::eHole, "[LayerElementHole(%d)]: ", "hole", 1},
    };
    bool bad = false;
    for (const Kind& k : kinds) {
        if (k.type == E::eMaterial && material_count < 0) continue;
        if (k.type == E::eUV) {
            for (int i = 0; i < g->GetElementUVCount(); i++) {
                const FbxLayerSlot slot{E::eTextureDiffuse, true};
                FbxLayerElement* e = g->GetElementUV(i);
                bad |= HasBadLayerElement(e, &slot, ElementCountForMappingMode(g, e->GetMappingMode()), k.word,
                                          prefix + Format(k.prefix, i), k.rule);
            }
            continue;
        }
        const FbxLayerSlot slot{k.type, false};
        for (int i = 0; i < g->GetElementCount(k.type); i++) {
            FbxLayerElement* e = g->GetElement(k.type, i);
            const int expected =
                k.type == E::eMaterial ? material_count : ElementCountForMappingMode(g, e->GetMappingMode());
            bad |= HasBadLayerElement(e, &slot, expected, k.word, prefix + Format(k.prefix, i), k.rule);
        }
    }
    return bad;
}

// ---------------------------------------------------------------------------
// Geometry kinds

bool FbxSceneChecker::HasBadLayersOrSkins(unsigned flags, FbxGeometry* g, const FbxString& prefix) {
    int materials = 0;
    if (FbxNode* node = g->GetNode(0)) materials = node->GetSrcObjectCount<FbxSurfaceMaterial>();
    bool bad = false;
    if (flags & 0xFFF0) bad |= HasBadLayerElements(g, prefix, materials);
    if (flags & eSkins) bad |= HasBadSkins(flags, g, prefix);
    return bad;
}

bool FbxSceneChecker::HasBadSkins(unsigned flags, FbxGeometry* g, const FbxString& prefix) {
    bool bad = false;
    std::vector<FbxDeformer*> doomed;
    for (int i = 0; i < g->GetDeformerCount(FbxDeformer::eSkin); i++) {
        FbxSkin* skin = static_cast<FbxSkin*>(g->GetDeformer(i, FbxDeformer::eSkin));
        bool faulty = false;
        const int type = skin->GetSkinningType();
        if ((unsigned)type > 3) {
            mMessage = prefix + Format("[Skin(%d) Unknown Type (%d)]: ", i, type);
            Report();
            faulty = true;
        }
        if (flags & eSkinClusters)
            for (int j = 0; j < skin->GetClusterCount(); j++)
                faulty |= HasBadCluster(skin->GetCluster(j), prefix + Format("[Skin(%d) Cluster(%d)]: ", i, j));
        bad |= faulty;
        if (faulty && mRepair) doomed.push_back(skin);
    }
    for (FbxDeformer* d : doomed) d->Destroy();
    return bad;
}

bool FbxSceneChecker::HasBadCluster(FbxCluster* c, const FbxString& prefix) {
    if (!c) return false;
    bool bad = false;
    auto fail = [&](const FbxString& text) {
        mMessage = prefix + text;
        Report();
        bad = true;
    };
    if (c->GetSubDeformerType() != FbxSubDeformer::eCluster)
        fail(FbxString("Unexpected deformer type (") + Num(c->GetSubDeformerType()) + ")");
    const int mode = c->GetLinkMode();
    if ((unsigned)mode > 2) fail(FbxString("Invalid LinkMode (") + Num(mode) + ")");
    // The link is the first node source; any other first source is no link.
    FbxObject* first = c->GetSrcObjectCount() ? c->GetSrcObject(0) : nullptr;
    if (first && !FbxCast<FbxNode>(first) && !c->GetLink()) fail("Invalid Link object");
    if (c->GetAssociateModel() && mode != FbxCluster::eAdditive)
        fail(FbxString("AssociatedModel not expected for the current LinkMode (") + Num(mode) + ")");
    if (c->GetControlPointIndicesCount() < 0) fail("Invalid size of internal arrays");
    for (int i = 0; i < c->GetControlPointIndicesCount(); i++)
        if (c->GetControlPointIndices()[i] < 0) {
            fail("Bad value in index array");
            break;
        }
    return bad;
}

bool FbxSceneChecker::HasBadMesh(unsigned flags, FbxGeometry* g, const FbxString& label) {
    FbxMesh* mesh = FbxCast<FbxMesh>(g);
    if (!mesh) return false;
    const FbxString prefix = FbxString("Mesh(") + label + ") ";
    mMessage = "";
    bool bad = HasBadLayersOrSkins(flags, g, prefix);
    if (flags & eMeshPolygonVertices) {
        const int n = mesh->GetControlPointsCount();
        for (int i = 0; i < mesh->GetPolygonVertexCount(); i++) {
            const int v = mesh->GetPolygonVertices()[i];
            if (v < 0 || v >= n) {
                mMessage = prefix + "[PolygonVertices]: Bad value in index array";
                Report();
                bad = true;
                break;
            }
        }
    }
    if (flags & 0xFFF0) {
        const FbxLayerSlot slot{FbxLayerElement::ePolygonGroup, false};
        for (int i = 0; i < mesh->GetElementPolygonGroupCount(); i++)
            bad |= HasBadLayerElement(mesh->GetElementPolygonGroup(i), &slot, mesh->GetPolygonCount(), "polygongroup",
                                      prefix + Format("[LayerElementPolygonGroup(%d)]: ", i), 0);
    }
    return bad;
}

bool FbxSceneChecker::HasBadNurbsOrPatch(unsigned flags, FbxGeometry* g, const FbxString& label) {
    FbxString prefix;
    FbxNurbsParameters* surface = nullptr;
    FbxNurbsCurve* curve = FbxCast<FbxNurbsCurve>(g);
    bool sound = true;
    if (FbxNurbs* n = FbxCast<FbxNurbs>(g)) {
        prefix = FbxString("Nurbs(") + label + ") ";
        surface = n;
        sound = n->IsValid();
    } else if (FbxNurbsSurface* s = FbxCast<FbxNurbsSurface>(g)) {
        prefix = FbxString("NurbsSurface(") + label + ") ";
        surface = s;
        sound = s->IsValid();
    } else if (curve) {
        prefix = FbxString("NurbsCurve(") + label + ") ";
        sound = curve->IsValid();
    } else if (FbxCast<FbxPatch>(g)) {
        prefix = FbxString("Patch(") + label + ") ";
    } else {
        return false;
    }
    mMessage = "";
    bool problem = HasBadLayersOrSkins(flags, g, prefix);
    if (surface) {
        const bool mode = CheckSurfaceMode(surface->GetSurfaceMode(), prefix);
        // A direction of no form (a surface whose file names none) is sound:
        // its knots count as an open direction's.
        auto type = [&](int t, const char* axis) {
            return t == FbxNurbsParameters::eNoForm || CheckNurbsType(t, prefix, axis);
        };
        const bool u = type(surface->GetNurbsUType(), "U");
        const bool v = type(surface->GetNurbsVType(), "V");
        problem = problem || !v || !u || !mode;
    } else if (curve) {
        // So is a curve of no form.
        problem =
            !(curve->GetType() == FbxNurbsCurve::eNoForm || CheckNurbsType(curve->GetType(), prefix, "")) || problem;
    }
    if (sound && !problem) return false;
    mMessage = prefix + " contains unexpected data values";
    Report();
    return true;
}

bool FbxSceneChecker::HasBadLine(unsigned flags, FbxGeometry* g, const FbxString& label) {
    FbxLine* line = FbxCast<FbxLine>(g);
    if (!line) return false;
    const FbxString prefix = FbxString("Line(") + label + ") ";
    mMessage = "";
    bool bad = HasBadLayersOrSkins(flags, g, prefix);
    FbxArray<int>& points = line->GetIndexArray();
    if (!IndicesInRange(points.GetArray(), points.GetCount(), 0, line->GetControlPointsCount() - 1)) {
        mMessage = prefix + "[PointIndex]: Bad value in index array";
        Report();
        bad = true;
    }
    FbxArray<int>& ends = line->GetEndPointArray();
    if (!IndicesInRange(ends.GetArray(), ends.GetCount(), 0, points.GetCount() - 1)) {
        mMessage = prefix + "[EndPointIndex]: Bad value in index array";
        Report();
        bad = true;
    }
    return bad;
}

bool FbxSceneChecker::HasBadShapes() {
    bool bad = false;
    for (int i = 0; i < mScene->GetSrcObjectCount<FbxShape>(); i++) {
        FbxShape* shape = mScene->GetSrcObject<FbxShape>(i);
        FbxGeometry* base = shape->GetBaseGeometry();
        const int count = base ? base->GetControlPointsCount() : 0;
        const int n = shape->GetControlPointIndicesCount();
        const FbxString prefix = FbxString("Shape(") + shape->GetName() + ") ";
        mMessage = "";
        if (!IndicesInRange(shape->GetControlPointIndices(), n, 0, count - 1)) {
            // Indices outside the base would move points that do not exist.
            shape->SetControlPointIndicesCount(0);
            shape->SetControlPointCount(0);
            mMessage = prefix + "[EndPointIndex]: Bad value in index array";
            Report();
            bad = true;
        }
        bad |= HasBadLayerElements(shape, prefix, 0);
    }
    return bad;
}

bool FbxSceneChecker::HasBadSelectionNodes() {
    bool bad = false;
    for (int i = 0; i < mScene->GetSrcObjectCount<FbxSelectionNode>(); i++) {
        FbxSelectionNode* s = mScene->GetSrcObject<FbxSelectionNode>(i);
        const FbxArray<int>& vertices = s->mVertexIndexArray;
        const FbxArray<int>& edges = s->mEdgeIndexArray;
        const FbxArray<int>& polygons = s->mPolygonIndexArray;
        if (vertices.GetCount() == 0 && edges.GetCount() == 0 && polygons.GetCount() == 0) continue;
        const FbxString prefix = FbxString("SelectionNode(") + s->GetName() + ") ";
        mMessage = "";
        FbxObject* selected = s->GetSelectionObject();
        FbxMesh* mesh = FbxCast<FbxMesh>(selected);
        if (!mesh)
            if (FbxNode* node = FbxCast<FbxNode>(selected)) mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
        if (!mesh) continue;
        const struct {
            const FbxArray<int>& indices;
            int count;
            const char* text;
        } lists[] = {
            {vertices, mesh->GetControlPointsCount(), "[VertexIndex]: Bad value in index array"},
            {edges, mesh->GetMeshEdgeCount(), "[EdgesIndex]: Bad value in index array"},
            {polygons, mesh->GetPolygonCount(), "[PolygoIndex]: Bad value in index array"},
        };
        for (const auto& l : lists)
            if (!IndicesInRange(l.indices.GetArray(), l.indices.GetCount(), 0, l.count - 1)) {
                mMessage = prefix + l.text;
                Report();
                bad = true;
            }
    }
    return bad;
}

bool FbxSceneChecker::HasBadGlobalSettings() {
    if (!mScene) return false;
    const FbxGlobalSettings& g = mScene->GetGlobalSettings();
    struct Rule {
        int value, high;
        const char* text;
    };
    const Rule rules[] = {{(int)g.GetTimeMode(), 18, "Invalid TimeMode value"},
                          {g.TimeProtocol.Get(), 2, "Invalid TimeProtocol value"},
                          {g.SnapOnFrameMode.Get(), 3, "Invalid SnapOnFrameMode value"}};
    bool bad = false;
    for (const Rule& r : rules)
        if ((unsigned)r.value > (unsigned)r.high) {
            mMessage = FbxString("[GlobalSettings]: ") + r.text + "(" + Num(r.value) + ")";
            Report();
            bad = true;
        }
    return bad;
}

// ---------------------------------------------------------------------------
// Node cycles

bool FbxSceneChecker::HasCycles() {
    if (!mScene) return false;
    // 2 while a node is on the current path, 0 once its subtree is done.
    std::map<FbxNode*, int> colour;
    bool cycle = false;
    std::vector<std::pair<FbxNode*, int>> stack;
    if (FbxNode* root = mScene->GetRootNode()) {
        colour[root] = 2;
        stack.push_back({root, 0});
    }
    while (!stack.empty() && !cycle) {
        auto& [node, next] = stack.back();
        if (next >= node->GetChildCount()) {
            colour[node] = 0;
            stack.pop_back();
            continue;
        }
        FbxNode* child = node->GetChild(next++);
        auto it = colour.find(child);
        if (it != colour.end()) {
            if (it->second == 2) cycle = true;
            continue;
        }
        colour[child] = 2;
        stack.push_back({child, 0});
    }
    if (cycle && mStatus) mStatus->SetCode(FbxStatus::eSceneCheckFail, "Cycle(s) detected in the scene graph");
    return cycle;
}

}  // namespace fbxsdk
