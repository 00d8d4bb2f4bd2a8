#include "fbxsdk/scene/constraint/fbxcontrolset.h"

#include <cstring>

#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxControlSetPlug)

namespace {

const char* const kEffectorNames[FbxControlSet::eEffectorCount] = {"HipsEffector",
                                                                   "LeftAnkleEffector",
                                                                   "RightAnkleEffector",
                                                                   "LeftWristEffector",
                                                                   "RightWristEffector",
                                                                   "LeftKneeEffector",
                                                                   "RightKneeEffector",
                                                                   "LeftElbowEffector",
                                                                   "RightElbowEffector",
                                                                   "ChestOriginEffector",
                                                                   "ChestEndEffector",
                                                                   "LeftFootEffector",
                                                                   "RightFootEffector",
                                                                   "LeftShoulderEffector",
                                                                   "RightShoulderEffector",
                                                                   "HeadEffector",
                                                                   "LeftHipEffector",
                                                                   "RightHipEffector",
                                                                   "LeftHandEffector",
                                                                   "RightHandEffector",
                                                                   "LeftHandThumbEffector",
                                                                   "LeftHandIndexEffector",
                                                                   "LeftHandMiddleEffector",
                                                                   "LeftHandRingEffector",
                                                                   "LeftHandPinkyEffector",
                                                                   "LeftHandExtraFingerEffector",
                                                                   "RightHandThumbEffector",
                                                                   "RightHandIndexEffector",
                                                                   "RightHandMiddleEffector",
                                                                   "RightHandRingEffector",
                                                                   "RightHandPinkyEffector",
                                                                   "RightHandExtraFingerEffector",
                                                                   "LeftFootThumbEffector",
                                                                   "LeftFootIndexEffector",
                                                                   "LeftFootMiddleEffector",
                                                                   "LeftFootRingEffector",
                                                                   "LeftFootPinkyEffector",
                                                                   "LeftFootExtraFingerEffector",
                                                                   "RightFootThumbEffector",
                                                                   "RightFootIndexEffector",
                                                                   "RightFootMiddleEffector",
                                                                   "RightFootRingEffector",
                                                                   "RightFootPinkyEffector",
                                                                   "RightFootExtraFingerEffector"};

bool ValidLink(int id) { return (unsigned)id < (unsigned)FbxControlSet::eLinkCount; }
bool ValidEffector(int id) { return (unsigned)id < (unsigned)FbxControlSet::eEffectorCount; }
bool ValidSlot(int slot) { return slot >= 1 && slot <= FbxControlSet::eAuxSlots; }

}  // namespace

FbxControlSet::FbxControlSet() { ApplyEffectorDefaults(); }

FbxControlSet::~FbxControlSet() { Reset(); }

void FbxControlSet::Unlink(FbxNode* node, int kind, int index, int sub_index) {
    if (node && owner_) node->RemoveCharacterLink(owner_, kind, index, sub_index);
}
void FbxControlSet::Link(FbxNode* node, int kind, int index, int sub_index) {
    if (node && owner_) node->AddCharacterLink(owner_, kind, index, sub_index);
}

void FbxControlSet::ApplyEffectorDefaults() {
    effectors_[0].mTActive = effectors_[0].mRActive = true;
    for (int i : {1, 2}) {
        FbxEffector& e = effectors_[i];
        e.mTActive = e.mRActive = e.mCandidateTActive = e.mCandidateRActive = true;
    }
    for (int i : {3, 4}) effectors_[i].mTActive = effectors_[i].mCandidateTActive = true;
}

bool FbxControlSet::GetControlSetLink(int node_id, FbxControlSetLink* link) const {
    if (!ValidLink(node_id) || !links_[node_id].IsSet()) return false;
    if (link) *link = links_[node_id];
    return true;
}

bool FbxControlSet::SetControlSetLink(int node_id, const FbxControlSetLink& link) {
    if (!ValidLink(node_id)) return false;
    FbxControlSetLink& stored = links_[node_id];
    Unlink(stored.mNode, 1, node_id, 0);
    if (!link.IsSet()) {
        stored.Reset();
        return true;
    }
    stored = link;
    Link(stored.mNode, 1, node_id, 0);
    return true;
}

bool FbxControlSet::GetEffector(int id, FbxEffector* effector) const {
    if (!ValidEffector(id) || !effectors_[id].mNode) return false;
    if (effector) *effector = effectors_[id];
    return true;
}

bool FbxControlSet::SetEffector(int id, const FbxEffector& effector) {
    if (!ValidEffector(id)) return false;
    FbxEffector& stored = effectors_[id];
    Unlink(stored.mNode, 2, id, 0);
    if (effector.mNode) {
        stored = effector;
        Link(stored.mNode, 2, id, 0);
    } else {
        stored.Reset();
    }
    return true;
}

bool FbxControlSet::GetEffectorAux(int id, FbxNode** node, int slot) const {
    if (!ValidEffector(id) || !ValidSlot(slot) || !aux_[id][slot - 1]) return false;
    if (node) *node = aux_[id][slot - 1];
    return true;
}

bool FbxControlSet::SetEffectorAux(int id, FbxNode* node, int slot) {
    if (!ValidEffector(id) || !ValidSlot(slot)) return false;
    Unlink(aux_[id][slot - 1], 3, id, slot - 1);
    aux_[id][slot - 1] = node;
    Link(node, 3, id, slot - 1);
    return true;
}

const char* FbxControlSet::GetEffectorNodeName(int id) { return ValidEffector(id) ? kEffectorNames[id] : nullptr; }

int FbxControlSet::GetEffectorNodeId(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < eEffectorCount; i++)
        if (std::strcmp(kEffectorNames[i], name) == 0) return i;
    return -1;
}

void FbxControlSet::Reset() {
    type_ = eNone;
    lock_xform_ = lock_pick_ = false;
    for (int i = 0; i < eLinkCount; i++)
        if (links_[i].mNode) {
            Unlink(links_[i].mNode, 1, i, 0);
            links_[i].Reset();
        }
    for (int i = 0; i < eEffectorCount; i++) {
        Unlink(effectors_[i].mNode, 2, i, 0);
        effectors_[i].Reset();
        for (int s = 0; s < eAuxSlots; s++)
            if (aux_[i][s]) {
                Unlink(aux_[i][s], 3, i, s);
                aux_[i][s] = nullptr;
            }
    }
    ApplyEffectorDefaults();
}

void FbxControlSet::ForgetNode(int kind, int index, int sub_index) {
    if (kind == 1 && ValidLink(index)) links_[index].mNode = nullptr;
    if (kind == 2 && ValidEffector(index)) effectors_[index].mNode = nullptr;
    if (kind == 3 && ValidEffector(index) && sub_index >= 0 && sub_index < eAuxSlots) aux_[index][sub_index] = nullptr;
}

void FbxControlSet::FromPlug(FbxControlSetPlug* plug) {
    if (!plug) return;
    Reset();
    type_ = plug->ControlSetType.Get();
    use_axis_ = plug->UseAxis.Get();
    const FbxCriteria nodes = FbxCriteria::ObjectType(FbxNode::ClassId);
    for (int i = 0; i < plug->GetNodePropertyCount(); i++) {
        const FbxProperty p = plug->GetNodeProperty(i);
        FbxControlSetLink link;
        if (p.GetSrcObjectCount() > 0) link.mNode = static_cast<FbxNode*>(p.GetSrcObject(nodes, 0));
        const int id = p.GetUserTag() - 1000;
        if (id >= 0) SetControlSetLink(id, link);
    }
    for (int i = 0; i < plug->GetEffectorPropertyCount(); i++) {
        const FbxProperty p = plug->GetEffectorProperty(i);
        const int n = p.GetSrcObjectCount();
        const int id = p.GetUserTag() - 1000;
        if (id < 0) continue;
        for (int j = 0; j < n; j++) {
            FbxNode* node = static_cast<FbxNode*>(p.GetSrcObject(nodes, j));
            if (j == 0) {
                FbxEffector effector;
                effector.mNode = node;
                SetEffector(id, effector);
            } else {
                SetEffectorAux(id, node, j);
            }
        }
    }
}

void FbxControlSet::ToPlug(FbxControlSetPlug* plug) const {
    if (!plug) return;
    plug->ControlSetType.Set(type_);
    plug->UseAxis.Set(use_axis_);
    for (int i = 0; i < plug->GetNodePropertyCount(); i++) {
        FbxProperty p = plug->GetNodeProperty(i);
        p.DisconnectAllSrcObject();
        const int id = p.GetUserTag() - 1000;
        if (ValidLink(id) && links_[id].mNode) p.ConnectSrcObject(links_[id].mNode);
    }
    for (int i = 0; i < plug->GetEffectorPropertyCount(); i++) {
        FbxProperty p = plug->GetEffectorProperty(i);
        p.DisconnectAllSrcObject();
        const int id = p.GetUserTag() - 1000;
        if (!ValidEffector(id)) continue;
        if (effectors_[id].mNode) p.ConnectSrcObject(effectors_[id].mNode);
        for (int s = 0; s < eAuxSlots; s++)
            if (aux_[id][s]) p.ConnectSrcObject(aux_[id][s]);
    }
}

void FbxControlSet::CopySettingsFrom(const FbxControlSet& source) {
    type_ = source.type_;
    use_axis_ = source.use_axis_;
    lock_xform_ = source.lock_xform_;
    lock_pick_ = source.lock_pick_;
    for (int i = 0; i < eLinkCount; i++) {
        if (!source.links_[i].IsSet()) continue;
        FbxControlSetLink copy = source.links_[i];
        copy.mNode = nullptr;
        SetControlSetLink(i, copy);
    }
    for (int i = 0; i < eEffectorCount; i++) {
        if (!source.effectors_[i].mNode) continue;
        FbxEffector copy = source.effectors_[i];
        copy.mNode = nullptr;
        SetEffector(i, copy);
    }
}

void FbxControlSet::RebindInto(FbxControlSet& target, const std::function<FbxNode*(FbxNode*)>& map) const {
    for (int i = 0; i < eLinkCount; i++) {
        if (!links_[i].IsSet()) continue;
        FbxControlSetLink link = links_[i];
        link.mNode = map(link.mNode);
        target.SetControlSetLink(i, link);
    }
    for (int i = 0; i < eEffectorCount; i++) {
        if (effectors_[i].mNode) {
            FbxEffector effector = effectors_[i];
            effector.mNode = map(effector.mNode);
            target.SetEffector(i, effector);
        }
        for (int s = 0; s < eAuxSlots; s++)
            if (aux_[i][s]) target.SetEffectorAux(i, map(aux_[i][s]), s + 1);
    }
}

// ---------------------------------------------------------------------------
// The plug

void FbxControlSetPlug::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    UseAxis = FbxDeclareProperty(this, "Bool", "UseAxis", true, force);
    ControlSetType = FbxDeclareProperty(this, "Enum", "ControlSetType", 0, force);
    for (const char* value : {"Node", "FK IK", "IK Only"}) ControlSetType.AddEnumValue(value);
    Character = FbxDeclareReference(this, "Character", force);
}

void FbxControlSetPlug::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    node_properties_.clear();
    effector_properties_.clear();
    for (int i = 0; i < FbxCharacter::eNodeIdCount; i++) {
        const char* name = nullptr;
        if (!FbxCharacter::GetCharacterNodeNameFromNodeId(i, name)) continue;
        // The translation, props, game-mode parents and hand floor contacts
        // are not driven by a control rig.
        if ((i >= 70 && i <= 87) || i == 96 || i == 97) continue;
        FbxProperty p = FbxProperty::Create(this, FbxReferenceDT(), name, "", true);
        p.SetUserTag(i + 1000);
        node_properties_.push_back(p);
    }
    for (int j = 0; j < FbxControlSet::eEffectorCount; j++) {
        FbxProperty p = FbxProperty::Create(this, FbxReferenceDT(), FbxControlSet::GetEffectorNodeName(j), "", true);
        p.SetUserTag(j + 1000);
        effector_properties_.push_back(p);
    }
}

FbxStringList FbxControlSetPlug::GetTypeFlags() const {
    FbxStringList flags;
    flags.Add("ControlSetPlug");
    return flags;
}

// ---------------------------------------------------------------------------
// The scene's plugs

int FbxScene::GetControlSetPlugCount() const { return GetSrcObjectCount<FbxControlSetPlug>(); }
FbxControlSetPlug* FbxScene::GetControlSetPlug(int index) const { return GetSrcObject<FbxControlSetPlug>(index); }
int FbxScene::CreateControlSetPlug(const char* name) {
    FbxControlSetPlug::Create(this, name);
    return GetControlSetPlugCount() - 1;
}

}  // namespace fbxsdk
