// The names shapes carry around the writing of a take of a legacy file,
// and the legacy shape curves merged on reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
struct ShapeScene {
    FbxScene* scene;
    FbxAnimLayer* layer;
    FbxShape* shape;
    FbxBlendShapeChannel* channel;
    ShapeScene(FbxManager* m, FbxGeometry* (*make)(FbxScene*)) {
        scene = FbxScene::Create(m, "scene");
        layer = FbxAnimLayer::Create(FbxAnimStack::Create(scene, "Take 001"), "Base");
        FbxGeometry* g = make(scene);
        FbxNode* node = FbxNode::Create(scene, "node");
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(g);
        FbxBlendShape* bs = FbxBlendShape::Create(scene, "bs");
        g->AddDeformer(bs);
        channel = FbxBlendShapeChannel::Create(scene, "channel");
        bs->AddBlendShapeChannel(channel);
        shape = FbxShape::Create(scene, "Smile");
        channel->AddTargetShape(shape);
    }
};
FbxGeometry* MakeMesh(FbxScene* s) { return FbxMesh::Create(s, "mesh"); }
FbxGeometry* MakeNurbs(FbxScene* s) { return FbxNurbs::Create(s, "nurbs"); }
}  // namespace

TEST(ShapeNames, PreparedForATakeAndRestoredAfter) {
    struct Case {
        const char* what;
        FbxGeometry* (*make)(FbxScene*);
        const char* legacy;
        const char* suffixed;
    };
    for (const Case& c :
         {Case{"mesh", MakeMesh, "Smile", "Smile (Shape)"}, Case{"nurbs", MakeNurbs, "Shape 01", "Shape 01 (Shape)"}}) {
        TestManager M;
        ShapeScene s(M.m, c.make);
        FbxGeometry* g = FbxCast<FbxGeometry>(s.scene->GetRootNode()->GetChild(0)->GetNodeAttribute());
        FbxAnimCurveNode* curves = s.channel->DeformPercent.GetCurveNode(s.layer, true);
        ASSERT_NE(curves, nullptr);
        curves->SetName("DeformPercent");

        g->ClearShapeNames();
        g->PrepareShapeNames("");  // no take: nothing recorded
        EXPECT_EQ(g->GetRecordedShapeName(0, 0), FbxString()) << c.what;
        g->PrepareShapeNames("Take 001");
        EXPECT_STREQ(g->GetRecordedShapeName(0, 0).Buffer(), "Smile") << c.what;
        EXPECT_STREQ(g->GetRecordedShapeName(0, 1).Buffer(), c.legacy) << c.what;
        EXPECT_STREQ(g->GetRecordedShapeName(0, 2).Buffer(), c.suffixed) << c.what;
        EXPECT_STREQ(s.shape->GetName(), c.legacy) << c.what;
        EXPECT_STREQ(curves->GetName(), "Smile") << c.what;
        g->RestoreShapeNames("Take 001");
        EXPECT_STREQ(s.shape->GetName(), "Smile") << c.what;
        EXPECT_STREQ(curves->GetName(), c.suffixed) << c.what;
        // Preparing again overwrites rather than appends.
        g->PrepareShapeNames("Take 001");
        EXPECT_EQ(g->GetRecordedShapeName(1, 0), FbxString()) << c.what;
        g->RestoreShapeNames("Take 001");
        EXPECT_STREQ(s.shape->GetName(), "Smile") << c.what;
        g->ClearShapeNames();
        EXPECT_EQ(g->GetRecordedShapeName(0, 0), FbxString()) << c.what;
        // A take the scene lacks renames the shape but no curve node.
        curves->SetName("DeformPercent");
        g->PrepareShapeName("Elsewhere", 0);
        EXPECT_STREQ(curves->GetName(), "DeformPercent") << c.what;
    }
}

TEST(ShapeNames, LegacyCurvesJoinTheShapeProperty) {
    struct Case {
        const char* what;
        FbxGeometry* (*make)(FbxScene*);
        const char* legacy_property;
        bool merged;
    };
    for (const Case& c :
         {Case{"suffixed", MakeNurbs, "Smile (Shape)", true}, Case{"numbered", MakeNurbs, "Shape 01 (Shape)", true},
          Case{"mesh keeps both", MakeMesh, "Smile (Shape)", false}}) {
        TestManager M;
        ShapeScene s(M.m, c.make);
        FbxGeometry* g = FbxCast<FbxGeometry>(s.scene->GetRootNode()->GetChild(0)->GetNodeAttribute());
        ASSERT_TRUE(g->CreateShapeProperty("Smile"));
        ASSERT_TRUE(g->CreateShapeProperty(c.legacy_property));
        EXPECT_TRUE(g->CreateShapeProperty("Smile"));  // already there
        FbxProperty own = g->FindProperty("Smile");
        EXPECT_TRUE(own.GetFlag(FbxPropertyFlags::eAnimatable));
        FbxAnimCurveNode* own_node = own.GetCurveNode(s.layer, true);
        FbxAnimCurveNode* legacy_node = g->FindProperty(c.legacy_property).GetCurveNode(s.layer, true);
        ASSERT_NE(own_node, nullptr);
        ASSERT_NE(legacy_node, nullptr);
        FbxAnimCurve* curve = FbxAnimCurve::Create(s.scene, "legacy");
        legacy_node->ConnectToChannel(curve, 0u);

        g->MergeLegacyShapeCurves(nullptr);
        EXPECT_EQ(own_node->GetCurveCount(0), 0) << c.what;
        g->MergeLegacyShapeCurves(s.layer);
        EXPECT_EQ(own_node->GetCurveCount(0), c.merged ? 1 : 0) << c.what;
        if (c.merged) {
            EXPECT_EQ(own_node->GetCurve(0), curve) << c.what;
        }
        EXPECT_EQ(g->FindProperty(c.legacy_property).GetCurveNode(s.layer, false) != nullptr, !c.merged) << c.what;
    }
}

namespace {
// The channel names of the models in the takes of an FBX 5 file.
std::vector<std::string> TakeChannelNames(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> names;
    FbxIO io;
    if (!io.ProjectOpenMemory(bytes.data(), bytes.size())) return names;
    FbxEachBlock(io, "Takes", [&](const std::string&) {
        return FbxEachBlock(io, "Take", [&](const std::string&) {
            return FbxEachBlock(io, "Model", [&](const std::string&) {
                return FbxEachBlock(io, "Channel", [&](const std::string& name) {
                    names.push_back(name);
                    return true;
                });
            });
        });
    });
    return names;
}
}  // namespace

// The FBX 5 writer names a take's shape weights as that layout's readers
// look for them, and gives the scene its names back afterwards.
TEST(ShapeNames, Fbx5TakesUseTheLegacyNames) {
    struct Case {
        const char* what;
        FbxGeometry* (*make)(FbxScene*);
        const char* channel;
        const char* curve_node_after;
    };
    for (const Case& c :
         {Case{"mesh", MakeMesh, "Smile", "Smile (Shape)"}, Case{"nurbs", MakeNurbs, "Shape 01", "Shape 01 (Shape)"}}) {
        SCOPED_TRACE(c.what);
        TestManager M;
        ShapeScene s(M.m, c.make);
        FbxAnimCurveNode* weights = s.channel->DeformPercent.GetCurveNode(s.layer, true);
        ASSERT_NE(weights, nullptr);
        weights->SetName("DeformPercent");
        FbxAnimCurve* curve = FbxAnimCurve::Create(s.scene, "weight");
        curve->KeyModifyBegin();
        curve->KeyAdd(FbxTime(0));
        curve->KeySetValue(0, 25.0f);
        curve->KeyModifyEnd();
        weights->ConnectToChannel(curve, 0u);
        FbxStatus status;
        FbxWriterFbx5 writer(*M.m, nullptr, 0, status);
        ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(s.scene) && writer.FileClose())
            << status.GetErrorString();
        const std::vector<std::string> names = TakeChannelNames(writer.TakeMemoryFile());
        EXPECT_NE(std::find(names.begin(), names.end(), c.channel), names.end()) << ::testing::PrintToString(names);
        if (std::string(c.channel) != "Smile") {
            EXPECT_EQ(std::find(names.begin(), names.end(), "Smile"), names.end()) << ::testing::PrintToString(names);
        }
        // The shape has its own name again; the names kept for the take are gone.
        EXPECT_STREQ(s.shape->GetName(), "Smile");
        EXPECT_STREQ(weights->GetName(), c.curve_node_after);
        FbxGeometry* g = FbxCast<FbxGeometry>(s.scene->GetRootNode()->GetChild(0)->GetNodeAttribute());
        EXPECT_EQ(g->GetRecordedShapeName(0, 0), FbxString());
    }
}
