// External references collapsed on an FBX 7 write: the library objects a
// scene's instances point at are written into the file, under a document
// "Externals" holding a copy of each library document, and go back to
// their library when the write is done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxexternalsio.h"
#include "fbxsdk/scene/shading/fbxlibrary.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

std::string Temp(const std::string& name) { return (std::filesystem::path(testing::TempDir()) / name).string(); }

// Written with the writer's default options (none given).
std::string Write(FbxManager* m, FbxDocument* document, int mode, const char* version, const std::string& path) {
    FbxStatus status;
    FbxWriterFbx7 writer(*m, nullptr, mode, 0, status);
    writer.SetExportVersionString(version);
    const bool ok = writer.FileCreate(path.c_str()) && writer.Write(document) && writer.FileClose();
    return ok ? "" : status.GetErrorString();
}

FbxScene* ReadBack(Manager& m, const std::string& path, FbxStatus& status) {
    fbx_file_test::ProbedFbxReader reader(m.m, status);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    return reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene) ? scene : nullptr;
}

template <class T> T* Find(FbxDocument* document, const char* name) {
    for (int i = 0; i < document->GetSrcObjectCount<T>(); i++)
        if (std::string(document->GetSrcObject<T>(i)->GetName()) == name) return document->GetSrcObject<T>(i);
    return nullptr;
}

// The names of the documents from the object's own up to the root.
std::string DocumentPath(const FbxObject* o) {
    std::string path;
    int depth = 0;
    for (FbxDocument* d = o->GetDocument(); d && depth < 16; d = d->GetDocument(), depth++)
        path = std::string(d->GetName()) + (path.empty() ? "" : "/") + path;
    return path;
}

// A library "Shelf" inside a document "Store", neither in the scene; the
// scene holds an instance of its material and of its node with its mesh.
struct World {
    Manager m;
    FbxDocument* store = nullptr;
    FbxLibrary* shelf = nullptr;
    FbxSurfacePhong* steel = nullptr;
    FbxNode* crate = nullptr;
    FbxMesh* board = nullptr;
    FbxScene* scene = nullptr;
    World() {
        store = FbxDocument::Create(m.m, "Store");
        shelf = FbxLibrary::Create(m.m, "Shelf");
        store->ConnectSrcObject(shelf);
        steel = FbxSurfacePhong::Create(shelf, "Steel");
        steel->Diffuse.Set(FbxDouble3(0.5, 0.5, 0.6));
        crate = FbxNode::Create(shelf, "Crate");
        board = FbxMesh::Create(shelf, "Board");
        board->InitControlPoints(3);
        for (int i = 0; i < 3; i++) board->SetControlPointAt(FbxVector4(i, i % 2, 0), i);
        board->BeginPolygon();
        for (int k = 0; k < 3; k++) board->AddPolygon(k);
        board->EndPolygon();
        crate->SetNodeAttribute(board);
        scene = FbxScene::Create(m.m, "scene");
        auto* a = static_cast<FbxSurfacePhong*>(steel->Clone(FbxObject::eReferenceClone, scene));
        a->SetName("SteelA");
        a->Diffuse.Set(FbxDouble3(0.9, 0.1, 0.1));
        auto* crate_a = static_cast<FbxNode*>(crate->Clone(FbxObject::eReferenceClone, scene));
        crate_a->SetName("CrateA");
        scene->GetRootNode()->AddChild(crate_a);
    }
    bool InTheirLibrary() const {
        return steel->GetDocument() == shelf && crate->GetDocument() == shelf && board->GetDocument() == shelf &&
               shelf->GetDocument() == store && !Find<FbxDocument>(scene, "Externals");
    }
};

TEST(FbxExternals, LibraryObjectsAreWrittenIntoTheFileAndGoBack) {
    const struct {
        const char* name;
        int mode;
        const char* version;
    } layouts[] = {{"ascii_7700", FbxWriterFbx7::eASCII, "FBX202000"},
                   {"binary_7400", FbxWriterFbx7::eBINARY, "FBX201400"}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const std::string path = Temp(std::string("externals_") + l.name + ".fbx");
        {
            World w;
            ASSERT_EQ(Write(w.m.m, w.scene, l.mode, l.version, path), "");
            EXPECT_TRUE(w.InTheirLibrary());
            if (l.mode == FbxWriterFbx7::eASCII) {
                const std::string text = fbx_file_test::FileText(path);
                EXPECT_NE(text.find("\"Internal\""), std::string::npos);
                EXPECT_EQ(text.find("\"External\""), std::string::npos);
                EXPECT_NE(text.find("\"Externals\""), std::string::npos);
            }
        }
        // Read where no library is at hand: the file holds all it needs.
        Manager m;
        FbxStatus status;
        FbxScene* back = ReadBack(m, path, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        FbxSurfacePhong* a = Find<FbxSurfacePhong>(back, "SteelA");
        FbxNode* crate_a = Find<FbxNode>(back, "CrateA");
        ASSERT_TRUE(a && crate_a);
        ASSERT_NE(a->GetReferenceTo(), nullptr);
        EXPECT_STREQ(a->GetReferenceTo()->GetName(), "Steel");
        // The scene read into is named as the written one.
        EXPECT_EQ(DocumentPath(a->GetReferenceTo()), "scene/Externals/Store/Shelf");
        EXPECT_DOUBLE_EQ(static_cast<FbxSurfacePhong*>(a->GetReferenceTo())->Diffuse.Get()[2], 0.6);
        EXPECT_DOUBLE_EQ(a->Diffuse.Get()[0], 0.9);
        ASSERT_NE(crate_a->GetReferenceTo(), nullptr);
        EXPECT_STREQ(crate_a->GetReferenceTo()->GetName(), "Crate");
        // The library node came with its mesh.
        FbxMesh* mesh = FbxCast<FbxMesh>(static_cast<FbxNode*>(crate_a->GetReferenceTo())->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), 1);
    }
}

TEST(FbxExternals, NothingForeignMakesNoExternals) {
    World w;
    FbxScene* plain = FbxScene::Create(w.m.m, "plain");
    plain->GetRootNode()->AddChild(FbxNode::Create(plain, "Box"));
    FbxWriterFbx7Externals externals;
    EXPECT_TRUE(externals.CollapseExternals(plain));
    EXPECT_EQ(externals.GetExternalsDocument(), nullptr);
    EXPECT_EQ(Find<FbxDocument>(plain, "Externals"), nullptr);
    EXPECT_FALSE(externals.CollapseExternals(nullptr));
}

// Between the collapse and the restoration the library's objects sit in
// copies of their documents, nested as the originals.
TEST(FbxExternals, CopiesNestLikeTheirOriginalsAndTheRestorationUndoesAll) {
    World w;
    FbxWriterFbx7Externals externals;
    ASSERT_TRUE(externals.CollapseExternals(w.scene));
    ASSERT_NE(externals.GetExternalsDocument(), nullptr);
    EXPECT_EQ(DocumentPath(w.steel), "scene/Externals/Store/Shelf");
    EXPECT_EQ(DocumentPath(w.crate), "scene/Externals/Store/Shelf");
    // The mesh went with its node.
    EXPECT_EQ(DocumentPath(w.board), "scene/Externals/Store/Shelf");
    EXPECT_GE(externals.GetMovedObjectCount(), 3);
    // The library documents themselves stay where they are.
    EXPECT_EQ(w.shelf->GetDocument(), w.store);
    externals.RestoreExternals();
    EXPECT_TRUE(w.InTheirLibrary());
    EXPECT_EQ(externals.GetExternalsDocument(), nullptr);
    EXPECT_EQ(externals.GetMovedObjectCount(), 0);
    // The library's objects are whole: nothing of theirs went with the copies.
    EXPECT_EQ(w.board->GetPolygonCount(), 1);
    EXPECT_EQ(w.crate->GetNodeAttribute(), w.board);
}

// The textures a library mesh's layers refer to go with the mesh: one in
// no document into the copy, one of the library into the copy as well; the
// restoration gives both to the library, and the file holds them.
TEST(FbxExternals, AMeshTakesTheTexturesOfItsLayersAlongAndBack) {
    World w;
    FbxFileTexture* grain = FbxFileTexture::Create(w.m.m, "Grain");
    FbxFileTexture* paint = FbxFileTexture::Create(w.shelf, "Paint");
    FbxLayer* layer = w.board->GetLayer(w.board->CreateLayer());
    auto* e = static_cast<FbxLayerElementTexture*>(layer->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse));
    e->SetReferenceMode(FbxLayerElement::eIndex);
    e->GetDirectArray().Add(grain);
    auto* bump = static_cast<FbxLayerElementTexture*>(layer->CreateLayerElementOfType(FbxLayerElement::eTextureBump));
    bump->GetDirectArray().Add(paint);

    FbxWriterFbx7Externals externals;
    ASSERT_TRUE(externals.CollapseExternals(w.scene));
    FbxDocument* copy = w.board->GetDocument();
    ASSERT_EQ(DocumentPath(w.board), "scene/Externals/Store/Shelf");
    EXPECT_EQ(grain->GetDocument(), copy);
    EXPECT_TRUE(copy->IsConnectedSrcObject(paint));
    EXPECT_EQ(e->GetReferenceMode(), FbxLayerElement::eIndex);
    externals.RestoreExternals();
    EXPECT_TRUE(w.InTheirLibrary());
    EXPECT_EQ(grain->GetDocument(), w.shelf);
    EXPECT_EQ(paint->GetDocument(), w.shelf);
    EXPECT_EQ(paint->GetDstObjectCount<FbxDocument>(), 1);

    const std::string path = Temp("externals_layer_textures.fbx");
    ASSERT_EQ(Write(w.m.m, w.scene, FbxWriterFbx7::eASCII, "FBX202000", path), "");
    const std::string text = fbx_file_test::FileText(path);
    EXPECT_NE(text.find("\"Texture::Grain\""), std::string::npos);
    EXPECT_NE(text.find("\"Texture::Paint\""), std::string::npos);
    EXPECT_TRUE(w.InTheirLibrary());
    EXPECT_EQ(paint->GetDstObjectCount<FbxDocument>(), 1);
}

}  // namespace

namespace {

// FBX 6 files hold one document: a document inside the scene is a
// "Document" record of its own with its properties, connected to the scene.
TEST(FbxSubDocuments, Fbx6WritesAndReadsTheScenesSubDocuments) {
    for (int mode : {FbxWriterFbx7::eASCII, FbxWriterFbx7::eBINARY}) {
        SCOPED_TRACE(mode);
        const std::string path = Temp(mode == FbxWriterFbx7::eASCII ? "subdoc6_ascii.fbx" : "subdoc6_binary.fbx");
        {
            Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "scene");
            scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Box"));
            FbxDocument* sub = FbxDocument::Create(scene, "Sub");
            FbxProperty note = FbxProperty::Create(sub, FbxStringDT(), "Note");
            note.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
            note.Set(FbxString("kept"));
            FbxStatus status;
            FbxWriterFbx6 writer(*m.m, nullptr, mode, 0, status);
            ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
                << status.GetErrorString();
            if (mode == FbxWriterFbx7::eASCII) {
                const std::string text = fbx_file_test::FileText(path);
                EXPECT_NE(text.find("\tDocument: \"Document::Sub\""), std::string::npos);
                EXPECT_NE(text.find("Connect: \"OO\", \"Document::Sub\", \"Model::Scene\""), std::string::npos);
            }
        }
        Manager m;
        FbxStatus status;
        FbxScene* back = ReadBack(m, path, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        FbxDocument* sub = Find<FbxDocument>(back, "Sub");
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->GetParentDocument(), back);
        FbxProperty note = sub->FindProperty("Note");
        ASSERT_TRUE(note.IsValid());
        EXPECT_EQ(note.Get<FbxString>(), FbxString("kept"));
        // The scene's own content is as written.
        EXPECT_NE(back->FindNodeByName("Box"), nullptr);
        EXPECT_EQ(back->GetRootNode()->GetSrcObjectCount<FbxDocument>(), 0);
    }
}

}  // namespace
