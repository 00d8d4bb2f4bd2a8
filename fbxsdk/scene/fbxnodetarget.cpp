// The look-at and up-vector links of a node.
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

namespace {

FbxNode* LinkedNode(const FbxProperty& link) {
    link.NotifyGet();
    return FbxCast<FbxNode>(link.GetSrcObject(0));
}

bool Link(FbxProperty& link, FbxNode* node) {
    if (!link.NotifySetRequest()) return false;
    link.DisconnectAllSrcObject();
    if (!node || !link.ConnectSrcObject(node)) return false;
    link.SetValueInheritType(FbxPropertyFlags::eOverride);
    return link.NotifySet();
}

}  // namespace

FbxNode* FbxNode::GetTarget() const { return LinkedNode(LookAtProperty); }
bool FbxNode::SetTarget(FbxNode* node) { return Link(LookAtProperty, node); }
FbxNode* FbxNode::GetTargetUp() const { return LinkedNode(UpVectorProperty); }
bool FbxNode::SetTargetUp(FbxNode* node) { return Link(UpVectorProperty, node); }

}  // namespace fbxsdk
