// The motion writers reduce pivots on a copy of the scene: the caller's
// scene is the same after a write as before, and the file is the one the
// pivot steps give when they are carried out on the scene itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/motion/fbxacclaim.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/tests/motion_test_helpers.h"
#include "fbxsdk/tests/scene_dump_test_helpers.h"

using namespace fbxsdk;
using format_test::DescribeScene;
using format_test::FirstDifference;

namespace {

// Hips > Spine > Head, keyed over one second; the spine turns about a
// pivot, after a pre-rotation and before a post-rotation. Spine and Head
// are selected, as markers for the optical writers.
FbxScene* PivotedRig(FbxManager* manager) {
    FbxScene* scene = FbxScene::Create(manager, "rig");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base Layer");
    scene->SetCurrentAnimationStack(stack);
    FbxNode* parent = scene->GetRootNode();
    const char* names[] = {"Hips", "Spine", "Head"};
    FbxNode* nodes[3] = {};
    for (int i = 0; i < 3; i++) {
        FbxNode* n = FbxNode::Create(scene, names[i]);
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, names[i]);
        skeleton->SetSkeletonType(i == 0 ? FbxSkeleton::eRoot : FbxSkeleton::eLimbNode);
        n->SetNodeAttribute(skeleton);
        parent->AddChild(n);
        if (i > 0) n->LclTranslation.Set(FbxDouble3(0, 10, 0));
        parent = nodes[i] = n;
    }
    auto key = [&](FbxPropertyDouble3& p, unsigned channel, float from, float to) {
        FbxAnimCurve* c = FbxMotionChannelCurve(p, layer, channel);
        c->KeyModifyBegin();
        for (int k = 0; k <= 1; k++) {
            FbxTime t;
            t.SetSecondDouble(k);
            c->KeySet(c->KeyAdd(t), t, k ? to : from);
        }
        c->KeyModifyEnd();
    };
    key(nodes[0]->LclTranslation, 0, 0, 12);
    key(nodes[1]->LclRotation, 2, 0, 45);
    key(nodes[2]->LclRotation, 0, 0, 30);
    MotionGivePivots(nodes[1], FbxVector4(0, 3, 1), FbxVector4(0, 0, 20));
    nodes[1]->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(10, 0, 0));
    nodes[1]->UpdatePivotsAndLimitsFromProperties();
    for (int i = 1; i < 3; i++) nodes[i]->SetObjectFlags(FbxObject::eSelected, true);
    FbxTime stop;
    stop.SetSecondDouble(1);
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), stop));
    return scene;
}

struct WriterCase {
    const char* format;
    // Writes the scene to the path at 30 frames a second (11 frames).
    std::function<bool(FbxManager&, FbxScene*, const std::string&, FbxStatus&)> write;
    // The pivot steps the writer takes, carried out on the scene itself.
    std::function<void(FbxScene*)> steps;
};

void MotionOptions(FbxIOSettings& s) {
    FbxMotionOptions o{&s, kFbxMotionExport};
    o.SetInt("MotionFrameCount", 11);
    o.SetDouble("MotionFrameRate", 30);
}

template <class Writer> bool WriteOne(FbxManager& m, FbxScene* scene, const std::string& path, FbxStatus& status) {
    FbxIOSettings s;
    Writer writer(m, 0);
    writer.SetIOSettings(&s);
    bool ok = writer.FileCreate(path.c_str());
    if (ok) {
        writer.GetWriteOptions();
        MotionOptions(s);
        ok = writer.Write(scene) && writer.FileClose();
    }
    status = writer.GetStatus();
    return ok;
}

bool WriteAcclaim(FbxManager& m, FbxScene* scene, const std::string& path, FbxStatus& status) {
    FbxIOSettings s;
    FbxWriterAsf skeleton(m, 0, status);
    skeleton.SetIOSettings(&s);
    if (!skeleton.FileCreate((path + ".asf").c_str())) return false;
    skeleton.GetWriteOptions();
    if (!skeleton.Write(scene) || !skeleton.FileClose()) return false;
    FbxWriterAmc motion(m, 0, status);
    motion.SetIOSettings(&s);
    if (!motion.FileCreate(path.c_str())) return false;
    motion.GetWriteOptions();
    MotionOptions(s);
    const bool ok = motion.Write(scene) && motion.FileClose();
    FbxSetAsfSkeleton(&s, nullptr);
    return ok;
}

FbxNode* Hips(FbxScene* scene) { return scene->GetRootNode()->FindChild("Hips", true); }

TEST(MotionWriterScene, CallersSceneStaysAndTheFileIsThePivotStepsFile) {
    const WriterCase cases[] = {
        {"bvh", WriteOne<FbxWriterBvh>,
         [](FbxScene* scene) { Hips(scene)->BakePivotsIntoAnimation(30.0, false, false, true); }},
        {"trc", WriteOne<FbxWriterTrc>,
         [](FbxScene* scene) { scene->GetRootNode()->BakePivotsIntoAnimation(30.0, false, false, true); }},
        {"amc", WriteAcclaim,
         [](FbxScene* scene) {
             FbxWriterAmc::CopyPivotsToDestination(Hips(scene));
             Hips(scene)->ConvertPivotAnimationRecursive(nullptr, FbxNode::eDestinationPivot, 30.0, false);
             FbxWriterAmc::CopyPivotsToSource(Hips(scene));
         }},
        {"htr", WriteOne<FbxWriterHtr>,
         [](FbxScene* scene) {
             FbxWriterHtr::SaveDestinationPivots(Hips(scene));
             Hips(scene)->ConvertPivotAnimationRecursive(nullptr, FbxNode::eDestinationPivot, 30.0, false);
             FbxWriterHtr::RestoreSourcePivots(Hips(scene));
         }},
    };
    for (const WriterCase& c : cases) {
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = PivotedRig(manager);
        const std::string before = DescribeScene(scene, true);
        const std::string path = testing::TempDir() + "pivoted." + c.format, again = path + ".steps";
        FbxStatus status;
        ASSERT_TRUE(c.write(*manager, scene, path, status)) << c.format << ": " << status.GetErrorString();
        EXPECT_EQ(FirstDifference(before, DescribeScene(scene, true)), "") << c.format;
        // The same steps on the scene itself give the same file.
        c.steps(scene);
        ASSERT_TRUE(c.write(*manager, scene, again, status)) << c.format << ": " << status.GetErrorString();
        const std::string file = MotionSlurp(path);
        EXPECT_FALSE(file.empty()) << c.format;
        EXPECT_EQ(file, MotionSlurp(again)) << c.format;
        manager->Destroy();
    }
}

}  // namespace
