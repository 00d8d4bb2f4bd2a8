#include "fbxsdk/scene/constraint/fbxcharacter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/constraint/fbxcontrolset.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxCharacter)

// ---------------------------------------------------------------------------
// The node-id tables

namespace {

struct GroupElement {
    int id;
    std::string name;
    int version;
};

struct NodeTables {
    std::vector<GroupElement> groups[FbxCharacter::eGroupCount];
    std::string names[FbxCharacter::eNodeIdCount];
};

void AddRange(std::vector<GroupElement>& g, int first, std::initializer_list<const char*> names, int version) {
    int id = first;
    for (const char* n : names) g.push_back({id++, n, version});
}

// The hand's fifteen old ids and fifteen newer ones, named for one side.
void AddHand(std::vector<GroupElement>& g, const char* side, int first_old, int first_new) {
    static const char* const fingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky"};
    int id = first_old;
    for (const char* f : fingers)
        for (int k = 1; k <= 3; k++) g.push_back({id++, std::string(side) + "Hand" + f + std::to_string(k), 4000});
    id = first_new;
    for (const char* f : fingers) {
        g.push_back({id++, std::string(side) + "InHand" + f, 4500});
        g.push_back({id++, std::string(side) + "Hand" + f + "4", 4500});
    }
    g.push_back({id++, std::string(side) + "InHandExtraFinger", 4500});
    for (int k = 1; k <= 4; k++) g.push_back({id++, std::string(side) + "HandExtraFinger" + std::to_string(k), 4500});
}

void AddFoot(std::vector<GroupElement>& g, const char* side, int first) {
    static const char* const fingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky", "ExtraFinger"};
    int id = first;
    for (const char* f : fingers) {
        g.push_back({id++, std::string(side) + "InFoot" + f, 4500});
        for (int k = 1; k <= 4; k++) g.push_back({id++, std::string(side) + "Foot" + f + std::to_string(k), 4500});
    }
}

NodeTables BuildTables() {
    NodeTables t;
    auto& g = t.groups;
    g[0] = {{0, "Hips", 4000},          {1, "LeftUpLeg", 4000},    {2, "LeftLeg", 4000},   {3, "LeftFoot", 4000},
            {5, "RightUpLeg", 4000},    {6, "RightLeg", 4000},     {7, "RightFoot", 4000}, {9, "Spine", 4000},
            {12, "LeftArm", 4000},      {13, "LeftForeArm", 4000}, {14, "LeftHand", 4000}, {16, "RightArm", 4000},
            {17, "RightForeArm", 4000}, {18, "RightHand", 4000},   {20, "Head", 4000}};
    g[1] = {{4, "LeftToeBase", 4000},
            {8, "RightToeBase", 4000},
            {11, "LeftShoulder", 4000},
            {15, "RightShoulder", 4000},
            {19, "Neck", 4000},
            {98, "LeftFingerBase", 4500},
            {99, "RightFingerBase", 4500},
            {199, "LeftShoulderExtra", 4500},
            {200, "RightShoulderExtra", 4500}};
    g[2].push_back({10, "Spine1", 4000});
    for (int k = 2; k <= 9; k++) g[2].push_back({27 + k, "Spine" + std::to_string(k), 4000});
    static const char* const rolls[] = {"LeftUpLegRoll", "LeftLegRoll",     "RightUpLegRoll", "RightLegRoll",
                                        "LeftArmRoll",   "LeftForeArmRoll", "RightArmRoll",   "RightForeArmRoll"};
    for (int k = 0; k < 8; k++) g[3].push_back({21 + k, rolls[k], 4000});
    // The extended rolls keep their file order: forearm before arm.
    static const int ex_ids[] = {88, 89, 90, 91, 93, 92, 95, 94};
    static const int ex_roll[] = {0, 1, 2, 3, 5, 4, 7, 6};
    for (int k = 0; k < 8; k++) g[3].push_back({ex_ids[k], std::string(rolls[ex_roll[k]]) + "Ex", 4600});
    int leaf = 201;
    for (int n = 1; n <= 5; n++)
        for (const char* r : rolls) g[3].push_back({leaf++, std::string("Leaf") + r + std::to_string(n), 2016500});
    g[4] = {{70, "HipsTranslation", 4000}};
    AddHand(g[5], "Left", 37, 109);
    AddHand(g[6], "Right", 52, 124);
    for (int k = 0; k < 5; k++) g[7].push_back({71 + k, "Props" + std::to_string(k), 4000});
    AddRange(g[8], 76,
             {"GameModeParentLeftHipRoll", "GameModeParentLeftKnee", "GameModeParentLeftKneeRoll",
              "GameModeParentRightHipRoll", "GameModeParentRightKnee", "GameModeParentRightKneeRoll",
              "GameModeParentLeftShoulderRoll", "GameModeParentLeftElbow", "GameModeParentLeftElbowRoll",
              "GameModeParentRightShoulderRoll", "GameModeParentRightElbow", "GameModeParentRightElbowRoll"},
             4000);
    for (int k = 1; k <= 9; k++) g[9].push_back({99 + k, "Neck" + std::to_string(k), 4500});
    AddFoot(g[10], "Left", 139);
    AddFoot(g[11], "Right", 169);
    g[12] = {{68, "LeftFloorContact", 4000},
             {69, "RightFloorContact", 4000},
             {96, "LeftHandFloorContact", 4000},
             {97, "RightHandFloorContact", 4000}};
    for (auto& group : t.groups)
        for (const GroupElement& e : group) t.names[e.id] = e.name;
    t.names[67] = "Reference";
    return t;
}

const NodeTables& Tables() {
    static const NodeTables tables = BuildTables();
    return tables;
}

const GroupElement* Element(int group, int index) {
    if (group < 0 || group >= FbxCharacter::eGroupCount) return nullptr;
    const auto& g = Tables().groups[group];
    return index >= 0 && index < (int)g.size() ? &g[(size_t)index] : nullptr;
}

bool ValidId(int id) { return (unsigned)id < (unsigned)FbxCharacter::eNodeIdCount; }

}  // namespace

int FbxCharacter::GetCharacterGroupCount(int group) {
    if (group < 0 || group >= eGroupCount) return 0;
    return (int)Tables().groups[group].size();
}
int FbxCharacter::GetCharacterGroupElementByIndex(int group, int index) {
    const GroupElement* e = Element(group, index);
    return e ? e->id : -1;
}
const char* FbxCharacter::GetCharacterGroupNameByElement(int group, int index) {
    const GroupElement* e = Element(group, index);
    return e ? e->name.c_str() : nullptr;
}
int FbxCharacter::GetCharacterGroupVersionByElement(int group, int index) {
    const GroupElement* e = Element(group, index);
    return e ? e->version : 0;
}
bool FbxCharacter::GetCharacterGroupIndexByElement(int node_id, int& group, int& index) {
    for (int g = 0; g < eGroupCount; g++) {
        const auto& elements = Tables().groups[g];
        for (size_t i = 0; i < elements.size(); i++)
            if (elements[i].id == node_id) {
                group = g;
                index = (int)i;
                return true;
            }
    }
    return false;
}
bool FbxCharacter::FindCharacterGroupIndexByName(const char* name, bool limit_groups, int& group, int& index) {
    if (!name) return false;
    int last = eGroupCount - 1;
    if (limit_groups) {
        if (group + 1 <= 0) return false;
        last = group < eGroupCount ? group : eGroupCount - 1;
    }
    for (int g = 0; g <= last; g++) {
        const auto& elements = Tables().groups[g];
        for (size_t i = 0; i < elements.size(); i++)
            if (elements[i].name == name) {
                group = g;
                index = (int)i;
                return true;
            }
    }
    return false;
}
bool FbxCharacter::GetCharacterNodeNameFromNodeId(int node_id, const char*& name) {
    int group = 0, index = 0;
    if (GetCharacterGroupIndexByElement(node_id, group, index)) {
        name = GetCharacterGroupNameByElement(group, index);
        return true;
    }
    if (node_id == 67) {
        name = "Reference";
        return true;
    }
    return false;
}
int FbxCharacter::GetRotationOrderFromCode(int code) { return code < 0 || code > 13 || (code & 1) ? 0 : code / 2; }
int FbxCharacter::GetRotationOrderCode(int order) { return order >= 0 && order <= 6 ? 2 * order : -1; }

// ---------------------------------------------------------------------------
// Links

FbxCharacterLink& FbxCharacterLink::operator=(const FbxCharacterLink& other) {
    if (this == &other) return *this;
    mNode = other.mNode;
    mTemplateName = other.mTemplateName;
    mOffsetT = other.mOffsetT;
    mOffsetR = other.mOffsetR;
    mOffsetS = other.mOffsetS;
    mParentROffset = other.mParentROffset;
    mHasRotSpace = other.mHasRotSpace;
    mRLimits = other.mRLimits;
    mPreRotation = other.mPreRotation;
    mPostRotation = other.mPostRotation;
    mRotOrder = other.mRotOrder;
    mAxisLen = other.mAxisLen;
    return *this;
}

void FbxCharacterLink::Reset() {
    mNode = nullptr;
    mTemplateName = "";
    mOffsetT = FbxVector4(0, 0, 0, 1);
    mOffsetR = FbxVector4(0, 0, 0, 1);
    mOffsetS = FbxVector4(1, 1, 1, 1);
    mParentROffset = FbxVector4(0, 0, 0, 1);
    mHasRotSpace = false;
    mRLimits = FbxLimits();
    mPreRotation = FbxVector4(0, 0, 0, 1);
    mPostRotation = FbxVector4(0, 0, 0, 1);
    mRotOrder = 0;
    mAxisLen = 1.0;
    mPropertyLink = FbxProperty();
}

FbxCharacter::~FbxCharacter() = default;

void FbxCharacter::Construct(const FbxObject* from) {
    // A source gives its property values only: the links and the control
    // set start empty. The object's copy is called here rather than through
    // the construction with the source, whose copy would be this class's
    // and reach a control set not made yet.
    FbxConstraint::Construct(nullptr);
    if (from && from->GetClassId().Is(GetClassId())) FbxObject::Copy(*from);
    version_ = eCurrentVersion;
    for (FbxCharacterLink& l : links_) l.Reset();
    control_set_ = new FbxControlSet();
    control_set_->SetOwner(this);
    char buffer[256];
    for (int i = 0; i < eNodeIdCount; i++) {
        links_[i].mPropertyLink = FbxProperty();
        const char* name = nullptr;
        if (!GetCharacterNodeNameFromNodeId(i, name)) continue;
        std::snprintf(buffer, sizeof buffer, "%sLink", name);
        FbxProperty p = FbxProperty::Create(this, FbxReferenceDT(), buffer, "", true);
        p.SetUserTag(i + 1000);
        links_[i].mPropertyLink = p;
    }
}

void FbxCharacter::Destruct(bool recursive) {
    Reset();
    delete control_set_;
    control_set_ = nullptr;
    FbxConstraint::Destruct(recursive);
}

bool FbxCharacter::GetCharacterLink(int node_id, FbxCharacterLink* link) const {
    if (!ValidId(node_id) || !links_[node_id].IsSet()) return false;
    if (link) *link = links_[node_id];
    return true;
}

FbxCharacterLink* FbxCharacter::GetCharacterLinkRecord(int node_id) {
    return ValidId(node_id) ? &links_[node_id] : nullptr;
}

bool FbxCharacter::SetCharacterLink(int node_id, const FbxCharacterLink& link, bool update_link_property) {
    if (!ValidId(node_id)) return false;
    FbxCharacterLink& stored = links_[node_id];
    if (stored.mNode) stored.mNode->RemoveCharacterLink(this, 0, node_id, 0);
    stored = link;
    if (stored.mNode) stored.mNode->AddCharacterLink(this, 0, node_id, 0);
    if (update_link_property && stored.mPropertyLink.IsValid()) {
        // The link property's own notifications rebind the link on the way:
        // the disconnection clears it, the connection binds the node again.
        FbxNode* node = link.mNode;
        FbxProperty property = stored.mPropertyLink;
        property.DisconnectAllSrcObject();
        if (node) property.ConnectSrcObject(node);
        if (stored.mNode != node) {
            if (stored.mNode) stored.mNode->RemoveCharacterLink(this, 0, node_id, 0);
            stored.mNode = node;
            if (node) node->AddCharacterLink(this, 0, node_id, 0);
        }
    }
    return true;
}

void FbxCharacter::ForgetNode(int kind, int index, int sub_index) {
    if (kind == 0) {
        if (ValidId(index)) links_[index].mNode = nullptr;
        return;
    }
    if (control_set_) control_set_->ForgetNode(kind, index, sub_index);
}

void FbxCharacter::Reset() {
    SetInitialName("");
    for (int i = 0; i < eNodeIdCount; i++) {
        if (links_[i].mNode) links_[i].mNode->RemoveCharacterLink(this, 0, i, 0);
        const FbxProperty keep = links_[i].mPropertyLink;
        links_[i].Reset();
        // The link property belongs to the character for its whole life.
        links_[i].mPropertyLink = keep;
    }
    if (control_set_) control_set_->Reset();
}

FbxStringList FbxCharacter::GetTypeFlags() const {
    FbxStringList flags;
    flags.Add("Character");
    return flags;
}

bool FbxCharacter::ConnectNotify(const FbxConnectEvent& event) {
    if (event.GetDstObject() != this) return FbxConstraint::ConnectNotify(event);
    const FbxProperty dst = event.GetDst();
    const FbxProperty src = event.GetSrc();
    FbxObject* src_object = event.GetSrcObject();
    const bool src_is_root = src_object && src == src_object->RootProperty;
    if (dst == RootProperty) {
        // Only a connection made on the character's side counts here.
        if (event.GetDirection() != FbxConnectEvent::eDestination) return FbxConstraint::ConnectNotify(event);
        if (event.GetType() == FbxConnectEvent::eConnectRequest && src_object && src_is_root &&
            RootProperty.IsConnectedSrcObject(src_object))
            return false;
        if (event.GetType() == FbxConnectEvent::eConnected && src_is_root) {
            if (FbxControlSetPlug* plug = FbxCast<FbxControlSetPlug>(src_object)) {
                if (control_set_) control_set_->FromPlug(plug);
                SetInput(eInputMarkerSet, plug);
            } else if (FbxCharacter* character = FbxCast<FbxCharacter>(src_object)) {
                SetInput(eInputCharacter, character);
            }
        }
    } else if (dst.GetFbxObject() == this && src_is_root && FbxCast<FbxNode>(src_object)) {
        const int a = dst.GetUserTag() - 1000;
        if (a >= 0 && a < eNodeIdCount) {
            FbxCharacterLink copy = links_[a];
            // A role is bound by a connection made on the link property;
            // one made from the node's side binds nothing. A disconnection
            // from either side unbinds it.
            const bool bind =
                event.GetType() == FbxConnectEvent::eConnected && event.GetDirection() == FbxConnectEvent::eDestination;
            if (bind)
                copy.mNode = static_cast<FbxNode*>(src_object);
            else if (event.GetType() == FbxConnectEvent::eDisconnect)
                copy.mNode = nullptr;
            if (bind || event.GetType() == FbxConnectEvent::eDisconnect) SetCharacterLink(a, copy, false);
        }
    }
    return FbxConstraint::ConnectNotify(event);
}

int FbxCharacter::GetInputType() const {
    SourceObject.NotifyGet();
    FbxObject* input = SourceObject.GetSrcObject(0);
    if (FbxCast<FbxCharacter>(input)) return eInputCharacter;
    if (FbxCast<FbxControlSetPlug>(input)) return eInputMarkerSet;
    return eInputStancePose;
}

FbxObject* FbxCharacter::GetInputObject() const { return SourceObject.GetSrcObject(0); }

void FbxCharacter::SetInput(int type, FbxObject* object) {
    if (!object) return;
    if (type == eInputCharacter && !FbxCast<FbxCharacter>(object)) return;
    if (type == eInputMarkerSet && !FbxCast<FbxControlSetPlug>(object)) return;
    if (type != eInputCharacter && type != eInputMarkerSet) return;
    SourceObject.Set(object, false);
    (type == eInputCharacter ? CharacterProperty : ControlSetProperty).Set(object, false);
}

// ---------------------------------------------------------------------------
// Copies and clones

FbxObject& FbxCharacter::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxConstraint::Copy(object);
    const FbxCharacter& source = static_cast<const FbxCharacter&>(object);
    for (int i = 0; i < eNodeIdCount; i++) {
        if (!source.links_[i].IsSet()) continue;
        FbxCharacterLink copy = source.links_[i];
        copy.mNode = nullptr;
        SetCharacterLink(i, copy, true);
    }
    if (control_set_ && source.control_set_) control_set_->CopySettingsFrom(*source.control_set_);
    return *this;
}

FbxObject* FbxCharacter::Clone(ECloneType type, FbxObject* container, FbxCloneSet* set) const {
    if (type != eDeepClone) return FbxConstraint::Clone(type, container, set);
    return CloneWith(container, set);
}

FbxCharacter* FbxCharacter::CloneWith(FbxObject* container, FbxCloneSet* set) const {
    if (set) {
        auto it = set->find(const_cast<FbxCharacter*>(this));
        if (it != set->end())
            if (FbxCharacter* done = FbxCast<FbxCharacter>(it->second.mObjectClone)) return done;
    }
    FbxManager* manager = GetFbxManager();
    if (!manager) return nullptr;
    FbxCharacter* clone =
        FbxCast<FbxCharacter>(manager->CreateNewObjectFromClassId(GetClassId(), GetName(), container));
    if (!clone) return nullptr;
    clone->Copy(*this);
    if (set) {
        auto it = set->find(const_cast<FbxCharacter*>(this));
        if (it != set->end()) it->second.mObjectClone = clone;
    }
    // The control-set nodes of the clone are the clones of this one's.
    auto remap = [&](FbxNode* node) -> FbxNode* {
        if (!node) return nullptr;
        if (!set) return FbxCast<FbxNode>(FbxCloneManager::Clone(node, nullptr, container));
        auto it = set->find(node);
        if (it == set->end()) return nullptr;
        if (FbxNode* done = FbxCast<FbxNode>(it->second.mObjectClone)) return done;
        it->second.mObjectClone = node->Clone(it->second.mType, container, set);
        return FbxCast<FbxNode>(it->second.mObjectClone);
    };
    if (control_set_) control_set_->RebindInto(clone->GetControlSet(), remap);
    return clone;
}

// ---------------------------------------------------------------------------
// Versions and roll inversion

bool FbxCharacter::InvertRollProperty(FbxProperty property) {
    if (!property.IsValid()) return false;
    const EFbxType type = property.GetPropertyDataType().GetType();
    if (type == eFbxDouble) {
        property.Set(100.0 - property.Get<double>(), true);
    } else if (type == eFbxBool) {
        property.Set(!property.Get<bool>(), true);
    }
    FbxScene* scene = GetScene();
    if (!scene || (type != eFbxDouble && type != eFbxBool)) return true;
    for (int s = 0; s < scene->GetSrcObjectCount<FbxAnimStack>(); s++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(s);
        for (int l = 0; l < stack->GetSrcObjectCount<FbxAnimLayer>(); l++) {
            FbxAnimCurveNode* node = property.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(l), false);
            if (!node) continue;
            if (type == eFbxDouble) {
                node->SetChannelValue(0, 100.0 - node->GetChannelValue<double>(0, 0.0));
            } else {
                node->SetChannelValue(0, node->GetChannelValue<bool>(0, false) ? 0.0 : 1.0);
            }
            for (int c = 0; c < node->GetCurveCount(0); c++) {
                FbxAnimCurve* curve = node->GetCurve(0, (unsigned)c);
                if (!curve) continue;
                for (int k = 0; k < curve->KeyGetCount(); k++) {
                    const float v = curve->KeyGetValue(k);
                    curve->KeySetValue(k, type == eFbxDouble ? 100.0f - v : (v == 0.0f ? 1.0f : 0.0f));
                }
            }
        }
    }
    return true;
}

namespace {
const char* const kInvertedRolls[] = {"LeftLegRoll", "RightLegRoll", "LeftForeArmRoll", "RightForeArmRoll"};
}  // namespace

void FbxCharacter::UpgradeToCurrentVersion() {
    if (version_ < eLegacyVersionBelow)
        for (const char* name : kInvertedRolls) InvertRollProperty(FindProperty(name));
    version_ = eCurrentVersion;
}

void FbxCharacter::SetLegacyVersion(int version) {
    version_ = version;
    for (const char* name : kInvertedRolls) InvertRollProperty(FindProperty(name));
}

// ---------------------------------------------------------------------------
// The nodes' back-links

int FbxNode::AddCharacterLink(FbxCharacter* character, int kind, int index, int sub_index) {
    character_links_.push_back({character, kind, index, sub_index});
    return (int)character_links_.size() - 1;
}

int FbxNode::FindCharacterLink(const FbxCharacter* character, int kind, int index, int sub_index) const {
    if (!character) return -1;
    for (size_t i = 0; i < character_links_.size(); i++) {
        const CharacterLinkEntry& e = character_links_[i];
        if (e.mCharacter == character && e.mKind == kind && e.mIndex == index && e.mSubIndex == sub_index)
            return (int)i;
    }
    return -1;
}

int FbxNode::RemoveCharacterLink(const FbxCharacter* character, int kind, int index, int sub_index) {
    const int i = FindCharacterLink(character, kind, index, sub_index);
    if (i >= 0) character_links_.erase(character_links_.begin() + i);
    return i;
}

void FbxNode::Destruct(bool recursive) {
    for (const CharacterLinkEntry& e : character_links_)
        if (e.mCharacter) e.mCharacter->ForgetNode(e.mKind, e.mIndex, e.mSubIndex);
    // Every pose of the manager's scenes forgets the node (a manager that
    // goes destroys them all anyway).
    FbxArray<FbxPose*> poses;
    FbxArray<int> entries;
    if (!FbxManager::IsDestroying() && FbxPose::GetPosesContaining(GetFbxManager(), this, poses, entries))
        for (int i = 0; i < poses.GetCount(); i++) poses[i]->Remove(entries[i]);
    // What the evaluator holds for the node must not answer for another
    // node made later at the same address (nor for the nodes under it).
    if (!FbxManager::IsDestroying()) FlushCachedTransforms();
    FbxObject::Destruct(recursive);
}

// ---------------------------------------------------------------------------
// The scene's characters

int FbxScene::GetCharacterCount() const { return GetSrcObjectCount<FbxCharacter>(); }
FbxCharacter* FbxScene::GetCharacter(int index) const { return GetSrcObject<FbxCharacter>(index); }
int FbxScene::CreateCharacter(const char* name) {
    FbxCharacter::Create(this, name);
    return GetCharacterCount() - 1;
}

}  // namespace fbxsdk
