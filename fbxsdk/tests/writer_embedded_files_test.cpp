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
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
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

// A folder of the name under the test folder, holding "image.png" whose
// bytes are "image on disk".
std::filesystem::path ImageFolder(const char* name) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / name;
    std::filesystem::create_directories(folder);
    std::ofstream out((folder / "image.png").string(), std::ios::binary);
    out << "image on disk";
    return folder;
}

// A painted box whose diffuse colour takes the file texture "Wood" of the
// image.
FbxScene* TexturedBoards(FbxManager* m, const std::string& image) {
    FbxScene* scene = FbxScene::Create(m, "boards");
    FbxSurfaceLambert* paint = fbx_file_test::AddPaintedBox(scene);
    FbxFileTexture* wood = FbxFileTexture::Create(scene, "Wood");
    wood->SetFileName(image.c_str());
    paint->Diffuse.ConnectSrcObject(wood);
    return scene;
}

}  // namespace

// A textured board whose image is on disk, exported with
// embedding on: the callback is told the clip's class and file and its
// answer decides what the file carries (its bytes, the image's own, or
// nothing).
TEST(WriterEmbeddedFiles, TheExporterAsksTheCallbackForEveryEmbeddedFile) {
    const std::filesystem::path folder = ImageFolder("embedded_write_callback");
    const std::string image = (folder / "image.png").string();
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
        // The write gives the texture a clip of its file.
        FbxScene* scene = TexturedBoards(m.m, image);

        const int format = WriterFormat(*m.m, c.format);
        ASSERT_GE(format, 0);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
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

// An FBX 6 writer takes a callback into the file it has open: one handed
// to it before its file is created is not kept, and the write then embeds
// the image from disk.
TEST(WriterEmbeddedFiles, AnFbx6WriterTakesTheCallbackOnlyIntoAnOpenFile) {
    const std::filesystem::path folder = ImageFolder("embedded_write_open_file");
    const std::string image = (folder / "image.png").string();
    for (bool open_first : {false, true}) {
        SCOPED_TRACE(open_first ? "file open" : "before the file");
        Manager m;
        FbxScene* scene = TexturedBoards(m.m, image);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        Giving giving;
        giving.bytes = "given bytes";
        const std::string path = (folder / "boards.fbx").string();
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status);
        writer.SetIOSettings(&settings);
        if (!open_first) writer.SetEmbeddedFileCallback(&giving);
        ASSERT_TRUE(writer.FileCreate(path.c_str())) << status.GetErrorString();
        if (open_first) writer.SetEmbeddedFileCallback(&giving);
        writer.GetWriteOptions();
        ASSERT_TRUE(writer.Write(scene)) << status.GetErrorString();
        writer.SetEmbeddedFileCallback(nullptr);
        ASSERT_TRUE(writer.FileClose());
        EXPECT_EQ(giving.calls.size(), open_first ? 1u : 0u);

        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_EQ(back->GetSrcObjectCount<FbxVideo>(), 1);
        const std::vector<uint8_t>& content = back->GetSrcObject<FbxVideo>(0)->GetContent();
        EXPECT_EQ(std::string(content.begin(), content.end()), open_first ? "given bytes" : "image on disk");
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

namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

FbxVideo* VideoNamed(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<FbxVideo>(); i++)
        if (!std::strcmp(scene->GetSrcObject<FbxVideo>(i)->GetName(), name)) return scene->GetSrcObject<FbxVideo>(i);
    return nullptr;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Two clips of one image carry its bytes once, and the clip after the first
// reads back naming the file the first was extracted to; an FBX 7 image
// sequence is embedded only through the caller's callback.
TEST(WriterEmbeddedFiles, EachFileIsEmbeddedOnceAndImageSequencesOnlyThroughTheCallback) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "embedded_once";
    fs::create_directories(folder);
    const std::string image = (folder / "wood.png").string(), frames = (folder / "frames_001.png").string();
    std::ofstream(image, std::ios::binary) << "image on disk";
    std::ofstream(frames, std::ios::binary) << "first frame";
    struct Case {
        const char* format;
        bool callback;
        bool sequence_embedded;
    };
    const Case cases[] = {{"FBX binary (*.fbx)", false, false},
                          {"FBX binary (*.fbx)", true, true},
                          {"FBX 6.0 binary (*.fbx)", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.callback ? " with callback" : ""));
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "clips");
        for (const char* name : {"First", "Second"}) FbxVideo::Create(scene, name)->SetFileName(image.c_str());
        FbxVideo* sequence = FbxVideo::Create(scene, "Sequence");
        sequence->SetFileName(frames.c_str());
        sequence->ImageSequence.Set(true);

        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        Giving giving;
        giving.answer = FbxEmbeddedFileCallback::eWriteFile;
        const std::string path = (folder / "clips.fbx").string();
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        if (c.callback) exporter->SetEmbeddedFileCallback(&giving);
        ASSERT_TRUE(exporter->Initialize(path.c_str(), WriterFormat(*m.m, c.format), &settings) &&
                    exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        // The callback is asked once per file.
        if (c.callback) {
            EXPECT_EQ(giving.calls.size(), 2u);
        }
        const std::string written = FileBytes(path);
        EXPECT_EQ(Occurrences(written, "image on disk"), 1u);
        EXPECT_EQ(Occurrences(written, "first frame"), c.sequence_embedded ? 1u : 0u);

        fs::remove_all(folder / "clips.fbm");
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxVideo* first = VideoNamed(back, "First");
        FbxVideo* second = VideoNamed(back, "Second");
        ASSERT_TRUE(first && second);
        EXPECT_NE(std::string(first->GetFileName().Buffer()), image);
        EXPECT_STREQ(second->GetFileName().Buffer(), first->GetFileName().Buffer());
        EXPECT_EQ(FileBytes(second->GetFileName().Buffer()), "image on disk");
        ASSERT_NE(VideoNamed(back, "Sequence"), nullptr);
        EXPECT_EQ(VideoNamed(back, "Sequence")->GetContent().empty(), !c.sequence_embedded);
    }
}
