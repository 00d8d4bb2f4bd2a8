// The readers the importer makes: they read with the importer's options,
// and the FBX one only the versions it knows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/3ds/fbxreader3ds.h"
#include "fbxsdk/fileio/alembic/fbxreaderalembic.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"
#include "fbxsdk/fileio/collada/fbxwritercollada.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx7.h"
#include "fbxsdk/fileio/fbxbuiltinformats.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbximporter.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/fileio/motion/fbxhtr.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/fileio/obj/fbxreaderobj.h"
#include "fbxsdk/fileio/fbxiosettings.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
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

// The registry makes each built-in format's reader (writer) of its class,
// as the named factory does; AOA and MCD share their classes.
TEST(ReaderFactories, RegistryEntriesMakeTheFormatsClasses) {
    TestManager M;
    FbxIOPluginRegistry* registry = M.m->GetIOPluginRegistry();
    ASSERT_NE(registry, nullptr);
    auto reader_of = [&](const char* extension) {
        return std::unique_ptr<FbxReader>(
            registry->CreateReader(*M.m, nullptr, registry->FindReaderByExtension(extension)));
    };
    auto writer_of = [&](const char* extension) {
        return std::unique_ptr<FbxWriter>(
            registry->CreateWriter(*M.m, nullptr, registry->FindWriterByExtension(extension)));
    };
    EXPECT_NE(dynamic_cast<FbxReader3ds*>(reader_of("3ds").get()), nullptr);
    EXPECT_NE(dynamic_cast<FbxReaderCollada*>(reader_of("dae").get()), nullptr);
    EXPECT_NE(dynamic_cast<FbxWriterCollada*>(writer_of("dae").get()), nullptr);
    EXPECT_NE(dynamic_cast<FbxReaderObj*>(reader_of("obj").get()), nullptr);
    EXPECT_NE(dynamic_cast<FbxWriterBvh*>(writer_of("bvh").get()), nullptr);
    EXPECT_NE(dynamic_cast<FbxReaderAlembic*>(reader_of("abc").get()), nullptr);
    for (const char* optical : {"aoa", "mcd"}) {
        EXPECT_NE(dynamic_cast<FbxReaderAoa*>(reader_of(optical).get()), nullptr) << optical;
        EXPECT_NE(dynamic_cast<FbxWriterAoa*>(writer_of(optical).get()), nullptr) << optical;
    }
    std::unique_ptr<FbxReader> named(FbxCreateMcdReader(*M.m, nullptr, 0, registry->FindReaderByExtension("mcd")));
    EXPECT_EQ(typeid(*named), typeid(*reader_of("mcd")));
    std::unique_ptr<FbxWriter> htr(FbxCreateHtrWriter(*M.m, nullptr, 0, registry->FindWriterByExtension("htr")));
    EXPECT_EQ(typeid(*htr), typeid(*writer_of("htr")));
    EXPECT_NE(dynamic_cast<FbxReaderFbx7*>(reader_of("fbx").get()), nullptr);
    // The FBX 6 entries: binary, ASCII, encrypted; no fourth sub-format.
    for (int i = 0; i < registry->GetWriterFormatCount(); i++) {
        const std::string description = registry->GetWriterFormatDescription(i);
        if (description.rfind("FBX 6.0 ", 0) != 0) continue;
        std::unique_ptr<FbxWriter> w(registry->CreateWriter(*M.m, nullptr, i));
        EXPECT_NE(dynamic_cast<FbxWriterFbx6*>(w.get()), nullptr) << description;
    }
    EXPECT_EQ(FbxCreateFbx6Writer(*M.m, nullptr, 3, 0), nullptr);
    std::unique_ptr<FbxWriter> ascii(FbxCreateFbx6Writer(*M.m, nullptr, 1, 0));
    EXPECT_NE(dynamic_cast<FbxWriterFbx6*>(ascii.get()), nullptr);
}

TEST(ReaderFactories, ReaderGenerationsTakeTheirMajorVersions) {
    struct Case {
        int generation, major;
        bool accepts;
    };
    const Case cases[] = {{0, 5, true}, {0, 3, true},  {0, 6, false}, {1, 6, true},  {1, 7, false}, {2, 7, true},
                          {2, 8, true}, {2, 6, false}, {2, 9, false}, {3, 7, false}, {-1, 5, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(FbxReaderGenerationAccepts(c.generation, c.major), c.accepts) << c.generation << " " << c.major;
        EXPECT_EQ(IsVersionForReader(c.generation, c.major), c.accepts) << c.generation << " " << c.major;
    }
}

// The FBX reader the registry makes for an importer is the one of the file's
// generation, found by opening the file; the import reads through it, from
// the file and from a stream of its bytes.
TEST(ReaderFactories, FbxFilesGetTheReaderOfTheirGeneration) {
    struct Case {
        const char* file;
        int generation;
        const char* node;  // a node the scene read holds
    };
    const Case cases[] = {
        {"fbx5/handwritten_fbx50.fbx", 0, nullptr},
        {"fbx5/handwritten_cube_layout58.fbx", 0, nullptr},
        {"handwritten_cube_fbx61.fbx", 1, nullptr},
        {"handwritten_references_fbx74.fbx", 2, nullptr},
        {"blender_cube.fbx", 2, "Cube"},
    };
    auto generation_of = [](FbxReader* r) {
        return dynamic_cast<FbxReaderFbx5*>(r)   ? 0
               : dynamic_cast<FbxReaderFbx6*>(r) ? 1
               : dynamic_cast<FbxReaderFbx7*>(r) ? 2
                                                 : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestManager M;
        FbxIOPluginRegistry* registry = M.m->GetIOPluginRegistry();
        FbxImporter* importer = FbxImporter::Create(M.m, "");
        ASSERT_TRUE(importer->Initialize(Data(c.file).c_str())) << importer->GetStatus().GetErrorString();
        std::unique_ptr<FbxReader> reader(registry->CreateReader(*M.m, importer, registry->GetNativeReaderFormat()));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(generation_of(reader.get()), c.generation);
        reader.reset();
        FbxScene* scene = FbxScene::Create(M.m, "scene");
        ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
        const int nodes = scene->GetNodeCount();
        EXPECT_GT(nodes, 1);
        if (c.node) {
            EXPECT_TRUE(HasNode(scene, c.node));
        }

        const std::string bytes = fbx_file_test::FileText(Data(c.file));
        fbx_file_test::TextStream stream(bytes);
        ASSERT_TRUE(importer->Initialize(&stream)) << importer->GetStatus().GetErrorString();
        reader.reset(registry->CreateReader(*M.m, importer, registry->GetNativeReaderFormat()));
        EXPECT_EQ(generation_of(reader.get()), c.generation);
        reader.reset();
        FbxScene* streamed = FbxScene::Create(M.m, "streamed");
        ASSERT_TRUE(importer->Import(streamed)) << importer->GetStatus().GetErrorString();
        EXPECT_EQ(streamed->GetNodeCount(), nodes);
    }
    // With no file or stream to look at, the FBX 7 reader.
    TestManager M;
    FbxImporter* idle = FbxImporter::Create(M.m, "");
    FbxIOPluginRegistry* registry = M.m->GetIOPluginRegistry();
    std::unique_ptr<FbxReader> reader(registry->CreateReader(*M.m, idle, registry->GetNativeReaderFormat()));
    EXPECT_EQ(generation_of(reader.get()), 2);
}

// A file that no generation's reader opens has no reader; the importer says
// why the last one refused it.
TEST(ReaderFactories, FilesNoGenerationTakesHaveNoReader) {
    ScratchFolder folder;
    const std::string later = folder.Write("v9.fbx",
                                           "; FBX project file\nFBXHeaderExtension:  {\n"
                                           "\tFBXHeaderVersion: 1003\n\tFBXVersion: 9100\n}\n");
    const std::string junk = folder.Write("junk.fbx", "this is not an FBX file\n");
    TestManager M;
    FbxIOPluginRegistry* registry = M.m->GetIOPluginRegistry();
    FbxImporter* importer = FbxImporter::Create(M.m, "");
    EXPECT_FALSE(importer->Initialize(later.c_str()));
    EXPECT_STREQ(importer->GetStatus().GetErrorString(), "FBX file version 9.1.0 is not supported in this product");
    EXPECT_EQ(registry->CreateReader(*M.m, importer, registry->GetNativeReaderFormat()), nullptr);
    EXPECT_FALSE(importer->Initialize(junk.c_str()));
    EXPECT_TRUE(importer->GetStatus().Error());
    EXPECT_STRNE(importer->GetStatus().GetErrorString(), "Unexpected file type");
}
