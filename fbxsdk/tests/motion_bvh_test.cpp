// BVH files: a file exported by Blender imports with its joint tree and
// per-frame rotations; the writer's files read back with the same motion;
// malformed files are refused with a status.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxmotionmessages.h"
#include "fbxsdk/tests/motion_test_helpers.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/utils/fbxusernotification.h"

using namespace fbxsdk;

namespace {

std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/motion/" + name; }

std::string TempFile(const char* name, const std::string& text) { return MotionTempFile(name, text); }

class Bvh : public testing::Test {
protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override { manager->Destroy(); }
    FbxScene* Read(const std::string& path, FbxStatus& status) {
        FbxScene* scene = FbxScene::Create(manager, "scene");
        FbxReaderBvh reader(*manager, 0, status);
        if (!reader.FileOpen(path.c_str())) return nullptr;
        if (!reader.GetReadOptions() || !reader.Read(scene)) return nullptr;
        reader.FileClose();
        return scene;
    }
    // Writes the scene at 24 frames a second with its translations.
    bool Write(FbxScene* scene, const std::string& out, FbxStatus& status) {
        FbxIOSettings settings;
        settings.SetStringProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", "24");
        FbxWriterBvh writer(*manager, 0, status);
        writer.SetIOSettings(&settings);
        if (!writer.FileCreate(out.c_str())) return false;
        writer.GetWriteOptions();
        settings.SetBoolProp("Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", true);
        return writer.Write(scene) && writer.FileClose();
    }
    // A rotation (or translation) channel's value at frame k of the rig's 24
    // frames a second.
    static double Key(FbxNode* node, bool rotation, unsigned channel, int k, int* count = nullptr, double rate = 24) {
        FbxPropertyDouble3& p = rotation ? node->LclRotation : node->LclTranslation;
        if (count) *count = MotionKeyCount(node, p, channel);
        return MotionValue(node, p, channel, k, rate);
    }
    FbxManager* manager = nullptr;
};

TEST_F(Bvh, BlenderFileImportsWithItsJointsAndRotations) {
    FbxStatus status;
    FbxScene* scene = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* reference = scene->GetRootNode()->FindChild("BVH:reference", false);
    ASSERT_NE(reference, nullptr);
    const char* chain[] = {"Hips", "Spine", "LeftArm", "LeftArm_End"};
    FbxNode* parent = reference;
    for (const char* name : chain) {
        ASSERT_EQ(parent->GetChildCount(), 1) << name;
        FbxNode* node = parent->GetChild(0);
        EXPECT_STREQ(node->GetName(), name);
        ASSERT_NE(node->GetSkeleton(), nullptr);
        EXPECT_EQ(node->GetSkeleton()->GetSkeletonType(), FbxSkeleton::eLimbNode);
        parent = node;
    }
    // Frame time 0.041667: 24 frames a second, five frames.
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "blender_rig");
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), 141120000LL / 24 * 4);

    // The rotations Blender's own matrices give for the channel values.
    std::ifstream figures(Data("blender_rig_rotations.txt"));
    int frame, checked = 0;
    std::string name;
    double x, y, z;
    while (figures >> frame >> name >> x >> y >> z) {
        FbxNode* node = reference->FindChild(name.c_str(), true);
        ASSERT_NE(node, nullptr) << name;
        const double expected[3] = {x, y, z};
        for (unsigned c = 0; c < 3; c++)
            EXPECT_NEAR(Key(node, true, c, frame), expected[c], 1e-4) << name << " frame " << frame << " axis " << c;
        checked++;
    }
    EXPECT_EQ(checked, 15);
    // Positions come from the channels; a rotation-only joint keeps its offset.
    FbxNode* hips = reference->FindChild("Hips", true);
    EXPECT_FLOAT_EQ(Key(hips, false, 0, 4), 0.5f);
    EXPECT_FLOAT_EQ(Key(hips, false, 1, 4), -0.25f);
    FbxNode* spine = reference->FindChild("Spine", true);
    int count = 0;
    Key(spine, false, 0, 0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_DOUBLE_EQ(spine->LclTranslation.Get()[2], 0.3);
    // A channel of one value in every frame ends without keys, holding it.
    Key(hips, false, 2, 0, &count);
    EXPECT_EQ(count, 0);
    EXPECT_DOUBLE_EQ(hips->LclTranslation.Get()[2], 1.0);
    EXPECT_DOUBLE_EQ(reference->FindChild("LeftArm_End", true)->LclTranslation.Get()[0], 0.4);
}

TEST_F(Bvh, WrittenFileReadsBackWithTheSameMotion) {
    FbxStatus status;
    FbxScene* scene = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    std::string out = testing::TempDir() + "written.bvh";
    ASSERT_TRUE(Write(scene, out, status)) << status.GetErrorString();
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation"),
              std::string::npos);
    EXPECT_NE(text.str().find("Frames:\t5\n"), std::string::npos);
    FbxScene* back = Read(out, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString() << "\n" << text.str();
    for (const char* name : {"Hips", "Spine", "LeftArm"}) {
        FbxNode* a = scene->GetRootNode()->FindChild(name, true);
        FbxNode* b = back->GetRootNode()->FindChild(name, true);
        ASSERT_NE(b, nullptr) << name;
        for (int f = 0; f < 5; f++)
            for (unsigned c = 0; c < 3; c++) {
                EXPECT_NEAR(Key(b, true, c, f), Key(a, true, c, f), 1e-4) << name << " " << f << " " << c;
                EXPECT_NEAR(Key(b, false, c, f), Key(a, false, c, f), 1e-5) << name << " " << f << " " << c;
            }
    }
}

// A BVH file holds one skeleton: a scene of two is refused with a message
// naming both, and nothing of the first alone is passed off as the scene.
TEST_F(Bvh, ASceneOfSeveralSkeletonsIsRefused) {
    FbxStatus status;
    FbxScene* scene = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    const std::string out = testing::TempDir() + "one_skeleton.bvh";
    ASSERT_TRUE(Write(scene, out, status)) << status.GetErrorString();
    FbxNode* tail = FbxNode::Create(scene, "Tail");
    FbxSkeleton* skeleton = FbxSkeleton::Create(scene, "");
    skeleton->SetSkeletonType(FbxSkeleton::eRoot);
    tail->SetNodeAttribute(skeleton);
    scene->GetRootNode()->AddChild(tail);
    EXPECT_FALSE(Write(scene, testing::TempDir() + "two_skeletons.bvh", status));
    EXPECT_STREQ(status.GetErrorString(), "A BVH file holds one skeleton; the scene has 2 ('Hips', 'Tail')");
}

// Pivots BVH has no room for (a rotation pivot, a pre-rotation) go into the
// written offsets and frames: the joints move as the scene's do.
TEST_F(Bvh, OtherPivotsAreConvertedIntoOffsetsAndFrames) {
    FbxStatus status;
    FbxScene* scene = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* spine = scene->GetRootNode()->FindChild("Spine", true);
    ASSERT_NE(spine, nullptr);
    MotionGivePivots(spine, FbxVector4(0, 2, 1), FbxVector4(15, 0, 0));
    std::string out = testing::TempDir() + "pivots.bvh";
    ASSERT_TRUE(Write(scene, out, status)) << status.GetErrorString();
    FbxScene* back = Read(out, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString();
    for (const char* name : {"Spine", "LeftArm"}) {
        FbxNode* a = scene->GetRootNode()->FindChild(name, true);
        FbxNode* b = back->GetRootNode()->FindChild(name, true);
        ASSERT_NE(b, nullptr) << name;
        MotionExpectSameGlobals(a, b, 5, 24);
    }
}

TEST_F(Bvh, MalformedFilesAreRefusedWithAStatus) {
    const std::string joint = "HIERARCHY\nROOT A\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"no motion", joint + " End Site\n {\n  OFFSET 0 1 0\n }\n}\n"},
        {"unknown channel",
         "HIERARCHY\nROOT A\n{\n OFFSET 0 0 0\n CHANNELS 1 Wrotation\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n0\n"},
        {"too few values", joint + "}\nMOTION\nFrames: 2\nFrame Time: 0.1\n1 2 3\n4 5\n"},
        {"duplicate joint names",
         joint + " JOINT A\n {\n  OFFSET 0 1 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n }\n}\n"
                 "MOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3 4 5 6\n"},
        {"frames line missing", joint + "}\nMOTION\nFrame Time: 0.1\n"},
    };
    for (const Case& c : cases) {
        FbxStatus status;
        EXPECT_EQ(Read(TempFile("bad.bvh", c.text), status), nullptr) << c.what;
        EXPECT_STREQ(status.GetErrorString(), "File is corrupted (or invalid)") << c.what;
    }
    FbxStatus status;
    EXPECT_EQ(Read("/nonexistent.bvh", status), nullptr);
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
}

// Repeated joint names refuse the file and tell the user which names
// repeat; the file names its format in what it reports.
TEST_F(Bvh, RepeatedJointNamesAreListedToTheUser) {
    const std::string text =
        "HIERARCHY\nROOT Hip\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation Yrotation\n"
        " JOINT Leg\n {\n  OFFSET 0 1 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n }\n"
        " JOINT Leg\n {\n  OFFSET 0 -1 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n }\n}\n"
        "MOTION\nFrames: 1\nFrame Time: 0.1\n0 0 0 0 0 0 0 0 0\n";
    FbxUserNotification notes;
    manager->SetUserNotification(&notes);
    FbxStatus status;
    EXPECT_EQ(Read(TempFile("legs.bvh", text), status), nullptr);
    manager->SetUserNotification(nullptr);
    EXPECT_STREQ(status.GetErrorString(), "File is corrupted (or invalid)");
    const FbxUserNotification::Entry* entry = notes.FindEntry(eFbxMotionDuplicateNames);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->details.size(), 1u);
    EXPECT_STREQ(entry->details[0].Buffer(), "Duplicate names found in legs.bvh:\n    Leg");
    EXPECT_STREQ(FbxBvhFile().GetFormatName(), "BioVision");
}

TEST_F(Bvh, ChannelOrderComposesInFileOrderAndStaysContinuous) {
    // Zrotation Xrotation Yrotation of (90, 90, 0) is Rz(90) Rx(90): in XYZ
    // Euler angles (90, 0, 90). Through +-180 the angles stay continuous.
    std::string text =
        "HIERARCHY\nROOT A\n{\n OFFSET 1 2 3\n CHANNELS 3 Zrotation Xrotation Yrotation\n}\n"
        "MOTION\nFrames: 3\nFrame Time: 0.0333333\n90 90 0\n0 0 170\n0 0 -170\n";
    FbxStatus status;
    FbxScene* scene = Read(TempFile("order.bvh", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* a = scene->GetRootNode()->FindChild("A", true);
    EXPECT_NEAR(Key(a, true, 0, 0, nullptr, 30), 90, 1e-4);
    EXPECT_NEAR(Key(a, true, 1, 0, nullptr, 30), 0, 1e-4);
    EXPECT_NEAR(Key(a, true, 2, 0, nullptr, 30), 90, 1e-4);
    // Y 170 then -170 is a turn of 20 degrees: no component jumps by more.
    for (unsigned c = 0; c < 3; c++)
        EXPECT_LT(std::fabs(Key(a, true, c, 2, nullptr, 30) - Key(a, true, c, 1, nullptr, 30)), 20.001) << c;
    // The root's OFFSET is not used; 30 frames a second.
    EXPECT_DOUBLE_EQ(a->LclTranslation.Get()[0], 0);
    EXPECT_EQ(scene->GetCurrentAnimationStack()->GetLocalTimeSpan().GetStop().Get(), 141120000LL / 30 * 2);
}

// Joints below the root hold their translation at their offset and get a
// rotation space along their bone for their limits; the motion itself is
// evaluated as the file gives it.
TEST_F(Bvh, JointsGetLimitsAlongTheirBones) {
    std::string text =
        "HIERARCHY\nROOT Hip\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
        "Yrotation\n JOINT Knee\n {\n  OFFSET 0 -10 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n"
        "  JOINT Foot\n  {\n   OFFSET 0 0 -8\n   CHANNELS 3 Zrotation Xrotation Yrotation\n"
        "   End Site\n   {\n    OFFSET 4 0 0\n   }\n  }\n }\n}\n"
        "MOTION\nFrames: 1\nFrame Time: 0.0333333\n0 0 0 0 0 0 30 20 10 0 0 0\n";
    FbxStatus status;
    FbxScene* scene = Read(TempFile("limits.bvh", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* hip = scene->GetRootNode()->FindChild("Hip", true);
    FbxNode* knee = scene->GetRootNode()->FindChild("Knee", true);
    FbxNode* foot = scene->GetRootNode()->FindChild("Foot", true);
    FbxNode* end = scene->GetRootNode()->FindChild("Foot_End", true);
    ASSERT_TRUE(hip && knee && foot && end);
    EXPECT_FALSE(hip->TranslationActive.Get());
    EXPECT_FALSE(hip->RotationActive.Get());
    EXPECT_TRUE(knee->TranslationActive.Get());
    EXPECT_EQ(knee->TranslationMin.Get()[1], -10.0);
    EXPECT_EQ(knee->TranslationMax.Get()[1], -10.0);
    // The knee's bone runs down -Z to the foot: X turned onto -Z is a turn of
    // 90 degrees about Y.
    EXPECT_TRUE(knee->RotationActive.Get());
    EXPECT_TRUE(knee->RotationSpaceForLimitOnly.Get());
    const FbxDouble3 pre = knee->PreRotation.Get(), post = knee->PostRotation.Get();
    EXPECT_NEAR(pre[0], 0, 1e-9);
    EXPECT_NEAR(pre[1], 90, 1e-9);
    EXPECT_NEAR(pre[2], 0, 1e-9);
    EXPECT_EQ(post[1], pre[1]);
    EXPECT_EQ(knee->RotationOrder.Get(), int(eSphericXYZ));
    EXPECT_EQ(knee->RotationMin.Get()[0], -180.0);
    EXPECT_EQ(knee->RotationMax.Get()[0], 150.0);
    EXPECT_EQ(knee->RotationMax.Get()[1], -150.0);
    // The foot's bone runs along +X: no turn.
    EXPECT_NEAR(foot->PreRotation.Get()[1], 0, 1e-9);
    EXPECT_NEAR(foot->PreRotation.Get()[2], 0, 1e-9);
    EXPECT_TRUE(end->RotationActive.Get());
    EXPECT_TRUE(end->RotationSpaceForLimitOnly.Get());
    EXPECT_TRUE(end->TranslationActive.Get());
    // The rotation space is for the limits only: the knee turns by its
    // angles alone.
    const FbxDouble3 r = knee->LclRotation.Get();
    const FbxAMatrix local = knee->EvaluateLocalTransform();
    const FbxAMatrix plain(FbxVector4(0, -10, 0), FbxVector4(r[0], r[1], r[2]), FbxVector4(1, 1, 1));
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) EXPECT_NEAR(local.mData[i][k], plain.mData[i][k], 1e-9) << i << k;
}

}  // namespace

// The scene plays at the file's frame rate: its time mode, else a custom
// rate of that many frames a second.
TEST_F(Bvh, TheSceneKeepsTheFilesFrameRate) {
    const struct {
        const char* frame_time;
        FbxTime::EMode mode;
        double rate;
    } cases[] = {
        {"0.041667", FbxTime::eFrames24, 24},
        {"0.0333333", FbxTime::eFrames30, 30},
        {"0.04", FbxTime::ePAL, 25},
        {"0.0125", FbxTime::eCustom, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame_time);
        const std::string text = std::string(
                                     "HIERARCHY\nROOT A\n{\n OFFSET 0 0 0\n CHANNELS 3 Zrotation Xrotation "
                                     "Yrotation\n End Site\n {\n  OFFSET 0 1 0\n }\n}\nMOTION\nFrames: 2\n"
                                     "Frame Time: ") +
                                 c.frame_time + "\n0 0 0\n10 0 0\n";
        FbxStatus status;
        FbxScene* scene = Read(TempFile("rate.bvh", text), status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        EXPECT_EQ(scene->GetGlobalSettings().GetTimeMode(), c.mode);
        if (c.mode == FbxTime::eCustom) {
            EXPECT_DOUBLE_EQ(scene->GetGlobalSettings().GetCustomFrameRate(), c.rate);
        }
        // Both frames are a period of the rate apart.
        const FbxTimeSpan span = scene->GetCurrentAnimationStack()->GetLocalTimeSpan();
        EXPECT_NEAR(span.GetDuration().GetSecondDouble(), 1.0 / c.rate, 1e-6);
    }
}

// The motion header's frame time gives the import its time mode and rate.
TEST_F(Bvh, TheFrameTimeSetsTheImportTimeMode) {
    FbxIOSettings settings;
    settings.GetImportTimeInfo().SetTimeMode(FbxTime::eFrames60, 0.0);
    FbxStatus status;
    FbxReaderBvh reader(*manager, 0, status);
    reader.SetIOSettings(&settings);
    ASSERT_TRUE(reader.FileOpen(Data("blender_rig.bvh").c_str()));
    ASSERT_TRUE(reader.GetReadOptions()) << status.GetErrorString();
    EXPECT_EQ(settings.GetImportTimeInfo().GetTimeMode(), FbxTime::eFrames24);
    EXPECT_DOUBLE_EQ(settings.GetDoubleProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 0.0), 24.0);
    reader.FileClose();
}

// The take read is the scene's: its stack made by the document with its
// "Layer0", a take info with the frames' span, and the active stack name.
TEST_F(Bvh, TheTakeReadIsRecordedInTheScene) {
    FbxStatus status;
    FbxScene* scene = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    MotionExpectTakeRecorded(scene);
}

// Without a reference node the names of the scene the skeleton joins count
// in the duplicate check: a node the scene holds of a joint's name refuses
// the read; below a reference node only the skeleton's own names count.
TEST_F(Bvh, TheDuplicateCheckCoversTheTreeTheSkeletonJoins) {
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference node" : "no reference node");
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", reference);
        FbxScene* scene = FbxScene::Create(manager, "joined");
        scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Hips"));
        FbxStatus status;
        FbxReaderBvh reader(*manager, 0, status);
        reader.SetIOSettings(&settings);
        ASSERT_TRUE(reader.FileOpen(Data("blender_rig.bvh").c_str()));
        ASSERT_TRUE(reader.GetReadOptions());
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", reference);
        EXPECT_EQ(reader.Read(scene), reference) << status.GetErrorString();
        reader.FileClose();
    }
}
