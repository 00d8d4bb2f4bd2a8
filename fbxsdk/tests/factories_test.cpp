// The readers the importer makes: they read with the importer's options,
// and the FBX one only the versions it knows.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/fbxiosettings.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/" + name; }
bool HasNode(FbxScene* s, const char* name) { return s->GetRootNode()->FindChild(name, true) != nullptr; }
}  // namespace

TEST(ReaderFactories, ImportedFilesFollowTheImportersOptions) {
    struct Case {
        const char* file;
        const char* option;  // a flag that is on by default
        bool (*shows)(FbxScene*);
    };
    const Case cases[] = {
        {"obj/blender_default.obj", "Import|AdvOptGrp|FileFormat|Obj|ReferenceNode",
         [](FbxScene* s) { return HasNode(s, "blender_default_root"); }},
        {"dxf/handwritten_rooms.dxf", "Import|AdvOptGrp|Dxf|ReferenceNode",
         [](FbxScene* s) { return HasNode(s, "Fbx_Root"); }},
        {"3ds/assimp_two.3ds", "Import|AdvOptGrp|FileFormat|Max_3ds|Material",
         [](FbxScene* s) { return s->GetSrcObjectCount<FbxSurfaceMaterial>() > 0; }},
    };
    for (const Case& c : cases)
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (on ? " on" : " off"));
            TestManager M;
            FbxIOSettings settings;
            settings.SetBoolProp(c.option, on);
            FbxImporter* importer = FbxImporter::Create(M.m, "");
            ASSERT_TRUE(importer->Initialize(Data(c.file).c_str(), -1, &settings))
                << importer->GetStatus().GetErrorString();
            FbxScene* scene = FbxScene::Create(M.m, "scene");
            ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
            EXPECT_EQ(c.shows(scene), on);
        }
}

// The FBX reader takes files of the versions it knows and refuses later
// ones with a message, never reading them as something else.
TEST(ReaderFactories, FbxFilesOfAnUnknownVersionAreRefused) {
    ScratchFolder folder;
    struct Case {
        int version;
        bool read;
    };
    for (const Case& c : {Case{6100, true}, Case{7400, true}, Case{7700, true}, Case{9000, false}}) {
        SCOPED_TRACE(c.version);
        const std::string path = folder.Write("v" + std::to_string(c.version) + ".fbx",
                                              "; FBX project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                                              "\tFBXVersion: " +
                                                  std::to_string(c.version) + "\n}\n");
        TestManager M;
        FbxImporter* importer = FbxImporter::Create(M.m, "");
        const bool opened = importer->Initialize(path.c_str());
        const bool read = opened && importer->Import(FbxScene::Create(M.m, "scene"));
        EXPECT_EQ(read, c.read) << importer->GetStatus().GetErrorString();
        if (!c.read) {
            EXPECT_STREQ(importer->GetStatus().GetErrorString(),
                         "FBX file version 9.0.0 is not supported in this product");
        }
    }
}
