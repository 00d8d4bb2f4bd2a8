#pragma once
// Selection sets: named groups of scene objects and of parts of geometry.
// Whole objects are members of a set directly; a partial selection (some
// vertices, edges or polygons of one object) is a selection node that is a
// member of the set and has the selected object as its source.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

class FbxSelectionNode : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxSelectionNode, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    // A node whose selected object leaves it, or which leaves a destination
    // itself, also leaves the first selection set it belongs to.
    bool ConnectNotify(const FbxConnectEvent& event) override;

    // The selected object (the first source), or null.
    FbxObject* GetSelectionObject() const { return GetSrcObject(0); }
    bool SetSelectionObject(FbxObject* object) {
        DisconnectAllSrcObject();
        return ConnectSrcObject(object);
    }

    // The whole object is selected.
    bool mIsTheNodeInSet = false;
    FbxArray<int> mVertexIndexArray;
    FbxArray<int> mEdgeIndexArray;
    FbxArray<int> mPolygonIndexArray;
    // The three index arrays, in the order vertex, edge, polygon.
    FbxArray<FbxArray<int>*> mSubTypeSelectedArray;
};

class FbxSelectionSet : public FbxCollection {
    FBXSDK_OBJECT_DECLARE(FbxSelectionSet, FbxCollection)
public:
    void ConstructProperties(bool force_set) override;
    // Appends the members in connection order: the selection nodes (of the
    // class itself, not a derived one) to the first array, every other
    // member to the second.
    void GetSelectionNodesAndDirectObjects(FbxArray<FbxSelectionNode*>& nodes, FbxArray<FbxObject*>& objects) const;

    FbxPropertyString SelectionSetAnnotation;
};

void FbxRegisterSelectionClasses(FbxManager& manager);

}  // namespace fbxsdk
