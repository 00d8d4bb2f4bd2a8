// The scene checker's test of selection nodes: indices that leave the
// selected mesh are reported, nothing else is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/fbxselectionset.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(SceneCheckerSelection, IndicesOutsideTheMeshAreReported) {
    enum Target { eMesh, eMeshNode, eCameraNode, eNothing };
    struct Case {
        const char* what;
        Target target;
        std::vector<int> vertices, edges, polygons;
        std::vector<std::string> messages;
    };
    const std::string prefix = "SelectionNode(pick) ";
    const std::vector<Case> cases = {
        {"inside", eMesh, {0, 3}, {}, {0}, {}},
        {"empty", eMesh, {}, {}, {}, {}},
        {"vertex past the points", eMesh, {4}, {}, {}, {prefix + "[VertexIndex]: Bad value in index array"}},
        // The quad's edges are not built: no edge index is inside.
        {"edges not built", eMeshNode, {}, {0}, {}, {prefix + "[EdgesIndex]: Bad value in index array"}},
        {"all three, through the node",
         eMeshNode,
         {-1},
         {2},
         {1},
         {prefix + "[VertexIndex]: Bad value in index array", prefix + "[EdgesIndex]: Bad value in index array",
          prefix + "[PolygoIndex]: Bad value in index array"}},
        {"a camera is not checked", eCameraNode, {9}, {9}, {9}, {}},
        {"nothing selected", eNothing, {9}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestManager M;
        FbxScene* scene = FbxScene::Create(M.m, "scene");
        FbxMesh* mesh = FbxMesh::Create(scene, "quad");
        mesh->InitControlPoints(4);
        mesh->BeginPolygon();
        for (int v : {0, 1, 2, 3}) mesh->AddPolygon(v);
        mesh->EndPolygon();
        FbxNode* node = FbxNode::Create(scene, "node");
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(mesh);
        FbxNode* camera = FbxNode::Create(scene, "camera");
        scene->GetRootNode()->AddChild(camera);
        camera->SetNodeAttribute(FbxCamera::Create(scene, "lens"));
        FbxSelectionNode* pick = FbxSelectionNode::Create(scene, "pick");
        if (c.target == eMesh) pick->SetSelectionObject(mesh);
        if (c.target == eMeshNode) pick->SetSelectionObject(node);
        if (c.target == eCameraNode) pick->SetSelectionObject(camera);
        for (int i : c.vertices) pick->mVertexIndexArray.Add(i);
        for (int i : c.edges) pick->mEdgeIndexArray.Add(i);
        for (int i : c.polygons) pick->mPolygonIndexArray.Add(i);

        FbxArray<FbxString*> details;
        FbxSceneChecker checker(scene, nullptr, &details);
        // The test needs a geometry bit beside its own.
        EXPECT_TRUE(checker.Validate(0x80000, false));
        EXPECT_EQ(checker.Validate(0x80008, true), c.messages.empty());
        std::vector<std::string> got;
        for (FbxString* d : details) {
            got.push_back(d->Buffer());
            delete d;
        }
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(pick->mVertexIndexArray.GetCount(), (int)c.vertices.size());  // nothing repaired
    }
}
