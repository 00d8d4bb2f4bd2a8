#pragma once
// Characters: a character binds up to 241 fixed skeleton roles (the
// character node ids: "Hips", "LeftUpLeg", "LeftHandThumb1" ...) to nodes of
// a scene, keeps a link record with offsets, limits and a rotation-order
// code for each role, carries its solver settings as properties and owns
// one control set. A character is a constraint of type 7.
#include "fbxsdk/scene/constraint/fbxconstraint.h"
#include "fbxsdk/scene/fbxtransform.h"
#include "fbxsdk/utils/fbxclonemanager.h"

namespace fbxsdk {

class FbxNode;
class FbxControlSet;
class FbxControlSetPlug;

// One role of a character: the node that plays it (not owned), a template
// name, offsets and an optional rotation space.
class FbxCharacterLink {
public:
    FbxCharacterLink() { Reset(); }
    // Copies every field but the property handle.
    FbxCharacterLink(const FbxCharacterLink& other) { *this = other; }
    FbxCharacterLink& operator=(const FbxCharacterLink& other);
    void Reset();
    // Set when a node or a template name is held.
    bool IsSet() const { return mNode != nullptr || !mTemplateName.IsEmpty(); }

    FbxNode* mNode;
    FbxString mTemplateName;
    FbxVector4 mOffsetT, mOffsetR, mOffsetS, mParentROffset;
    bool mHasRotSpace;
    FbxLimits mRLimits;
    FbxVector4 mPreRotation, mPostRotation;
    int mRotOrder;
    double mAxisLen;
    FbxProperty mPropertyLink;
};

class FbxCharacter : public FbxConstraint {
    FBXSDK_OBJECT_DECLARE(FbxCharacter, FbxConstraint)
public:
    enum { eNodeIdCount = 241, eGroupCount = 13, eCurrentVersion = 201650, eLegacyVersionBelow = 460 };
    enum EInputType {
        eInputActor = 0,
        eInputCharacter = 1,
        eInputMarkerSet = 2,
        eOutputMarkerSet = 3,
        eInputStancePose = 4
    };

    ~FbxCharacter() override;
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    void Destruct(bool recursive) override;
    // Offsets, names, limits and rotation data of the set links and the
    // control set's settings; never the node bindings.
    FbxObject& Copy(const FbxObject& object) override;
    FbxObject* Clone(ECloneType type = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneSet* clone_set = nullptr) const override;
    // The deep clone with the objects already cloned (a null map clones the
    // control-set nodes on the spot).
    FbxCharacter* CloneWith(FbxObject* container, FbxCloneSet* set) const;
    FbxStringList GetTypeFlags() const override;
    bool ConnectNotify(const FbxConnectEvent& event) override;
    EType GetConstraintType() const override { return eCharacter; }

    // The fixed node-id tables (group 13 counts 0).
    static int GetCharacterGroupCount(int group);
    static int GetCharacterGroupElementByIndex(int group, int index);
    static const char* GetCharacterGroupNameByElement(int group, int index);
    static int GetCharacterGroupVersionByElement(int group, int index);
    static bool GetCharacterGroupIndexByElement(int node_id, int& group, int& index);
    // With the limit flag only the groups up to the one passed in are
    // searched.
    static bool FindCharacterGroupIndexByName(const char* name, bool limit_groups, int& group, int& index);
    static bool GetCharacterNodeNameFromNodeId(int node_id, const char*& name);
    static int GetRotationOrderFromCode(int code);
    static int GetRotationOrderCode(int order);
    // The same tables under the names the file readers and writers use.
    static const char* GetCharacterGroupNameByIndex(int group, int index) {
        return GetCharacterGroupNameByElement(group, index);
    }
    static int GetCharacterGroupVersionByIndex(int group, int index) {
        return GetCharacterGroupVersionByElement(group, index);
    }

    // False for ids above 240 and for links that are not set.
    bool GetCharacterLink(int node_id, FbxCharacterLink* link) const;
    // The stored record itself; null above 240.
    FbxCharacterLink* GetCharacterLinkRecord(int node_id);
    bool SetCharacterLink(int node_id, const FbxCharacterLink& link, bool update_link_property = true);
    FbxControlSet& GetControlSet() const { return *control_set_; }

    // 1 for another character, 2 for a control-set plug, 4 for none.
    int GetInputType() const;
    FbxObject* GetInputObject() const;
    void SetInput(int type, FbxObject* object);

    int GetVersion() const { return version_; }
    void SetVersion(int version) { version_ = version; }
    bool IsLegacyVersion() const { return version_ < eLegacyVersionBelow; }
    // Older characters keep the four leg and forearm rolls inverted.
    void UpgradeToCurrentVersion();
    void SetLegacyVersion(int version);
    void SetVersionAndConvertRolls(int version) { SetLegacyVersion(version); }
    // 100 - value for a number, the negation for a bool, in the value and in
    // the keys of every animation layer of the character's scene.
    bool InvertRollProperty(FbxProperty property);

    // Unbinds every link and resets the control set.
    void Reset();

    // The table pairing older files' parameter names with properties.
    static int GetPropertyInfoCount();
    static void GetPropertyInfo(int index, const char*& value_property, const char*& mode_property,
                                const char*& mode_property2, int& unit_kind, int& component, const char*& name);
    static void FindPropertyInfoByName(const char* name, const char*& value_property, const char*& mode_property,
                                       int& unit_kind, int& component);
    static int GetParameterCount() { return GetPropertyInfoCount(); }
    // One row of that table as the older files' parameters name it: the
    // parameter's name, its mode and value properties (null for none), the
    // component and the unit. False for a row outside the table.
    static bool GetParameterInfo(int row, const char*& name, const char*& mode_property, const char*& value_property,
                                 int& component, int& unit_kind);
    static void FindPropertyForParameter(const char* name, const char*& value_property, const char*& mode_property,
                                         int& unit_kind, int& component) {
        FindPropertyInfoByName(name, value_property, mode_property, unit_kind, component);
    }

    // Called by a node that is going away for each of its back-links.
    void ForgetNode(int kind, int index, int sub_index);

    FbxProperty SourceObject, DestinationObject, Actor, CharacterProperty, ControlSetProperty;
    FbxPropertyBool Characterize, LockXForm, LockPick;

private:
    int version_ = eCurrentVersion;
    FbxCharacterLink links_[eNodeIdCount];
    FbxControlSet* control_set_ = nullptr;
};

}  // namespace fbxsdk
