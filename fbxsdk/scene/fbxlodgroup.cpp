#include "fbxsdk/scene/fbxlodgroup.h"

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxLODGroup)

void FbxLODGroup::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    ThresholdsUsedAsPercentage = FbxDeclareProperty(this, "Bool", "ThresholdsUsedAsPercentage", false, force);
    MinMaxDistance = FbxDeclareProperty(this, "Bool", "MinMaxDistance", false, force);
    MinDistance = FbxDeclareProperty(this, "Number", "MinDistance", -100.0, force);
    MaxDistance = FbxDeclareProperty(this, "Number", "MaxDistance", 100.0, force);
    WorldSpace = FbxDeclareProperty(this, "Bool", "WorldSpace", false, force);
    // One child per threshold and per level; the compounds have no value
    // and no flag of their own.
    FbxProperty::Create(this, FbxCompoundDT(), "Thresholds", "", true);
    FbxProperty::Create(this, FbxCompoundDT(), "DisplayLevels", "", true);
}

FbxStringList FbxLODGroup::GetTypeFlags() const {
    FbxStringList flags;
    flags.Add("LodGroup");
    return flags;
}

void FbxRegisterLODGroupClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxLODGroup>("FbxLODGroup", "NodeAttribute", "LodGroup");
}

}  // namespace fbxsdk
