// The animation curve of a blend-shape channel, found through the
// geometry, and its full weights; the capped ends of patches; the
// attribute kinds without data of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(GeometryShapeChannel, CurveOfTheDeformPercent) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxBlendShape* bs = FbxBlendShape::Create(scene, "bs");
    mesh->AddDeformer(bs);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "smile");
    bs->AddBlendShapeChannel(channel);

    FbxStatus status;
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, nullptr, true, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
    struct Case {
        int blend, channel;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{-1, 0}, Case{0, -1}}) {
        EXPECT_EQ(mesh->GetShapeChannel(c.blend, c.channel, layer, true, &status), nullptr);
        EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange) << c.blend << " " << c.channel;
    }
    // Not animated: nothing unless asked to make it.
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, layer, false, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eSuccess);
    FbxAnimCurve* curve = mesh->GetShapeChannel(0, 0, layer, true, &status);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, layer, false), curve);
    curve->KeyModifyBegin();
    curve->KeySet(curve->KeyAdd(FbxTime(0)), FbxTime(0), 50.0f);
    curve->KeyModifyEnd();
    EXPECT_FLOAT_EQ(curve->Evaluate(FbxTime(0)), 50.0f);
    EXPECT_EQ(channel->DeformPercent.GetCurveNode(layer)->GetCurve(0), curve);
}

TEST(GeometryPatch, CappedEndsAreCopiedAndReset) {
    TestManager M;
    FbxPatch* p = FbxPatch::Create(M.m, "patch");
    EXPECT_FALSE(p->GetUCappedBottom());
    p->SetUCapped(true, false);
    p->SetVCapped(false, true);
    FbxPatch* q = FbxPatch::Create(M.m, "copy");
    q->Copy(*p);
    EXPECT_TRUE(q->GetUCappedBottom());
    EXPECT_FALSE(q->GetUCappedTop());
    EXPECT_FALSE(q->GetVCappedBottom());
    EXPECT_TRUE(q->GetVCappedTop());
    q->Reset();
    EXPECT_FALSE(q->GetVCappedTop());
}

TEST(GeometryShapeChannel, FullWeightsAreSizedByCount) {
    struct Case {
        int count;
        bool ok;
        std::vector<double> weights;  // after the call
    };
    // The channel starts with targets at 40 and 100.
    for (const Case& c : {Case{2, true, {40, 100}}, Case{3, true, {40, 100, 0}}, Case{1, true, {40}}, Case{0, true, {}},
                          Case{-1, false, {40, 100}}}) {
        TestManager M;
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(M.m, "smile");
        channel->AddTargetShape(FbxShape::Create(M.m, "half"), 40);
        channel->AddTargetShape(FbxShape::Create(M.m, "full"));
        EXPECT_EQ(channel->SetFullWeightCount(c.count), c.ok) << c.count;
        const double* w = channel->GetTargetShapeFullWeights();
        if (c.weights.empty()) {
            EXPECT_EQ(w, nullptr) << c.count;
            continue;
        }
        ASSERT_NE(w, nullptr) << c.count;
        EXPECT_EQ(std::vector<double>(w, w + c.weights.size()), c.weights) << c.count;
    }
}

// The attribute kinds without data of their own: an optical reference read
// from an FBX 7 file, and procedural geometry.
TEST(GeometryAttributes, OpticalReferenceAndProceduralGeometry) {
    TestManager M;
    EXPECT_EQ(FbxOpticalReference::Create(M.m, "o")->GetAttributeType(), FbxNodeAttribute::eOpticalReference);
    EXPECT_EQ((int)FbxNodeAttribute::eOpticalReference, 11);
    FbxProceduralGeometry* procedural = FbxProceduralGeometry::Create(M.m, "p");
    EXPECT_EQ(procedural->GetAttributeType(), FbxNodeAttribute::eUnknown);
    EXPECT_TRUE(procedural->Is(FbxGeometry::ClassId));
    EXPECT_EQ(M.m->FindFbxFileClass("NodeAttribute", "Optical"), FbxOpticalReference::ClassId);

    ScratchFolder folder;
    const std::string path = folder.Write("optical.fbx",
                                          "; FBX 7.4.0 project file\n"
                                          "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                                          "Objects:  {\n"
                                          "\tNodeAttribute: 20, \"NodeAttribute::Rig\", \"Optical\" {\n\t}\n"
                                          "\tModel: 10, \"Model::Rig\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
                                          "}\n"
                                          "Connections:  {\n\tC: \"OO\",10,0\n\tC: \"OO\",20,10\n}\n");
    FbxImporter* importer = FbxImporter::Create(M.m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
    FbxNode* rig = scene->FindNodeByName("Rig");
    ASSERT_NE(rig, nullptr);
    ASSERT_NE(rig->GetNodeAttribute(), nullptr);
    EXPECT_EQ(rig->GetNodeAttribute()->GetAttributeType(), FbxNodeAttribute::eOpticalReference);
}
