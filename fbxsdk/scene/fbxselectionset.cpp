#include "fbxsdk/scene/fbxselectionset.h"

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxSelectionNode)
FBXSDK_OBJECT_IMPLEMENT(FbxSelectionSet)

void FbxSelectionNode::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mIsTheNodeInSet = false;
    mSubTypeSelectedArray.Clear();
    mSubTypeSelectedArray.Add(&mVertexIndexArray);
    mSubTypeSelectedArray.Add(&mEdgeIndexArray);
    mSubTypeSelectedArray.Add(&mPolygonIndexArray);
}

bool FbxSelectionNode::ConnectNotify(const FbxConnectEvent& event) {
    // A link of an object's root let go from the source's side (the selected
    // object leaving the node, or the node leaving anything) takes the node
    // out of its set.
    if (event.GetType() == FbxConnectEvent::eDisconnected && event.GetDirection() == FbxConnectEvent::eSource &&
        event.GetSrcObject() && event.GetSrc().IsRoot()) {
        if (FbxObject* set = GetDstObject(FbxCriteria::ObjectType(FbxSelectionSet::ClassId))) DisconnectDstObject(set);
    }
    return FbxObject::ConnectNotify(event);
}

void FbxSelectionSet::ConstructProperties(bool force) {
    FbxCollection::ConstructProperties(force);
    SelectionSetAnnotation = FbxDeclareProperty(this, "KString", "SelectionSetAnnotation", FbxString(), force);
}

void FbxSelectionSet::GetSelectionNodesAndDirectObjects(FbxArray<FbxSelectionNode*>& nodes,
                                                        FbxArray<FbxObject*>& objects) const {
    for (int i = 0; i < GetSrcObjectCount(); i++) {
        FbxObject* o = GetSrcObject(i);
        if (!o) continue;
        if (o->GetClassId() == FbxSelectionNode::ClassId)
            nodes.Add(static_cast<FbxSelectionNode*>(o));
        else
            objects.Add(o);
    }
}

void FbxRegisterSelectionClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxSelectionNode>("FbxSelectionNode", "SelectionNode", nullptr);
    FbxSelectionNode::ClassId.SetObjectTypePrefix("SelectionNode::");
    m.RegisterFbxClass<FbxSelectionSet>("FbxSelectionSet", "Collection", "SelectionSet");
    FbxSelectionSet::ClassId.SetObjectTypePrefix("SelectionSet::");
}

}  // namespace fbxsdk
