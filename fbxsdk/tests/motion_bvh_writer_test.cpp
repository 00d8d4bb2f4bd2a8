// The BVH writer: which leaves become End Sites and which joints, the End
// Site a leaf joint gets along its bone, the channel values of a frame, the
// scalings inherited by translations, the refusals, and a Blender file
// written and read back with the motion it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fileio/common/fbxmotioncurves.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/tests/motion_test_helpers.h"

using namespace fbxsdk;

namespace {

std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/motion/" + name; }

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BvhWriter : public testing::Test {
public:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
    }
    void TearDown() override { manager->Destroy(); }

    // A node under a parent, with a skeleton of the type unless it is -1.
    FbxNode* Add(FbxNode* parent, const char* name, int skeleton_type, FbxVector4 translation = FbxVector4(0, 0, 0)) {
        FbxNode* node = FbxNode::Create(scene, name);
        if (skeleton_type >= 0) {
            FbxSkeleton* skeleton = FbxSkeleton::Create(scene, name);
            skeleton->SetSkeletonType((FbxSkeleton::EType)skeleton_type);
            node->SetNodeAttribute(skeleton);
        }
        node->LclTranslation.Set(FbxDouble3(translation[0], translation[1], translation[2]));
        parent->AddChild(node);
        return node;
    }
    // Two keys on the X rotation of the node, in the scene's one stack.
    void Animate(FbxNode* node) {
        if (!layer) {
            FbxAnimStack* stack = FbxAnimStack::Create(scene, "take");
            layer = FbxAnimLayer::Create(scene, "layer");
            stack->Add(layer);
            stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), FbxMotionFramePeriod(30)));
            scene->SetCurrentAnimationStack(stack);
        }
        FbxAnimCurve* curve = FbxMotionChannelCurve(node->LclRotation, layer, 0);
        curve->KeyModifyBegin();
        curve->KeySet(curve->KeyAdd(FbxTime(0)), FbxTime(0), 0.0f);
        curve->KeySet(curve->KeyAdd(FbxMotionFramePeriod(30)), FbxMotionFramePeriod(30), 45.0f);
        curve->KeyModifyEnd();
    }
    // Writes frames of the scene at a rate (null: the export time info's as
    // the options call leaves it), with every joint's translation or, as the
    // writer's options leave it, the root's alone.
    bool Write(const std::string& out, FbxStatus& status, int frames = 2, const char* rate = "30",
               bool translation = true) {
        FbxIOSettings settings;
        FbxWriterBvh writer(*manager, 0, status);
        writer.SetIOSettings(&settings);
        if (!writer.FileCreate(out.c_str())) return false;
        writer.GetWriteOptions();
        if (rate) settings.GetExportTimeInfo().SetTimeMode(FbxTime::eDefaultMode, std::atof(rate));
        settings.SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
        if (translation) settings.SetBoolProp("Export|AdvOptGrp|FileFormat|Biovision_BVH|MotionTranslation", true);
        const bool ok = writer.Write(scene);
        writer.FileClose();
        return ok;
    }
    FbxScene* Read(const std::string& path, FbxStatus& status) {
        FbxScene* read = FbxScene::Create(manager, "read");
        FbxReaderBvh reader(*manager, 0, status);
        if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions() || !reader.Read(read)) return nullptr;
        reader.FileClose();
        return read;
    }

    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxAnimLayer* layer = nullptr;
};

// The channel count the hierarchy declares and the value count of each
// frame line.
void CountChannels(const std::string& text, int& declared, std::vector<int>& per_frame) {
    std::istringstream in(text);
    std::string line;
    declared = 0;
    bool motion = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "CHANNELS") {
            int n = 0;
            words >> n;
            declared += n;
        } else if (first == "Frame") {
            motion = true;
        } else if (motion && !first.empty()) {
            int n = 1;
            std::string value;
            while (words >> value) n++;
            per_frame.push_back(n);
        }
    }
}

// A leaf is an End Site only as an only child, and an animated limb node
// leaf only when its name says it ends the chain; the frame lines carry the
// values of exactly the joints declared.
TEST_F(BvhWriter, LeavesBecomeEndSitesByTheirPlaceAnimationAndName) {
    struct Case {
        const char* leaf;
        int skeleton_type;  // -1: no skeleton
        bool animated, sibling, end_site;
    };
    const Case cases[] = {
        {"Hand", FbxSkeleton::eLimbNode, false, false, true},
        {"Hand", FbxSkeleton::eLimbNode, true, false, false},
        {"Hand_End", FbxSkeleton::eLimbNode, true, false, true},
        {"Hand_End_Tip", FbxSkeleton::eLimbNode, true, false, true},
        {"Hand_end", FbxSkeleton::eLimbNode, true, false, false},  // the match is case-sensitive
        {"Hand", FbxSkeleton::eLimb, true, false, true},
        {"Hand", -1, true, false, true},
        {"Hand_End", FbxSkeleton::eLimbNode, false, true, false},
        {"Hand", -1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + " type " + std::to_string(c.skeleton_type) +
                     (c.animated ? " animated" : "") + (c.sibling ? " with a sibling" : ""));
        TearDown();
        SetUp();
        layer = nullptr;
        FbxNode* hips = Add(scene->GetRootNode(), "Hips", FbxSkeleton::eLimbNode);
        FbxNode* arm = Add(hips, "Arm", FbxSkeleton::eLimbNode, FbxVector4(0, 1, 0));
        Animate(arm);
        FbxNode* leaf = Add(arm, c.leaf, c.skeleton_type, FbxVector4(0, 2, 0));
        if (c.animated) Animate(leaf);
        if (c.sibling) Add(arm, "Thumb", FbxSkeleton::eLimbNode, FbxVector4(1, 0, 0));
        const std::string out = testing::TempDir() + "leaves.bvh";
        FbxStatus status;
        ASSERT_TRUE(Write(out, status)) << status.GetErrorString();
        const std::string text = ReadText(out);
        EXPECT_EQ(text.find(std::string("JOINT ") + c.leaf + "\n") == std::string::npos, c.end_site) << text;
        int declared = 0;
        std::vector<int> per_frame;
        CountChannels(text, declared, per_frame);
        ASSERT_EQ(per_frame.size(), 2u) << text;
        for (int n : per_frame) EXPECT_EQ(n, declared) << text;
        // The reader takes the file back: an End Site becomes a node named
        // after its joint, a joint keeps its own name.
        FbxScene* back = Read(out, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString() << "\n" << text;
        EXPECT_NE(back->GetRootNode()->FindChild(c.end_site ? "Arm_End" : c.leaf, true), nullptr);
    }
}

// A leaf joint closes with an End Site along its bone: towards the farthest
// point of its geometry, at that distance.
TEST_F(BvhWriter, LeafJointsEndAlongTheirBone) {
    FbxNode* hips = Add(scene->GetRootNode(), "Hips", FbxSkeleton::eLimbNode);
    FbxNode* tip = Add(hips, "Tip", -1, FbxVector4(1, 0, 0));
    Add(hips, "Other", FbxSkeleton::eLimbNode, FbxVector4(0, 0, 5));
    FbxMesh* mesh = FbxMesh::Create(scene, "tip");
    mesh->InitControlPoints(2);
    mesh->SetControlPointAt(FbxVector4(0, 0.5, 0), 0);
    mesh->SetControlPointAt(FbxVector4(0, 2, 0), 1);
    tip->SetNodeAttribute(mesh);
    const std::string out = testing::TempDir() + "bone.bvh";
    FbxStatus status;
    ASSERT_TRUE(Write(out, status, 1)) << status.GetErrorString();
    const std::string text = ReadText(out);
    const size_t joint = text.find("JOINT Tip\n");
    ASSERT_NE(joint, std::string::npos) << text;
    const size_t end_site = text.find("End Site", joint);
    ASSERT_NE(end_site, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("OFFSET", end_site), 13), "OFFSET 0 2 0\n") << text;
    // A leaf joint with nothing to point along ends where it starts.
    const size_t other = text.find("JOINT Other\n");
    ASSERT_NE(other, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("OFFSET", text.find("End Site", other)), 13), "OFFSET 0 0 0\n") << text;
}

// Frame values: the translation, then the rotation as the Z, X and Y angles
// of the same turn, six significant digits, each angle negated from the
// arc tangent that gives it (so a zero angle is a negative zero); at X = 90
// degrees the Y angle takes the whole turn and Z is a negative zero.
TEST_F(BvhWriter, FrameValuesAreTheZxyAnglesOfTheRotation) {
    struct Case {
        FbxDouble3 rotation;
        const char* line;
    };
    const Case cases[] = {
        {FbxDouble3(10, 20, 30), "1 2 3 26.5488 9.39129 20.2836 "},
        {FbxDouble3(0, 0, 0), "1 2 3 -0 0 -0 "},
        {FbxDouble3(90, 0, 0), "1 2 3 -0 90 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        FbxNode* hips = Add(scene->GetRootNode(), "Hips", FbxSkeleton::eLimbNode, FbxVector4(1, 2, 3));
        hips->LclRotation.Set(c.rotation);
        Add(hips, "Head", FbxSkeleton::eLimbNode, FbxVector4(0, 1, 0));
        const std::string out = testing::TempDir() + "values.bvh";
        FbxStatus status;
        ASSERT_TRUE(Write(out, status, 1)) << status.GetErrorString();
        const std::string text = ReadText(out);
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << text;
    }
}

// A joint's offset and frame translation are scaled by every ancestor's
// scaling, not by its own.
TEST_F(BvhWriter, TranslationsTakeTheAncestorsScaling) {
    FbxNode* hips = Add(scene->GetRootNode(), "Hips", FbxSkeleton::eLimbNode, FbxVector4(0, 0, 1));
    hips->LclScaling.Set(FbxDouble3(2, 2, 2));
    FbxNode* arm = Add(hips, "Arm", FbxSkeleton::eLimbNode, FbxVector4(0, 1, 0));
    arm->LclScaling.Set(FbxDouble3(3, 3, 3));
    Add(arm, "Hand", FbxSkeleton::eLimbNode, FbxVector4(0, 0, 0.5));
    const std::string out = testing::TempDir() + "scaled.bvh";
    FbxStatus status;
    ASSERT_TRUE(Write(out, status, 1)) << status.GetErrorString();
    const std::string text = ReadText(out);
    EXPECT_NE(text.find("ROOT Hips\n{\n  OFFSET 0 0 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("JOINT Arm\n  {\n    OFFSET 0 2 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("End Site\n    {\n      OFFSET 0 0 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0 0 1 -0 0 -0 0 2 0 -0 0 -0 \n"), std::string::npos) << text;
}

TEST_F(BvhWriter, ScenesItCannotWriteAreRefused) {
    struct Case {
        const char* what;
        std::function<void(BvhWriter&)> build;
        const char* message;
    };
    const Case cases[] = {
        {"no skeleton", [](BvhWriter& t) { t.Add(t.scene->GetRootNode(), "Hips", -1); }, "Can not find root node"},
        {"a blank in a name",
         [](BvhWriter& t) {
             FbxNode* hips = t.Add(t.scene->GetRootNode(), "Hips", FbxSkeleton::eLimbNode);
             t.Add(t.Add(hips, "Left Arm", FbxSkeleton::eLimbNode), "Hand", FbxSkeleton::eLimbNode);
         },
         "Spaces are not allowed in BVH node names:\n    Left Arm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.build(*this);
        FbxStatus status;
        EXPECT_FALSE(Write(testing::TempDir() + "refused.bvh", status));
        EXPECT_STREQ(status.GetErrorString(), c.message);
    }
}

// Blender's file, written and read back, has the joints, the End Site and
// the rotations of every frame it had: sampling the written frames keeps
// the keys where they were.
// The frames are the ones the options ask for, a period of the export time
// info apart: none by default, the header alone, whatever the scene's take
// holds; the options call resets the time info to the global time mode.
TEST_F(BvhWriter, FramesAreTheOptionsAndTheExportTimeInfos) {
    FbxNode* root = Add(scene->GetRootNode(), "hips", FbxSkeleton::eLimbNode);
    Add(root, "spine", FbxSkeleton::eLimbNode, FbxVector4(0, 1, 0));
    Animate(root);
    scene->GetGlobalSettings().SetTimeMode(FbxTime::eFrames24);
    scene->GetCurrentAnimationStack()->SetLocalTimeSpan(
        FbxTimeSpan(FbxTime(0), FbxTime(FbxMotionFramePeriod(24).Get() * 29)));
    char global_period[32];
    std::snprintf(global_period, sizeof global_period, "%g", 1.0 / FbxTime::GetFrameRate(FbxTime::GetGlobalTimeMode()));
    struct Case {
        int frames;
        const char* rate;
        std::string header;
        int frame_lines;
    };
    const Case cases[] = {
        {0, nullptr, std::string("MOTION\nFrames:\t0\nFrame Time:\t") + global_period + "\n", 0},
        {3, "24", "MOTION\nFrames:\t3\nFrame Time:\t0.0416667\n", 3},
        {2, "80", "MOTION\nFrames:\t2\nFrame Time:\t0.0125\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string out = testing::TempDir() + "/bvh_frames.bvh";
        FbxStatus status;
        ASSERT_TRUE(Write(out, status, c.frames, c.rate)) << status.GetErrorString();
        const std::string text = ReadText(out);
        const size_t at = text.find(c.header);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string frames = text.substr(at + c.header.size());
        EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), c.frame_lines) << text;
    }
}

TEST_F(BvhWriter, BlenderFileKeepsItsMotionThroughTheWriter) {
    FbxStatus status;
    FbxScene* original = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(original, nullptr) << status.GetErrorString();
    FbxScene* written = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(written, nullptr) << status.GetErrorString();
    scene = written;
    const std::string out = testing::TempDir() + "blender_again.bvh";
    ASSERT_TRUE(Write(out, status, 5, "24", false)) << status.GetErrorString();
    const std::string text = ReadText(out);
    EXPECT_EQ(text.find("JOINT LeftArm_End"), std::string::npos) << text;
    EXPECT_NE(text.find("End Site"), std::string::npos) << text;
    FbxScene* back = Read(out, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString() << "\n" << text;
    for (const char* name : {"Hips", "Spine", "LeftArm"}) {
        FbxNode* a = original->GetRootNode()->FindChild(name, true);
        FbxNode* b = back->GetRootNode()->FindChild(name, true);
        ASSERT_NE(b, nullptr) << name;
        for (int f = 0; f < 5; f++)
            for (unsigned c = 0; c < 3; c++)
                EXPECT_NEAR(MotionValue(b, b->LclRotation, c, f, 24), MotionValue(a, a->LclRotation, c, f, 24), 1e-3)
                    << name << " frame " << f << " axis " << c;
    }
    FbxNode* end = back->GetRootNode()->FindChild("LeftArm_End", true);
    ASSERT_NE(end, nullptr);
    EXPECT_NEAR(end->LclTranslation.Get()[0], 0.4, 1e-9);
}

// Blender's rig whose last joint is not keyed: the reader gives that joint
// its channels without keys, for they hold one value in every frame. It
// is still a joint of the file, not its End Site: written and read back,
// the rig keeps its three joints and the End Site it had.
TEST_F(BvhWriter, AJointWithConstantChannelsStaysAJoint) {
    FbxStatus status;
    scene = Read(Data("blender_unkeyed_leaf.bvh"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* head = scene->GetRootNode()->FindChild("Head", true);
    ASSERT_NE(head, nullptr);
    FbxAnimLayer* read_layer = scene->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0);
    FbxAnimCurveNode* rotation = head->LclRotation.GetCurveNode(read_layer, false);
    ASSERT_NE(rotation, nullptr);
    EXPECT_FALSE(rotation->IsAnimated(false));
    const std::string out = testing::TempDir() + "unkeyed_leaf_again.bvh";
    ASSERT_TRUE(Write(out, status, 12, "24", false)) << status.GetErrorString();
    const std::string text = ReadText(out);
    EXPECT_NE(text.find("JOINT Head\n"), std::string::npos) << text;
    int declared = 0;
    std::vector<int> per_frame;
    CountChannels(text, declared, per_frame);
    EXPECT_EQ(declared, 12) << text;
    ASSERT_EQ(per_frame.size(), 12u) << text;
    for (int n : per_frame) EXPECT_EQ(n, declared) << text;
    FbxScene* back = Read(out, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString() << "\n" << text;
    for (const char* name : {"Hips", "Spine", "Head", "Head_End"})
        EXPECT_NE(back->GetRootNode()->FindChild(name, true), nullptr) << name << "\n" << text;
    EXPECT_EQ(back->GetRootNode()->FindChild("Spine_End", true), nullptr) << text;
}

// A joint with a rotation pivot and a pre-rotation moves in the written file
// as it moved in the scene before the writer baked its pivots (at 30 frames
// a second), at every frame written.
TEST_F(BvhWriter, BakedPivotsKeepTheMotionOfEveryFrame) {
    FbxStatus status;
    scene = Read(Data("blender_rig.bvh"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* spine = scene->GetRootNode()->FindChild("Spine", true);
    ASSERT_NE(spine, nullptr);
    MotionGivePivots(spine, FbxVector4(0, 2, 1), FbxVector4(15, 0, 0));
    const char* names[] = {"Spine", "LeftArm"};
    std::vector<FbxAMatrix> before;
    for (const char* name : names)
        for (int f = 0; f < 5; f++) {
            FbxTime t;
            t.SetSecondDouble(f / 30.0);
            before.push_back(
                scene->GetAnimationEvaluator()->GetNodeGlobalTransform(scene->GetRootNode()->FindChild(name, true), t));
        }
    const std::string out = testing::TempDir() + "baked.bvh";
    ASSERT_TRUE(Write(out, status, 5, "30")) << status.GetErrorString();
    FbxScene* back = Read(out, status);
    ASSERT_NE(back, nullptr) << status.GetErrorString();
    size_t k = 0;
    for (const char* name : names) {
        FbxNode* b = back->GetRootNode()->FindChild(name, true);
        ASSERT_NE(b, nullptr) << name;
        for (int f = 0; f < 5; f++, k++) {
            FbxTime t;
            t.SetSecondDouble(f / 30.0);
            const FbxAMatrix g = back->GetAnimationEvaluator()->GetNodeGlobalTransform(b, t);
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++)
                    EXPECT_NEAR(g.mData[i][j], before[k].mData[i][j], 1e-4) << name << " frame " << f << " " << i << j;
        }
    }
}

}  // namespace

// Rotation matrices back to Euler angles in an order's own sequence: the
// YXZ sequence of the BVH channels (with its negative zero at X = +-90)
// and another order that goes through the core's routine.
TEST(BvhRotationOrder, MatrixToEulerInAnOrdersSequence) {
    struct Case {
        int order;
        FbxVector4 xyz, expected;
    } cases[] = {
        {eEulerYXZ, FbxVector4(10, 20, 30), FbxVector4(20.2836, 9.39129, 26.5488)},
        {eEulerYXZ, FbxVector4(90, 0, 0), FbxVector4(0, 90, 0)},
        {eEulerXYZ, FbxVector4(10, 20, 30), FbxVector4(10, 20, 30)},
    };
    for (const Case& c : cases) {
        FbxAMatrix m;
        m.SetR(c.xyz);
        FbxVector4 out;
        FbxRotationOrder(c.order).MatrixToEuler(m, out);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(out[k], c.expected[k], 1e-4) << c.order << " " << k;
    }
    // A turn whose X angle in the Y, X, Z sequence is 90 degrees: Y takes
    // the whole turn about the vertical and Z is a negative zero.
    FbxAMatrix locked;
    FbxEulerToMatrix(locked, eEulerYXZ, 30, 90, 10);
    FbxVector4 out;
    FbxRotationOrder(eEulerYXZ).MatrixToEuler(locked, out);
    EXPECT_NEAR(std::fabs(out[1]), 90, 1e-6);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_TRUE(std::signbit(out[2]));
}
