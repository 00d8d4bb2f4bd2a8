// Acclaim ASF skeletons and AMC motions: a skeleton and its motion import
// into limb nodes (base in rotation offset and pre-rotation, channel values
// in keys); the writers' files read back with every channel; malformed
// files fail with a status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/motion/fbxacclaim.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/tests/motion_test_helpers.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"

using namespace fbxsdk;

namespace {

// Lengths in inches (units length 1): a bone of length 10 is 25.4 cm.
const char* const kAsf =
    "# hand-written skeleton\n:version 1.10\n:name Walker\n:units\n  mass 1.0\n  length 1\n  angle deg\n"
    ":documentation\n  two bones\n:root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 0 0 0\n"
    "  orientation 0 0 0\n:bonedata\n  begin\n    id 1\n    name lfemur\n    direction 0 -1 0\n    length 10\n"
    "    axis 0 0 20 XYZ\n    dof rx ry rz\n    limits (-160.0 20.0)\n           (-70.0 70.0)\n (-60.0 70.0)\n"
    "  end\n  begin\n    id 2\n    name ltibia\n    direction 0 -2 0\n    length 8\n    axis 0 0 20 XYZ\n"
    "    dof rx\n    limits (-10 170)\n  end\n:hierarchy\n  begin\n    root lfemur\n    lfemur ltibia\n  end\n";
const char* const kAmc =
    "#!OML:ASF walker.asf\n:FULLY-SPECIFIED\n:DEGREES\n:SAMPLES-PER-SECOND 120\n"
    "1\nroot 1 2 3 10 20 30\nlfemur 5 6 7\nltibia 15\n"
    "2\nroot 2 4 6 11 21 31\nlfemur -5 -6 -7\nltibia 25\n"
    "3\nroot 3 6 9 12 22 32\nlfemur 8 9 10\nltibia 35\n";

std::string TempFile(const char* name, const std::string& text) { return MotionTempFile(name, text); }

class Acclaim : public testing::Test {
protected:
    void SetUp() override { manager = FbxManager::Create(); }
    void TearDown() override {
        FbxSetAsfSkeleton(&settings, nullptr);
        manager->Destroy();
    }
    template <class Reader> bool Read(FbxScene* scene, const std::string& path, FbxStatus& status) {
        return MotionReadFile<Reader>(*manager, &settings, scene, path, status);
    }
    FbxScene* ReadBoth(const std::string& asf, const std::string& amc, FbxStatus& status) {
        FbxScene* scene = FbxScene::Create(manager, "acclaim");
        if (!Read<FbxReaderAsf>(scene, asf, status) || !Read<FbxReaderAmc>(scene, amc, status)) return nullptr;
        return scene;
    }
    // Writes the scene's skeleton and its motion (frames at the rate); the
    // ASF options are set after the writer's own.
    bool WriteBoth(FbxScene* scene, const std::string& asf, const std::string& amc, FbxIOSettings& out,
                   FbxStatus& status, int frames, double rate,
                   const std::function<void(FbxMotionOptions&)>& asf_options = nullptr,
                   const std::function<void(FbxIOSettings&)>& amc_options = nullptr) {
        FbxWriterAsf skeleton(*manager, 0, status);
        skeleton.SetIOSettings(&out);
        if (!skeleton.FileCreate(asf.c_str())) return false;
        skeleton.GetWriteOptions();
        FbxMotionOptions a{&out, "Export|AdvOptGrp|FileFormat|Acclaim_ASF|"};
        if (asf_options) asf_options(a);
        if (!skeleton.Write(scene) || !skeleton.FileClose()) return false;
        FbxWriterAmc motion(*manager, 0, status);
        motion.SetIOSettings(&out);
        if (!motion.FileCreate(amc.c_str())) return false;
        motion.GetWriteOptions();
        FbxMotionOptions o{&out, kFbxMotionExport};
        o.SetInt("MotionFrameCount", frames);
        out.GetExportTimeInfo().SetTimeMode(FbxTime::eDefaultMode, rate);
        if (amc_options) amc_options(out);
        return motion.Write(scene) && motion.FileClose();
    }
    // A channel's value at frame k of 120 frames a second.
    static double Key(FbxNode* node, FbxPropertyDouble3& p, unsigned c, int k) {
        return MotionValue(node, p, c, k, 120);
    }
    FbxManager* manager = nullptr;
    FbxIOSettings settings;
};

// The motion's rate gives the import time info its time mode; the first
// frame of the range starts at that many of the mode's periods (not of
// 1 / 29.97), and the frames are a period of the mode apart.
TEST_F(Acclaim, MotionRateSetsTheImportTimeMode) {
    const std::string amc =
        "#!OML:ASF walker.asf\n:FULLY-SPECIFIED\n:DEGREES\n:SAMPLES-PER-SECOND 29.97\n:FRAME-RANGE 10-11\n"
        "10\nroot 1 2 3 10 20 30\nlfemur 5 6 7\nltibia 15\n"
        "11\nroot 2 4 6 11 21 31\nlfemur -5 -6 -7\nltibia 25\n";
    FbxStatus status;
    FbxScene* scene = ReadBoth(TempFile("walker.asf", kAsf), TempFile("ntsc.amc", amc), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxIOTimeInfo& info = settings.GetImportTimeInfo();
    ASSERT_NE(info.GetTimeMode(), FbxTime::eCustom);
    const double mode_rate = FbxTime::GetFrameRate(info.GetTimeMode());
    EXPECT_NEAR(mode_rate, 29.97, 0.001);
    const FbxTime period = info.GetFramePeriod();
    EXPECT_EQ(period.Get(), FbxMotionFramePeriod(mode_rate).Get());
    EXPECT_NE(period.Get(), FbxMotionFramePeriod(29.97).Get());
    const FbxTime start = FbxMotionOptions{&settings, kFbxMotionImport}.Time("MotionStart");
    EXPECT_EQ(start.Get(), period.Get() * 10);
    FbxNode* femur = scene->GetRootNode()->FindChild("lfemur", true);
    ASSERT_NE(femur, nullptr);
    FbxAnimCurveNode* node =
        femur->LclRotation.GetCurveNode(scene->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* curve = node->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->KeyGetCount(), 2);
    // Frame n at the start and n - 1 periods.
    EXPECT_EQ(curve->KeyGetTime(0).Get(), start.Get() + period.Get() * 9);
    EXPECT_EQ(curve->KeyGetTime(1).Get(), start.Get() + period.Get() * 10);
}

TEST_F(Acclaim, SkeletonAndMotionImport) {
    FbxStatus status;
    FbxScene* scene = ReadBoth(TempFile("walker.asf", kAsf), TempFile("walker.amc", kAmc), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* reference = scene->GetRootNode()->FindChild("Walker:reference", false);
    ASSERT_NE(reference, nullptr);
    FbxNode* root = reference->GetChild(0);
    ASSERT_STREQ(root->GetName(), "root");
    FbxNode* femur = root->GetChild(0);
    ASSERT_STREQ(femur->GetName(), "lfemur");
    FbxNode* tibia = femur->GetChild(0);
    ASSERT_STREQ(tibia->GetName(), "ltibia");
    ASSERT_EQ(tibia->GetChildCount(), 1);
    FbxNode* end = tibia->GetChild(0);
    EXPECT_STREQ(end->GetName(), "ltibia_End");
    // The tibia starts at the femur's end: 25.4 cm down, in the femur's frame
    // turned 20 degrees about z; its own frame has no turn relative to it.
    const FbxVector4 t = tibia->GetRotationOffset(FbxNode::eSourcePivot);
    const double a = 20 * M_PI / 180;
    EXPECT_NEAR(t[0], -25.4 * std::sin(a), 1e-9);
    EXPECT_NEAR(t[1], -25.4 * std::cos(a), 1e-9);
    EXPECT_NEAR(tibia->GetPreRotation(FbxNode::eSourcePivot)[2], 0, 1e-9);
    EXPECT_NEAR(femur->GetPreRotation(FbxNode::eSourcePivot)[2], 20, 1e-9);
    EXPECT_NEAR(end->GetRotationOffset(FbxNode::eSourcePivot)[1] * end->GetRotationOffset(FbxNode::eSourcePivot)[1] +
                    end->GetRotationOffset(FbxNode::eSourcePivot)[0] * end->GetRotationOffset(FbxNode::eSourcePivot)[0],
                8 * 2.54 * 8 * 2.54, 1e-9);
    // Keys: the root's translation in centimetres, rotations as written.
    EXPECT_NEAR(Key(root, root->LclTranslation, 1, 2), 6 * 2.54, 1e-5);
    EXPECT_NEAR(Key(root, root->LclRotation, 2, 1), 31.0, 1e-5);
    EXPECT_NEAR(Key(femur, femur->LclRotation, 0, 1), -5.0, 1e-5);
    EXPECT_NEAR(Key(tibia, tibia->LclRotation, 0, 2), 35.0, 1e-5);
    EXPECT_EQ(Key(tibia, tibia->LclRotation, 1, 0), 0.0);
    // The tibia turns about x only: its y and z curves hold no keys.
    EXPECT_EQ(MotionKeyCount(tibia, tibia->LclRotation, 1), 0);
    EXPECT_EQ(MotionKeyCount(femur, femur->LclTranslation, 0), -1);
    // 120 frames a second; frame 1 at the start.
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    EXPECT_STREQ(stack->GetName(), "walker");
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), 141120000LL / 120 * 2);
}

// A motion read after the skeleton's reference node was moved below
// another node hangs it from the scene's root node again, with its motion.
TEST_F(Acclaim, TheMotionPutsTheReferenceNodeBackUnderTheRoot) {
    FbxStatus status;
    FbxScene* scene = FbxScene::Create(manager, "acclaim");
    ASSERT_TRUE(Read<FbxReaderAsf>(scene, TempFile("walker.asf", kAsf), status)) << status.GetErrorString();
    FbxNode* reference = scene->GetRootNode()->FindChild("Walker:reference", false);
    ASSERT_NE(reference, nullptr);
    FbxNode* rig = FbxNode::Create(scene, "Rig");
    scene->GetRootNode()->AddChild(rig);
    rig->AddChild(reference);
    ASSERT_EQ(reference->GetParent(), rig);
    ASSERT_TRUE(Read<FbxReaderAmc>(scene, TempFile("walker.amc", kAmc), status)) << status.GetErrorString();
    EXPECT_EQ(reference->GetParent(), scene->GetRootNode());
    EXPECT_EQ(rig->GetChildCount(), 0);
    FbxNode* root = reference->FindChild("root", false);
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(Key(root, root->LclRotation, 2, 1), 31.0, 1e-5);
}

TEST_F(Acclaim, WrittenFilesReadBackWithEveryChannel) {
    FbxStatus status;
    FbxScene* scene = ReadBoth(TempFile("walker.asf", kAsf), TempFile("walker.amc", kAmc), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxIOSettings out;
    const std::string asf = testing::TempDir() + "out.asf", amc = testing::TempDir() + "out.amc";
    ASSERT_TRUE(WriteBoth(scene, asf, amc, out, status, 3, 120)) << status.GetErrorString();
    // With the options as the options call leaves them (no frame count) the
    // export succeeds with the header alone.
    {
        FbxStatus bare;
        FbxWriterAmc writer(*manager, 0, bare);
        writer.SetIOSettings(&out);
        const std::string path = testing::TempDir() + "bare.amc";
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        writer.GetWriteOptions();
        FbxMotionOptions{&out, kFbxMotionExport}.SetInt("MotionFrameCount", 0);
        EXPECT_TRUE(writer.Write(scene)) << bare.GetErrorString();
        EXPECT_TRUE(writer.FileClose());
        std::ifstream in(path);
        std::string line, text;
        int frame_lines = 0;
        while (std::getline(in, line)) {
            text += line + "\n";
            frame_lines += !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
        }
        EXPECT_NE(text.find(":DEGREES"), std::string::npos) << text;
        EXPECT_EQ(frame_lines, 0) << text;
    }
    FbxSetAsfSkeleton(&out, nullptr);
    FbxSetAsfSkeleton(&settings, nullptr);
    settings = FbxIOSettings();
    FbxScene* back = ReadBoth(asf, amc, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString();
    for (const char* name : {"root", "lfemur", "ltibia", "ltibia_End"}) {
        FbxNode* a = scene->GetRootNode()->FindChild(name, true);
        FbxNode* b = back->GetRootNode()->FindChild(name, true);
        ASSERT_NE(b, nullptr) << name;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(b->GetRotationOffset(FbxNode::eSourcePivot)[i], a->GetRotationOffset(FbxNode::eSourcePivot)[i],
                        1e-6)
                << name;
            EXPECT_NEAR(b->GetPreRotation(FbxNode::eSourcePivot)[i], a->GetPreRotation(FbxNode::eSourcePivot)[i], 1e-6)
                << name;
        }
        // The written frames count from 1, as the original's: each lies at
        // its own time again.
        for (int k = 0; k < 3; k++)
            for (unsigned c = 0; c < 3; c++) {
                EXPECT_NEAR(MotionValue(b, b->LclRotation, c, k, 120), Key(a, a->LclRotation, c, k), 1e-4)
                    << name << k << c;
                EXPECT_NEAR(MotionValue(b, b->LclTranslation, c, k, 120), Key(a, a->LclTranslation, c, k), 1e-4)
                    << name << k << c;
            }
    }
}

// A motion file whose writes stop going through (a full disk) fails the
// write with the file's name, as the other motion writers do.
TEST_F(Acclaim, AFailedMotionWriteNamesTheFile) {
    FbxStatus status;
    FbxScene* scene = ReadBoth(TempFile("walker.asf", kAsf), TempFile("walker.amc", kAmc), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    const std::string asf = testing::TempDir() + "full.asf", amc = testing::TempDir() + "full.amc";
    // The writer fills its staging file, here the full device.
    std::remove((amc + ".part").c_str());
    ASSERT_EQ(symlink("/dev/full", (amc + ".part").c_str()), 0);
    FbxIOSettings out;
    // Enough frames to overflow the file's buffer while writing.
    EXPECT_FALSE(WriteBoth(scene, asf, amc, out, status, 5000, 120));
    EXPECT_STREQ(status.GetErrorString(), ("Cannot open file \"" + amc + "\" for writing").c_str());
    std::remove((amc + ".part").c_str());
    FbxSetAsfSkeleton(&out, nullptr);
}

// The skeleton an ASF write leaves in the settings outlives the scene it was
// written from: a motion written later, from another manager's scene that
// lacks one of its bones, links what it finds there and writes no line for
// the missing bone, reading nothing of the scene that is gone.
TEST_F(Acclaim, MotionWrittenAfterTheSkeletonsSceneIsGone) {
    FbxStatus status;
    FbxIOSettings out;
    const std::string asf = testing::TempDir() + "gone.asf", amc = testing::TempDir() + "gone.amc";
    {
        FbxScene* scene = ReadBoth(TempFile("walker.asf", kAsf), TempFile("walker.amc", kAmc), status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        FbxWriterAsf skeleton(*manager, 0, status);
        skeleton.SetIOSettings(&out);
        ASSERT_TRUE(skeleton.FileCreate(asf.c_str()));
        skeleton.GetWriteOptions();
        ASSERT_TRUE(skeleton.Write(scene) && skeleton.FileClose()) << status.GetErrorString();
    }
    FbxSetAsfSkeleton(&settings, nullptr);
    settings = FbxIOSettings();
    manager->Destroy();
    manager = FbxManager::Create();
    FbxScene* other = ReadBoth(TempFile("walker.asf", kAsf), TempFile("walker.amc", kAmc), status);
    ASSERT_NE(other, nullptr) << status.GetErrorString();
    FbxNode* tibia = other->GetRootNode()->FindChild("ltibia", true);
    ASSERT_NE(tibia, nullptr);
    tibia->Destroy();
    FbxWriterAmc motion(*manager, 0, status);
    motion.SetIOSettings(&out);
    ASSERT_TRUE(motion.FileCreate(amc.c_str()));
    motion.GetWriteOptions();
    FbxMotionOptions o{&out, kFbxMotionExport};
    o.SetInt("MotionFrameCount", 3);
    o.SetDouble("MotionFrameRate", 120);
    ASSERT_TRUE(motion.Write(other) && motion.FileClose()) << status.GetErrorString();
    FbxSetAsfSkeleton(&out, nullptr);
    std::ifstream in(amc);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("lfemur "), std::string::npos) << text;
    EXPECT_EQ(text.find("ltibia"), std::string::npos) << text;
}

// A rig made in the scene, not read from a file: its joints keep their
// global transforms through the written skeleton and motion, a root with a
// pre-rotation, a joint in another rotation order and one with a
// post-rotation among them. Joints whose children start apart get dummy
// bones; limits follow their channels, and a post-rotation drops them.
TEST_F(Acclaim, SceneRigKeepsItsJointsThroughTheWrittenFiles) {
    FbxScene* scene = FbxScene::Create(manager, "rig");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    scene->SetCurrentAnimationStack(stack);
    const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
    auto joint = [&](const char* name, FbxNode* parent, FbxVector4 offset, FbxVector4 pre) {
        FbxNode* n = FbxNode::Create(scene, name);
        n->SetNodeAttribute(FbxSkeleton::Create(scene, ""));
        n->SetRotationActive(true);
        n->SetRotationOffset(src, offset);
        n->SetPreRotation(src, pre);
        parent->AddChild(n);
        return n;
    };
    auto key = [&](FbxPropertyDouble3& p, unsigned c, float per_frame, float base = 0) {
        FbxAnimCurve* curve = FbxMotionChannelCurve(p, layer, c);
        for (int f = 0; f < 3; f++) {
            const FbxTime t(FbxMotionFramePeriod(30).Get() * f);
            curve->KeySet(curve->KeyAdd(t), t, base + per_frame * float(f), FbxAnimCurveDef::eInterpolationLinear);
        }
    };
    FbxNode* hips = joint("Hips", scene->GetRootNode(), FbxVector4(0, 90, 0), FbxVector4(0, 0, 30));
    FbxNode* left = joint("LegL", hips, FbxVector4(10, -5, 0), FbxVector4(10, 0, 0));
    FbxNode* right = joint("LegR", hips, FbxVector4(-10, -5, 0), FbxVector4(0, 0, 0));
    joint("FootL", left, FbxVector4(0, -40, 0), FbxVector4(0, 0, 0));
    joint("FootR", right, FbxVector4(0, -40, 0), FbxVector4(0, 0, 0));
    right->SetRotationOrder(src, eEulerZXY);
    right->SetPostRotation(src, FbxVector4(0, 0, 15));
    left->RotationMinX.Set(true);
    left->RotationMaxX.Set(true);
    left->RotationMin.Set(FbxDouble3(-45, 0, 0));
    left->RotationMax.Set(FbxDouble3(90, 0, 0));
    right->RotationMinX.Set(true);
    right->RotationMin.Set(FbxDouble3(-45, 0, 0));
    for (FbxNode* n : {left, right}) n->UpdatePivotsAndLimitsFromProperties();
    key(hips->LclTranslation, 0, 2.5f);
    key(hips->LclRotation, 1, 10);
    key(left->LclRotation, 0, 15, 5);
    key(right->LclRotation, 0, 7);
    key(right->LclRotation, 2, -12, 3);

    for (bool translation : {false, true}) {
        SCOPED_TRACE(translation);
        const char* names[] = {"Hips", "LegL", "LegR"};
        FbxStatus status;
        FbxIOSettings out;
        const std::string asf = testing::TempDir() + "rig.asf", amc = testing::TempDir() + "rig.amc";
        ASSERT_TRUE(WriteBoth(scene, asf, amc, out, status, 3, 30, [&](FbxMotionOptions& o) {
            o.SetBool("MotionTranslation", translation);
        })) << status.GetErrorString();
        FbxSetAsfSkeleton(&out, nullptr);
        const std::string text = MotionSlurp(asf);
        for (const char* bone : {"name LegLDummy", "name LegRDummy", "name LegL\n", "name LegR\n"})
            EXPECT_NE(text.find(bone), std::string::npos) << bone;
        // The leaves of no length and no motion are no bones.
        EXPECT_EQ(text.find("FootL"), std::string::npos);
        const size_t left_bone = text.find("name LegL\n"), right_bone = text.find("name LegR\n");
        const std::string left_text = text.substr(left_bone, right_bone - left_bone);
        EXPECT_NE(left_text.find(translation ? "dof tx ty tz rx ry rz" : "dof rx ry rz"), std::string::npos)
            << left_text;
        EXPECT_NE(left_text.find("( -45.000000 , 90.000000 )"), std::string::npos) << left_text;
        EXPECT_EQ(text.substr(right_bone).find("-45"), std::string::npos);
        EXPECT_EQ(text.substr(right_bone).find(".000000"), std::string::npos);

        settings = FbxIOSettings();
        FbxScene* back = ReadBoth(asf, amc, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        FbxSetAsfSkeleton(&settings, nullptr);
        // The skeleton's root bone is "root".
        for (size_t j = 0; j < 3; j++) {
            FbxNode* node = back->GetRootNode()->FindChild(j == 0 ? "root" : names[j], true);
            ASSERT_NE(node, nullptr) << names[j];
            MotionExpectSameGlobals(scene->GetRootNode()->FindChild(names[j], true), node, 3, 30);
        }
    }
}

// A motion starting at 1 s declares the frames 30 to 39 of 30 a second,
// its lines count from 1, and it reads back at the times it was written.
TEST_F(Acclaim, FrameRangeAndLineNumbers) {
    FbxStatus status;
    FbxScene* scene = ReadBoth(TempFile("walker.asf", kAsf), TempFile("walker.amc", kAmc), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxIOSettings out;
    const std::string asf = testing::TempDir() + "range.asf", amc = testing::TempDir() + "range.amc";
    ASSERT_TRUE(WriteBoth(scene, asf, amc, out, status, 10, 30, nullptr, [](FbxIOSettings& s) {
        FbxMotionOptions{&s, "Export|AdvOptGrp|FileFormat|Acclaim_AMC|"}.SetBool("MotionFrameRange", true);
        FbxTime start;
        start.SetSecondDouble(1.0);
        FbxMotionOptions{&s, kFbxMotionExport}.SetTime("MotionStart", start);
    })) << status.GetErrorString();
    FbxSetAsfSkeleton(&out, nullptr);
    const std::string text = MotionSlurp(amc);
    EXPECT_NE(text.find(":FRAME-RANGE 30-39\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n1\nroot"), std::string::npos);
    EXPECT_NE(text.find("\n10\nroot"), std::string::npos);
    EXPECT_EQ(text.find("\n30\nroot"), std::string::npos);
    FbxSetAsfSkeleton(&settings, nullptr);
    settings = FbxIOSettings();
    FbxScene* back = ReadBoth(asf, amc, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString();
    FbxNode* a = scene->GetRootNode()->FindChild("lfemur", true);
    FbxNode* b = back->GetRootNode()->FindChild("lfemur", true);
    ASSERT_TRUE(a && b);
    FbxAnimStack* stack = back->GetCurrentAnimationStack();
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStart().Get(), FbxMotionFramePeriod(30).Get() * 30);
    for (int k = 0; k < 10; k++) {
        const FbxTime t(FbxMotionFramePeriod(30).Get() * (30 + k));
        for (unsigned c = 0; c < 3; c++)
            EXPECT_NEAR(FbxMotionEvaluate(b->LclRotation, stack, t)[(int)c],
                        FbxMotionEvaluate(a->LclRotation, scene->GetCurrentAnimationStack(), t)[(int)c], 1e-4)
                << k << " " << c;
    }
}

TEST_F(Acclaim, MalformedFilesFail) {
    const std::string asf = kAsf;
    struct Bad {
        const char* what;
        std::string asf, amc;
    } bad[] = {
        {"no root", ":version 1.10\n:bonedata\n:hierarchy\n", kAmc},
        {"bone named root", std::string(asf).replace(asf.find("name lfemur"), 11, "name root"), kAmc},
        {"bone without length", std::string(asf).replace(asf.find("length 8"), 8, "cofmass 1"), kAmc},
        {"unknown parent", std::string(asf).replace(asf.find("lfemur ltibia"), 13, "lknee ltibia"), kAmc},
        {"unknown axis order", std::string(asf).replace(asf.find("0 0 20 XYZ"), 10, "0 0 20 QQQ"), kAmc},
        {"ends inside a bone", asf.substr(0, asf.find("  end\n")), kAmc},
        {"unknown bone in a frame", asf, std::string(kAmc).replace(std::string(kAmc).find("ltibia 15"), 9, "lknee 15")},
        {"frame-indexed format", asf, std::string(":FORMAT FIRSTFRAME-INDEXED\n") + kAmc},
        {"no frame number", asf, ":FULLY-SPECIFIED\nroot 1 2 3 4 5 6\n"},
    };
    for (const Bad& b : bad) {
        FbxSetAsfSkeleton(&settings, nullptr);
        settings = FbxIOSettings();
        FbxStatus status;
        EXPECT_EQ(ReadBoth(TempFile("bad.asf", b.asf), TempFile("bad.amc", b.amc), status), nullptr) << b.what;
        EXPECT_TRUE(status.Error()) << b.what;
    }
    // An AMC read without a skeleton before it.
    FbxSetAsfSkeleton(&settings, nullptr);
    FbxStatus status;
    FbxScene* scene = FbxScene::Create(manager, "alone");
    EXPECT_FALSE(Read<FbxReaderAmc>(scene, TempFile("walker.amc", kAmc), status));
}

// The skeleton an ASF read leaves goes with its settings object: settings
// made later at the same address start without one, so an AMC read through
// them fails instead of using a stale skeleton.
TEST_F(Acclaim, SkeletonDiesWithItsSettings) {
    const std::string asf = TempFile("walker.asf", kAsf), amc = TempFile("walker.amc", kAmc);
    alignas(FbxIOSettings) unsigned char storage[sizeof(FbxIOSettings)];
    auto read = [&](FbxIOSettings* with, bool skeleton_first) {
        FbxStatus status;
        FbxScene* scene = FbxScene::Create(manager, "acclaim");
        auto one = [&](auto reader, const std::string& path) {
            reader->SetIOSettings(with);
            const bool ok = reader->FileOpen(path.c_str()) && reader->GetReadOptions() && reader->Read(scene);
            if (reader->IsFileOpen()) reader->FileClose();
            return ok;
        };
        FbxReaderAsf skeleton(*manager, 0, status);
        FbxReaderAmc motion(*manager, 0, status);
        if (skeleton_first && !one(&skeleton, asf)) return false;
        return one(&motion, amc);
    };
    auto* first = new (storage) FbxIOSettings();
    ASSERT_TRUE(read(first, true));
    std::weak_ptr<FbxAsfSkeleton> kept = FbxGetAsfSkeleton(first);
    ASSERT_FALSE(kept.expired());
    // The read left it in the import time info, marked as owned there.
    EXPECT_EQ(first->GetImportTimeInfo().GetASFScene(), kept.lock());
    EXPECT_TRUE(first->GetBoolProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionASFSceneOwned", false));
    // A copy carries the options only.
    FbxIOSettings copy(*first);
    EXPECT_EQ(FbxGetAsfSkeleton(&copy), nullptr);
    first->~FbxIOSettings();
    EXPECT_TRUE(kept.expired());
    auto* second = new (storage) FbxIOSettings();
    EXPECT_EQ(FbxGetAsfSkeleton(second), nullptr);
    EXPECT_FALSE(read(second, false));
    second->~FbxIOSettings();
}

TEST(AcclaimChannels, RotationOrderOfAChannelList) {
    struct Case {
        std::vector<int> channels;
        int order;
    } cases[] = {{{eAsfRx, eAsfRy, eAsfRz}, 0},
                 {{eAsfRz, eAsfRy, eAsfRx}, 5},
                 {{}, 0},
                 {{eAsfRx}, 5},
                 {{eAsfRy}, 4},
                 {{eAsfRz}, 0},
                 {{eAsfTx, eAsfRy, eAsfRx, eAsfRz}, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(FbxAsfRotationOrderFromChannels(c.channels), c.order);
        if (c.channels.size() == 3) {
            int back[3];
            FbxAsfRotationChannels(c.order, back);
            EXPECT_EQ(std::vector<int>(back, back + 3), c.channels);
        }
    }
}

}  // namespace

namespace {

// The written skeleton has the file's layout: numbers in the short form, the
// first limit pair on the keyword's line and each further one on a line of
// its own, then a blank line; it reads back with its limits.
TEST_F(Acclaim, WrittenSkeletonLayoutAndLimits) {
    const std::string asf =
        MotionReplace(MotionReplace(kAsf, "limits (-160.0 20.0)\n           (-70.0 70.0)\n (-60.0 70.0)\n",
                                    "limits (-160.0 20.0)\n           (-inf inf)\n (0 inf)\n"),
                      "length 8\n", "length 8.123456789\n");
    // Read with the limits onto the nodes.
    auto read = [&](const std::string& path, FbxIOSettings& options) {
        FbxStatus status;
        FbxScene* scene = FbxScene::Create(manager, "limits");
        FbxReaderAsf reader(*manager, 0, status);
        reader.SetIOSettings(&options);
        EXPECT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions());
        FbxMotionOptions{&options, "Import|AdvOptGrp|FileFormat|Acclaim_ASF|"}.SetBool("MotionLimits", true);
        EXPECT_TRUE(reader.Read(scene)) << status.GetErrorString();
        reader.FileClose();
        FbxSetAsfSkeleton(&options, nullptr);
        return scene;
    };
    FbxIOSettings in;
    FbxScene* scene = read(TempFile("layout.asf", asf), in);

    FbxIOSettings out;
    const std::string path = testing::TempDir() + "layout_out.asf";
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    exporter->SetIOSettings(&out);
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    FbxSetAsfSkeleton(&out, nullptr);
    const std::string text = MotionSlurp(path);
    EXPECT_NE(text.find("    dof rx ry rz\n    limits( -160.000000 , 20.000000 )\n( -inf , inf )\n"
                        "( 0.000000 , inf )\n\n  end\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    length 8.12346\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  order  tx ty tz rx ry rz\n  position 0 0 0\n  orientation 0 0 0\n"), std::string::npos)
        << text;

    FbxIOSettings back_in;
    FbxNode* femur = read(path, back_in)->GetRootNode()->FindChild("lfemur", true);
    ASSERT_NE(femur, nullptr);
    const FbxLimits& limits = femur->GetRotationLimits();
    EXPECT_TRUE(limits.GetActive());
    bool x, y, z;
    limits.GetMinActive(x, y, z);
    EXPECT_EQ(std::vector<bool>({x, y, z}), std::vector<bool>({true, false, true}));
    limits.GetMaxActive(x, y, z);
    EXPECT_EQ(std::vector<bool>({x, y, z}), std::vector<bool>({true, false, false}));
    EXPECT_DOUBLE_EQ(limits.GetMin()[0], -160.0);
    EXPECT_DOUBLE_EQ(limits.GetMax()[0], 20.0);
    EXPECT_DOUBLE_EQ(limits.GetMin()[2], 0.0);
}

// Skeleton files through the importer: length units convert bone lengths
// to centimetres (none at 0), angles of the bone axes stay degrees, the
// hierarchy section may be empty but not missing, and a bone without
// channels leaves the tree with its children joining its parent.
TEST_F(Acclaim, SkeletonFileCasesThroughTheImporter) {
    const std::string hip =
        "  begin\n    id 3\n    name lhipjoint\n    direction 1 0 0\n    length 2\n    axis 0 0 0 XYZ\n  end\n";
    const std::string bones = std::string(kAsf).substr(0, std::string(kAsf).find(":hierarchy"));
    struct Case {
        const char* what;
        std::string asf;
        bool reads;
        double femur_length;  // the tibia's distance from the femur's start; -1: below the root
        const char* femur_parent;
        FbxVector4 femur_offset;
    } cases[] = {
        {"inches", kAsf, true, 25.4, "root", FbxVector4(0, 0, 0)},
        {"length unit 0.45", MotionReplace(kAsf, "length 1\n", "length 0.45\n"), true, 2.54 / 0.45 * 10, "root",
         FbxVector4(0, 0, 0)},
        {"length unit 0", MotionReplace(kAsf, "length 1\n", "length 0\n"), true, 10, "root", FbxVector4(0, 0, 0)},
        {"radians", MotionReplace(kAsf, "angle deg", "angle rad"), true, 25.4, "root", FbxVector4(0, 0, 0)},
        {"no hierarchy", bones, false, 0, "", FbxVector4()},
        {"empty hierarchy", bones + ":hierarchy\nbegin\nend\n", true, -1, "root", FbxVector4(0, 0, 0)},
        {"root lines change nothing",
         MotionReplace(kAsf, "    root lfemur\n    lfemur ltibia\n", "    root lfemur ltibia\n"), true, -1, "root",
         FbxVector4(0, 0, 0)},
        {"bone without channels",
         MotionReplace(MotionReplace(kAsf, "  end\n:hierarchy", "  end\n" + hip + ":hierarchy"), "    root lfemur\n",
                       "    root lhipjoint\n    lhipjoint lfemur\n"),
         true, 25.4, "root", FbxVector4(2 * 2.54, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxIOSettings options;
        FbxImporter* importer = FbxImporter::Create(manager, "");
        importer->SetIOSettings(&options);
        ASSERT_TRUE(importer->Initialize(TempFile("cases.asf", c.asf).c_str()));
        FbxScene* scene = FbxScene::Create(manager, "cases");
        const bool read = importer->Import(scene);
        importer->Destroy();
        FbxSetAsfSkeleton(&options, nullptr);
        ASSERT_EQ(read, c.reads);
        if (!read) continue;
        FbxNode* femur = scene->GetRootNode()->FindChild("lfemur", true);
        FbxNode* tibia = scene->GetRootNode()->FindChild("ltibia", true);
        ASSERT_TRUE(femur && tibia);
        EXPECT_EQ(scene->GetRootNode()->FindChild("lhipjoint", true), nullptr);
        EXPECT_STREQ(femur->GetParent()->GetName(), c.femur_parent);
        const FbxVector4 at = femur->GetRotationOffset(FbxNode::eSourcePivot);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(at[i], c.femur_offset[i], 1e-9) << i;
        // Bone axes are degrees whatever the angle unit.
        EXPECT_NEAR(femur->GetPreRotation(FbxNode::eSourcePivot)[2], 20, 1e-9);
        if (c.femur_length < 0) {
            EXPECT_STREQ(tibia->GetParent()->GetName(), "root");
            continue;
        }
        EXPECT_EQ(tibia->GetParent(), femur);
        const FbxVector4 t = tibia->GetRotationOffset(FbxNode::eSourcePivot);
        EXPECT_NEAR(std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]), c.femur_length, 1e-9);
    }
}

}  // namespace

// The hierarchical motion readers keep the base reader's version: their
// files carry none.
TEST_F(Acclaim, MotionReadersAnswerNoVersion) {
    std::vector<std::unique_ptr<FbxReader>> readers;
    readers.emplace_back(new FbxReaderBvh(*manager, 0));
    readers.emplace_back(new FbxReaderHtr(*manager, 0));
    readers.emplace_back(new FbxReaderAsf(*manager, 0));
    readers.emplace_back(new FbxReaderAmc(*manager, 0));
    for (const auto& reader : readers) {
        int major = -1, minor = -1, revision = -1;
        reader->GetVersion(major, minor, revision);
        EXPECT_EQ(major, 0);
        EXPECT_EQ(minor, 0);
        EXPECT_EQ(revision, 0);
    }
}

// The options calls of the motion writers, and of the AMC reader, put their
// side's time info back to the process-wide mode and its rate; the ASF
// reader's leaves it.
TEST_F(Acclaim, OptionsCallsResetTheTimeInfo) {
    const FbxTime::EMode global = FbxTime::GetGlobalTimeMode();
    const FbxTime::EMode other = global == FbxTime::eFrames24 ? FbxTime::eFrames48 : FbxTime::eFrames24;
    struct Case {
        const char* what;
        std::function<void(FbxIOSettings&)> call;
        bool is_export, resets;
    };
    // Without a rate of its own, the motion leaves the reset time info.
    const std::string asf = TempFile("walker.asf", kAsf),
                      amc = TempFile("walker_no_rate.amc", MotionReplace(kAmc, ":SAMPLES-PER-SECOND 120\n", ""));
    const std::vector<Case> cases = {
        {"BVH writer",
         [&](FbxIOSettings& s) {
             FbxWriterBvh w(*manager, 0);
             w.SetIOSettings(&s);
             w.GetWriteOptions();
         },
         true, true},
        {"ASF writer",
         [&](FbxIOSettings& s) {
             FbxWriterAsf w(*manager, 0);
             w.SetIOSettings(&s);
             w.GetWriteOptions();
         },
         true, true},
        {"AMC writer",
         [&](FbxIOSettings& s) {
             FbxWriterAmc w(*manager, 0);
             w.SetIOSettings(&s);
             w.GetWriteOptions();
         },
         true, true},
        {"HTR writer",
         [&](FbxIOSettings& s) {
             FbxWriterHtr w(*manager, 0);
             w.SetIOSettings(&s);
             w.GetWriteOptions();
         },
         true, true},
        {"AMC reader",
         [&](FbxIOSettings& s) {
             FbxReaderAmc r(*manager, 0);
             r.SetIOSettings(&s);
             ASSERT_TRUE(r.FileOpen(amc.c_str()));
             r.GetReadOptions(true);
         },
         false, true},
        {"ASF reader",
         [&](FbxIOSettings& s) {
             FbxReaderAsf r(*manager, 0);
             r.SetIOSettings(&s);
             ASSERT_TRUE(r.FileOpen(asf.c_str()));
             r.GetReadOptions(true);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxIOSettings s;
        FbxIOTimeInfo& info = c.is_export ? s.GetExportTimeInfo() : s.GetImportTimeInfo();
        info.SetTimeMode(other, 0.0);
        c.call(s);
        EXPECT_EQ(info.GetTimeMode(), c.resets ? global : other);
        if (c.resets && c.is_export) {
            EXPECT_DOUBLE_EQ(FbxMotionOptions(&s, kFbxMotionExport).Double("MotionFrameRate", 0.0),
                             FbxTime::GetFrameRate(global));
        }
    }
}
