// The FBX 6 writer as the exporter drives it: the registry's three formats
// and their file modes, the document write with its sub-documents, the
// lists it keeps for the sections, the scene given back as it was, and
// FBX 6 files that read back as they were written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "anim_test_helpers.h"
#include "fbx_file_test_helpers.h"
#include "fbxsdk/core/fbxprogress.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxmodelio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx7.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/fileio/fbxio.h"
#include "scene_dump_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Data;
using fbx_file_test::ReadScene;

namespace {

struct Manager {
    FbxManager* m = FbxManager::Create();
    ~Manager() { m->Destroy(); }
};

std::string Temp(const std::string& name) { return testing::TempDir() + "/" + name; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> WriteInMemory(FbxWriterFbx6& writer, FbxDocument* document, FbxStatus& status) {
    if (!writer.FileCreateInMemory() || !writer.Write(document) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return {};
    }
    return writer.TakeMemoryFile();
}

// Every progress step reports a write error into the status.
void ReportDiskFullOnProgress(FbxProgress& progress, FbxStatus& status) {
    progress.SetProgressCallback(
        [](void* args, float, const char*) {
            static_cast<FbxStatus*>(args)->SetCode(FbxStatus::eFailure, "disk full");
            return true;
        },
        &status);
}

std::string AsciiOf(FbxManager& m, FbxDocument* document, const char* version = nullptr) {
    FbxStatus status;
    FbxWriterFbx6 writer(m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    if (version) writer.SetExportVersionString(version);
    const std::vector<uint8_t> bytes = WriteInMemory(writer, document, status);
    return std::string(bytes.begin(), bytes.end());
}

TEST(WriterFbx6Registry, TheThreeFormatsGiveTheirFileModes) {
    Manager m;
    FbxIOPluginRegistry* registry = m.m->GetIOPluginRegistry();
    const struct {
        const char* description;
        int mode;
        bool binary;
    } cases[] = {{"FBX 6.0 binary (*.fbx)", FbxWriterFbx6::eBINARY, true},
                 {"FBX 6.0 ascii (*.fbx)", FbxWriterFbx6::eASCII, false},
                 {"FBX 6.0 encrypted (*.fbx)", FbxWriterFbx6::eENCRYPTED, true}};
    for (const auto& c : cases) {
        int id = -1;
        for (int i = 0; i < registry->GetWriterFormatCount(); i++)
            if (!std::strcmp(registry->GetWriterFormatDescription(i), c.description)) id = i;
        ASSERT_GE(id, 0) << c.description;
        std::unique_ptr<FbxWriter> writer(registry->CreateWriter(*m.m, nullptr, id));
        auto* six = dynamic_cast<FbxWriterFbx6*>(writer.get());
        ASSERT_NE(six, nullptr) << c.description;
        EXPECT_EQ(six->GetFileMode(), c.mode) << c.description;
        EXPECT_TRUE(six->SupportsStreams());
        EXPECT_FALSE(six->IsFileOpen());
        // Every file is an FBX 6.1 file, whatever version string is asked.
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxIOSettings settings;
        settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "secret");
        six->SetIOSettings(&settings);
        six->SetExportVersionString("FBX200611");
        const std::vector<uint8_t> bytes = WriteInMemory(*six, scene, six->GetStatus());
        ASSERT_GT(bytes.size(), 27u);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.rfind("Kaydara FBX Binary", 0) == 0, c.binary) << c.description;
        if (c.binary) {
            uint32_t version = 0;
            std::memcpy(&version, bytes.data() + 23, 4);
            EXPECT_EQ(version, 6100u) << c.description;
        } else {
            EXPECT_TRUE(Has(text, "FBXVersion: 6100")) << c.description;
            EXPECT_TRUE(Has(text, "; Object definitions"));
        }
    }
}

TEST(WriterFbx6Registry, TheExporterWritesThroughTheFbx6Writer) {
    Manager m;
    FbxIOPluginRegistry* registry = m.m->GetIOPluginRegistry();
    int ascii = -1;
    for (int i = 0; i < registry->GetWriterFormatCount(); i++)
        if (!std::strcmp(registry->GetWriterFormatDescription(i), "FBX 6.0 ascii (*.fbx)")) ascii = i;
    ASSERT_GE(ascii, 0);
    FbxScene* scene = FbxScene::Create(m.m, "");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    const std::string path = Temp("exported_fbx6");
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    exporter->SetFileExportVersion("FBX200611");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), ascii)) << exporter->GetStatus().GetErrorString();
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();
    EXPECT_EQ(exporter->GetFileHeaderInfo()->mFileVersion, 6100);
    exporter->Destroy();
    // A path without ".fbx" is written as given.
    const std::string text = fbx_file_test::FileText(path);
    EXPECT_TRUE(Has(text, "FBXVersion: 6100"));
    EXPECT_TRUE(Has(text, "Model: \"Model::Cube\""));
}

TEST(WriterFbx6Registry, OtherFormatIndicesMakeNoFbx6Writer) {
    Manager m;
    FbxIOPluginRegistry* registry = m.m->GetIOPluginRegistry();
    int first = -1;
    for (int i = 0; i < registry->GetWriterFormatCount(); i++)
        if (!std::strcmp(registry->GetWriterFormatDescription(i), "FBX 6.0 binary (*.fbx)")) first = i;
    ASSERT_GE(first, 0);
    const char** versions = registry->GetWritableVersions(first);
    ASSERT_NE(versions, nullptr);
    EXPECT_STREQ(versions[0], "FBX201000");
    EXPECT_STREQ(versions[1], "FBX200900");
    EXPECT_STREQ(versions[2], "FBX200611");
    EXPECT_EQ(versions[3], nullptr);
    std::unique_ptr<FbxWriter> next(registry->CreateWriter(*m.m, nullptr, first + 3));
    EXPECT_EQ(dynamic_cast<FbxWriterFbx6*>(next.get()), nullptr);
}

TEST(WriterFbx6, FilesAndDocumentsThatAreMissingAreRefused) {
    Manager m;
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    EXPECT_FALSE(writer.CloseFile());
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
    status.Clear();
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* node = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(node);
    EXPECT_FALSE(writer.WriteSections(scene));
    EXPECT_STREQ(status.GetErrorString(), "File not created");
    EXPECT_STREQ(node->GetName(), "Cube");
    status.Clear();
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_STREQ(status.GetErrorString(), "Invalid document handle");
}

// A write error met while the objects are written (here one the progress
// reports into the writer's status) ends the write there.
TEST(WriterFbx6, AnErrorInTheObjectsEndsTheWriteAsOutOfDiskSpace) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* node = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(node);
    FbxAnimStack::Create(scene, "Walk");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    FbxProgress progress;
    ReportDiskFullOnProgress(progress, status);
    writer.SetProgressHandler(&progress);
    const std::string path = Temp("full_disk.fbx");
    std::ofstream(path) << "before";
    ASSERT_TRUE(writer.CreateFile(path.c_str()));
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorString(), "Out of disk space");
    writer.CloseFile();
    // The file that was there stays.
    EXPECT_EQ(fbx_file_test::FileText(path), "before");
    // The scene is given back all the same.
    EXPECT_TRUE(scene->GetSrcObject<FbxAnimStack>(0)->GetObjectFlags(FbxObject::eSavable));
    EXPECT_STREQ(node->GetName(), "Cube");
}

// A write that fails still sums the file up: the summary follows the
// sections whatever their answer.
TEST(WriterFbx6, AFailedWriteStillWritesTheSummary) {
    Manager m;
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eBINARY, 0, status);
    FbxProgress progress;
    ReportDiskFullOnProgress(progress, status);
    writer.SetProgressHandler(&progress);
    FbxScene* scene = FbxScene::Create(m.m, "");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    ASSERT_TRUE(writer.FileCreateInMemory());
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorString(), "Out of disk space");
    writer.FileClose();
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    EXPECT_TRUE(Has(std::string(bytes.begin(), bytes.end()), "Summary"));
}

// The "Version5" block of an ASCII file is led by its three comment lines.
TEST(WriterFbx6, TheVersion5SettingsHaveTheirBanner) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    const std::string text = AsciiOf(*m.m, scene);
    const std::string banner = ";Version 5 settings\n;" + std::string(66, '-') + "\n\nVersion5:  {";
    EXPECT_TRUE(Has(text, "\n" + banner)) << text;
    EXPECT_FALSE(Has(text, "; Version 5 settings"));
}

// Written into a record writer of the caller's: the records go there, the
// writer's own file is neither made nor closed, and no summary is written.
TEST(WriterFbx6, SectionsGoIntoTheCallersRecordWriter) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eBINARY, 0, status);
    anim_test::MemoryFile out;
    FbxFileLayer layer;
    layer.AttachFile(&out.file);
    {
        // The record writer hands its records on when it goes.
        FbxIOBinaryWriter records(layer, 6100);
        records.WriteHeader();
        EXPECT_TRUE(writer.WriteSections(scene, &records)) << status.GetErrorString();
        records.NullRecord();
    }
    EXPECT_FALSE(writer.IsFileOpen());
    const std::vector<uint8_t> bytes = out.Take();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(Has(text, "Cube"));
    EXPECT_TRUE(Has(text, "Connections"));
    EXPECT_FALSE(Has(text, "Summary"));
    // The writer's own binary file sums its content up.
    const std::vector<uint8_t> own = WriteInMemory(writer, scene, status);
    EXPECT_TRUE(Has(std::string(own.begin(), own.end()), "Summary"));
}

TEST(WriterFbx6, AnEmptyVersionStringWritesTheNewestFbx6Version) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    WriteInMemory(writer, scene, status);
    EXPECT_EQ(writer.GetExportVersionString(), "FBX201000");
    EXPECT_FALSE(writer.UsesTemplates());
    EXPECT_FALSE(writer.UsesVersion7Layout());
    EXPECT_EQ(writer.GetScene(), scene);
}

TEST(WriterFbx6, TheVersion7VariantWritesTemplatesAndProperties70) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* node = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(node);
    node->LclTranslation.Set(FbxDouble3(1, 2, 3));
    // Attributes kept inside their models: a light twice, a null.
    for (const char* name : {"Lamp", "Spot"}) {
        FbxNode* holder = FbxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(holder);
        holder->SetNodeAttribute(FbxLight::Create(scene, name));
    }
    node->SetNodeAttribute(FbxNull::Create(scene, "CubeNull"));
    scene->GetGlobalSettings().SetAmbientColor(FbxColor(0.25, 0.5, 0.75));
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    writer.SetExportVersionString("FBX200900v7");
    const std::vector<uint8_t> bytes = WriteInMemory(writer, scene, status);
    const std::string text(bytes.begin(), bytes.end());
    // The records of either properties block are "Property" fields.
    EXPECT_TRUE(Has(text, "Property: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\", 1, 2, 3")) << text;
    EXPECT_FALSE(std::regex_search(text, std::regex("\n\t+P: ")));
    const std::string path = Temp("version7_variant.fbx");
    std::ofstream(path, std::ios::binary) << text;
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_NE(back->FindNodeByName("Cube"), nullptr);
    EXPECT_EQ(back->FindNodeByName("Cube")->LclTranslation.Get(), FbxDouble3(1, 2, 3));
    EXPECT_DOUBLE_EQ(back->GetGlobalSettings().GetAmbientColor().mGreen, 0.5);
    ASSERT_NE(back->FindNodeByName("Lamp"), nullptr);
    EXPECT_NE(FbxCast<FbxLight>(back->FindNodeByName("Lamp")->GetNodeAttribute()), nullptr);
    EXPECT_TRUE(writer.UsesTemplates());
    EXPECT_TRUE(writer.UsesVersion7Layout());
    EXPECT_TRUE(Has(text, "FBXVersion: 6100"));
    EXPECT_TRUE(Has(text, "PropertyTemplate: \"FbxNode\""));
    // The templates of the attributes the models hold follow the node's,
    // one a class, their records marked as attributes'.
    const size_t node_template = text.find("PropertyTemplate: \"FbxNode\"");
    const size_t light_template = text.find("PropertyTemplate: \"FbxLight\"");
    ASSERT_NE(light_template, std::string::npos) << text;
    EXPECT_GT(light_template, node_template);
    EXPECT_EQ(text.find("PropertyTemplate: \"FbxLight\"", light_template + 1), std::string::npos);
    EXPECT_NE(text.find("PropertyTemplate: \"FbxNull\""), std::string::npos);
    // Every kind the definitions list has its template, the settings too.
    EXPECT_NE(text.find("PropertyTemplate: \"FbxGlobalSettings\""), std::string::npos);
    const size_t intensity = text.find("Property: \"Intensity\"", light_template);
    ASSERT_NE(intensity, std::string::npos);
    EXPECT_NE(text.substr(intensity, text.find('\n', intensity) - intensity).find("\"AN\""), std::string::npos)
        << text.substr(intensity, 120);
    EXPECT_TRUE(Has(text, "Properties70:"));
    EXPECT_FALSE(Has(text, "Properties60:"));
    // Named objects, as in every FBX 6 file.
    EXPECT_TRUE(Has(text, "Model: \"Model::Cube\""));
    const std::string plain = AsciiOf(*m.m, scene, "FBX200900");
    EXPECT_TRUE(Has(plain, "Properties60:"));
    EXPECT_FALSE(Has(plain, "PropertyTemplate"));
}

// Every node of a document is a model; a scene's root never is, and a
// sub-document is a block of its own at the head of the objects.
TEST(WriterFbx6, ModelsAreTheNodesOfTheDocumentButTheSceneRoot) {
    Manager m;
    FbxDocument* library = FbxDocument::Create(m.m, "Library");
    for (const char* name : {"Left", "Right"}) library->ConnectSrcObject(FbxNode::Create(m.m, name));
    const std::string text = AsciiOf(*m.m, library);
    EXPECT_TRUE(Has(text, "Model: \"Model::Left\"")) << text;
    EXPECT_TRUE(Has(text, "Model: \"Model::Right\""));

    FbxScene* empty = FbxScene::Create(m.m, "Empty");
    EXPECT_FALSE(std::regex_search(AsciiOf(*m.m, empty), std::regex("\n\tModel: ")));
    FbxScene* holder = FbxScene::Create(m.m, "Holder");
    holder->ConnectSrcObject(FbxDocument::Create(m.m, "Inner"));
    FbxNode* cube = FbxNode::Create(holder, "Cube");
    holder->GetRootNode()->AddChild(cube);
    const std::string nested = AsciiOf(*m.m, holder);
    const size_t document = nested.find("Document: \"Document::Inner\""), model = nested.find("Model: \"Model::Cube\"");
    ASSERT_NE(document, std::string::npos) << nested;
    ASSERT_NE(model, std::string::npos);
    EXPECT_LT(document, model);
}

// The objects of a scene come kind by kind: the models, then the generic
// nodes, the scene information, the poses, the selections, the materials,
// the deformers, the videos and the textures, and the settings last; the
// kinds without a writer of their own (display layers) follow those.
TEST(WriterFbx6, TheObjectsOfASceneComeKindByKind) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "Scene");
    FbxNode* cube = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(cube);
    FbxMesh* mesh = FbxMesh::Create(scene, "CubeMesh");
    mesh->InitControlPoints(3);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    cube->SetNodeAttribute(mesh);
    // Created in the reverse of the section's order, so that the source
    // order alone cannot give it.
    FbxDisplayLayer::Create(scene, "Layer");
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "Wood");
    texture->SetFileName("wood.png");
    FbxSkin* skin = FbxSkin::Create(scene, "Skin");
    FbxCluster* cluster = FbxCluster::Create(scene, "Cluster");
    cluster->SetLink(cube);
    skin->AddCluster(cluster);
    mesh->AddDeformer(skin);
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(scene, "Paint");
    phong->Diffuse.ConnectSrcObject(texture);
    cube->AddMaterial(phong);
    FbxSelectionSet::Create(scene, "Picked")->Add(cube);
    FbxPose* pose = FbxPose::Create(scene, "Bind");
    pose->SetIsBindPose(true);
    pose->Add(cube, FbxAMatrix());
    scene->SetDocumentInfo(FbxDocumentInfo::Create(scene, "Info"));
    FbxGenericNode::Create(scene, "Generic");
    const std::string text = AsciiOf(*m.m, scene);
    const size_t objects = text.find("\nObjects:  {");
    ASSERT_NE(objects, std::string::npos) << text;
    const char* order[] = {"\n\tModel: \"Model::Cube\"",
                           "\n\tGenericNode: \"GenericNode::Generic\"",
                           "\n\tSceneInfo: \"SceneInfo::GlobalInfo\"",
                           "\n\tPose: \"Pose::Bind\"",
                           "\n\tCollection: \"SelectionSet::Picked\"",
                           "\n\tMaterial: \"Material::Paint\"",
                           "\n\tDeformer: \"Deformer::Skin\"",
                           "\n\tVideo: ",
                           "\n\tTexture: \"Texture::Wood\"",
                           "\n\tGlobalSettings:  {",
                           "\n\tCollectionExclusive: \"DisplayLayer::Layer\""};
    size_t at = objects;
    for (const char* block : order) {
        const size_t next = text.find(block, objects);
        ASSERT_NE(next, std::string::npos) << block << "\n" << text;
        EXPECT_GT(next, at) << block << " comes too early\n" << text.substr(objects);
        at = next;
    }
}

// A property the scene itself feeds is an "EP" record, and is fed by the
// scene read back.
TEST(WriterFbx6, APropertyFedByTheSceneReadsBack) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "fed");
    FbxNode* holder = FbxNode::Create(scene, "Holder");
    scene->GetRootNode()->AddChild(holder);
    ASSERT_TRUE(holder->Visibility.ConnectSrcObject(scene));
    const std::string path = Temp("fed_fbx6.fbx");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    const std::string text = fbx_file_test::FileText(path);
    EXPECT_TRUE(Has(text, "Connect: \"EP\", \"Model::Scene\", \"Model::Holder\", \"Visibility\"")) << text;
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* read = back->FindNodeByName("Holder");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Visibility.GetSrcObjectCount(), 1);
    EXPECT_EQ(read->Visibility.GetSrcObject(0), back);
}

// The summary of a binary file, in its last extension section: the template
// marker, the counts and the takes the takes section writes, each with the
// scene's thumbnail.
TEST(WriterFbx6, TheSummaryCountsAndListsWhatTheFileHolds) {
    for (const char* marker : {"rig:~fbxexport~", "~fbxexport~2"}) {
        SCOPED_TRACE(marker);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxNode* node = FbxNode::Create(scene, marker);
        scene->GetRootNode()->AddChild(node);
        FbxCharacter::Create(scene, "Hero");
        for (const char* name : {"Default", "Walk", "Run"}) FbxAnimStack::Create(scene, name);
        FbxTakeInfo run;
        run.mName = "Run";
        run.mSelect = false;
        scene->SetTakeInfo(run);
        FbxThumbnail* thumbnail = FbxThumbnail::Create(scene, "");
        thumbnail->SetDataFormat(FbxThumbnail::eRGB_24);
        thumbnail->SetSize(FbxThumbnail::e64x64);
        std::vector<unsigned char> pixels((size_t)thumbnail->GetSizeInBytes(), 7);
        thumbnail->SetThumbnailImage(pixels.data());
        scene->GetDocumentInfo()->SetSceneThumbnail(thumbnail);

        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eBINARY, 0, status);
        const std::vector<uint8_t> bytes = WriteInMemory(writer, scene, status);
        const bool is_template = marker[0] == 'r';
        EXPECT_EQ(writer.GetIOSettings()->GetBoolProp("Export|AdvOptGrp|Fbx|Template", !is_template), is_template);
        FbxIO io;
        ASSERT_TRUE(io.ProjectOpenMemory(bytes.data(), bytes.size()));
        ASSERT_TRUE(io.ProjectOpenExtensionSection(io.ProjectGetExtensionSectionCount() - 1));
        bool found = false;
        std::vector<std::string> takes;
        int thumbnails = 0;
        FbxEachBlock(io, "Summary", [&](const std::string&) {
            found = true;
            EXPECT_EQ(io.FieldReadI("Template", -1), is_template ? 1 : 0);
            FbxEachBlock(io, "ContentCount", [&](const std::string&) {
                EXPECT_EQ(io.FieldReadI("Model", -1), 1);
                EXPECT_EQ(io.FieldReadI("Character", -1), 1);
                return true;
            });
            return FbxEachBlock(io, "Takes", [&](const std::string&) {
                return FbxEachBlock(io, "Take", [&](const std::string& name) {
                    takes.push_back(name);
                    thumbnails += io.FieldGetInstanceCount("Thumbnail");
                    return true;
                });
            });
        });
        EXPECT_TRUE(found);
        EXPECT_EQ(takes, std::vector<std::string>{"Walk"});
        EXPECT_EQ(thumbnails, 1);
    }
}

// A scene holding a document "Library" that holds a material and a document
// "Deep" with a texture.
struct NestedScene {
    FbxScene* scene;
    FbxDocument* library;
    FbxDocument* deep;
    FbxSurfacePhong* material;
    FbxFileTexture* texture;
    explicit NestedScene(FbxManager* m) {
        scene = FbxScene::Create(m, "Top");
        FbxNode* node = FbxNode::Create(scene, "Cube");
        scene->GetRootNode()->AddChild(node);
        library = FbxDocument::Create(m, "Library");
        scene->ConnectSrcObject(library);
        material = FbxSurfacePhong::Create(m, "Red");
        library->ConnectSrcObject(material);
        deep = FbxDocument::Create(m, "Deep");
        library->ConnectSrcObject(deep);
        texture = FbxFileTexture::Create(m, "Moss");
        deep->ConnectSrcObject(texture);
    }
};

TEST(WriterFbx6Documents, SubDocumentObjectsAreWrittenUnderTheirDocumentPath) {
    Manager m;
    NestedScene n(m.m);
    const std::string text = AsciiOf(*m.m, n.scene);
    EXPECT_TRUE(Has(text, "Material: \"Material::Library::Red\"")) << text;
    EXPECT_TRUE(Has(text, "Texture: \"Texture::Library::Deep::Moss\""));
    EXPECT_TRUE(Has(text, "Document: \"Document::Library\""));
    EXPECT_TRUE(Has(text, "Connect: \"OD\", \"Material::Library::Red\", \"Document::Library\""));
    EXPECT_TRUE(Has(text, "Connect: \"OD\", \"Texture::Library::Deep::Moss\", \"Document::Library::Deep\""));
    EXPECT_TRUE(Has(text, "Connect: \"OD\", \"Document::Library::Deep\", \"Document::Library\""));
    // Afterwards every object has its name back (without its name space)
    // and sits in its own document again.
    EXPECT_STREQ(n.material->GetName(), "Red");
    EXPECT_STREQ(n.texture->GetName(), "Moss");
    EXPECT_STREQ(n.deep->GetName(), "Deep");
    EXPECT_EQ(n.material->GetDocument(), n.library);
    EXPECT_EQ(n.texture->GetDocument(), n.deep);
    EXPECT_EQ(n.deep->GetDocument(), n.library);
    EXPECT_EQ(n.scene->GetSrcObjectCount<FbxSurfaceMaterial>(), 0);
    EXPECT_EQ(n.scene->GetSrcObjectCount<FbxTexture>(), 0);
}

TEST(WriterFbx6Documents, FlatteningRecordsEveryMovedObject) {
    Manager m;
    NestedScene n(m.m);
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    FbxWriterFbx6::MovedObjectList list;
    writer.FlattenDocuments(n.scene, list, true);
    // The deeper document's objects come first, then the document itself,
    // each with the document it came from.
    auto find = [&](const FbxObject* o) {
        for (int i = 0; i < list.GetCount(); i++)
            if (list.GetObject(i) == o) return i;
        return -1;
    };
    const int texture = find(n.texture), deep = find(n.deep), material = find(n.material);
    ASSERT_TRUE(texture >= 0 && deep >= 0 && material >= 0);
    EXPECT_LT(texture, deep);
    EXPECT_LT(deep, material);
    EXPECT_EQ(list.GetDocument(texture), n.deep);
    EXPECT_STREQ(list.GetOwnName(texture).Buffer(), "Moss");
    EXPECT_STREQ(list.GetFileName(texture).Buffer(), "Library::Deep::Moss");
    EXPECT_STREQ(list.GetFileName(deep).Buffer(), "Library::Deep");
    EXPECT_EQ(list.GetDocument(material), n.library);
    EXPECT_STREQ(list.GetFileName(material).Buffer(), "Library::Red");
    EXPECT_STREQ(n.material->GetName(), "Library::Red");
    EXPECT_EQ(n.material->GetDocument(), n.scene);
    writer.RestoreFlattenedDocuments(n.scene, list);
    EXPECT_EQ(n.material->GetDocument(), n.library);
    EXPECT_EQ(n.texture->GetDocument(), n.deep);
}

// Documents that hold each other, and an object the written document
// holds besides its own document's: the write ends and gives every link
// back.
TEST(WriterFbx6Documents, CyclesAndSharedObjectsAreGivenBack) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "Top");
    FbxDocument* a = FbxDocument::Create(m.m, "A");
    FbxDocument* b = FbxDocument::Create(m.m, "B");
    scene->ConnectSrcObject(a);
    a->ConnectSrcObject(b);
    b->ConnectSrcObject(a);
    FbxSurfacePhong* shared = FbxSurfacePhong::Create(m.m, "Shared");
    b->ConnectSrcObject(shared);
    scene->ConnectSrcObject(shared);
    const std::string text = AsciiOf(*m.m, scene);
    EXPECT_TRUE(Has(text, "Material::A::B::Shared")) << text;
    EXPECT_TRUE(scene->IsConnectedSrcObject(shared));
    EXPECT_TRUE(b->IsConnectedSrcObject(shared));
    EXPECT_TRUE(a->IsConnectedSrcObject(b));
    EXPECT_TRUE(b->IsConnectedSrcObject(a));
    EXPECT_TRUE(scene->IsConnectedSrcObject(a));
    EXPECT_FALSE(scene->IsConnectedSrcObject(b));
    EXPECT_STREQ(shared->GetName(), "Shared");
}

TEST(WriterFbx6Documents, ANestedDocumentReadsBack) {
    Manager m;
    NestedScene n(m.m);
    const std::string path = Temp("nested_fbx6.fbx");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eBINARY, 0, status);
    ASSERT_TRUE(writer.CreateFile(path.c_str()) && writer.Write(n.scene) && writer.CloseFile())
        << status.GetErrorString();
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_NE(back->FindNodeByName("Cube"), nullptr);
    FbxDocument* library = nullptr;
    for (int i = 0; i < back->GetSrcObjectCount<FbxDocument>(); i++)
        if (!std::strcmp(back->GetSrcObject<FbxDocument>(i)->GetName(), "Library"))
            library = back->GetSrcObject<FbxDocument>(i);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    EXPECT_STREQ(library->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "Red");
    ASSERT_EQ(library->GetSrcObjectCount<FbxDocument>(), 1);
    EXPECT_EQ(library->GetSrcObject<FbxDocument>(0)->GetSrcObjectCount<FbxTexture>(), 1);
}

TEST(WriterFbx6Lists, MovedObjectsChangeHandsWithTheirRecords) {
    Manager m;
    FbxObject* a = FbxObject::Create(m.m, "a");
    FbxDocument* d = FbxDocument::Create(m.m, "d");
    FbxWriterFbx6::MovedObjectList first, second;
    second.Add(a, d, "a", "d::a");
    second.Add(d, nullptr, "d", "d");
    first.Append(second);
    EXPECT_EQ(second.GetCount(), 0);
    ASSERT_EQ(first.GetCount(), 2);
    EXPECT_EQ(first.GetObject(0), a);
    EXPECT_EQ(first.GetDocument(0), d);
    EXPECT_STREQ(first.GetFileName(0).Buffer(), "d::a");
    EXPECT_EQ(first.GetDocument(1), nullptr);
}

TEST(WriterFbx6Lists, TheFirstReferenceNameOfAnObjectWins) {
    Manager m;
    FbxObject* a = FbxObject::Create(m.m, "a");
    FbxObject* b = FbxObject::Create(m.m, "b");
    FbxReferenceNameTable table;
    table.AddReference(a, "first");
    table.AddReference(a, "second");
    EXPECT_EQ(table.GetCount(), 2);
    FbxString name;
    EXPECT_TRUE(table.GetReferenceName(a, name));
    EXPECT_STREQ(name.Buffer(), "first");
    EXPECT_STREQ(table.GetReferenceName(a), "first");
    EXPECT_FALSE(table.GetReferenceName(b, name));
    EXPECT_EQ(table.GetReferenceName(b), nullptr);
}

TEST(WriterFbx6Lists, DefinitionsLeadWithModelsAndEndWithConstraints) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxConstraintPosition::Create(scene, "follow");
    FbxVideo::Create(scene, "clip");
    FbxFileTexture::Create(scene, "moss");
    FbxSurfacePhong::Create(scene, "red");
    FbxNode* node = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(node);
    // A mesh inside its model is not an object of its own; a curve is.
    node->SetNodeAttribute(FbxMesh::Create(scene, "box"));
    FbxNode* curve_node = FbxNode::Create(scene, "Curve");
    scene->GetRootNode()->AddChild(curve_node);
    curve_node->SetNodeAttribute(FbxNurbsCurve::Create(scene, "curve"));
    FbxNode* hidden = FbxNode::Create(scene, "Hidden");
    hidden->SetObjectFlags(FbxObject::eSavable, false);
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    FbxWriterFbx6::DefinitionsList list;
    writer.BuildDefinitionsList(scene, list);
    writer.MarkGenericTypes(list);
    std::vector<std::string> names;
    int models = 0, geometries = 0, total = 0;
    for (int i = 0; i < list.GetCount(); i++) {
        const FbxWriterFbx6::DefinitionsEntry& e = list.GetEntry(i);
        names.push_back(e.mName.Buffer());
        if (names.back() == "Model") models = e.mCount;
        if (names.back() == "Geometry") geometries = e.mCount;
        total += e.mCount;
        // Every kind here has a writer of its own but the scene information.
        EXPECT_EQ(e.mGeneric, names.back() == "SceneInfo") << e.mName.Buffer();
    }
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Model", "Material", "Texture", "Video"}));
    EXPECT_EQ(names.back(), "Constraint");
    EXPECT_EQ(models, 2);
    EXPECT_EQ(geometries, 1);
    EXPECT_EQ(list.GetTotalCount(), total);
}

TEST(WriterFbx6Lists, CharacterConstraintsCountAsCharactersWhileTheOptionIsOn) {
    for (bool characters : {true, false}) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxCharacter::Create(scene, "Hero");
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|Character", characters);
        writer.SetIOSettings(&settings);
        FbxWriterFbx6::DefinitionsList list;
        writer.BuildDefinitionsList(scene, list);
        bool character = false;
        for (int i = 0; i < list.GetCount(); i++)
            if (!std::strcmp(list.GetEntry(i).mName.Buffer(), "Character")) character = true;
        const char* own = FbxCharacter::ClassId.GetFbxFileTypeName(true);
        EXPECT_EQ(character, characters || (own && !std::strcmp(own, "Character"))) << characters;
    }
}

TEST(WriterFbx6Lists, MoveEntryPutsAnEntryAtItsPlaceOrAtTheEnd) {
    const struct {
        const char* name;
        int index;
        const char* order;
    } cases[] = {{"C", 0, "CAB"}, {"A", 1, "BAC"}, {"A", -1, "BCA"}, {"B", 7, "ACB"}, {"X", 0, "ABC"}};
    Manager m;
    for (const auto& c : cases) {
        FbxWriterFbx6::DefinitionsList list;
        for (const char* name : {"A", "B", "C"}) list.AddType(name, FbxObject::ClassId);
        list.AddType("", FbxObject::ClassId);
        list.MoveEntry(c.name, c.index);
        std::string order;
        for (int i = 0; i < list.GetCount(); i++) order += list.GetEntry(i).mName.Buffer();
        EXPECT_EQ(order, c.order) << c.name << " " << c.index;
        EXPECT_EQ(list.GetTotalCount(), 3);
    }
}

// A crate of two triangles wearing a Phong whose diffuse channel holds a
// file texture mapped through the mesh's named UV set, and whose specular
// channel holds a layered texture of two: written in an older version the
// textures go into texture elements of two layers.
FbxNode* AddQuadOfTwoTriangles(FbxScene* scene, const char* name);
FbxNode* AddTexturedCrate(FbxScene* scene) {
    FbxNode* node = AddQuadOfTwoTriangles(scene, "Crate");
    FbxMesh* mesh = node->GetMesh();
    FbxLayerElementUV* uv = mesh->CreateElementUV("crateUV");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 4; i++) uv->GetDirectArray().Add(FbxVector2(i & 1, i >> 1));
    FbxSurfacePhong* plank = FbxSurfacePhong::Create(scene, "plank");
    node->AddMaterial(plank);
    mesh->InitMaterialIndices(FbxLayerElement::eAllSame);
    FbxFileTexture* grain = FbxFileTexture::Create(scene, "grain");
    grain->SetFileName("/textures/grain.png");
    grain->UVSet.Set(FbxString("crateUV"));
    plank->FindProperty("DiffuseColor").ConnectSrcObject(grain);
    // A second texture on the channel, which no element takes: it stays on
    // the material, after the first.
    FbxFileTexture* knots = FbxFileTexture::Create(scene, "knots");
    knots->SetFileName("/textures/knots.png");
    plank->FindProperty("DiffuseColor").ConnectSrcObject(knots);
    FbxLayeredTexture* shine = FbxLayeredTexture::Create(scene, "shine");
    for (const char* name : {"gloss", "scratches"}) {
        FbxFileTexture* t = FbxFileTexture::Create(scene, name);
        t->SetFileName((std::string("/textures/") + name + ".png").c_str());
        shine->ConnectSrcObject(t);
    }
    plank->FindProperty("SpecularColor").ConnectSrcObject(shine);
    return node;
}

TEST(WriterFbx6Scene, TheWriteLeavesTheCallersSceneAsItWas) {
    // The rich scene has a stack without take info and one whose info has no
    // reference span, materials listed by index and a texture element in
    // direct mode that the node does not hold, and file textures without
    // videos; a light's gobo, a mesh no node uses and a textured crate are
    // added: all of it is put in the file's form while writing (the older
    // versions move the crate's textures into texture elements).
    const fbx_file_test::File_Layout layouts[] = {
        {"fbx6 2010", 1, "FBX201000", true},         {"fbx6 2009", 1, "FBX200900", true},
        {"fbx6 2006.11", 1, "FBX200611", true},      {"fbx6 2006.08", 1, "FBX200608", true},
        {"fbx6 2006.02", 1, "FBX200602_MB75", true}, {"fbx6 6.0", 1, "FBX60_MB60", true},
        {"fbx6 2005", 1, "FBX200508_MB70", true},    {"fbx6 v7", 1, "FBX200900v7", true},
        {"fbx6 binary", 0, "FBX201000", true},       {"fbx7 ascii", 1, "FBX201400", false},
        {"fbx7 binary", 0, "FBX201400", false}};
    for (const auto& l : layouts) {
        Manager m;
        FbxScene* scene = format_test::MakeRichScene(m.m);
        FbxNode* lamp = scene->FindNodeByName("Lamp");
        ASSERT_TRUE(lamp);
        lamp->GetLight()->FileName.Set("/gobos/leaves.png");
        AddTexturedCrate(scene);
        // A mesh no node uses keeps its material and texture elements.
        FbxMesh* spare = FbxMesh::Create(scene, "Spare");
        spare->InitControlPoints(3);
        if (!spare->GetLayer(0)) spare->CreateLayer();
        FbxLayerElementMaterial* spare_materials = FbxLayerElementMaterial::Create(spare, "");
        spare_materials->SetMappingMode(FbxLayerElement::eAllSame);
        spare_materials->GetIndexArray().Add(0);
        spare->GetLayer(0)->SetMaterials(spare_materials);
        FbxLayerElementTexture* spare_textures = FbxLayerElementTexture::Create(spare, "");
        spare_textures->SetMappingMode(FbxLayerElement::eAllSame);
        spare->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, spare_textures);
        // The take infos the older layouts add stay; the scene holds them
        // already.
        if (l.six) format_test::AddMissingTakeInfos(scene);
        // The write copies each node's pivots into its properties (the box's
        // post-rotation is given through its pivot set): they hold them
        // already.
        for (int i = 0; i < scene->GetNodeCount(); i++) FbxModelPropertiesFromPivotsAndLimits(*scene->GetNode(i));
        const int takes = scene->GetTakeInfoCount();
        const std::string before = format_test::DescribeScene(scene, true);
        std::string bytes[2];
        for (std::string& written : bytes) {
            const std::string path = Temp(std::string("leaves_") + (l.six ? "6" : "7") + l.version + ".fbx");
            FbxStatus status;
            const int mode = l.format ? FbxWriterFbx6::eASCII : FbxWriterFbx6::eBINARY;
            std::unique_ptr<FbxWriter> writer(
                l.six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m.m, nullptr, mode, 0, status))
                      : new FbxWriterFbx7(*m.m, nullptr, mode, 0, status));
            writer->SetExportVersionString(l.version);
            ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
                << l.name << ": " << status.GetErrorString();
            std::ifstream in(path, std::ios::binary);
            written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            EXPECT_EQ(format_test::FirstDifference(format_test::DescribeScene(scene, true), before), "") << l.name;
            EXPECT_EQ(scene->GetTakeInfoCount(), takes) << l.name;
            // The crate's textures read back on its material's channels.
            if (!l.six) continue;
            std::string error;
            FbxScene* back = ReadScene(m.m, path, &error);
            ASSERT_NE(back, nullptr) << l.name << ": " << error;
            FbxNode* crate = back->FindNodeByName("Crate");
            ASSERT_TRUE(crate && crate->GetSrcObjectCount<FbxSurfaceMaterial>() == 1) << l.name;
            FbxSurfaceMaterial* plank = crate->GetSrcObject<FbxSurfaceMaterial>(0);
            EXPECT_STREQ(plank->GetName(), "plank") << l.name;
            const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
            std::set<std::string> diffuse;
            for (int i = 0; i < plank->FindProperty("DiffuseColor").GetSrcObjectCount(textures); i++)
                diffuse.insert(plank->FindProperty("DiffuseColor").GetSrcObject(textures, i)->GetName());
            EXPECT_EQ(diffuse, (std::set<std::string>{"grain", "knots"})) << l.name;
            std::vector<std::string> shine;
            for (int i = 0; i < plank->FindProperty("SpecularColor").GetSrcObjectCount(textures); i++) {
                FbxObject* t = plank->FindProperty("SpecularColor").GetSrcObject(textures, i);
                if (auto* layered = FbxCast<FbxLayeredTexture>(t))
                    for (int k = 0; k < layered->GetSrcObjectCount<FbxTexture>(); k++)
                        shine.push_back(layered->GetSrcObject<FbxTexture>(k)->GetName());
                else
                    shine.push_back(t->GetName());
            }
            EXPECT_EQ(shine, (std::vector<std::string>{"gloss", "scratches"})) << l.name;
        }
        // What the write changed was given back whole: a second write says
        // the same, but for the time of writing (compared for FBX 6 ASCII
        // files only: FBX 7 files name the videos made anew by address).
        if (l.format && l.six) {
            for (std::string& written : bytes) {
                written = std::regex_replace(written, std::regex("CreationTime(Stamp: +\\{[^}]*\\}|: \"[^\"]*\")"), "");
                EXPECT_FALSE(Has(written, "CreationTime")) << l.name;
            }
            EXPECT_EQ(bytes[0], bytes[1]) << l.name;
            EXPECT_TRUE(Has(bytes[0], "Video: ")) << l.name;
        }
    }
}

TEST(WriterFbx6Scene, OlderVersionsLeaveOutWhatTheyCannotHold) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* node = FbxNode::Create(scene, "Cube");
    scene->GetRootNode()->AddChild(node);
    FbxProperty::Create(node, FbxLongLongDT(), "BigCount");
    FbxProperty::Create(node, FbxGetDataTypeFromEnum(eFbxDistance), "Reach");
    FbxProperty already = FbxProperty::Create(node, FbxLongLongDT(), "Kept");
    already.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    FbxAnimStack::Create(scene, "Walk");
    const struct {
        const char* version;
        bool integers, distances;
    } cases[] = {{"FBX201000", true, true},
                 {"FBX200900", false, true},
                 {"FBX200611", false, false},
                 {"FBX200900v7", true, true}};
    for (const auto& c : cases) {
        const std::string text = AsciiOf(*m.m, scene, c.version);
        EXPECT_EQ(Has(text, "\"BigCount\""), c.integers) << c.version;
        EXPECT_EQ(Has(text, "\"Reach\""), c.distances) << c.version;
        EXPECT_FALSE(Has(text, "\"Kept\"")) << c.version;
        // Animation goes into the takes, never into the objects.
        EXPECT_FALSE(Has(text, "AnimationStack")) << c.version;
        EXPECT_FALSE(node->FindProperty("BigCount").GetFlag(FbxPropertyFlags::eNotSavable)) << c.version;
        EXPECT_FALSE(node->FindProperty("Reach").GetFlag(FbxPropertyFlags::eNotSavable)) << c.version;
        EXPECT_TRUE(already.GetFlag(FbxPropertyFlags::eNotSavable)) << c.version;
        EXPECT_TRUE(scene->GetSrcObject<FbxAnimStack>(0)->GetObjectFlags(FbxObject::eSavable)) << c.version;
    }
}

TEST(WriterFbx6Scene, CachedEffectsAndTheCachesOnlyTheyUseAreLeftOut) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* smoke = FbxNode::Create(scene, "Smoke");
    scene->GetRootNode()->AddChild(smoke);
    FbxCachedEffect* effect = FbxCachedEffect::Create(scene, "SmokeEffect");
    smoke->SetNodeAttribute(effect);
    FbxCache* own = FbxCache::Create(scene, "OwnCache");
    effect->ConnectSrcObject(own);
    // A cache a deformer reads too stays in the file.
    FbxNode* body = fbx_file_test::AddTriangleBox(scene);
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "Wobble");
    body->GetMesh()->AddDeformer(deformer);
    FbxCache* shared = FbxCache::Create(scene, "SharedCache");
    deformer->SetCache(shared);
    FbxCachedEffect* other = FbxCachedEffect::Create(scene, "OtherEffect");
    other->ConnectSrcObject(shared);
    const std::string text = AsciiOf(*m.m, scene);
    // No record of the effects (the node still names its attribute).
    EXPECT_FALSE(Has(text, "\"NodeAttribute::SmokeEffect\", \"")) << text;
    EXPECT_FALSE(Has(text, "OtherEffect"));
    EXPECT_FALSE(Has(text, "OwnCache"));
    EXPECT_TRUE(Has(text, "SharedCache"));
    for (FbxObject* o : std::initializer_list<FbxObject*>{effect, other, own, shared})
        EXPECT_TRUE(o->GetObjectFlags(FbxObject::eSavable)) << o->GetName();
}

TEST(WriterFbx6Scene, LeafRollEffectorsAreLeftOut) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    auto effector = [&](const char* node_name, FbxMarker::EType type) {
        FbxNode* node = FbxNode::Create(scene, node_name);
        scene->GetRootNode()->AddChild(node);
        FbxMarker* marker = FbxMarker::Create(scene, "");
        marker->SetType(type);
        node->SetNodeAttribute(marker);
        return node;
    };
    FbxNode* roll = effector("Rig:LeafLeftArmRoll2", FbxMarker::eEffectorFK);
    FbxNode* hand = effector("Rig:LeftHand", FbxMarker::eEffectorFK);
    FbxNode* optical = effector("Rig:LeafRightLegRoll1", FbxMarker::eOptical);
    FbxMarker* lone = FbxMarker::Create(scene, "Lone");
    lone->SetType(FbxMarker::eEffectorFK);
    const std::string text = AsciiOf(*m.m, scene);
    EXPECT_FALSE(Has(text, "LeafLeftArmRoll2")) << text;
    EXPECT_TRUE(Has(text, "LeftHand"));
    // Only FK effectors are looked at.
    EXPECT_TRUE(Has(text, "LeafRightLegRoll1"));
    EXPECT_FALSE(Has(text, "Lone"));
    for (FbxObject* o : std::initializer_list<FbxObject*>{roll, roll->GetNodeAttribute(), hand,
                                                          hand->GetNodeAttribute(), optical, lone})
        EXPECT_TRUE(o->GetObjectFlags(FbxObject::eSavable)) << o->GetName();
}

TEST(WriterFbx6Scene, BlendShapeWeightsGoIntoShapePropertiesForTheWriteOnly) {
    // Two channels: "Raise" at 40, "Lean" at 75 with keys in the first
    // layer; the mesh has its own "Lean" property already. Without a stack
    // the weights are still written, without curves.
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxNode* node = fbx_file_test::AddTriangleBox(scene);
        FbxMesh* mesh = node->GetMesh();
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
        mesh->AddDeformer(blend);
        const char* names[] = {"Raise", "Lean"};
        const double weights[] = {40, 75};
        FbxBlendShapeChannel* channels[2];
        for (int k = 0; k < 2; k++) {
            channels[k] = FbxBlendShapeChannel::Create(scene, (std::string(names[k]) + "Channel").c_str());
            blend->AddBlendShapeChannel(channels[k]);
            FbxShape* shape = FbxShape::Create(scene, names[k]);
            shape->InitControlPoints(3);
            for (int i = 0; i < 3; i++)
                shape->SetControlPointAt(mesh->GetControlPointAt(i) + FbxVector4(0, k + 1, 0), i);
            channels[k]->AddTargetShape(shape);
            channels[k]->DeformPercent.Set(weights[k]);
        }
        FbxProperty own = FbxProperty::Create(mesh, FbxDoubleDT(), "Lean");
        own.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        own.Set(5.0);
        FbxAnimLayer* layer = nullptr;
        if (animated) {
            FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
            layer = FbxAnimLayer::Create(scene, "Base");
            stack->Add(layer);
            FbxAnimCurve* curve = mesh->GetShapeChannel(0, 1, layer, true);
            ASSERT_NE(curve, nullptr);
            curve->KeyModifyBegin();
            for (const auto& [t, v] : {std::pair<double, float>{0, 10}, {1, 90}}) {
                const int i = curve->KeyAdd(anim_test::Sec(t));
                curve->KeySet(i, anim_test::Sec(t), v);
            }
            curve->KeyModifyEnd();
        }
        const std::string text = AsciiOf(*m.m, scene);
        // The geometry's properties carry both weights.
        for (const char* weight :
             {"\"Raise\", \"Number\", \"A[^\"]*\", *40\\b", "\"Lean\", \"Number\", \"A[^\"]*\", *75\\b"})
            EXPECT_TRUE(std::regex_search(text, std::regex(std::string("Property: ") + weight))) << weight << text;

        // The caller's scene is as it was: no new property, the own one
        // with its value and without a curve, everything savable.
        EXPECT_FALSE(mesh->FindProperty("Raise").IsValid());
        ASSERT_TRUE(mesh->FindProperty("Lean").IsValid());
        EXPECT_EQ(mesh->FindProperty("Lean").Get<double>(), 5.0);
        if (layer) {
            EXPECT_EQ(mesh->FindProperty("Lean").GetCurveNode(layer), nullptr);
        }
        for (FbxObject* o : std::initializer_list<FbxObject*>{blend, channels[0], channels[1]})
            EXPECT_TRUE(o->GetObjectFlags(FbxObject::eSavable)) << o->GetName();
        if (layer) {
            EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimCurve>(), 1);
        }

        // Read back, the channels have their weights and the keys.
        const std::string path = Temp(std::string("shape_weights_") + (animated ? "a" : "s") + ".fbx");
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        FbxMesh* read = back ? fbx_file_test::FirstMesh(back) : nullptr;
        ASSERT_NE(read, nullptr) << error;
        auto* read_blend = FbxCast<FbxBlendShape>(read->GetDeformer(0, FbxDeformer::eBlendShape));
        ASSERT_TRUE(read_blend && read_blend->GetBlendShapeChannelCount() == 2);
        EXPECT_DOUBLE_EQ(read_blend->GetBlendShapeChannel(0)->DeformPercent.Get(), 40);
        if (animated) {
            FbxAnimLayer* read_layer = back->GetSrcObject<FbxAnimStack>(0)->GetLayer(0);
            FbxAnimCurve* keys = read->GetShapeChannel(0, 1, read_layer);
            ASSERT_NE(keys, nullptr);
            ASSERT_EQ(keys->KeyGetCount(), 2);
            EXPECT_FLOAT_EQ(keys->KeyGetValue(1), 90);
        } else {
            EXPECT_DOUBLE_EQ(read_blend->GetBlendShapeChannel(1)->DeformPercent.Get(), 75);
        }
    }
}

// A property of the mesh named like a shape but holding no weight (a text
// of the user's) is neither written as the weight nor taken by the read.
TEST(WriterFbx6Scene, AShapeNamedPropertyOfAnotherKindStaysTheUsers) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxMesh* mesh = fbx_file_test::AddTriangleBox(scene)->GetMesh();
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "SmileChannel");
    blend->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(scene, "Smile");
    shape->InitControlPoints(3);
    channel->AddTargetShape(shape);
    channel->DeformPercent.Set(30.0);
    FbxProperty note = FbxProperty::Create(mesh, FbxStringDT(), "Smile");
    note.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    note.Set(FbxString("wide"));
    const std::string path = Temp("shape_named_note.fbx");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    EXPECT_EQ(mesh->FindProperty("Smile").Get<FbxString>(), FbxString("wide"));
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    FbxMesh* read = back ? fbx_file_test::FirstMesh(back) : nullptr;
    ASSERT_NE(read, nullptr) << error;
    FbxProperty read_note = read->FindProperty("Smile");
    if (!read_note.IsValid() && read->GetNode()) read_note = read->GetNode()->FindProperty("Smile");
    ASSERT_TRUE(read_note.IsValid()) << fbx_file_test::FileText(path);
    EXPECT_EQ(read_note.Get<FbxString>(), FbxString("wide"));
}

TEST(WriterFbx6Scene, SpotAnglesAreWrittenUnderTheirOlderNames) {
    // A spot of inner angle 20 (keyed 10 -> 30) and outer angle 45: the
    // file names them "HotSpot" and "Cone angle" (the legacy versions hold
    // only those), the read gives them back, and the caller's light has
    // neither afterwards. FBX 2012 files name them so too.
    const struct {
        bool six;
        const char* version;
        bool legacy;
    } cases[] = {{true, "FBX201000", true},
                 {true, "FBX200900v7", false},
                 {false, "FBX201100", true},
                 {false, "FBX201200", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Manager m;
        const anim_test::TakeScene take = anim_test::MakeTakeScene(m.m, "Lamp");
        FbxLight* spot = FbxLight::Create(take.scene, "Spot");
        spot->LightType.Set(FbxLight::eSpot);
        spot->InnerAngle.Set(20.0);
        spot->OuterAngle.Set(45.0);
        take.node->SetNodeAttribute(spot);
        FbxAnimCurveNode* inner = spot->InnerAngle.GetCurveNode(take.layer, true);
        ASSERT_NE(inner, nullptr);
        FbxAnimCurve* keys = inner->CreateCurve(inner->GetName(), 0u);
        keys->KeyModifyBegin();
        for (const auto& [t, v] : {std::pair<double, float>{0, 10}, {1, 30}})
            keys->KeySet(keys->KeyAdd(anim_test::Sec(t)), anim_test::Sec(t), v);
        keys->KeyModifyEnd();
        const int curve_nodes = take.scene->GetSrcObjectCount<FbxAnimCurveNode>();

        FbxStatus status;
        std::unique_ptr<FbxWriter> writer(
            c.six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status))
                  : new FbxWriterFbx7(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status));
        writer->SetExportVersionString(c.version);
        const std::string path = Temp(std::string("spot_angles_") + c.version + ".fbx");
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(take.scene) && writer->FileClose())
            << status.GetErrorString();
        const std::string text = fbx_file_test::FileText(path);
        for (const char* angle : {"\"HotSpot\", \"Number\", (\"\", )?\"A[^\"]*\", *20\\b",
                                  "\"Cone angle\", \"Number\", (\"\", )?\"A[^\"]*\", *45\\b"})
            EXPECT_TRUE(std::regex_search(text, std::regex(angle))) << angle << text;
        // FBX 6 records of the legacy versions hold the older names only.
        if (c.six && c.legacy) {
            EXPECT_FALSE(Has(text, "Property: \"InnerAngle\""));
        }

        EXPECT_FALSE(spot->FindProperty("HotSpot").IsValid());
        EXPECT_FALSE(spot->FindProperty("Cone angle").IsValid());
        EXPECT_EQ(take.scene->GetSrcObjectCount<FbxAnimCurveNode>(), curve_nodes);
        EXPECT_EQ(keys->KeyGetCount(), 2);
        EXPECT_FALSE(spot->InnerAngle.GetFlag(FbxPropertyFlags::eNotSavable));

        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxLight* read = back->GetSrcObject<FbxLight>(0);
        ASSERT_NE(read, nullptr);
        // The legacy file has the inner angle only as "HotSpot"; the others
        // hold both, the version-7 layout in "Properties70" blocks.
        EXPECT_DOUBLE_EQ(read->InnerAngle.Get(), 20.0);
        EXPECT_DOUBLE_EQ(read->OuterAngle.Get(), 45.0);
        EXPECT_FALSE(read->FindProperty("HotSpot").IsValid());
        EXPECT_FALSE(read->FindProperty("Cone angle").IsValid());
        FbxAnimCurveNode* read_inner = read->InnerAngle.GetCurveNode(back->GetSrcObject<FbxAnimStack>(0)->GetLayer(0));
        ASSERT_NE(read_inner, nullptr);
        ASSERT_NE(read_inner->GetCurve(0), nullptr);
        EXPECT_EQ(read_inner->GetCurve(0)->KeyGetCount(), 2);
    }
}

TEST(WriterFbx6Takes, OnlyMaterialsWithKeysInTheLayerGetATakeBlock) {
    // A colour's curve node with curves but no keys is no animation; one
    // key on the second channel's curve is.
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        Manager m;
        const anim_test::TakeScene take = anim_test::MakeTakeScene(m.m, "Lamp");
        FbxScene* scene = take.scene;
        FbxAnimLayer* layer = take.layer;
        FbxSurfaceLambert* paint = fbx_file_test::AddPaintedBox(scene);
        FbxAnimCurveNode* colour = paint->Diffuse.GetCurveNode(layer, true);
        ASSERT_NE(colour, nullptr);
        for (unsigned c = 0; c < colour->GetChannelsCount(); c++) colour->CreateCurve(colour->GetName(), c);
        if (keyed) {
            FbxAnimCurve* green = colour->GetCurve(1);
            green->KeyModifyBegin();
            green->KeySet(green->KeyAdd(anim_test::Sec(1)), anim_test::Sec(1), 0.5f);
            green->KeyModifyEnd();
        }
        EXPECT_EQ(FbxWriterFbx6::IsAnimatedInLayer(paint, layer), keyed);
        const std::string text = AsciiOf(*m.m, scene);
        EXPECT_EQ(Has(text, "Material: \"Material::Paint\" {"), keyed) << text;
    }
}

TEST(WriterFbx6Scene, UnnamedObjectsAreWrittenUnderTheirNodesNames) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* body = fbx_file_test::AddTriangleBox(scene);
    body->SetName("Body");
    FbxMesh* mesh = body->GetMesh();
    mesh->SetName("");
    FbxNode* bone = FbxNode::Create(scene, "Bone");
    scene->GetRootNode()->AddChild(bone);
    FbxSkin* skin = FbxSkin::Create(scene, "");
    mesh->AddDeformer(skin);
    FbxCluster* cluster = FbxCluster::Create(scene, "");
    cluster->SetLink(bone);
    skin->AddCluster(cluster);
    const std::string text = AsciiOf(*m.m, scene);
    EXPECT_TRUE(Has(text, "Deformer: \"Deformer::Skin Body\"")) << text;
    EXPECT_TRUE(Has(text, "Deformer: \"SubDeformer::Cluster Bone\""));
    // The caller's objects keep their (empty) names.
    EXPECT_STREQ(skin->GetName(), "");
    EXPECT_STREQ(cluster->GetName(), "");
    EXPECT_STREQ(mesh->GetName(), "");
}

// Attributes are found by name in FBX 6 files: an unnamed one takes its
// node's name, one without a node a numbered name; the caller's attributes
// keep their empty names, and the file reads back with the names it holds.
TEST(WriterFbx6Scene, UnnamedNodeAttributesAreNamedInTheFileOnly) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* box = fbx_file_test::AddTriangleBox(scene);
    box->SetName("Cube");
    FbxMesh* mesh = box->GetMesh();
    mesh->SetName("");
    FbxNode* lamp = FbxNode::Create(scene, "Lamp");
    scene->GetRootNode()->AddChild(lamp);
    FbxLight* named = FbxLight::Create(scene, "Sun");
    lamp->SetNodeAttribute(named);
    FbxMesh* loose = FbxMesh::Create(scene, "");
    const std::string path = Temp("unnamed_attributes.fbx");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    const std::string text = fbx_file_test::FileText(path);
    EXPECT_TRUE(std::regex_search(text, std::regex("NodeAttributeName: \"Geometry::Cube(_ncl1_[0-9]+)?\""))) << text;
    EXPECT_TRUE(Has(text, "NodeAttributeName: \"NodeAttribute::Sun\""));
    EXPECT_TRUE(std::regex_search(text, std::regex("Geometry: \"Geometry::NodeAttribute [0-9]+\""))) << text;
    EXPECT_STREQ(mesh->GetName(), "");
    EXPECT_STREQ(loose->GetName(), "");

    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* cube = back->FindNodeByName("Cube");
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->GetMesh(), nullptr);
    EXPECT_STREQ(cube->GetMesh()->GetName(), "Cube");
    FbxNode* read_lamp = back->FindNodeByName("Lamp");
    ASSERT_NE(read_lamp, nullptr);
    ASSERT_NE(read_lamp->GetLight(), nullptr);
    EXPECT_STREQ(read_lamp->GetLight()->GetName(), "Sun");
}

// FBX 6 files know no area lights: one is written as a point light and is an
// area light again after the write.
TEST(WriterFbx6Scene, AreaLightsAreWrittenAsPointLights) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    const FbxLight::EType types[] = {FbxLight::eArea, FbxLight::eSpot};
    std::vector<FbxLight*> lights;
    for (FbxLight::EType type : types) {
        FbxNode* node = FbxNode::Create(scene, type == FbxLight::eArea ? "Panel" : "Spot");
        scene->GetRootNode()->AddChild(node);
        FbxLight* light = FbxLight::Create(scene, node->GetName());
        light->LightType.Set(type);
        node->SetNodeAttribute(light);
        lights.push_back(light);
    }
    const std::string path = Temp("area_light.fbx");
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    EXPECT_EQ(lights[0]->LightType.Get(), FbxLight::eArea);
    EXPECT_EQ(lights[1]->LightType.Get(), FbxLight::eSpot);
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    for (const char* name : {"Panel", "Spot"}) {
        FbxNode* node = back->FindNodeByName(name);
        ASSERT_NE(node, nullptr) << name;
        ASSERT_NE(node->GetLight(), nullptr) << name;
        EXPECT_EQ(node->GetLight()->LightType.Get(), name[0] == 'P' ? FbxLight::ePoint : FbxLight::eSpot) << name;
    }
}

// The character goes in the older solver's form, its four rolls inverted,
// and comes back exactly as it was: values, keys and version.
TEST(WriterFbx6Scene, CharactersGoInTheOlderFormAndComeBackExactly) {
    Manager m;
    const anim_test::TakeScene take = anim_test::MakeTakeScene(m.m, "Hips");
    FbxCharacter* character = FbxCharacter::Create(take.scene, "Hero");
    FbxProperty roll = character->FindProperty("LeftLegRoll");
    ASSERT_TRUE(roll.IsValid());
    ASSERT_EQ(roll.GetPropertyDataType().GetType(), eFbxDouble);
    roll.Set(0.1);
    FbxAnimCurveNode* node = roll.GetCurveNode(take.layer, true);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* keys = node->CreateCurve(node->GetName(), 0u);
    keys->KeyModifyBegin();
    keys->KeySet(keys->KeyAdd(anim_test::Sec(1)), anim_test::Sec(1), 0.3f);
    keys->KeyModifyEnd();
    const int version = character->GetVersion();
    const std::string text = AsciiOf(*m.m, take.scene);
    EXPECT_TRUE(std::regex_search(text, std::regex("\"LeftLegRoll\", [^\n]*99\\.9"))) << text;
    EXPECT_EQ(roll.Get<double>(), 0.1);
    EXPECT_EQ(keys->KeyGetValue(0), 0.3f);
    EXPECT_EQ(character->GetVersion(), version);
}

TEST(WriterFbx6Scene, VideosGetUniqueNamesInTheFile) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxVideo* a = FbxVideo::Create(scene, "clip");
    FbxVideo* b = FbxVideo::Create(scene, "clip");
    a->SetFileName("a.png");
    b->SetFileName("b.png");
    const std::string text = AsciiOf(*m.m, scene);
    EXPECT_TRUE(Has(text, "Video: \"Video::clip\"")) << text;
    EXPECT_TRUE(Has(text, "Video: \"Video::clip_ncl1_1\""));
    EXPECT_STREQ(b->GetName(), "clip");
}

// Reading a fixture, writing it and reading it back gives a scene that
// writing and reading again leaves as it is (object order is the writer's
// from the first write on).
TEST(WriterFbx6RoundTrip, Fbx6FixturesReadBackAsTheyWereWritten) {
    for (const char* fixture : {"handwritten_cube_fbx61.fbx", "sdk_geometry_records_fbx61.fbx"})
        for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
            Manager m;
            std::string error;
            FbxScene* scene = ReadScene(m.m, Data(fixture), &error);
            ASSERT_NE(scene, nullptr) << error;
            std::string dumps[2];
            for (int pass = 0; pass < 2; pass++) {
                const std::string path = Temp("again_" + std::to_string(mode) + std::to_string(pass) + fixture);
                FbxStatus status;
                FbxWriterFbx6 writer(*m.m, nullptr, mode, 0, status);
                ASSERT_TRUE(writer.CreateFile(path.c_str()) && writer.Write(scene) && writer.CloseFile())
                    << status.GetErrorString();
                scene = ReadScene(m.m, path, &error);
                ASSERT_NE(scene, nullptr) << error;
                dumps[pass] = format_test::DescribeScene(scene, false);
            }
            EXPECT_EQ(format_test::FirstDifference(dumps[1], dumps[0]), "") << fixture << " mode " << mode;
            EXPECT_GT(scene->GetRootNode()->GetChildCount(), 0) << fixture;
        }
}

}  // namespace

namespace {

// FBX 6 files carry textures on the materials' channels, or (in files of
// other makers) as textures of the model with a texture layer element; the
// read brings both to the materials, and no texture element stays.
// The older versions carry a material's textures in the geometry's texture
// elements, the texture connected to the model; the version 7 variant keeps
// them on the material's channel. Either way they read back on the material.
TEST(WriterFbx6Scene, TexturesComeBackOnTheirMaterials) {
    const struct {
        const char* version;
        bool as_layer_element;
    } cases[] = {{"FBX201000", true}, {"FBX200611", true}, {"FBX200508_MB70", true}, {"FBX200900v7", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        FbxMesh* mesh = FbxMesh::Create(scene, "BoxMesh");
        node->SetNodeAttribute(mesh);
        mesh->InitControlPoints(3);
        mesh->BeginPolygon();
        for (int v : {0, 1, 2}) mesh->AddPolygon(v);
        mesh->EndPolygon();
        FbxSurfaceLambert* clay = FbxSurfaceLambert::Create(scene, "clay");
        node->AddMaterial(clay);
        mesh->InitMaterialIndices(FbxLayerElement::eAllSame);
        FbxFileTexture* wood = FbxFileTexture::Create(scene, "wood");
        wood->SetFileName("wood.png");
        clay->FindProperty("DiffuseColor").ConnectSrcObject(wood);

        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
        writer.SetExportVersionString(c.version);
        const std::string path = Temp(std::string("textured_") + c.version + ".fbx");
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        const std::string text = fbx_file_test::FileText(path);
        EXPECT_EQ(Has(text, "Texture::wood\", \"Material::clay\", \"DiffuseColor\""), !c.as_layer_element) << text;
        EXPECT_EQ(Has(text, "Connect: \"OO\", \"Texture::wood\", \"Model::Box\""), c.as_layer_element);
        EXPECT_EQ(Has(text, "Type: \"LayerElementTexture\""), c.as_layer_element);
        EXPECT_EQ(Has(text, "LayerElementTexture: 0 {"), c.as_layer_element);
        // The caller's material keeps its texture, the mesh gets no element.
        EXPECT_TRUE(clay->FindProperty("DiffuseColor").IsConnectedSrcObject(wood));
        EXPECT_EQ(mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
        EXPECT_EQ(mesh->GetLayerCount(), 1);
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* read = back->GetRootNode()->GetChild(0);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
        FbxSurfaceMaterial* material = read->GetSrcObject<FbxSurfaceMaterial>(0);
        EXPECT_STREQ(material->GetName(), "clay");
        FbxObject* texture =
            material->FindProperty("DiffuseColor").GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId));
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), "wood");
        FbxMesh* read_mesh = read->GetMesh();
        ASSERT_NE(read_mesh, nullptr);
        for (int l = 0; l < read_mesh->GetLayerCount(); l++)
            EXPECT_EQ(read_mesh->GetLayer(l)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr) << l;
        ASSERT_NE(read_mesh->GetElementMaterial(0), nullptr);
        EXPECT_EQ(read->GetSrcObject<FbxSurfaceMaterial>(read_mesh->GetElementMaterial(0)->GetIndexArray().GetAt(0)),
                  material);
    }
}

// The definitions' count of each type against the object records of that
// type in an ASCII file ("Model", "Geometry", ...).
std::map<std::string, std::pair<int, int>> DefinitionCounts(const std::string& text) {
    std::map<std::string, std::pair<int, int>> counts;
    const size_t definitions = text.find("\nDefinitions:"), objects = text.find("\nObjects:"),
                 connections = text.find("\nConnections:");
    if (definitions == std::string::npos || objects == std::string::npos || connections == std::string::npos)
        return counts;
    const std::string defs = text.substr(definitions, objects - definitions);
    const std::string objs = text.substr(objects, connections - objects);
    const std::regex type("ObjectType: \"(\\w+)\" \\{\\s*Count: (\\d+)"), record("\n\t(\\w+):");
    for (std::sregex_iterator it(defs.begin(), defs.end(), type), end; it != end; ++it)
        counts[(*it)[1]].first = std::stoi((*it)[2]);
    for (std::sregex_iterator it(objs.begin(), objs.end(), record), end; it != end; ++it)
        if ((*it)[1] != "Properties60" && (*it)[1] != "Properties70") counts[(*it)[1]].second++;
    // The scene information is no object type of the definitions.
    counts.erase("SceneInfo");
    return counts;
}

FbxThumbnail* MakeThumbnail(FbxDocument* document, const char* name, unsigned char value) {
    FbxThumbnail* thumbnail = FbxThumbnail::Create(document, name);
    thumbnail->SetDataFormat(FbxThumbnail::eRGB_24);
    thumbnail->SetSize(FbxThumbnail::e64x64);
    std::vector<unsigned char> pixels((size_t)thumbnail->GetSizeInBytes(), value);
    thumbnail->SetThumbnailImage(pixels.data());
    return thumbnail;
}

// Every type the definitions count has that many records among the objects:
// an attribute without a node (of any kind) is a record of its own, a
// scene's thumbnail sits in the scene information, and geometry written
// beside its model is counted.
TEST(WriterFbx6, TheDefinitionsCountTheRecordsTheObjectsHold) {
    const struct {
        const char* name;
        std::function<FbxScene*(FbxManager&)> make;
    } cases[] = {
        {"camera and light without a node",
         [](FbxManager& m) {
             FbxScene* scene = FbxScene::Create(&m, "");
             FbxCamera::Create(scene, "LooseCamera");
             FbxLight::Create(scene, "LooseLight");
             scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Cube"));
             return scene;
         }},
        {"scene thumbnail",
         [](FbxManager& m) {
             FbxScene* scene = FbxScene::Create(&m, "");
             scene->GetDocumentInfo()->SetSceneThumbnail(MakeThumbnail(scene, "Shot", 9));
             return scene;
         }},
        {"geometry records fixture", [](FbxManager& m) { return ReadScene(&m, Data("sdk_geometry_records.fbx")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = c.make(*m.m);
        ASSERT_NE(scene, nullptr);
        const std::string text = AsciiOf(*m.m, scene);
        const auto counts = DefinitionCounts(text);
        ASSERT_FALSE(counts.empty()) << text;
        for (const auto& [type, count] : counts) EXPECT_EQ(count.first, count.second) << type << "\n" << text;
    }

    // The attributes without a node read back.
    Manager m;
    FbxScene* scene = cases[0].make(*m.m);
    const std::string path = Temp("loose_attributes_fbx6.fbx");
    std::ofstream(path, std::ios::binary) << AsciiOf(*m.m, scene);
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    bool camera = false, light = false;
    for (int i = 0; i < back->GetSrcObjectCount<FbxNodeAttribute>(); i++) {
        const FbxNodeAttribute* a = back->GetSrcObject<FbxNodeAttribute>(i);
        camera |= a->Is<FbxCamera>() && !std::strcmp(a->GetName(), "LooseCamera");
        light |= a->Is<FbxLight>() && !std::strcmp(a->GetName(), "LooseLight");
    }
    EXPECT_TRUE(camera);
    EXPECT_TRUE(light);
}

// A document that is no scene keeps its thumbnails as objects, each after
// the one it references; one without an image is left out.
TEST(WriterFbx6, ADocumentsThumbnailsAreObjectsAfterThoseTheyReference) {
    Manager m;
    FbxDocument* library = FbxDocument::Create(m.m, "Library");
    FbxThumbnail* copy = MakeThumbnail(library, "Copy", 3);
    FbxThumbnail* original = MakeThumbnail(library, "Original", 3);
    ASSERT_TRUE(copy->SetReferenceTo(original));
    FbxThumbnail::Create(library, "Blank");
    const std::string text = AsciiOf(*m.m, library);
    const size_t at_original = text.find("Thumbnail::Original\""), at_copy = text.find("Thumbnail::Copy\"");
    ASSERT_NE(at_original, std::string::npos) << text;
    ASSERT_NE(at_copy, std::string::npos) << text;
    EXPECT_LT(at_original, at_copy);
    EXPECT_FALSE(Has(text, "Thumbnail::Blank"));
    const auto counts = DefinitionCounts(text);
    ASSERT_TRUE(counts.count("Thumbnail")) << text;
    EXPECT_EQ(counts.at("Thumbnail"), std::make_pair(2, 2));
}

// The block of a thumbnail that references one with the same image holds
// only its version and properties; one byte of difference (or another
// format or size) brings back every image field.
TEST(WriterFbx6, AThumbnailRepeatingItsReferenceLeavesTheImageOut) {
    const struct {
        const char* name;
        int changed_byte;  // -1: none
        FbxThumbnail::EDataFormat format;
        bool image;
    } cases[] = {{"identical", -1, FbxThumbnail::eRGB_24, false},
                 {"first byte", 0, FbxThumbnail::eRGB_24, true},
                 {"last byte", 64 * 64 * 3 - 1, FbxThumbnail::eRGB_24, true},
                 {"other format", -1, FbxThumbnail::eRGBA_32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxDocument* library = FbxDocument::Create(m.m, "Library");
        FbxThumbnail* original = MakeThumbnail(library, "Original", 7);
        FbxThumbnail* copy = FbxThumbnail::Create(library, "Copy");
        copy->SetDataFormat(c.format);
        copy->SetSize(FbxThumbnail::e64x64);
        std::vector<unsigned char> pixels((size_t)copy->GetSizeInBytes(), 7);
        if (c.changed_byte >= 0) pixels[(size_t)c.changed_byte] = 8;
        copy->SetThumbnailImage(pixels.data());
        ASSERT_TRUE(copy->SetReferenceTo(original));
        const std::string text = AsciiOf(*m.m, library);
        const size_t at = text.find("Thumbnail: \"Thumbnail::Copy\"");
        ASSERT_NE(at, std::string::npos) << text;
        const std::string block = text.substr(at, text.find("\n\t}", at) - at);
        EXPECT_TRUE(Has(block, "Version: 100")) << block;
        EXPECT_TRUE(Has(block, "Properties60: "));
        for (const char* field : {"Format: ", "Size: ", "ImageEncoding: ", "ImageData: "})
            EXPECT_EQ(Has(block, field), c.image) << field << "\n" << block;
        // The original keeps its image whatever references it.
        const size_t own = text.find("Thumbnail: \"Thumbnail::Original\"");
        ASSERT_NE(own, std::string::npos);
        EXPECT_TRUE(Has(text.substr(own, text.find("\n\t}", own) - own), "ImageData: "));
    }
}

}  // namespace

namespace {

// A node "name" under the root with a mesh of two triangles, 0 1 2 and 0 2 3.
FbxNode* AddQuadOfTwoTriangles(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, (std::string(name) + "Mesh").c_str());
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(4);
    for (int p = 0; p < 2; p++) {
        mesh->BeginPolygon();
        for (int v : {0, p + 1, p + 2}) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    return node;
}

// A texture element of the diffuse channel goes into the file with its
// modes, blend mode, alpha and the node's textures it names (by their place
// among the node's, not the element's), is listed in its layer, and reads
// back: the read puts each polygon's texture on the diffuse channel of the
// material that polygon gets.
TEST(WriterFbx6Layers, DiffuseTextureElementsReadBackOnTheirPolygons) {
    for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = AddQuadOfTwoTriangles(scene, "Quad");
        FbxMesh* mesh = node->GetMesh();
        node->AddMaterial(FbxSurfaceLambert::Create(scene, "clay"));
        mesh->InitMaterialIndices(FbxLayerElement::eAllSame);
        FbxFileTexture* wood = FbxFileTexture::Create(scene, "wood");
        FbxFileTexture* rust = FbxFileTexture::Create(scene, "rust");
        node->ConnectSrcObject(wood);
        node->ConnectSrcObject(rust);
        FbxLayerElementTexture* e = FbxLayerElementTexture::Create(mesh, "paint");
        e->SetMappingMode(FbxLayerElement::eByPolygon);
        e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        e->SetBlendMode(FbxLayerElementTexture::eAdd);
        e->SetAlpha(0.25);
        e->GetDirectArray().Add(rust);
        e->GetDirectArray().Add(wood);
        e->GetIndexArray().Add(1);
        e->GetIndexArray().Add(0);
        mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, e);

        const std::string text = AsciiOf(*m.m, scene, "FBX201000");
        EXPECT_TRUE(Has(text,
                        "LayerElementTexture: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"paint\"\n"
                        "\t\t\tMappingInformationType: \"ByPolygon\"\n"
                        "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tBlendMode: \"Add\"\n"
                        "\t\t\tTextureAlpha: 0.25\n\t\t\tTextureId: 0, 1\n"))
            << text;
        EXPECT_TRUE(Has(text,
                        "Type: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
                        "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementTexture\"\n"
                        "\t\t\t\tTypedIndex: 0\n"))
            << text;

        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, mode, 0, status);
        writer.SetExportVersionString("FBX201000");
        const std::string path = Temp("texture_element_" + std::to_string(mode) + ".fbx");
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        EXPECT_EQ(mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), e);
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* read = back->GetRootNode()->GetChild(0);
        ASSERT_NE(read, nullptr);
        FbxMesh* read_mesh = read->GetMesh();
        ASSERT_NE(read_mesh, nullptr);
        FbxLayerElementMaterial* materials = read_mesh->GetElementMaterial(0);
        ASSERT_NE(materials, nullptr);
        ASSERT_EQ(materials->GetMappingMode(), FbxLayerElement::eByPolygon);
        ASSERT_EQ(materials->GetIndexArray().GetCount(), 2);
        const char* expected[] = {"wood", "rust"};
        for (int p = 0; p < 2; p++) {
            FbxSurfaceMaterial* material = read->GetMaterial(materials->GetIndexArray().GetAt(p));
            ASSERT_NE(material, nullptr) << p;
            FbxObject* texture =
                material->FindProperty("DiffuseColor").GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId));
            ASSERT_NE(texture, nullptr) << p;
            EXPECT_STREQ(texture->GetName(), expected[p]) << p;
        }
    }
}

}  // namespace

namespace {

// An "Index" element is written with its indices as stored; a layer that
// holds nothing gets no block, so the second layer is "Layer" 0.
TEST(WriterFbx6Layers, IndexTextureElementsKeepTheirIndices) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = AddQuadOfTwoTriangles(scene, "Quad")->GetMesh();
    mesh->CreateLayer();
    mesh->CreateLayer();
    FbxLayerElementTexture* e = FbxLayerElementTexture::Create(mesh, "kept");
    e->SetMappingMode(FbxLayerElement::eByPolygon);
    e->SetReferenceMode(FbxLayerElement::eIndex);
    e->SetBlendMode(FbxLayerElementTexture::eOver);
    e->GetIndexArray().Add(3);
    e->GetIndexArray().Add(-1);
    mesh->GetLayer(1)->SetTextures(FbxLayerElement::eTextureBump, e);
    const std::string text = AsciiOf(*m.m, scene, "FBX201000");
    EXPECT_TRUE(Has(text, "LayerElementBumpTextures: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"kept\"\n")) << text;
    EXPECT_TRUE(Has(text,
                    "ReferenceInformationType: \"Index\"\n\t\t\tBlendMode: \"Over\"\n\t\t\tTextureAlpha: 1\n"
                    "\t\t\tTextureId: 3, -1\n"))
        << text;
    EXPECT_TRUE(Has(text,
                    "Layer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n"
                    "\t\t\t\tType: \"LayerElementBumpTextures\"\n\t\t\t\tTypedIndex: 0\n"))
        << text;
    EXPECT_FALSE(Has(text, "Layer: 1 {")) << text;
}

// The property record of both FBX 6 layouts: the flag letters "A+UHN" and
// never a lock or mute letter, unsigned values kept whole, an empty blob
// without "BinaryData" and a larger one in pieces the file mode takes.
TEST(WriterFbx6Properties, FlagsUnsignedValuesAndBlobsOfEitherLayout) {
    for (const char* version : {"FBX201000", "FBX200900v7"}) {
        SCOPED_TRACE(version);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxNode* node = FbxNode::Create(scene, "Holder");
        scene->GetRootNode()->AddChild(node);
        FbxProperty locked = FbxProperty::Create(node, FbxDoubleDT(), "Locked", "");
        locked.ModifyFlag(FbxPropertyFlags::eAnimatable | FbxPropertyFlags::eUserDefined | FbxPropertyFlags::eHidden |
                              FbxPropertyFlags::eLockedMember0 | FbxPropertyFlags::eLockedMember1,
                          true);
        locked.Set(1.5);
        FbxProperty small = FbxProperty::Create(node, FbxGetDataTypeFromEnum(eFbxUInt), "Big", "");
        const unsigned big = 4000000000u;
        ASSERT_TRUE(small.Set(&big, eFbxUInt, false));
        FbxProperty empty = FbxProperty::Create(node, FbxGetDataTypeFromName("Blob"), "Empty", "");
        const FbxBlob none;
        ASSERT_TRUE(empty.Set(&none, eFbxBlob, false));
        FbxProperty blob = FbxProperty::Create(node, FbxGetDataTypeFromName("Blob"), "Bytes", "");
        const FbxBlob bytes(std::string(6000, 'x').data(), 6000);
        ASSERT_TRUE(blob.Set(&bytes, eFbxBlob, false));

        const std::string text = AsciiOf(*m.m, scene, version);
        auto record = [&](const char* name) {
            const size_t at = text.find(std::string("Property: \"") + name + "\"");
            if (at == std::string::npos) return std::string();
            const size_t end = text.find("\n\t\t}", at);
            return text.substr(at, std::min(end, text.find("Property: ", at + 1)) - at);
        };
        const std::string flags = record("Locked");
        EXPECT_TRUE(Has(flags, "\"AUH\"")) << flags;
        EXPECT_FALSE(Has(flags, "\"AUHL")) << flags;
        EXPECT_FALSE(Has(record("Empty"), "BinaryData")) << record("Empty");
        const std::string pieces = record("Bytes");
        const size_t data = pieces.find("BinaryData: ");
        ASSERT_NE(data, std::string::npos) << pieces;
        const std::string line = pieces.substr(data, pieces.find('\n', data) - data);
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 2) << line;

        // The binary file keeps the unsigned value whole.
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eBINARY, 0, status);
        writer.SetExportVersionString(version);
        const std::vector<uint8_t> binary = WriteInMemory(writer, scene, status);
        const std::string path = Temp(std::string("six_properties_") + version + ".fbx");
        std::ofstream(path, std::ios::binary).write((const char*)binary.data(), (std::streamsize)binary.size());
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxProperty read = back->FindNodeByName("Holder")->FindProperty("Big");
        ASSERT_TRUE(read.IsValid());
        unsigned value = 0;
        read.Get(&value, eFbxUInt);
        EXPECT_EQ(value, 4000000000u);
    }
}

// Unsigned values print as unsigned numbers in the text of both FBX 6
// layouts, the limits of an animatable user property too (the binary bytes
// are the same as for the signed types); signed types keep their sign.
TEST(WriterFbx6Properties, UnsignedValuesPrintUnsignedInEitherLayout) {
    const struct {
        const char* name;
        EFbxType type;
        uint64_t value;
        bool user;
        const char* record;  // after the name, in the FBX 6 layout
    } cases[] = {
        {"UByte", eFbxUChar, 200, false, "\"UByte\", \"\", 200"},
        {"UShort", eFbxUShort, 60000, false, "\"UShort\", \"\", 60000"},
        {"UInt", eFbxUInt, 4000000000u, false, "\"UInteger\", \"\", 4000000000"},
        {"ULongLong", eFbxULongLong, UINT64_MAX, false, "\"ULongLong\", \"\", 18446744073709551615"},
        {"UserByte", eFbxUChar, 250, true, "\"UByte\", \"AU\", 250, 250, 250"},
        {"Byte", eFbxChar, (uint64_t)-56, false, "\"Byte\", \"\", -56"},
        {"Short", eFbxShort, (uint64_t)-2000, false, "\"Short\", \"\", -2000"},
    };
    for (const char* version : {"FBX201000", "FBX200900v7"}) {
        SCOPED_TRACE(version);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "");
        FbxNode* node = FbxNode::Create(scene, "Holder");
        scene->GetRootNode()->AddChild(node);
        for (const auto& c : cases) {
            FbxProperty p = FbxProperty::Create(node, FbxGetDataTypeFromEnum(c.type), c.name, "");
            if (c.user) p.ModifyFlag(FbxPropertyFlags::eAnimatable | FbxPropertyFlags::eUserDefined, true);
            const unsigned char u8 = (unsigned char)c.value;
            const unsigned short u16 = (unsigned short)c.value;
            const unsigned u32 = (unsigned)c.value;
            const char s8 = (char)(int64_t)c.value;
            const short s16 = (short)(int64_t)c.value;
            const void* v = c.type == eFbxUChar    ? (const void*)&u8
                            : c.type == eFbxUShort ? (const void*)&u16
                            : c.type == eFbxUInt   ? (const void*)&u32
                            : c.type == eFbxChar   ? (const void*)&s8
                            : c.type == eFbxShort  ? (const void*)&s16
                                                   : (const void*)&c.value;
            ASSERT_TRUE(p.Set(v, c.type, false)) << c.name;
        }
        const std::string text = AsciiOf(*m.m, scene, version);
        const bool seven = std::string(version) == "FBX200900v7";
        for (const auto& c : cases) {
            // The version-7 layout adds the (here empty) label after the type.
            std::string record = c.record;
            if (seven) record.insert(record.find(',') + 1, " \"\",");
            // A user property's type is its own name, so its label stays empty.
            const std::string line = std::string("Property: \"") + c.name + "\", " + record + "\n";
            EXPECT_TRUE(Has(text, line)) << line;
        }
        // The text reads back as the values written.
        const std::string path = Temp(std::string("six_unsigned_") + version + ".fbx");
        std::ofstream(path, std::ios::binary) << text;
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* holder = back->FindNodeByName("Holder");
        ASSERT_NE(holder, nullptr);
        for (const auto& c : cases) {
            FbxProperty read = holder->FindProperty(c.name);
            ASSERT_TRUE(read.IsValid()) << c.name;
            uint64_t value = 0;
            ASSERT_TRUE(read.Get(&value, eFbxULongLong)) << c.name;
            const uint64_t expected = c.type == eFbxChar    ? (uint64_t)(int64_t)(char)(int64_t)c.value
                                      : c.type == eFbxShort ? (uint64_t)(int64_t)(short)(int64_t)c.value
                                                            : c.value;
            // The reader makes an FBX 6 "ULongLong" record a signed 64-bit
            // property, which cannot hold the largest value.
            if (c.type == eFbxULongLong) continue;
            EXPECT_EQ(value, expected) << c.name;
        }
    }
}

}  // namespace

// Limits set on a node's limit records reach the file through its
// properties.
TEST(WriterFbx6Models, LimitsSetOnTheNodeAreWritten) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "");
    FbxNode* node = FbxNode::Create(scene, "Arm");
    scene->GetRootNode()->AddChild(node);
    node->GetRotationLimits().SetActive(true);
    node->GetRotationLimits().SetMaxActive(false, true, false);
    node->GetRotationLimits().SetMax(FbxVector4(0, 30, 0));
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx6::eBINARY, 0, status);
    const std::vector<uint8_t> bytes = WriteInMemory(writer, scene, status);
    const std::string path = Temp("limits6.fbx");
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* arm = back->FindNodeByName("Arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->RotationActive.Get());
    EXPECT_TRUE(arm->RotationMaxY.Get());
    EXPECT_DOUBLE_EQ(arm->RotationMax.Get()[1], 30.0);
}
