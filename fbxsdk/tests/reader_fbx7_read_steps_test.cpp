// The steps an FBX 7 read takes after the objects and connections: stacks
// given a layer, vertex caches told what their channel holds, and the
// document told where the file's media folder is.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Manager;
namespace fs = std::filesystem;

fs::path Folder() {
    const fs::path folder = fs::path(testing::TempDir()) / "fbx7_read_steps";
    fs::create_directories(folder);
    return folder;
}

std::string TempFile(const char* name, const std::string& bytes = std::string()) {
    const fs::path path = Folder() / name;
    fs::remove(path);
    if (!bytes.empty()) std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

FbxScene* Read(FbxManager* manager, const std::string& path, FbxStatus& status) {
    FbxReaderFbx7 reader(*manager, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(manager, "read");
    if (reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene)) return scene;
    scene->Destroy();
    return nullptr;
}

const char kHead[] =
    "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n";

// A stack the file gives no layer gets exactly one, "Base Layer"; a stack
// with a layer keeps only its own.
TEST(Fbx7ReadSteps, AStackWithoutLayersGetsABaseLayer) {
    const std::string path = TempFile("stacks.fbx", std::string(kHead) +
                                                        "Objects:  {\n"
                                                        "\tAnimationStack: 30, \"AnimStack::Bare\", \"\" {\n\t}\n"
                                                        "\tAnimationStack: 31, \"AnimStack::Layered\", \"\" {\n\t}\n"
                                                        "\tAnimationLayer: 32, \"AnimLayer::Own\", \"\" {\n\t}\n"
                                                        "}\n"
                                                        "Connections:  {\n\tC: \"OO\",32,31\n}\n");
    Manager m;
    FbxStatus status;
    FbxScene* scene = Read(m.m, path, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    ASSERT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 2);
    for (int i = 0; i < 2; i++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        SCOPED_TRACE(stack->GetName());
        ASSERT_EQ(stack->GetSrcObjectCount<FbxAnimLayer>(), 1);
        EXPECT_STREQ(stack->GetSrcObject<FbxAnimLayer>(0)->GetName(),
                     std::string(stack->GetName()) == "Bare" ? "Base Layer" : "Own");
    }
}

// The media folder of the file read ("<file>.fbm" beside it, under the
// extraction folder when one is asked) is kept in the document's
// information, without being made.
TEST(Fbx7ReadSteps, TheDocumentKnowsItsMediaFolder) {
    const std::string path = TempFile("media.fbx", std::string(kHead) + "Objects:  {\n}\n");
    Manager m;
    FbxStatus status;
    FbxScene* scene = Read(m.m, path, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    const std::string url = scene->GetDocumentInfo()->EmbeddedUrl.Get().Buffer();
    EXPECT_EQ(fs::path(url).filename().string(), "media.fbm");
    EXPECT_EQ(fs::weakly_canonical(fs::path(url).parent_path()), fs::weakly_canonical(Folder()));
    EXPECT_FALSE(fs::exists(url));
}

// A vertex cache deformer whose cache opens and holds its channel takes
// the channel type its name tells; a name that tells none, or a cache that
// does not open, leaves the type the file gives.
TEST(Fbx7ReadSteps, VertexCacheChannelTypesFollowTheirChannelNames) {
    const std::string cache_path = TempFile("points.pc2");
    {
        Manager m;
        FbxCache* cache = FbxCache::Create(m.m, "writer");
        cache->SetCacheFileName(cache_path.c_str(), cache_path.c_str());
        cache->SetCacheFileFormat(FbxCache::ePointCache2);
        FbxStatus st;
        ASSERT_TRUE(cache->OpenFile(FbxCache::eWrite, 0, 24.0, nullptr, nullptr, 1, 1, 0.0, &st, 0, 0))
            << st.GetErrorString();
        const float point[3] = {0, 0, 0};
        ASSERT_TRUE(cache->Write(point, &st)) << st.GetErrorString();
        ASSERT_TRUE(cache->CloseFile(&st)) << st.GetErrorString();
    }
    const struct {
        const char* channel;
        bool cache_there;
        int type;
    } cases[] = {{"Cloth_Positions", true, 0}, {"meshNormals", true, 1}, {"map_UV1", true, 2},
                 {"Tangents", true, 3},        {"BiNormals", true, 4},   {"weights", true, 3},
                 {"Cloth_Positions", false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + (c.cache_there ? "" : " (no cache file)"));
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "out");
        FbxNode* node = fbx_file_test::AddTriangleBox(scene);
        FbxCache* cache = FbxCache::Create(scene, "Cache");
        const std::string file = c.cache_there ? cache_path : (Folder() / "missing.pc2").string();
        cache->SetCacheFileName(file.c_str(), file.c_str());
        cache->SetCacheFileFormat(FbxCache::ePointCache2);
        FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "Deformer");
        deformer->Channel.Set(c.channel);
        deformer->Type.Set(FbxVertexCacheDeformer::eUserDefined);
        deformer->SetCache(cache);
        node->GetMesh()->AddDeformer(deformer);
        const std::string path = TempFile("cached.fbx");
        FbxStatus write_status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, write_status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << write_status.GetErrorString();

        FbxStatus status;
        FbxScene* in = Read(m.m, path, status);
        ASSERT_NE(in, nullptr) << status.GetErrorString();
        ASSERT_EQ(in->GetSrcObjectCount<FbxVertexCacheDeformer>(), 1);
        EXPECT_EQ(in->GetSrcObject<FbxVertexCacheDeformer>(0)->Type.Get(), c.type);
    }
}

// A take the caller left out of the take list gives the scene no take
// information; a listed one gives it as the caller left it.
TEST(Fbx7ReadSteps, OnlySelectedTakesGiveTheSceneTheirInformation) {
    const std::string path = TempFile(
        "takes.fbx", std::string(kHead) +
                         "Objects:  {\n"
                         "\tAnimationStack: 30, \"AnimStack::Walk\", \"\" {\n\t}\n"
                         "\tAnimationStack: 31, \"AnimStack::Run\", \"\" {\n\t}\n"
                         "}\n"
                         "Takes:  {\n\tCurrent: \"Walk\"\n"
                         "\tTake: \"Walk\" {\n\t\tLocalTime: 0,46186158000\n\t\tReferenceTime: 0,46186158000\n\t}\n"
                         "\tTake: \"Run\" {\n\t\tLocalTime: 0,23093079000\n\t\tReferenceTime: 0,23093079000\n\t}\n"
                         "}\n");
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "takes listed" : "no take list asked");
        Manager m;
        FbxStatus status;
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
        ASSERT_TRUE(reader.GetReadOptions(true));
        if (listed) {
            FbxArray<FbxTakeInfo*>* takes = reader.GetTakeInfo();
            ASSERT_NE(takes, nullptr);
            ASSERT_EQ(takes->GetCount(), 2);
            for (int i = 0; i < takes->GetCount(); i++) {
                FbxTakeInfo* take = takes->GetAt(i);
                if (take->mName == "Run") take->mSelect = false;
                if (take->mName == "Walk") take->mDescription = "chosen";
            }
        }
        FbxScene* scene = FbxScene::Create(m.m, "read");
        ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
        ASSERT_NE(scene->GetTakeInfo("Walk"), nullptr);
        EXPECT_EQ(std::string(scene->GetTakeInfo("Walk")->mDescription.Buffer()), listed ? "chosen" : "");
        EXPECT_EQ(scene->GetTakeInfo("Run") != nullptr, !listed);
    }
}

// Pose entries: as many as the pose says, the identity without a matrix,
// missing matrix values 0, "Local" only in a rest pose.
TEST(Fbx7ReadSteps, PoseEntriesTakeTheirCountMatrixAndLocalFlag) {
    const std::string entries =
        "\t\tNbPoseNodes: 3\n"
        "\t\tPoseNode:  {\n\t\t\tNode: 1\n\t\t\tLocal: 1\n\t\t}\n"
        "\t\tPoseNode:  {\n\t\t\tNode: 2\n\t\t\tMatrix: *4 {\n\t\t\t\ta: 2,0,0,0\n\t\t\t}\n\t\t}\n";
    const std::string path = TempFile("poses.fbx", std::string(kHead) +
                                                       "Objects:  {\n"
                                                       "\tModel: 1, \"Model::Hip\", \"Null\" {\n\t}\n"
                                                       "\tModel: 2, \"Model::Knee\", \"Null\" {\n\t}\n"
                                                       "\tPose: 40, \"Pose::Rest\", \"RestPose\" {\n" +
                                                       entries +
                                                       "\t}\n"
                                                       "\tPose: 41, \"Pose::Bind\", \"BindPose\" {\n" +
                                                       entries +
                                                       "\t\tPoseNode:  {\n\t\t\tNode: 1\n\t\t}\n"
                                                       "\t}\n"
                                                       "}\n"
                                                       "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n}\n");
    Manager m;
    FbxStatus status;
    FbxScene* scene = Read(m.m, path, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    ASSERT_EQ(scene->GetPoseCount(), 2);
    for (int p = 0; p < 2; p++) {
        FbxPose* pose = scene->GetPose(p);
        SCOPED_TRACE(pose->GetName());
        ASSERT_EQ(pose->GetCount(), 2);
        EXPECT_STREQ(pose->GetNode(0)->GetName(), "Hip");
        EXPECT_EQ(pose->IsLocalMatrix(0), !pose->IsBindPose());
        EXPECT_TRUE(pose->GetMatrix(0) == FbxAMatrix());
        EXPECT_FALSE(pose->IsLocalMatrix(1));
        const FbxAMatrix& knee = pose->GetMatrix(1);
        EXPECT_EQ(knee.Get(0, 0), 2.0);
        EXPECT_EQ(knee.Get(1, 1), 0.0);
        EXPECT_EQ(knee.Get(3, 3), 0.0);
    }
}

// A texture whose image is gone from its stored place takes the image of
// its relative name beside the FBX file; a folder of that name is no image.
TEST(Fbx7ReadSteps, ATextureFindsItsImageBesideTheFile) {
    const fs::path images = Folder() / "images";
    fs::create_directories(images / "folder.png");
    std::ofstream(images / "brick.png") << "png";
    const struct {
        const char* relative;
        bool found;
    } cases[] = {{"images/brick.png", true}, {"images/folder.png", false}, {"images/none.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::string path =
            TempFile("texture.fbx", std::string(kHead) +
                                        "Objects:  {\n\tTexture: 50, \"Texture::Brick\", \"\" {\n"
                                        "\t\tFileName: \"/nowhere/gone/brick.png\"\n\t\tRelativeFilename: \"" +
                                        c.relative + "\"\n\t}\n}\n");
        Manager m;
        FbxStatus status;
        FbxScene* scene = Read(m.m, path, status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        ASSERT_EQ(scene->GetSrcObjectCount<FbxFileTexture>(), 1);
        const std::string file = scene->GetSrcObject<FbxFileTexture>(0)->GetFileName();
        if (c.found)
            EXPECT_EQ(fs::weakly_canonical(file), fs::weakly_canonical(images / "brick.png"));
        else
            EXPECT_EQ(file, "/nowhere/gone/brick.png");
    }
}

// A scene read into loses what it held before: it holds the file's objects
// under its own root node.
TEST(Fbx7ReadSteps, TheSceneReadIntoHoldsOnlyTheFile) {
    const std::string path =
        TempFile("one_model.fbx", std::string(kHead) +
                                      "Objects:  {\n\tModel: 1, \"Model::FromFile\", \"Null\" {\n\t}\n}\n"
                                      "Connections:  {\n\tC: \"OO\",1,0\n}\n");
    Manager m;
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    FbxNode* root = scene->GetRootNode();
    root->AddChild(FbxNode::Create(scene, "Before"));
    FbxSurfacePhong::Create(scene, "OldPaint");
    ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene))
        << status.GetErrorString();
    EXPECT_EQ(scene->GetRootNode(), root);
    EXPECT_EQ(scene->FindNodeByName("Before"), nullptr);
    EXPECT_EQ(scene->GetSrcObjectCount<FbxSurfaceMaterial>(), 0);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "FromFile");
}

// A clip that is an instance of another takes that clip's file, whatever
// file fields its own record holds.
TEST(Fbx7ReadSteps, AnInstanceOfAClipPlaysItsFile) {
    const std::string path = TempFile(
        "clips.fbx",
        std::string(kHead) +
            "References:  {\n\tReference: \"Reference_1\", \"Internal\" {\n\t\tObject: 5, \"Video::Base\"\n\t}\n}\n"
            "Objects:  {\n"
            "\tVideo: 5, \"Video::Base\", \"Clip\" {\n\t\tProperties70:  {\n"
            "\t\t\tP: \"Path\", \"KString\", \"XRefUrl\", \"\", \"/nowhere/base.png\"\n\t\t}\n"
            "\t\tFilename: \"/nowhere/base.png\"\n\t}\n"
            "\tVideo: 6, \"Video::Copy\", \"Clip\", \"ReferenceTo\", \"Reference_1\" {\n"
            "\t\tFilename: \"/nowhere/other.png\"\n\t}\n"
            "\tVideo: 7, \"Video::Unnamed\", \"Clip\" {\n\t\tFilename: \"/nowhere/field.png\"\n\t}\n"
            "}\n");
    Manager m;
    FbxStatus status;
    FbxScene* scene = Read(m.m, path, status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    FbxVideo* copy = nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxVideo>(); i++)
        if (std::string(scene->GetSrcObject<FbxVideo>(i)->GetName()) == "Copy") copy = scene->GetSrcObject<FbxVideo>(i);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(FbxCast<FbxVideo>(copy->GetReferenceTo()), nullptr);
    EXPECT_STREQ(copy->GetFileName().Buffer(), "/nowhere/base.png");
    // A clip's file is the one its properties name; its "Filename" field
    // names none.
    FbxVideo* unnamed = nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxVideo>(); i++)
        if (std::string(scene->GetSrcObject<FbxVideo>(i)->GetName()) == "Unnamed")
            unnamed = scene->GetSrcObject<FbxVideo>(i);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_STREQ(unnamed->GetFileName().Buffer(), "");
}

}  // namespace

// A document that is no scene takes the file's objects: a model with its
// mesh and material, an animation stack and its layer, all in the document
// (the model without a parent); the records only scenes have (deformers,
// poses, caches, global settings) make nothing, and no scene mending runs.
TEST(Fbx7ReadSteps, ADocumentThatIsNoSceneTakesTheObjects) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
        "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",2.54\n\t}\n}\n"
        "Objects:  {\n"
        "\tModel: 1, \"Model::Box\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
        "\tModel: 5, \"Model::Producer Top\", \"Camera\" {\n\t\tVersion: 232\n\t}\n"
        "\tNodeAttribute: 6, \"NodeAttribute::Producer Top\", \"Camera\" {\n\t}\n"
        "\tGeometry: 2, \"Geometry::Box\", \"Mesh\" {\n"
        "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
        "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
        "\tMaterial: 3, \"Material::Paint\", \"\" {\n\t\tShadingModel: \"phong\"\n\t}\n"
        "\tAnimationStack: 7, \"AnimStack::Walk\", \"\" {\n\t}\n"
        "\tDeformer: 8, \"Deformer::Skin\", \"Skin\" {\n\t\tVersion: 101\n\t}\n"
        "\tPose: 9, \"Pose::Bind\", \"BindPose\" {\n\t\tType: \"BindPose\"\n\t\tNbPoseNodes: 0\n\t}\n"
        "}\n"
        "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",5,0\n\tC: \"OO\",6,5\n\tC: \"OO\",2,1\n\tC: \"OO\",3,1\n"
        "\tC: \"OO\",8,2\n}\n";
    const std::string path = TempFile("plain_document.fbx", text);
    for (bool through_importer : {false, true}) {
        SCOPED_TRACE(through_importer ? "importer" : "reader");
        Manager m;
        FbxDocument* document = FbxDocument::Create(m.m, "library");
        FbxStatus status;
        if (through_importer) {
            FbxImporter* importer = FbxImporter::Create(m.m, "");
            ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
            ASSERT_TRUE(importer->Import(document)) << importer->GetStatus().GetErrorString();
            importer->Destroy();
        } else {
            FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
            ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(document))
                << status.GetErrorString();
        }
        FbxNode* box = document->GetSrcObject<FbxNode>(0);
        ASSERT_EQ(document->GetSrcObjectCount<FbxNode>(), 2);
        for (int i = 0; i < 2; i++)
            if (!std::strcmp(document->GetSrcObject<FbxNode>(i)->GetName(), "Box"))
                box = document->GetSrcObject<FbxNode>(i);
        ASSERT_STREQ(box->GetName(), "Box");
        EXPECT_EQ(box->GetParent(), nullptr);
        ASSERT_NE(box->GetMesh(), nullptr);
        EXPECT_EQ(box->GetMesh()->GetPolygonCount(), 1);
        EXPECT_TRUE(box->GetMesh()->IsConnectedDstObject(document));
        EXPECT_EQ(box->GetMaterialCount(), 1);
        EXPECT_EQ(document->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
        ASSERT_EQ(document->GetSrcObjectCount<FbxAnimStack>(), 1);
        // No scene mending: the stack gets no base layer, the producer camera
        // node stays.
        EXPECT_EQ(document->GetSrcObject<FbxAnimStack>(0)->GetSrcObjectCount<FbxAnimLayer>(), 0);
        EXPECT_EQ(document->GetSrcObjectCount<FbxSkin>(), 0);
        EXPECT_EQ(document->GetSrcObjectCount<FbxPose>(), 0);
        EXPECT_EQ(document->GetSrcObjectCount<FbxGlobalSettings>(), 0);
        EXPECT_EQ(box->GetMesh()->GetDeformerCount(), 0);
        // No scene of the reader's stays behind.
        for (int i = 0; i < m.m->GetDocumentCount(); i++) EXPECT_EQ(FbxCast<FbxScene>(m.m->GetDocument(i)), nullptr);
    }
}

// A document that is no scene, written by the FBX 7 writer, reads back into
// another such document with its objects.
TEST(Fbx7ReadSteps, ADocumentWrittenReadsBackIntoADocument) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format ? "ASCII" : "binary");
        Manager m;
        FbxDocument* out = FbxDocument::Create(m.m, "shelf");
        FbxSurfacePhong* paint = FbxSurfacePhong::Create(out, "Paint");
        paint->Shininess.Set(12.5);
        FbxFileTexture::Create(out, "Grain")->SetFileName("grain.png");
        const std::string path = TempFile(format ? "shelf_ascii.fbx" : "shelf_binary.fbx");
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), format) && exporter->Export(out))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        FbxDocument* in = FbxDocument::Create(m.m, "read");
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(in))
            << importer->GetStatus().GetErrorString();
        importer->Destroy();
        ASSERT_EQ(in->GetSrcObjectCount<FbxSurfacePhong>(), 1);
        EXPECT_STREQ(in->GetSrcObject<FbxSurfacePhong>(0)->GetName(), "Paint");
        EXPECT_DOUBLE_EQ(in->GetSrcObject<FbxSurfacePhong>(0)->Shininess.Get(), 12.5);
        ASSERT_EQ(in->GetSrcObjectCount<FbxFileTexture>(), 1);
        EXPECT_STREQ(in->GetSrcObject<FbxFileTexture>(0)->GetName(), "Grain");
    }
}
