// Characters: the node-id tables, link binding, properties and the table of
// older parameter names, version upgrades, control sets, plugs and poses.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

// An object that notes its destruction by name.
class DestructionLog : public FbxObject {
    FBXSDK_OBJECT_DECLARE(DestructionLog, FbxObject)
public:
    static std::vector<std::string> order;

protected:
    void Destruct(bool recursive) override {
        order.push_back(GetName());
        FbxObject::Destruct(recursive);
    }
};
std::vector<std::string> DestructionLog::order;
FBXSDK_OBJECT_IMPLEMENT(DestructionLog)

namespace {
class Characters : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        character = FbxCharacter::Create(scene, "hero");
        for (const char* n : {"hips", "thigh", "knee"}) {
            FbxNode* node = FbxNode::Create(scene, n);
            scene->GetRootNode()->AddChild(node);
            nodes.push_back(node);
        }
    }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxCharacter* character = nullptr;
    std::vector<FbxNode*> nodes;
};
}  // namespace

TEST(CharacterTables, GroupsCoverEveryNodeIdOnce) {
    const int counts[] = {15, 9, 9, 56, 1, 30, 30, 5, 12, 9, 30, 30, 4, 0};
    std::set<int> seen;
    for (int g = 0; g <= 13; g++) {
        ASSERT_EQ(FbxCharacter::GetCharacterGroupCount(g), counts[g]) << "group " << g;
        for (int i = 0; i < counts[g]; i++) {
            const int id = FbxCharacter::GetCharacterGroupElementByIndex(g, i);
            EXPECT_TRUE(seen.insert(id).second) << "id " << id << " twice";
            int group = -1, index = -1;
            ASSERT_TRUE(FbxCharacter::GetCharacterGroupIndexByElement(id, group, index));
            EXPECT_EQ(group, g);
            EXPECT_EQ(index, i);
        }
    }
    // Every id but the reference belongs to a group.
    EXPECT_EQ(seen.size(), 240u);
    EXPECT_EQ(seen.count(67), 0u);
    EXPECT_EQ(*seen.rbegin(), 240);
}

TEST(CharacterTables, NamesVersionsAndOrderOfElements) {
    struct Row {
        int group, index, id;
        const char* name;
        int version;
    };
    const Row rows[] = {
        {0, 0, 0, "Hips", 4000},
        {0, 14, 20, "Head", 4000},
        {1, 8, 200, "RightShoulderExtra", 4500},
        {2, 0, 10, "Spine1", 4000},
        {2, 8, 36, "Spine9", 4000},
        {3, 12, 93, "LeftForeArmRollEx", 4600},  // 93 before 92
        {3, 13, 92, "LeftArmRollEx", 4600},
        {3, 16, 201, "LeafLeftUpLegRoll1", 2016500},
        {3, 55, 240, "LeafRightForeArmRoll5", 2016500},
        {5, 0, 37, "LeftHandThumb1", 4000},
        {5, 15, 109, "LeftInHandThumb", 4500},
        {5, 29, 123, "LeftHandExtraFinger4", 4500},
        {6, 14, 66, "RightHandPinky3", 4000},
        {7, 4, 75, "Props4", 4000},
        {8, 11, 87, "GameModeParentRightElbowRoll", 4000},
        {9, 8, 108, "Neck9", 4500},
        {10, 0, 139, "LeftInFootThumb", 4500},
        {10, 25, 164, "LeftInFootExtraFinger", 4500},
        {11, 29, 198, "RightFootExtraFinger4", 4500},
        {12, 3, 97, "RightHandFloorContact", 4000},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FbxCharacter::GetCharacterGroupElementByIndex(r.group, r.index), r.id) << r.name;
        EXPECT_STREQ(FbxCharacter::GetCharacterGroupNameByElement(r.group, r.index), r.name);
        EXPECT_EQ(FbxCharacter::GetCharacterGroupVersionByElement(r.group, r.index), r.version) << r.name;
        const char* name = nullptr;
        ASSERT_TRUE(FbxCharacter::GetCharacterNodeNameFromNodeId(r.id, name));
        EXPECT_STREQ(name, r.name);
    }
    const char* name = nullptr;
    ASSERT_TRUE(FbxCharacter::GetCharacterNodeNameFromNodeId(67, name));
    EXPECT_STREQ(name, "Reference");
    EXPECT_FALSE(FbxCharacter::GetCharacterNodeNameFromNodeId(241, name));
    EXPECT_FALSE(FbxCharacter::GetCharacterNodeNameFromNodeId(-1, name));
}

TEST(CharacterTables, NameSearchAndRotationOrderCodes) {
    int group = 0, index = -1;
    EXPECT_FALSE(FbxCharacter::FindCharacterGroupIndexByName("Neck", true, group, index));
    group = 1;
    ASSERT_TRUE(FbxCharacter::FindCharacterGroupIndexByName("Neck", true, group, index));
    EXPECT_EQ(group, 1);
    EXPECT_EQ(index, 4);
    group = -1;
    EXPECT_FALSE(FbxCharacter::FindCharacterGroupIndexByName("Hips", true, group, index));
    ASSERT_TRUE(FbxCharacter::FindCharacterGroupIndexByName("RightFloorContact", false, group, index));
    EXPECT_EQ(group, 12);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(FbxCharacter::FindCharacterGroupIndexByName("hips", false, group, index));

    const std::pair<int, int> from_code[] = {{0, 0}, {3, 0}, {4, 2}, {12, 6}, {13, 0}, {14, 0}, {-2, 0}};
    for (auto [code, order] : from_code) EXPECT_EQ(FbxCharacter::GetRotationOrderFromCode(code), order) << code;
    const std::pair<int, int> to_code[] = {{0, 0}, {6, 12}, {7, -1}, {-1, -1}};
    for (auto [order, code] : to_code) EXPECT_EQ(FbxCharacter::GetRotationOrderCode(order), code) << order;
}

TEST_F(Characters, FreshCharacterHasLinkPropertiesAndNoLinks) {
    EXPECT_EQ(character->GetVersion(), 201650);
    EXPECT_EQ(character->GetConstraintType(), FbxConstraint::eCharacter);
    EXPECT_STREQ(character->GetTypeName(), "Character");
    EXPECT_EQ(character->GetInputType(), 4);
    EXPECT_EQ(scene->GetCharacterCount(), 1);
    EXPECT_EQ(scene->GetCharacter(0), character);
    for (int id = 0; id < 241; id++) {
        EXPECT_FALSE(character->GetCharacterLink(id, nullptr)) << id;
        FbxCharacterLink* record = character->GetCharacterLinkRecord(id);
        ASSERT_NE(record, nullptr);
        const char* name = nullptr;
        ASSERT_TRUE(FbxCharacter::GetCharacterNodeNameFromNodeId(id, name));
        FbxProperty p = character->FindProperty((std::string(name) + "Link").c_str());
        ASSERT_TRUE(p.IsValid()) << name;
        EXPECT_EQ(p.GetUserTag(), 1000 + id);
        EXPECT_EQ(p.GetPropertyDataType().GetType(), eFbxReference);
        EXPECT_TRUE(record->mPropertyLink == p);
    }
    EXPECT_EQ(character->GetCharacterLinkRecord(241), nullptr);
    EXPECT_EQ(character->GetCharacterLinkRecord(-1), nullptr);
    FbxCharacterLink link;
    link.mNode = nodes[0];
    EXPECT_FALSE(character->SetCharacterLink(241, link));
    // 3 constraint properties, 320 settings and 241 link properties.
    int count = 0;
    for (FbxProperty p = character->GetFirstProperty(); p.IsValid(); p = character->GetNextProperty(p)) count++;
    EXPECT_EQ(count, 3 + 320 + 241);
}

TEST_F(Characters, ConnectingANodeToALinkPropertyBindsTheRole) {
    FbxProperty hips = character->FindProperty("HipsLink");
    ASSERT_TRUE(hips.ConnectSrcObject(nodes[0]));
    FbxCharacterLink link;
    ASSERT_TRUE(character->GetCharacterLink(0, &link));
    EXPECT_EQ(link.mNode, nodes[0]);
    EXPECT_EQ(nodes[0]->FindCharacterLink(character, 0, 0, 0), 0);
    ASSERT_TRUE(hips.DisconnectSrcObject(nodes[0]));
    EXPECT_FALSE(character->GetCharacterLink(0, nullptr));
    EXPECT_EQ(nodes[0]->GetCharacterLinkCount(), 0);
    // Connected from the node's side, the link property binds no role.
    ASSERT_TRUE(nodes[0]->RootProperty.ConnectDstProperty(hips));
    EXPECT_FALSE(character->GetCharacterLink(0, nullptr));
    EXPECT_EQ(nodes[0]->GetCharacterLinkCount(), 0);
    ASSERT_TRUE(hips.DisconnectSrcObject(nodes[0]));

    // Through the character: the link property follows.
    link = FbxCharacterLink();
    link.mNode = nodes[1];
    link.mOffsetT = FbxVector4(1, 2, 3, 1);
    ASSERT_TRUE(character->SetCharacterLink(1, link));
    EXPECT_EQ(character->FindProperty("LeftUpLegLink").GetSrcObject(0), nodes[1]);
    EXPECT_EQ(nodes[1]->FindCharacterLink(character, 0, 1, 0), 0);
    // Moving the role to another node moves the back-link.
    link.mNode = nodes[2];
    ASSERT_TRUE(character->SetCharacterLink(1, link));
    EXPECT_EQ(nodes[1]->GetCharacterLinkCount(), 0);
    EXPECT_EQ(character->FindProperty("LeftUpLegLink").GetSrcObject(0), nodes[2]);
    EXPECT_EQ(character->FindProperty("LeftUpLegLink").GetSrcObjectCount(), 1);
    EXPECT_EQ(nodes[2]->GetCharacterLinkCount(), 1);

    // A node that goes away leaves the character without it.
    nodes[2]->Destroy();
    ASSERT_TRUE(character->GetCharacterLinkRecord(1) != nullptr);
    EXPECT_EQ(character->GetCharacterLinkRecord(1)->mNode, nullptr);
    EXPECT_FALSE(character->GetCharacterLink(1, nullptr));
}

TEST_F(Characters, DestroyingTheCharacterReleasesItsNodes) {
    FbxCharacterLink link;
    link.mNode = nodes[0];
    character->SetCharacterLink(0, link);
    FbxEffector effector;
    effector.mNode = nodes[1];
    character->GetControlSet().SetEffector(FbxEffector::eHips, effector);
    character->GetControlSet().SetEffectorAux(FbxEffector::eHips, nodes[2], 3);
    EXPECT_EQ(nodes[1]->FindCharacterLink(character, 2, 0, 0), 0);
    EXPECT_EQ(nodes[2]->FindCharacterLink(character, 3, 0, 2), 0);
    character->Destroy();
    for (FbxNode* n : nodes) EXPECT_EQ(n->GetCharacterLinkCount(), 0) << n->GetName();
    EXPECT_EQ(scene->GetCharacterCount(), 0);
}

TEST_F(Characters, PropertyDefaultsAndFlags) {
    struct Row {
        const char* name;
        double value;
        bool animatable;
    };
    const Row numbers[] = {
        {"ScaleCompensation", 100.0, true},
        {"MassCenterCompensation", 80.0, true},
        {"ReachActorLeftAnkle", 100.0, true},
        {"ReachActorRightAnkleRotation", 100.0, true},
        {"ReachActorChest", 0.0, true},
        {"LeftLegRoll", 60.0, true},
        {"RightLegRollEx", 80.0, true},
        {"LeftArmRollEx", 40.0, true},
        {"LeafRightForeArmRoll5", 50.0, true},
        {"FootBackToAnkle", 4.5, false},
        {"FootContactSize", 100.0, false},
        {"HandMiddleToWrist", 13.0, false},
        {"CtrlPullLeftHand", 100.0, true},
        {"CtrlEnforceGravity", 60.0, true},
        {"CtrlResistLeftCollar", 50.0, true},
        {"CtrlResistCompressionFactorRightElbow", 50.0, true},
        {"CtrlSpineStiffness", 0.0, true},
        {"LeftFootExtraFingerTip", 0.5, false},
        {"HikVersion", 1.0, false},
        {"ExtraCollarRatio", 50.0, true},
        {"RightArmMaxExtensionAngle", 180.0, true},
        {"StretchStopArmsAndLegs", 110.0, true},
        {"SnSNeckFreedom", 10.0, true},
        {"SnSReachHead", 0.0, true},
    };
    for (const Row& r : numbers) {
        FbxProperty p = character->FindProperty(r.name);
        ASSERT_TRUE(p.IsValid()) << r.name;
        EXPECT_STREQ(p.GetPropertyDataType().GetName(), "Number") << r.name;
        EXPECT_EQ(p.Get<double>(), r.value) << r.name;
        EXPECT_EQ(p.GetFlag(FbxPropertyFlags::eAnimatable), r.animatable) << r.name;
        EXPECT_TRUE(p.GetFlag(FbxPropertyFlags::eStatic)) << r.name;
    }
    struct EnumRow {
        const char* name;
        int value, count;
        const char* first;
    };
    const EnumRow enums[] = {{"Posture", 0, 2, "Biped"},
                             {"ScaleCompensationMode", 1, 3, "Off"},
                             {"OrientationDampingMode", 1, 3, "Off"},
                             {"HipsDisplacementDampingMode", 0, 2, "Auto"},
                             {"AnkleStabilizationAngularPerimeterMode", 1, 3, "Off"},
                             {"AnkleStabilizationDampingMode", 0, 3, "Off"},
                             {"FootFingerContactMode", 1, 3, "Sticky"},
                             {"HandContactType", 0, 4, "Normal"},
                             {"ContactBehaviour", 0, 3, "Never Sync"}};
    for (const EnumRow& r : enums) {
        FbxProperty p = character->FindProperty(r.name);
        ASSERT_TRUE(p.IsValid()) << r.name;
        EXPECT_EQ(p.Get<int>(), r.value) << r.name;
        EXPECT_EQ(p.GetEnumCount(), r.count) << r.name;
        EXPECT_STREQ(p.GetEnumValue(0), r.first) << r.name;
    }
    EXPECT_TRUE(character->FindProperty("LeftLegRollMode").Get<bool>());
    EXPECT_TRUE(character->FindProperty("FingerSolving").Get<bool>());
    EXPECT_EQ(character->FindProperty("PullIterationCount").Get<int>(), 10);
    EXPECT_TRUE(character->FindProperty("HipsTOffset").GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(character->FindProperty("SyncMode").GetFlag(FbxPropertyFlags::eHidden));
    EXPECT_TRUE(character->LockXForm.GetFlag(FbxPropertyFlags::eNotSavable));
    EXPECT_TRUE(character->LockPick.GetFlag(FbxPropertyFlags::eNotSavable));
    EXPECT_EQ(character->ControlSetProperty.GetSrcObjectCount(), 0);

    // A second, unforced set-up keeps what was changed and adds no value
    // name twice.
    character->FindProperty("LeftLegRoll").Set(12.0);
    character->ConstructProperties(false);
    EXPECT_EQ(character->FindProperty("LeftLegRoll").Get<double>(), 12.0);
    EXPECT_EQ(character->FindProperty("Posture").GetEnumCount(), 2);
}

TEST(CharacterTables, ParameterTableOfOlderFiles) {
    ASSERT_EQ(FbxCharacter::GetPropertyInfoCount(), 243);
    std::map<int, int> units;
    FbxManager* manager = FbxManager::Create();
    FbxCharacter* character = FbxCharacter::Create(manager, "c");
    for (int i = 0; i < 243; i++) {
        const char *value = nullptr, *mode = nullptr, *mode2 = nullptr, *name = nullptr;
        int unit = -1, component = -1;
        FbxCharacter::GetPropertyInfo(i, value, mode, mode2, unit, component, name);
        units[unit]++;
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(mode, mode2);
        // Every named property exists on a character.
        if (value) {
            EXPECT_TRUE(character->FindProperty(value).IsValid()) << i << " " << value;
        }
        if (mode) {
            EXPECT_TRUE(character->FindProperty(mode).IsValid()) << i << " " << mode;
        }
    }
    const std::map<int, int> expected = {{0, 17}, {1, 143}, {2, 5}, {3, 48}, {4, 1}, {5, 9}, {6, 20}};
    EXPECT_EQ(units, expected);
    manager->Destroy();

    struct Lookup {
        const char* name;
        const char* value;
        const char* mode;
        int unit, component;
    };
    const Lookup lookups[] = {{"ShoulderCorrection", "ShoulderCorrection", nullptr, 1, 0},
                              {"HipsTOffsetY", "HipsTOffset", nullptr, 3, 1},
                              {"ScaleCompensation", "ScaleCompensation", "ScaleCompensationMode", 6, 0},
                              {"AutomaticToes", nullptr, "FootAutomaticToes", 0, 0},
                              {"ParamCtrlNeckStiffness", "CtrlNeckStiffness", nullptr, 1, 0},
                              {"LeafLeftLegRoll3", "LeafLeftLegRoll3", "LeafLeftLegRoll3Mode", 1, 0}};
    for (const Lookup& l : lookups) {
        const char *value = "untouched", *mode = "untouched";
        int unit = -1, component = -1;
        FbxCharacter::FindPropertyInfoByName(l.name, value, mode, unit, component);
        EXPECT_STREQ(value, l.value) << l.name;
        EXPECT_STREQ(mode, l.mode) << l.name;
        EXPECT_EQ(unit, l.unit) << l.name;
        EXPECT_EQ(component, l.component) << l.name;
    }
    const char *value = "untouched", *mode = "untouched";
    int unit = -1, component = -1;
    FbxCharacter::FindPropertyInfoByName("ReachActorLeftAnkleRotation", value, mode, unit, component);
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(unit, -1);
}

TEST_F(Characters, LegacyVersionsInvertTheRollsAndTheirKeys) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "base");
    stack->ConnectSrcObject(layer);
    FbxProperty roll = character->FindProperty("LeftLegRoll");
    FbxAnimCurveNode* node = roll.GetCurveNode(layer, true);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* curve = node->CreateCurve(node->GetName(), 0u);
    ASSERT_NE(curve, nullptr);
    curve->KeyModifyBegin();
    curve->KeySet(curve->KeyAdd(FbxTime(0)), FbxTime(0), 30.0f);
    curve->KeySet(curve->KeyAdd(FbxTime(100)), FbxTime(100), 75.0f);
    curve->KeyModifyEnd();

    character->SetVersion(459);
    character->UpgradeToCurrentVersion();
    EXPECT_EQ(character->GetVersion(), 201650);
    EXPECT_EQ(roll.Get<double>(), 40.0);
    EXPECT_EQ(character->FindProperty("RightLegRoll").Get<double>(), 40.0);
    EXPECT_EQ(character->FindProperty("LeftForeArmRoll").Get<double>(), 100.0);
    EXPECT_EQ(character->FindProperty("LeftUpLegRoll").Get<double>(), 0.0);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 70.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 25.0f);

    character->SetVersion(460);
    character->UpgradeToCurrentVersion();
    EXPECT_EQ(roll.Get<double>(), 40.0);

    character->SetLegacyVersion(0);
    EXPECT_EQ(character->GetVersion(), 0);
    EXPECT_TRUE(character->IsLegacyVersion());
    EXPECT_EQ(roll.Get<double>(), 60.0);
    character->UpgradeToCurrentVersion();
    EXPECT_EQ(roll.Get<double>(), 40.0);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 70.0f);

    FbxProperty mode = character->FindProperty("LeftLegRollMode");
    EXPECT_TRUE(character->InvertRollProperty(mode));
    EXPECT_FALSE(mode.Get<bool>());
    EXPECT_FALSE(character->InvertRollProperty(FbxProperty()));
}

TEST_F(Characters, CopiesCarryOffsetsButNoNodes) {
    FbxCharacterLink link;
    link.mNode = nodes[0];
    link.mTemplateName = "pelvis";
    link.mOffsetR = FbxVector4(10, 20, 30, 1);
    link.mHasRotSpace = true;
    link.mRotOrder = 4;
    link.mAxisLen = 2.5;
    character->SetCharacterLink(0, link);
    character->GetControlSet().SetType(FbxControlSet::eIkOnly);
    FbxCharacter* copy = FbxCharacter::Create(scene, "copy");
    copy->Copy(*character);
    FbxCharacterLink got;
    ASSERT_TRUE(copy->GetCharacterLink(0, &got));
    EXPECT_EQ(got.mNode, nullptr);
    EXPECT_STREQ(got.mTemplateName.Buffer(), "pelvis");
    EXPECT_TRUE(got.mOffsetR == FbxVector4(10, 20, 30, 1));
    EXPECT_TRUE(got.mHasRotSpace);
    EXPECT_EQ(got.mRotOrder, 4);
    EXPECT_EQ(got.mAxisLen, 2.5);
    EXPECT_EQ(copy->FindProperty("HipsLink").GetSrcObjectCount(), 0);
    EXPECT_EQ(copy->GetControlSet().GetType(), FbxControlSet::eIkOnly);
    EXPECT_EQ(nodes[0]->GetCharacterLinkCount(), 1);

    // Made from a source by the class factory: the source's property values
    // only; the links and the control set start empty.
    character->Weight.Set(40.0);
    auto* made =
        FbxCast<FbxCharacter>(manager->CreateNewObjectFromClassId(FbxCharacter::ClassId, "made", scene, character));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Weight.Get(), 40.0);
    EXPECT_FALSE(made->GetCharacterLink(0, &got));
    EXPECT_EQ(made->GetControlSet().GetType(), FbxControlSet::eNone);
    EXPECT_TRUE(made->FindProperty("HipsLink").IsValid());
    EXPECT_EQ(made->FindProperty("HipsLink").GetSrcObjectCount(), 0);
    EXPECT_EQ(nodes[0]->GetCharacterLinkCount(), 1);
}

TEST_F(Characters, InputIsAnotherCharacterOrAPlug) {
    FbxCharacter* source = FbxCharacter::Create(scene, "source");
    character->SetInput(FbxCharacter::eInputMarkerSet, source);  // wrong class: ignored
    EXPECT_EQ(character->GetInputType(), 4);
    character->SetInput(FbxCharacter::eInputCharacter, source);
    EXPECT_EQ(character->GetInputType(), 1);
    EXPECT_EQ(character->GetInputObject(), source);
    EXPECT_EQ(character->CharacterProperty.GetSrcObject(0), source);

    // Connecting a plug to the character rebuilds its control set from it.
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(scene, "plug");
    plug->ControlSetType.Set(2);
    plug->UseAxis.Set(false);
    plug->FindProperty("LeftUpLeg").ConnectSrcObject(nodes[1]);
    ASSERT_TRUE(character->ConnectSrcObject(plug));
    EXPECT_EQ(character->GetInputType(), 2);
    EXPECT_EQ(character->ControlSetProperty.GetSrcObject(0), plug);
    FbxControlSet& set = character->GetControlSet();
    EXPECT_EQ(set.GetType(), 2);
    EXPECT_FALSE(set.GetUseAxis());
    FbxControlSetLink link;
    ASSERT_TRUE(set.GetControlSetLink(1, &link));
    EXPECT_EQ(link.mNode, nodes[1]);
    EXPECT_EQ(nodes[1]->FindCharacterLink(character, 1, 1, 0), 0);
    // The same plug cannot be connected twice.
    EXPECT_FALSE(character->ConnectSrcObject(plug));
}

// A plug or character connected from its own side becomes an object of the
// character's root property, but not its input: the control set stays as it
// was and the input stays the stance pose.
TEST_F(Characters, AnInputConnectedFromItsOwnSideIsNotTaken) {
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(scene, "plug");
    plug->ControlSetType.Set(2);
    plug->FindProperty("LeftUpLeg").ConnectSrcObject(nodes[1]);
    ASSERT_TRUE(plug->ConnectDstObject(character));
    EXPECT_TRUE(character->IsConnectedSrcObject(plug));
    EXPECT_EQ(character->GetInputType(), FbxCharacter::eInputStancePose);
    EXPECT_EQ(character->ControlSetProperty.GetSrcObject(0), nullptr);
    EXPECT_EQ(character->GetControlSet().GetType(), 0);
    EXPECT_FALSE(character->GetControlSet().GetControlSetLink(1, nullptr));

    FbxCharacter* source = FbxCharacter::Create(scene, "source");
    ASSERT_TRUE(source->ConnectDstObject(character));
    EXPECT_EQ(character->GetInputType(), FbxCharacter::eInputStancePose);
    EXPECT_EQ(character->CharacterProperty.GetSrcObject(0), nullptr);
}

TEST_F(Characters, ControlSetDefaultsAndEffectors) {
    FbxControlSet& set = character->GetControlSet();
    EXPECT_EQ(set.GetType(), 0);
    EXPECT_TRUE(set.GetUseAxis());
    for (int i = 0; i < 241; i++) EXPECT_FALSE(set.GetControlSetLink(i, nullptr));
    struct Flags {
        int id;
        bool t, r, ct, cr;
    };
    // The special flags are there even without a node.
    const Flags flags[] = {{0, true, true, false, false}, {1, true, true, true, true},
                           {2, true, true, true, true},   {3, true, false, true, false},
                           {4, true, false, true, false}, {5, false, false, false, false}};
    auto check = [&](const char* when) {
        for (const Flags& f : flags) {
            const FbxEffector* r = set.GetEffectorRecord(f.id);
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(r->mShow) << when << f.id;
            EXPECT_EQ(r->mTActive, f.t) << when << f.id;
            EXPECT_EQ(r->mRActive, f.r) << when << f.id;
            EXPECT_EQ(r->mCandidateTActive, f.ct) << when << f.id;
            EXPECT_EQ(r->mCandidateRActive, f.cr) << when << f.id;
            EXPECT_FALSE(set.GetEffector(f.id, nullptr));
        }
    };
    check("new ");
    FbxEffector e;
    e.mNode = nodes[0];
    e.mRActive = true;
    ASSERT_TRUE(set.SetEffector(5, e));
    EXPECT_TRUE(set.GetEffectorRecord(5)->mRActive);
    // Storing no node resets to the plain default, without the special flags.
    ASSERT_TRUE(set.SetEffector(0, FbxEffector()));
    EXPECT_FALSE(set.GetEffectorRecord(0)->mRActive);
    set.Reset();
    check("reset ");
    EXPECT_EQ(nodes[0]->GetCharacterLinkCount(), 0);
    EXPECT_EQ(set.GetEffectorRecord(44), nullptr);
    EXPECT_EQ(FbxControlSet::GetEffectorNodeId("HeadEffector"), 15);
    EXPECT_EQ(FbxControlSet::GetEffectorNodeId("headeffector"), -1);
    EXPECT_STREQ(FbxControlSet::GetEffectorNodeName(43), "RightFootExtraFingerEffector");
    EXPECT_EQ(FbxControlSet::GetEffectorNodeName(44), nullptr);
    EXPECT_FALSE(set.SetEffector(44, e));
    EXPECT_FALSE(set.SetEffectorAux(0, nodes[0], 0));
    EXPECT_FALSE(set.SetEffectorAux(0, nodes[0], 15));

    // Reset keeps a link that has only a template name.
    FbxControlSetLink named;
    named.mTemplateName = "pelvis";
    set.SetControlSetLink(0, named);
    FbxControlSetLink bound;
    bound.mNode = nodes[2];
    set.SetControlSetLink(2, bound);
    set.SetType(1);
    set.Reset();
    EXPECT_EQ(set.GetType(), 0);
    EXPECT_TRUE(set.GetControlSetLink(0, nullptr));
    EXPECT_FALSE(set.GetControlSetLink(2, nullptr));
    EXPECT_EQ(nodes[2]->GetCharacterLinkCount(), 0);
}

TEST_F(Characters, PlugRoundTripMovesAuxiliaryEffectors) {
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(scene, "plug");
    EXPECT_EQ(scene->GetControlSetPlugCount(), 1);
    ASSERT_EQ(plug->GetNodePropertyCount(), 221);
    ASSERT_EQ(plug->GetEffectorPropertyCount(), 44);
    for (const char* absent : {"HipsTranslation", "Props0", "GameModeParentLeftHipRoll", "LeftHandFloorContact"})
        EXPECT_FALSE(plug->FindProperty(absent).IsValid()) << absent;
    EXPECT_EQ(plug->FindProperty("Reference").GetUserTag(), 1067);
    EXPECT_EQ(plug->FindProperty("HeadEffector").GetUserTag(), 1015);
    EXPECT_EQ(plug->ControlSetType.GetEnumCount(), 3);

    FbxControlSet& set = character->GetControlSet();
    FbxEffector hips;
    hips.mNode = nodes[0];
    set.SetEffector(FbxEffector::eHips, hips);
    set.SetEffectorAux(FbxEffector::eHips, nodes[1], 2);
    // An effector without a node of its own but with an auxiliary one.
    set.SetEffectorAux(FbxEffector::eHead, nodes[2], 1);
    FbxControlSetLink spine;
    spine.mNode = nodes[1];
    set.SetControlSetLink(9, spine);
    set.SetType(2);
    set.SetUseAxis(false);
    set.ToPlug(plug);
    FbxProperty p = plug->FindProperty("HipsEffector");
    ASSERT_EQ(p.GetSrcObjectCount(), 2);
    EXPECT_EQ(p.GetSrcObject(0), nodes[0]);
    EXPECT_EQ(p.GetSrcObject(1), nodes[1]);
    EXPECT_EQ(plug->FindProperty("Spine").GetSrcObject(0), nodes[1]);
    EXPECT_EQ(plug->ControlSetType.Get(), 2);
    EXPECT_FALSE(plug->UseAxis.Get());

    FbxCharacter* other = FbxCharacter::Create(scene, "other");
    FbxControlSet& back = other->GetControlSet();
    back.FromPlug(plug);
    EXPECT_EQ(back.GetType(), 2);
    EXPECT_FALSE(back.GetUseAxis());
    FbxNode* aux = nullptr;
    ASSERT_TRUE(back.GetEffectorAux(FbxEffector::eHips, &aux, 1));
    EXPECT_EQ(aux, nodes[1]);
    EXPECT_FALSE(back.GetEffectorAux(FbxEffector::eHips, nullptr, 2));
    FbxEffector head;
    ASSERT_TRUE(back.GetEffector(FbxEffector::eHead, &head));
    EXPECT_EQ(head.mNode, nodes[2]);
    FbxControlSetLink link;
    ASSERT_TRUE(back.GetControlSetLink(9, &link));
    EXPECT_EQ(link.mNode, nodes[1]);
}

TEST_F(Characters, CharacterPosesOwnTheirScene) {
    EXPECT_EQ(scene->CreateCharacterPose("pose"), 0);
    FbxCharacterPose* pose = scene->GetCharacterPose(0);
    ASSERT_NE(pose, nullptr);
    FbxScene* pose_scene = pose->GetPoseScene();
    ASSERT_NE(pose_scene, nullptr);
    ASSERT_EQ(pose_scene->GetCharacterCount(), 1);
    EXPECT_STREQ(pose->GetCharacter()->GetName(), "PoseCharacter");
    EXPECT_EQ(pose->GetRootNode(), pose_scene->GetRootNode());
    // The pose's own rig stays out of the main scene.
    EXPECT_EQ(scene->GetCharacterCount(), 1);

    FbxNode* pelvis = FbxNode::Create(pose_scene, "pelvis");
    pose->GetRootNode()->AddChild(pelvis);
    FbxCharacterLink link;
    link.mNode = pelvis;
    pose->GetCharacter()->SetCharacterLink(0, link);

    // A deep clone holds a copy of the pose scene, bound to its own nodes.
    FbxCharacterPose* clone = FbxCast<FbxCharacterPose>(pose->Clone(FbxObject::eDeepClone, scene));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetPoseScene(), nullptr);
    EXPECT_NE(clone->GetPoseScene(), pose_scene);
    ASSERT_EQ(clone->GetRootNode()->GetChildCount(), 1);
    FbxNode* cloned_pelvis = clone->GetRootNode()->GetChild(0);
    EXPECT_STREQ(cloned_pelvis->GetName(), "pelvis");
    ASSERT_TRUE(clone->GetCharacter()->GetCharacterLink(0, &link));
    EXPECT_EQ(link.mNode, cloned_pelvis);
    clone->GetCharacter()->SetName("changed");
    EXPECT_STREQ(pose->GetCharacter()->GetName(), "PoseCharacter");

    // A plain copy leaves the target without a pose scene.
    FbxCharacterPose* target = FbxCharacterPose::Create(scene, "target");
    target->Copy(*pose);
    EXPECT_EQ(target->GetPoseScene(), nullptr);
    EXPECT_EQ(target->GetCharacter(), nullptr);
    EXPECT_EQ(target->GetRootNode(), nullptr);

    // Destroying a pose destroys its scene with everything in it.
    const int documents = manager->GetDocumentCount();
    const int objects = manager->GetObjectCount();
    scene->DestroyCharacterPose(0);
    EXPECT_EQ(manager->GetDocumentCount(), documents - 1);
    // The pose, its character, the node, the scene and its evaluator.
    EXPECT_EQ(manager->GetObjectCount(), objects - 5);
    EXPECT_EQ(scene->GetCharacterPose(0), clone);
}

TEST_F(Characters, ADeepCloneOfAPoseClonesItsWholeScene) {
    scene->CreateCharacterPose("pose");
    FbxCharacterPose* pose = scene->GetCharacterPose(0);
    FbxScene* pose_scene = pose->GetPoseScene();
    FbxAnimStack* stack = FbxAnimStack::Create(pose_scene, "stance");
    FbxAnimLayer::Create(pose_scene, "base");
    FbxSurfacePhong::Create(pose_scene, "skin");
    FbxPose* bind = FbxPose::Create(pose_scene, "bind");
    bind->SetIsBindPose(true);
    ASSERT_NE(stack, nullptr);

    FbxCloneSet set;
    FbxCharacterPose* clone = FbxCast<FbxCharacterPose>(pose->Clone(FbxObject::eDeepClone, scene, &set));
    ASSERT_NE(clone, nullptr);
    FbxScene* copy = clone->GetPoseScene();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, pose_scene);
    // Every object of the pose scene has its own copy there, not only the nodes and characters.
    ASSERT_EQ(copy->GetSrcObjectCount<FbxAnimStack>(), 1);
    EXPECT_NE(copy->GetSrcObject<FbxAnimStack>(0), stack);
    EXPECT_STREQ(copy->GetSrcObject<FbxAnimStack>(0)->GetName(), "stance");
    EXPECT_EQ(copy->GetSrcObjectCount<FbxAnimLayer>(), 1);
    ASSERT_EQ(copy->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    EXPECT_STREQ(copy->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "skin");
    ASSERT_EQ(copy->GetPoseCount(), 1);
    EXPECT_TRUE(copy->GetPose(0)->IsBindPose());
    ASSERT_EQ(copy->GetCharacterCount(), 1);
    EXPECT_STREQ(clone->GetCharacter()->GetName(), "PoseCharacter");
    EXPECT_EQ(pose_scene->GetSrcObjectCount<FbxAnimStack>(), 1);
}

TEST_F(Characters, CloningABoundNodeBringsItsCharacter) {
    FbxCharacterLink link;
    link.mNode = nodes[0];
    link.mOffsetT = FbxVector4(0, 9, 0, 1);
    character->SetCharacterLink(0, link);
    FbxScene* target = FbxScene::Create(manager, "target");
    FbxNode* clone = FbxCast<FbxNode>(FbxCloneManager::Clone(nodes[0], nullptr, target));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, nodes[0]);
    ASSERT_EQ(target->GetCharacterCount(), 1);
    FbxCharacter* copy = target->GetCharacter(0);
    EXPECT_NE(copy, character);
    FbxCharacterLink got;
    ASSERT_TRUE(copy->GetCharacterLink(0, &got));
    EXPECT_EQ(got.mNode, clone);
    EXPECT_EQ(got.mOffsetT[1], 9.0);
    // The original keeps its own binding.
    ASSERT_TRUE(character->GetCharacterLink(0, &got));
    EXPECT_EQ(got.mNode, nodes[0]);
}

// The pose's scene goes object by object from its first.
TEST_F(Characters, APoseDestroysItsScenesObjectsFirstToLast) {
    manager->RegisterFbxClass<DestructionLog>("DestructionLog");
    FbxCharacterPose* pose = FbxCharacterPose::Create(scene, "pose");
    ASSERT_NE(pose->GetPoseScene(), nullptr);
    for (const char* name : {"first", "second", "third"}) DestructionLog::Create(pose->GetPoseScene(), name);
    DestructionLog::order.clear();
    pose->Destroy();
    EXPECT_EQ(DestructionLog::order, (std::vector<std::string>{"first", "second", "third"}));
}
