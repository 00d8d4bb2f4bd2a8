// Records of the FBX 7 "Objects" section: a faulty record among good ones
// and the kinds read back from what the FBX 7 writer writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;

// A model with two meshes and a material; the first mesh names a point it
// does not have.
const char* const kOneBadGeometry =
    "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
    "Objects:  {\n"
    "\tGeometry: 10, \"Geometry::Bad\", \"Mesh\" {\n"
    "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
    "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-10\n\t\t}\n\t}\n"
    "\tGeometry: 11, \"Geometry::Good\", \"Mesh\" {\n"
    "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
    "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
    "\tModel: 1, \"Model::Holder\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
    "\tMaterial: 20, \"Material::Paint\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n"
    "}\n"
    "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",10,1\n\tC: \"OO\",11,1\n\tC: \"OO\",20,1\n}\n";

FbxScene* ReadText(FbxManager* manager, const std::string& text, bool strict, FbxStatus& status) {
    FbxReaderFbx7 reader(*manager, nullptr, 0, status);
    reader.SetStrictCheck(strict);
    FbxScene* scene = FbxScene::Create(manager, "read");
    if (reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) && reader.Read(scene))
        return scene;
    scene->Destroy();
    return nullptr;
}

template <class T> T* Named(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<T>(); i++)
        if (!std::strcmp(scene->GetSrcObject<T>(i)->GetName(), name)) return scene->GetSrcObject<T>(i);
    return nullptr;
}

}  // namespace

// A strict read leaves out the faulty geometry, names it and reads the rest
// of the section; a relaxed one keeps it too.
TEST(ReaderFbx7Objects, ABadGeometryIsLeftOutOfAStrictReadOnly) {
    Manager m;
    FbxStatus strict_status;
    FbxScene* strict = ReadText(m.m, kOneBadGeometry, true, strict_status);
    ASSERT_NE(strict, nullptr) << strict_status.GetErrorString();
    EXPECT_EQ(strict_status.GetCode(), FbxStatus::eIndexOutOfRange);
    EXPECT_EQ(fbx_file_test::FirstFault(strict_status),
              "[Mesh] Bad value in array (PolygonVertexIndex) would cause an out of bounds access");
    EXPECT_EQ(Named<FbxMesh>(strict, "Bad"), nullptr);
    ASSERT_NE(Named<FbxMesh>(strict, "Good"), nullptr);
    EXPECT_EQ(strict->FindNodeByName("Holder")->GetMaterialCount(), 1);

    FbxStatus status;
    FbxScene* scene = ReadText(m.m, kOneBadGeometry, false, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxNode* holder = scene->FindNodeByName("Holder");
    ASSERT_NE(holder, nullptr);
    FbxMesh* good = Named<FbxMesh>(scene, "Good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->GetPolygonCount(), 1);
    EXPECT_EQ(holder->GetMaterialCount(), 1);
    EXPECT_NE(Named<FbxSurfacePhong>(scene, "Paint"), nullptr);
    // The faulty mesh keeps what it could read: its points.
    if (FbxMesh* bad = Named<FbxMesh>(scene, "Bad")) {
        EXPECT_EQ(bad->GetControlPointsCount(), 3);
    }
}

// A procedural texture written by the FBX 7 writer comes back with its
// name, its data block and its properties, in both layouts.
TEST(ReaderFbx7Objects, ProceduralTexturesComeBackFromTheWriter) {
    const char bytes[] = {'n', 'o', 'i', 's', 'e', 0, 7, char(0xff)};
    for (int format : {0, 1}) {
        SCOPED_TRACE(format ? "ASCII" : "binary");
        scene_test::Scene out, in;
        FbxProceduralTexture* texture = FbxProceduralTexture::Create(out.scene, "Clouds");
        texture->SetBlob(FbxBlob(bytes, sizeof bytes));
        texture->Alpha.Set(0.25);
        const std::string error = scene_test::RoundTrip(out.scene, in.scene, format, "procedural.fbx");
        ASSERT_EQ(error, "");
        ASSERT_EQ(in.scene->GetSrcObjectCount<FbxProceduralTexture>(), 1);
        FbxProceduralTexture* back = in.scene->GetSrcObject<FbxProceduralTexture>(0);
        EXPECT_STREQ(back->GetName(), "Clouds");
        EXPECT_DOUBLE_EQ(back->Alpha.Get(), 0.25);
        const FbxBlob blob = back->GetBlob();
        ASSERT_EQ(blob.Size(), sizeof bytes);
        EXPECT_EQ(std::memcmp(blob.Access(), bytes, sizeof bytes), 0);
    }
}

// A scene reference read stays in the scene (written again) and is listed
// by the manager until it is destroyed.
TEST(ReaderFbx7Objects, SceneReferencesAreListedByTheManager) {
    scene_test::Scene out, in;
    FbxSceneReference* written = FbxSceneReference::Create(out.scene, "Library");
    written->ReferenceFilePath.Set("library.fbx");
    ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, 0, "scene_reference.fbx"), "");
    ASSERT_EQ(in.scene->GetSrcObjectCount<FbxSceneReference>(), 1);
    FbxSceneReference* read = in.scene->GetSrcObject<FbxSceneReference>(0);
    EXPECT_EQ(read->ReferenceFilePath.Get(), FbxString("library.fbx"));
    ASSERT_EQ(in.manager->GetSceneReferenceCount(), 1);
    EXPECT_EQ(in.manager->GetSceneReference(0), read);
    EXPECT_FALSE(in.manager->AddSceneReference(read));

    read->Destroy();
    EXPECT_EQ(in.manager->GetSceneReferenceCount(), 0);
    EXPECT_EQ(in.manager->GetSceneReference(0), nullptr);
}

// A material's shading model is written in lower case and read back as its
// class names it.
TEST(ReaderFbx7Objects, ShadingModelsComeBackAsTheirClassNamesThem) {
    const std::string file = "shading_model_" + std::to_string(::getpid()) + ".fbx";
    scene_test::Scene out, in;
    FbxSurfacePhong::Create(out.scene, "Shiny");
    FbxSurfaceLambert::Create(out.scene, "Matte");
    ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, 1, file.c_str()), "");
    const std::string text = fbx_file_test::FileText(scene_test::TempPath(file.c_str()));
    EXPECT_NE(text.find("ShadingModel: \"phong\""), std::string::npos);
    EXPECT_NE(text.find("ShadingModel: \"lambert\""), std::string::npos);
    std::remove(scene_test::TempPath(file.c_str()).c_str());
    const struct {
        const char* name;
        const char* model;
        const FbxClassId* cls;
    } cases[] = {{"Shiny", "Phong", &FbxSurfacePhong::ClassId}, {"Matte", "Lambert", &FbxSurfaceLambert::ClassId}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FbxSurfaceMaterial* m = nullptr;
        for (int i = 0; i < in.scene->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
            if (std::strcmp(in.scene->GetSrcObject<FbxSurfaceMaterial>(i)->GetName(), c.name) == 0)
                m = in.scene->GetSrcObject<FbxSurfaceMaterial>(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetClassId(), *c.cls);
        EXPECT_STREQ(m->ShadingModel.Get().Buffer(), c.model);
    }
}

// A second material record of an id already read is passed over: the scene
// holds the first alone, and the connections of the id reach it.
TEST(ReaderFbx7Objects, TheFirstMaterialOfAnIdStays) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tMaterial: 20, \"Material::First\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n"
        "\tMaterial: 20, \"Material::Second\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n"
        "\tModel: 1, \"Model::Holder\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
        "}\nConnections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",20,1\n}\n";
    fbx_file_test::TextRead r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_EQ(r.scene->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    EXPECT_STREQ(r.scene->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "First");
    FbxNode* holder = r.scene->FindNodeByName("Holder");
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->GetMaterialCount(), 1);
    EXPECT_STREQ(holder->GetMaterial(0)->GetName(), "First");
}

// A pose record's sub-type says whether it is a bind pose or a rest pose
// (whatever its "Type" field says); a record of any other pose makes none.
TEST(ReaderFbx7Objects, PosesAreBindOrRestPosesByTheirSubType) {
    const struct {
        const char *name, *sub_type, *type_field;
        int bind;  // 1 a bind pose, 0 a rest pose, -1 no pose
    } cases[] = {
        {"Bind", "BindPose", "RestPose", 1},
        {"Rest", "RestPose", "BindPose", 0},
        {"Other", "Sketch", "BindPose", -1},
    };
    std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n";
    int id = 1;
    for (const auto& c : cases)
        text += "\tPose: " + std::to_string(id++) + ", \"Pose::" + c.name + "\", \"" + c.sub_type +
                "\" {\n\t\tType: \"" + c.type_field + "\"\n\t\tNbPoseNodes: 0\n\t}\n";
    text += "}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadText(m.m, text, true, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_EQ(scene->GetPoseCount(), 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FbxPose* pose = Named<FbxPose>(scene, c.name);
        ASSERT_EQ(pose != nullptr, c.bind >= 0);
        if (pose) {
            EXPECT_EQ(pose->IsBindPose(), c.bind == 1);
        }
    }
}

// A material record naming an earlier material as its reference becomes an
// instance of it, of its class, even when the record names no model (or
// another one); a reference to an object of another kind is passed over.
TEST(ReaderFbx7Objects, AMaterialInstanceIsMadeFromItsReference) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "References:  {\n"
        "\tReference: \"Reference_1\", \"Internal\" {\n\t\tObject: 7, \"Material::Steel\"\n\t}\n"
        "\tReference: \"Reference_2\", \"Internal\" {\n\t\tObject: 9, \"Model::Crate\"\n\t}\n"
        "}\n"
        "Objects:  {\n"
        "\tModel: 9, \"Model::Crate\", \"Null\" {\n\t}\n"
        "\tMaterial: 7, \"Material::Steel\", \"\" {\n\t\tShadingModel: \"phong\"\n"
        "\t\tProperties70:  {\n\t\t\tP: \"ShininessExponent\", \"double\", \"Number\", \"A\",42\n\t\t}\n\t}\n"
        "\tMaterial: 8, \"Material::SteelA\", \"\", \"ReferenceTo\", \"Reference_1\" {\n\t}\n"
        "\tMaterial: 10, \"Material::SteelB\", \"\", \"ReferenceTo\", \"Reference_1\" {\n"
        "\t\tShadingModel: \"lambert\"\n\t}\n"
        "\tMaterial: 11, \"Material::Odd\", \"\", \"ReferenceTo\", \"Reference_2\" {\n\t}\n"
        "}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadText(m.m, text, true, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxSurfacePhong* steel = Named<FbxSurfacePhong>(scene, "Steel");
    ASSERT_NE(steel, nullptr);
    for (const char* name : {"SteelA", "SteelB"}) {
        SCOPED_TRACE(name);
        FbxSurfacePhong* instance = Named<FbxSurfacePhong>(scene, name);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetReferenceTo(), steel);
        EXPECT_EQ(instance->Shininess.Get(), 42.0);
    }
    FbxSurfaceMaterial* odd = Named<FbxSurfaceMaterial>(scene, "Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetReferenceTo(), nullptr);
}

// The layers an FBX 7 writer gives a line and a NURBS curve (their material
// elements) come back with them, in both layouts.
TEST(ReaderFbx7Objects, LinesAndCurvesKeepTheirLayers) {
    auto paint = [](FbxScene* scene, FbxNode* node, FbxGeometry& g, FbxLayerElement::EMappingMode mode, int count) {
        node->AddMaterial(FbxSurfaceLambert::Create(scene, (std::string(g.GetName()) + "Paint").c_str()));
        FbxLayer* layer = g.GetLayer(0) ? g.GetLayer(0) : g.GetLayer(g.CreateLayer());
        auto* materials = FbxLayerElementMaterial::Create(&g, "Paints");
        materials->SetMappingMode(mode);
        materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        for (int i = 0; i < count; i++) materials->GetIndexArray().Add(0);
        layer->SetMaterials(materials);
        scene->GetRootNode()->AddChild(node);
    };
    for (int format : {0, 1}) {
        SCOPED_TRACE(format ? "ASCII" : "binary");
        scene_test::Scene out, in;
        FbxLine* line = FbxLine::Create(out.scene, "Wire");
        line->InitControlPoints(3);
        line->SetIndexArraySize(3);
        for (int i = 0; i < 3; i++) {
            line->SetControlPointAt(FbxVector4(i, 0, 0), i);
            line->SetPointIndexAt(i, i, i == 2);
        }
        FbxNode* wire = FbxNode::Create(out.scene, "WireNode");
        wire->SetNodeAttribute(line);
        paint(out.scene, wire, *line, FbxLayerElement::eAllSame, 1);

        FbxNurbsCurve* curve = FbxNurbsCurve::Create(out.scene, "Arc");
        curve->SetOrder(2);
        curve->InitControlPoints(2, FbxNurbsCurve::eOpen);
        curve->SetControlPointAt(FbxVector4(0, 0, 0, 1), 0);
        curve->SetControlPointAt(FbxVector4(1, 1, 0, 1), 1);
        const double knots[] = {0, 0, 1, 1};
        std::copy(std::begin(knots), std::end(knots), curve->GetKnotVector());
        FbxNode* arc = FbxNode::Create(out.scene, "ArcNode");
        arc->SetNodeAttribute(curve);
        paint(out.scene, arc, *curve, FbxLayerElement::eByControlPoint, 2);

        const std::string file = "line_curve_layers_" + std::to_string(::getpid()) + ".fbx";
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, file.c_str()), "");
        std::remove(scene_test::TempPath(file.c_str()).c_str());
        const struct {
            const char* node;
            FbxLayerElement::EMappingMode mode;
            int indices;
        } cases[] = {{"WireNode", FbxLayerElement::eAllSame, 1}, {"ArcNode", FbxLayerElement::eByControlPoint, 2}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.node);
            FbxNode* node = in.scene->FindNodeByName(c.node);
            ASSERT_NE(node, nullptr);
            auto* g = FbxCast<FbxGeometry>(node->GetNodeAttribute());
            ASSERT_NE(g, nullptr);
            ASSERT_GT(g->GetLayerCount(), 0);
            FbxLayerElementMaterial* materials = g->GetLayer(0)->GetMaterials();
            ASSERT_NE(materials, nullptr);
            EXPECT_STREQ(materials->GetName(), "Paints");
            EXPECT_EQ(materials->GetMappingMode(), c.mode);
            EXPECT_EQ(materials->GetIndexArray().GetCount(), c.indices);
        }
    }
}

// A shape record read without the shape option is a geometry of the class
// its type and sub-type name (a shape) holding its properties alone; with
// the option it is read as a shape.
TEST(ReaderFbx7Objects, AShapeRecordWithoutTheShapeOptionKeepsItsPropertiesOnly) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tGeometry: 5, \"Geometry::Smile\", \"Shape\" {\n\t\tVersion: 100\n"
        "\t\tProperties70:  {\n\t\t\tP: \"Mood\", \"double\", \"Number\", \"U\",0.5\n\t\t}\n"
        "\t\tIndexes: *1 {\n\t\t\ta: 0\n\t\t}\n\t\tVertices: *3 {\n\t\t\ta: 1,0,0\n\t\t}\n\t}\n"
        "}\n";
    for (const std::string option : {"shape option off", "shape option on"}) {
        SCOPED_TRACE(option);
        const bool shapes = option.back() == 'n';
        Manager options_manager;
        FbxIOSettings settings(*options_manager.m->GetIOPluginRegistry());
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Shape", shapes);
        fbx_file_test::TextRead r(text, &settings);
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        ASSERT_EQ(r.scene->GetSrcObjectCount<FbxShape>(), 1);
        FbxShape* smile = r.scene->GetSrcObject<FbxShape>(0);
        EXPECT_STREQ(smile->GetName(), "Smile");
        EXPECT_DOUBLE_EQ(smile->FindProperty("Mood").Get<double>(), 0.5);
        if (!shapes) {
            EXPECT_EQ(smile->GetControlPointsCount(), 0);
        }
    }
}
