// The scene checker: the messages it reports on broken scenes and what its
// repair mode changes.
#include <gtest/gtest.h>

#include <functional>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

struct Scene {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "scene");
    ~Scene() { m->Destroy(); }
};

// A quad mesh in the scene, on a node named "node".
FbxMesh* AddQuad(Scene& s, const char* name = "") {
    FbxMesh* mesh = FbxMesh::Create(s.scene, name);
    mesh->InitControlPoints(4);
    mesh->BeginPolygon();
    for (int v : {0, 1, 2, 3}) mesh->AddPolygon(v);
    FbxNode* node = FbxNode::Create(s.scene, "node");
    s.scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
    return mesh;
}

}  // namespace

TEST(SceneChecker, MessagesOnBrokenScenes) {
    struct Case {
        const char* name;
        unsigned flags;
        bool repair;
        std::function<void(Scene&)> build;
        std::vector<std::string> messages;
        bool valid;
    };
    const Case cases[] = {
        {"sound quad", 0xFFFF9, false, [](Scene& s) { AddQuad(s); }, {}, true},
        {"polygon vertex past the points",
         0x8,
         false,
         [](Scene& s) { AddQuad(s)->GetPolygonVertices()[2] = 9; },
         {"Mesh(node) [PolygonVertices]: Bad value in index array"},
         false},
        {"short direct normals",
         0x10,
         false,
         [](Scene& s) {
             FbxLayerElementNormal* n = AddQuad(s, "quad")->CreateElementNormal();
             n->SetMappingMode(FbxLayerElement::eByPolygonVertex);
             for (int i = 0; i < 3; i++) n->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
         },
         {"Mesh(quad) [LayerElementNormal(0)]: Reference mode is eDirect but normals number of elements in the "
          "DirectArray (3) is less than expected (4)."},
         false},
        {"uv index past its direct array, repaired",
         0x10,
         true,
         [](Scene& s) {
             FbxLayerElementUV* uv = AddQuad(s)->CreateElementUV("uv");
             uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
             uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
             uv->GetDirectArray().Add(FbxVector2(0, 0));
             for (int i : {0, 0, 1, 0}) uv->GetIndexArray().Add(i);
         },
         {"Mesh(node) [LayerElementUV(0)]: Bad value in index array LayerElement has been emptied because of "
          "unexpected bad data."},
         true},
        {"smoothing through an index",
         0x10,
         false,
         [](Scene& s) {
             FbxLayerElementSmoothing* e = AddQuad(s)->CreateElementSmoothing();
             e->SetMappingMode(FbxLayerElement::eByPolygon);
             e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
         },
         {"Mesh(node) [LayerElementSmoothing(0)]: Reference mode is not eDirect."},
         false},
        {"direct materials and a bad mapping mode",
         0x10,
         false,
         [](Scene& s) {
             FbxMesh* mesh = AddQuad(s);
             mesh->CreateElementMaterial()->SetMappingMode(FbxLayerElement::eByPolygon);
             mesh->CreateElementVertexColor()->SetMappingMode((FbxLayerElement::EMappingMode)9);
         },
         {"Mesh(node) [LayerElementMaterial(0)]: Reference mode is not eIndexToDirect.",
          "Mesh(node) [LayerElementVertexColor(0)]: Invalid mapping mode(9)"},
         false},
        {"skin of an unknown type, repaired",
         0x10000,
         true,
         [](Scene& s) {
             FbxMesh* mesh = AddQuad(s, "skinned");
             FbxSkin* bad = FbxSkin::Create(s.m, "bad");
             bad->SetSkinningType(5);
             mesh->AddDeformer(bad);
             mesh->AddDeformer(FbxSkin::Create(s.m, "good"));
         },
         {"Mesh(skinned) [Skin(0) Unknown Type (5)]: "},
         false},
        {"clusters",
         0x30000,
         false,
         [](Scene& s) {
             FbxMesh* mesh = AddQuad(s, "m");
             FbxSkin* skin = FbxSkin::Create(s.m, "skin");
             mesh->AddDeformer(skin);
             FbxCluster* a = FbxCluster::Create(s.m, "a");
             a->SetLinkMode(FbxCluster::eNormalize);
             a->SetAssociateModel(FbxNode::Create(s.m, "assoc"));
             FbxCluster* b = FbxCluster::Create(s.m, "b");
             b->SetLinkMode(7);
             b->AddControlPointIndex(1000, 1);  // far past the points: fine
             FbxCluster* c = FbxCluster::Create(s.m, "c");
             c->SetControlPointCount(2);
             c->GetControlPointIndices()[1] = -1;
             for (FbxCluster* x : {a, b, c}) skin->AddCluster(x);
         },
         {"Mesh(m) [Skin(0) Cluster(0)]: AssociatedModel not expected for the current LinkMode (0)",
          "Mesh(m) [Skin(0) Cluster(1)]: Invalid LinkMode (7)",
          "Mesh(m) [Skin(0) Cluster(2)]: Bad value in index array"},
         false},
        {"nurbs with an invalid type",
         0x10,
         false,
         [](Scene& s) {
             FbxNurbs* n = FbxNurbs::Create(s.scene, "n");
             n->SetOrder(2, 2);
             n->InitControlPoints(2, (FbxNurbs::EType)4, 2, FbxNurbs::eOpen);
         },
         {"Nurbs(n) Invalid NURBS U type (4)", "Nurbs(n)  contains unexpected data values"},
         false},
        {"line indices",
         0x10,
         false,
         [](Scene& s) {
             FbxLine* l = FbxLine::Create(s.scene, "l");
             l->InitControlPoints(2);
             // As a reader would leave them: one index past the points, one
             // end past the indices.
             l->GetIndexArray().Add(0);
             l->GetIndexArray().Add(5);
             l->GetEndPointArray().Add(3);
         },
         {"Line(l) [PointIndex]: Bad value in index array", "Line(l) [EndPointIndex]: Bad value in index array"},
         false},
        {"cycle",
         0x1,
         false,
         [](Scene& s) {
             FbxNode* a = FbxNode::Create(s.scene, "a");
             FbxNode* b = FbxNode::Create(s.scene, "b");
             s.scene->GetRootNode()->AddChild(a);
             a->AddChild(b);
             // b becomes a's parent as well: a loop through a second connection.
             b->ConnectSrcObject(a);
         },
         {},
         false},
        {"cycle and a bad mesh: the data checks still run",
         0x9,
         false,
         [](Scene& s) {
             AddQuad(s)->GetPolygonVertices()[1] = -4;
             FbxNode* a = FbxNode::Create(s.scene, "a");
             FbxNode* b = FbxNode::Create(s.scene, "b");
             s.scene->GetRootNode()->AddChild(a);
             a->AddChild(b);
             b->ConnectSrcObject(a);
         },
         {"Mesh(node) [PolygonVertices]: Bad value in index array"},
         false},
    };
    for (const Case& c : cases) {
        Scene s;
        c.build(s);
        FbxStatus status;
        FbxArray<FbxString*> details;
        FbxSceneChecker checker(s.scene, &status, &details);
        EXPECT_EQ(checker.Validate(c.flags, c.repair), c.valid) << c.name;
        ASSERT_EQ(details.GetCount(), (int)c.messages.size()) << c.name;
        for (int i = 0; i < details.GetCount(); i++)
            EXPECT_STREQ(details[i]->Buffer(), c.messages[i].c_str()) << c.name;
        if (!c.messages.empty()) {
            EXPECT_EQ(status.GetCode(), FbxStatus::eSceneCheckFail) << c.name;
            EXPECT_STREQ(status.GetErrorString(), c.messages.back().c_str()) << c.name;
        }
        for (FbxString* d : details) delete d;
    }
}

TEST(SceneChecker, RepairEmptiesElementsAndRemovesSkins) {
    Scene s;
    FbxMesh* mesh = AddQuad(s);
    FbxLayerElementNormal* n = mesh->CreateElementNormal();
    n->SetMappingMode(FbxLayerElement::eByControlPoint);
    n->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    n->GetDirectArray().Add(FbxVector4());
    for (int i : {0, 0, 2, 0}) n->GetIndexArray().Add(i);
    FbxSkin* bad = FbxSkin::Create(s.m, "bad");
    bad->SetSkinningType(-1);
    FbxSkin* good = FbxSkin::Create(s.m, "good");
    mesh->AddDeformer(bad);
    mesh->AddDeformer(good);
    FbxSceneChecker report_only(s.scene);
    EXPECT_FALSE(report_only.Validate(0x10010, false));
    EXPECT_EQ(n->GetIndexArray().GetCount(), 4);
    EXPECT_EQ(mesh->GetDeformerCount(), 2);
    FbxSceneChecker repair(s.scene);
    // An element that was emptied counts as sound; a destroyed skin does not.
    EXPECT_FALSE(repair.Validate(0x10010, true));
    EXPECT_EQ(n->GetIndexArray().GetCount(), 0);
    EXPECT_EQ(n->GetDirectArray().GetCount(), 0);
    ASSERT_EQ(mesh->GetDeformerCount(), 1);
    EXPECT_EQ(mesh->GetDeformer(0), good);
    EXPECT_TRUE(repair.Validate(0x10010, true));
}

TEST(SceneChecker, LabelsAndFlags) {
    Scene s;
    FbxMesh* mesh = FbxMesh::Create(s.scene, "");
    mesh->InitControlPoints(3);
    mesh->BeginPolygon();
    for (int v : {0, 1, 7}) mesh->AddPolygon(v);
    for (const char* name : {"first", "second", "third"}) {
        FbxNode* node = FbxNode::Create(s.scene, name);
        s.scene->GetRootNode()->AddChild(node);
        node->AddNodeAttribute(mesh);
    }
    FbxArray<FbxString*> details;
    FbxSceneChecker checker(s.scene, nullptr, &details);
    EXPECT_TRUE(checker.Validate(0x80000, false));  // alone it selects no geometry pass
    EXPECT_TRUE(checker.ValidateGeometry(mesh, 0x1));
    EXPECT_FALSE(checker.Validate(0x8, false));
    mesh->SetName("named");
    EXPECT_FALSE(checker.ValidateGeometry(mesh, 0x8));
    ASSERT_EQ(details.GetCount(), 2);
    EXPECT_STREQ(details[0]->Buffer(), "Mesh(first (3) references) [PolygonVertices]: Bad value in index array");
    EXPECT_STREQ(details[1]->Buffer(), "Mesh(named) [PolygonVertices]: Bad value in index array");
    for (FbxString* d : details) delete d;
    FbxSceneChecker nothing(nullptr);
    EXPECT_TRUE(nothing.Validate(0xFFFFF, true));
}

TEST(SceneChecker, AnimationComesBeforeGeometryAndSettingsLast) {
    Scene s;
    FbxMesh* mesh = AddQuad(s, "quad");
    mesh->GetPolygonVertices()[2] = 9;
    FbxAnimStack* stack = FbxAnimStack::Create(s.scene, "take");
    FbxAnimLayer* base = FbxAnimLayer::Create(s.scene, "base");
    stack->Add(base);
    stack->Add(FbxAnimLayer::Create(s.scene, "empty"));
    base->Add(FbxAnimCurveNode::Create(s.scene, "node"));
    s.scene->GetGlobalSettings().TimeProtocol.Set(7);
    FbxArray<FbxString*> details;
    FbxSceneChecker checker(s.scene, nullptr, &details);
    EXPECT_FALSE(checker.Validate(0xE, false));
    ASSERT_EQ(details.GetCount(), 3);
    EXPECT_STREQ(details[0]->Buffer(), "Empty AnimLayer 1 on AnimStack(0) [take]");
    EXPECT_STREQ(details[1]->Buffer(), "Mesh(quad) [PolygonVertices]: Bad value in index array");
    EXPECT_STREQ(details[2]->Buffer(), "[GlobalSettings]: Invalid TimeProtocol value(7)");
    for (FbxString* d : details) delete d;
}

TEST(SceneChecker, ShapeIndicesOutsideTheBaseAreEmptied) {
    Scene s;
    FbxMesh* mesh = AddQuad(s);
    FbxBlendShape* bs = FbxBlendShape::Create(s.scene, "bs");
    mesh->AddDeformer(bs);
    FbxBlendShapeChannel* ch = FbxBlendShapeChannel::Create(s.scene, "ch");
    bs->AddBlendShapeChannel(ch);
    FbxShape* ok = FbxShape::Create(s.scene, "ok");
    FbxShape* bad = FbxShape::Create(s.scene, "bad");
    ok->AddControlPointIndex(3);
    ok->SetControlPointAt(FbxVector4(1, 1, 1), 0);
    bad->AddControlPointIndex(4);
    bad->SetControlPointAt(FbxVector4(1, 1, 1), 0);
    ch->AddTargetShape(ok, 50);
    ch->AddTargetShape(bad, 100);
    FbxStatus status;
    FbxSceneChecker checker(s.scene, &status);
    // Emptied whatever the repair mode.
    EXPECT_FALSE(checker.Validate(0x40000, false));
    EXPECT_STREQ(status.GetErrorString(), "Shape(bad) [EndPointIndex]: Bad value in index array");
    EXPECT_EQ(bad->GetControlPointIndicesCount(), 0);
    EXPECT_EQ(bad->GetControlPointsCount(), 0);
    EXPECT_EQ(ok->GetControlPointIndicesCount(), 1);
}
