// The FBX 7 reader at the level of the whole file: opening files of both
// record layouts, files that are no FBX file, the report of a fault inside
// an object record, and the blend-shape targets older FBX 7 files keep
// inside their meshes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::FirstFault;
using fbx_file_test::Manager;
namespace fs = std::filesystem;

// A path in the test's own folder, holding the bytes when there are any.
std::string TempFile(const char* name, const std::string& bytes = std::string()) {
    const fs::path folder = fs::path(testing::TempDir()) / "fbx7_file_level";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    fs::remove(path);
    if (!bytes.empty()) std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Reads the file into a new scene; null when the open or the read fails.
FbxScene* Read(FbxManager* manager, const std::string& path, FbxStatus& status, bool strict = true,
               FbxIOSettings* settings = nullptr) {
    FbxReaderFbx7 reader(*manager, nullptr, 0, status);
    if (settings) reader.SetIOSettings(settings);
    reader.SetStrictCheck(strict);
    FbxScene* scene = FbxScene::Create(manager, "read");
    if (reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene)) return scene;
    scene->Destroy();
    return nullptr;
}

// Files up to 7400 lay their records out with 32-bit offsets, later ones
// with 64-bit offsets; both open, and a file taken on the second attempt
// keeps nothing of the first one's refusal in its status.
TEST(Fbx7FileLevel, BothRecordLayoutsOpenWithAClearStatus) {
    const struct {
        const char* version;
        int file_version;
        int layout;
    } cases[] = {{"FBX201400", 7400, FbxIOBlock::eHeader32},
                 {"FBX201600", 7500, FbxIOBlock::eHeader64},
                 {"FBX202000", 7700, FbxIOBlock::eHeader64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "out");
        fbx_file_test::AddTriangleBox(scene);
        const std::string path = TempFile((std::string(c.version) + ".fbx").c_str());
        FbxStatus write_status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, write_status);
        writer.SetExportVersionString(c.version);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << write_status.GetErrorString();

        FbxStatus status;
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
        EXPECT_EQ(status.GetCode(), FbxStatus::eSuccess);
        EXPECT_STREQ(status.GetErrorString(), "");
        EXPECT_TRUE(status.GetHistory().empty());
        int major = 0, minor = 0, revision = 0;
        reader.GetVersion(major, minor, revision);
        EXPECT_EQ(major * 1000 + minor * 100 + revision, c.file_version);
        FbxScene* in = FbxScene::Create(m.m, "in");
        ASSERT_TRUE(reader.GetReadOptions(true) && reader.Read(in)) << status.GetErrorString();
        EXPECT_NE(in->FindNodeByName("Box"), nullptr);

        // A field layer held to one layout refuses the other without a word.
        for (int width : {FbxIOBlock::eHeader32, FbxIOBlock::eHeader64}) {
            FbxIO io;
            io.SetBinaryLayout(width);
            FbxStatus layer_status;
            EXPECT_EQ(io.ProjectOpenFile(path.c_str(), &layer_status), width == c.layout) << width;
            EXPECT_FALSE(layer_status.Error()) << layer_status.GetErrorString();
        }
    }
}

// A path that names no file, and a file that is neither a binary FBX file
// nor FBX text, fail to open with a general failure naming the file.
TEST(Fbx7FileLevel, WhatIsNoFbxFileFailsToOpen) {
    const std::string missing = TempFile("missing.fbx");
    // The binary header of a 7400 file, then bytes that make no record.
    const std::string garbage = TempFile(
        "garbage.fbx", std::string("Kaydara FBX Binary  \0\x1a\0\xe8\x1c\0\0", 27) + "not a record at all, not one");
    // Records of text, but no FBX header among them.
    const std::string headless = TempFile("headless.fbx", "Greeting: \"hello\"\nObjects:  {\n}\n");
    const struct {
        const std::string& path;
        std::string message;
    } cases[] = {{missing, "Unable to open file '" + missing + "'"},
                 {garbage, "File is corrupted: '" + garbage + "'"},
                 {headless, "File is corrupted: '" + headless + "'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Manager m;
        FbxStatus status;
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        EXPECT_FALSE(reader.FileOpen(c.path.c_str()));
        EXPECT_FALSE(reader.IsFileOpen());
        EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
        EXPECT_EQ(status.GetErrorString(), c.message);
    }
}

// An object record a strict read refuses is left out and the read stands:
// the record's own reason comes first in the status's history.
TEST(Fbx7FileLevel, AFaultInAnObjectIsReportedAndTheReadStands) {
    const std::string path =
        TempFile("bad_object.fbx",
                 "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                 "Objects:  {\n"
                 "\tGeometry: 10, \"Geometry::Bad\", \"Mesh\" {\n"
                 "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
                 "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-10\n\t\t}\n\t}\n"
                 "\tModel: 1, \"Model::Holder\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
                 "}\n"
                 "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",10,1\n}\n");
    Manager m;
    FbxStatus status;
    FbxScene* strict = Read(m.m, path, status);
    ASSERT_NE(strict, nullptr) << status.GetErrorString();
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
    EXPECT_EQ(std::string(status.GetErrorString()),
              "Mesh 'Bad': a polygon vertex index names no control point: the mesh is left out");
    EXPECT_EQ(FirstFault(status), "[Mesh] Bad value in array (PolygonVertexIndex) would cause an out of bounds access");
    EXPECT_EQ(strict->GetSrcObjectCount<FbxMesh>(), 0);
    FbxStatus relaxed;
    EXPECT_NE(Read(m.m, path, relaxed, false), nullptr) << relaxed.GetErrorString();
}

// A quad mesh (points (0,0,0), (1,0,0), (1,1,0), (0,1,0)) holding one
// "Shape" block with those fields.
std::string QuadWithShape(const std::string& fields) {
    return "; FBX 7.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7100\n}\n"
           "Objects:  {\n"
           "\tGeometry: 10, \"Geometry::Quad\", \"Mesh\" {\n"
           "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\t}\n"
           "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n"
           "\t\tShape: \"Shape::Blend.Up\" {\n" +
           fields +
           "\t\t}\n\t}\n"
           "\tModel: 20, \"Model::Quad\", \"Mesh\" {\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
}

std::string Array(const char* field, int count, const char* values) {
    return std::string("\t\t\t") + field + ": *" + std::to_string(count) + " {\n\t\t\t\ta: " + values + "\n\t\t\t}\n";
}

FbxShape* OnlyShape(FbxScene* scene) {
    FbxMesh* mesh = scene ? scene->GetSrcObject<FbxMesh>(0) : nullptr;
    if (!mesh || mesh->GetDeformerCount(FbxDeformer::eBlendShape) != 1) return nullptr;
    auto* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
    return blend->GetBlendShapeChannelCount() == 1 ? blend->GetBlendShapeChannel(0)->GetTargetShape(0) : nullptr;
}

// A legacy shape whose index names no point of its base has it read as
// point 0, and offsets past its points are dropped: strict or relaxed, the
// read reports both and goes on, moving the points the shape names.
TEST(Fbx7FileLevel, LegacyShapeFaultsAreRepairedAndReported) {
    const std::string path = TempFile(
        "legacy_shape.fbx", QuadWithShape(Array("Indexes", 2, "1,7") + Array("Vertices", 9, "0,0,1,0,2,0,5,5,5")));
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict);
        Manager m;
        FbxStatus status;
        FbxShape* shape = OnlyShape(Read(m.m, path, status, strict));
        ASSERT_NE(shape, nullptr) << status.GetErrorString();
        EXPECT_EQ(FirstFault(status), "Bad value in array (Shape) would cause an out of bounds access");
        ASSERT_EQ(status.GetHistory().size(), 2u) << status.GetErrorString();
        EXPECT_STREQ(status.GetHistory()[1].Buffer(), "[Shape] Bad number of elements in array (Control Points)");
        EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidParameter);
        ASSERT_EQ(shape->GetControlPointsCount(), 4);
        const FbxVector4 expected[] = {{0, 2, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}};
        for (int i = 0; i < 4; i++)
            for (int c = 0; c < 3; c++) EXPECT_DOUBLE_EQ(shape->GetControlPointAt(i)[c], expected[i][c]) << i << c;
    }
}

// The normals a legacy shape keeps: one per listed point, at most as many
// as it lists, placed at the points they belong to when the shape's
// normals are not computed anew.
TEST(Fbx7FileLevel, LegacyShapeNormalsBelongToTheListedPoints) {
    const std::string path = TempFile(
        "legacy_normals.fbx", QuadWithShape(Array("Indexes", 3, "1,2,3") + Array("Vertices", 9, "0,0,1,0,0,1,0,0,1") +
                                            Array("Normals", 15, "0,0,0.5,0,0.25,0,0.125,0,0,9,9,9,9,9,9")));
    Manager m;
    FbxIOSettings settings;
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|CalculateLegacyShapeNormal", false);
    FbxStatus status;
    FbxShape* shape = OnlyShape(Read(m.m, path, status, true, &settings));
    ASSERT_NE(shape, nullptr) << status.GetErrorString();
    FbxLayerElementNormal* normals = shape->GetLayer(0) ? shape->GetLayer(0)->GetNormals() : nullptr;
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByControlPoint);
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 4);
    const FbxVector4 expected[] = {{0, 0, 0}, {0, 0, 0.5}, {0, 0.25, 0}, {0.125, 0, 0}};
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++) EXPECT_DOUBLE_EQ(normals->GetDirectArray().GetAt(i)[c], expected[i][c]) << i << c;
}

}  // namespace

namespace {

// Two camera switchers at the top: the later one replaces the earlier in the
// camera settings, which destroy the earlier one's node; what the file says
// of that node afterwards (a pose listing it) finds nothing, and its child
// stays.
TEST(Fbx7FileLevel, ASwitcherReplacedByTheFileLeavesNoTraceInTheIds) {
    const std::string matrix = "\t\t\tMatrix: *16 {\n\t\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n\t\t\t}\n";
    const std::string path =
        TempFile("two_switchers.fbx",
                 "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                 "Objects:  {\n"
                 "\tNodeAttribute: 11, \"NodeAttribute::First\", \"CameraSwitcher\" {\n\t}\n"
                 "\tNodeAttribute: 12, \"NodeAttribute::Second\", \"CameraSwitcher\" {\n\t}\n"
                 "\tModel: 1, \"Model::FirstSwitcher\", \"CameraSwitcher\" {\n\t}\n"
                 "\tModel: 2, \"Model::SecondSwitcher\", \"CameraSwitcher\" {\n\t}\n"
                 "\tModel: 3, \"Model::Kid\", \"Null\" {\n\t}\n"
                 "\tPose: 40, \"Pose::Bind\", \"BindPose\" {\n\t\tType: \"BindPose\"\n\t\tNbPoseNodes: 2\n"
                 "\t\tPoseNode:  {\n\t\t\tNode: 1\n" +
                     matrix + "\t\t}\n\t\tPoseNode:  {\n\t\t\tNode: 3\n" + matrix +
                     "\t\t}\n\t}\n"
                     "}\n"
                     "Connections:  {\n\tC: \"OO\",11,1\n\tC: \"OO\",12,2\n\tC: \"OO\",1,0\n\tC: \"OO\",2,0\n"
                     "\tC: \"OO\",3,1\n\tC: \"OO\",40,0\n}\n");
    Manager m;
    FbxStatus status;
    FbxScene* scene = Read(m.m, path, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxCameraSwitcher* held = scene->GetGlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->GetNode(), nullptr);
    EXPECT_STREQ(held->GetNode()->GetName(), "SecondSwitcher");
    EXPECT_EQ(scene->FindNodeByName("FirstSwitcher"), nullptr);
    FbxNode* kid = scene->FindNodeByName("Kid");
    ASSERT_NE(kid, nullptr);
    ASSERT_EQ(scene->GetPoseCount(), 1);
    FbxPose* pose = scene->GetPose(0);
    ASSERT_EQ(pose->GetCount(), 1);
    EXPECT_EQ(pose->GetNode(0), kid);
}

}  // namespace

namespace {

// A file of one material record with those fields, on a model.
std::string MaterialFile(const std::string& fields) {
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n"
           "\tMaterial: 30, \"Material::Paint\", \"\" {\n" +
           fields +
           "\t}\n"
           "\tModel: 1, \"Model::Holder\", \"Null\" {\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",30,1\n}\n";
}

// The shading model picks the material's class (a model the class names
// comes back in the class's own spelling); materials before version
// 102 have their older colours and factors carried over, which stay too.
TEST(Fbx7FileLevel, MaterialsFollowTheirShadingModelAndVersion) {
    const std::string older =
        "\t\tProperties70:  {\n"
        "\t\t\tP: \"Opacity\", \"double\", \"Number\", \"\",0.25\n"
        "\t\t\tP: \"Diffuse\", \"Vector3D\", \"Vector\", \"\",0.5,0.25,0.125\n"
        "\t\t\tP: \"DiffuseFactor\", \"double\", \"Number\", \"\",0.5\n"
        "\t\t\tP: \"Shininess\", \"double\", \"Number\", \"\",7\n\t\t}\n";
    const struct {
        const char* name;
        std::string fields;
        const char* class_name;
        const char* shading_model;
        double transparency, diffuse_red, diffuse_factor;
    } cases[] = {
        {"no shading model", "\t\tVersion: 102\n", "FbxSurfacePhong", "Phong", 0, 0.8, 1},
        {"blinn", "\t\tVersion: 102\n\t\tShadingModel: \"blinn\"\n", "FbxSurfacePhong", "blinn", 0, 0.8, 1},
        {"unknown", "\t\tVersion: 102\n\t\tShadingModel: \"toon\"\n", "FbxSurfaceMaterial", "toon", 0, 0, 0},
        {"version 101", "\t\tVersion: 101\n\t\tShadingModel: \"lambert\"\n" + older, "FbxSurfaceLambert", "Lambert",
         0.75, 0.5, 1},
        {"version 102", "\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n" + older, "FbxSurfaceLambert", "Lambert", 0,
         0.8, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxStatus status;
        FbxScene* scene = Read(m.m, TempFile("material.fbx", MaterialFile(c.fields)), status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        ASSERT_EQ(scene->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
        FbxSurfaceMaterial* material = scene->GetSrcObject<FbxSurfaceMaterial>(0);
        EXPECT_STREQ(material->GetClassId().GetName(), c.class_name);
        EXPECT_STREQ(material->ShadingModel.Get().Buffer(), c.shading_model);
        auto* lambert = FbxCast<FbxSurfaceLambert>(material);
        if (!lambert) continue;
        EXPECT_DOUBLE_EQ(lambert->TransparencyFactor.Get(), c.transparency);
        EXPECT_DOUBLE_EQ(lambert->Diffuse.Get()[0], c.diffuse_red);
        EXPECT_DOUBLE_EQ(lambert->DiffuseFactor.Get(), c.diffuse_factor);
        if (c.transparency != 0) {
            EXPECT_DOUBLE_EQ(lambert->FindProperty("Opacity").Get<double>(), 0.25);
        }
    }
}

// A second material record of an id makes no material.
TEST(Fbx7FileLevel, TheFirstMaterialOfAnIdStands) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = Read(
        m.m,
        TempFile("two_materials.fbx",
                 MaterialFile("\t\tShadingModel: \"lambert\"\n\t}\n\tMaterial: 30, \"Material::Other\", \"\" {\n")),
        status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    ASSERT_EQ(scene->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    EXPECT_STREQ(scene->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "Paint");
}

}  // namespace

// A file opened by a relative name is read as the file of the current
// folder: the media it embeds land beside it and the textures name them by
// their whole path.
TEST(Fbx7FileLevel, ARelativeNameIsTakenFromTheCurrentFolder) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "relative_open";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fbx_file_test::Data("blender_texture_embedded.fbx"), folder / "textured.fbx");
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    fbx_file_test::Manager m;
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "relative");
    const bool read = reader.FileOpen("./textured.fbx") && reader.GetReadOptions(true) && reader.Read(scene);
    fs::current_path(before);
    ASSERT_TRUE(read) << status.GetErrorString();
    ASSERT_GT(scene->GetSrcObjectCount<FbxFileTexture>(), 0);
    const std::string name = scene->GetSrcObject<FbxFileTexture>(0)->GetFileName();
    EXPECT_EQ(name.rfind((folder / "textured.fbm").string(), 0), 0u) << name;
    reader.FileClose();
}
