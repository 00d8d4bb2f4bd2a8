// What the import refuses to take on and how it shares the SDK: sampled
// animation past the import's memory budget gives a reason and no scene;
// imports and exports on several threads at once give what they give alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "fbxsdk/fbxsdk.h"

namespace {

using bridge_test::Fixture;
using bridge_test::Imported;
using bridge_test::ReadBytes;

// A grid of `cells` by `cells` quads with a shape key lifting it, over a
// take of `seconds` at 30 frames a second, as FBX bytes.
std::string ShapeGridFile(int cells, double seconds) {
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    std::string out;
    {
        fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "grid");
        scene->GetGlobalSettings().SetTimeMode(fbxsdk::FbxTime::eFrames30);
        fbxsdk::FbxNode* node = fbxsdk::FbxNode::Create(scene, "Grid");
        fbxsdk::FbxMesh* mesh = fbxsdk::FbxMesh::Create(scene, "GridMesh");
        const int side = cells + 1;
        mesh->InitControlPoints(side * side);
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) mesh->SetControlPointAt(fbxsdk::FbxVector4(x, y, 0), y * side + x);
        for (int y = 0; y < cells; y++)
            for (int x = 0; x < cells; x++) {
                mesh->BeginPolygon();
                for (int corner : {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x})
                    mesh->AddPolygon(corner);
                mesh->EndPolygon();
            }
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        auto* blend = fbxsdk::FbxBlendShape::Create(scene, "Blend");
        auto* channel = fbxsdk::FbxBlendShapeChannel::Create(scene, "Lift");
        auto* shape = fbxsdk::FbxShape::Create(scene, "Lifted");
        shape->InitControlPoints(side * side);
        for (int i = 0; i < side * side; i++) {
            fbxsdk::FbxVector4 p = mesh->GetControlPointAt(i);
            p[2] = 1;
            shape->SetControlPointAt(p, i);
        }
        channel->AddTargetShape(shape);
        blend->AddBlendShapeChannel(channel);
        mesh->AddDeformer(blend);
        channel->DeformPercent.Set(50.0);
        fbxsdk::FbxAnimStack* stack = fbxsdk::FbxAnimStack::Create(scene, "Take");
        stack->Add(fbxsdk::FbxAnimLayer::Create(scene, "Base Layer"));
        fbxsdk::FbxTime end;
        end.SetSecondDouble(seconds);
        stack->SetLocalTimeSpan(fbxsdk::FbxTimeSpan(fbxsdk::FbxTime(0), end));
        const std::string bytes = bridge_test::WrittenBinary(manager, scene);
        out.assign(bytes.begin(), bytes.end());
    }
    manager->Destroy();
    return out;
}

}  // namespace

// An hour of vertex frames of a 2,400-corner grid would take 5 GB; ten
// seconds of it, or an hour of one quad, are imported.
TEST(FbxBridgeImportLimits, VertexAnimationPastTheBudgetIsRefused) {
    struct Case {
        int cells;
        double seconds;
        bool refused;
        uint32_t frames;
    };
    for (const Case& c : {Case{20, 3000, true, 0}, Case{20, 10, false, 301}, Case{1, 3000, false, 90001}}) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells, " + std::to_string(c.seconds) + " s");
        const std::string file = ShapeGridFile(c.cells, c.seconds);
        ASSERT_FALSE(file.empty());
        // A small file asks for it.
        EXPECT_LT(file.size(), 64u * 1024);
        Imported in(file);
        if (c.refused) {
            EXPECT_EQ(in.r.scene, nullptr);
            EXPECT_NE(in.r.error.find("MB of samples"), std::string::npos) << in.r.error;
            continue;
        }
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        const kam::FBX_Mesh& mesh = in.r.scene->models.data[0].meshes.data[0];
        EXPECT_EQ(mesh.indices.count, uint64_t(c.cells * c.cells * 6));
        ASSERT_EQ(mesh.vertex_animations.count, 1u);
        const auto& frames = mesh.vertex_animations.data[0].frames;
        ASSERT_EQ(frames.count, c.frames);
        // Half the lift at every frame (in the mesh's own units).
        EXPECT_NEAR(frames.data[c.frames - 1].positions.data[0].v[2], 0.5, 1e-6);
    }
}

// The SDK's process-wide pools serve one scene at a time: imports and an
// export running at once each give what they give alone.
TEST(FbxBridgeImportLimits, ImportsAndExportsOnSeveralThreadsAgree) {
    const std::string file = ReadBytes(Fixture("blender_skinned.fbx"));
    auto figures = [](const kam::FBX_Scene* s) {
        std::vector<float> v;
        const kam::FBX_Skeleton* skeleton = s->models.data[0].skeleton;
        const auto& frames = skeleton->animations.data[0].frames;
        for (uint64_t f = 0; f < frames.count; f++)
            for (int c = 0; c < 4; c++) v.push_back(frames.data[f].rotation.v[c]);
        return v;
    };
    Imported alone(file);
    ASSERT_NE(alone.r.scene, nullptr) << alone.r.error;
    ASSERT_NE(alone.r.scene->models.data[0].skeleton, nullptr);
    const std::vector<float> expected = figures(alone.r.scene);
    ASSERT_FALSE(expected.empty());
    const fbxbridge::Export_Result exported_alone = fbxbridge::export_scene(alone.r.scene);
    ASSERT_TRUE(exported_alone.ok) << exported_alone.error;

    constexpr int kThreads = 4, kRounds = 3;
    std::vector<std::vector<float>> got(kThreads * kRounds);
    std::vector<size_t> exported(kRounds, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; r++) {
                Imported in(file);
                if (in.r.scene && in.r.scene->models.count && in.r.scene->models.data[0].skeleton)
                    got[size_t(t * kRounds + r)] = figures(in.r.scene);
            }
        });
    threads.emplace_back([&] {
        for (int r = 0; r < kRounds; r++) {
            const fbxbridge::Export_Result e = fbxbridge::export_scene(alone.r.scene);
            exported[size_t(r)] = e.ok ? e.bytes.size() : 0;
        }
    });
    for (std::thread& t : threads) t.join();
    for (const std::vector<float>& g : got) EXPECT_EQ(g, expected);
    for (size_t size : exported) EXPECT_EQ(size, exported_alone.bytes.size());
}
