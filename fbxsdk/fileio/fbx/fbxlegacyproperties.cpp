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
    for (int l = 0; l < scene.GetSrcObjectCount<FbxAnimLayer>(); l++) {
        FbxAnimLayer* layer = scene.GetSrcObject<FbxAnimLayer>(l);
        FbxAnimCurveNode* source = from.GetCurveNode(layer, false);
        // A curve node the object's own property has already stays as it is.
        if (!source || to.GetCurveNode(layer, false)) continue;
        FbxAnimCurveNode* target = to.GetCurveNode(layer, true);
        if (!target) continue;
        made.curve_nodes.push_back(target);
        shared.push_back(source);
        for (unsigned c = 0; c < source->GetChannelsCount() && c < target->GetChannelsCount(); c++)
            for (int k = 0; k < source->GetCurveCount(c); k++)
                target->ConnectToChannel(source->GetCurve(c, (unsigned)k), target->GetChannelName((int)c));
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
