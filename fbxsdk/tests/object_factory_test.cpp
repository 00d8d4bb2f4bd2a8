// The file readers' object factory: classes found or registered for record
// types, objects cloned from references or created, and expected counts of
// layer elements; the FBX 7 reader making its objects through it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/fileio/fbx/fbxobjectfactory.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

// One class the factory makes: its identifier and the factory's instance.
struct FactoryClass {
    const char* name;
    const FbxClassId* id;
    FbxObject* (*make)(FbxManager*, const char*, FbxObject*, const FbxTemplateMap*, bool*);
};
template <class T>
FbxObject* Make(FbxManager* m, const char* name, FbxObject* reference, const FbxTemplateMap* templates, bool* cloned) {
    return FindOrCreateObject<T>(m, name, reference, templates, cloned, nullptr);
}
// A template for the class holding a user property "Mark" of 7, which a
// new object of the class lacks.
void AddMarkTemplate(FbxTemplateMap& templates, FbxManager* manager, const FbxClassId& cls) {
    FbxObject* t = manager->CreateNewObjectFromClassId(cls, "template");
    ASSERT_NE(t, nullptr);
    manager->UnregisterObject(t);
    FbxProperty mark = FbxProperty::Create(t, FbxIntDT(), "Mark");
    mark.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    mark.Set(7);
    EXPECT_TRUE(templates.Add(cls, t));
}
int MarkOf(const FbxObject* o) {
    const FbxProperty mark = o->FindProperty("Mark");
    return mark.IsValid() && mark.GetFlag(FbxPropertyFlags::eUserDefined) ? mark.Get<int>() : -1;
}
#define FACTORY_CLASS(T) \
    { #T, &T::ClassId, &Make < T> }
const FactoryClass kFactoryClasses[] = {
    FACTORY_CLASS(FbxBindingOperator),
    FACTORY_CLASS(FbxBindingTable),
    FACTORY_CLASS(FbxBoundary),
    FACTORY_CLASS(FbxCache),
    FACTORY_CLASS(FbxCamera),
    FACTORY_CLASS(FbxCameraStereo),
    FACTORY_CLASS(FbxCameraSwitcher),
    FACTORY_CLASS(FbxCluster),
    FACTORY_CLASS(FbxCollection),
    FACTORY_CLASS(FbxDocument),
    FACTORY_CLASS(FbxFileTexture),
    FACTORY_CLASS(FbxImplementation),
    FACTORY_CLASS(FbxLODGroup),
    FACTORY_CLASS(FbxLayeredTexture),
    FACTORY_CLASS(FbxLight),
    FACTORY_CLASS(FbxMarker),
    FACTORY_CLASS(FbxMesh),
    FACTORY_CLASS(FbxNode),
    FACTORY_CLASS(FbxNull),
    FACTORY_CLASS(FbxNurbs),
    FACTORY_CLASS(FbxNurbsCurve),
    FACTORY_CLASS(FbxNurbsSurface),
    FACTORY_CLASS(FbxObjectMetaData),
    FACTORY_CLASS(FbxOpticalReference),
    FACTORY_CLASS(FbxPatch),
    FACTORY_CLASS(FbxSelectionNode),
    FACTORY_CLASS(FbxSelectionSet),
    FACTORY_CLASS(FbxSkeleton),
    FACTORY_CLASS(FbxSkin),
    FACTORY_CLASS(FbxSubDiv),
    FACTORY_CLASS(FbxThumbnail),
    FACTORY_CLASS(FbxTrimNurbsSurface),
    FACTORY_CLASS(FbxVertexCacheDeformer),
    FACTORY_CLASS(FbxVideo),
};
#undef FACTORY_CLASS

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
    EXPECT_EQ(o->GetClassId(), spline);
    EXPECT_EQ(spline.GetInstanceCount(), 1);
    o->Destroy();
    EXPECT_EQ(spline.GetInstanceCount(), 0);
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

// Every class the readers make: a new object of exactly that class with its
// class's template, and a named clone of a reference of the class.
TEST(ObjectFactory, EveryClassIsCreatedAndClonedWithItsTemplate) {
    ASSERT_EQ(std::size(kFactoryClasses), 34u);
    Manager mgr;
    FbxTemplateMap templates;
    for (const FactoryClass& c : kFactoryClasses) AddMarkTemplate(templates, mgr.m, *c.id);
    for (const FactoryClass& c : kFactoryClasses) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.id->IsValid());
        EXPECT_STREQ(c.id->GetName(), c.name);
        bool cloned = true;
        FbxObject* made = c.make(mgr.m, "made", nullptr, &templates, &cloned);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClassId(), *c.id);
        EXPECT_FALSE(cloned);
        EXPECT_STREQ(made->GetName(), "made");
        EXPECT_EQ(MarkOf(made), 7);
        made->FindProperty("Mark").Set(3);
        FbxObject* copy = c.make(mgr.m, "copy", made, &templates, &cloned);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, made);
        EXPECT_EQ(copy->GetClassId(), *c.id);
        EXPECT_TRUE(cloned);
        EXPECT_STREQ(copy->GetName(), "copy");
        EXPECT_EQ(MarkOf(copy), 3);  // the template does not override what the instance holds
    }
}

TEST(ObjectFactory, ObjectsAreClonedFromTheirReferenceOrCreated) {
    Manager mgr;
    FbxTemplateMap templates;
    AddMarkTemplate(templates, mgr.m, FbxMesh::ClassId);
    bool cloned = true;
    FbxCamera* camera = FbxCamera::Create(mgr.m, "camera");
    FbxMesh* mesh = FindOrCreateObject<FbxMesh>(mgr.m, "fresh", camera, &templates, &cloned, nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(cloned);
    EXPECT_STREQ(mesh->GetName(), "fresh");
    EXPECT_EQ(MarkOf(mesh), 7);  // the template was applied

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
    // Without a mapping, or one item for all: one.
    uv->SetMappingMode(FbxLayerElement::eAllSame);
    EXPECT_EQ(GetLayerElementExpectedCount(mesh, uv), 1);
    uv->SetMappingMode(FbxLayerElement::eNone);
    EXPECT_EQ(GetLayerElementExpectedCount(mesh, uv), 1);
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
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

namespace {

std::string TempPath(const char* name) { return testing::TempDir() + "/" + name; }

bool WriteFbx7(FbxManager* manager, FbxScene* scene, const std::string& path, bool ascii) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    FbxRegisterFbx7Writer(*registry);
    const int first = registry->FindWriterByExtension("fbx");
    if (first < 0) return false;
    std::unique_ptr<FbxWriter> writer(registry->CreateWriter(*manager, nullptr, first + (ascii ? 1 : 0)));
    return writer && writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose();
}

FbxScene* ReadFbx7(FbxManager* manager, const std::string& path, std::string* error) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    FbxRegisterFbx7Reader(*registry);
    int id = -1;
    if (!registry->FindReaderIDByExtension(path.c_str(), id)) return nullptr;
    std::unique_ptr<FbxReader> reader(registry->CreateReader(*manager, nullptr, id));
    FbxScene* scene = FbxScene::Create(manager, "read");
    if (!reader || !reader->FileOpen(path.c_str()) || !reader->GetReadOptions(true) || !reader->Read(scene)) {
        if (reader) *error = reader->GetStatus().GetErrorString();
        scene->Destroy();
        return nullptr;
    }
    reader->FileClose();
    return scene;
}

FbxNode* AddNode(FbxScene* scene, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(scene, name);
    node->SetNodeAttribute(attribute);
    scene->GetRootNode()->AddChild(node);
    return node;
}

}  // namespace

// The node attributes of a written scene come back as objects of their own
// classes, in both layouts, with their values.
TEST(ObjectFactory, Fbx7RoundTripKeepsTheAttributeClasses) {
    for (const bool ascii : {true, false}) {
        SCOPED_TRACE(ascii ? "ascii" : "binary");
        Manager mgr;
        FbxScene* scene = FbxScene::Create(mgr.m, "scene");
        FbxLODGroup* lod = FbxLODGroup::Create(scene, "lod");
        lod->MinDistance.Set(-5.0);
        lod->WorldSpace.Set(true);
        AddNode(scene, "Lod", lod);
        AddNode(scene, "Optical", FbxOpticalReference::Create(scene, "optical"));
        AddNode(scene, "Stereo", FbxCameraStereo::Create(scene, "stereo"));
        AddNode(scene, "Switcher", FbxCameraSwitcher::Create(scene, "switcher"));
        AddNode(scene, "Null", FbxNull::Create(scene, "null"));
        AddNode(scene, "Marker", FbxMarker::Create(scene, "marker"));
        FbxLight* light = FbxLight::Create(scene, "light");
        light->Intensity.Set(42.0);
        AddNode(scene, "Light", light);
        FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
        mesh->InitControlPoints(3);
        mesh->BeginPolygon();
        for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
        mesh->EndPolygon();
        AddNode(scene, "Mesh", mesh);
        const std::string path = TempPath(ascii ? "factory_ascii.fbx" : "factory_binary.fbx");
        ASSERT_TRUE(WriteFbx7(mgr.m, scene, path, ascii));

        Manager read_mgr;
        std::string error;
        FbxScene* read = ReadFbx7(read_mgr.m, path, &error);
        ASSERT_NE(read, nullptr) << error;
        const struct {
            const char* node;
            FbxClassId id;
        } expected[] = {
            {"Lod", FbxLODGroup::ClassId},        {"Optical", FbxOpticalReference::ClassId},
            {"Stereo", FbxCameraStereo::ClassId}, {"Switcher", FbxCameraSwitcher::ClassId},
            {"Null", FbxNull::ClassId},           {"Marker", FbxMarker::ClassId},
            {"Light", FbxLight::ClassId},         {"Mesh", FbxMesh::ClassId},
        };
        for (const auto& e : expected) {
            SCOPED_TRACE(e.node);
            FbxNode* node = read->FindNodeByName(e.node);
            ASSERT_NE(node, nullptr);
            ASSERT_NE(node->GetNodeAttribute(), nullptr);
            EXPECT_EQ(node->GetNodeAttribute()->GetClassId(), e.id);
        }
        auto* read_lod = FbxCast<FbxLODGroup>(read->FindNodeByName("Lod")->GetNodeAttribute());
        ASSERT_NE(read_lod, nullptr);
        EXPECT_EQ(read_lod->MinDistance.Get(), -5.0);
        EXPECT_TRUE(read_lod->WorldSpace.Get());
        EXPECT_EQ(read_lod->GetAttributeType(), FbxNodeAttribute::eLODGroup);
        auto* read_light = FbxCast<FbxLight>(read->FindNodeByName("Light")->GetNodeAttribute());
        ASSERT_NE(read_light, nullptr);
        EXPECT_EQ(read_light->Intensity.Get(), 42.0);
        EXPECT_EQ(FbxCast<FbxMesh>(read->FindNodeByName("Mesh")->GetNodeAttribute())->GetPolygonCount(), 1);
    }
}

// A record's class template reaches the object the factory makes, and
// records of sub-types no class knows get a class of their own, registered
// once, of the base their type names.
TEST(ObjectFactory, Fbx7RecordsOfUnknownSubTypesGetClassesOfTheirOwn) {
    const char* text = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Definitions:  {
	ObjectType: "NodeAttribute" {
		PropertyTemplate: "FbxLODGroup" {
			Properties70:  {
				P: "MaxDistance", "double", "Number", "", 42
			}
		}
	}
}
Objects:  {
	NodeAttribute: 10, "NodeAttribute::lod", "LodGroup" {
	}
	Model: 11, "Model::Lod", "LodGroup" {
	}
	Geometry: 20, "Geometry::first", "Spline" {
		Properties70:  {
			P: "Tension", "double", "Number", "", 0.5
		}
	}
	Geometry: 21, "Geometry::second", "Spline" {
	}
	Model: 22, "Model::Curve", "Spline" {
	}
	Deformer: 30, "Deformer::wobble", "Wobble" {
	}
}
Connections:  {
	C: "OO", 11, 0
	C: "OO", 10, 11
	C: "OO", 22, 0
	C: "OO", 20, 22
	C: "OO", 30, 20
}
)";
    const std::string path = TempPath("factory_records.fbx");
    std::ofstream(path, std::ios::binary) << text;
    Manager mgr;
    std::string error;
    FbxScene* scene = ReadFbx7(mgr.m, path, &error);
    ASSERT_NE(scene, nullptr) << error;

    auto* lod = FbxCast<FbxLODGroup>(scene->FindNodeByName("Lod")->GetNodeAttribute());
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->MaxDistance.Get(), 42.0);  // the template
    EXPECT_EQ(lod->MinDistance.Get(), -100.0);

    const FbxClassId spline = mgr.m->FindClass("Geometry_Spline");
    ASSERT_TRUE(spline.IsValid());
    EXPECT_TRUE(spline.Is(FbxGeometry::ClassId));
    std::vector<FbxObject*> splines;
    for (int i = 0; i < scene->GetSrcObjectCount(); i++)
        if (scene->GetSrcObject(i)->GetClassId() == spline) splines.push_back(scene->GetSrcObject(i));
    ASSERT_EQ(splines.size(), 2u);  // one class for both records
    FbxNode* curve = scene->FindNodeByName("Curve");
    ASSERT_NE(curve, nullptr);
    auto* first = FbxCast<FbxGeometry>(curve->GetNodeAttribute());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "first");
    EXPECT_EQ(first->GetClassId(), spline);
    EXPECT_EQ(first->FindProperty("Tension").Get<double>(), 0.5);

    ASSERT_EQ(first->GetDeformerCount(), 1);
    FbxDeformer* wobble = first->GetDeformer(0);
    EXPECT_STREQ(wobble->GetClassId().GetName(), "Deformer_Wobble");
    EXPECT_STREQ(wobble->GetName(), "wobble");
}

// A file of countless made-up sub-types gets classes for the first few
// hundred alone, so that it cannot make every later lookup slower and
// slower; the read itself goes on.
TEST(ObjectFactory, Fbx7FilesRegisterABoundedNumberOfClasses) {
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n";
    for (int i = 0; i < 300; i++)
        text += "\tGeometry: " + std::to_string(100 + i) + ", \"Geometry::g" + std::to_string(i) + "\", \"Made" +
                std::to_string(i) + "\" {\n\t}\n";
    text += "\tGeometry: 99, \"Geometry::again\", \"Made0\" {\n\t}\n}\n";
    const std::string path = TempPath("factory_many.fbx");
    std::ofstream(path, std::ios::binary) << text;
    Manager mgr;
    std::string error;
    FbxScene* scene = ReadFbx7(mgr.m, path, &error);
    ASSERT_NE(scene, nullptr) << error;
    int made = 0;
    for (int i = 0; i < scene->GetSrcObjectCount(); i++)
        if (std::strncmp(scene->GetSrcObject(i)->GetClassId().GetName(), "Geometry_Made", 13) == 0) made++;
    EXPECT_EQ(made, 257);  // 256 classes, one of them twice
    EXPECT_TRUE(mgr.m->FindClass("Geometry_Made255").IsValid());
    EXPECT_FALSE(mgr.m->FindClass("Geometry_Made256").IsValid());
}

namespace {
// A peripheral that keeps unloaded objects' control points aside and gives
// them back unless told to fail.
struct AsidePeripheral : FbxPeripheral {
    std::map<FbxObject*, int> aside;
    bool fail_loads = false;
    void Reset() override { aside.clear(); }
    bool CanBeUnloaded(FbxObject* object) override { return FbxCast<FbxMesh>(object) != nullptr; }
    bool UnloadContentOf(FbxObject* object) override {
        auto* mesh = FbxCast<FbxMesh>(object);
        aside[object] = mesh->GetControlPointsCount();
        mesh->InitControlPoints(0);
        return true;
    }
    bool LoadContentOf(FbxObject* object) override {
        auto it = aside.find(object);
        if (fail_loads || it == aside.end()) return false;
        FbxCast<FbxMesh>(object)->InitControlPoints(it->second);
        aside.erase(it);
        return true;
    }
};
}  // namespace

// A reference whose content its document's peripheral unloaded is loaded
// back before it is cloned; when it cannot come back the reference itself
// stands for the record.
TEST(ObjectFactory, UnloadedReferencesAreLoadedBeforeCloning) {
    Manager mgr;
    FbxScene* scene = FbxScene::Create(mgr.m, "library");
    AsidePeripheral peripheral;
    FbxMesh* mesh = FbxMesh::Create(scene, "reference");
    mesh->InitControlPoints(3);
    EXPECT_TRUE(mesh->ContentIsLoaded());
    EXPECT_EQ(mesh->ContentUnload(), 0);  // the document has no peripheral yet
    scene->SetPeripheral(&peripheral);
    EXPECT_EQ(FbxCamera::Create(scene, "camera")->ContentUnload(), 0);  // the peripheral keeps meshes only

    ASSERT_EQ(mesh->ContentUnload(), 1);
    EXPECT_FALSE(mesh->ContentIsLoaded());
    EXPECT_EQ(mesh->ContentUnload(), 2);
    bool cloned = false;
    FbxMesh* copy = FindOrCreateObject<FbxMesh>(mgr.m, "copy", mesh, nullptr, &cloned, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(cloned);
    EXPECT_NE(copy, mesh);
    EXPECT_EQ(copy->GetControlPointsCount(), 3);
    EXPECT_TRUE(mesh->ContentIsLoaded());
    EXPECT_EQ(mesh->ContentLoad(), 2);

    ASSERT_EQ(mesh->ContentUnload(), 1);
    peripheral.fail_loads = true;
    FbxMesh* same = FindOrCreateObject<FbxMesh>(mgr.m, "copy", mesh, nullptr, &cloned, nullptr);
    EXPECT_EQ(same, mesh);
    EXPECT_FALSE(cloned);
    EXPECT_FALSE(mesh->ContentIsLoaded());
    scene->SetPeripheral(nullptr);
}
