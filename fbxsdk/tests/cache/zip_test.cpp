// The zip reader: an archive holding an FBX file is extracted and imported;
// overlapping, bombing and climbing entries are refused as the zip mount
// refuses them, with nothing written outside the folder.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/obj/fbxreaderobj.h"
#include "fbxsdk/fileio/zip/fbxreaderzip.h"
#include "fbxsdk/tests/cache/cache_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using cache_test::TempDir;
using fbx_file_test::Manager;

namespace {

// Writes an archive of (name, bytes) entries with minizip, deflated.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, bytes.data(), unsigned(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

std::string FbxBytes(FbxManager* m, const std::string& path) {
    FbxScene* scene = FbxScene::Create(m, "zipped");
    FbxNode* node = FbxNode::Create(scene, "FromZip");
    scene->GetRootNode()->AddChild(node);
    FbxIOPluginRegistry* registry = m->GetIOPluginRegistry();
    FbxRegisterFbx7Writer(*registry);
    std::unique_ptr<FbxWriter> writer(registry->CreateWriter(*m, nullptr, registry->FindWriterByExtension("fbx")));
    EXPECT_TRUE(writer && writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose());
    scene->Destroy();
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    int c;
    while (f && (c = std::fgetc(f)) != EOF) bytes += char(c);
    if (f) std::fclose(f);
    return bytes;
}

std::unique_ptr<FbxReader> ZipReader(FbxManager* m) {
    FbxIOPluginRegistry* registry = m->GetIOPluginRegistry();
    FbxRegisterFbx7Reader(*registry);
    FbxRegisterZipReader(*registry);
    const int id = registry->FindReaderByExtension("zip");
    EXPECT_GE(id, 0);
    EXPECT_STREQ(registry->GetReaderFormatDescription(id), "(*.zip)");
    return std::unique_ptr<FbxReader>(registry->CreateReader(*m, nullptr, id));
}

TEST(ZipReader, ImportsTheFirstFileAReaderClaims) {
    TempDir dir;
    Manager mgr;
    const std::string fbx = FbxBytes(mgr.m, dir / "scene.fbx");
    const std::string zip = dir / "bundle.zip";
    // The FBX file sits in a folder that has no entry of its own.
    WriteZip(zip, {{"notes.txt", "read me\n"}, {"sub/scene.fbx", fbx}});
    FbxReaderZip reader(*mgr.m, 0, (dir / "out").c_str());
    std::unique_ptr<FbxReader> registered = ZipReader(mgr.m);
    ASSERT_NE(registered, nullptr);
    EXPECT_FALSE(reader.Read(FbxScene::Create(mgr.m, "s")));
    EXPECT_STREQ(reader.GetStatus().GetErrorString(), "Cannot access file content");
    ASSERT_TRUE(reader.FileOpen(zip.c_str())) << reader.GetStatus().GetErrorString();
    EXPECT_TRUE(reader.IsFileOpen());
    EXPECT_EQ(reader.GetContentName(), dir / "out/sub/scene.fbx");
    EXPECT_TRUE(std::filesystem::exists(dir / "out/notes.txt"));
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(reader.GetStatus().GetErrorString(), "Invalid document handle");
    FbxScene* scene = FbxScene::Create(mgr.m, "imported");
    ASSERT_TRUE(reader.Read(scene)) << reader.GetStatus().GetErrorString();
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    EXPECT_STREQ(scene->GetRootNode()->GetChild(0)->GetName(), "FromZip");
    EXPECT_TRUE(reader.FileClose());
    EXPECT_TRUE(reader.FileClose());
    EXPECT_FALSE(reader.IsFileOpen());

    // Through the registry, without a folder: a folder of its own.
    ASSERT_TRUE(registered->FileOpen(zip.c_str()));
    FbxScene* again = FbxScene::Create(mgr.m, "again");
    ASSERT_TRUE(registered->Read(again));
    const std::string content = static_cast<FbxReaderZip*>(registered.get())->GetContentName();
    EXPECT_NE(content.find("cindrova-zip-"), std::string::npos);
    std::filesystem::remove_all(std::filesystem::path(content).parent_path().parent_path());
}

TEST(ZipReader, ArchiveWithoutContentOfAKnownFormatIsRefused) {
    TempDir dir;
    Manager mgr;
    WriteZip(dir / "text.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    FbxReaderZip reader(*mgr.m, 0, (dir / "out").c_str());
    ZipReader(mgr.m);
    EXPECT_FALSE(reader.FileOpen((dir / "text.zip").c_str()));
    EXPECT_STREQ(reader.GetStatus().GetErrorString(), "Unsupported file content");
}

TEST(ZipReader, OverlappingBombingAndClimbingEntriesAreRefused) {
    for (const char* name : {"bomb.zip", "overlap.zip", "climb.zip", "wave.pc2"}) {
        TempDir dir;
        Manager mgr;
        FbxReaderZip reader(*mgr.m, 0, (dir / "out").c_str());
        ZipReader(mgr.m);
        const std::string path = fbx_file_test::Data((std::string("cache/") + name).c_str());
        EXPECT_FALSE(reader.FileOpen(path.c_str())) << name;
        EXPECT_EQ(reader.GetStatus().GetCode(), FbxStatus::eInvalidFile) << name;
        EXPECT_STREQ(reader.GetStatus().GetErrorString(), "Error while accessing Zip file content") << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "escaped.txt")) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "out/zeros.bin")) << name;
    }
}

TEST(ZipReader, ExtractorNamesWhyItRefusedAnArchive) {
    const std::pair<const char*, const char*> cases[] = {
        {"bomb.zip", "entry 'zeros.bin' expands too far"},
        {"overlap.zip", "overlaps"},
        {"climb.zip", "entry '../escaped.txt' names a place outside the folder"},
    };
    for (const auto& [name, why] : cases) {
        TempDir dir;
        FbxZipExtractor x(dir / "out");
        EXPECT_FALSE(x.Extract(fbx_file_test::Data((std::string("cache/") + name).c_str()).c_str())) << name;
        EXPECT_NE(x.GetError().find(why), std::string::npos) << name << ": " << x.GetError();
    }
}

// Through an importer: the archive goes into the importer's extraction
// folder, and the content is read with the manager's settings, not the
// importer's.
TEST(ZipReader, ImporterGivesItsFolderAndSettingsToTheContent) {
    TempDir dir;
    Manager mgr;
    FbxIOPluginRegistry* registry = mgr.m->GetIOPluginRegistry();
    FbxRegisterObjReader(*registry);
    FbxRegisterZipReader(*registry);
    const std::string zip = dir / "bundle.zip";
    WriteZip(zip, {{"readme.txt", "x\n"}, {"model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}});
    for (const bool reference : {true, false}) {
        SCOPED_TRACE(reference);
        const std::string folder = dir / (reference ? "with" : "without");
        FbxImporter* importer = FbxImporter::Create(mgr.m, "");
        importer->SetEmbeddingExtractionFolder(folder.c_str());
        EXPECT_EQ(std::string(importer->GetEmbeddingExtractionFolder()), folder);
        FbxIOSettings settings, managers;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", !reference);
        managers.SetBoolProp("Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", reference);
        mgr.m->SetIOSettings(&managers);
        ASSERT_TRUE(importer->Initialize(zip.c_str(), -1, &settings)) << importer->GetStatus().GetErrorString();
        FbxScene* scene = FbxScene::Create(mgr.m, "imported");
        ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
        EXPECT_TRUE(std::filesystem::exists(folder + "/model.obj"));
        ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
        EXPECT_EQ(std::string(scene->GetRootNode()->GetChild(0)->GetName()) == "model_root", reference);
        importer->Destroy();
        mgr.m->SetIOSettings(nullptr);
    }
    FbxImporter* importer = FbxImporter::Create(mgr.m, "");
    importer->SetEmbeddingExtractionFolder(nullptr);
    EXPECT_STREQ(importer->GetEmbeddingExtractionFolder(), "");
    importer->Destroy();
}

// The content is imported by an importer of its own whose extraction folder
// is the archive's: an archive inside the archive is extracted beside it.
TEST(ZipReader, ContentExtractsIntoTheArchivesFolder) {
    TempDir dir;
    Manager mgr;
    FbxRegisterObjReader(*mgr.m->GetIOPluginRegistry());
    std::unique_ptr<FbxReader> registered = ZipReader(mgr.m);
    const std::string inner = dir / "inner.zip", outer = dir / "outer.zip";
    WriteZip(inner, {{"model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}});
    WriteZip(outer, {{"inner.zip", fbx_file_test::FileText(inner)}});
    FbxReaderZip reader(*mgr.m, 0, (dir / "out").c_str());
    ASSERT_TRUE(reader.FileOpen(outer.c_str())) << reader.GetStatus().GetErrorString();
    EXPECT_EQ(reader.GetContentName(), dir / "out/inner.zip");
    FbxScene* scene = FbxScene::Create(mgr.m, "imported");
    ASSERT_TRUE(reader.Read(scene)) << reader.GetStatus().GetErrorString();
    EXPECT_TRUE(std::filesystem::exists(dir / "out/model.obj"));
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    EXPECT_TRUE(reader.FileClose());
}

TEST(ZipReader, ReaderFormatIsDetectedByTheLastExtension) {
    Manager mgr;
    FbxIOPluginRegistry* registry = mgr.m->GetIOPluginRegistry();
    FbxRegisterObjReader(*registry);
    FbxRegisterZipReader(*registry);
    const int obj = registry->FindReaderByExtension("obj"), zip = registry->FindReaderByExtension("zip");
    ASSERT_GE(obj, 0);
    const std::pair<const char*, int> cases[] = {
        {"a/b.c/Model.OBJ", obj}, {"bundle.tar.zip", zip}, {"noextension", -1},
        {"x.unknownformat", -1},  {"folder.zip/file", -1}, {nullptr, -1},
    };
    for (const auto& [name, expected] : cases) {
        int id = -1;
        const bool found = registry->DetectReaderFileFormat(name, id);
        EXPECT_EQ(found, expected >= 0) << (name ? name : "null");
        if (found) {
            EXPECT_EQ(id, expected) << name;
        }
    }
}

}  // namespace
