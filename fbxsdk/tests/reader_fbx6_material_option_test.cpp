// The "Material" import option of FBX 6.1 files, set between opening and
// reading as a caller does: off, the file's materials are not read and no
// model takes one (a hand-written file and the fixture of the suite).
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

TEST(ReaderFbx6MaterialOption, MaterialsOffLeavesTheMaterialsOut) {
    const std::string text = fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n\tModel: \"Model::Box\", \"Mesh\" {\n\t\tVersion: 232\n"
        "\t\tVertices: 0,0,0,1,0,0,0,1,0\n\t\tPolygonVertexIndex: 0,1,-3\n\t\tGeometryVersion: 124\n"
        "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
        "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
        "\t\t\tMaterials: 0\n\t\t}\n"
        "\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n"
        "\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n\t}\n"
        "\tMaterial: \"Material::Paint\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n\t}\n"
        "}\n"
        "Connections:  {\n\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Material::Paint\", \"Model::Box\"\n}\n");
    for (const std::string& path :
         {fbx_file_test::WriteTempFile("six_material.fbx", text), fbx_file_test::Data("handwritten_cube_fbx61.fbx")})
        for (bool materials : {true, false}) {
            SCOPED_TRACE(materials);
            Manager m;
            FbxIOSettings settings(*m.m->GetIOPluginRegistry());
            FbxImporter* importer = FbxImporter::Create(m.m, "");
            FbxScene* scene = FbxScene::Create(m.m, "read");
            // The option as a caller sets it: between opening and reading.
            ASSERT_TRUE(importer->Initialize(path.c_str(), -1, &settings));
            settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Material", materials);
            ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
            FbxNode* box = scene->FindNodeByName("Box");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(scene->GetSrcObjectCount<FbxSurfaceMaterial>(), materials ? 1 : 0);
            EXPECT_EQ(box->GetMaterialCount(), materials ? 1 : 0);
            importer->Destroy();
        }
}
