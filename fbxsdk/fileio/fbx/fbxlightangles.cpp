#include "fbxsdk/fileio/fbx/fbxlightangles.h"

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

namespace {

struct AnglePair {
    const char* legacy;
    const char* current;
};
const AnglePair kAngles[] = {{"HotSpot", "InnerAngle"}, {"Cone angle", "OuterAngle"}};

}  // namespace

void FbxLegacyLightAngles::Make(FbxScene& scene) {
    for (int i = 0; i < scene.GetSrcObjectCount<FbxLight>(); i++) {
        FbxLight* light = scene.GetSrcObject<FbxLight>(i);
        for (const AnglePair& pair : kAngles) {
            FbxProperty from = light->FindProperty(pair.current);
            if (!from.IsValid()) continue;
            bool found = false;
            FbxProperty to = FbxProperty::Create(light, FbxDoubleDT(), pair.legacy, "", true, &found);
            if (!to.IsValid()) continue;
            // A property of that name and another kind is the light's own.
            if (found && to.GetPropertyDataType().GetType() != eFbxDouble) continue;
            Made made{light, pair.legacy, !found, found ? to.Get<double>() : 0.0, {}};
            to.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
            to.Set(from.Get<double>());
            for (int l = 0; l < scene.GetSrcObjectCount<FbxAnimLayer>(); l++) {
                FbxAnimLayer* layer = scene.GetSrcObject<FbxAnimLayer>(l);
                FbxAnimCurveNode* source = from.GetCurveNode(layer, false);
                // A curve node the light's own property has already stays as it is.
                if (!source || to.GetCurveNode(layer, false)) continue;
                FbxAnimCurveNode* target = to.GetCurveNode(layer, true);
                if (!target) continue;
                made.curve_nodes.push_back(target);
                for (unsigned c = 0; c < source->GetChannelsCount() && c < target->GetChannelsCount(); c++)
                    for (int k = 0; k < source->GetCurveCount(c); k++)
                        target->ConnectToChannel(source->GetCurve(c, (unsigned)k), target->GetChannelName((int)c));
            }
            made_.push_back(std::move(made));
        }
    }
}

void FbxLegacyLightAngles::GiveBack() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        // The curves are the angles' own: only the curve nodes made go.
        for (FbxAnimCurveNode* node : it->curve_nodes) node->Destroy();
        FbxProperty p = it->light->FindProperty(it->name.Buffer());
        if (!p.IsValid()) continue;
        if (it->property_made)
            p.Destroy();
        else
            p.Set(it->value);
    }
    made_.clear();
}

}  // namespace fbxsdk
