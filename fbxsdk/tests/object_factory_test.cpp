// The file readers' object factory: classes found or registered for record
// types, objects cloned from references or created, and expected counts of
// layer elements.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxobjectfactory.h"

using namespace fbxsdk;

namespace {

struct Manager {
    FbxManager* m = FbxManager::Create();
    ~Manager() { m->Destroy(); }
};

TEST(ObjectFactory, RecordTypesFindOrRegisterTheirClasses) {
    Manager mgr;
    const FbxClassId spline = FindOrRegisterFileClass<FbxGeometry>("Geometry", "Spline", mgr.m);
    ASSERT_TRUE(spline.IsValid());
    EXPECT_STREQ(spline.GetName(), "Geometry_Spline");
    EXPECT_TRUE(spline.Is(FbxGeometry::ClassId));
    EXPECT_EQ(FindOrRegisterFileClass<FbxGeometry>("Geometry", "Spline", mgr.m), spline);
    // The new class makes objects of its own.
    FbxObject* o = mgr.m->CreateNewObjectFromClassId(spline, "curve");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->Is(FbxGeometry::ClassId));
    o->Destroy();
    // A sub-type or type that names a class is that class.
    EXPECT_EQ(FindOrRegisterFileClass<FbxGeometry>("Geometry", "FbxMesh", mgr.m), FbxMesh::ClassId);
    EXPECT_EQ(FindOrRegisterFileClass<FbxObject>("FbxNode", "Nothing", mgr.m), FbxNode::ClassId);
    EXPECT_TRUE(FindOrRegisterFileClass<FbxDeformer>("Deformer", "Wobble", mgr.m).Is(FbxDeformer::ClassId));
    // The three old type names stand for classes of other names.
    // The environment class of the scene graph is the one of that type name.
    EXPECT_EQ(FindOrRegisterFileClass<FbxObject>("KFbxEnvironment", "", mgr.m), FbxEnvironment::ClassId);
    const FbxClassId environment =
        mgr.m->RegisterFbxClass("DIZIEnvironmentDefinition", FbxObject::ClassId, &FbxObject::Allocate);
    EXPECT_EQ(FindOrRegisterFileClass<FbxObject>("KFbxEnvironment", "", mgr.m), environment);
    EXPECT_FALSE(FindOrRegisterFileClass<FbxObject>(nullptr, "x", mgr.m).IsValid());
}

TEST(ObjectFactory, ObjectsAreClonedFromTheirReferenceOrCreated) {
    Manager mgr;
    FbxObjectTemplateMap templates;
    templates["FbxMesh"] = [](FbxObject& o) { o.SetObjectFlags(FbxObject::eSelected, true); };
    bool cloned = true;
    FbxCamera* camera = FbxCamera::Create(mgr.m, "camera");
    FbxMesh* mesh = FindOrCreateObject<FbxMesh>(mgr.m, "fresh", camera, &templates, &cloned, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(cloned);
    EXPECT_STREQ(mesh->GetName(), "fresh");
    EXPECT_TRUE(mesh->GetSelected());  // the template was applied

    mesh->InitControlPoints(3);
    FbxMesh* copy = FindOrCreateObject<FbxMesh>(mgr.m, "copy", mesh, &templates, &cloned, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, mesh);
    EXPECT_TRUE(cloned);
    EXPECT_STREQ(copy->GetName(), "copy");
    EXPECT_STREQ(copy->GetInitialName(), "copy");
    EXPECT_EQ(copy->GetControlPointsCount(), 3);

    // A class name picks the class, which must be of the asked kind.
    mgr.m->RegisterFbxClass("DIZITextureDefinition", FbxObject::ClassId, &FbxObject::Allocate);
    EXPECT_EQ(FindOrCreateObject<FbxFileTexture>(mgr.m, "t", nullptr, nullptr, nullptr, "DIZITextureDefinition"),
              nullptr);
    FbxNode* node = FindOrCreateObject<FbxNode>(mgr.m, "n", nullptr, nullptr, nullptr, "FbxNode");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->Is(FbxNode::ClassId));
    EXPECT_EQ(FindOrCreateObject<FbxNode>(nullptr, "n", nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(ObjectFactory, ExpectedCountsOfLayerElements) {
    Manager mgr;
    FbxMesh* mesh = FbxMesh::Create(mgr.m, "mesh");
    mesh->InitControlPoints(4);
    mesh->BeginPolygon();
    for (int i = 0; i < 4; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    FbxLayer* layer = mesh->GetLayer(0);
    if (!layer) layer = mesh->GetLayer(mesh->CreateLayer());
    FbxLayerElementUV* uv = FbxLayerElementUV::Create(mesh, "uv");
    layer->SetUVs(uv);
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    uv->GetDirectArray().Add(FbxVector2(0, 0));
    uv->GetDirectArray().Add(FbxVector2(1, 0));
    for (int i = 0; i < 4; i++) uv->GetIndexArray().Add(i % 2);
    EXPECT_EQ(GetLayerElementExpectedCount(mesh, uv), 2);  // the direct array, not the indices
    uv->SetReferenceMode(FbxLayerElement::eDirect);
    EXPECT_EQ(GetLayerElementExpectedCount(mesh, uv), 4);  // a corner each
    EXPECT_EQ(GetLayerElementExpectedCount<FbxVector2>(mesh, nullptr), -1);
    EXPECT_EQ(GetLayerElementExpectedCount(nullptr, uv), -1);
    FbxCamera* camera = FbxCamera::Create(mgr.m, "camera");
    EXPECT_EQ(GetExpectedCountForMapping(camera, 7, FbxLayerElement::eByControlPoint, 0), -1);
    EXPECT_EQ(GetExpectedCountForMapping(mesh, 7, FbxLayerElement::eAllSame, 0), 7);
    EXPECT_EQ(GetExpectedCountForMapping(mesh, 7, FbxLayerElement::eNone, 0), 7);
    EXPECT_EQ(GetExpectedCountForMapping(mesh, 7, FbxLayerElement::eByControlPoint, 0), 4);
    EXPECT_EQ(GetExpectedCountForMapping(mesh, 7, FbxLayerElement::eByPolygon, 0), 1);
}

}  // namespace
