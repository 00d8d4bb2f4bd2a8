// Characters, control-set plugs, character poses and every constraint kind
// written as FBX 7 and FBX 6 files and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx7.h"

using namespace fbxsdk;

namespace {

// A manager of its own for the scene a test reads back; declared ahead of
// the reader, so that the reader ends first.
using fbx_file_test::Manager;

// Reads an FBX 5 file held in memory into the scene.
testing::AssertionResult ReadFbx5Memory(FbxManager* manager, const void* data, size_t size, FbxScene* into) {
    FbxStatus status;
    FbxReaderFbx5 reader(*manager, nullptr, 0, status);
    if (!reader.FileOpenMemory(data, size)) return testing::AssertionFailure() << "open: " << status.GetErrorString();
    if (!reader.Read(into)) return testing::AssertionFailure() << "read: " << status.GetErrorString();
    return testing::AssertionSuccess();
}

const char* NameOf(const FbxObject* o) { return o ? o->GetName() : "-"; }

std::string Vec(const FbxVector4& v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%g %g %g)", v[0], v[1], v[2]);
    return b;
}

// What a rig holds, as text, to compare a scene with its copy read back.
// The FBX 6 layout keeps no elements of the newest character version.
std::string DumpRig(FbxScene* scene, bool six) {
    std::ostringstream s;
    for (int i = 0; i < scene->GetCharacterCount(); i++) {
        FbxCharacter* c = scene->GetCharacter(i);
        s << "character " << c->GetName() << " version " << c->GetVersion() << " input " << c->GetInputType() << " "
          << NameOf(c->GetInputObject()) << "\n";
        for (const char* p : {"LeftLegRoll", "RightForeArmRoll", "Posture", "CtrlEnforceGravity", "LeafLeftLegRoll2",
                              "FootBackToAnkle", "Characterize"}) {
            if (six && std::string(p).rfind("Leaf", 0) == 0) continue;
            FbxProperty prop = c->FindProperty(p);
            s << "  " << p << " " << prop.Get<double>() << "\n";
        }
        for (int id = 0; id < FbxCharacter::eNodeIdCount; id++) {
            FbxCharacterLink l;
            if (!c->GetCharacterLink(id, &l)) continue;
            if (six && id >= 201) continue;
            s << "  link " << id << " " << NameOf(l.mNode) << " '" << l.mTemplateName.Buffer() << "' T"
              << Vec(l.mOffsetT) << " R" << Vec(l.mOffsetR) << " S" << Vec(l.mOffsetS) << " P" << Vec(l.mParentROffset);
            if (l.mHasRotSpace)
                s << " rs pre" << Vec(l.mPreRotation) << " post" << Vec(l.mPostRotation) << " order " << l.mRotOrder
                  << " len " << l.mAxisLen << " mask " << (int)l.mRLimits.GetMask() << " min"
                  << Vec(l.mRLimits.GetMin()) << " max" << Vec(l.mRLimits.GetMax());
            s << "\n";
        }
        FbxControlSet& set = c->GetControlSet();
        s << "  control set " << set.GetType() << " axis " << set.GetUseAxis() << "\n";
    }
    for (int i = 0; i < scene->GetControlSetPlugCount(); i++) {
        FbxControlSetPlug* plug = scene->GetControlSetPlug(i);
        s << "plug " << plug->GetName() << " type " << plug->ControlSetType.Get() << " axis " << plug->UseAxis.Get()
          << "\n";
        for (int k = 0; k < plug->GetNodePropertyCount(); k++)
            if (plug->GetNodeProperty(k).GetSrcObjectCount() > 0)
                s << "  " << plug->GetNodeProperty(k).GetName().Buffer() << " "
                  << NameOf(plug->GetNodeProperty(k).GetSrcObject(0)) << "\n";
        for (int k = 0; k < plug->GetEffectorPropertyCount(); k++) {
            FbxProperty p = plug->GetEffectorProperty(k);
            for (int j = 0; j < p.GetSrcObjectCount(); j++)
                s << "  " << p.GetName().Buffer() << " " << NameOf(p.GetSrcObject(j)) << "\n";
        }
    }
    const int constraints = scene->GetSrcObjectCount<FbxConstraint>();
    for (int i = 0; i < constraints; i++) {
        FbxConstraint* c = scene->GetSrcObject<FbxConstraint>(i);
        if (c->Is<FbxCharacter>()) continue;
        s << "constraint " << c->GetName() << " " << c->GetClassId().GetName() << " type " << c->GetConstraintType()
          << " weight " << c->Weight.Get() << " active " << c->Active.Get() << " on "
          << NameOf(c->GetConstrainedObject());
        for (int k = 0; k < c->GetConstraintSourceCount(); k++) s << " from " << NameOf(c->GetConstraintSource(k));
        s << "\n";
        if (auto* parent = FbxCast<FbxConstraintParent>(c)) {
            FbxObject* source = parent->GetConstraintSource(0);
            s << "  offsets T" << Vec(parent->GetTranslationOffset(source)) << " R"
              << Vec(parent->GetRotationOffset(source)) << "\n";
        }
        if (auto* aim = FbxCast<FbxConstraintAim>(c))
            s << "  aim " << aim->WorldUpType.Get() << " up " << NameOf(aim->WorldUpObject.GetSrcObject(0)) << "\n";
        if (auto* ik = FbxCast<FbxConstraintSingleChainIK>(c))
            s << "  ik " << NameOf(ik->FirstJoint.GetSrcObject(0)) << " " << NameOf(ik->EndJoint.GetSrcObject(0)) << " "
              << NameOf(ik->Effector.GetSrcObject(0)) << " twist " << ik->Twist.Get() << "\n";
    }
    for (int i = 0; i < scene->GetCharacterPoseCount(); i++) {
        FbxCharacterPose* pose = scene->GetCharacterPose(i);
        s << "pose " << pose->GetName() << "\n";
        std::vector<std::pair<FbxNode*, int>> pending{{pose->GetRootNode(), 0}};
        while (!pending.empty()) {
            auto [node, depth] = pending.back();
            pending.pop_back();
            s << "  " << std::string((size_t)depth, ' ') << node->GetName() << " "
              << Vec(FbxVector4(node->LclTranslation.Get()[0], node->LclTranslation.Get()[1],
                                node->LclTranslation.Get()[2]))
              << "\n";
            for (int k = node->GetChildCount() - 1; k >= 0; k--) pending.push_back({node->GetChild(k), depth + 1});
        }
        // The pose's record names no nodes: its links keep their offsets.
        if (FbxCharacter* c = pose->GetCharacter())
            s << "  hips T" << Vec(c->GetCharacterLinkRecord(0)->mOffsetT) << "\n";
    }
    return s.str();
}

struct Rig {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "rig");
    std::vector<FbxNode*> nodes;
    Rig() {
        FbxNode* parent = scene->GetRootNode();
        for (const char* n : {"pelvis", "spine", "arm", "hand", "target"}) {
            FbxNode* node = FbxNode::Create(scene, n);
            parent->AddChild(node);
            parent = node;
            nodes.push_back(node);
        }
        FbxCharacter* hero = FbxCharacter::Create(scene, "hero");
        FbxCharacterLink hips;
        hips.mNode = nodes[0];
        hips.mOffsetT = FbxVector4(1, 2, 3, 1);
        hips.mOffsetS = FbxVector4(2, 2, 2, 1);
        hips.mHasRotSpace = true;
        hips.mPreRotation = FbxVector4(10, 0, 0, 1);
        hips.mPostRotation = FbxVector4(0, 5, 0, 1);
        hips.mRotOrder = 4;
        hips.mAxisLen = 3;
        hips.mRLimits.SetMinActive(true, false, true);
        hips.mRLimits.SetMaxActive(false, true, false);
        hips.mRLimits.SetMin(FbxVector4(-10, -20, -30, 0));
        hips.mRLimits.SetMax(FbxVector4(10, 20, 30, 0));
        hero->SetCharacterLink(0, hips);
        FbxCharacterLink spine;
        spine.mTemplateName = "Spine template";
        hero->SetCharacterLink(9, spine);
        FbxCharacterLink arm;
        arm.mNode = nodes[2];
        arm.mParentROffset = FbxVector4(0, 0, 90, 1);
        hero->SetCharacterLink(12, arm);
        FbxCharacterLink reference;
        reference.mNode = nodes[4];
        hero->SetCharacterLink(67, reference);
        FbxCharacterLink leaf;
        leaf.mNode = nodes[3];
        hero->SetCharacterLink(202, leaf);  // introduced with the newest version
        hero->FindProperty("LeftLegRoll").Set(35.0);
        hero->FindProperty("Posture").Set(1);
        hero->FindProperty("CtrlEnforceGravity").Set(20.0);
        hero->FindProperty("LeafLeftLegRoll2").Set(12.0);

        FbxControlSetPlug* plug = FbxControlSetPlug::Create(scene, "hero_Ctrl");
        plug->ControlSetType.Set(1);
        plug->UseAxis.Set(false);
        plug->FindProperty("Hips").ConnectSrcObject(nodes[0]);
        plug->FindProperty("LeftHandEffector").ConnectSrcObject(nodes[3]);
        plug->FindProperty("LeftHandEffector").ConnectSrcObject(nodes[2]);
        FbxCharacter* double_ = FbxCharacter::Create(scene, "double");
        double_->SetInput(FbxCharacter::eInputCharacter, hero);

        FbxConstraintPosition* position = FbxConstraintPosition::Create(scene, "position");
        position->ConstrainedObject.ConnectSrcObject(nodes[4]);
        position->ConstraintSources.ConnectSrcObject(nodes[1]);
        position->ConstraintSources.ConnectSrcObject(nodes[2]);
        position->Weight.Set(50.0);
        FbxConstraintRotation* rotation = FbxConstraintRotation::Create(scene, "rotation");
        rotation->ConstrainedObject.ConnectSrcObject(nodes[3]);
        rotation->Active.Set(false);
        FbxConstraintScale* scale = FbxConstraintScale::Create(scene, "scale");
        scale->ConstraintSources.ConnectSrcObject(nodes[0]);
        FbxConstraintParent* parent_c = FbxConstraintParent::Create(scene, "parent");
        parent_c->ConstrainedObject.ConnectSrcObject(nodes[3]);
        parent_c->ConstraintSources.ConnectSrcObject(nodes[1]);
        FbxProperty::Create(parent_c, FbxDouble3DT(), "spine.Offset T").Set(FbxDouble3(4, 5, 6));
        FbxProperty::Create(parent_c, FbxDouble3DT(), "spine.Offset R").Set(FbxDouble3(30, 0, 45));
        FbxConstraintAim* aim = FbxConstraintAim::Create(scene, "aim");
        aim->ConstrainedObject.ConnectSrcObject(nodes[2]);
        aim->AimAtObjects.ConnectSrcObject(nodes[4]);
        aim->WorldUpObject.ConnectSrcObject(nodes[0]);
        aim->WorldUpType.Set(2);
        FbxConstraintSingleChainIK* ik = FbxConstraintSingleChainIK::Create(scene, "ik");
        ik->FirstJoint.ConnectSrcObject(nodes[1]);
        ik->EndJoint.ConnectSrcObject(nodes[3]);
        ik->Effector.ConnectSrcObject(nodes[4]);
        ik->Twist.Set(15.0);
        FbxConstraintCustom::Create(scene, "custom")->Weight.Set(25.0);

        scene->CreateCharacterPose("stance");
        FbxCharacterPose* pose = scene->GetCharacterPose(0);
        FbxScene* pose_scene = pose->GetPoseScene();
        FbxNode* a = FbxNode::Create(pose_scene, "pose_hips");
        FbxNode* b = FbxNode::Create(pose_scene, "pose_knee");
        FbxNode* c = FbxNode::Create(pose_scene, "pose_foot");
        pose->GetRootNode()->AddChild(a);
        a->AddChild(b);
        a->AddChild(c);
        a->LclTranslation.Set(FbxDouble3(0, 100, 0));
        b->LclTranslation.Set(FbxDouble3(10, -40, 0));
        FbxCharacterLink pose_hips;
        pose_hips.mNode = a;
        pose_hips.mOffsetT = FbxVector4(0, 7, 0, 1);
        pose->GetCharacter()->SetCharacterLink(0, pose_hips);
    }
    ~Rig() { manager->Destroy(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
};

struct Layout {
    const char* name;
    bool six;
    int mode;
    const char* version = nullptr;  // the export version, when not the newest
};

class RigRoundTrip : public testing::TestWithParam<Layout> {};

// Either FBX writer, into memory.
template <class Writer> std::vector<uint8_t> WriteInMemory(Writer&& writer, FbxScene* scene, const char* version) {
    if (version) writer.SetExportVersionString(version);
    if (!writer.FileCreateInMemory() || !writer.Write(scene) || !writer.FileClose()) return {};
    return writer.TakeMemoryFile();
}

std::vector<uint8_t> Write(FbxManager& manager, FbxScene* scene, const Layout& l, FbxStatus& status) {
    if (l.six) return WriteInMemory(FbxWriterFbx6(manager, nullptr, l.mode, 0, status), scene, l.version);
    return WriteInMemory(FbxWriterFbx7(manager, nullptr, l.mode, 0, status), scene, l.version);
}

}  // namespace

TEST_P(RigRoundTrip, TheRigReadsBackAsWritten) {
    const Layout& l = GetParam();
    Rig rig;
    const std::string before = DumpRig(rig.scene, l.six);
    ASSERT_EQ(before.find("link 202 hand") != std::string::npos, !l.six);
    FbxStatus status;
    const std::vector<uint8_t> bytes = Write(*rig.manager, rig.scene, l, status);
    ASSERT_FALSE(bytes.empty()) << status.GetErrorString();
    if (l.version) {
        uint32_t file_version = 0;
        std::memcpy(&file_version, bytes.data() + 23, 4);
        EXPECT_EQ(file_version, 7200u);
    }
    // Writing leaves the scene as it was (FBX 6 inverts four rolls only
    // while it writes).
    EXPECT_EQ(DumpRig(rig.scene, l.six), before);

    // The reader ends before its manager.
    Manager other;
    FbxScene* read = FbxScene::Create(other.m, "read");
    fbx_file_test::ProbedFbxReader reader(other.m, bytes.data(), bytes.size());
    ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size())) << reader.Status().GetErrorString();
    ASSERT_TRUE(reader->GetReadOptions(true) && reader->Read(read)) << reader.Status().GetErrorString();
    EXPECT_EQ(DumpRig(read, l.six), before);
    // FBX 6 and FBX 7 up to 7200 hold the pose scene as an FBX 5 document,
    // links by node name.
    if (l.six || l.version) {
        ASSERT_EQ(read->GetCharacterPoseCount(), 1);
        FbxCharacterLink hips;
        ASSERT_TRUE(read->GetCharacterPose(0)->GetCharacter()->GetCharacterLink(0, &hips));
        EXPECT_STREQ(NameOf(hips.mNode), "pose_hips");
    }
    reader->FileClose();
}

INSTANTIATE_TEST_SUITE_P(Layouts, RigRoundTrip,
                         testing::Values(Layout{"fbx7_binary", false, FbxWriterFbx7::eBINARY},
                                         Layout{"fbx7_ascii", false, FbxWriterFbx7::eASCII},
                                         Layout{"fbx7_7200_binary", false, FbxWriterFbx7::eBINARY, "FBX201200"},
                                         Layout{"fbx6_binary", true, FbxWriterFbx7::eBINARY},
                                         Layout{"fbx6_ascii", true, FbxWriterFbx7::eASCII}),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

namespace {

// An ASCII FBX file of that version holding the given object records.
std::string FileWith(int version, const std::string& objects, const std::string& connections = "") {
    const std::string v = std::to_string(version);
    return "; FBX " + v.substr(0, 1) + "." + v.substr(1, 1) +
           ".0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: " +
           v +
           "\n}\n"
           "Objects:  {\n" +
           objects + "}\nConnections:  {\n" + connections + "}\n";
}

struct Read {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "read");
    FbxIOSettings settings;
    bool ok = false;
    std::string error;
    explicit Read(const std::string& text, std::initializer_list<std::pair<const char*, bool>> options = {}) {
        for (const auto& [name, on] : options)
            settings.SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name).c_str(), on);
        fbx_file_test::ProbedFbxReader reader(manager, text.data(), text.size());
        reader.SetIOSettings(&settings);
        ok = reader.ReadMemory(text.data(), text.size(), scene);
        error = reader.Status().GetErrorString();
    }
    ~Read() { manager->Destroy(); }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
};

const char* const kLinkGroups =
    "\tConstraint: 1, \"Constraint::hero\", \"Character\" {\n"
    "\t\tType: \"Character\"\n\t\tMultiLayer: 0\n\t\tVersion: 201650\n\t\tLOCK_XFORM: 1\n"
    // Named links, in any order and with a type prefix.
    "\t\tSPINE:  {\n"
    "\t\t\tLINK: \"Model::Spine3\" {\n\t\t\t\tTOFFSETX: 3\n\t\t\t}\n"
    "\t\t\tLINK: \"Spine1\" {\n\t\t\t\tNAME: \"first\"\n\t\t\t}\n"
    "\t\t}\n"
    // Unnamed links fill the elements in order; those past the group's end
    // are ignored.
    "\t\tNECK:  {\n"
    "\t\t\tLINK: \"\" {\n\t\t\t\tNAME: \"n1\"\n\t\t\t}\n"
    "\t\t\tLINK: \"\" {\n\t\t\t}\n"
    "\t\t\tLINK: \"\" {\n\t\t\t\tNAME: \"n3\"\n\t\t\t\tSOFFSETY: 4\n\t\t\t}\n"
    "\t\t}\n"
    "\t\tREFERENCE:  {\n\t\t\tNAME: \"ref\"\n"
    "\t\t\tROTATIONSPACE:  {\n\t\t\t\tMIN: 1, 2, 3\n\t\t\t\tXMAXENABLE: 1\n\t\t\t\tORDER: 6\n\t\t\t}\n"
    "\t\t}\n"
    "\t}\n";

}  // namespace

TEST(RigFiles, LinksAreReadByNameOrByPosition) {
    Read r(FileWith(7400, kLinkGroups));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.scene->GetCharacterCount(), 1);
    FbxCharacter* c = r.scene->GetCharacter(0);
    EXPECT_TRUE(c->LockXForm.Get());
    EXPECT_EQ(c->GetVersion(), 201650);
    struct Expect {
        int id;
        const char* name;
        double tx, sy;
    };
    const Expect expects[] = {{30, "", 3, 1}, {10, "first", 0, 1}, {100, "n1", 0, 1}, {102, "n3", 0, 4}};
    for (const Expect& e : expects) {
        FbxCharacterLink* l = c->GetCharacterLinkRecord(e.id);
        EXPECT_STREQ(l->mTemplateName.Buffer(), e.name) << e.id;
        EXPECT_EQ(l->mOffsetT[0], e.tx) << e.id;
        EXPECT_EQ(l->mOffsetS[0], 1.0) << e.id;  // an absent SOFFSETX is 1
        EXPECT_EQ(l->mOffsetS[1], e.sy) << e.id;
    }
    FbxCharacterLink* ref = c->GetCharacterLinkRecord(67);
    EXPECT_STREQ(ref->mTemplateName.Buffer(), "ref");
    ASSERT_TRUE(ref->mHasRotSpace);
    // Without "MAX" the maximum repeats the minimum.
    EXPECT_TRUE(ref->mRLimits.GetMin() == FbxVector4(1, 2, 3, 0));
    EXPECT_TRUE(ref->mRLimits.GetMax() == FbxVector4(1, 2, 3, 0));
    EXPECT_TRUE(ref->mRLimits.GetMaxXActive());
    EXPECT_FALSE(ref->mRLimits.GetMinXActive());
    EXPECT_EQ(ref->mRotOrder, 6);
    EXPECT_EQ(ref->mAxisLen, 0.0);
    EXPECT_FALSE(c->GetCharacterLinkRecord(9)->mHasRotSpace);
}

TEST(RigFiles, OlderFilesBringTheirCharactersToTheCurrentVersion) {
    struct Row {
        int file_version;
        const char* version_field;
        double left_leg_roll, version_after;
    };
    // The file holds LeftLegRoll 70: older characters keep it inverted.
    const Row rows[] = {{7400, "\t\tVersion: 201650\n", 70, 201650},
                        {7400, "", 70, 0},
                        {7200, "\t\tVersion: 201650\n", 70, 201650},
                        {7200, "", 30, 201650},
                        {7200, "\t\tVersion: 459\n", 30, 201650}};
    for (const Row& row : rows) {
        const std::string record =
            std::string("\tConstraint: 1, \"Constraint::hero\", \"Character\" {\n") + row.version_field +
            "\t\tProperties70:  {\n\t\t\tP: \"LeftLegRoll\", \"Number\", \"\", \"A\",70\n\t\t}\n\t}\n";
        Read r(FileWith(row.file_version, record));
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.scene->GetCharacterCount(), 1);
        FbxCharacter* c = r.scene->GetCharacter(0);
        EXPECT_EQ(c->FindProperty("LeftLegRoll").Get<double>(), row.left_leg_roll)
            << row.file_version << row.version_field;
        EXPECT_EQ(c->GetVersion(), row.version_after) << row.file_version << row.version_field;
    }
}

TEST(RigFiles, ParentOffsetsOfTheOlderLayoutAndTheConstraintOption) {
    const std::string records =
        "\tConstraint: 2, \"Constraint::parent\", \"Parent-Child\" {\n\t\tVersion: 101\n"
        "\t\tProperties70:  {\n\t\t\tP: \"Arm.Offset T\", \"Vector3D\", \"\", \"U\",0,0,0\n"
        "\t\t\tP: \"Arm.Offset R\", \"Vector3D\", \"\", \"U\",0,0,0\n\t\t}\n"
        "\t\tOffset: 10, 20, 30, 1, 2, 3, 0, 0, 0\n\t}\n"
        "\tConstraint: 3, \"Constraint::position\", \"Position From Positions\" {\n\t\tVersion: 101\n"
        "\t\tOffset: 10, 20, 30, 1, 2, 3\n\t}\n"
        "\tConstraint: 4, \"Constraint::unknown\", \"ParentChild\" {\n\t}\n"
        "\tConstraint: 5, \"Constraint::hero\", \"Character\" {\n\t}\n";
    {
        Read r(FileWith(7400, records));
        ASSERT_TRUE(r.ok) << r.error;
        // The unknown sub-type is kept as a constraint of a class made for it.
        EXPECT_EQ(r.scene->GetSrcObjectCount<FbxConstraint>(), 4);
        const FbxObject* unknown =
            r.scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxConstraint::ClassId), "unknown");
        ASSERT_NE(unknown, nullptr);
        EXPECT_STREQ(unknown->GetClassId().GetName(), "Constraint_ParentChild");
        FbxConstraintParent* parent = r.scene->GetSrcObject<FbxConstraintParent>(0);
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->FindProperty("Arm.Offset R").Get<FbxDouble3>(), FbxDouble3(10, 20, 30));
        EXPECT_EQ(parent->FindProperty("Arm.Offset T").Get<FbxDouble3>(), FbxDouble3(1, 2, 3));
    }
    {
        // Without constraints the characters stay.
        Read r(FileWith(7400, records), {{"Constraint", false}});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.scene->GetSrcObjectCount<FbxConstraint>(), 1);
        EXPECT_EQ(r.scene->GetCharacterCount(), 1);
    }
}

TEST(RigFiles, CharacterPosesWithoutTheirSceneAreLeftOut) {
    const std::string records =
        "\tPose: 6, \"Pose::empty\", \"CharacterPose\" {\n\t}\n"
        "\tPose: 7, \"Pose::stance\", \"CharacterPose\" {\n\t\tPoseScene:  {\n\t\t\tNbPoseNodes: 2\n"
        "\t\t\tPoseNode:  {\n\t\t\t\tNode: \"a\"\n\t\t\t\tParent: \"RootNode\"\n"
        "\t\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n\t\t\t}\n"
        "\t\t\tPoseNode:  {\n\t\t\t\tNode: \"b\"\n\t\t\t\tParent: \"a\"\n\t\t\t}\n"
        "\t\t\tBASE:  {\n\t\t\t\tLINK: \"Hips\" {\n\t\t\t\t\tTOFFSETY: 5\n\t\t\t\t}\n\t\t\t}\n"
        "\t\t}\n\t}\n";
    Read r(FileWith(7400, records), {});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.scene->GetCharacterPoseCount(), 1);
    FbxCharacterPose* pose = r.scene->GetCharacterPose(0);
    EXPECT_STREQ(pose->GetName(), "stance");
    ASSERT_EQ(pose->GetRootNode()->GetChildCount(), 1);
    FbxNode* a = pose->GetRootNode()->GetChild(0);
    EXPECT_STREQ(a->GetName(), "a");
    EXPECT_EQ(a->LclTranslation.Get(), FbxDouble3(1, 2, 3));
    ASSERT_EQ(a->GetChildCount(), 1);
    EXPECT_STREQ(a->GetChild(0)->GetName(), "b");
    EXPECT_EQ(pose->GetCharacter()->GetCharacterLinkRecord(0)->mOffsetT[1], 5.0);
}

TEST(RigFiles, ExportOptionsLeaveCharactersOrConstraintsOut) {
    struct Row {
        bool characters, constraints;
        int characters_read, others_read, poses_read;
        int constraints_listed;  // every savable constraint, the characters apart while they are exported
    };
    const Row rows[] = {{true, true, 2, 7, 1, 7}, {false, true, 0, 7, 0, 9}, {true, false, 2, 0, 1, 7}};
    for (const Row& row : rows) {
        Rig rig;
        FbxStatus status;
        FbxWriterFbx7 writer(*rig.manager, nullptr, FbxWriterFbx7::eASCII, 0, status);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Character", row.characters);
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Constraint", row.constraints);
        writer.SetIOSettings(&settings);
        ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(rig.scene) && writer.FileClose())
            << status.GetErrorString();
        const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
        const std::string text(bytes.begin(), bytes.end());
        // The definitions count every savable object, whatever the options leave out of the objects section.
        const size_t at = text.find("ObjectType: \"Constraint\" {");
        const int listed = at == std::string::npos ? 0 : std::atoi(text.c_str() + text.find("Count: ", at) + 7);
        EXPECT_EQ(listed, row.constraints_listed);
        Read r(text);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.scene->GetCharacterCount(), row.characters_read);
        EXPECT_EQ(r.scene->GetSrcObjectCount<FbxConstraint>() - r.scene->GetCharacterCount(), row.others_read);
        EXPECT_EQ(r.scene->GetCharacterPoseCount(), row.poses_read);
    }
}

TEST(RigFiles, Fbx5CharactersReadBackWithTheirSettingsAndControlSets) {
    for (int mode : {0, 1}) {
        Rig rig;
        FbxCharacter* hero = rig.scene->GetCharacter(0);
        FbxControlSet& set = hero->GetControlSet();
        set.SetType(FbxControlSet::eIkOnly);
        set.SetLockPick(true);
        FbxControlSetLink spine;
        spine.mNode = rig.nodes[1];
        set.SetControlSetLink(9, spine);
        FbxEffector wrist;
        wrist.mNode = rig.nodes[3];
        wrist.mRActive = true;
        wrist.mShow = false;
        set.SetEffector(FbxEffector::eLeftWrist, wrist);
        set.SetEffectorAux(FbxEffector::eLeftWrist, rig.nodes[2], 1);
        hero->FindProperty("HipsTOffset").Set(FbxDouble3(0, 5, 0));
        hero->FindProperty("RealisticShoulder").Set(30.0);
        hero->FindProperty("AnkleHeightCompensationMode").Set(2);

        FbxStatus status;
        FbxWriterFbx5 writer(*rig.manager, nullptr, 0, status, mode);
        ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(rig.scene) && writer.FileClose())
            << status.GetErrorString();
        const std::vector<uint8_t> bytes = writer.TakeMemoryFile();

        Manager other;
        FbxScene* read = FbxScene::Create(other.m, "read");
        ASSERT_TRUE(ReadFbx5Memory(other.m, bytes.data(), bytes.size(), read));
        ASSERT_EQ(read->GetCharacterCount(), 2) << mode;
        FbxCharacter* c = read->GetCharacter(0);
        EXPECT_STREQ(c->GetName(), "hero");
        // The layout holds the links' nodes, names and three offsets.
        const std::pair<int, const char*> links[] = {
            {0, "pelvis"}, {9, "-"}, {12, "arm"}, {67, "target"}, {202, "hand"}};
        for (const auto& [id, node] : links) {
            FbxCharacterLink a, b;
            ASSERT_TRUE(hero->GetCharacterLink(id, &a));
            ASSERT_TRUE(c->GetCharacterLink(id, &b)) << id;
            EXPECT_STREQ(NameOf(b.mNode), node) << id;
            EXPECT_STREQ(b.mTemplateName.Buffer(), a.mTemplateName.Buffer()) << id;
            EXPECT_EQ(Vec(b.mOffsetT), Vec(a.mOffsetT)) << id;
            EXPECT_EQ(Vec(b.mOffsetS), Vec(a.mOffsetS)) << id;
        }
        for (const char* p : {"LeftLegRoll", "CtrlEnforceGravity", "LeafLeftLegRoll2", "RealisticShoulder",
                              "ShoulderCorrection", "FootBackToAnkle"})
            EXPECT_EQ(c->FindProperty(p).Get<double>(), hero->FindProperty(p).Get<double>()) << p;
        EXPECT_EQ(c->FindProperty("Posture").Get<int>(), 1);
        EXPECT_EQ(c->FindProperty("AnkleHeightCompensationMode").Get<int>(), 2);
        EXPECT_EQ(c->FindProperty("HipsTOffset").Get<FbxDouble3>(), FbxDouble3(0, 5, 0));
        // A setting without limits is written with "MIN" and "MAX" at 0,
        // and reads back with those as its limits.
        EXPECT_TRUE(c->FindProperty("LeftLegRoll").HasMinLimit() && c->FindProperty("LeftLegRoll").HasMaxLimit());
        EXPECT_EQ(c->FindProperty("LeftLegRoll").GetMinLimit(), 0.0);
        EXPECT_EQ(c->FindProperty("LeftLegRoll").GetMaxLimit(), 0.0);

        FbxControlSet& back = c->GetControlSet();
        EXPECT_EQ(back.GetType(), FbxControlSet::eIkOnly);
        EXPECT_TRUE(back.GetLockPick());
        FbxControlSetLink link;
        ASSERT_TRUE(back.GetControlSetLink(9, &link));
        EXPECT_STREQ(NameOf(link.mNode), "spine");
        FbxEffector e;
        ASSERT_TRUE(back.GetEffector(FbxEffector::eLeftWrist, &e));
        EXPECT_STREQ(NameOf(e.mNode), "hand");
        EXPECT_TRUE(e.mRActive);
        EXPECT_FALSE(e.mShow);
        FbxNode* aux = nullptr;
        ASSERT_TRUE(back.GetEffectorAux(FbxEffector::eLeftWrist, &aux, 1));
        EXPECT_STREQ(NameOf(aux), "arm");
        // A character driven by a control set gets a plug holding it.
        ASSERT_EQ(read->GetControlSetPlugCount(), 1);
        FbxControlSetPlug* plug = read->GetControlSetPlug(0);
        EXPECT_STREQ(plug->GetName(), "hero_Ctrl");
        EXPECT_EQ(plug->ControlSetType.Get(), FbxControlSet::eIkOnly);
        EXPECT_STREQ(NameOf(plug->FindProperty("Spine").GetSrcObject(0)), "spine");
        // The second character takes the first as its input.
        EXPECT_EQ(read->GetCharacter(1)->GetInputType(), FbxCharacter::eInputCharacter);
        EXPECT_EQ(read->GetCharacter(1)->GetInputObject(), c);
        // The character pose's scene is an FBX 5 document of its own.
        ASSERT_EQ(read->GetCharacterPoseCount(), 1);
        FbxCharacterPose* pose = read->GetCharacterPose(0);
        ASSERT_EQ(pose->GetRootNode()->GetChildCount(), 1);
        FbxNode* hips = pose->GetRootNode()->GetChild(0);
        EXPECT_STREQ(hips->GetName(), "pose_hips");
        EXPECT_EQ(hips->GetChildCount(), 2);
        EXPECT_EQ(hips->LclTranslation.Get(), FbxDouble3(0, 100, 0));
        FbxCharacterLink pose_link;
        ASSERT_TRUE(pose->GetCharacter()->GetCharacterLink(0, &pose_link));
        EXPECT_EQ(pose_link.mNode, hips);
        EXPECT_EQ(pose_link.mOffsetT[1], 7.0);
        EXPECT_EQ(read->GetNodeCount(), 6);  // the pose's nodes stay in its scene
    }
}

namespace {

std::string AsciiOf(FbxScene* scene, bool six, const char* version = nullptr) {
    FbxStatus status;
    FbxManager& m = *scene->GetFbxManager();
    const std::vector<uint8_t> bytes =
        six ? WriteInMemory(FbxWriterFbx6(m, nullptr, FbxWriterFbx7::eASCII, 0, status), scene, version)
            : WriteInMemory(FbxWriterFbx7(m, nullptr, FbxWriterFbx7::eASCII, 0, status), scene, version);
    return std::string(bytes.begin(), bytes.end());
}

std::string Fbx5AsciiOf(FbxScene* scene) {
    FbxStatus status;
    FbxWriterFbx5 writer(*scene->GetFbxManager(), nullptr, 0, status, 0);
    if (!writer.FileCreateInMemory() || !writer.Write(scene) || !writer.FileClose()) return "";
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    return std::string(bytes.begin(), bytes.end());
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

TEST(RigFiles, WhatTheWritersLeaveOut) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "scene");
    FbxScene* elsewhere = FbxScene::Create(m.m, "elsewhere");
    FbxNode* here = FbxNode::Create(scene, "here");
    scene->GetRootNode()->AddChild(here);
    FbxNode* away = FbxNode::Create(elsewhere, "away");
    FbxCharacter* old = FbxCharacter::Create(scene, "old");
    old->SetVersion(400);
    FbxCharacter* current = FbxCharacter::Create(scene, "current");
    current->SetVersion(460);
    FbxCharacterLink link;
    link.mNode = away;  // a node of another scene and no template name
    current->SetCharacterLink(9, link);
    link.mTemplateName = "kept";
    current->SetCharacterLink(10, link);  // the same with a template name
    link = FbxCharacterLink();
    link.mNode = here;
    current->SetCharacterLink(0, link);
    FbxConstraintParent::Create(scene, "lonely");
    FbxControlSetPlug* plug = FbxControlSetPlug::Create(scene, "plug");

    const std::string seven = AsciiOf(scene, false);
    ASSERT_FALSE(seven.empty());
    EXPECT_EQ(Count(seven, "Version: 460\n"), 1u);
    EXPECT_EQ(Count(seven, "Version: 400"), 0u);
    EXPECT_EQ(Count(seven, "LINK: \"Spine\""), 0u);
    EXPECT_EQ(Count(seven, "LINK: \"Spine1\""), 1u);
    EXPECT_EQ(Count(seven, "LINK: \"Hips\""), 1u);
    // Every group has its block, the empty ones too.
    EXPECT_EQ(Count(seven, "RIGHTFOOT:  {"), 2u);

    const std::string six = AsciiOf(scene, true);
    ASSERT_FALSE(six.empty());
    // The settings FBX 6 does not know stay out; a parent constraint
    // without sources has no offsets.
    EXPECT_EQ(Count(six, "\"LeafLeftLegRoll2\""), 0u);
    EXPECT_EQ(Count(six, "\"RealisticShoulder\""), 0u);
    EXPECT_EQ(Count(six, "\"LeftLegRoll\", \"Number\", \"A\", 40"), 2u);
    EXPECT_EQ(Count(six, "Offset:"), 0u);
    EXPECT_EQ(Count(six, "\"LeafLeftUpLegRoll1\""), 0u);
    EXPECT_EQ(Count(six, "\"LeftUpLeg\", \"object\""), 1u);
    EXPECT_FALSE(plug->FindProperty("LeafLeftUpLegRoll1").GetFlag(FbxPropertyFlags::eNotSavable));
    EXPECT_FALSE(current->FindProperty("LeafLeftLegRoll2").GetFlag(FbxPropertyFlags::eNotSavable));
    EXPECT_EQ(current->FindProperty("LeftLegRoll").Get<double>(), 60.0);
    EXPECT_EQ(current->GetVersion(), 460);

    const std::string five = Fbx5AsciiOf(scene);
    ASSERT_FALSE(five.empty());
    EXPECT_EQ(Count(five, "CHARACTER:"), 2u);
    EXPECT_EQ(Count(five, "PARAM:"), 2u * 243u);
    EXPECT_EQ(Count(five, "Constraint: \"current\""), 1u);
    // An unset reference writes its offsets twice with the defaults.
    EXPECT_EQ(Count(five, "SOFFSETX: 1"), Count(five, "SOFFSETY: 1"));
    current->Destroy();
    old->Destroy();
    const std::string none = Fbx5AsciiOf(scene);
    EXPECT_EQ(Count(none, "CHARACTER:"), 0u);
    EXPECT_EQ(Count(none, "Constraints:"), 0u);
}

TEST(RigFiles, NestedPoseScenesAreFollowedOnlyAFewLevels) {
    // A pose scene holding a character pose holding another, 200 deep.
    std::string inner;
    for (int i = 0; i < 200; i++)
        inner = "SceneGenericPersistence:  {\n\tPose: \"Pose::p" + std::to_string(i) +
                "\" {\n\t\tType: \"CharacterPose\"\n\t\tPoseScene:  {\n" + inner + "\t\t}\n\t}\n}\n";
    const std::string file =
        "; FBX 5.8.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 5800\n}\n" + inner;
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(ReadFbx5Memory(m.m, file.data(), file.size(), scene));
    ASSERT_EQ(scene->GetCharacterPoseCount(), 1);
    int depth = 0;
    for (FbxScene* s = scene; s && s->GetCharacterPoseCount() > 0; s = s->GetCharacterPose(0)->GetPoseScene()) depth++;
    EXPECT_LE(depth, 5);
    EXPECT_LT(m.m->GetDocumentCount(), 10);
}

TEST(RigFiles, PropertyTemplatesReachTheRigObjects) {
    const std::string definitions =
        "Definitions:  {\n\tObjectType: \"Constraint\" {\n\t\tCount: 1\n"
        "\t\tPropertyTemplate: \"FbxCharacter\" {\n\t\t\tProperties70:  {\n"
        "\t\t\t\tP: \"CtrlEnforceGravity\", \"Number\", \"\", \"A\",33\n\t\t\t}\n\t\t}\n\t}\n}\n";
    std::string file =
        FileWith(7400, "\tConstraint: 1, \"Constraint::hero\", \"Character\" {\n\t\tVersion: 201650\n\t}\n");
    file.insert(file.find("Objects:"), definitions);
    Read r(file);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.scene->GetCharacterCount(), 1);
    EXPECT_EQ(r.scene->GetCharacter(0)->FindProperty("CtrlEnforceGravity").Get<double>(), 33.0);
}

TEST(RigFiles, Fbx6CharactersHoldTheOlderRollsAndThe58LayoutKeepsItsVersion) {
    const std::string body =
        "Definitions:  {\n\tVersion: 100\n\tCount: 1\n\tObjectType: \"Constraint\" {\n\t\tCount: 1\n\t}\n}\n"
        "Objects:  {\n\tConstraint: \"Constraint::hero\", \"Character\" {\n\t\tType: \"Character\"\n"
        "\t\tProperties60:  {\n\t\t\tProperty: \"LeftLegRoll\", \"Number\", \"A\",70\n\t\t}\n\t}\n}\n"
        "Connections:  {\n}\n";
    struct Row {
        int version;
        double roll;
    };
    for (const Row& row : {Row{6100, 30}, Row{5800, 70}}) {
        const std::string v = std::to_string(row.version);
        const std::string file =
            "; FBX " + v.substr(0, 1) + "." + v.substr(1, 1) +
            ".0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: " + v + "\n}\n" + body;
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "read");
        fbx_file_test::ProbedFbxReader reader(m.m, file.data(), file.size());
        const bool ok = reader.ReadMemory(file.data(), file.size(), scene);
        ASSERT_TRUE(ok) << row.version << " " << reader.Status().GetErrorString();
        ASSERT_EQ(scene->GetCharacterCount(), 1) << row.version;
        EXPECT_EQ(scene->GetCharacter(0)->FindProperty("LeftLegRoll").Get<double>(), row.roll) << row.version;
        EXPECT_EQ(scene->GetCharacter(0)->GetVersion(), 201650);
    }
}
