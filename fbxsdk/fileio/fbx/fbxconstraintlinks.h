#pragma once
// The constrained-object links of constraints in older FBX files. A
// constraint holds the object it constrains (and an IK chain its first and
// end joints) as a source of a reference property; FBX 6 files and FBX 7
// files up to version 7400 store the link the other way round, the property
// as a source of the object ("PO"). The writers turn the links round for
// such files and back after the write, so the caller's scene stays as it
// was; the readers turn the links of such files into the current form.
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxScene;

struct FbxTurnedConstraintLink {
    FbxProperty property;
    FbxObject* object = nullptr;      // the object the property now feeds
    std::vector<FbxObject*> sources;  // the property's sources, in order
};

// The reference properties of the scene's constraints that hold links:
// "Constrained Object" of position, rotation, scale and aim constraints,
// "Constrained object (Child)" of parent constraints, "First Joint" and
// "End Joint" of single-chain IK constraints.
std::vector<FbxProperty> FbxConstraintLinkProperties(FbxScene& scene);

// Makes each such property with a source object a source of that object
// instead; answers what FbxRestoreConstraintLinks needs to undo it.
std::vector<FbxTurnedConstraintLink> FbxTurnConstraintLinks(FbxScene& scene);
void FbxRestoreConstraintLinks(std::vector<FbxTurnedConstraintLink>& turned);

// After reading an older file: each such property that feeds an object
// gets that object as its source instead.
void FbxReadConstraintLinksOfOlderFile(FbxScene& scene);

}  // namespace fbxsdk
