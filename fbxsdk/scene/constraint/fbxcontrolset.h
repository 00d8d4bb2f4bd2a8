#pragma once
// How a character is driven: the control set (owned by its character, not a
// scene object) names the node that plays each character node id in the
// control rig, the rig's 44 effectors with their flags and up to 14
// auxiliary effector nodes per effector. The control-set plug is the same
// information as a scene object whose reference properties point at the
// nodes; it can be stored in a scene and connected to a character.
#include <functional>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxNode;
class FbxCharacter;
class FbxControlSetPlug;

struct FbxControlSetLink {
    FbxControlSetLink() = default;
    void Reset() {
        mNode = nullptr;
        mTemplateName = "";
    }
    bool IsSet() const { return mNode != nullptr || !mTemplateName.IsEmpty(); }
    FbxNode* mNode = nullptr;
    FbxString mTemplateName;
};

struct FbxEffector {
    enum ENodeId {
        eHips,
        eLeftAnkle,
        eRightAnkle,
        eLeftWrist,
        eRightWrist,
        eLeftKnee,
        eRightKnee,
        eLeftElbow,
        eRightElbow,
        eChestOrigin,
        eChestEnd,
        eLeftFoot,
        eRightFoot,
        eLeftShoulder,
        eRightShoulder,
        eHead,
        eLeftHip,
        eRightHip,
        eLeftHand,
        eRightHand,
        eLeftHandThumb,
        eLeftHandIndex,
        eLeftHandMiddle,
        eLeftHandRing,
        eLeftHandPinky,
        eLeftHandExtraFinger,
        eRightHandThumb,
        eRightHandIndex,
        eRightHandMiddle,
        eRightHandRing,
        eRightHandPinky,
        eRightHandExtraFinger,
        eLeftFootThumb,
        eLeftFootIndex,
        eLeftFootMiddle,
        eLeftFootRing,
        eLeftFootPinky,
        eLeftFootExtraFinger,
        eRightFootThumb,
        eRightFootIndex,
        eRightFootMiddle,
        eRightFootRing,
        eRightFootPinky,
        eRightFootExtraFinger,
        eNodeIdCount
    };
    void Reset() { *this = FbxEffector(); }
    FbxNode* mNode = nullptr;
    bool mShow = true;
    bool mTActive = false;
    bool mRActive = false;
    bool mCandidateTActive = false;
    bool mCandidateRActive = false;
};

class FbxControlSet {
public:
    enum EType { eNone = 0, eFkIk = 1, eIkOnly = 2 };
    enum { eLinkCount = 241, eEffectorCount = FbxEffector::eNodeIdCount, eAuxSlots = 14 };
    FbxControlSet();
    ~FbxControlSet();
    FbxControlSet(const FbxControlSet&) = delete;
    FbxControlSet& operator=(const FbxControlSet&) = delete;

    void SetOwner(FbxCharacter* owner) { owner_ = owner; }
    FbxCharacter* GetOwner() const { return owner_; }
    int GetType() const { return type_; }
    void SetType(int type) { type_ = type; }
    bool GetUseAxis() const { return use_axis_; }
    void SetUseAxis(bool on) { use_axis_ = on; }
    bool GetLockXForm() const { return lock_xform_; }
    void SetLockXForm(bool on) { lock_xform_ = on; }
    bool GetLockPick() const { return lock_pick_; }
    void SetLockPick(bool on) { lock_pick_ = on; }
    // The locks and the effector names under the names the file readers and
    // writers use.
    void SetLockTransform(bool on) { SetLockXForm(on); }
    void SetLock3DPick(bool on) { SetLockPick(on); }
    static const char* GetEffectorName(int effector_id) { return GetEffectorNodeName(effector_id); }

    bool GetControlSetLink(int node_id, FbxControlSetLink* link) const;
    bool SetControlSetLink(int node_id, const FbxControlSetLink& link);
    bool GetEffector(int effector_id, FbxEffector* effector) const;
    bool SetEffector(int effector_id, const FbxEffector& effector);
    // The stored record, with or without a node; null above 43.
    FbxEffector* GetEffectorRecord(int effector_id) {
        return (unsigned)effector_id < (unsigned)eEffectorCount ? &effectors_[effector_id] : nullptr;
    }
    // Slots 1 to 14.
    bool GetEffectorAux(int effector_id, FbxNode** node, int slot) const;
    bool SetEffectorAux(int effector_id, FbxNode* node, int slot);
    static const char* GetEffectorNodeName(int effector_id);
    static int GetEffectorNodeId(const char* name);

    // Type 0, locks off, every node released; links that hold only a
    // template name keep it.
    void Reset();
    void FromPlug(FbxControlSetPlug* plug);
    void ToPlug(FbxControlSetPlug* plug) const;

    // The character's copy: type, use-axis, locks, and the set links and
    // effectors without their nodes.
    void CopySettingsFrom(const FbxControlSet& source);
    // Stores into another control set this one's links, effectors and
    // auxiliary effectors with each node replaced through the map.
    void RebindInto(FbxControlSet& target, const std::function<FbxNode*(FbxNode*)>& map) const;
    // Called by a node that is going away (kind 1 link, 2 effector, 3
    // auxiliary effector).
    void ForgetNode(int kind, int index, int sub_index);

private:
    void Unlink(FbxNode* node, int kind, int index, int sub_index);
    void Link(FbxNode* node, int kind, int index, int sub_index);
    void ApplyEffectorDefaults();
    FbxCharacter* owner_ = nullptr;
    int type_ = eNone;
    bool use_axis_ = true;
    bool lock_xform_ = false;
    bool lock_pick_ = false;
    FbxControlSetLink links_[eLinkCount];
    FbxEffector effectors_[eEffectorCount];
    FbxNode* aux_[eEffectorCount][eAuxSlots] = {};
};

class FbxControlSetPlug : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxControlSetPlug, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxStringList GetTypeFlags() const override;

    int GetNodePropertyCount() const { return (int)node_properties_.size(); }
    FbxProperty GetNodeProperty(int i) const { return node_properties_.at((size_t)i); }
    int GetEffectorPropertyCount() const { return (int)effector_properties_.size(); }
    FbxProperty GetEffectorProperty(int i) const { return effector_properties_.at((size_t)i); }

    FbxPropertyEnum ControlSetType;
    FbxPropertyBool UseAxis;
    FbxProperty Character;

private:
    std::vector<FbxProperty> node_properties_;
    std::vector<FbxProperty> effector_properties_;
};

}  // namespace fbxsdk
