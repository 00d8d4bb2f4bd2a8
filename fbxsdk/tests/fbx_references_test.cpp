// Document references: objects that are instances of objects of another
// document (a library), written to the "References" section with
// "ReferenceTo" headers and read back as instances of the objects the
// manager holds, or, when the library is not at hand, read on their own
// with "Unresolved external references".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreferenceio.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/scene/shading/fbxlibrary.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

std::string Temp(const std::string& name) { return (std::filesystem::path(testing::TempDir()) / name).string(); }

// A library "Shelf", saved as <temp>/lib/shelf.fbx, holding the material
// "Steel" and the node "Crate".
struct Shelf {
    FbxLibrary* library = nullptr;
    FbxSurfacePhong* steel = nullptr;
    FbxNode* crate = nullptr;
    FbxMesh* board = nullptr;  // two triangles
};

Shelf MakeShelf(FbxManager* m, const char* name = "Shelf") {
    Shelf s;
    s.library = FbxLibrary::Create(m, name);
    FbxDocumentInfo* info = FbxDocumentInfo::Create(m, "info");
    info->SrcDocumentUrl.Set(FbxString(Temp("lib/shelf.fbx").c_str()));
    s.library->SetDocumentInfo(info);
    s.steel = FbxSurfacePhong::Create(s.library, "Steel");
    s.steel->Diffuse.Set(FbxDouble3(0.5, 0.5, 0.6));
    s.crate = FbxNode::Create(s.library, "Crate");
    s.board = FbxMesh::Create(s.library, "Board");
    s.board->InitControlPoints(4);
    for (int i = 0; i < 4; i++) s.board->SetControlPointAt(FbxVector4(i % 2, i / 2, 0), i);
    for (int first : {0, 1}) {
        s.board->BeginPolygon();
        for (int k = 0; k < 3; k++) s.board->AddPolygon(first + k);
        s.board->EndPolygon();
    }
    return s;
}

template <class T> T* InstanceOf(T* original, FbxObject* container, const char* name) {
    T* o = static_cast<T*>(original->Clone(FbxObject::eReferenceClone, container));
    o->SetName(name);
    return o;
}

// A scene with two instances of the steel and one of the crate.
FbxScene* MakeScene(FbxManager* m, const Shelf& shelf) {
    FbxScene* scene = FbxScene::Create(m, "scene");
    FbxSurfacePhong* a = InstanceOf(shelf.steel, scene, "SteelA");
    a->Diffuse.Set(FbxDouble3(0.9, 0.1, 0.1));
    InstanceOf(shelf.steel, scene, "SteelB");
    FbxNode* crate = InstanceOf(shelf.crate, scene, "CrateA");
    scene->GetRootNode()->AddChild(crate);
    crate->SetNodeAttribute(InstanceOf(shelf.board, scene, "BoardA"));
    return scene;
}

// External references stay external unless the write collapses them into
// the file (an FBX 7 writer's default).
bool Write(FbxManager* m, FbxDocument* document, const fbx_file_test::File_Layout& l, const std::string& path,
           std::string* error, bool collapse = false) {
    FbxStatus status;
    const int mode = l.format ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
    std::unique_ptr<FbxWriter> writer(l.six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m, nullptr, mode, 0, status))
                                            : new FbxWriterFbx7(*m, nullptr, mode, 0, status));
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", collapse);
    writer->SetIOSettings(&settings);
    writer->SetExportVersionString(l.version);
    const bool ok = writer->FileCreate(path.c_str()) && writer->Write(document) && writer->FileClose();
    if (!ok) *error = status.GetErrorString();
    return ok;
}

struct Heard {
    std::string document, type, parent, url;
};

// Reads the file into a new scene of the manager, noting the referenced
// documents the reader tells the scene of.
FbxScene* Read(FbxManager* m, const std::string& path, FbxStatus& status, std::vector<Heard>* heard = nullptr) {
    fbx_file_test::ProbedFbxReader reader(m, status);
    FbxScene* scene = FbxScene::Create(m, "read");
    if (heard)
        scene->GetEmitter().AddHandler<FbxEventReferencedDocument>([heard](const FbxEventReferencedDocument& e) {
            heard->push_back({e.mDocumentName.Buffer(), e.mObjectType.Buffer(), e.mParentDocumentPath.Buffer(),
                              e.mFilePathUrl.Buffer()});
        });
    if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions(true) || !reader.Read(scene)) return nullptr;
    return scene;
}

template <class T> T* Find(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount<T>(); i++)
        if (std::string(scene->GetSrcObject<T>(i)->GetName()) == name) return scene->GetSrcObject<T>(i);
    return nullptr;
}

const fbx_file_test::File_Layout kLayouts[] = {{"binary_7400", 0, "FBX201400", false},
                                               {"ascii_7700", 1, "FBX202000", false},
                                               {"six_binary", 0, "FBX201000", true},
                                               {"six_ascii", 1, "FBX201000", true}};

}  // namespace

TEST(FbxReferences, InstanceLinksEndWithEitherObjectAndNeverLoop) {
    for (const bool destroy_original : {true, false}) {
        SCOPED_TRACE(destroy_original ? "original destroyed" : "instance destroyed");
        Manager m;
        FbxNode* original = FbxNode::Create(m.m, "original");
        FbxNode* instance = FbxCast<FbxNode>(original->Clone(FbxObject::eReferenceClone));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetReferenceTo(), original);
        EXPECT_EQ(original->GetReferencedByCount(), 1);
        // A deep clone is an object of its own.
        FbxObject* copy = original->Clone(FbxObject::eDeepClone);
        EXPECT_EQ(copy->GetReferenceTo(), nullptr);
        // An instance of an instance: the original may not become an
        // instance of either.
        FbxObject* second = instance->Clone(FbxObject::eReferenceClone);
        EXPECT_EQ(second->GetReferenceTo(), instance);
        EXPECT_FALSE(original->SetReferenceTo(second));
        EXPECT_FALSE(original->SetReferenceTo(original));
        EXPECT_EQ(original->GetReferenceTo(), nullptr);
        if (destroy_original) {
            original->Destroy();
            EXPECT_EQ(instance->GetReferenceTo(), nullptr);
            EXPECT_EQ(second->GetReferenceTo(), instance);
        } else {
            instance->Destroy();
            EXPECT_EQ(original->GetReferencedByCount(), 0);
            EXPECT_EQ(second->GetReferenceTo(), nullptr);
        }
    }
}

TEST(FbxReferences, ADocumentListsTheDocumentsAndObjectsItsObjectsAreInstancesOf) {
    Manager m;
    const Shelf shelf = MakeShelf(m.m);
    const Shelf other = MakeShelf(m.m, "Other");
    FbxScene* scene = MakeScene(m.m, shelf);
    // A sub-document's instance counts for the scene; so does an instance
    // of the steel met again there.
    FbxDocument* sub = FbxDocument::Create(scene, "Sub");
    InstanceOf(other.crate, sub, "FromOther");
    InstanceOf(shelf.steel, sub, "SteelC");
    FbxArray<FbxDocument*> documents;
    ASSERT_EQ(scene->GetReferencedDocuments(documents), 2);
    EXPECT_EQ(documents.GetAt(0), shelf.library);
    EXPECT_EQ(documents.GetAt(1), other.library);
    FbxArray<FbxObject*> objects;
    ASSERT_EQ(scene->GetReferencedObjects(shelf.library, objects), 3);
    EXPECT_EQ(objects.GetAt(0), shelf.steel);
    EXPECT_EQ(objects.GetAt(1), shelf.crate);
    EXPECT_EQ(objects.GetAt(2), shelf.board);
    EXPECT_EQ(scene->GetReferencedObjects(nullptr, objects), 0);
    EXPECT_STREQ(sub->GetPathToRootDocument().Buffer(), "scene::Sub");
    EXPECT_STREQ(shelf.library->GetPathToRootDocument().Buffer(), "Shelf");
}

TEST(FbxReferences, InstancesOfALibraryReadBackAsInstancesInEveryLayout) {
    for (const auto& l : kLayouts) {
        SCOPED_TRACE(l.name);
        Manager m;
        const Shelf shelf = MakeShelf(m.m);
        FbxScene* scene = MakeScene(m.m, shelf);
        const std::string path = Temp(std::string("instances_") + l.name + ".fbx");
        std::string error;
        ASSERT_TRUE(Write(m.m, scene, l, path, &error)) << error;

        FbxStatus status;
        std::vector<Heard> heard;
        FbxScene* back = Read(m.m, path, status, &heard);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        FbxSurfacePhong* a = Find<FbxSurfacePhong>(back, "SteelA");
        FbxSurfacePhong* b = Find<FbxSurfacePhong>(back, "SteelB");
        FbxNode* crate = Find<FbxNode>(back, "CrateA");
        ASSERT_TRUE(a && b && crate);
        EXPECT_EQ(a->GetReferenceTo(), shelf.steel);
        EXPECT_EQ(b->GetReferenceTo(), shelf.steel);
        EXPECT_EQ(crate->GetReferenceTo(), shelf.crate);
        // A geometry instance holds the file's geometry, not that and the
        // original's besides. FBX 6 keeps geometry inside its model, naming
        // what it is an instance of there ("NodeAttributeRefTo").
        FbxMesh* board = FbxCast<FbxMesh>(crate->GetNodeAttribute());
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->GetReferenceTo(), shelf.board);
        if (l.six) {
            EXPECT_NE(fbx_file_test::FileText(path).find("NodeAttributeRefTo"), std::string::npos);
        }
        EXPECT_EQ(board->GetPolygonCount(), 2);
        EXPECT_EQ(board->GetControlPointsCount(), 4);
        // The instance's own values stand; the untouched one has the
        // original's.
        EXPECT_DOUBLE_EQ(a->Diffuse.Get()[0], 0.9);
        EXPECT_DOUBLE_EQ(b->Diffuse.Get()[2], 0.6);
        // FBX 7 records leave out what the original already holds.
        if (!l.six && l.format) {
            const std::string text = fbx_file_test::FileText(path);
            auto record = [&](const char* name) {
                const size_t at = text.find(name);
                return at == std::string::npos ? std::string() : text.substr(at, text.find("\n\t}", at) - at);
            };
            EXPECT_NE(record("\"Material::SteelA\"").find("\"DiffuseColor\""), std::string::npos);
            const std::string steel_b = record("\"Material::SteelB\"");
            ASSERT_FALSE(steel_b.empty());
            EXPECT_EQ(steel_b.find("\"DiffuseColor\""), std::string::npos) << steel_b;
            // ... and so do the older colour properties made from them.
            EXPECT_EQ(steel_b.find("\"Diffuse\""), std::string::npos) << steel_b;
            EXPECT_NE(record("\"Material::SteelA\"").find("\"Diffuse\""), std::string::npos);
        }
        // One library file, named from the folder of the file written.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].document, "Shelf");
        EXPECT_EQ(heard[0].type, "Library");
        EXPECT_EQ(heard[0].parent, "");
        EXPECT_EQ(heard[0].url, "lib/shelf.fbx");
    }
}

TEST(FbxReferences, AFileWhoseLibraryIsNotAtHandReadsWithUnresolvedReferences) {
    for (const auto& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const std::string path = Temp(std::string("unresolved_") + l.name + ".fbx");
        {
            Manager m;
            const Shelf shelf = MakeShelf(m.m);
            std::string error;
            ASSERT_TRUE(Write(m.m, MakeScene(m.m, shelf), l, path, &error)) << error;
        }
        Manager m;
        FbxStatus status;
        FbxScene* back = Read(m.m, path, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
        EXPECT_STREQ(status.GetErrorString(), "Unresolved external references");
        // Nothing is lost: the instances are read as objects of their own.
        FbxSurfacePhong* a = Find<FbxSurfacePhong>(back, "SteelA");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetReferenceTo(), nullptr);
        EXPECT_DOUBLE_EQ(a->Diffuse.Get()[0], 0.9);
        ASSERT_NE(Find<FbxNode>(back, "CrateA"), nullptr);
        // The importer tells it too, with the scene read.
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* imported = FbxScene::Create(m.m, "imported");
        ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(imported));
        EXPECT_STREQ(importer->GetStatus().GetErrorString(), "Unresolved external references");
        EXPECT_NE(Find<FbxSurfacePhong>(imported, "SteelB"), nullptr);
        // A library of another name resolves nothing either.
        Manager other;
        MakeShelf(other.m, "Cupboard");
        FbxStatus again;
        ASSERT_NE(Read(other.m, path, again), nullptr);
        EXPECT_STREQ(again.GetErrorString(), "Unresolved external references");
    }
}

TEST(FbxReferences, AFileWithoutReferencesWritesAnEmptySection) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "plain");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Box"));
    const std::string path = Temp("plain.fbx");
    std::string error;
    ASSERT_TRUE(Write(m.m, scene, kLayouts[1], path, &error)) << error;
    FbxIO io;
    FbxStatus status;
    ASSERT_TRUE(io.ProjectOpenFile(path.c_str(), &status)) << status.GetErrorString();
    ASSERT_TRUE(io.FieldReadBegin("References"));
    ASSERT_TRUE(io.FieldReadBlockBegin());
    EXPECT_EQ(io.FieldGetInstanceCount("Reference"), 0);
    EXPECT_EQ(io.FieldGetInstanceCount("FilePathUrl"), 0);
}

// The "References" reader on its own: entries, the carried-over document
// path, the case of "External", and which referenced files are told of.
TEST(FbxReferences, TheReferencesSectionIsReadAsWritten) {
    const std::string text =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "References:  {\n"
        "\tReference: \"Reference_1\", \"External\" {\n"
        "\t\tObject: \"Material::Steel\"\n"
        "\t\tDocumentPath: \"Root\", \"Shelf\"\n"
        "\t}\n"
        "\tReference: \"Reference_2\", \"external\" {\n"
        "\t\tObject: 7, \"Model::Crate\"\n"
        "\t}\n"
        "\tReference: \"Reference_3\", \"External\"\n"
        "\tReference: \"Reference_4\", \"External\" {\n"
        "\t\tObject: \"Model::Lamp\"\n"
        "\t\tDocument: \"A\" {\n\t\t\tDocument: \"B\" {\n\t\t\t}\n\t\t}\n"
        "\t}\n"
        "\tReference: \"Reference_5\", \"External\" {\n"
        "\t\tObject: \"Model::Chair\"\n"
        "\t}\n"
        "\tFilePathUrl: \"lib/shelf.fbx\" {\n"
        "\t\tObjectType: \"Library\"\n"
        "\t\tDocumentPath: \"Root\", \"Shelf\"\n"
        "\t}\n"
        "\tFilePathUrl: \"lib/abc.fbx\" {\n"
        "\t\tObjectType: \"Document\"\n"
        "\t\tDocument: \"A\" {\n\t\t\tDocument: \"B\" {\n\t\t\t\tDocument: \"C\" {\n\t\t\t\t}\n\t\t\t}\n\t\t}\n"
        "\t}\n"
        "}\n";
    const struct {
        const char* name;
        bool fbx6;
        const char* steel_path;          // FBX 6 files know no "DocumentPath"
        std::vector<std::string> heard;  // document, parent, url
    } cases[] = {
        // FBX 7 files speak only of the documents external references need.
        {"fbx7", false, "Root::Shelf", {"Shelf", "Root", "lib/shelf.fbx"}},
        {"fbx6", true, "", {"", "", "lib/shelf.fbx", "C", "A::B", "lib/abc.fbx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "read");
        std::vector<std::string> heard;
        scene->GetEmitter().AddHandler<FbxEventReferencedDocument>([&](const FbxEventReferencedDocument& e) {
            heard.insert(heard.end(),
                         {e.mDocumentName.Buffer(), e.mParentDocumentPath.Buffer(), e.mFilePathUrl.Buffer()});
        });
        FbxIO io;
        FbxStatus status;
        ASSERT_TRUE(io.ProjectOpenMemory(text.data(), text.size(), &status)) << status.GetErrorString();
        FbxExternalReferenceList list;
        EXPECT_TRUE(FbxReadReferences(io, scene, list, c.fbx6));
        EXPECT_EQ(heard, c.heard);
        // The entry without a block adds nothing.
        ASSERT_EQ(list.GetCount(), 4);
        const FbxExternalReferenceList::Entry* steel = list.GetEntry(0);
        EXPECT_TRUE(steel->external);
        EXPECT_STREQ(steel->object_name.Buffer(), "Material::Steel");
        EXPECT_EQ(steel->object_id, -1);
        const FbxExternalReferenceList::Entry* crate = list.GetEntry(1);
        EXPECT_FALSE(crate->external);
        EXPECT_STREQ(steel->document_path.Buffer(), c.steel_path);
        // The path carries over to an entry that names none.
        EXPECT_STREQ(crate->document_path.Buffer(), c.steel_path);
        // An internal entry of FBX 7 carries the object's id first.
        EXPECT_EQ(crate->object_id, c.fbx6 ? -1 : 7);
        EXPECT_STREQ(crate->object_name.Buffer(), c.fbx6 ? "7" : "Model::Crate");
        const FbxExternalReferenceList::Entry* lamp = list.GetEntry(2);
        EXPECT_STREQ(lamp->document_name.Buffer(), "A");
        EXPECT_STREQ(lamp->document_path.Buffer(), "A::B");
        EXPECT_FALSE(list.AllResolved());
        EXPECT_EQ(list.HasResolvedExternal("Root::Shelf"), !c.fbx6);
        EXPECT_TRUE(list.HasResolvedExternal("A::B"));
        EXPECT_FALSE(list.HasResolvedExternal("Shelf"));
        // An FBX 6 entry without a chain of its own has no document path.
        const FbxExternalReferenceList::Entry* chair = list.GetEntry(3);
        EXPECT_STREQ(chair->document_path.Buffer(), c.fbx6 ? "" : "A::B");
        EXPECT_STREQ(chair->document_name.Buffer(), c.fbx6 ? "" : "A");
    }
}

// An internal reference names an object of the same file by its id: the
// later record becomes an instance of it.
TEST(FbxReferences, AnInternalReferenceMakesAnInstanceOfAnObjectOfTheFile) {
    const std::string text =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "References:  {\n"
        "\tReference: \"Reference_1\", \"Internal\" {\n"
        "\t\tObject: 7, \"Model::Crate\"\n"
        "\t\tDocumentPath: \"read\"\n"
        "\t}\n"
        "}\n"
        "Objects:  {\n"
        "\tModel: 7, \"Model::Crate\", \"Null\" {\n"
        "\t\tProperties70:  {\n\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n\t\t}\n"
        "\t}\n"
        "\tModel: 8, \"Model::Copy\", \"Null\", \"ReferenceTo\", \"Reference_1\" {\n\t}\n"
        "\tModel: 9, \"Model::Stray\", \"Null\", \"ReferenceTo\", \"Reference_9\" {\n\t}\n"
        "\tMaterial: 10, \"Material::Odd\", \"\", \"ReferenceTo\", \"Reference_1\" {\n\t}\n"
        "}\n"
        "Connections:  {\n\tC: \"OO\",7,0\n\tC: \"OO\",8,0\n\tC: \"OO\",9,0\n}\n";
    Manager m;
    FbxStatus status;
    fbx_file_test::ProbedFbxReader reader(m.m, status);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) && reader.Read(scene))
        << status.GetErrorString();
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    FbxNode* crate = Find<FbxNode>(scene, "Crate");
    FbxNode* copy = Find<FbxNode>(scene, "Copy");
    FbxNode* stray = Find<FbxNode>(scene, "Stray");
    ASSERT_TRUE(crate && copy && stray);
    EXPECT_EQ(copy->GetReferenceTo(), crate);
    // The instance starts from the original's values.
    EXPECT_DOUBLE_EQ(copy->LclTranslation.Get()[1], 2.0);
    // An unknown reference name makes a plain object; so does a reference
    // to an object of another class.
    EXPECT_EQ(stray->GetReferenceTo(), nullptr);
    FbxSurfaceMaterial* odd = Find<FbxSurfaceMaterial>(scene, "Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetReferenceTo(), nullptr);
}

// A file written by hand in the form FBX 7.4 files take: read without and
// then with the library it refers to.
TEST(FbxReferences, AHandWrittenFileReadsWithItsReferencesConstraintAndContainer) {
    const std::string folder = Temp("handwritten");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/refs.fbx";
    std::error_code ec;
    std::filesystem::copy_file(fbx_file_test::Data("handwritten_references_fbx74.fbx"), path,
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    for (const bool with_library : {false, true}) {
        SCOPED_TRACE(with_library ? "with the library" : "without the library");
        Manager m;
        const Shelf shelf = MakeShelf(m.m);
        if (!with_library) shelf.library->Destroy();
        FbxStatus status;
        FbxScene* scene = Read(m.m, path, status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        EXPECT_STREQ(status.GetErrorString(), with_library ? "" : "Unresolved external references");
        FbxNode* copy = Find<FbxNode>(scene, "Copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetReferenceTo(), Find<FbxNode>(scene, "Crate"));
        EXPECT_DOUBLE_EQ(copy->LclTranslation.Get()[2], 3.0);
        FbxSurfacePhong* steel = Find<FbxSurfacePhong>(scene, "SteelA");
        ASSERT_NE(steel, nullptr);
        EXPECT_EQ(steel->GetReferenceTo(), with_library ? shelf.steel : nullptr);
        FbxConstraintPosition* follow = Find<FbxConstraintPosition>(scene, "follow");
        ASSERT_NE(follow, nullptr);
        EXPECT_EQ(follow->ConstrainedObject.GetSrcObject(0), Find<FbxNode>(scene, "hand"));
        EXPECT_EQ(follow->ConstraintSources.GetSrcObject(0), Find<FbxNode>(scene, "Crate"));
        FbxContainer* rig = scene->GetSrcObject<FbxContainer>(0);
        ASSERT_NE(rig, nullptr);
        EXPECT_EQ(std::string(rig->TemplatePath.Get().Buffer()), folder + "/refs.fbm/rig.template");
        std::ifstream t(folder + "/refs.fbm/rig.template");
        const std::string text((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "<?xml version=\"1.0\"?><templates><template name=\"rig\"/></templates>");
    }
}

// An instance made before its original in the scene is written after it:
// the reader meets the original first.
TEST(FbxReferences, AnInstanceListedBeforeItsOriginalReadsBackAsItsInstance) {
    for (const auto& l : kLayouts) {
        SCOPED_TRACE(l.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "scene");
        FbxNode* copy = FbxNode::Create(scene, "Copy");
        FbxNode* original = FbxNode::Create(scene, "Original");
        original->LclScaling.Set(FbxDouble3(2, 2, 2));
        scene->GetRootNode()->AddChild(copy);
        scene->GetRootNode()->AddChild(original);
        ASSERT_TRUE(copy->SetReferenceTo(original));
        const std::string path = Temp(std::string("order_") + l.name + ".fbx");
        std::string error;
        ASSERT_TRUE(Write(m.m, scene, l, path, &error)) << error;
        FbxStatus status;
        FbxScene* back = Read(m.m, path, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        FbxNode* read_copy = Find<FbxNode>(back, "Copy");
        ASSERT_NE(read_copy, nullptr);
        EXPECT_EQ(read_copy->GetReferenceTo(), Find<FbxNode>(back, "Original"));
    }
}

// "Documents": the first description is the scene's own (its properties
// are read into it); a further one becomes a document inside the scene,
// holding the objects whose records say "Doc" with its id, their names
// without the document's prefix.
TEST(FbxReferences, DocumentsOfAFileBecomeDocumentsInsideTheScene) {
    const auto file = [](const char* count) {
        return std::string(
                   "; FBX 7.4.0 project file\n"
                   "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                   "Documents:  {\n\tCount: ") +
               count +
               "\n"
               "\tDocument: 1, \"scene\", \"Scene\" {\n"
               "\t\tProperties70:  {\n\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"Walk\"\n\t\t}\n"
               "\t\tRootNode: 0\n\t}\n"
               "\tDocument: 2, \"Sub\", \"Document\" {\n\t}\n"
               "\tDocument: 3, \"Inner\", \"Document\" {\n\t}\n"
               "}\n"
               "References:  {\n"
               "\tReference: \"Reference_1\", \"Internal\" {\n"
               "\t\tObject: 11, \"Material::Sub::Steel\"\n\t\tDocumentPath: \"scene\", \"Sub\"\n\t}\n"
               "}\n"
               "Objects:  {\n"
               "\tModel: 10, \"Model::Top\", \"Null\" {\n\t}\n"
               "\tMaterial: 11, \"Material::Sub::Steel\", \"\", \"Doc\", 2 {\n\t}\n"
               "\tMaterial: 12, \"Material::Inner::Copper\", \"\", \"Doc\", 3 {\n\t}\n"
               "\tMaterial: 13, \"Material::SteelA\", \"\", \"ReferenceTo\", \"Reference_1\" {\n\t}\n"
               "}\n"
               "Connections:  {\n\tC: \"OO\",10,0\n\tC: \"OO\",2,1\n\tC: \"OO\",3,2\n}\n";
    };
    {
        Manager m;
        FbxStatus status;
        fbx_file_test::ProbedFbxReader reader(m.m, status);
        FbxScene* scene = FbxScene::Create(m.m, "read");
        const std::string text = file("3");
        ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) &&
                    reader.Read(scene))
            << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        FbxProperty active = scene->FindProperty("ActiveAnimStackName");
        ASSERT_TRUE(active.IsValid());
        EXPECT_STREQ(active.Get<FbxString>().Buffer(), "Walk");
        ASSERT_EQ(scene->GetSrcObjectCount<FbxDocument>(), 1);
        FbxDocument* sub = scene->GetSrcObject<FbxDocument>(0);
        EXPECT_STREQ(sub->GetName(), "Sub");
        // The connections nest "Inner" in "Sub".
        ASSERT_EQ(sub->GetSrcObjectCount<FbxDocument>(), 1);
        FbxDocument* inner = sub->GetSrcObject<FbxDocument>(0);
        EXPECT_STREQ(inner->GetName(), "Inner");
        // The scene read into takes the name the file gives its document.
        EXPECT_STREQ(scene->GetName(), "scene");
        EXPECT_STREQ(inner->GetPathToRootDocument().Buffer(), "scene::Sub::Inner");
        FbxSurfaceMaterial* steel = sub->GetSrcObject<FbxSurfaceMaterial>(0);
        ASSERT_NE(steel, nullptr);
        EXPECT_STREQ(steel->GetName(), "Steel");
        EXPECT_EQ(steel->GetDocument(), sub);
        ASSERT_NE(inner->GetSrcObject<FbxSurfaceMaterial>(0), nullptr);
        EXPECT_STREQ(inner->GetSrcObject<FbxSurfaceMaterial>(0)->GetName(), "Copper");
        EXPECT_EQ(Find<FbxSurfaceMaterial>(scene, "Steel"), nullptr);
        ASSERT_NE(Find<FbxNode>(scene, "Top"), nullptr);
        FbxSurfaceMaterial* instance = Find<FbxSurfaceMaterial>(scene, "SteelA");
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetReferenceTo(), steel);
    }
    {
        Manager m;
        FbxStatus status;
        fbx_file_test::ProbedFbxReader reader(m.m, status);
        FbxScene* scene = FbxScene::Create(m.m, "read");
        const std::string text = file("0");
        ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true));
        EXPECT_FALSE(reader.Read(scene));
        EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidFile);
        EXPECT_EQ(std::string(status.GetErrorString()).rfind("File is corrupted: '", 0), 0u) << status.GetErrorString();
    }
}

// A library kept inside the scene goes into the file with it: its objects
// are the file's, and the instances of them are internal references.
TEST(FbxReferences, ALibraryInsideTheSceneTravelsWithIt) {
    for (const auto& l : {kLayouts[0], kLayouts[1]}) {
        SCOPED_TRACE(l.name);
        const std::string path = Temp(std::string("inside_") + l.name + ".fbx");
        {
            Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "scene");
            FbxDocument* shelf = FbxDocument::Create(scene, "Shelf");
            FbxDocument* drawer = FbxDocument::Create(shelf, "Drawer");
            FbxSurfacePhong* steel = FbxSurfacePhong::Create(drawer, "Steel");
            steel->Diffuse.Set(FbxDouble3(0.5, 0.5, 0.6));
            InstanceOf(steel, scene, "SteelA");
            std::string error;
            ASSERT_TRUE(Write(m.m, scene, l, path, &error)) << error;
        }
        Manager m;
        FbxStatus status;
        FbxScene* back = Read(m.m, path, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        ASSERT_EQ(back->GetSrcObjectCount<FbxDocument>(), 1);
        FbxDocument* shelf = back->GetSrcObject<FbxDocument>(0);
        EXPECT_STREQ(shelf->GetName(), "Shelf");
        ASSERT_EQ(shelf->GetSrcObjectCount<FbxDocument>(), 1);
        FbxDocument* drawer = shelf->GetSrcObject<FbxDocument>(0);
        FbxSurfacePhong* steel = drawer->GetSrcObject<FbxSurfacePhong>(0);
        ASSERT_NE(steel, nullptr);
        EXPECT_STREQ(steel->GetName(), "Steel");
        EXPECT_DOUBLE_EQ(steel->Diffuse.Get()[2], 0.6);
        EXPECT_EQ(Find<FbxSurfacePhong>(back, "Steel"), nullptr);
        FbxSurfacePhong* a = Find<FbxSurfacePhong>(back, "SteelA");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetReferenceTo(), steel);
    }
}

// A scene's references to other scene files come back with it.
TEST(FbxReferences, SceneReferencesReadBackWithTheScene) {
    for (const auto& l : {kLayouts[0], kLayouts[1]}) {
        SCOPED_TRACE(l.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "scene");
        FbxSceneReference* set = FbxSceneReference::Create(scene, "set");
        set->ReferenceFilePath.Set(FbxString("/shots/set.fbx"));
        set->ReferenceNameSpace.Set(FbxString("set1"));
        set->ReferenceDepth.Set(2);
        set->IsLoaded.Set(true);
        const std::string path = Temp(std::string("scene_reference_") + l.name + ".fbx");
        std::string error;
        ASSERT_TRUE(Write(m.m, scene, l, path, &error)) << error;
        FbxStatus status;
        FbxScene* back = Read(m.m, path, status);
        ASSERT_NE(back, nullptr) << status.GetErrorString();
        FbxSceneReference* read = back->GetSrcObject<FbxSceneReference>(0);
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName(), "set");
        EXPECT_STREQ(read->ReferenceFilePath.Get().Buffer(), "/shots/set.fbx");
        EXPECT_STREQ(read->ReferenceNameSpace.Get().Buffer(), "set1");
        EXPECT_EQ(read->ReferenceDepth.Get(), 2);
        EXPECT_TRUE(read->IsLoaded.Get());
    }
}
