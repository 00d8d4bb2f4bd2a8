#include "fbxsdk/fileio/fbx/fbxconstraintlinks.h"

#include "fbxsdk/scene/constraint/fbxconstraint.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

std::vector<FbxProperty> FbxConstraintLinkProperties(FbxScene& scene) {
    std::vector<FbxProperty> properties;
    for (int i = 0; i < scene.GetSrcObjectCount<FbxConstraint>(); i++) {
        FbxConstraint* c = scene.GetSrcObject<FbxConstraint>(i);
        switch (c->GetConstraintType()) {
        case FbxConstraint::ePosition:
        case FbxConstraint::eRotation:
        case FbxConstraint::eScale:
        case FbxConstraint::eAim: properties.push_back(c->FindProperty("Constrained Object")); break;
        case FbxConstraint::eParent: properties.push_back(c->FindProperty("Constrained object (Child)")); break;
        case FbxConstraint::eSingleChainIK:
            properties.push_back(c->FindProperty("First Joint"));
            properties.push_back(c->FindProperty("End Joint"));
            break;
        default: break;
        }
    }
    std::vector<FbxProperty> valid;
    for (const FbxProperty& p : properties)
        if (p.IsValid()) valid.push_back(p);
    return valid;
}

std::vector<FbxTurnedConstraintLink> FbxTurnConstraintLinks(FbxScene& scene) {
    std::vector<FbxTurnedConstraintLink> turned;
    for (FbxProperty& p : FbxConstraintLinkProperties(scene)) {
        FbxObject* object = p.GetSrcObject(0);
        if (!object) continue;
        FbxTurnedConstraintLink link;
        link.property = p;
        link.object = object;
        for (int i = 0; i < p.GetSrcObjectCount(); i++) link.sources.push_back(p.GetSrcObject(i));
        p.DisconnectSrcObject(object);
        if (!p.ConnectDstObject(object)) {
            // Refused: the link stays as it was.
            p.DisconnectAllSrcObject();
            for (FbxObject* o : link.sources) p.ConnectSrcObject(o);
            continue;
        }
        turned.push_back(std::move(link));
    }
    return turned;
}

void FbxRestoreConstraintLinks(std::vector<FbxTurnedConstraintLink>& turned) {
    for (auto it = turned.rbegin(); it != turned.rend(); ++it) {
        it->property.DisconnectDstObject(it->object);
        it->property.DisconnectAllSrcObject();
        for (FbxObject* o : it->sources) it->property.ConnectSrcObject(o);
    }
    turned.clear();
}

void FbxReadConstraintLinksOfOlderFile(FbxScene& scene) {
    // All first, then turned round: a turned link is not met again.
    const std::vector<FbxProperty> properties = FbxConstraintLinkProperties(scene);
    for (FbxProperty p : properties) {
        FbxObject* object = p.GetDstObject(0);
        if (!object) continue;
        p.DisconnectDstObject(object);
        if (!p.NotifySetRequest()) continue;
        p.DisconnectAllSrcObject();
        if (p.ConnectSrcObject(object)) {
            p.SetValueInheritType(FbxPropertyFlags::eOverride);
            p.NotifySet();
        }
    }
}

}  // namespace fbxsdk
