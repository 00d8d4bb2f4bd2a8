// The FBX writers as the exporter drives them: the embedded-file callback
// the exporter hands over is asked for the bytes of every file embedded,
// and the export events come before the scene is changed for the write.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxioevents.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

// Answers every question of a writer as it is set to, giving its bytes.
struct Giving : FbxEmbeddedFileCallback {
    struct Call {
        std::string owner, name;
    };
    std::vector<Call> calls;
    EState answer = eHandled;
    std::string bytes;
    EState OnEmbeddedFileRead(const FbxClassId&, const char*, const void*, size_t) override { return eWriteFile; }
    EState OnEmbeddedFileWrite(const FbxClassId& owner, const char* file_name, std::vector<uint8_t>& content) override {
        calls.push_back({owner.GetName(), file_name});
        content.assign(bytes.begin(), bytes.end());
        return answer;
    }
};

int WriterFormat(FbxManager& m, const char* description) {
    FbxIOPluginRegistry* registry = m.GetIOPluginRegistry();
    for (int i = 0; i < registry->GetWriterFormatCount(); i++)
        if (!std::strcmp(registry->GetWriterFormatDescription(i), description)) return i;
    return -1;
}

}  // namespace

// A textured board whose image is on disk, exported with
// embedding on: the callback is told the clip's class and file and its
// answer decides what the file carries (its bytes, the image's own, or
// nothing).
TEST(WriterEmbeddedFiles, TheExporterAsksTheCallbackForEveryEmbeddedFile) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "embedded_write_callback";
    fs::create_directories(folder);
    const std::string image = (folder / "wood.png").string();
    {
        std::ofstream out(image, std::ios::binary);
        out << "image on disk";
    }
    struct Case {
        const char* format;
        FbxEmbeddedFileCallback::EState answer;
        bool callback;
        const char* carried;
    };
    const Case cases[] = {
        {"FBX binary (*.fbx)", FbxEmbeddedFileCallback::eHandled, true, "given bytes"},
        {"FBX binary (*.fbx)", FbxEmbeddedFileCallback::eWriteFile, true, "image on disk"},
        {"FBX binary (*.fbx)", FbxEmbeddedFileCallback::eFailure, true, ""},
        {"FBX binary (*.fbx)", FbxEmbeddedFileCallback::eHandled, false, "image on disk"},
        {"FBX 6.0 binary (*.fbx)", FbxEmbeddedFileCallback::eHandled, true, "given bytes"},
        {"FBX 6.0 binary (*.fbx)", FbxEmbeddedFileCallback::eFailure, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.answer) + (c.callback ? "" : " no callback"));
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "boards");
        // The write gives the texture a clip of its file.
        FbxSurfaceLambert* paint = fbx_file_test::AddPaintedBox(scene);
        FbxFileTexture* wood = FbxFileTexture::Create(scene, "Wood");
        wood->SetFileName(image.c_str());
        paint->Diffuse.ConnectSrcObject(wood);

        const int format = WriterFormat(*m.m, c.format);
        ASSERT_GE(format, 0);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|IncludeGrp|EmbedTexture", true);
        Giving giving;
        giving.answer = c.answer;
        giving.bytes = "given bytes";
        const std::string path = (folder / "boards.fbx").string();
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        if (c.callback) exporter->SetEmbeddedFileCallback(&giving);
        ASSERT_TRUE(exporter->Initialize(path.c_str(), format, &settings) && exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        if (c.callback) {
            ASSERT_EQ(giving.calls.size(), 1u);
            EXPECT_EQ(giving.calls[0].owner, "FbxVideo");
            EXPECT_EQ(giving.calls[0].name, image);
        }

        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_EQ(back->GetSrcObjectCount<FbxVideo>(), 1);
        const std::vector<uint8_t>& content = back->GetSrcObject<FbxVideo>(0)->GetContent();
        EXPECT_EQ(std::string(content.begin(), content.end()), c.carried);
    }
}

// Listeners of the export event see the caller's scene before the write
// changes it: an FBX 2011 file (FBX 7 layout) and an FBX 6 file both leave
// blend shapes out, yet the event finds the blend shape still savable.
TEST(WriterEmbeddedFiles, ThePreExportEventComesBeforeTheSceneIsPrepared) {
    for (const char* format : {"FBX ascii (*.fbx)", "FBX 6.0 ascii (*.fbx)"}) {
        SCOPED_TRACE(format);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = fbx_file_test::AddTriangleBox(scene)->GetMesh();
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
        mesh->AddDeformer(blend);
        std::vector<bool> savable;
        m.m->GetEventEmitter().AddHandler<FbxEventPreExport>(
            [&](const FbxEventPreExport&) { savable.push_back(blend->GetObjectFlags(FbxObject::eSavable)); });
        const int id = WriterFormat(*m.m, format);
        ASSERT_GE(id, 0);
        const std::string path = testing::TempDir() + "/pre_export_order.fbx";
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        exporter->SetFileExportVersion(std::strstr(format, "6.0") ? "FBX201000" : "FBX201100");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), id) && exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        EXPECT_EQ(savable, std::vector<bool>{true});
    }
}
