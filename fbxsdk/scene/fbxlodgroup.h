#pragma once
// The level-of-detail group: a node attribute whose node's children are the
// levels, shown by distance (or by percentage of the view) between the
// group's limits.
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxLODGroup : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxLODGroup, FbxNodeAttribute)
public:
    EType GetAttributeType() const override { return eLODGroup; }
    void ConstructProperties(bool force_set) override;
    FbxStringList GetTypeFlags() const override;

    FbxPropertyBool ThresholdsUsedAsPercentage;
    FbxPropertyBool MinMaxDistance;
    FbxPropertyDouble MinDistance;
    FbxPropertyDouble MaxDistance;
    FbxPropertyBool WorldSpace;
};

// Registers the group with a manager (FBX type "NodeAttribute", sub-type
// "LodGroup").
void FbxRegisterLODGroupClasses(FbxManager& manager);

}  // namespace fbxsdk
