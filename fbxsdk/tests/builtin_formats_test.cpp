// The manager's built-in readers and writers: their order, descriptions and
// versions, and every format imported and exported through FbxImporter and
// FbxExporter by its file name alone.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/motion/fbxacclaim.h"
#include "fbxsdk/fileio/motion/fbxoptical.h"
#include "fbxsdk/fileio/obj/fbxreaderobj.h"
#include "fbxsdk/tests/cache/cache_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Data;
using fbx_file_test::Manager;

namespace {

std::vector<std::string> Strings(const char** list) {
    std::vector<std::string> r;
    for (int i = 0; list && list[i]; i++) r.push_back(list[i]);
    return r;
}

// Imports a file by its name; null (with the importer's message) on failure.
// Into `into` when given (it is destroyed on failure).
FbxScene* Import(FbxManager* m, const std::string& path, std::string& error, int* format = nullptr,
                 FbxScene* into = nullptr, FbxIOSettings* settings = nullptr) {
    FbxImporter* importer = FbxImporter::Create(m, "");
    importer->SetIOSettings(settings);
    FbxScene* scene = into ? into : FbxScene::Create(m, "imported");
    const bool ok = importer->Initialize(path.c_str()) && importer->Import(scene);
    if (format) *format = importer->GetFileFormat();
    error = importer->GetStatus().GetErrorString();
    importer->Destroy();
    if (!ok) {
        scene->Destroy();
        return nullptr;
    }
    return scene;
}

int NodeCount(FbxNode* node) {
    int n = 1;
    for (int i = 0; i < node->GetChildCount(); i++) n += NodeCount(node->GetChild(i));
    return n;
}

void WriteZip(const std::string& path, const std::string& name, const std::string& source) {
    std::string bytes;
    FILE* f = std::fopen(source.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += char(c);
    std::fclose(f);
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(z, bytes.data(), unsigned(bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

}  // namespace

TEST(BuiltInFormats, RegisteredInOrderWithDescriptionsAndVersions) {
    Manager m;
    FbxIOPluginRegistry& r = *m.m->GetIOPluginRegistry();
    const std::vector<std::pair<const char*, const char*>> readers = {
        {"fbx", "FBX (*.fbx)"},
        {"dxf", "AutoCAD DXF (*.dxf)"},
        {"obj", "Alias OBJ (*.obj)"},
        {"3ds", "3D Studio 3DS (*.3ds)"},
        {"dae", "Collada DAE (*.dae)"},
        {"abc", "Alembic ABC (*.abc)"},
        {"bvh", "Biovision BVH (*.bvh)"},
        {"htr", "Motion Analysis HTR (*.htr)"},
        {"trc", "Motion Analysis TRC (*.trc)"},
        {"asf", "Acclaim ASF (*.asf)"},
        {"amc", "Acclaim AMC (*.amc)"},
        {"c3d", "Vicon C3D (*.c3d)"},
        {"aoa", "Adaptive Optics AOA (*.aoa)"},
        {"mcd", "Superfluo MCD (*.mcd)"},
        {"zip", "(*.zip)"},
    };
    const std::vector<std::pair<const char*, const char*>> writers = {
        {"fbx", "FBX binary (*.fbx)"},          {"fbx", "FBX ascii (*.fbx)"},
        {"fbx", "FBX encrypted (*.fbx)"},       {"fbx", "FBX 6.0 binary (*.fbx)"},
        {"fbx", "FBX 6.0 ascii (*.fbx)"},       {"fbx", "FBX 6.0 encrypted (*.fbx)"},
        {"dxf", "AutoCAD DXF (*.dxf)"},         {"obj", "Alias OBJ (*.obj)"},
        {"dae", "Collada DAE (*.dae)"},         {"bvh", "Biovision BVH (*.bvh)"},
        {"htr", "Motion Analysis HTR (*.htr)"}, {"trc", "Motion Analysis TRC (*.trc)"},
        {"asf", "Acclaim ASF (*.asf)"},         {"amc", "Acclaim AMC (*.amc)"},
        {"c3d", "Vicon C3D (*.c3d)"},           {"aoa", "Adaptive Optics AOA (*.aoa)"},
        {"mcd", "Superfluo MCD (*.mcd)"},
    };
    ASSERT_EQ(r.GetReaderFormatCount(), (int)readers.size());
    ASSERT_EQ(r.GetWriterFormatCount(), (int)writers.size());
    for (int i = 0; i < (int)readers.size(); i++) {
        EXPECT_STREQ(r.GetReaderFormatExtension(i), readers[i].first) << i;
        EXPECT_STREQ(r.GetReaderFormatDescription(i), readers[i].second) << i;
        EXPECT_EQ(r.ReaderHasHeaderFlag(i), i == 0) << i;
    }
    for (int i = 0; i < (int)writers.size(); i++) {
        EXPECT_STREQ(r.GetWriterFormatExtension(i), writers[i].first) << i;
        EXPECT_STREQ(r.GetWriterFormatDescription(i), writers[i].second) << i;
        EXPECT_TRUE(r.WriterIsBuiltIn(i)) << i;
    }
    EXPECT_EQ(r.GetNativeReaderFormat(), 0);
    EXPECT_EQ(r.GetNativeWriterFormat(), 0);
    EXPECT_EQ(r.FindWriterByExtension("FBX"), 0);
    const std::vector<std::string> fbx7 = {"FBX202000", "FBX201900", "FBX201800", "FBX201600",
                                           "FBX201400", "FBX201300", "FBX201200", "FBX201100"};
    const std::vector<std::string> fbx6 = {"FBX201000", "FBX200900", "FBX200611"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Strings(r.GetWritableVersions(i)), fbx7) << i;
        EXPECT_EQ(Strings(r.GetWritableVersions(3 + i)), fbx6) << i;
    }

    // A plug-in registered later is not built in and takes the next id.
    static const char* ext[] = {"xyz", nullptr};
    static const char* desc[] = {"Xyz (*.xyz)", nullptr};
    int first = -1, count = 0;
    r.RegisterWriter(
        nullptr,
        [](int request, int) -> void* { return request == 0   ? (void*)ext
                                               : request == 1 ? (void*)desc
                                                              : nullptr; },
        first, count);
    EXPECT_EQ(first, (int)writers.size());
    EXPECT_FALSE(r.WriterIsBuiltIn(first));
    // Registering a built-in format again adds nothing.
    FbxRegisterObjReader(r);
    FbxRegisterFbx6Writer(r);
    EXPECT_EQ(r.GetReaderFormatCount(), (int)readers.size());
    EXPECT_EQ(r.GetWriterFormatCount(), (int)writers.size() + 1);
}

// Each fixture imports by its file name alone, through the reader its
// extension names.
TEST(BuiltInFormats, EveryReadableFixtureImportsByName) {
    cache_test::TempDir dir;
    const std::string zip = dir / "cube.zip";
    WriteZip(zip, "inside/blender_cube.fbx", Data("blender_cube.fbx"));
    const std::vector<std::pair<std::string, const char*>> files = {
        {Data("blender_cube.fbx"), "fbx"},
        {Data("dxf/handwritten_rooms.dxf"), "dxf"},
        {Data("obj/blender_default.obj"), "obj"},
        {Data("3ds/assimp_two.3ds"), "3ds"},
        {Data("collada/blender_default.dae"), "dae"},
        {Data("alembic/cube.abc"), "abc"},
        {Data("motion/blender_rig.bvh"), "bvh"},
        {Data("motion/sdk_markers_float.c3d"), "c3d"},
        {Data("fbx5/handwritten_fbx50.fbx"), "fbx"},
        {zip, "zip"},
    };
    for (const auto& [path, extension] : files) {
        Manager m;
        std::string error;
        int format = -1;
        FbxScene* scene = Import(m.m, path, error, &format);
        ASSERT_NE(scene, nullptr) << path << ": " << error;
        EXPECT_EQ(format, m.m->GetIOPluginRegistry()->FindReaderByExtension(extension)) << path;
        EXPECT_GT(NodeCount(scene->GetRootNode()), 1) << path;
    }
}

// A scene exported to each writable format by file name reads back through
// the importer; each format gets a scene of the kind it holds.
TEST(BuiltInFormats, EveryWritableFormatExportsAndReadsBack) {
    cache_test::TempDir dir;
    struct Case {
        const char* source;
        const char* name;
        int format;  // -1: by the name's extension
    };
    const Case cases[] = {
        {"blender_cube.fbx", "cube.fbx", -1},
        {"blender_cube.fbx", "cube_ascii.fbx", 1},
        {"blender_cube.fbx", "cube_fbx6.fbx", 3},
        {"blender_cube.fbx", "cube_fbx6_ascii.fbx", 4},
        {"blender_cube.fbx", "cube.dxf", -1},
        {"blender_cube.fbx", "cube.obj", -1},
        {"blender_cube.fbx", "cube.dae", -1},
        {"motion/blender_rig.bvh", "rig.bvh", -1},
        {"motion/blender_rig.bvh", "rig.htr", -1},
        {"motion/blender_rig.bvh", "rig.asf", -1},
        {"motion/blender_rig.bvh", "rig.amc", -1},
        {"motion/sdk_markers_float.c3d", "markers.trc", -1},
        {"motion/sdk_markers_float.c3d", "markers.c3d", -1},
        {"motion/sdk_markers_float.c3d", "markers.aoa", -1},
        {"motion/sdk_markers_float.c3d", "markers.mcd", -1},
    };
    FbxIOSettings acclaim_out;
    for (const Case& c : cases) {
        Manager m;
        std::string error;
        FbxScene* scene = Import(m.m, Data(c.source), error);
        ASSERT_NE(scene, nullptr) << c.source << ": " << error;
        const int nodes = NodeCount(scene->GetRootNode());
        // The marker writers take the selected nodes: the markers read.
        if (!std::strncmp(c.name, "markers.", 8))
            for (int i = 0; i < scene->GetNodeCount(); i++)
                if (scene->GetNode(i)->GetMarker()) scene->GetNode(i)->SetSelected(true);
        const std::string out = dir / c.name;
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        // The ASF writer leaves the skeleton the AMC writer writes the motion of.
        const bool acclaim = !std::strncmp(c.name, "rig.a", 5);
        // C3D and AMC store a frame range: the caller names the frames to write.
        FbxIOSettings frames;
        for (FbxIOSettings* settings : {&frames, &acclaim_out}) {
            FbxMotionOptions range{settings, kFbxMotionExport};
            range.SetInt("MotionFrameCount", 10);
            range.SetDouble("MotionFrameRate", 30);
        }
        exporter->SetIOSettings(acclaim ? &acclaim_out : !std::strcmp(c.name, "markers.c3d") ? &frames : nullptr);
        ASSERT_TRUE(exporter->Initialize(out.c_str(), c.format))
            << c.name << ": " << exporter->GetStatus().GetErrorString();
        EXPECT_TRUE(exporter->Export(scene)) << c.name << ": " << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        // AMC motion reads onto the skeleton of the ASF read before it, which
        // the ASF reader leaves in the settings both imports share.
        FbxIOSettings skeleton_in;
        FbxScene* skeleton = nullptr;
        if (!std::strcmp(c.name, "rig.amc")) {
            skeleton = Import(m.m, dir / "rig.asf", error, nullptr, nullptr, &skeleton_in);
            ASSERT_NE(skeleton, nullptr) << error;
        }
        FbxScene* back = Import(m.m, out, error, nullptr, skeleton, &skeleton_in);
        FbxSetAsfSkeleton(&skeleton_in, nullptr);
        ASSERT_NE(back, nullptr) << c.name << ": " << error;
        EXPECT_GT(NodeCount(back->GetRootNode()), 1) << c.name;
        EXPECT_LE(NodeCount(back->GetRootNode()), nodes + 2) << c.name;
    }
    FbxSetAsfSkeleton(&acclaim_out, nullptr);
}

TEST(BuiltInFormats, ImporterAndExporterReportWhatWentWrong) {
    Manager m;
    cache_test::TempDir dir;
    std::string error;
    // A missing file, and a file of an unknown extension read as FBX, fail
    // with the reader's message.
    EXPECT_EQ(Import(m.m, dir / "missing.obj", error), nullptr);
    EXPECT_FALSE(error.empty());
    const std::string text = dir / "notes.txt";
    FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a scene\n", f);
    std::fclose(f);
    EXPECT_EQ(Import(m.m, text, error), nullptr);
    EXPECT_FALSE(error.empty());
    // Import without a successful Initialize, and an unknown format id.
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    EXPECT_FALSE(importer->Import(scene));
    EXPECT_FALSE(importer->Initialize(Data("blender_cube.fbx").c_str(), 99));
    EXPECT_STREQ(importer->GetStatus().GetErrorString(), "Unexpected file type");
    importer->Destroy();
    // The encrypted FBX writer refuses, and the file is not reported written.
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    ASSERT_TRUE(exporter->Initialize((dir / "secret.fbx").c_str(), 2));
    EXPECT_FALSE(exporter->Export(scene));
    EXPECT_TRUE(exporter->GetStatus().Error());
    EXPECT_FALSE(exporter->Initialize((dir / "x.fbx").c_str(), 17));
    exporter->Destroy();
}
