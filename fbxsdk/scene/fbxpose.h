#pragma once
// Poses: bind and rest poses, one matrix per node. The constraints live
// beside them, in their own header.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/constraint/fbxconstraint.h"
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxScene;

class FbxPose : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxPose, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    const char* GetTypeName() const override { return type_ == 'r' ? "RestPose" : "BindPose"; }
    // A node that leaves "Nodes" (destroyed, or disconnected) leaves the pose.
    bool ConnectNotify(const FbxConnectEvent& event) override;

    void SetIsBindPose(bool bind) { type_ = bind ? 'b' : 'r'; }
    bool IsBindPose() const { return type_ == 'b'; }
    bool IsRestPose() const { return type_ == 'r'; }
    int GetCount() const { return (int)entries_.size(); }
    FbxNode* GetNode(int index) const;
    const FbxAMatrix& GetMatrix(int index) const;
    bool IsLocalMatrix(int index) const;
    // The entry node's initial and current names (empty for a bad index or
    // an entry without node).
    FbxName GetItemName(int index) const;
    bool SetMatrix(int index, const FbxAMatrix& m);
    // The entry of a node, added unless a bind pose (this or another of the
    // manager's scenes) holds it with another matrix; its index or -1.
    int Add(FbxNode* node, const FbxAMatrix& m, bool local = false, bool multiple_bind_pose = false);
    void Remove(int index);
    int Find(const FbxNode* node) const;
    // Bit 0 compares initial names, bit 1 current names, both without their
    // "Class::" prefix.
    int FindByName(const char* initial_name, const char* current_name, int compare_what) const;
    int FindByName(const FbxName& name, int compare_what) const {
        return FindByName(name.GetInitialName(), name.GetCurrentName(), compare_what);
    }
    static bool GetPosesContaining(FbxManager* manager, const FbxNode* node, FbxArray<FbxPose*>& poses, FbxArray<int>& indexes);
    static bool GetSpecificPoseContaining(int kind, const FbxScene* scene, const FbxNode* node, FbxArray<FbxPose*>& poses,
                                          FbxArray<int>& indexes);
    static bool GetBindPoseContaining(const FbxScene* scene, const FbxNode* node, FbxArray<FbxPose*>& poses,
                                      FbxArray<int>& indexes) {
        return GetSpecificPoseContaining(1, scene, node, poses, indexes);
    }
    FbxProperty Nodes;

    // The first entry of the node decides: true with its index when its
    // matrix is m, false with its index when it differs; true and -1 when
    // no entry holds the node.
    bool FindNodeMatching(const FbxNode* node, const FbxAMatrix& m, int& index) const;
    // As FindNodeMatching, but a bind pose is also refused (false) when
    // another bind pose of the manager's scenes holds the node with another
    // matrix.
    bool CheckBindPoseConflicts(const FbxNode* node, const FbxAMatrix& m, int& index) const;

private:
    // One entry: the node's matrix, whether it is local, the node.
    struct FbxPoseInfo {
        FbxAMatrix matrix;
        bool local;
        FbxNode* node;
    };
    // After a copy the entries' nodes are read again from "Nodes" (entry i
    // takes the i-th node there) at the next access, so that a clone's
    // entries name the cloned nodes.
    void ResolveNodes() const;
    mutable std::vector<FbxPoseInfo> entries_;
    char type_ = 'r';
    bool rewiring_ = false;
    mutable bool stale_ = false;
};

}  // namespace fbxsdk
