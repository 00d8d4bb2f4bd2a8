#include "fbxsdk/fileio/fbx/fbxwriterfbx5scene.h"

#include <cmath>
#include <string>

#include "fbxsdk/fileio/fbx/fbxnameclashrenamer.h"
#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"

namespace fbxsdk {

namespace {

bool NonZero(const FbxVector4& v) { return std::fabs(v[0]) > 1e-6 || std::fabs(v[1]) > 1e-6 || std::fabs(v[2]) > 1e-6; }

// Whether the node's source pivots hold what the layout cannot: offsets,
// pivots, a post-rotation, or (while the rotation counts them) an order
// other than Euler XYZ and the spheric one.
bool NeedsConversion(const FbxNode& node) {
    using P = FbxNode;
    if (NonZero(node.GetRotationOffset(P::eSourcePivot)) || NonZero(node.GetRotationPivot(P::eSourcePivot)) ||
        NonZero(node.GetScalingOffset(P::eSourcePivot)) || NonZero(node.GetScalingPivot(P::eSourcePivot)))
        return true;
    if (!node.RotationActive.Get() || node.GetPivotSet(P::eSourcePivot).limit_only) return false;
    EFbxRotationOrder order;
    node.GetRotationOrder(P::eSourcePivot, order);
    return NonZero(node.GetPostRotation(P::eSourcePivot)) || (order != eEulerXYZ && order != eSphericXYZ);
}

// Copies one pivot set into the other.
void SetPivotSet(FbxNode& node, FbxNode::EPivotSet to, const FbxNode::Pivot& p) {
    node.SetRotationOffset(to, p.roff);
    node.SetRotationPivot(to, p.rpiv);
    node.SetScalingOffset(to, p.soff);
    node.SetScalingPivot(to, p.spiv);
    node.SetPreRotation(to, p.pre);
    node.SetPostRotation(to, p.post);
    node.SetRotationOrder(to, (EFbxRotationOrder)p.order);
    node.SetGeometricTranslation(to, p.gt);
    node.SetGeometricRotation(to, p.gr);
    node.SetGeometricScaling(to, p.gs);
    node.SetQuaternionInterpolation(to, p.quaternion);
    node.SetUseRotationSpaceForLimitOnly(to, p.limit_only);
}

}  // namespace

struct FbxWriterFbx5SceneChanges::Saved {
    FbxScene* scene = nullptr;
    // A node as it was: its pivot states, both sets and its limits (the
    // caller may have given them through the setters alone), and the values
    // of its own properties the conversion may set.
    struct Node {
        FbxNode* node;
        FbxNode::EPivotState states[2];
        FbxNode::Pivot destination;
        FbxNode::Pivot source;
        FbxLimits limits[3];
        std::vector<std::pair<FbxProperty, FbxDouble3>> vectors;
        std::vector<std::pair<FbxProperty, double>> numbers;
    };
    std::vector<Node> nodes;
    // A transform channel in a take as it was: its curve node and curves
    // (null where there were none) and copies of the curves' keys.
    struct Channel {
        FbxProperty property;
        FbxAnimLayer* layer;
        FbxAnimCurveNode* node;
        FbxAnimCurve* curves[3];
        FbxAnimCurve* copies[3];
        int flags;
    };
    std::vector<Channel> channels;
    struct Surface {
        FbxNode* node;
        FbxNurbsSurface* surface;
        FbxNurbs* nurbs;
    };
    std::vector<Surface> surfaces;
    std::vector<std::pair<FbxObject*, FbxString>> renamed;
};

FbxWriterFbx5SceneChanges::FbxWriterFbx5SceneChanges() = default;
// What was not given back stays as it is: the scene may be gone by now
// (the copies of the keys belong to the manager).
FbxWriterFbx5SceneChanges::~FbxWriterFbx5SceneChanges() = default;

void FbxWriterFbx5SceneChanges::Prepare(FbxScene& scene, double frame_rate) {
    GiveBack();
    mSaved = std::make_unique<Saved>();
    Saved& s = *mSaved;
    s.scene = &scene;
    FbxNode* root = scene.GetRootNode();
    const std::vector<FbxNode*> nodes = FbxNodesInTreeOrder(root, true);
    FbxManager& manager = *scene.GetFbxManager();
    for (FbxNode* node : nodes) {
        Saved::Node saved{node,
                          {},
                          node->GetPivotSet(FbxNode::eDestinationPivot),
                          node->GetPivotSet(FbxNode::eSourcePivot),
                          {node->GetTranslationLimits(), node->GetRotationLimits(), node->GetScalingLimits()},
                          {},
                          {}};
        node->GetPivotState(FbxNode::eSourcePivot, saved.states[0]);
        node->GetPivotState(FbxNode::eDestinationPivot, saved.states[1]);
        for (FbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p)) {
            const EFbxType type = p.GetPropertyDataType().GetType();
            if (type == eFbxDouble3)
                saved.vectors.emplace_back(p, p.Get<FbxDouble3>());
            else if (type == eFbxBool || type == eFbxInt || type == eFbxEnum || type == eFbxDouble)
                saved.numbers.emplace_back(p, p.Get<double>());
        }
        s.nodes.push_back(std::move(saved));
        for (int k = 0; k < scene.GetSrcObjectCount<FbxAnimStack>(); k++) {
            FbxAnimLayer* layer = scene.GetSrcObject<FbxAnimStack>(k)->GetLayer(0);
            if (!layer) continue;
            for (FbxProperty* p : {(FbxProperty*)&node->LclTranslation, (FbxProperty*)&node->LclRotation,
                                   (FbxProperty*)&node->LclScaling}) {
                Saved::Channel c{*p, layer, p->GetCurveNode(layer, false), {}, {}, p->GetFlags()};
                for (unsigned i = 0; c.node && i < 3 && i < c.node->GetChannelsCount(); i++)
                    if ((c.curves[i] = c.node->GetCurve(i))) {
                        c.copies[i] = FbxAnimCurveKFCurve::Create(&manager, "");
                        c.copies[i]->CopyFrom(*c.curves[i]);
                    }
                s.channels.push_back(c);
            }
        }
    }
    // Every node animates its transform in the current take.
    FbxAnimStack* current = scene.GetCurrentAnimationStack();
    if (FbxAnimLayer* layer = current ? current->GetLayer(0) : nullptr)
        for (FbxNode* node : nodes)
            for (FbxProperty* p : {(FbxProperty*)&node->LclTranslation, (FbxProperty*)&node->LclRotation,
                                   (FbxProperty*)&node->LclScaling})
                p->GetCurveNode(layer, true);
    // Both sets count; what the layout holds stays in the destination set,
    // so only the nodes whose pivots it cannot hold are converted.
    for (FbxNode* node : nodes) {
        node->SetPivotState(FbxNode::eSourcePivot, FbxNode::ePivotActive);
        node->SetPivotState(FbxNode::eDestinationPivot, FbxNode::ePivotActive);
        if (!NeedsConversion(*node))
            SetPivotSet(*node, FbxNode::eDestinationPivot, node->GetPivotSet(FbxNode::eSourcePivot));
        else
            SetPivotSet(*node, FbxNode::eDestinationPivot, [&] {
                // Geometry keeps its place: the layout's points are
                // the geometry's own.
                FbxNode::Pivot p = node->GetPivotSet(FbxNode::eDestinationPivot);
                const FbxNode::Pivot& from = node->GetPivotSet(FbxNode::eSourcePivot);
                p.gt = from.gt, p.gr = from.gr, p.gs = from.gs;
                return p;
            }());
    }
    if (root) root->ConvertPivotAnimationRecursive(nullptr, FbxNode::eDestinationPivot, frame_rate, true);
    // NURBS surfaces go out as NURBS.
    FbxGeometryConverter converter(&manager);
    for (int i = 0; i < scene.GetSrcObjectCount<FbxNode>(); i++) {
        FbxNode* node = scene.GetSrcObject<FbxNode>(i);
        auto* surface = FbxCast<FbxNurbsSurface>(node->GetNodeAttribute());
        if (!surface) continue;
        FbxNurbs* nurbs = converter.ConvertNurbsSurfaceToNurbs(surface);
        if (!nurbs) continue;
        node->SetNodeAttribute(nurbs);
        s.surfaces.push_back({node, surface, nurbs});
    }
    // Names the file finds objects by are made unique; the readers take
    // the marks off. The layout has no "Scene" model of its own to keep
    // apart from, and its shapes are named objects like the others.
    FbxNameClashRenamer().EncodeScene(
        &scene, [&](FbxObject* o) { return o != root; },
        [&](FbxObject* o, const char* before) { s.renamed.emplace_back(o, before); });
}

void FbxWriterFbx5SceneChanges::GiveBack() {
    if (!mSaved) return;
    Saved& s = *mSaved;
    for (auto it = s.renamed.rbegin(); it != s.renamed.rend(); ++it) it->first->SetName(it->second.Buffer());
    for (const Saved::Surface& f : s.surfaces) {
        f.node->SetNodeAttribute(f.surface);
        f.nurbs->Destroy();
    }
    // The channels: curves and curve nodes the write made go, the others
    // take their keys back.
    for (Saved::Channel& c : s.channels) {
        FbxAnimCurveNode* now = c.property.GetCurveNode(c.layer, false);
        if (now && now != c.node) {
            for (unsigned i = 0; i < now->GetChannelsCount(); i++)
                while (FbxAnimCurve* curve = now->GetCurve(i)) {
                    now->DisconnectFromChannel(curve, i);
                    curve->Destroy();
                }
            now->Destroy();
        }
        for (unsigned i = 0; c.node && i < 3 && i < c.node->GetChannelsCount(); i++) {
            FbxAnimCurve* curve = c.node->GetCurve(i);
            if (curve && curve != c.curves[i]) {
                c.node->DisconnectFromChannel(curve, i);
                curve->Destroy();
            }
            if (c.copies[i]) c.curves[i]->CopyFrom(*c.copies[i]);
        }
        for (FbxAnimCurve* copy : c.copies)
            if (copy) copy->Destroy();
        // A curve node made and let go of leaves the property marked animated.
        const int flags = c.property.GetFlags();
        c.property.ModifyFlag(flags & ~c.flags, false);
        c.property.ModifyFlag(c.flags & ~flags, true);
    }
    for (Saved::Node& n : s.nodes) {
        for (auto& [p, v] : n.vectors)
            if (p.Get<FbxDouble3>() != v) p.Set(v);
        for (auto& [p, v] : n.numbers)
            if (p.Get<double>() != v) p.Set(v);
        SetPivotSet(*n.node, FbxNode::eSourcePivot, n.source);
        SetPivotSet(*n.node, FbxNode::eDestinationPivot, n.destination);
        n.node->GetTranslationLimits() = n.limits[0];
        n.node->GetRotationLimits() = n.limits[1];
        n.node->GetScalingLimits() = n.limits[2];
        n.node->RestorePivotState(FbxNode::eSourcePivot, n.states[0]);
        n.node->RestorePivotState(FbxNode::eDestinationPivot, n.states[1]);
    }
    mSaved.reset();
}

}  // namespace fbxsdk
