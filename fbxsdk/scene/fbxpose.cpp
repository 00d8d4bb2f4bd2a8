#include "fbxsdk/scene/fbxpose.h"

#include <cmath>
#include <cstring>

#include "fbxsdk/fileio/fbxnames.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxPose)

namespace {
const FbxAMatrix& SharedIdentity() {
    static const FbxAMatrix identity;
    return identity;
}
bool SameWithin(const FbxAMatrix& a, const FbxAMatrix& b) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (std::fabs(a.mData[i][j] - b.mData[i][j]) > 0.000001) return false;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// FbxPose

void FbxPose::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    type_ = 'r';
}
void FbxPose::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    Nodes = FbxDeclareReference(this, "Nodes", force, FbxPropertyFlags::eNotSavable);
}
FbxObject& FbxPose::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const FbxPose& from = static_cast<const FbxPose&>(object);
    SetIsBindPose(from.IsBindPose());
    for (int i = 0; i < from.GetCount(); i++) {
        const int at = Add(from.GetNode(i), from.GetMatrix(i), from.IsLocalMatrix(i), true);
        if (at >= 0) entries_[(size_t)at].node = nullptr;
    }
    stale_ = true;
    return *this;
}

void FbxPose::ResolveNodes() const {
    if (!stale_) return;
    const FbxCriteria node_class = FbxCriteria::ObjectType(FbxNode::ClassId);
    const int nodes = Nodes.GetSrcObjectCount(node_class);
    for (int i = 0; i < GetCount(); i++)
        entries_[(size_t)i].node = i < nodes ? static_cast<FbxNode*>(Nodes.GetSrcObject(node_class, i)) : nullptr;
    stale_ = false;
}

FbxNode* FbxPose::GetNode(int i) const {
    if (i < 0 || i >= GetCount()) return nullptr;
    ResolveNodes();
    return entries_[(size_t)i].node;
}
const FbxAMatrix& FbxPose::GetMatrix(int i) const {
    if (i < 0 || i >= GetCount()) return SharedIdentity();
    ResolveNodes();
    return entries_[(size_t)i].matrix;
}
bool FbxPose::IsLocalMatrix(int i) const {
    if (i < 0 || i >= GetCount()) return false;
    ResolveNodes();
    return entries_[(size_t)i].local;
}
FbxName FbxPose::GetItemName(int i) const {
    FbxName name;
    if (const FbxNode* node = GetNode(i)) {
        name.SetInitialName(node->GetInitialName());
        name.SetCurrentName(node->GetName());
    }
    return name;
}
bool FbxPose::SetMatrix(int i, const FbxAMatrix& m) {
    if (i < 0 || i >= GetCount()) return false;
    ResolveNodes();
    entries_[(size_t)i].matrix = m;
    return true;
}

bool FbxPose::FindNodeMatching(const FbxNode* node, const FbxAMatrix& m, int& index) const {
    index = -1;
    for (int i = 0; i < GetCount(); i++)
        if (entries_[i].node == node) {
            index = i;
            return SameWithin(entries_[i].matrix, m);
        }
    return true;
}

bool FbxPose::CheckBindPoseConflicts(const FbxNode* node, const FbxAMatrix& m, int& index) const {
    index = -1;
    if (IsBindPose())
        if (FbxManager* manager = GetFbxManager())
            for (int d = 0; d < manager->GetDocumentCount(); d++) {
                FbxScene* scene = FbxCast<FbxScene>(manager->GetDocument(d));
                for (int p = 0; scene && p < scene->GetSrcObjectCount<FbxPose>(); p++) {
                    const FbxPose* other = scene->GetSrcObject<FbxPose>(p);
                    int ignored;
                    if (other != this && other->IsBindPose() && !other->FindNodeMatching(node, m, ignored))
                        return false;
                }
            }
    return FindNodeMatching(node, m, index);
}

int FbxPose::Add(FbxNode* node, const FbxAMatrix& m, bool local, bool multiple_bind_pose) {
    if (!node) return -1;
    int found = -1;
    // With several bind poses allowed a node already held is found whatever
    // its matrix; otherwise another matrix for it (here or in another bind
    // pose of the manager's scenes) refuses it.
    if (multiple_bind_pose)
        FindNodeMatching(node, m, found);
    else if (!CheckBindPoseConflicts(node, m, found))
        return -1;
    if (found >= 0) return found;
    Nodes.ConnectSrcObject(node);
    stale_ = false;
    entries_.push_back(FbxPoseInfo{m, local, node});
    return GetCount() - 1;
}

void FbxPose::Remove(int index) {
    ResolveNodes();
    if (index < 0 || index >= GetCount()) return;
    entries_.erase(entries_.begin() + index);
    rewiring_ = true;
    Nodes.DisconnectAllSrcObject();
    for (const FbxPoseInfo& e : entries_)
        if (e.node) Nodes.ConnectSrcObject(e.node);
    rewiring_ = false;
}

bool FbxPose::ConnectNotify(const FbxConnectEvent& event) {
    // Entries waiting to be read again from "Nodes" follow it as it is.
    if (!rewiring_ && !stale_ && event.GetType() == FbxConnectEvent::eDisconnected && event.GetDst() == Nodes) {
        const FbxObject* gone = event.GetSrcObject();
        for (int i = GetCount() - 1; i >= 0; i--)
            if (entries_[i].node == gone) entries_.erase(entries_.begin() + i);
    }
    return FbxObject::ConnectNotify(event);
}

int FbxPose::Find(const FbxNode* node) const {
    ResolveNodes();
    for (int i = 0; i < GetCount(); i++)
        if (entries_[i].node == node) return i;
    return -1;
}

int FbxPose::FindByName(const char* initial_name, const char* current_name, int compare_what) const {
    ResolveNodes();
    for (int i = 0; i < GetCount(); i++) {
        const FbxNode* n = entries_[i].node;
        if (!n) continue;
        if ((compare_what & 1) && initial_name &&
            StripNameSpacePrefix(n->GetInitialName()) == StripNameSpacePrefix(initial_name))
            return i;
        if ((compare_what & 2) && current_name && StripNameSpacePrefix(n->GetName()) == StripNameSpacePrefix(current_name))
            return i;
    }
    return -1;
}

bool FbxPose::GetSpecificPoseContaining(int kind, const FbxScene* scene, const FbxNode* node, FbxArray<FbxPose*>& poses,
                                        FbxArray<int>& indexes) {
    if (!scene || !node || kind < 0 || kind > 2) return false;
    bool any = false;
    for (int p = 0; p < scene->GetSrcObjectCount<FbxPose>(); p++) {
        FbxPose* pose = scene->GetSrcObject<FbxPose>(p);
        if ((kind == 1 && !pose->IsBindPose()) || (kind == 2 && !pose->IsRestPose())) continue;
        const int i = pose->Find(node);
        if (i < 0) continue;
        poses.Add(pose);
        indexes.Add(i);
        any = true;
    }
    return any;
}

bool FbxPose::GetPosesContaining(FbxManager* manager, const FbxNode* node, FbxArray<FbxPose*>& poses, FbxArray<int>& indexes) {
    if (!manager) return false;
    bool any = false;
    for (int d = 0; d < manager->GetDocumentCount(); d++)
        if (FbxScene* s = FbxCast<FbxScene>(manager->GetDocument(d)))
            any = GetSpecificPoseContaining(0, s, node, poses, indexes) || any;
    return any;
}

}  // namespace fbxsdk
