#include "fbxsdk/fileio/fbx/fbxlegacyproperties.h"

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

std::vector<std::pair<FbxBlendShapeChannel*, FbxShape*>> FbxFirstTargetShapes(const FbxGeometry& geometry) {
    std::vector<std::pair<FbxBlendShapeChannel*, FbxShape*>> out;
    for (int d = 0; d < geometry.GetDeformerCount(FbxDeformer::eBlendShape); d++) {
        const auto* blend = FbxCast<FbxBlendShape>(geometry.GetDeformer(d, FbxDeformer::eBlendShape));
        for (int c = 0; blend && c < blend->GetBlendShapeChannelCount(); c++) {
            FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(c);
            if (FbxShape* shape = channel ? channel->GetTargetShape(0) : nullptr) out.emplace_back(channel, shape);
        }
    }
    return out;
}

std::vector<FbxAnimCurveNode*> FbxLegacyPropertyCopies::Copy(FbxScene& scene, FbxObject& owner, const char* name,
                                                             FbxProperty from) {
    std::vector<FbxAnimCurveNode*> shared;
    if (!from.IsValid()) return shared;
    bool found = false;
    FbxProperty to = FbxProperty::Create(&owner, FbxDoubleDT(), name, "", true, &found);
    // A property of that name and another kind is the object's own.
    if (!to.IsValid() || (found && to.GetPropertyDataType().GetType() != eFbxDouble)) return shared;
    Made made{&owner, name, !found, found ? to.Get<double>() : 0.0, {}};
    to.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    to.Set(from.Get<double>());
    // The animation of an object's own property stays as it is.
    bool own_animation = false;
    for (int l = 0; found && l < scene.GetSrcObjectCount<FbxAnimLayer>(); l++)
        own_animation = own_animation || to.GetCurveNode(scene.GetSrcObject<FbxAnimLayer>(l), false);
    if (!own_animation) {
        made.curve_nodes = to.CopyAnimation(from, &scene);
        for (int l = 0; l < scene.GetSrcObjectCount<FbxAnimLayer>(); l++)
            if (FbxAnimCurveNode* source = from.GetCurveNode(scene.GetSrcObject<FbxAnimLayer>(l), false))
                shared.push_back(source);
    }
    made_.push_back(std::move(made));
    return shared;
}

void FbxLegacyPropertyCopies::GiveBack() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        // The curves are the copied property's own: only the curve nodes
        // made go.
        for (FbxAnimCurveNode* node : it->curve_nodes) node->Destroy();
        FbxProperty p = it->owner->FindProperty(it->name.Buffer());
        if (!p.IsValid()) continue;
        if (it->property_made)
            p.Destroy();
        else
            p.Set(it->value);
    }
    made_.clear();
}

void FbxLegacyShapeWeights::Make(FbxScene& scene, const std::function<void(FbxObject*)>& exclude) {
    for (int g = 0; g < scene.GetSrcObjectCount<FbxGeometry>(); g++) {
        FbxGeometry* geometry = scene.GetSrcObject<FbxGeometry>(g);
        for (auto& [channel, shape] : FbxFirstTargetShapes(*geometry))
            for (FbxAnimCurveNode* node : copies_.Copy(scene, *geometry, shape->GetName(), channel->DeformPercent))
                exclude(node);
    }
}

}  // namespace fbxsdk
